// "Raro Diz" rules through its hooks: aiming, the layout check and search, flight, scoring, labels, the
// fade and the end of a game.
#include <cmath>
#include <string>
#include <vector>

#include "display/MathUtil.h"
#include "games/bestway/BestWay.h"
#include "games/bestway/BestWayState.h"
#include "support/AppRun.h"

namespace {

using BW = BestWay;
using G = GlobalVar;

std::string text(const GO* g) {
    return g->label->text();
}

bool black(const GO* canvas, float x, float y) {
    const engine::Pixel p = canvas->drawt->at(static_cast<int>(x), static_cast<int>(y));
    return p.r == 0 && p.g == 0 && p.b == 0 && p.a == 255;
}

bool clear(const GO* canvas, float x, float y) {
    return canvas->drawt->at(static_cast<int>(x), static_cast<int>(y)).a == 0;
}

// The layout check written out step by step, independently of the game's search.
struct Disc {
    float x, y, w;
};

std::vector<Disc> layout() {
    std::vector<Disc> d;
    for (const GO* o : BW::state.bwOppos) d.push_back({o->x, o->y, o->width});
    return d;
}

int32_t referenceValue(int deg, const std::vector<Disc>& discs) {
    const float th = MathUtil::TORAD(static_cast<float>(deg));
    float x = static_cast<float>(BW::state.BASEX) + 40 * MathUtil::cos(th);
    float y = static_cast<float>(BW::state.BASEY) + 40 * MathUtil::sin(th);
    float vx = 6 * MathUtil::cos(th), vy = 6 * MathUtil::sin(th);
    for (int32_t n = 0, m = 1;;) {
        x += vx;
        if ((vx < 0 && x <= static_cast<float>(BW::state.MINX)) ||
            (vx > 0 && x >= static_cast<float>(BW::state.MAXX))) {
            vx = -vx;
            ++m;
        }
        y += vy;
        if (vy < 0 && y <= static_cast<float>(BW::state.MINY)) {
            vy = -vy;
            ++m;
        }
        if (vy > 0 && y >= static_cast<float>(BW::state.MAXY)) return 0;
        ++n;
        for (const Disc& d : discs) {
            const float dx = x - d.x, dy = y - d.y, r = 32 + d.w * 0.5f;
            if (dx * dx + dy * dy < r * r) return n * m;
        }
    }
}

int32_t bestReferenceValue(const std::vector<Disc>& discs) {
    int32_t best = 0;
    for (int deg = -160; deg <= -20; ++deg) best = std::max(best, referenceValue(deg, discs));
    return best;
}

class BestWayRules : public ::testing::Test {
  protected:
    void SetUp() override {
        app = std::make_unique<AppRun>();
        app->frames(2);
        app->enterGameMenu(5);
        app->play();
        ASSERT_EQ(G::gameSt, Basic::GS_GAME);
        ASSERT_EQ(G::gamePaused, 1);
    }

    // Every obstacle far outside the field, so that no shot meets one.
    static void emptyField() {
        for (GO* o : BW::state.bwOppos) o->setPosition(-1000, -1000);
    }

    // A ball in flight at (x, y) with the given speed and the state of a shot already under way.
    static void flying(float x, float y, float spx, float spy, int mult, float score) {
        BW::state.bwMyBall->setPosition(x, y);
        BW::state.bwMyBall->spx = spx;
        BW::state.bwMyBall->spy = spy;
        BW::state.bwMult = mult;
        BW::state.bwScore = score;
        BW::state.bwDrawWay = 2;
        G::gamePaused = 0;
    }

    std::unique_ptr<AppRun> app;
};

// ---- aiming ----

TEST_F(BestWayRules, AimIsKeptBetweenMinus160AndMinus20Degrees) {
    const int bx = BW::state.BASEX, by = BW::state.BASEY;
    struct Case {
        int dx, dy;
        float deg;
    } cases[] = {
        {0, -300, -90},      // straight up
        {100, -100, -45},    // up and right
        {-100, -100, -135},  // up and left
        {300, -10, -20},     // nearly level on the right
        {100, 1, -20},       // just below the bottom edge on the right
        {0, 2, -20},         // straight below
        {-300, -10, -160},   // nearly level on the left
        {-100, 0, -160},     // level with the launcher on the left: the near end, not the far right
        {-100, 2, -160},     // just below the bottom edge on the left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        EXPECT_NEAR(MathUtil::TODEG(BW::bwAimAngle(bx + c.dx, by + c.dy)), c.deg, 1e-3);
        BW::touchBestWay(bx + c.dx, by + c.dy, Basic::TAP_BEGAN);
        const float th = MathUtil::TORAD(c.deg);
        EXPECT_NEAR(BW::state.bwMyBall->x, bx + 40 * std::cos(th), 1e-3);
        EXPECT_NEAR(BW::state.bwMyBall->y, by + 40 * std::sin(th), 1e-3);
        // The four aiming dots, the last 64 units beyond the ball.
        EXPECT_TRUE(black(BW::state.bwWay, BW::state.bwMyBall->x + 64 * std::cos(th),
                          BW::state.bwMyBall->y + 64 * std::sin(th)));
    }
}

TEST_F(BestWayRules, TouchesAboveOrBelowTheFieldOnlyClearTheDots) {
    BW::touchBestWay(BW::state.BASEX + 100, BW::state.BASEY - 100, Basic::TAP_BEGAN);
    const float x = BW::state.bwMyBall->x, y = BW::state.bwMyBall->y;
    const float dotX = x + 64 * std::cos(MathUtil::TORAD(-45)),
                dotY = y + 64 * std::sin(MathUtil::TORAD(-45));
    ASSERT_TRUE(black(BW::state.bwWay, dotX, dotY));
    for (int ty : {BW::state.FIELDY1 - 3, BW::state.FIELDY2 + 3}) {
        BW::touchBestWay(BW::state.BASEX - 100, ty, Basic::TAP_MOVED);
        BW::touchBestWay(BW::state.BASEX - 100, ty, Basic::TAP_ENDED);
        EXPECT_EQ(BW::state.bwMyBall->x, x);
        EXPECT_EQ(BW::state.bwMyBall->y, y);
        EXPECT_EQ(G::gamePaused, 1);
        EXPECT_TRUE(clear(BW::state.bwWay, dotX, dotY));
    }
}

TEST_F(BestWayRules, ReleaseShootsTowardsTheReleasePointFromWhereTheBallStands) {
    BW::touchBestWay(BW::state.BASEX + 100, BW::state.BASEY - 100, Basic::TAP_MOVED);
    const float x = BW::state.bwMyBall->x, y = BW::state.bwMyBall->y;
    BW::touchBestWay(BW::state.BASEX - 100, BW::state.BASEY - 100, Basic::TAP_ENDED);
    EXPECT_EQ(G::gamePaused, 0);
    EXPECT_EQ(BW::state.bwMyBall->x, x);
    EXPECT_EQ(BW::state.bwMyBall->y, y);
    EXPECT_NEAR(BW::state.bwMyBall->spx, 6 * std::cos(MathUtil::TORAD(-135)), 1e-4);
    EXPECT_NEAR(BW::state.bwMyBall->spy, 6 * std::sin(MathUtil::TORAD(-135)), 1e-4);
    // While the ball flies, touches are ignored.
    BW::touchBestWay(BW::state.BASEX, BW::state.FIELDY1, Basic::TAP_BEGAN);
    EXPECT_EQ(BW::state.bwMyBall->x, x);
}

// ---- the layout check ----

TEST_F(BestWayRules, KnownLayoutsGiveTheirHandComputedValues) {
    // Each case puts obstacle i alone in the field on the path of one shot (all derived by hand from the
    // rules: the ball starts 40 above the launcher's centre and moves 6 per step; obstacle i has width
    // 32 + 5i and is met at a centre distance below 32 + its radius).
    const float top = static_cast<float>(BW::state.FIELDY1);
    const float rim = static_cast<float>(BW::state.BASEY - 40);
    struct Case {
        const char* what;
        int obstacle;
        float x, y;
        int deg;
        int32_t value;
    } cases[] = {
        // 420 units ahead, met below 48: the first step past 372 units is step 63.
        {"straight up, no bounce", 0, static_cast<float>(BW::state.BASEX), top + 100, -90, 63},
        // Obstacle 4 (width 52, met below 58) 100 units up: 100 - 6n < 58 from step 8 on.
        {"straight up, close", 4, static_cast<float>(BW::state.BASEX), rim - 100, -90, 8},
        // The top wall is met on step 84 (520 units up), which turns the ball (m = 2) 56 units from
        // obstacle 4 above the field (met below 58); one step earlier it was 62 away: 84 x 2.
        {"met at the top wall", 4, static_cast<float>(BW::state.BASEX), top - 40, -90, 168},
        // The same spot is out of reach for obstacle 2 (met below 53): the ball comes back and misses.
        {"turns short of it", 2, static_cast<float>(BW::state.BASEX), top - 40, -90, 0},
        {"off the path", 0, static_cast<float>(BW::state.BASEX) + 60, top + 100, -90, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        emptyField();
        BW::state.bwOppos[c.obstacle]->setPosition(c.x, c.y);
        EXPECT_EQ(BW::bwShotValue(c.deg), c.value);
        EXPECT_EQ(referenceValue(c.deg, layout()), c.value);
    }
}

TEST_F(BestWayRules, AShotBouncingOffTheRightWallDoublesItsSteps) {
    // At -45 degrees the ball starts at x = 240 + 28.28 and moves 4.2426 right per step, so it is at or
    // past 464 on step 47 and turns back. An obstacle on the way back 30.5 steps after the turn is met
    // once the ball is within 48 of it: 7.5 steps short, at step 47 + 23 = 70, worth 70 x 2.
    const float th = MathUtil::TORAD(-45);
    const float v = 6 * std::cos(th);
    const float x0 = BW::state.BASEX + 40 * std::cos(th), y0 = BW::state.BASEY + 40 * std::sin(th);
    const float turnX = x0 + 47 * v, turnY = y0 - 47 * v;
    emptyField();
    BW::state.bwOppos[0]->setPosition(turnX - 30.5f * v, turnY - 30.5f * v);
    EXPECT_EQ(BW::bwShotValue(-45), 140);
}

TEST_F(BestWayRules, TheCheckAgreesWithEveryShotSimulatedStepByStep) {
    // Random placements, qualifying or not: the check says 0 exactly when some shot is worth more than 700.
    int qualifying = 0;
    for (int seed = 1; seed <= 400; ++seed) {
        Basic::rnd.seed(static_cast<uint64_t>(seed));
        for (GO* o : BW::state.bwOppos)
            o->setPosition(static_cast<float>(Basic::RandI(0, BW::state.FIELDX2)),
                           static_cast<float>(Basic::RandI(BW::state.FIELDY1, BW::state.FIELDY2 - 120)));
        const std::vector<Disc> d = layout();
        const bool good = bestReferenceValue(d) > 700;
        qualifying += good;
        ASSERT_EQ(BW::bwCheckOppos(), good ? 0 : -1) << "seed " << seed;
        if (seed % 50 != 0) continue;
        for (int deg = -160; deg <= -20; ++deg) ASSERT_EQ(BW::bwShotValue(deg), referenceValue(deg, d));
    }
    // Both answers occur, so the comparison above is not one-sided.
    EXPECT_GT(qualifying, 0);
    EXPECT_LT(qualifying, 400);
}

TEST_F(BestWayRules, EmptyFieldHasNoQualifyingShot) {
    emptyField();
    EXPECT_EQ(BW::bwCheckOppos(), -1);
}

// ---- the layout search ----

TEST_F(BestWayRules, EveryLayoutHasAShotWorthMoreThan700) {
    for (int seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Basic::rnd.seed(static_cast<uint64_t>(seed));
        BW::bwInitOppos();
        const std::vector<Disc> d = layout();
        ASSERT_GT(bestReferenceValue(d), 700);
        for (int i = 0; i < BW::NOPPOS; ++i) {
            ASSERT_EQ(d[i].w, 32 + 5 * i);
            ASSERT_GE(d[i].x, 0);
            ASSERT_LE(d[i].x, BW::state.FIELDX2);
            ASSERT_GE(d[i].y, BW::state.FIELDY1);
            ASSERT_LE(d[i].y, BW::state.FIELDY2 - 120);
            for (int j = 0; j < i; ++j)
                ASSERT_GT(std::hypot(d[i].x - d[j].x, d[i].y - d[j].y), (d[i].w + d[j].w) / 2 + 3.9f);
            ASSERT_EQ(BW::state.bwOppos[i]->color, BW::state.bwOppos[0]->color);
            ASSERT_TRUE(BW::state.bwOppos[i]->isVisible());
            ASSERT_EQ(BW::state.bwOppos[i]->alpha, 1);
        }
    }
}

TEST_F(BestWayRules, ObstacleColoursAreNeitherGreyNorDarkNorTooBright) {
    for (int k = 0; k < 2000; ++k) {
        const uint32_t c = BW::bwGetRandomColor();
        const int r = c >> 24, g = (c >> 16) & 255, b = (c >> 8) & 255;
        ASSERT_EQ(c & 255, 255u);
        ASSERT_FALSE(std::abs(r - g) < 64 && std::abs(r - b) < 64 && std::abs(g - b) < 64) << std::hex << c;
        ASSERT_FALSE(r < 128 && g < 128 && b < 128) << std::hex << c;
        ASSERT_LT(0.299 * r + 0.587 * g + 0.114 * b, 216.75) << std::hex << c;
    }
}

// ---- flight ----

TEST_F(BestWayRules, LabelShowsBallsLeftThenTheRunningPoints) {
    EXPECT_EQ(text(BW::state.bwTxtSco), "5 balls");
    EXPECT_FLOAT_EQ(BW::state.bwTxtSco->y, G::txtScore->y + 56);
    emptyField();
    struct Case {
        int mult;
        float score;
        const char* shown;
    } cases[] = {{1, 136, "137"}, {2, 136, "2 x 137"}, {4, 11.4f, "4 x 12"}};
    for (const Case& c : cases) {
        const float y = BW::state.bwTxtSco->y;
        flying(240, 500, 0, -6, c.mult, c.score);
        BW::timerBestWay();
        EXPECT_EQ(text(BW::state.bwTxtSco), c.shown);
        EXPECT_FLOAT_EQ(BW::state.bwTxtSco->y, y + 1);  // the label drifts down one unit per frame unit
    }
}

TEST_F(BestWayRules, AHitAddsFlightTimeTimesMultiplier) {
    // Two bounces (multiplier 3) and a hit on the 150th frame unit score 450.
    emptyField();
    G::score = 25;
    G::gameData.pbest[5] = 0;
    flying(240, 500, 0, -6, 3, 149);
    BW::state.bwOppos[0]->setPosition(240, 480);  // 14 from the ball after its step: below (32 + 32) / 2
    BW::timerBestWay();
    EXPECT_EQ(text(BW::state.bwTxtSco), "3 x 150");
    EXPECT_EQ(G::score, 475);
    EXPECT_EQ(text(G::txtScore), "475");
    EXPECT_EQ(G::gameData.pbest[5], 475);
    EXPECT_EQ(text(G::txtBest), "475");
    EXPECT_EQ(G::gamePaused, 1);
    EXPECT_EQ(BW::state.bwNBalls, 4);
    EXPECT_EQ(BW::state.bwFinOppo, 1);
}

TEST_F(BestWayRules, ABallBackAtTheBottomScoresNothingUnlessItAlsoTouchesAnObstacle) {
    for (bool touching : {false, true}) {
        SCOPED_TRACE(touching ? "touching" : "alone");
        emptyField();
        G::score = 0;
        BW::state.bwNBalls = 3;
        BW::state.bwFinOppo = 0;
        const float x = 100, y = static_cast<float>(BW::state.MAXY) - 3;
        flying(x, y, 0, 6, 2, 60);
        if (touching) BW::state.bwOppos[9]->setPosition(x + 50, y);  // width 77: met below 54.5
        BW::timerBestWay();
        EXPECT_EQ(text(BW::state.bwTxtSco), "0");
        EXPECT_EQ(G::score, touching ? 122 : 0);
        EXPECT_EQ(G::gamePaused, 1);
        EXPECT_EQ(BW::state.bwNBalls, 2);
        EXPECT_EQ(BW::state.bwFinOppo, 1);
    }
}

TEST_F(BestWayRules, WallsTurnTheBallRaiseTheMultiplierAndLeaveDiamonds) {
    emptyField();
    struct Case {
        const char* wall;
        float x, y, spx, spy;
        float markX, markY;  // the centre of the diamond
        bool turnsX;
    } cases[] = {
        {"left", 18, 500, -6, -1, 0, 499, true},
        {"right", static_cast<float>(BW::state.MAXX) - 2, 500, 6, -1,
         static_cast<float>(BW::state.FIELDX2) - 1, 499, true},
        {"top", 240, static_cast<float>(BW::state.MINY) + 2, 1, -6, 241,
         static_cast<float>(BW::state.FIELDY1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wall);
        BW::state.bwWay->clearDraw2();
        flying(c.x, c.y, c.spx, c.spy, 1, 10);
        BW::timerBestWay();
        EXPECT_EQ(BW::state.bwMult, 2);
        EXPECT_EQ(BW::state.bwMyBall->spx, c.turnsX ? -c.spx : c.spx);
        EXPECT_EQ(BW::state.bwMyBall->spy, c.turnsX ? c.spy : -c.spy);
        EXPECT_TRUE(black(BW::state.bwWay, c.markX, c.markY));
        EXPECT_TRUE(black(BW::state.bwWay, c.markX, c.markY - 5));  // the diamond's top corner
        EXPECT_TRUE(clear(BW::state.bwWay, c.markX - 4, c.markY - 4));
        EXPECT_EQ(G::gamePaused, 0);
    }
}

TEST_F(BestWayRules, TheTrailGetsADotEveryThreeFrameUnitsFromTheLaunchPoint) {
    emptyField();
    BW::touchBestWay(BW::state.BASEX, BW::state.FIELDY1,
                     Basic::TAP_ENDED);  // straight up from the rest position
    const float x = BW::state.bwMyBall->x, y0 = BW::state.bwMyBall->y;
    for (int f = 0; f < 7; ++f) BW::timerBestWay();
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(black(BW::state.bwWay, x, y0 - 18.f * k)) << k;  // 3 x 6 apart
    EXPECT_TRUE(clear(BW::state.bwWay, x, y0 - 9));
    EXPECT_TRUE(clear(BW::state.bwWay, x, y0 - 54));
}

TEST_F(BestWayRules, AfterAShotTheObstaclesFadeForTwoSecondsThenANewLayoutComes) {
    emptyField();
    flying(240, static_cast<float>(BW::state.MAXY) - 3, 0, 6, 1, 40);
    BW::state.bwWay->drawSolidRect2(10, 300, 14, 304, Basic::C_BLACK);  // a trail dot of the shot
    BW::timerBestWay();
    ASSERT_EQ(BW::state.bwFinOppo, 1);
    int frames = 0;
    while (BW::state.bwFinOppo == 1 && frames < 200) {
        BW::touchBestWay(240, 500, Basic::TAP_BEGAN);  // ignored while fading
        EXPECT_TRUE(black(BW::state.bwWay, 11, 301));
        BW::timerBestWay();
        ++frames;
    }
    EXPECT_GE(frames, 99);
    EXPECT_LE(frames, 101);
    EXPECT_TRUE(clear(BW::state.bwWay, 11, 301));
    EXPECT_EQ(BW::state.bwOppos[0]->alpha, 1);
    EXPECT_EQ(text(BW::state.bwTxtSco), "4 balls");
    EXPECT_EQ(BW::state.bwMyBall->x, BW::state.bwBase->x);
    EXPECT_EQ(BW::state.bwMyBall->y, BW::state.bwBase->y - 40);
    EXPECT_GT(bestReferenceValue(layout()), 700);
}

TEST_F(BestWayRules, TheLastBallEndsTheGame) {
    BW::state.bwNBalls = 1;
    BW::bwInitOppos();
    EXPECT_EQ(text(BW::state.bwTxtSco), "Last ball");
    emptyField();
    G::score = 300;
    G::gameData.pbest[5] = 200;
    flying(240, static_cast<float>(BW::state.MAXY) - 3, 0, 6, 1, 40);
    BW::timerBestWay();
    EXPECT_EQ(G::gameOver, 1);
    EXPECT_EQ(BW::state.bwFinOppo, 0);
    EXPECT_EQ(text(G::txtMsg), "Game Over");
    EXPECT_TRUE(G::txtMsg->isVisible());
    EXPECT_TRUE(G::btPlay->isVisible());
    EXPECT_FLOAT_EQ(G::btPlay->x, G::GameWidth / 2);
    EXPECT_FLOAT_EQ(G::btPlay->y, (G::GameHeight + BW::state.FIELDY2) / 2);
    // The best was already raised by the hits; a game over touches nothing more.
    EXPECT_EQ(G::gameData.pbest[5], 200);
    BW::touchBestWay(240, 500, Basic::TAP_ENDED);
    EXPECT_EQ(G::gamePaused, 1);
}

}  // namespace
