// "Raro Diz" played through the real input path by a bot that aims as a player would: it looks at the
// obstacles, works out where a shot would go, touches the field, checks the aim and lets go.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/MathUtil.h"
#include "games/bestway/BestWay.h"
#include "games/bestway/BestWayState.h"
#include "support/AppRun.h"
#include "support/SavedGame.h"

namespace {

using BW = BestWay;
using G = GlobalVar;

// What a shot released at angle th from (x, y) scores in flight at 50 frames per second.
int32_t predictShot(float x, float y, float th) {
    float vx = 6 * std::cos(th), vy = 6 * std::sin(th);
    int32_t m = 1;
    for (int t = 1; t < 2000; ++t) {
        x += vx;
        y += vy;
        if ((vx < 0 && x <= BW::state.MINX) || (vx > 0 && x >= BW::state.MAXX)) {
            vx = -vx;
            ++m;
        }
        if (vy < 0 && y <= BW::state.MINY) {
            vy = -vy;
            ++m;
        }
        const bool back = vy > 0 && y >= BW::state.MAXY;
        for (const GO* o : BW::state.bwOppos)
            if (std::hypot(x - o->x, y - o->y) < (32 + o->width) * 0.5f) return MathUtil::round(t * 1.f * m);
        if (back) return 0;
    }
    return 0;
}

struct Aim {
    int x, y;
    int32_t value;
};

// The touch point far along each whole-degree direction, inside the field, with the best predicted shot.
Aim bestAim() {
    Aim best{BW::state.BASEX, BW::state.FIELDY1, -1};
    for (int deg = -160; deg <= -20; ++deg) {
        const float th = MathUtil::TORAD(static_cast<float>(deg));
        const float reach = std::min(400.f, (BW::state.BASEY - BW::state.FIELDY1 - 10) / -std::sin(th));
        const int tx = static_cast<int>(std::lround(BW::state.BASEX + reach * std::cos(th)));
        const int ty = static_cast<int>(std::lround(BW::state.BASEY + reach * std::sin(th)));
        const float aim =
            std::atan2(static_cast<float>(ty - BW::state.BASEY), static_cast<float>(tx - BW::state.BASEX));
        const int32_t v =
            predictShot(BW::state.BASEX + 40 * std::cos(aim), BW::state.BASEY + 40 * std::sin(aim), aim);
        if (v > best.value) best = {tx, ty, v};
    }
    return best;
}

engine::Pixel pixelAt(AppRun& app, float x, float y) {
    const float s = 450.f / 480.f;
    return app.runtime().readPixel(static_cast<int>(x * s), static_cast<int>((y + GO::dy) * s));
}

TEST(BestWayPlay, ABotPlaysFiveBallsAndScores) {
    AppRun app;
    app.frames(2);
    app.enterGameMenu(5);
    app.play();
    ASSERT_EQ(G::gameSt, Basic::GS_GAME);
    std::filesystem::create_directories("/tmp/vomble-shots");

    int shots = 0, predictedTotal = 0;
    bool tookFlightShot = false;
    for (int frame = 0; frame < 8000 && G::gameOver == 0; ++frame) {
        if (G::gamePaused == 0 && !tookFlightShot && BW::state.bwMult > 1 &&
            std::fabs(BW::state.bwMyBall->x - BW::state.BASEX) < 150) {
            app.frames(1);
            ASSERT_TRUE(app.shot("/tmp/vomble-shots/bestway_flight.png"));
            tookFlightShot = true;
            continue;
        }
        if (G::gamePaused == 1 && BW::state.bwFinOppo == 0) {
            const Aim a = bestAim();
            ASSERT_GT(a.value, 0) << "no scoring shot seen in this layout";
            app.script("down " + std::to_string(a.x) + " " + std::to_string(a.y) + "\n");
            app.frames(2);
            // The ball on the launcher's rim shows the aim the game took from the touch.
            const float th =
                std::atan2(BW::state.bwMyBall->y - BW::state.BASEY, BW::state.bwMyBall->x - BW::state.BASEX);
            const int32_t v = predictShot(BW::state.bwMyBall->x, BW::state.bwMyBall->y, th);
            if (shots == 0) {
                ASSERT_TRUE(app.shot("/tmp/vomble-shots/bestway_aiming.png"));
                // Grey strip above the field, white field, black aiming dot, obstacles in their colour.
                const engine::Pixel strip = pixelAt(app, 240, BW::state.FIELDY1 - 20);
                EXPECT_EQ(strip.r, 0xE6);
                const engine::Pixel dot = pixelAt(app, BW::state.bwMyBall->x + 64 * std::cos(th) + 0.5f,
                                                  BW::state.bwMyBall->y + 64 * std::sin(th) + 0.5f);
                EXPECT_LT(dot.r + dot.g + dot.b, 100);
                const GO* big = BW::state.bwOppos[9];
                const engine::Pixel o = pixelAt(app, big->x, big->y);
                EXPECT_EQ(o.r, BW::state.bwOppos[9]->color >> 24);
            }
            app.script("up " + std::to_string(a.x) + " " + std::to_string(a.y) + "\n");
            predictedTotal += v;
            ++shots;
        }
        app.frames(1);
    }
    ASSERT_EQ(G::gameOver, 1);
    EXPECT_EQ(shots, 5);
    EXPECT_EQ(BW::state.bwNBalls, 0);
    EXPECT_TRUE(tookFlightShot);
    EXPECT_GT(G::score, 0);
    EXPECT_EQ(G::score, predictedTotal);  // the bot's reading of the rules matches the game
    EXPECT_EQ(G::gameData.pbest[5], G::score);
    EXPECT_EQ(savedBest(app.dataDir(), 5), G::score);
    app.frames(2);
    ASSERT_TRUE(app.shot("/tmp/vomble-shots/bestway_over.png"));
    EXPECT_TRUE(G::btPlay->isVisible());

    // Play starts a new game with five balls and the same best.
    app.tap(G::btPlay->x, G::btPlay->y);
    app.frames(2);
    EXPECT_EQ(G::gameOver, 0);
    EXPECT_EQ(G::score, 0);
    EXPECT_EQ(BW::state.bwNBalls, 5);
    EXPECT_EQ(G::txtBest->label->text(), std::to_string(G::gameData.pbest[5]));
}

TEST(BestWayPlay, AShotThatComesBackScoresNothing) {
    AppRun app;
    app.frames(2);
    app.enterGameMenu(5);
    app.play();
    for (GO* o : BW::state.bwOppos) o->setPosition(-1000, -1000);
    app.tap(static_cast<float>(BW::state.BASEX), static_cast<float>(BW::state.FIELDY1 + 10));
    int frames = 0;
    while (G::gamePaused == 0 && frames < 1000) {
        app.frames(1);
        ++frames;
    }
    // Up 520 - 40 units and back at 6 a frame: about 165 frames in the air.
    EXPECT_GT(frames, 150);
    EXPECT_LT(frames, 180);
    EXPECT_EQ(G::score, 0);
    EXPECT_EQ(BW::state.bwTxtSco->label->text(), "0");
    EXPECT_EQ(BW::state.bwNBalls, 4);
    EXPECT_EQ(BW::state.bwFinOppo, 1);
}

}  // namespace
