// The recorder of rounds: input as the state machine receives it, frame by frame, from Play on.
#include "services/Rounds.h"

#include <cmath>

#include "engine/device.h"
#include "state/Basic.h"
#include "state/GlobalVar.h"

// Gathers a round's starting state and its input into one record, and encodes that record each
// time a score is reported. gameEntered notes how far the random generator has been drawn,
// roundStarts fills current_ and switches recording_ on, and from then on each frame's duration is
// stored ahead of the input events that refer to it. roundEnds drops the open record, while
// encoded ones stay in finished_ under their game number until a later report or reset replaces or
// clears them. All state is static, so one round at most is open at a time.
bool Rounds::enabled = true;
bool Rounds::playingBack = false;
uint32_t Rounds::reportsSeen = 0;
int32_t Rounds::reportedScore = 0;
bool Rounds::recording_ = false;
uint32_t Rounds::reports_ = 0;
uint64_t Rounds::gameDraws_ = 0;
engine::Vec3 Rounds::lastTilt_;
bool Rounds::tiltSeen_ = false;
round_record::Record Rounds::current_;
std::array<std::vector<uint8_t>, 16> Rounds::finished_;
std::array<int32_t, 16> Rounds::finishedScore_;

namespace rr = round_record;

void Rounds::gameEntered() {
    gameDraws_ = Basic::rnd.draws();
}

void Rounds::roundStarts(int32_t rulesVersion) {
    recording_ = false;
    if (playingBack || !enabled) return;
    const engine::DeviceInfo& d = engine::device();
    const int32_t gn = GlobalVar::gameN;
    rr::Record r;
    r.game = static_cast<uint32_t>(gn);
    r.rules_version = static_cast<uint32_t>(rulesVersion);
    r.seed = Basic::rnd.seedValue();
    // Entered before the generator was seeded again (tests do): the game's init saw the state from here.
    r.init_draws = gameDraws_ <= Basic::rnd.draws() ? gameDraws_ : Basic::rnd.draws();
    r.start_draws = Basic::rnd.draws();
    r.start_clock_bits = round_record::clock_bits(engine::clock().appTime);
    r.screen_width = static_cast<uint32_t>(d.screenWidth);
    r.screen_height = static_cast<uint32_t>(d.screenHeight);
    r.safe_top = static_cast<uint32_t>(d.safeArea.y + d.safeArea.h);
    r.language = GlobalVar::gameData.LangN;
    // The range check makes a game number outside 0 to 127 record a best of 0 instead of reading
    // outside pbest.
    r.best = gn >= 0 && gn < 128 ? GlobalVar::gameData.pbest[static_cast<size_t>(gn)] : 0;
    r.level = GlobalVar::level;
    r.ad_play_count = GlobalVar::adPlayCnt;
    r.ad_play_time = GlobalVar::adPlayTime;
    current_ = std::move(r);
    reports_ = 0;
    // Cleared so that the first tilt of this round is stored even if it equals the last one of the
    // round before.
    tiltSeen_ = false;
    recording_ = true;
}

void Rounds::frameStarts(double deltaSeconds) {
    if (!recording_) return;
    // A round that has left GS_GAME or used up its frames is dropped whole, since a record with
    // frames left out could not be replayed. With recording_ off, a later report for that game
    // clears its slot.
    if (GlobalVar::gameSt != Basic::GS_GAME || current_.frame_micros.size() >= rr::kMaxFrames) {
        roundEnds();
        return;
    }
    // Rounded to whole microseconds, then held between 0 and kMaxFrameMicros: 0.0166667 s is
    // stored as 16667, and a negative delta as 0.
    const double us = std::nearbyint(deltaSeconds * 1e6);
    current_.frame_micros.push_back(us < 0                     ? 0u
                                    : us > rr::kMaxFrameMicros ? rr::kMaxFrameMicros
                                                               : static_cast<uint32_t>(us));
}

void Rounds::touch(int32_t type, int32_t x, int32_t y) {
    // An event needs a frame to belong to. Before the first frameStarts the list is empty, and
    // size() - 1 below would wrap round.
    if (!recording_ || current_.frame_micros.empty()) return;
    const rr::EventKind k = type == Basic::TAP_BEGAN   ? rr::EventKind::kTouchBegan
                            : type == Basic::TAP_ENDED ? rr::EventKind::kTouchEnded
                                                       : rr::EventKind::kTouchMoved;
    // The event carries the index of the frame stored last: with three frames stored, that is 2.
    current_.events.push_back({static_cast<uint32_t>(current_.frame_micros.size() - 1), k, x, y, 0});
}

void Rounds::key(bool down, int32_t button) {
    if (!recording_ || current_.frame_micros.empty()) return;
    current_.events.push_back({static_cast<uint32_t>(current_.frame_micros.size() - 1),
                               down ? rr::EventKind::kKeyDown : rr::EventKind::kKeyUp, button, 0, 0});
}

void Rounds::tilt(engine::Vec3 q) {
    if (!recording_ || current_.frame_micros.empty()) return;
    // Only changes are stored, so a frame without a tilt event means that the previous value still
    // holds.
    if (tiltSeen_ && q.x == lastTilt_.x && q.y == lastTilt_.y && q.z == lastTilt_.z) return;
    tiltSeen_ = true;
    lastTilt_ = q;
    current_.events.push_back({static_cast<uint32_t>(current_.frame_micros.size() - 1), rr::EventKind::kTilt,
                               rr::tilt_steps(q.x), rr::tilt_steps(q.y), rr::tilt_steps(q.z)});
}

void Rounds::roundEnds() {
    recording_ = false;
    current_ = rr::Record{};
}

void Rounds::scoreReported(int32_t game, int32_t val) {
    // Counted before any check, so reports during playback or for a game number without a slot
    // count too.
    ++reportsSeen;
    reportedScore = val;
    if (game < 0 || game >= static_cast<int32_t>(finished_.size())) return;
    const auto g = static_cast<size_t>(game);
    // A score that has no usable record empties the game's slot, so an older record is never
    // paired with the new score. The event limit is tested here and not as events are added.
    if (!recording_ || static_cast<int32_t>(current_.game) != game || current_.frame_micros.empty() ||
        current_.events.size() >= rr::kMaxEvents) {
        finished_[g].clear();
        finishedScore_[g] = 0;
        return;
    }
    // The record holds how many reports the round has made, this one included. current_ stays
    // open, so a second report in the same round encodes everything from the start again with a
    // count of 2.
    current_.reports = ++reports_;
    finished_[g] = rr::encode(current_);
    finishedScore_[g] = val;
}

// The reference is to the slot itself, so the next report for that game changes what the caller
// sees. A number outside the slots gives a shared empty vector.
const std::vector<uint8_t>& Rounds::finishedRound(int32_t game) {
    static const std::vector<uint8_t> none;
    return game >= 0 && game < static_cast<int32_t>(finished_.size()) ? finished_[static_cast<size_t>(game)]
                                                                      : none;
}

int32_t Rounds::finishedScore(int32_t game) {
    return game >= 0 && game < static_cast<int32_t>(finished_.size())
               ? finishedScore_[static_cast<size_t>(game)]
               : 0;
}

bool Rounds::recording() {
    return recording_;
}

void Rounds::reset() {
    enabled = true;
    playingBack = false;
    reportsSeen = 0;
    reportedScore = 0;
    recording_ = false;
    reports_ = 0;
    gameDraws_ = 0;
    lastTilt_ = {};
    tiltSeen_ = false;
    current_ = rr::Record{};
    for (auto& f : finished_) f.clear();
    finishedScore_.fill(0);
}
