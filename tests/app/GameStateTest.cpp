// The state machine: routing of releases and keys, starts of play, game over, records and ad pacing.
#include "support/AppFixture.h"

// Each test starts with Back, Play and a disabled Ranking button on screen and with a test game
// whose touch, start, timer and key hooks write to HookLog. A test can then tell whether an input
// was used by the state machine, which changes GlobalVar, or passed on to the game, which adds a
// log line. The base SetUp has to run first, and the hooks are filled in before playTestGame().
class GameState : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        GlobalVar::btBack = button(30, 30, 32, 32);
        GlobalVar::btPlay = button(240, 600, 56, 48);
        GlobalVar::btRank = button(240, 700, 60, 60);
        GlobalVar::btRank->enabled = false;
        // The tests of the best score read pbest[4] because of this number.
        GlobalVar::gameN = 4;
        testGame.hooks.touchGame = &HookLog::touch;
        testGame.hooks.startGame = &HookLog::start;
        testGame.hooks.timerGame = &HookLog::timer;
        testGame.hooks.keybtGame = &HookLog::key;
        playTestGame();
    }
};

TEST_F(GameState, TransitionHidesEveryScreenGroupAndRecordsStates) {
    // A new object joins the group set last, so the order of these calls decides which button the
    // transition hides.
    GO::setGroup(5);
    GO* gameObject = button(100, 100, 10, 10);
    GO::setGroup(0);
    GO* background = button(0, 0, 10, 10);
    GlobalVar::gameSt = Basic::GS_GAMENU;
    // An unusual time, so that timeSt can match it below only by being copied from the clock
    // during the transition.
    GlobalVar::_timeMs = 1234;
    Game::setGameSt(Basic::GS_RANK);
    EXPECT_FALSE(gameObject->isVisible());
    EXPECT_TRUE(background->isVisible());  // group 0 is never hidden
    EXPECT_EQ(GlobalVar::gameSt, Basic::GS_RANK);
    EXPECT_EQ(GlobalVar::oldgSt, Basic::GS_GAMENU);
    EXPECT_EQ(GlobalVar::newgSt, Basic::GS_RANK);
    EXPECT_EQ(GlobalVar::timeSt, 1234);
}

TEST_F(GameState, ReleasesOnTheGameMenuTryBackThenRankingThenPlay) {
    GlobalVar::gameSt = Basic::GS_GAMENU;
    Game::LMBfalse(240, 700);  // Ranking is disabled: the release falls through to nothing
    EXPECT_EQ(GlobalVar::gameSt, Basic::GS_GAMENU);
    EXPECT_FALSE(GlobalVar::gotoPlay);

    GlobalVar::btRank->enabled = true;
    // Ranking is 60 wide around x = 240, so its right edge is at 270 and x = 280 lies exactly on
    // the limit of the margin: the limit itself still counts as a hit.
    Game::LMBfalse(240 + 30 + 10, 700);  // inside the margin of 10
    EXPECT_EQ(GlobalVar::gameSt, Basic::GS_RANK);

    GlobalVar::gameSt = Basic::GS_GAMENU;
    GlobalVar::btPlay->setVisible(false);  // on the game menu Play needs no visibility
    // Play is 48 high, so this release is 20 below its lower edge at 624 and still hits.
    Game::LMBfalse(240, 600 + 24 + 20);
    EXPECT_TRUE(GlobalVar::gotoPlay);
    EXPECT_EQ(GlobalVar::gameSt, Basic::GS_GAMENU);  // the start waits for the game timer

    GlobalVar::btBack->x = 240;  // Back over Play: Back wins and tears the game down
    GlobalVar::btBack->y = 600;
    Game::LMBfalse(240, 600);
    EXPECT_EQ(GlobalVar::gameSt, Basic::GS_MENU);
    EXPECT_EQ(GlobalVar::gameN, 0);
    EXPECT_EQ(Game::hooks().touchGame, nullptr);
    EXPECT_EQ(Game::hooks().timerGame, nullptr);
}

// During play the button has to be both enabled and visible to take a release. The first two
// releases each fail one of these conditions and reach the game as phase 3. The x values 240, 241
// and 242 differ so that the log shows which releases got through: 242 is absent because Play took
// it.
TEST_F(GameState, ReleasesDuringPlayNeedAnActivePlayElseReachTheGame) {
    GlobalVar::gameSt = Basic::GS_GAME;
    GlobalVar::btPlay->enabled = false;  // a passive marker
    Game::LMBfalse(240, 600);
    EXPECT_FALSE(GlobalVar::gotoPlay);
    GlobalVar::btPlay->enabled = true;
    GlobalVar::btPlay->setVisible(false);
    Game::LMBfalse(241, 601);
    EXPECT_FALSE(GlobalVar::gotoPlay);
    GlobalVar::btPlay->setVisible(true);
    Game::LMBfalse(242, 602);
    EXPECT_TRUE(GlobalVar::gotoPlay);
    const std::vector<std::string> want = {"touch 240 600 3", "touch 241 601 3"};
    EXPECT_EQ(HookLog::calls(), want);

    Game::LMBtrue(5, 6);
    Game::LMBmove(7, 8);
    EXPECT_EQ(HookLog::calls().back(), "touch 7 8 2");
    GlobalVar::gameSt = Basic::GS_GAMENU;  // outside play, presses and moves go nowhere
    const size_t n = HookLog::calls().size();
    Game::LMBtrue(5, 6);
    EXPECT_EQ(HookLog::calls().size(), n);
}

// The score of 50 would have become the best if the round had been scored, so pbest[4] staying 0
// shows that leaving skips that step. gameOver is still 1, since it also marks that no round is
// running.
TEST_F(GameState, BackDuringARoundAbandonsItWithoutAGameOver) {
    GlobalVar::gameSt = Basic::GS_GAME;
    GlobalVar::score = 50;
    Game::LMBfalse(30, 30);
    EXPECT_EQ(GlobalVar::gameSt, Basic::GS_GAMENU);
    EXPECT_EQ(GlobalVar::gameData.pbest[4], 0);
    EXPECT_EQ(GlobalVar::gameOver, 1);
    EXPECT_EQ(GlobalVar::gamePaused, 1);
}

// While Play is active a key press sets gotoPlay and the game sees nothing. Once Play is hidden,
// the same calls arrive as the key code with phase 1 for down and 3 for up.
TEST_F(GameState, KeysActAsPlayWhilePlayIsActiveOtherwiseReachTheGame) {
    GlobalVar::gameSt = Basic::GS_GAME;
    Game::KeyDown(Basic::BUT_1);  // Play visible and enabled: a release on Play
    EXPECT_TRUE(GlobalVar::gotoPlay);
    EXPECT_TRUE(HookLog::calls().empty());
    GlobalVar::btPlay->setVisible(false);
    Game::KeyDown(Basic::BUT_LEFT);
    Game::KeyUp(Basic::BUT_LEFT);
    const std::vector<std::string> want = {"key 12 1", "key 12 3"};
    EXPECT_EQ(HookLog::calls(), want);
}

TEST_F(GameState, AStartOfPlayWaitsWhileAnAdvertisementIsShown) {
    GlobalVar::gameSt = Basic::GS_GAMENU;
    GlobalVar::gotoPlay = true;
    Ads::adShown = true;
    // Two frames pass under the advertisement to show that the request is kept, not dropped after
    // one try.
    Game::gameTimer();
    Game::gameTimer();
    EXPECT_EQ(GlobalVar::gameSt, Basic::GS_GAMENU);
    EXPECT_TRUE(HookLog::calls().empty());

    Ads::adShown = false;
    Game::gameTimer();  // the start, and nothing else in this frame
    EXPECT_EQ(GlobalVar::gameSt, Basic::GS_GAME);
    EXPECT_FALSE(GlobalVar::gotoPlay);
    EXPECT_EQ(GlobalVar::gameOver, 0);
    // The log holds no "timer" yet: the frame that starts the round returns before the game's own
    // timer hook, which first runs in the next frame.
    const std::vector<std::string> afterStart = {"start"};
    EXPECT_EQ(HookLog::calls(), afterStart);
    Game::gameTimer();
    EXPECT_EQ(HookLog::calls().back(), "timer");
}

// A score of 9 replaces the best of 7, and a later 3 leaves it at 9. The state stays GS_GAME, so
// the next round starts from Play on the game's own screen, which is why the button must come back
// both visible and enabled.
TEST_F(GameState, GameOverKeepsTheBestAndOffersPlayAgain) {
    GlobalVar::gameSt = Basic::GS_GAME;
    GlobalVar::btPlay->setVisible(false);
    GlobalVar::btPlay->enabled = false;
    GlobalVar::gameData.pbest[4] = 7;
    GlobalVar::score = 9;
    Game::doGameOver();
    EXPECT_EQ(GlobalVar::gameOver, 1);
    EXPECT_EQ(GlobalVar::gameData.pbest[4], 9);
    EXPECT_TRUE(GlobalVar::btPlay->isVisible());
    EXPECT_TRUE(GlobalVar::btPlay->enabled);
    EXPECT_EQ(GlobalVar::gameSt, Basic::GS_GAME);
    GlobalVar::score = 3;
    Game::doGameOver();
    EXPECT_EQ(GlobalVar::gameData.pbest[4], 9);
}

// The ringing score is the larger of pbest + 1 and min: a best of 12 with min 10 rings at 13, a
// best of 3 with min 10 waits until 10, and a best of 25 is out of reach of the 20 scores tried.
TEST_F(GameState, NewRecordRingsOncePastTheBestButNeverBelowTheThreshold) {
    struct Case {
        int32_t pbest, min;
        std::vector<int32_t> ringing;  // scores 1..20 at which it rings
    } cases[] = {{12, 10, {13}}, {3, 10, {10}}, {10, 10, {11}}, {0, 1, {1}}, {25, 10, {}}};
    for (const auto& c : cases) {
        GlobalVar::gameData.pbest[4] = c.pbest;
        std::vector<int32_t> rang;
        for (int32_t s = 1; s <= 20; ++s)
            if (Game::checkNewRecord(s, c.min)) rang.push_back(s);
        EXPECT_EQ(rang, c.ringing) << "pbest " << c.pbest << " min " << c.min;
    }
}

// The wait is measured from adPlayTime, the time of the last showing. At 149 three starts are
// counted but a second is lacking; at 150 the ad is due and the count returns to 0. At 299 only
// 149 seconds have passed since then, so the next one comes at 300.
TEST_F(GameState, AdPacingCountsEveryStartAndWaitsForTime) {
    struct Step {
        int32_t timeS;
        bool shows;
        int32_t cntAfter;
    } steps[] = {{10, false, 1},  {20, false, 2},  {149, false, 3}, {150, true, 0},
                 {200, false, 1}, {299, false, 2}, {300, true, 0}};
    for (const auto& s : steps) {
        GlobalVar::_timeS = s.timeS;
        EXPECT_EQ(Game::CheckShowAd(150, 2), s.shows) << s.timeS;
        EXPECT_EQ(GlobalVar::adPlayCnt, s.cntAfter) << s.timeS;
    }
    EXPECT_EQ(GlobalVar::adPlayTime, 300);
    EXPECT_FALSE(Ads::adShown);  // nothing was loaded, so nothing showed and play is not held
}

// The count goes up at the tap itself, while gotoPlay is a flag that the next gameTimer() uses up,
// so a second tap before it adds to the count but not to the starts.
TEST_F(GameState, TwoPlayTapsInOneFrameStartOnceButCountTwice) {
    GlobalVar::gameSt = Basic::GS_GAMENU;
    Game::LMBfalse(240, 600);
    Game::LMBfalse(240, 600);
    EXPECT_EQ(GlobalVar::adPlayCnt, 2);
    Game::gameTimer();
    EXPECT_EQ(GlobalVar::gameSt, Basic::GS_GAME);
    const std::vector<std::string> want = {"start"};
    EXPECT_EQ(HookLog::calls(), want);
}
