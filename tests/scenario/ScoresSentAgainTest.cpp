// A score the server has not taken is kept beside the save and offered again: at the next start, after a
// wait that grows, at once when the server is heard from again, and never again once it is refused.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "rounds/round_record.h"
#include "services/RecordClientServer.h"
#include "services/UnsentScores.h"
#include "support/AppRun.h"
#include "support/FakeServer.h"

namespace fs = std::filesystem;

namespace {

using G = GlobalVar;
constexpr int kGame = 4;
constexpr int kFramesPerSecond = 50;  // the fixed clock's 20 ms
const std::string kRanking = "ok\nd,1\n55,Zed;1\nw,1\n55,Zed;1\nm,1\n55,Zed;1\na,1\n55,Zed;1\n";

bool quiet() {
    return engine::httpInFlight() == 0 && engine::pendingTasks() == 0;
}
// Frames until done() holds, or maxFrames; true when it held. After each frame the answers to what it
// sent are awaited before the clock moves on, so what happens within so many frames of the app's clock
// does not depend on how fast the machine answers.
bool framesUntil(AppRun& app, const std::function<bool()>& done, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        app.frames(1);
        if (!rectest::settle()) return false;
        if (done()) return true;
    }
    return false;
}

std::vector<UnsentScore> unsentIn(const std::string& dir) {
    engine::finishWrites();
    std::ifstream in(fs::path(dir) / UnsentScores::fileName, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<UnsentScore> out;
    EXPECT_TRUE(UnsentScores::decode(bytes, out)) << bytes.size() << " bytes";
    return out;
}

// "RI Voravo" left alone ends by itself: a round as played, whose record the server can replay.
constexpr int kSelfEnding = 3;

TEST(ScoresSentAgain, AScoreMadeWhileTheServerIsDownReachesItAtTheNextStart) {
    const std::string dir =
        (fs::temp_directory_path() / ("vomble-again-" + std::to_string(::getpid()))).string();
    fs::remove_all(dir);
    int32_t score = -1;
    {
        AppRun app(dir);
        app.frames(2);
        rectest::configureClient("http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/", "");
        G::gameData.uid = 4321;
        app.enterGameMenu(kSelfEnding);
        app.play();
        ASSERT_EQ(G::gameSt, Basic::GS_GAME);
        ASSERT_TRUE(framesUntil(
            app, [] { return G::gameOver != 0; }, 60 * kFramesPerSecond));
        score = G::score;
        const auto kept = unsentIn(dir);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].game, kSelfEnding);
        EXPECT_EQ(kept[0].val, score);
        EXPECT_EQ(kept[0].uid, 4321u);
        round_record::Record record;
        std::string why;
        ASSERT_EQ(round_record::decode(kept[0].round, record, why), round_record::Refusal::kNone) << why;
        EXPECT_EQ(record.game, static_cast<uint32_t>(kSelfEnding)) << "the round's record is kept with it";
    }
    EXPECT_EQ(fs::file_size(fs::path(dir) / "game.dat"), 561u) << "the save keeps its size for every reader";

    rectest::Server server(false);
    ASSERT_GT(server.port(), 0) << server.errors();
    {
        AppRun app(dir);
        rectest::configureClient(server.baseUrl(), "");
        ASSERT_TRUE(framesUntil(
            app, [] { return UnsentScores::find(kSelfEnding) == nullptr; }, 500))
            << server.errors();
        EXPECT_TRUE(unsentIn(dir).empty());
        G::gameN = kSelfEnding;
        Basic::askRecords(kSelfEnding);
        ASSERT_TRUE(framesUntil(
            app, [] { return G::wrCnt[3] > 0; }, 500))
            << server.errors();
        EXPECT_EQ(G::wrScore[3][0], score);
        EXPECT_EQ(G::wrName[3][0], "User04321");
    }
    fs::remove_all(dir);
}

TEST(ScoresSentAgain, TheServersAnswerDecidesWhetherTheScoreGoesAgain) {
    const std::string ok = FakeServer::http(200, "ok\n");
    const struct Case {
        const char* name;
        std::vector<std::string> answers;  // to the offers in turn; the last one for any later offer
        bool askBetween;                   // the game menu asks for the ranking after the first answer
        int offers;                        // in all
        bool waited;                       // the second offer came only after a wait
        const char* logged;                // part of a log line, or ""
        int rankings;  // asked for in all: the menu's, one after a score taken there, any asked between
    } cases[] = {
        // clang-format off
        {"taken", {ok}, false, 1, false, "", 2},
        {"server error, then taken", {FakeServer::http(503, "database unavailable\n"), ok}, false, 2, true, "", 2},
        {"too many, then taken", {FakeServer::http(429, "too many scores\n"), ok}, false, 2, true, "", 2},
        {"a portal's page, then taken", {FakeServer::http(200, "<html>sign in</html>"), ok}, false, 2, true, "", 2},
        {"no reply, then taken", {"", ok}, false, 2, true, "", 2},
        {"refused", {FakeServer::http(403, "a record of the round is required\n")}, false, 1, false,
         "a record of the round is required", 1},
        {"malformed", {FakeServer::http(400, "val out of range\n")}, false, 1, false, "val out of range", 1},
        {"a ranking arrives meanwhile", {FakeServer::http(502, "bad gateway"), ok}, true, 2, false, "", 3},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> offers{0}, rankings{0};
        FakeServer server([&](const std::string& line) {
            if (line.find("getrec") != std::string::npos) {
                ++rankings;
                return FakeServer::Answer{FakeServer::http(200, kRanking)};
            }
            const auto n = static_cast<size_t>(offers++);
            return FakeServer::Answer{c.answers[std::min(n, c.answers.size() - 1)]};
        });
        std::vector<std::string> lines;
        engine::setLogSink([&](const std::string& l) { lines.push_back(l); });
        {
            AppRun app;
            app.frames(2);
            rectest::configureClient(server.url(), "");
            app.enterGameMenu(kGame);
            ASSERT_TRUE(framesUntil(
                app, [] { return true; }, 500));
            Basic::sendRecord(kGame, 37);  // as a game over does, with no round going on after it
            ASSERT_TRUE(framesUntil(
                app, [] { return true; }, 500));
            ASSERT_EQ(offers, 1);
            if (c.askBetween) Basic::askRecords(kGame);  // as the game menu does when it opens
            // Three seconds: only a score sent again at once arrives in them.
            framesUntil(
                app, [&] { return offers > 1; }, 3 * kFramesPerSecond);
            EXPECT_EQ(offers > 1, c.offers > 1 && !c.waited);
            // A minute: long enough for two waits.
            framesUntil(
                app, [&] { return offers >= c.offers && UnsentScores::find(kGame) == nullptr; },
                60 * kFramesPerSecond);
            EXPECT_EQ(offers, c.offers);
            EXPECT_EQ(rankings, c.rankings);
            EXPECT_EQ(UnsentScores::find(kGame), nullptr) << "nothing left to send";
            EXPECT_TRUE(quiet());
            EXPECT_EQ(G::recSent[kGame], c.logged[0] ? 0 : 37) << "after a refusal any score is offered";
        }
        engine::setLogSink(nullptr);
        const bool found = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return c.logged[0] && l.find(c.logged) != std::string::npos;
        });
        EXPECT_EQ(found, c.logged[0] != 0);
    }
}

TEST(ScoresSentAgain, AServerThatTakesNoLongBodyGetsTheScoreWithoutItsRecord) {
    std::atomic<int> withRecord{0}, without{0};
    FakeServer server([&](const std::string& request) {
        if (request.find("round=") == std::string::npos) {
            ++without;
            return FakeServer::Answer{FakeServer::http(200, "ok\n")};
        }
        ++withRecord;
        return FakeServer::Answer{FakeServer::http(413, "body over the limit\n")};
    });
    AppRun app;
    app.frames(2);
    rectest::configureClient(server.url(), "");
    UnsentScores::offer({kGame, 37, 77, {1, 2, 3}});
    ASSERT_TRUE(framesUntil(
        app, [] { return UnsentScores::find(kGame) == nullptr; }, 200));
    EXPECT_EQ(withRecord, 1);
    EXPECT_EQ(without, 1);
    EXPECT_EQ(G::recSent[kGame], 37);
}

}  // namespace
