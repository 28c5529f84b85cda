// "Z Idevuzido Darad" played through the real input path by a bot that looks at the boards and taps the
// odd tile; it reaches 25, then taps a wrong tile on purpose.
#include <filesystem>
#include <fstream>
#include <optional>

#include "display/GO.h"
#include "games/finddiffsq/FindDiffSq.h"
#include "games/finddiffsq/FindDiffSqState.h"
#include "state/GlobalVar.h"
#include "support/AppRun.h"
#include "support/SavedGame.h"
#include "support/bots/FindDiffSqBot.h"

namespace {

using F = FindDiffSq;
using G = GlobalVar;

TEST(FindDiffSqScenario, BotReachesTwentyFiveThenTapsAWrongTile) {
    const std::string shots = (std::filesystem::temp_directory_path() / "vomble-shots").string();
    std::filesystem::create_directories(shots);
    AppRun app;
    app.frames(3);
    app.enterGameMenu(4);
    app.play();
    ASSERT_EQ(G::gameSt, Basic::GS_GAME);
    app.frames(5);
    EXPECT_TRUE(app.shot(shots + "/finddiffsq-start.png"));

    for (int k = 0; k < 200 && G::score < 25 && !G::gameOver; ++k) {
        const int cell = bots::findOddCell();
        ASSERT_EQ(cell, F::state.fdDif) << "score " << G::score;
        if (G::score == 20) {
            app.frames(30);  // the bar is part way down
            EXPECT_TRUE(app.shot(shots + "/finddiffsq-high.png"));
        }
        const float x = 16 + F::state.fdRectw * (cell % F::state.fdNCo + 0.5f);
        const float y =
            F::state.FD_Y2 + F::state.fdRecth * (cell / F::state.fdNCo + 0.5f);  // in the lower board
        const int before = G::score;
        app.tap(x, y);
        ASSERT_EQ(G::score, before + 1);
        app.frames(3);
    }
    ASSERT_EQ(G::score, 25);
    ASSERT_EQ(G::gameOver, 0);
    EXPECT_EQ(F::state.fdNCo, 6);
    EXPECT_EQ(F::state.fdNLi, 5);
    // The best is shown at once but only written at game over.
    EXPECT_EQ(G::gameData.pbest[4], 25);
    EXPECT_NE(savedBest(app.dataDir(), 4), 25);

    // Lose on purpose: a tile that is not the odd one.
    const int wrong = (F::state.fdDif + 1) % F::state.fdNSq;
    app.tap(16 + F::state.fdRectw * (wrong % F::state.fdNCo + 0.5f),
            80 + F::state.fdRecth * (wrong / F::state.fdNCo + 0.5f));
    ASSERT_EQ(G::gameOver, 1);
    EXPECT_EQ(G::score, 25);
    EXPECT_EQ(G::gameSt, Basic::GS_GAME);
    EXPECT_EQ(G::txtMsg->label->text(), "Game Over");
    EXPECT_TRUE(F::state.fdCircle[0]->isVisible());
    EXPECT_TRUE(F::state.fdCircle[1]->isVisible());
    EXPECT_TRUE(F::state.fdCircle[2]->isVisible());  // 27 tiles: the dots too
    EXPECT_TRUE(G::btPlay->isVisible());
    EXPECT_EQ(G::gameData.pbest[4], 25);
    EXPECT_EQ(savedBest(app.dataDir(), 4), 25);
    app.frames(2);
    EXPECT_TRUE(app.shot(shots + "/finddiffsq-over.png"));

    // Play starts a fresh round of two tiles without a countdown.
    app.tap(G::btPlay->x, G::btPlay->y);
    app.frames(1);
    EXPECT_EQ(G::gameOver, 0);
    EXPECT_EQ(G::score, 0);
    EXPECT_EQ(F::state.fdNSq, 2);
    EXPECT_EQ(F::state.fdTime, 0);
    EXPECT_FALSE(F::state.fdCircle[0]->isVisible());
}

}  // namespace
