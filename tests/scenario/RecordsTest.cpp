// A round played in the headless app reaches the real record server, and the ranking screen lists the
// player under the nickname with the Android icon.
#include <cstring>
#include <thread>

#include "services/RecordClientServer.h"
#include "services/Rounds.h"
#include "support/AppRun.h"

namespace {

using G = GlobalVar;

// Frames until pred holds and nothing is in flight; bounded. The pause lets the server's thread answer.
bool framesUntil(AppRun& app, const std::function<bool()>& pred, int maxFrames = 2500) {
    for (int i = 0; i < maxFrames; ++i) {
        app.frames(1);
        if (pred() && engine::httpInFlight() == 0 && engine::pendingTasks() == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

void setNick(const std::string& s) {
    G::gameData.nick.fill(0);
    std::memcpy(G::gameData.nick.data(), s.data(), s.size());
}

TEST(Records, ARoundEndsOnTheRankingUnderTheNickname) {
    rectest::Server server(false);
    ASSERT_GT(server.port(), 0) << server.errors();
    AppRun app;
    app.frames(2);
    rectest::configureClient(server.baseUrl(), "");
    G::gameData.uid = 1234567;
    const std::string nick = "Zo\xC3\xAB&Co=1";
    setNick(nick);

    app.enterGameMenu(4);
    ASSERT_TRUE(framesUntil(app, [] { return true; }));
    EXPECT_EQ(G::wrCnt, (std::array<int32_t, 4>{0, 0, 0, 0})) << "no records yet";

    // The score is made up here, so no record of the round goes with it (the server takes scores
    // without one); a played round checked by the server is tested in the browser.
    Rounds::enabled = false;
    app.play();
    ASSERT_EQ(G::gameSt, Basic::GS_GAME);
    G::score = 37;  // the round's end as the game would call it
    Game::doGameOver();
    ASSERT_TRUE(framesUntil(app, [] { return true; }));

    app.tap(G::btBack->x, G::btBack->y);
    ASSERT_EQ(G::gameSt, Basic::GS_GAMENU);
    ASSERT_TRUE(framesUntil(app, [] { return G::wrCnt[3] == 1; })) << server.errors();
    EXPECT_EQ(G::wrScore[0][0], 37);
    EXPECT_TRUE(G::btRank->enabled) << "the game menu shows the record once the reply is parsed";
    EXPECT_EQ(G::txtWBest->label->text(), "37");

    app.tap(G::btRank->x, G::btRank->y);
    ASSERT_EQ(G::gameSt, Basic::GS_RANK);
    ASSERT_NE(G::RNick[0]->label, nullptr);
    EXPECT_EQ(G::RNick[0]->label->text(), nick);
    EXPECT_TRUE(G::RNick[0]->isVisible());
    EXPECT_EQ(G::RScore[0]->label->text(), "37");
    EXPECT_TRUE(G::RDevice[0]->isVisible());
    EXPECT_EQ(G::RDevice[0]->imgn, G::deviceImg[0]);
    EXPECT_EQ(G::RDevice[0]->sprRend->sprite, GO::jsImage[G::deviceImg[0]]);
    EXPECT_FALSE(G::RNick[1]->isVisible());
}

TEST(Records, ARankingThatArrivesAfterLeavingTheGameIsDropped) {
    rectest::Server server(false);
    ASSERT_GT(server.port(), 0) << server.errors();
    AppRun app;
    app.frames(2);
    rectest::configureClient(server.baseUrl(), "");
    G::gameData.uid = 99;
    G::gameN = 4;
    Basic::sendRecord(4, 12);
    ASSERT_TRUE(framesUntil(app, [] { return true; }));

    app.enterGameMenu(4);
    Game::gameOff();  // Back to the main menu before the reply is handled
    Game::setGameSt(Basic::GS_MENU);
    ASSERT_TRUE(framesUntil(app, [] { return true; }));
    EXPECT_EQ(G::wrCnt, (std::array<int32_t, 4>{0, 0, 0, 0}));

    app.enterGameMenu(4);
    ASSERT_TRUE(framesUntil(app, [] { return G::wrCnt[3] == 1; }));
    EXPECT_EQ(G::wrName[3][0], "User00099");
}

}  // namespace
