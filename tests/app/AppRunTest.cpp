// The in-process app boots onto the main menu and a scripted tap reaches the state machine.
#include "support/AppRun.h"

TEST(AppRun, BootsOntoTheMainMenuAndPlaysAGameMenuRound) {
    AppRun app;
    app.frames(3);
    EXPECT_EQ(GlobalVar::gameSt, Basic::GS_MENU);
    EXPECT_EQ(GO::gameWidth, 480);
    EXPECT_EQ(GO::sgroup, 4);
    EXPECT_EQ(GO::imageNum, 21);

    app.enterGameMenu(4);
    EXPECT_EQ(GlobalVar::gameSt, Basic::GS_GAMENU);
    EXPECT_EQ(GlobalVar::gameOver, 1);
    app.play();
    EXPECT_EQ(GlobalVar::gameSt, Basic::GS_GAME);
    EXPECT_EQ(GlobalVar::gameOver, 0);
    EXPECT_EQ(GlobalVar::_timeMs, static_cast<int32_t>(engine::clock().appTime * 1000 + 0.5));
    app.tap(GlobalVar::btBack->x, GlobalVar::btBack->y);
    EXPECT_EQ(GlobalVar::gameSt, Basic::GS_GAMENU);
}
