// The replay of a round: the app's statics set as the round began, then its frames through the same frame
// parts the live game runs, with nothing drawn (no renderer exists).
#include "replay/round_replay.h"

#include <bit>
#include <cstdio>

#include "ads/Ads.h"
#include "machine/Game.h"
#include "state/GlobalVar.h"
#include "state/Settings.h"
#include "main/mainScript.h"
#include "display/GO.h"
#include "engine/ads.h"
#include "engine/device.h"
#include "engine/input.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "games/GameTable.h"
#include "services/Rounds.h"

namespace round_replay {

namespace rr = round_record;
using G = GlobalVar;

namespace {
std::string g_scratch;

Outcome refused(rr::Refusal r, std::string why) {
    Outcome o;
    o.refusal = r;
    o.why = std::move(why);
    return o;
}
}  // namespace

void prepare(const std::string& asset_root, const std::string& scratch_dir) {
    engine::setAssetRoot(asset_root);
    g_scratch = scratch_dir;
    engine::AdsOptions ads;
    ads.kind = engine::AdsKind::None;
    engine::setAdsOptions(ads);
}

void Player::begin() {
    const rr::Record& r = record_;
    engine::Scene::get().clear();
    G::init();
    Rounds::enabled = false;
    AppSettings::get() = AppSettings{};
    AppSettings::get().recordsUrl.clear();
    AppSettings::get().ads = "none";
    AppSettings::get().seed = static_cast<long long>(r.seed & 0x7FFFFFFFFFFFFFFFULL);
    engine::mutableInput() = engine::InputState{};
    engine::mutableClock() = engine::FrameClock{};

    // The live game's start-up, on a save file that does not exist.
    mainScript::onStartStatic();
    G::gameData.LangN = static_cast<uint8_t>(r.language < static_cast<uint32_t>(G::gLangQ) ? r.language : 1);
    G::gStr = G::gLangs[G::gameData.LangN]->data();

    // The game entered from the main menu, with the generator as it was then.
    const auto n = static_cast<int32_t>(r.game);
    for (int p = 1; p <= 9; ++p)
        if (G::gameOrd[static_cast<size_t>(p)] == n) G::gameP = p;
    G::gameN = n;
    Basic::rnd.restore(r.seed, r.init_draws);
    Game::gameOn();
    Game::setGameSt(Basic::GS_GAMENU);

    // What the round began with.
    G::gameData.pbest[static_cast<size_t>(n)] = r.best;
    G::level = r.level;
    G::adPlayCnt = r.ad_play_count;
    G::adPlayTime = r.ad_play_time;
    engine::mutableClock().appTime = std::bit_cast<double>(r.start_clock_bits);
    const int32_t ms = Basic::getTimeMSec();
    G::_timeS = ms / 1000;
    G::_timeMs = ms;
    Basic::rnd.restore(r.seed, r.start_draws);
    Game::setGameSt(Basic::GS_GAME);
    next_ = 0;
    event_ = 0;
    tiltKnown_ = false;
}

bool Player::frame() {
    const rr::Record& r = record_;
    if (next_ >= r.frame_micros.size()) return false;
    engine::FrameClock& clk = engine::mutableClock();
    clk.deltaTime = static_cast<double>(r.frame_micros[next_]) / 1e6;
    clk.appTime += clk.deltaTime;
    mainScript::beginFrame();
    bool tilted = false;
    for (; event_ < r.events.size() && r.events[event_].frame == next_; ++event_) {
        const rr::Event& e = r.events[event_];
        switch (e.kind) {
            case rr::EventKind::kTouchBegan:
                mainScript::touchInput(Basic::TAP_BEGAN, e.a, e.b);
                break;
            case rr::EventKind::kTouchMoved:
                mainScript::touchInput(Basic::TAP_MOVED, e.a, e.b);
                break;
            case rr::EventKind::kTouchEnded:
                mainScript::touchInput(Basic::TAP_ENDED, e.a, e.b);
                break;
            case rr::EventKind::kKeyDown:
                mainScript::buttonInput(true, e.a);
                break;
            case rr::EventKind::kKeyUp:
                mainScript::buttonInput(false, e.a);
                break;
            case rr::EventKind::kTilt:
                tilt_[0] = static_cast<float>(e.a) / rr::kTiltSteps;
                tilt_[1] = static_cast<float>(e.b) / rr::kTiltSteps;
                tilt_[2] = static_cast<float>(e.c) / rr::kTiltSteps;
                tiltKnown_ = tilted = true;
                mainScript::tiltInput({tilt_[0], tilt_[1], tilt_[2]});
                break;
        }
    }
    // A frame whose tilt did not change reads the last one, as the live frame did.
    if (!tilted && tiltKnown_) mainScript::tiltInput({tilt_[0], tilt_[1], tilt_[2]});
    mainScript::endFrame();
    ++clk.frame;
    ++next_;
    return true;
}

Outcome replay(const std::uint8_t* data, std::size_t size) {
    rr::Record r;
    std::string why;
    const rr::Refusal d = rr::decode(data, size, r, why);
    if (d != rr::Refusal::kNone) return refused(d, why);
    const auto& rows = GameTable::rows();
    if (r.game < 1 || r.game > 9 || !rows[r.game].init)
        return refused(rr::Refusal::kMalformed, "no such game");
    const GameEntry& row = rows[r.game];
    if (r.rules_version != static_cast<std::uint32_t>(row.rulesVersion))
        return refused(rr::Refusal::kVersion, "rules version " + std::to_string(r.rules_version) +
                                                  ", this worker plays version " +
                                                  std::to_string(row.rulesVersion));
    if (r.play_ms() > static_cast<std::uint64_t>(row.longestRoundSeconds) * 1000)
        return refused(rr::Refusal::kTooLong, "longer than the game's longest round");

    engine::mutableDevice().screenWidth = static_cast<int>(r.screen_width);
    engine::mutableDevice().screenHeight = static_cast<int>(r.screen_height);
    engine::mutableDevice().safeArea = {0, 0, static_cast<int>(r.screen_width), static_cast<int>(r.safe_top)};
    engine::mutableDevice().dataDir = g_scratch;
    engine::mutableDevice().headless = true;

    Player player(r);
    player.begin();
    const std::uint32_t before = Rounds::reportsSeen;
    Outcome o;
    o.game = static_cast<std::int32_t>(r.game);
    bool scored = false;
    while (!scored && player.frame()) {
        if (Rounds::reportsSeen - before >= r.reports) {
            scored = true;
            o.score = Rounds::reportedScore;
        }
    }
    Game::gameOff();
    if (!scored) return refused(rr::Refusal::kMalformed, "the round ends before its score");
    o.frames = player.framesPlayed();
    std::uint64_t us = 0;
    for (std::uint32_t i = 0; i < o.frames; ++i) us += r.frame_micros[i];
    o.play_ms = us / 1000;
    return o;
}

std::string answer(const Outcome& o) {
    if (o.refusal != rr::Refusal::kNone) {
        std::string why = o.why;
        for (char& c : why)
            if (c == '\n' || c == '\r') c = ' ';
        return std::string("refused ") + rr::reason_word(o.refusal) + " " + why;
    }
    char buf[96];
    std::snprintf(buf, sizeof buf, "ok %d %d %u %llu", o.game, o.score, o.frames,
                  static_cast<unsigned long long>(o.play_ms));
    return buf;
}

}  // namespace round_replay
