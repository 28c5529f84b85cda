// Rules of "Vuzod Idarido": the start, perfect drops, cuts and misses with their sounds, windows, the
// scroll from floor 10, the end animation, the record bell from 15 and the full tower at floor 1023.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "display/MathUtil.h"
#include "engine/audio.h"
#include "games/stack2d/Stack2D.h"
#include "games/stack2d/Stack2DState.h"
#include "support/AppRun.h"

namespace {
using S2 = Stack2D;
using G = GlobalVar;

constexpr uint32_t kFloor = 0x602000FF;
constexpr uint32_t kWindow = 0xFFFF99FF;

class Stack2DRules : public ::testing::Test {
  protected:
    void SetUp() override {
        app = std::make_unique<AppRun>();
        app->frames(2);
        app->enterGameMenu(8);
        app->play();
        ASSERT_EQ(G::gameSt, Basic::GS_GAME);
        ASSERT_EQ(G::gameOver, 0);
        G::fps = 50;
        H = G::GameHeight;
        W = G::GameWidth;
    }

    static int shots() { return G::audios[0]->oneShotsStarted(); }
    // A canvas pixel as RGBA.
    static uint32_t px(float x, float y) {
        const engine::Pixel p = S2::state.s2Base->drawt->at(static_cast<int>(x), static_cast<int>(y));
        return uint32_t{p.r} << 24 | uint32_t{p.g} << 16 | uint32_t{p.b} << 8 | p.a;
    }
    // Drops the bar from x = s2BaseX + offset and runs the timer until it lands (or the round ends).
    static int dropAt(float offset) {
        S2::state.s2Bar->setX(S2::state.s2BaseX + offset);
        S2::touchStack2D(0, 0, Basic::TAP_BEGAN);
        const int32_t score = G::score;
        int frames = 0;
        while (G::score == score && G::gameOver == 0 && frames < 500) {
            S2::timerStack2D();
            ++frames;
        }
        return frames;
    }
    // Lets a cut piece fade until the next bar shows.
    static void waitForBar() {
        for (int i = 0; i < 100 && S2::state.s2Bar->alpha < 1; ++i) S2::timerStack2D();
    }

    std::unique_ptr<AppRun> app;
    float W = 0, H = 0;
};

TEST_F(Stack2DRules, ANewRoundShowsFloorZeroAndABarSlidingFromTheLeft) {
    EXPECT_FLOAT_EQ(S2::state.S2_BASEH, std::trunc(H / 20));
    EXPECT_EQ(S2::state.s2BasesX[0], 120);
    EXPECT_EQ(S2::state.s2BasesW[0], 240);
    EXPECT_FLOAT_EQ(S2::state.s2BaseY, H - S2::state.S2_BASEH);
    // The floor is drawn: centred, half the width, at the bottom.
    EXPECT_EQ(px(120, H - 1), kFloor);
    EXPECT_EQ(px(359, H - S2::state.S2_BASEH), kFloor);
    EXPECT_EQ(px(119, H - 1) & 0xFF, 0u);
    EXPECT_EQ(px(360, H - 1) & 0xFF, 0u);
    EXPECT_EQ(px(200, H - S2::state.S2_BASEH - 1) & 0xFF, 0u);

    // Restart the round to see the bar in its first frame.
    S2::startStack2D();
    EXPECT_FLOAT_EQ(S2::state.s2Bar->x, 0);  // 120 is a multiple of 5
    EXPECT_FLOAT_EQ(S2::state.s2Bar->y, H * 0.25f);
    EXPECT_FLOAT_EQ(S2::state.s2Bar->width, 240);
    EXPECT_TRUE(S2::state.s2Bar->visible);
    S2::timerStack2D();
    EXPECT_FLOAT_EQ(S2::state.s2Bar->x, 5);
    // It bounces off the right edge.
    S2::state.s2Bar->setX(W - 240);
    S2::timerStack2D();
    S2::timerStack2D();
    EXPECT_FLOAT_EQ(S2::state.s2Bar->x, W - 240);  // out to the edge and back
    EXPECT_LT(S2::state.s2Bar->spx, 0);
}

TEST_F(Stack2DRules, TheFirstDropLandsAfterOneSecond) {
    EXPECT_EQ(dropAt(0), 50);
}

TEST_F(Stack2DRules, APerfectDropCostsNothingAndShowsTheNextBarAtOnce) {
    const Clip perfect = S2::state.s2PerfectSnd;
    S2::state.s2LostPartSnd = {};
    const int before = shots();
    dropAt(0.6f);
    ASSERT_EQ(G::score, 1);
    EXPECT_EQ(shots(), before + 1);
    EXPECT_FLOAT_EQ(S2::state.s2BaseW, 240);
    EXPECT_FLOAT_EQ(S2::state.s2BaseX, 120);
    EXPECT_EQ(S2::state.s2BasesX[1], 120);
    EXPECT_EQ(S2::state.s2BasesW[1], 240);
    EXPECT_EQ(G::txtScore->label->text(), "1");
    EXPECT_FLOAT_EQ(S2::state.s2Bar->alpha, 1);
    EXPECT_FLOAT_EQ(S2::state.s2Bar->y, S2::state.S2_BARY);
    EXPECT_FLOAT_EQ(S2::state.s2Bar->x, 0);
    EXPECT_FLOAT_EQ(S2::state.s2Bar->width, 240);
    EXPECT_GT(S2::state.s2Bar->spx, 0);
    // Floor 1 lies on floor 0.
    EXPECT_EQ(px(120, H - S2::state.S2_BASEH - 1), kFloor);
    // Silent without its own clip: it was the perfect sound that played.
    S2::state.s2PerfectSnd = nullptr;
    const int mid = shots();
    dropAt(0);
    EXPECT_EQ(shots(), mid);
    S2::state.s2PerfectSnd = perfect;
}

struct CutCase {
    float offset;  // bar x minus floor x
    int sound;     // index in s2LostPartSnd
    float floorX, floorW, pieceX;
};

TEST_F(Stack2DRules, ACutLeavesTheOverlapAndDropsTheOverhangWithItsSound) {
    const std::array<Clip, 3> clips = S2::state.s2LostPartSnd;
    const CutCase cases[] = {
        {12, 1, 132, 228, 360},   // right overhang: the floor starts at the bar
        {-12, 1, 120, 228, 108},  // left overhang: the floor keeps its left edge
        {5, 0, 125, 235, 360},   {9.5f, 0, 129.5f, 230.5f, 360}, {10, 1, 130, 230, 360},
        {29, 1, 149, 211, 360},  {30, 2, 150, 210, 360},         {-100, 2, 120, 140, 20},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE("offset " + std::to_string(c.offset));
        S2::startStack2D();
        G::score = 0;
        G::gameOver = 0;
        for (const bool onlyExpected : {true, false}) {
            // Only the expected clip may sound in the first pass, every clip but it in the second.
            for (int i = 0; i < 3; ++i)
                S2::state.s2LostPartSnd[i] = (i == c.sound) == onlyExpected ? clips[i] : nullptr;
            if (!onlyExpected) {
                S2::startStack2D();
                G::score = 0;
            }
            const int before = shots();
            dropAt(c.offset);
            ASSERT_EQ(G::score, 1);
            EXPECT_EQ(shots(), before + (onlyExpected ? 1 : 0));
        }
        EXPECT_FLOAT_EQ(S2::state.s2BaseX, c.floorX);
        EXPECT_FLOAT_EQ(S2::state.s2BaseW, c.floorW);
        EXPECT_EQ(S2::state.s2BasesW[1], static_cast<int>(c.floorW + 0.5f));
        // The piece: the overhang, fading, falling at a tenth of the drop speed.
        EXPECT_FLOAT_EQ(S2::state.s2Bar->x, c.pieceX);
        EXPECT_FLOAT_EQ(S2::state.s2Bar->width, std::fabs(c.offset));
        EXPECT_FLOAT_EQ(S2::state.s2Bar->alpha, 0.99f);
        EXPECT_FLOAT_EQ(S2::state.s2Bar->spy, S2::state.S2_SPEEDY / 10);
        const float y = S2::state.s2Bar->y;
        S2::timerStack2D();
        EXPECT_FLOAT_EQ(S2::state.s2Bar->y, y + S2::state.S2_SPEEDY / 10);
        EXPECT_LT(S2::state.s2Bar->alpha, 0.99f);
        int fade = 1;
        while (S2::state.s2Bar->alpha < 1 && fade < 100) {
            S2::timerStack2D();
            ++fade;
        }
        EXPECT_EQ(fade, 25);  // about half a second
        EXPECT_FLOAT_EQ(S2::state.s2Bar->width, c.floorW);
        EXPECT_FLOAT_EQ(S2::state.s2Bar->y, S2::state.S2_BARY);
    }
    S2::state.s2LostPartSnd = clips;
}

TEST_F(Stack2DRules, AMissEndsTheRoundAndHidesTheBar) {
    dropAt(S2::state.s2BaseW - 1);
    EXPECT_EQ(G::gameOver, 1);
    EXPECT_EQ(G::score, 0);
    EXPECT_FALSE(S2::state.s2Bar->visible);
    EXPECT_TRUE(G::btPlay->visible);  // score 9 or less: at once
    // Touches and keys do nothing now.
    S2::touchStack2D(10, 10, Basic::TAP_BEGAN);
    S2::keybtStack2D(Basic::BUT_1, Basic::BUT_PRESSED);
    EXPECT_FLOAT_EQ(S2::state.s2Bar->spy, S2::state.S2_SPEEDY);
    EXPECT_EQ(G::score, 0);
}

TEST_F(Stack2DRules, BackStandsOutOnTheOrangeTop) {
    // On the game's menu and in the round alike: 3:1 against the pixels around it, as drawn.
    for (bool round : {false, true}) {
        if (!round) Game::setGameSt(Basic::GS_GAMENU);
        app->frames(2);
        mainScript convert;
        const engine::Vec2 p = convert.logicalToPixel(G::btBack->x - 40, G::btBack->y);
        const engine::Pixel q = app->runtime().readPixel(
            static_cast<int>(p.x), engine::device().screenHeight - 1 - static_cast<int>(p.y));
        const uint32_t around = uint32_t{q.r} << 24 | uint32_t{q.g} << 16 | uint32_t{q.b} << 8 | 255u;
        EXPECT_GE(Basic::contrastRatio(G::btBack->color, around), 3.f) << (round ? "round" : "menu");
        if (!round) {
            app->play();
            ASSERT_EQ(G::gameSt, Basic::GS_GAME);
        }
    }
}

TEST_F(Stack2DRules, OnlyTouchDownsAndKeyPressesDrop) {
    S2::touchStack2D(10, 10, Basic::TAP_MOVED);
    S2::touchStack2D(10, 10, Basic::TAP_ENDED);
    S2::keybtStack2D(Basic::BUT_2, Basic::BUT_RELEASED);
    EXPECT_FLOAT_EQ(S2::state.s2Bar->spy, 0);
    S2::keybtStack2D(Basic::BUT_2, Basic::BUT_PRESSED);
    EXPECT_FLOAT_EQ(S2::state.s2Bar->spy, S2::state.S2_SPEEDY);
    EXPECT_FLOAT_EQ(S2::state.s2Bar->spx, 0);
}

TEST_F(Stack2DRules, WindowsOnlyOnFloorsWiderThan30) {
    struct Case {
        float width;
        bool windows;
    };
    for (const Case c : {Case{20, false}, Case{30, false}, Case{31, true}, Case{240, true}}) {
        SCOPED_TRACE("width " + std::to_string(c.width));
        int lit = 0;
        const int trials = 200;
        for (int i = 0; i < trials; ++i) {
            S2::state.s2Base->clearDraw2(false);
            S2::state.s2BaseY = H;
            S2::state.s2BaseX = 100;
            S2::state.s2BaseW = c.width;
            G::score = 3;
            S2::s2OldBars();
            EXPECT_EQ(S2::state.s2Window[4 * 3 + 3], 0);
            for (int j = 0; j < 3; ++j) {
                const int e = S2::state.s2Window[4 * 3 + j];
                if (e == 0) continue;
                ++lit;
                EXPECT_GE(e, 110);
                EXPECT_LE(e, 100 + static_cast<int>(c.width) - 20);
                // A yellow window in the middle third of the floor.
                EXPECT_EQ(px(e + 1, H - S2::state.S2_BASEH / 2), kWindow);
                EXPECT_EQ(px(e + 1, H - S2::state.S2_BASEH + 2), kFloor);
            }
        }
        if (c.windows) {
            EXPECT_GT(lit, trials * 3 * 4 / 10);  // each of three windows with probability one half
            EXPECT_LT(lit, trials * 3 * 6 / 10);
        } else {
            EXPECT_EQ(lit, 0);
        }
    }
}

TEST_F(Stack2DRules, TheTowerGrowsToTenFloorsThenScrollsOneFloorPerLanding) {
    const float h = S2::state.S2_BASEH;
    for (int k = 1; k <= 9; ++k) {
        dropAt(0);
        ASSERT_EQ(G::score, k);
        EXPECT_FLOAT_EQ(S2::state.s2BaseY, H - (k + 1) * h);
        EXPECT_FLOAT_EQ(S2::state.s2BaseYmove, S2::state.s2BaseY);
    }
    const float top = S2::state.s2BaseY;
    for (int i = 0; i < 5; ++i) S2::timerStack2D();
    EXPECT_FLOAT_EQ(S2::state.s2BaseYmove, top);  // nothing scrolls below ten

    dropAt(0);
    ASSERT_EQ(G::score, 10);
    EXPECT_FLOAT_EQ(S2::state.s2BaseY, top);
    EXPECT_FLOAT_EQ(S2::state.s2BaseYmove, top - h);
    S2::state.s2Bar->spx = 0;  // keep the bar still while watching the tower
    for (int f = 1; f <= static_cast<int>(h); ++f) {
        S2::timerStack2D();
        ASSERT_FLOAT_EQ(S2::state.s2BaseYmove, top - h + f);
        // The top floor's top edge is where the scroll has got to.
        ASSERT_EQ(px(121, S2::state.s2BaseYmove + 1), kFloor) << f;
        ASSERT_EQ(px(121, S2::state.s2BaseYmove - 2) & 0xFF, 0u) << f;
    }
    S2::timerStack2D();
    EXPECT_FLOAT_EQ(S2::state.s2BaseYmove, top);
    // No gap from the top floor down to the bottom edge.
    for (float r = top; r < H; r += 7) ASSERT_EQ(px(121, r), kFloor) << r;
    EXPECT_EQ(px(121, top - 2) & 0xFF, 0u);
}

// The tower is drawn once and scrolled, yet each frame's canvas is the one that clearing and redrawing every
// floor where it stands gives, landings in the middle of a scroll included.
TEST_F(Stack2DRules, TheScrolledTowerIsTheTowerRedrawnEveryFrame) {
    const int CW = GO::gameWidth, CH = GO::gameHeight;
    std::vector<uint32_t> want(static_cast<size_t>(CW) * CH, 0);
    auto rect = [&](float x1, float y1, float x2, float y2, uint32_t c) {
        const int X1 = std::max(MathUtil::round(x1), 0), Y1 = std::max(MathUtil::round(y1), 0);
        const int X2 = std::min(MathUtil::round(x2), CW), Y2 = std::min(MathUtil::round(y2), CH);
        for (int y = Y1; y < Y2; ++y)
            for (int x = X1; x < X2; ++x) want[static_cast<size_t>(y) * CW + x] = c;
    };
    auto floorAt = [&](int k, float t) {
        const auto x = static_cast<float>(S2::state.s2BasesX[k]);
        rect(x, t, x + static_cast<float>(S2::state.s2BasesW[k]), t + S2::state.s2BaseH, kFloor);
        for (int j = 0; j < 3; ++j)
            if (const int32_t e = S2::state.s2Window[4 * k + j])
                rect(static_cast<float>(e), t + S2::state.s2BaseH / 3,
                     static_cast<float>(e) + S2::state.s2BaseH / 3, t + 2 * S2::state.s2BaseH / 3, kWindow);
    };
    floorAt(0, S2::state.s2BaseYmove);
    const float aims[] = {0, 3, -2, 0.5f, 0, -4};
    int drops = 0, checked = 0, midScroll = 0;
    for (int f = 0; f < 3000 && G::score < 45 && G::gameOver == 0; ++f) {
        const bool sliding = S2::state.s2Bar->alpha >= 1 && S2::state.s2Bar->spy == 0;
        // Some drops come while the tower still scrolls.
        if (sliding && std::fabs(S2::state.s2Bar->x - S2::state.s2BaseX - aims[drops % 6]) < 2.5f) {
            S2::touchStack2D(0, 0, Basic::TAP_BEGAN);
            ++drops;
        }
        const int32_t before = G::score;
        const float moveBefore = S2::state.s2BaseYmove;
        const bool scrolls = before >= 10 && moveBefore < S2::state.s2BaseY;
        S2::timerStack2D();
        if (scrolls) {
            std::fill(want.begin(), want.end(), 0);
            float t = moveBefore + 1;
            for (int k = before; k >= 0; --k, t += S2::state.s2BaseH) floorAt(k, t);
        }
        if (G::score != before) {
            floorAt(G::score, S2::state.s2BaseYmove);
            midScroll += scrolls && moveBefore + 1 < S2::state.s2BaseY;
        }
        if (f % 7 != 0 && G::score == before) continue;
        ++checked;
        int wrong = 0;
        for (int y = 0; y < CH; ++y)
            for (int x = 0; x < CW; ++x)
                wrong +=
                    px(static_cast<float>(x), static_cast<float>(y)) != want[static_cast<size_t>(y) * CW + x];
        ASSERT_EQ(wrong, 0) << "frame " << f << ", floor " << G::score;
    }
    EXPECT_GE(G::score, 45);
    EXPECT_GT(midScroll, 0);
    EXPECT_GT(checked, 100);
}

// At another frame rate the tower moves by fractions of a row; it stays whole, its top edge where the scroll
// has got to.
TEST_F(Stack2DRules, AtSixtyFramesASecondTheScrollingTowerStaysWhole) {
    for (int k = 1; k <= 12; ++k) dropAt(0);
    ASSERT_EQ(G::score, 12);
    G::fps = 60;
    S2::state.s2Bar->spx = 0;
    for (int f = 0; f < 80 && S2::state.s2BaseYmove < S2::state.s2BaseY; ++f) {
        S2::timerStack2D();
        const float top = S2::state.s2BaseYmove;
        ASSERT_EQ(px(121, top + 1.5f), kFloor) << f;
        ASSERT_EQ(px(121, top - 1.5f) & 0xFF, 0u) << f;
        for (float r = top + 2; r < H; r += 5) ASSERT_EQ(px(121, r), kFloor) << f << " row " << r;
    }
    EXPECT_GE(S2::state.s2BaseYmove, S2::state.s2BaseY);
}

TEST_F(Stack2DRules, GameOverAtTenOrMoreWaitsForTheWholeTowerOnScreen) {
    for (const int floors : {9, 10, 40}) {
        SCOPED_TRACE(std::to_string(floors) + " floors");
        S2::startStack2D();
        G::score = 0;
        G::gameOver = 0;
        for (int k = 1; k <= floors; ++k) dropAt(0);
        ASSERT_EQ(G::score, floors);
        while (S2::state.s2BaseYmove < S2::state.s2BaseY) S2::timerStack2D();
        dropAt(S2::state.s2BaseW + 5);
        ASSERT_EQ(G::gameOver, 1);
        if (floors <= 9) {
            EXPECT_TRUE(G::btPlay->visible);
            continue;
        }
        EXPECT_FALSE(G::btPlay->visible);
        EXPECT_EQ(S2::state._s_st, 1);
        int frames = 0;
        while (!G::btPlay->visible && frames < 400) {
            S2::timerStack2D();
            ++frames;
        }
        EXPECT_GE(frames, 120);  // about 2.5 s
        EXPECT_LE(frames, 125);
        EXPECT_EQ(S2::state._s_st, 0);
        // The whole tower is on the screen: its top just below where the bar slid, floor 0 on the bottom.
        const float D = S2::state.S2_BARY - S2::state.S2_BASEH;
        const float bottom = S2::state._s_y + S2::state._s_h * static_cast<float>(floors + 1);
        EXPECT_GE(bottom, H - 0.01f);
        EXPECT_LT(bottom, H + 2);
        EXPECT_GE(S2::state._s_y, D - 0.01f);
        EXPECT_LT(S2::state._s_y, D + 12);
        EXPECT_EQ(px(121, S2::state._s_y + 1), kFloor);
        EXPECT_EQ(px(121, S2::state._s_y - 2) & 0xFF, 0u);
        EXPECT_EQ(px(121, H - 1), kFloor);
        // The picture stays once Play is back.
        S2::timerStack2D();
        EXPECT_EQ(px(121, S2::state._s_y + 1), kFloor);
    }
}

TEST_F(Stack2DRules, TheRecordBellRingsOnceFrom15) {
    S2::state.s2PerfectSnd = nullptr;  // only the bell may sound
    std::vector<int> rings;
    for (int k = 1; k <= 20; ++k) {
        const int before = shots();
        dropAt(0);
        if (shots() != before) rings.push_back(G::score);
    }
    EXPECT_EQ(rings, std::vector<int>{15});
}

TEST_F(Stack2DRules, TheTowerIsCompleteAtFloor1023) {
    // Lay floors straight into the tables up to 1022, as perfect drops would.
    for (int k = 1; k <= 1022; ++k) {
        G::score = k;
        S2::s2OldBars();
    }
    G::score = 1022;
    S2::state.s2BaseYmove = S2::state.s2BaseY;
    dropAt(0);
    EXPECT_EQ(G::score, 1023);
    EXPECT_EQ(S2::state.s2BasesW[1023], 240);
    EXPECT_EQ(G::gameOver, 1);
    EXPECT_FALSE(S2::state.s2Bar->visible);
    EXPECT_EQ(G::gameData.pbest[8], 1023);
    int frames = 0;
    while (!G::btPlay->visible && frames < 400) {
        S2::timerStack2D();
        ++frames;
    }
    EXPECT_TRUE(G::btPlay->visible);
    EXPECT_EQ(px(121, H - 1), kFloor);
    // A new round starts from floor 0 again.
    app->tap(G::btPlay->x, G::btPlay->y);
    app->frames(1);
    EXPECT_EQ(G::gameOver, 0);
    EXPECT_EQ(G::score, 0);
    EXPECT_TRUE(S2::state.s2Bar->visible);
}

TEST_F(Stack2DRules, TheGameMenuPaintsTheGradientThatStaysBehindTheGame) {
    EXPECT_TRUE(G::bgDraw->visible);
    ASSERT_TRUE(Basic::rectT);
    const auto& t = *Basic::rectT;
    const engine::Pixel bottom = t.at(10, t.height() - 1), topRow = t.at(10, 0);
    EXPECT_EQ((std::vector<int>{bottom.r, bottom.g, bottom.b}), (std::vector<int>{255, 16, 0}));
    EXPECT_EQ((std::vector<int>{topRow.r, topRow.g, topRow.b}), (std::vector<int>{255, 128, 0}));
    // Back on the orange top in the game's brown (the pale yellow of Play would reach only 2.4:1 there).
    EXPECT_EQ(G::btBack->color, catalog::game(8).text);
    app->tap(G::btBack->x, G::btBack->y);
    ASSERT_EQ(G::gameSt, Basic::GS_GAMENU);
    EXPECT_TRUE(G::bgDraw->visible);
    EXPECT_EQ(G::btPlay->color, Basic::C_LLYELLOW);
}

}  // namespace
