// A bot's round recorded in the live game (headless, drawn) gives the same score when its record is
// replayed without drawing, for each of the nine games; and the worker program answers its protocol.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalog/games.h"
#include "display/GO.h"
#include "replay/round_replay.h"
#include "rounds/PlayedRound.h"
#include "services/Rounds.h"

namespace {

using G = GlobalVar;
namespace rr = round_record;

struct Case {
    int game;
    int loseAfter;     // frames of good play before the bot plays to lose
    int secondRound;   // 1: the record is of the second round after entering the game
    int32_t best = 0;  // the player's best before (carried into the round)
};

class RecordedRound : public ::testing::TestWithParam<Case> {};

TEST_P(RecordedRound, ReplaysToTheScoreThePlayerWasShown) {
    const Case c = GetParam();
    const Played p = playRound(c.game, c.loseAfter, c.secondRound, c.best);
    ASSERT_FALSE(p.record.empty()) << "no record for game " << c.game;
    rr::Record r;
    std::string why;
    ASSERT_EQ(rr::decode(p.record, r, why), rr::Refusal::kNone) << why;
    EXPECT_EQ(r.game, static_cast<uint32_t>(c.game));

    round_replay::prepare(VOMBLE_ASSET_DIR, std::filesystem::temp_directory_path().string());
    const round_replay::Outcome o = round_replay::replay(p.record.data(), p.record.size());
    ASSERT_EQ(o.refusal, rr::Refusal::kNone) << o.why;
    EXPECT_EQ(o.game, c.game);
    EXPECT_EQ(o.score, p.score) << "game " << c.game;
    EXPECT_EQ(o.frames, r.frame_micros.size());
    // The browser's check of the nine games replays rounds kept this way (tests/web/nine_games.txt).
    if (const char* dir = std::getenv("VOMBLE_ROUND_DIR"))
        std::ofstream(std::filesystem::path(dir) / ("game" + std::to_string(c.game) + ".txt"))
            << "bot\n"
            << c.game << "\n"
            << rr::to_base64url(p.record) << "\n";
}

INSTANTIATE_TEST_SUITE_P(NineGames, RecordedRound,
                         ::testing::Values(Case{1, 200, 0, 10}, Case{2, 1 << 30, 0}, Case{3, 150, 0},
                                           Case{4, 150, 1}, Case{5, 2, 0}, Case{6, 150, 0}, Case{7, 150, 1},
                                           Case{8, 150, 0, 30}, Case{9, 150, 0}),
                         [](const auto& info) { return "Game" + std::to_string(info.param.game); });

// The same record with its input changed no longer gives the score: the replay follows the input.
TEST(RecordedRound, ChangedInputChangesTheOutcome) {
    const Played p = playRound(4, 150, 0, 0);  // taps on the odd tile, then a wrong one
    rr::Record r;
    std::string why;
    ASSERT_EQ(rr::decode(p.record, r, why), rr::Refusal::kNone) << why;
    ASSERT_GT(p.score, 2);
    // The first correct tap moved to where no tile is.
    for (rr::Event& e : r.events)
        if (e.kind == rr::EventKind::kTouchEnded) {
            e.b = 5;
            break;
        }
    const auto changed = rr::encode(r);
    round_replay::prepare(VOMBLE_ASSET_DIR, std::filesystem::temp_directory_path().string());
    const round_replay::Outcome o = round_replay::replay(changed.data(), changed.size());
    EXPECT_TRUE(o.refusal != rr::Refusal::kNone || o.score != p.score) << o.score;

    // Cut after half its frames, the record is still well formed but never reaches a score.
    ASSERT_EQ(rr::decode(p.record, r, why), rr::Refusal::kNone) << why;
    const auto half = static_cast<uint32_t>(r.frame_micros.size() / 2);
    r.frame_micros.resize(half);
    std::erase_if(r.events, [&](const rr::Event& e) { return e.frame >= half; });
    const auto cut = rr::encode(r);
    ASSERT_EQ(rr::decode(cut, r, why), rr::Refusal::kNone) << why;
    const round_replay::Outcome shorter = round_replay::replay(cut.data(), cut.size());
    EXPECT_EQ(shorter.refusal, rr::Refusal::kScoreDiffers) << shorter.why;
}

// A worker replays round after round in one process: each replay starts the app afresh, and the display
// objects of the one before are let go rather than kept.
TEST(RecordedRound, ReplaysOneAfterAnotherKeepNoMoreDisplayObjects) {
    const Played p = playRound(4, 150, 0, 0);
    ASSERT_FALSE(p.record.empty());
    round_replay::prepare(VOMBLE_ASSET_DIR, std::filesystem::temp_directory_path().string());
    size_t owned[3] = {};
    for (size_t& n : owned) {
        const round_replay::Outcome o = round_replay::replay(p.record.data(), p.record.size());
        ASSERT_EQ(o.refusal, rr::Refusal::kNone) << o.why;
        EXPECT_EQ(o.score, p.score);
        n = GO::ownedInstances();
    }
    EXPECT_GE(owned[0], GlobalVar::GOgame.size());
    EXPECT_EQ(owned[1], owned[0]);
    EXPECT_EQ(owned[2], owned[0]);
}

// A worker replays round after round in one process: nothing a round leaves behind may reach the next.
// Rounds of three games (one on a bigger screen, one a second round with a best carried in) replayed in
// turns each give their own score and length every time.
TEST(RecordedRound, RoundsReplayedInTurnsInOneProcessEachKeepTheirOwnScore) {
    const Played rounds[] = {playRound(9, 150, 0, 0), playRound(8, 150, 0, 30, 720, 1560),
                             playRound(7, 150, 1, 0)};
    round_replay::prepare(VOMBLE_ASSET_DIR, std::filesystem::temp_directory_path().string());
    std::vector<round_replay::Outcome> first(3);
    for (const int i : {0, 1, 0, 2, 1, 0, 2}) {
        const Played& p = rounds[i];
        ASSERT_FALSE(p.record.empty());
        const round_replay::Outcome o = round_replay::replay(p.record.data(), p.record.size());
        ASSERT_EQ(o.refusal, rr::Refusal::kNone) << o.why;
        EXPECT_EQ(o.score, p.score) << "round " << i;
        if (first[i].frames == 0) first[i] = o;
        EXPECT_EQ(o.frames, first[i].frames) << "round " << i;
        EXPECT_EQ(o.play_ms, first[i].play_ms) << "round " << i;
    }
}

// Watching: the round plays to its score under the banner, Back returns to the main menu, and the
// watcher's own save keeps no trace of the round.
TEST(WatchedRound, PlaysToItsScoreAndBackLeavesTheWatchersSaveAlone) {
    const Played p = playRound(9, 150, 0, 0);
    ASSERT_FALSE(p.record.empty());
    const auto dir = std::filesystem::temp_directory_path() / ("vomble-watch-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "data");
    {
        std::ofstream(dir / "round.txt") << "Ann\n9\n" << rr::to_base64url(p.record) << "\n";
        std::ofstream(dir / "look.txt")
            << "wait 400\nprint\ntap 456 24\nwait 3\nprint\ntap 240 176\nwait 3\nprint\n";
    }
    const std::string cmd = std::string(VOMBLE_BINARY_DIR) +
                            "/app/vomble --headless --seed 7 --ads none --lang en --data-dir " +
                            (dir / "data").string() + " --watch " + (dir / "round.txt").string() +
                            " --script " + (dir / "look.txt").string() + " 2>/dev/null";
    FILE* out = ::popen(cmd.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::vector<std::string> lines;
    char buf[1024];
    while (std::fgets(buf, sizeof buf, out)) lines.emplace_back(buf);
    EXPECT_EQ(::pclose(out), 0);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(" score=" + std::to_string(p.score) + " "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(" watch=done"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].rfind("gameSt=2 ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[1].find("watch="), std::string::npos) << lines[1];
    // The watcher's best in that game is still none (the main menu's place of game 9 with seed 7).
    EXPECT_EQ(lines[2].rfind("gameSt=3 gameN=9 ", 0), 0u) << lines[2];
    EXPECT_NE(lines[2].find(" pbest=0 "), std::string::npos) << lines[2];
    std::filesystem::remove_all(dir);
}

// The worker program: requests in a row on standard input, one answer line each, exit 0 at the end.
TEST(ReplayWorker, AnswersEachRequestOnItsOwnLine) {
    const Played p = playRound(9, 150, 0, 0);
    ASSERT_FALSE(p.record.empty());
    rr::Record r;
    std::string why;
    ASSERT_EQ(rr::decode(p.record, r, why), rr::Refusal::kNone);
    rr::Record old = r;
    old.rules_version = 0;
    const auto oldBytes = rr::encode(old);
    rr::Record longer = r;
    // A second past the game's longest round.
    const auto longest = static_cast<size_t>(catalog::game(9).longestRoundSeconds);
    longer.frame_micros.resize((longest + 1) * 50, 20000);
    const auto longBytes = rr::encode(longer);

    const std::string input =
        (std::filesystem::temp_directory_path() / ("vomble-replay-input-" + std::to_string(::getpid())))
            .string();
    {
        std::ofstream f(input, std::ios::binary);
        auto request = [&f](const std::vector<uint8_t>& b) {
            f << b.size() << '\n';
            f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        };
        request(p.record);
        request({'n', 'o', 'p', 'e'});
        request(oldBytes);
        request(longBytes);
        request(p.record);
    }
    const std::string cmd = std::string(VOMBLE_BINARY_DIR) + "/replay/vomble-replay --assets " +
                            VOMBLE_ASSET_DIR + " < " + input + " 2>/dev/null";
    FILE* out = ::popen(cmd.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::vector<std::string> lines;
    char buf[512];
    while (std::fgets(buf, sizeof buf, out)) lines.emplace_back(buf);
    const int status = ::pclose(out);
    std::filesystem::remove(input);
    EXPECT_EQ(status, 0);
    const std::string ok = "ok 9 " + std::to_string(p.score) + " " + std::to_string(r.frame_micros.size()) +
                           " " + std::to_string(r.play_ms()) + "\n";
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], ok);
    EXPECT_EQ(lines[1].rfind("refused malformed ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("refused version ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3].rfind("refused too-long ", 0), 0u) << lines[3];
    EXPECT_EQ(lines[4], ok);  // a refusal leaves the worker as it was
}

// The game's --replay (the browser's ?replay=): the rounds of a file, each answered as the worker answers
// it, a block that is not a round refused, then the end.
TEST(ReplayOption, AnswersEachRoundOfAFileAsTheWorkerDoes) {
    const Played p = playRound(8, 150, 0, 0);
    ASSERT_FALSE(p.record.empty());
    const auto file =
        std::filesystem::temp_directory_path() / ("vomble-replay-rounds-" + std::to_string(::getpid()));
    std::ofstream(file) << "Ann\n8\n"
                        << rr::to_base64url(p.record) << "\n\n8\n"
                        << rr::to_base64url(p.record) << "\nBob\n8\nnot+base64\n";
    const std::string cmd = std::string(VOMBLE_BINARY_DIR) + "/app/vomble --assets " + VOMBLE_ASSET_DIR +
                            " --replay " + file.string() + " 2>/dev/null";
    FILE* out = ::popen(cmd.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::vector<std::string> lines;
    char buf[512];
    while (std::fgets(buf, sizeof buf, out)) lines.emplace_back(buf);
    EXPECT_EQ(::pclose(out), 0);
    std::filesystem::remove(file);
    round_replay::prepare(VOMBLE_ASSET_DIR, std::filesystem::temp_directory_path().string());
    const std::string ok =
        "replay " + round_replay::answer(round_replay::replay(p.record.data(), p.record.size()));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], ok + "\n");
    EXPECT_EQ(lines[0].rfind("replay ok 8 " + std::to_string(p.score) + " ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], lines[0]);  // a round without a name is a round
    EXPECT_EQ(lines[2].rfind("replay refused malformed ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3], "replay done\n");
}

// Rounds recorded once and committed replay to the outcomes committed beside them, in whatever build runs
// this: the optimised and the sanitizer builds (and, in the browser test, the wasm build) must agree. A rules
// change that moves these outcomes makes them again with `vomble --replay tests/web/nine_games.txt`.
TEST(RecordedRound, CommittedRoundsReplayToTheirRecordedOutcomesInEveryBuild) {
    const std::filesystem::path dir = std::filesystem::path(VOMBLE_SOURCE_DIR) / "tests" / "web";
    std::ifstream rounds(dir / "nine_games.txt"), outcomes(dir / "nine_games.outcomes");
    ASSERT_TRUE(rounds && outcomes);
    round_replay::prepare(VOMBLE_ASSET_DIR, std::filesystem::temp_directory_path().string());
    std::string name, game, text, expected;
    int n = 0;
    while (std::getline(rounds, name) && std::getline(rounds, game) && std::getline(rounds, text)) {
        ASSERT_TRUE(std::getline(outcomes, expected)) << "no outcome for round " << n + 1;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(rr::from_base64url(text, bytes)) << "round " << n + 1;
        const round_replay::Outcome o = round_replay::replay(bytes.data(), bytes.size());
        ASSERT_EQ(o.refusal, rr::Refusal::kNone) << "round " << n + 1 << ": " << o.why;
        EXPECT_EQ("ok " + std::to_string(o.game) + " " + std::to_string(o.score) + " " +
                      std::to_string(o.frames) + " " + std::to_string(o.play_ms),
                  expected)
            << "round " << n + 1 << ", game " << game;
        ++n;
    }
    EXPECT_EQ(n, 18);
    EXPECT_FALSE(std::getline(outcomes, expected)) << "an outcome without its round";
}

}  // namespace
