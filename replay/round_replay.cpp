// The replay of a round: the app's statics set as the round began, then its frames through the same frame
// parts the live game runs, with nothing drawn (no renderer exists).
#include "replay/round_replay.h"

#include <bit>
#include <cstdio>

#include "ads/Ads.h"
#include "display/GO.h"
#include "engine/ads.h"
#include "engine/device.h"
#include "engine/input.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "games/GameTable.h"
#include "machine/Game.h"
#include "main/RoundPlayer.h"
#include "main/mainScript.h"
#include "services/Rounds.h"
#include "state/GlobalVar.h"
#include "state/Settings.h"

namespace round_replay {

namespace rr = round_record;
using G = GlobalVar;

namespace {
// Set by prepare() and read by each replay(), which hands it to the engine as its data directory.
std::string g_scratch;

// Nothing is drawn or heard in a replay: all it loads and runs is the rules alone. Afterwards the process
// is as it was (a test may play a drawn round next).
class RulesOnly {
  public:
    // Remembers the mode it found instead of assuming it was off, so a caller already in
    // rules-only mode stays in it.
    RulesOnly() : was_(engine::rulesOnly()) { engine::setRulesOnly(true); }
    ~RulesOnly() { engine::setRulesOnly(was_); }
    RulesOnly(const RulesOnly&) = delete;
    RulesOnly& operator=(const RulesOnly&) = delete;

  private:
    bool was_;
};

// Game, score, frames and play time keep their zero defaults, so a refusal carries no partial
// result.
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

Outcome replay(const std::uint8_t* data, std::size_t size) {
    rr::Record r;
    std::string why;
    const rr::Refusal d = rr::decode(data, size, r, why);
    if (d != rr::Refusal::kNone) return refused(d, why);
    const auto rows = GameTable::rows();
    // The bounds are tested before the row is indexed; a number inside the table is still refused
    // if its row has no init.
    if (r.game < 1 || r.game >= rows.size() || !rows[r.game].init)
        return refused(rr::Refusal::kMalformed, "no such game");
    const catalog::Game& row = rows[r.game].info();
    if (r.rules_version != static_cast<std::uint32_t>(row.rulesVersion))
        return refused(rr::Refusal::kVersion, "rules version " + std::to_string(r.rules_version) +
                                                  ", this worker plays version " +
                                                  std::to_string(row.rulesVersion));
    // Widened to 64 bits before multiplying. The limit itself passes: with 300 seconds, 300000 ms
    // is played and 300001 ms refused.
    if (r.play_ms() > static_cast<std::uint64_t>(row.longestRoundSeconds) * 1000)
        return refused(rr::Refusal::kTooLong, "longer than the game's longest round");

    engine::mutableDevice().dataDir = g_scratch;
    engine::mutableDevice().headless = true;

    // Declared before the player, so it is destroyed after it and every return below restores the
    // mode.
    const RulesOnly rulesOnly;
    RoundPlayer player(r);
    RoundPlayer::freshApp(r);
    player.enterRound();
    // Taken after the round is entered, so only reports made by the frames below count. With 7
    // here and 2 in the record, play stops once the counter reaches 9.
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
    // Runs before the score check, so the game is switched off whether or not the round scored.
    Game::gameOff();
    if (!scored) return refused(rr::Refusal::kScoreDiffers, "the round ends before its score");
    o.frames = player.framesPlayed();
    // Sums microseconds over the played frames only and divides once: three frames of 16667 make
    // 50001, so 50 ms, where rounding each down would give 48.
    std::uint64_t us = 0;
    for (std::uint32_t i = 0; i < o.frames; ++i) us += r.frame_micros[i];
    o.play_ms = us / 1000;
    return o;
}

std::string answer(const Outcome& o) {
    if (o.refusal != rr::Refusal::kNone) {
        // A line break inside the reason would split the answer in two and put a line-by-line
        // reader out of step.
        std::string why = o.why;
        for (char& c : why)
            if (c == '\n' || c == '\r') c = ' ';
        return std::string("refused ") + rr::reason_word(o.refusal) + " " + why;
    }
    // The longest line takes 58 characters and the terminator, so it is not cut.
    char buf[96];
    std::snprintf(buf, sizeof buf, "ok %d %d %u %llu", o.game, o.score, o.frames,
                  static_cast<unsigned long long>(o.play_ms));
    return buf;
}

std::vector<std::string> replay_rounds(const std::string& text) {
    std::vector<std::string> lines, answers;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(std::move(line));
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    // Only the third line of each group is read. Seven lines give two answers, then a refusal for
    // the incomplete third group; a round that replay() refuses does not stop the ones after it.
    for (std::size_t i = 0; i < lines.size(); i += 3) {
        std::vector<std::uint8_t> bytes;
        if (i + 2 >= lines.size() || !rr::from_base64url(lines[i + 2], bytes)) {
            answers.push_back(answer(refused(rr::Refusal::kMalformed, "not a round's three lines")));
            break;
        }
        answers.push_back(answer(replay(bytes.data(), bytes.size())));
    }
    return answers;
}

}  // namespace round_replay
