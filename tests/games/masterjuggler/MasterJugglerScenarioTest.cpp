// "Vevido Dezored" played through the real input path: a bot holds a finger on the screen and slides the
// trampoline under the falling balls, wins levels 1 to 4, then lets a ball drop and is offered the same
// level again. Screenshots of a juggling level and of the level screen.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "games/masterjuggler/MasterJuggler.h"
#include "games/masterjuggler/MasterJugglerState.h"
#include "support/AppRun.h"
#include "support/SavedGame.h"
#include "support/bots/MasterJugglerBot.h"

namespace {

using MJ = MasterJuggler;

std::string shotPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("vomble-masterjuggler-" + name + ".png")).string();
}

class Juggler {
  public:
    explicit Juggler(AppRun& app) : app_(app) {}

    // One frame of play: on the level screen lift and put the finger down (which starts the level, or
    // brings an ad, after which the next touch-down starts it); in a level slide under the next ball.
    void step(bool keepBalls = true) {
        if (GlobalVar::gamePaused) {
            if (down_) {
                app_.script("up 240 700\n");
                down_ = false;
            } else {
                app_.script("down 240 700\n");
                down_ = true;
            }
        } else if (down_) {
            const float x = keepBalls ? bots::mjLandingX() : bots::mjAwayX();
            app_.script("move " + std::to_string(x) + " 700\n");
        } else {
            app_.script("down 240 700\n");
            down_ = true;
        }
        app_.frames(1);
    }

  private:
    AppRun& app_;
    bool down_ = false;
};

TEST(MasterJugglerPlay, BotWinsLevelsOneToFourThenLosesAndReplaysTheLevel) {
    AppRun app;
    app.frames(2);
    app.enterGameMenu(2);
    app.play();
    ASSERT_EQ(GlobalVar::gameSt, Basic::GS_GAME);
    ASSERT_EQ(GlobalVar::level, 1);
    ASSERT_EQ(GlobalVar::gamePaused, 1);
    ASSERT_TRUE(app.shot(shotPath("start")));

    Juggler bot(app);
    bool juggleShot = false;
    int frames = 0;
    for (; frames < 10000 && GlobalVar::level <= 4; ++frames) {
        bot.step();
        ASSERT_EQ(MJ::state.bl, 0) << "lost a ball at level " << GlobalVar::level;
        if (!juggleShot && GlobalVar::level == 4 && MJ::state.nb == 4 && MJ::state.frmball > 160) {
            int inAir = 0;
            for (int i = 0; i < 4; ++i)
                inAir += MJ::state.ball[i]->isVisible() && MJ::state.ball[i]->y < MJ::state.BARY;
            if (inAir == 4) {
                ASSERT_TRUE(app.shot(shotPath("juggle")));
                juggleShot = true;
            }
        }
    }
    ASSERT_EQ(GlobalVar::level, 5) << "after " << frames << " frames";
    EXPECT_TRUE(juggleShot);
    EXPECT_EQ(GlobalVar::gamePaused, 1);
    EXPECT_EQ(GlobalVar::gameData.pbest[2], 4);
    EXPECT_EQ(savedBest(app.dataDir(), 2), 4);
    EXPECT_EQ(GlobalVar::txtScore->label->text(), "5");
    EXPECT_EQ(GlobalVar::txtBest->label->text(), "4");
    EXPECT_EQ(GlobalVar::txtMsg->label->text(), "Touch to start");
    EXPECT_EQ(GlobalVar::score, 0);
    app.frames(1);
    ASSERT_TRUE(app.shot(shotPath("level")));

    // Level 5: step aside once the balls are out.
    for (frames = 0; frames < 4000 && MJ::state.bl == 0; ++frames) bot.step(MJ::state.nb < 5);
    ASSERT_GE(MJ::state.bl, 1);
    EXPECT_EQ(GlobalVar::gameOver, 1);
    for (frames = 0; frames < 4000 && GlobalVar::gamePaused == 0; ++frames) bot.step(false);
    ASSERT_EQ(GlobalVar::gamePaused, 1);
    EXPECT_EQ(MJ::state.bl, 5);
    EXPECT_EQ(GlobalVar::level, 5);
    EXPECT_EQ(GlobalVar::gameData.pbest[2], 4);
    EXPECT_EQ(savedBest(app.dataDir(), 2), 4);
    EXPECT_TRUE(GlobalVar::txtMsg->isVisible());
    EXPECT_EQ(GlobalVar::txtScore->label->text(), "5");
    app.frames(1);
    ASSERT_TRUE(app.shot(shotPath("failed")));

    // Offered again: touch-downs start level 5 once more (an ad may take the first).
    for (frames = 0; frames < 10 && GlobalVar::gamePaused == 1; ++frames) bot.step();
    EXPECT_EQ(GlobalVar::gamePaused, 0);
    EXPECT_EQ(GlobalVar::level, 5);
    EXPECT_EQ(MJ::state.bl, 0);
    EXPECT_EQ(GlobalVar::gameOver, 0);
    for (frames = 0; frames < 200; ++frames) bot.step();
    EXPECT_EQ(MJ::state.nb, 5);

    // Back leaves without touching the best.
    app.tap(GlobalVar::btBack->x, GlobalVar::btBack->y);
    EXPECT_EQ(GlobalVar::gameSt, Basic::GS_GAMENU);
    EXPECT_FALSE(GlobalVar::audios[1]->isPlaying());
    EXPECT_EQ(GlobalVar::gameData.pbest[2], 4);
}

}  // namespace
