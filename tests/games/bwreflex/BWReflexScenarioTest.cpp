// "RI Voravo" played through the real input path by a bot that watches the falling block and taps (or
// presses a key) when the base has the wrong colour; it reaches 30, then lets a block through on purpose.
#include <filesystem>
#include <fstream>
#include <optional>

#include "display/GO.h"
#include "games/bwreflex/BWReflex.h"
#include "games/bwreflex/BWReflexState.h"
#include "state/GlobalVar.h"
#include "support/AppRun.h"
#include "support/SavedGame.h"
#include "support/bots/BWReflexBot.h"

namespace {

using B = BWReflex;
using G = GlobalVar;

// Pixel of the last frame at a logical point (450 x 975 screen, 480 x 1040 logical with the strip).
engine::Pixel pixelAt(AppRun& app, float x, float y) {
    return app.runtime().readPixel(static_cast<int>(x * 450 / 480),
                                   static_cast<int>((y + GO::dy) * 975 / 1040));
}

TEST(BWReflexScenario, BotReachesThirtyThenMissesOnPurpose) {
    const std::string shots = (std::filesystem::temp_directory_path() / "vomble-shots").string();
    std::filesystem::create_directories(shots);
    AppRun app;
    app.frames(3);
    app.enterGameMenu(3);
    app.play();
    ASSERT_EQ(G::gameSt, Basic::GS_GAME);
    app.frames(10);
    EXPECT_TRUE(app.shot(shots + "/bwreflex-start.png"));

    bool midShot = false;
    int f = 0;
    for (; f < 20000 && G::score < 30 && !G::gameOver; ++f) {
        GO* b = bots::bwrFallingBlock();
        if (b && b->imgn != B::state.brwColor) {
            // The base switches on the touch going down (or the key press), in the next frame.
            if (G::score % 2 == 0)
                app.tap(240, 500);
            else
                app.key(G::score % 4 == 1 ? "z" : "left");
            continue;
        }
        if (!midShot && G::score == 25 && b && b->y > 400) {
            app.frames(1);
            EXPECT_TRUE(app.shot(shots + "/bwreflex-high.png"));
            midShot = true;
            // The block's colour is on screen where the block is.
            const engine::Pixel p = pixelAt(app, b->x, b->y);
            EXPECT_EQ(p.r, b->imgn == 1 ? 255 : 0);
        }
        app.frames(1);
    }
    ASSERT_EQ(G::score, 30) << "frames " << f;
    ASSERT_EQ(G::gameOver, 0);
    EXPECT_TRUE(midShot);
    EXPECT_EQ(G::gameData.pbest[3], 0);  // the best is only stored when the round ends

    // Lose on purpose: keep the base on the other colour.
    for (f = 0; f < 2000 && !G::gameOver; ++f) {
        GO* b = bots::bwrFallingBlock();
        if (b && b->imgn == B::state.brwColor)
            app.tap(240, 500);
        else
            app.frames(1);
    }
    ASSERT_EQ(G::gameOver, 1);
    EXPECT_EQ(G::score, 30);
    EXPECT_EQ(G::gameSt, Basic::GS_GAME);
    EXPECT_FALSE(G::txtMsg->isVisible());
    EXPECT_EQ(G::gameData.pbest[3], 30);
    EXPECT_EQ(G::txtBest->label->text(), "30");
    EXPECT_EQ(savedBest(app.dataDir(), 3), 30);

    app.frames(70);  // past the 1.2 s before Play
    EXPECT_TRUE(G::btPlay->isVisible());
    EXPECT_TRUE(app.shot(shots + "/bwreflex-over.png"));
    const engine::Pixel base = pixelAt(app, 40, G::GameHeight - 20);
    EXPECT_EQ(base.r, B::state.brwColor == 1 ? 255 : 0);

    // A key starts the next round on the same base colour.
    const int32_t color = B::state.brwColor;
    app.key("space");
    app.frames(2);
    EXPECT_EQ(G::gameOver, 0);
    EXPECT_EQ(G::score, 0);
    EXPECT_EQ(B::state.brwColor, color);
}

}  // namespace
