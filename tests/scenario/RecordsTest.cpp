// A round played in the headless app reaches the real record server, and the ranking screen lists the
// player under the nickname with the Android icon.
#include <cstring>
#include <thread>

#include "codes/access_codes.h"
#include "screens/Rank.h"
#include "services/RecordClientServer.h"
#include "services/Rounds.h"
#include "state/Texts.h"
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

// The ranking screen tells the player's own place: its row marked while it is in the list, else a line
// below the list in the player's language; nothing for a period without a score of the player.
TEST(Records, TheRankingTellsThePlayersOwnPlaceInTheirLanguage) {
    rectest::Server server(false);
    ASSERT_GT(server.port(), 0) << server.errors();
    AppRun app;
    app.frames(2);
    rectest::configureClient(server.baseUrl(), "");
    G::gameData.uid = 4242;
    G::gameData.LangN = LANG::DE;
    G::gStr = G::gLangs[LANG::DE]->table.data();  // as the language button sets it

    app.enterGameMenu(4);
    Rounds::enabled = false;  // a made-up score, as above
    app.play();
    G::score = 37;
    Game::doGameOver();
    ASSERT_TRUE(framesUntil(app, [] { return true; }));
    app.tap(G::btBack->x, G::btBack->y);
    ASSERT_TRUE(framesUntil(app, [] { return G::wrCnt[3] == 1; })) << server.errors();
    app.tap(G::btRank->x, G::btRank->y);
    ASSERT_EQ(G::gameSt, Basic::GS_RANK);
    ASSERT_TRUE(framesUntil(app, [] { return G::ownPlace[3] == 1; })) << "asked as the screen opens";
    EXPECT_TRUE(G::ownRow->isVisible()) << "first of one: the own row is marked";
    EXPECT_EQ(G::ownRow->y, G::RNick[0]->y);
    EXPECT_FALSE(G::txtOwnPlace->isVisible());

    // 24 players more score above it, straight to the server; the menu asks again.
    int answered = 0;
    for (int i = 0; i < 24; ++i)
        engine::postForm(server.baseUrl() + "setrec.php",
                         {{"cod", access_codes::adjust(rectest::writeCode(4))},
                          {"uid", std::to_string(9000 + i)},
                          {"val", std::to_string(100 + i)},
                          {"txt", "Other" + std::to_string(i) + ";1"}},
                         [&](const engine::HttpResult& r) { answered += r.success; });
    ASSERT_TRUE(framesUntil(app, [&] { return answered == 24; }));
    app.tap(G::btBack->x, G::btBack->y);
    app.enterGameMenu(4);
    ASSERT_TRUE(framesUntil(app, [] { return G::wrCnt[3] == 20; })) << server.errors();
    app.tap(G::btRank->x, G::btRank->y);
    ASSERT_EQ(G::gameSt, Basic::GS_RANK);
    ASSERT_TRUE(framesUntil(app, [] { return G::ownPlace[3] == 25; })) << server.errors();
    EXPECT_FALSE(G::ownRow->isVisible());
    ASSERT_TRUE(G::txtOwnPlace->isVisible());
    EXPECT_EQ(G::txtOwnPlace->label->text(), "Du: Platz 25 von 25");
    EXPECT_GT(G::txtOwnPlace->y, G::RNick[G::wrCnt[3] - 1]->y) << "below the list";
    EXPECT_LE(G::txtOwnPlace->y, G::GameHeight - 40);

    G::ownPlace[0] = G::ownRanked[0] = 0;  // no score today (the round was today, so say so by hand)
    Rank::setRank(0);
    EXPECT_FALSE(G::txtOwnPlace->isVisible());
    EXPECT_FALSE(G::ownRow->isVisible());
}

TEST(Records, TheOwnPlaceReadsInEveryLanguage) {
    const char* want[] = {"Você: #1.234 de 50.000",   "You: #1,234 of 50,000",      "Tú: #1.234 de 50.000",
                          "Vous : 1 234e sur 50 000", "Du: Platz 1.234 von 50.000", "Tu: #1.234 di 50.000",
                          "Vi: #1.234 el 50.000"};
    Texts::fillTables();
    for (int lang = 0; lang < 7; ++lang) {
        G::gStr = G::gLangs[static_cast<size_t>(lang)]->table.data();
        EXPECT_EQ(Texts::ownPlace(1234, 50000), want[lang]) << lang;
    }
    G::gStr = G::gLangs[LANG::EN]->table.data();
    EXPECT_EQ(Texts::ownPlace(7, 999), "You: #7 of 999");
    EXPECT_EQ(Texts::ownPlace(1, 10000000), "You: #1 of 10,000,000");
}

}  // namespace
