// A bot plays "Vuzod Idarido" through the real input path: it taps when the bar lies over the tower (now and
// then a little off, as a hand would), stacks 25 floors and more, then misses and waits for the end
// animation.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "games/stack2d/Stack2D.h"
#include "games/stack2d/Stack2DState.h"
#include "support/AppRun.h"
#include "support/SavedGame.h"
#include "support/bots/Stack2DBot.h"

namespace {
using S2 = Stack2D;
using G = GlobalVar;

TEST(Stack2DBot, StacksPast25FloorsThenMissesAndWaitsForTheEndAnimation) {
    const std::string shots = "/tmp/vomble-shots";
    std::filesystem::create_directories(shots);
    AppRun app;
    app.frames(2);
    app.enterGameMenu(8);
    EXPECT_TRUE(app.shot(shots + "/stack2d-menu.png"));
    app.play();
    ASSERT_EQ(G::gameSt, Basic::GS_GAME);
    EXPECT_TRUE(app.shot(shots + "/stack2d-start.png"));

    const int goal = 27;
    int cuts = 0, perfects = 0;
    bool scrolledShot = false;
    float lastW = S2::state.s2BaseW;
    for (int frame = 0; frame < 20000 && G::score < goal; ++frame) {
        // A small offset on every fourth floor, to the side the bar comes from.
        const float aim = G::score % 4 == 3 ? (S2::state.s2Bar->spx > 0 ? -5.f : 5.f) : 0.f;
        if (bots::stackBarSliding() && std::fabs(S2::state.s2Bar->x - (S2::state.s2BaseX + aim)) < 1)
            app.script("tap 240 600\n");
        const int32_t before = G::score;
        app.frames(1);
        ASSERT_EQ(G::gameOver, 0) << "missed at floor " << G::score;
        if (G::score != before) {
            (S2::state.s2BaseW < lastW ? cuts : perfects) += 1;
            lastW = S2::state.s2BaseW;
        }
        if (!scrolledShot && G::score >= 25 && S2::state.s2BaseYmove < S2::state.s2BaseY - 20)
            scrolledShot = app.shot(shots + "/stack2d-scrolling.png");
    }
    ASSERT_GE(G::score, 25);
    EXPECT_GT(cuts, 0);
    EXPECT_GT(perfects, 0);
    EXPECT_TRUE(scrolledShot);
    EXPECT_FLOAT_EQ(S2::state.s2BaseY, G::GameHeight - 10 * S2::state.S2_BASEH);

    // Now drops from the screen's edges: each cuts the tower narrower until one misses it.
    for (int frame = 0; frame < 5000 && G::gameOver == 0; ++frame) {
        const GO* b = S2::state.s2Bar;
        const bool atEdge = b->x <= 0.5f || b->x >= G::GameWidth - b->width - 0.5f;
        if (bots::stackBarSliding() && atEdge) app.script("tap 240 600\n");
        app.frames(1);
    }
    ASSERT_EQ(G::gameOver, 1);
    const int32_t floors = G::score;
    EXPECT_GE(floors, 25);
    EXPECT_FALSE(G::btPlay->visible);
    EXPECT_EQ(S2::state._s_st, 1);
    app.frames(60);
    EXPECT_TRUE(app.shot(shots + "/stack2d-end-middle.png"));
    EXPECT_FALSE(G::btPlay->visible);  // not before the tower fits
    int waited = 60;
    while (!G::btPlay->visible && waited < 400) {
        app.frames(1);
        ++waited;
    }
    EXPECT_TRUE(G::btPlay->visible);
    EXPECT_NEAR(waited, 125, 5);
    app.frames(1);
    EXPECT_TRUE(app.shot(shots + "/stack2d-end.png"));
    const float bottom = S2::state._s_y + S2::state._s_h * static_cast<float>(floors + 1);
    EXPECT_GE(bottom, G::GameHeight - 0.01f);
    EXPECT_LT(bottom, G::GameHeight + 2);
    EXPECT_GE(S2::state._s_y, S2::state.S2_BARY - S2::state.S2_BASEH - 0.01f);

    EXPECT_EQ(G::gameData.pbest[8], floors);
    EXPECT_EQ(savedBest(app.dataDir(), 8), floors);

    // A key starts the next round from floor 0.
    app.key("space");
    app.frames(1);
    EXPECT_EQ(G::gameOver, 0);
    EXPECT_EQ(G::score, 0);
    EXPECT_FLOAT_EQ(S2::state.s2BaseW, S2::state.S2_BASEW);
}

}  // namespace
