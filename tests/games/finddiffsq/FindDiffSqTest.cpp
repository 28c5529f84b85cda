// Rules of "Z Idevuzido Darad" through its hooks, on the headless app: grid law, tile and odd colours,
// shading marks, hit margins, ignored areas, countdown and ticking, game over.
#include <cmath>
#include <vector>

#include "display/GO.h"
#include "display/MathUtil.h"
#include "engine/audio.h"
#include "games/finddiffsq/FindDiffSq.h"
#include "games/finddiffsq/FindDiffSqState.h"
#include "state/GlobalVar.h"
#include "support/AppRun.h"

namespace {

using F = FindDiffSq;
using G = GlobalVar;

// Packs a texel as 0xRRGGBBAA, the layout the tests also expect from the Basic colours and
// MathUtil::Color4F, so colours compare with ==. Opaque black gives 0x000000FF. The cast comes
// before the shift so that a red of 128 or more does not land in the sign bit of an int.
uint32_t rgba(const engine::Pixel& p) {
    return static_cast<uint32_t>(p.r) << 24 | static_cast<uint32_t>(p.g) << 16 |
           static_cast<uint32_t>(p.b) << 8 | p.a;
}
// Canvas texel at a logical point (the canvas maps logical units one to one).
engine::Pixel at(GO* canvas, float x, float y) {
    // The casts cut toward zero, so a point such as 90.67 reads texel 90. Checks close to an edge
    // therefore keep at least one unit away from it.
    return canvas->drawt->at(static_cast<int>(x), static_cast<int>(y));
}

// GoogleTest builds a new fixture, and so a new AppRun, for each test, but F::state and GlobalVar
// are static. A test that depends on a score, a best or a language sets it itself instead of
// relying on what an earlier test left.
class FindDiffSqTest : public ::testing::Test {
  protected:
    void SetUp() override {
        app.frames(3);
        // The same index 4 selects this game's entry in gameData.pbest further down. Both have to
        // change together.
        app.enterGameMenu(4);
        app.play();
        ASSERT_EQ(G::gameSt, Basic::GS_GAME);
        ASSERT_EQ(G::gameOver, 0);
    }
    // Deals a fresh board for a chosen score. The score has to be stored first because fdInitLevel
    // derives the number of tiles from it: score 7 gives 9 tiles. It does not touch gameOver, so a
    // test that has ended a round starts a new one before calling this.
    static void level(int score) {
        G::score = score;
        F::fdInitLevel();
    }
    // Gives the centre of the odd tile on the upper board. For its counterpart on the lower board,
    // callers add FD_Y2 - 80 to y.
    static void oddCentre(float& x, float& y) { F::fdBlockXY(x, y); }
    // A running total that is not reset between checks, so tests take it before and after an
    // action and compare the difference.
    static int shots() { return G::audios[0]->oneShotsStarted(); }
    // Deals the level of `score` again until the odd tile sits at (row, col).
    static void levelWithOddAt(int score, int row, int col) {
        // The place of the odd tile changes from deal to deal and cannot be set from here, so the
        // board is dealt again until it fits. The limit turns an impossible position into a
        // failure instead of an endless loop.
        for (int k = 0; k < 1000; ++k) {
            level(score);
            // Tiles are numbered row by row from 0, so the column count of the level just dealt
            // has to be used. On a 3 x 3 board (1, 1) is tile 4.
            if (F::state.fdDif == row * F::state.fdNCo + col) return;
        }
        FAIL() << "no deal put the odd tile at " << row << "," << col;
    }
    AppRun app;
};

// The table fits columns = the square root of the tile count rounded up, and rows = tiles /
// columns rounded up. Score 8 means 10 tiles: the root 3.16 gives 4 columns, and 10 / 4 gives 3
// rows. Many entries sit right after a full grid, such as score 29, where tile 31 no longer fits 6
// x 5.
TEST_F(FindDiffSqTest, GridSizesPerScore) {
    struct Case {
        int score, cols, rows;
    };
    const Case cases[] = {{0, 2, 1},  {1, 2, 2},  {2, 2, 2},      {3, 3, 2},      {5, 3, 3},
                          {8, 4, 3},  {11, 4, 4}, {15, 5, 4},     {19, 5, 5},     {24, 6, 5},
                          {29, 6, 6}, {35, 7, 6}, {1021, 32, 32}, {1023, 33, 32}, {1100, 34, 33}};
    for (const Case& c : cases) {
        level(c.score);
        EXPECT_EQ(F::state.fdNSq, c.score + 2);
        EXPECT_EQ(F::state.fdNCo, c.cols) << c.score;
        EXPECT_EQ(F::state.fdNLi, c.rows) << c.score;
        // The grid is 448 wide, the 480 of the canvas less 16 on each side, and the two boards
        // share a height of 850. At score 0 a tile is 224 wide and 425 high.
        EXPECT_FLOAT_EQ(F::state.fdRectw, 448.f / c.cols);
        EXPECT_FLOAT_EQ(F::state.fdRecth, 850.f / c.rows * 0.5f);
        EXPECT_GE(F::state.fdDif, 0);
        // The limit is the tile count, not the cell count. Score 3 has 5 tiles on a grid of 3 x 2,
        // so the sixth cell must not be picked as the odd one.
        EXPECT_LT(F::state.fdDif, F::state.fdNSq);
    }
}

TEST_F(FindDiffSqTest, BoardsDifferOnlyAtTheOddTileByEnoughHueAndLuma) {
    // FD_Y2 is 521 and the upper board starts at 80, so a tile and its counterpart lie 441 units
    // apart.
    const float dyLower = F::state.FD_Y2 - 80;
    EXPECT_FLOAT_EQ(F::state.FD_Y2, 1026 * 0.5f + 8);
    for (int score = 0; score < 40; ++score) {
        level(score);
        for (int i = 0; i < F::state.fdNLi; ++i) {
            for (int j = 0; j < F::state.fdNCo; ++j) {
                // Sample away from the shading marks: the tile's centre, on the tile canvas.
                const float x = 16 + F::state.fdRectw * (j + 0.5f), y = 80 + F::state.fdRecth * (i + 0.5f);
                const engine::Pixel up = at(F::state.fdBoard, x, y),
                                    low = at(F::state.fdBoard, x, y + dyLower);
                EXPECT_EQ(up.a, 255);
                // Neither near-grey nor dark.
                const int mx = std::max({up.r, up.g, up.b}), mn = std::min({up.r, up.g, up.b});
                EXPECT_GE(mx, 127) << score;
                EXPECT_GE(mx - mn, 25) << score;
                if (i * F::state.fdNCo + j == F::state.fdDif) {
                    EXPECT_NE(rgba(up), rgba(low));
                    // The first three values are the red, green and blue of the odd tile on the
                    // upper board, the last three those on the lower one, all from 0 to 1.
                    const auto& d = F::state.fdDifC;
                    EXPECT_EQ(rgba(up), MathUtil::Color4F(d[0], d[1], d[2]));
                    EXPECT_EQ(rgba(low), MathUtil::Color4F(d[3], d[4], d[5]));
                    const double sum =
                        std::fabs(d[3] - d[0]) + std::fabs(d[4] - d[1]) + std::fabs(d[5] - d[2]);
                    const double luma0 = 0.299 * d[0] + 0.587 * d[1] + 0.114 * d[2];
                    const double luma1 = 0.299 * d[3] + 0.587 * d[4] + 0.114 * d[5];
                    EXPECT_GE(sum, 0.3);
                    // Luma is checked besides the plain sum of the channel differences because a
                    // change of hue alone can be hard to see. Blue weighs 0.114, so even a full
                    // swing of blue would fail here, while green alone has to move by about 0.34.
                    EXPECT_GE(std::fabs(luma1 - luma0), 0.2);
                } else {
                    EXPECT_EQ(rgba(up), rgba(low)) << score << " " << i << "," << j;
                }
            }
        }
        // The white band with its black middle line.
        EXPECT_EQ(rgba(at(F::state.fdBoard, 240, F::state.FD_Y2 - 12)), Basic::C_WHITE);
        // Row 513 is the middle of the band, which runs from the end of the upper board at 80 +
        // 425 = 505 to the start of the lower one at 521.
        EXPECT_EQ(rgba(at(F::state.fdBoard, 240, 1026 / 2)), Basic::C_BLACK);
    }
}

TEST_F(FindDiffSqTest, ShadingMarksAreTheSameInBothBoardsAndNeverTouch) {
    struct Case {
        int score, attempts;
    };
    // The attempts equal a third of the tiles, rounded down: score 8 has 10 tiles and 3 attempts,
    // score 1100 has 1102 tiles and 367. Score 1 is the exception, with 3 tiles but no mark at
    // all.
    const Case cases[] = {{0, 0},  {1, 0},  {2, 1},  {3, 1},   {5, 2},   {8, 3},      {11, 4},
                          {15, 5}, {19, 7}, {24, 8}, {29, 10}, {35, 12}, {1023, 341}, {1100, 367}};
    const int dyLower = static_cast<int>(F::state.FD_Y2 - 80);
    for (const Case& c : cases) {
        level(c.score);
        int marks = 0;
        for (int r = 0; r < F::state.fdNLi; ++r) {
            for (int col = 0; col < F::state.fdNCo; ++col) {
                if (!F::state.fdShade[r * F::state.fdNCo + col]) continue;
                ++marks;
                // Counts the marks in the up to eight cells around this one, diagonals included.
                // The range checks matter at the sides: without them column -1 would read the last
                // cell of the row above.
                int neighbours = 0;
                for (int r2 = r - 1; r2 <= r + 1; ++r2)
                    for (int c2 = col - 1; c2 <= col + 1; ++c2)
                        if ((r2 != r || c2 != col) && r2 >= 0 && r2 < F::state.fdNLi && c2 >= 0 &&
                            c2 < F::state.fdNCo)
                            neighbours += F::state.fdShade[r2 * F::state.fdNCo + c2];
                EXPECT_EQ(neighbours, 0) << c.score << ": " << r << "," << col;
                // An inset mark (alpha 0.6) inside the cell, or a drop shadow (alpha 0.4) above its corner.
                const float x = 16 + F::state.fdRectw * col, y = 80 + F::state.fdRecth * r;
                // The alphas are bytes here: 0.6 of 255 is 153 and 0.4 of 255 is 102. The probes
                // sit one unit inside and one unit outside the cell's top left corner, so one of
                // them meets the mark whichever kind was drawn.
                const int inset = at(F::state.fdBoard2, x + 1, y + 1).a,
                          shadow = at(F::state.fdBoard2, x - 1, y - 1).a;
                EXPECT_TRUE(inset == 153 || shadow == 102) << c.score << ": " << inset << " " << shadow;
            }
        }
        if (c.attempts == 0) {
            EXPECT_EQ(marks, 0) << c.score;
        } else {
            EXPECT_GE(marks, 1) << c.score;  // the first attempt always finds a free cell
            // A later attempt may find no cell without a marked neighbour, so the number of
            // attempts is an upper limit and not the expected count.
            EXPECT_LE(marks, c.attempts) << c.score;
        }
        // Row by row, the lower board's marks repeat the upper board's. The offset of 441 is odd, so an
        // edge at a half unit rounds (half to even) one row differently in the two boards.
        const int boardEnd = static_cast<int>(F::state.FD_Y2 - 16);
        // Starts at 78, above the grid's top edge at 80, to take in the shadows that reach out of
        // the first row, and runs a little past the board's end at 505.
        for (int y = 78; y < boardEnd + 6; y += 3) {
            for (int x = 0; x < 480; x += 3) {
                const uint32_t up = rgba(at(F::state.fdBoard2, x, y));
                bool same = false;
                for (int d = -1; d <= 1; ++d)
                    same = same || up == rgba(at(F::state.fdBoard2, x, y + dyLower + d));
                // ASSERT leaves the test at the first mismatch. A shifted board would otherwise
                // report thousands of points.
                ASSERT_TRUE(same) << c.score << " at " << x << "," << y;
            }
        }
    }
}

// Each row taps one point just inside or just outside the odd tile's hit area, which reaches 8
// units into the neighbouring tiles on either board.
TEST_F(FindDiffSqTest, OddTileAnswersUpToEightUnitsOutsideItsEdges) {
    struct Case {
        float dx, dy;  // beyond the edge (0: on the centre line)
        bool lower;
        bool hit;
    };
    const Case cases[] = {{8, 0, false, true},  {-8, 0, false, true},  {0, 8, false, true},
                          {0, -8, false, true}, {0, 8, true, true},    {0, -8, true, true},
                          {9, 0, false, false}, {-9, 0, false, false}, {0, 9, false, false},
                          {0, -9, true, false}, {0, 9, true, false}};
    for (const Case& c : cases) {
        // Starts a new round for each row. After a miss the game is over and further taps are
        // ignored, so the next miss row would otherwise pass on the gameOver left by the row
        // before.
        Game::setGameSt(Basic::GS_GAME);
        levelWithOddAt(7, 1, 1);  // 3 x 3: every side has a neighbouring tile
        G::score = 7;
        float bx, by;
        oddCentre(bx, by);
        if (c.lower) by += F::state.FD_Y2 - 80;
        // Turns a signed distance beyond an edge into a whole tap coordinate that stays on the
        // intended side of the limit. The middle tile is centred on x = 240 with a half width of
        // 74.67: 8 beyond gives 322.67, cut to 322, and 9 beyond gives 323.67, raised to 324. On
        // the left the same distances give 158 and 156.
        auto edge = [](float centre, float half, float d) {
            if (d == 0) return static_cast<int>(centre);
            const float p = centre + (d > 0 ? 1 : -1) * (half + std::fabs(d));
            // Inside the margin: round toward the tile; outside it: away from it.
            return static_cast<int>(std::fabs(d) <= 8 ? (d > 0 ? std::floor(p) : std::ceil(p))
                                                      : (d > 0 ? std::ceil(p) : std::floor(p)));
        };
        const int tx = edge(bx, F::state.fdRectw / 2, c.dx), ty = edge(by, F::state.fdRecth / 2, c.dy);
        Game::hooks().touchGame(tx, ty, Basic::TAP_ENDED);
        EXPECT_EQ(G::score, c.hit ? 8 : 7) << c.dx << " " << c.dy << " " << c.lower;
        // Both values are needed to tell the outcomes apart: a hit raises the score and plays on,
        // a miss keeps the score and ends the round, and an ignored tap would change neither.
        EXPECT_EQ(G::gameOver, c.hit ? 0 : 1) << c.dx << " " << c.dy << " " << c.lower;
    }
}

TEST_F(FindDiffSqTest, TapsOutsideTheBoardsOrOnTheBandAreIgnored) {
    // With the odd tile in the middle, a tap in these areas that was not ignored would count as a
    // miss and end the round, so gameOver shows whether the tap was dropped.
    levelWithOddAt(7, 1, 1);
    const int H = 1026, W = 480, y2 = static_cast<int>(F::state.FD_Y2);
    struct Case {
        int x, y;
    };
    // The limits themselves belong to the ignored area: x = 16 and 464, y = 80 and 946, and the
    // band from 505 to 521 with both ends.
    const Case cases[] = {{240, 80},     {240, 10},     {16, 150},     {3, 150},
                          {240, H - 80}, {240, H - 20}, {W - 16, 150}, {W - 2, 150},
                          {30, y2 - 16}, {30, y2 - 8},  {30, y2}};
    for (const Case& c : cases) {
        Game::hooks().touchGame(c.x, c.y, Basic::TAP_ENDED);
        EXPECT_EQ(G::gameOver, 0) << c.x << "," << c.y;
        EXPECT_EQ(G::score, 7);
    }
    // A tile just inside a margin is a miss.
    Game::hooks().touchGame(30, 150, Basic::TAP_ENDED);
    // Proves that the round was still live during the loop above, so the taps there were ignored
    // for their position. The point (30, 150) lies in tile 0, well away from the odd tile's
    // margin, which begins at x = 157.33.
    EXPECT_EQ(G::gameOver, 1);
}

TEST_F(FindDiffSqTest, OnlyTheReleaseOfATouchCounts) {
    float bx, by;
    oddCentre(bx, by);
    // A finger tap delivers several phases. If the earlier ones counted too, one tap would answer
    // twice, the second time against a newly dealt board.
    for (int32_t phase : {Basic::TAP_BEGAN, Basic::TAP_MOVED}) {
        Game::hooks().touchGame(static_cast<int>(bx), static_cast<int>(by), phase);
        EXPECT_EQ(G::score, 0);
    }
    Game::hooks().touchGame(static_cast<int>(bx), static_cast<int>(by), Basic::TAP_ENDED);
    EXPECT_EQ(G::score, 1);
}

TEST_F(FindDiffSqTest, HitRaisesScoreAndBestInMemoryAndRestartsTheCountdown) {
    // Cleared so that a score of 1 is a new best, whatever value was stored before.
    G::gameData.pbest[4] = 0;
    // Zero means that no countdown runs: the first level is untimed until its odd tile is found.
    EXPECT_EQ(F::state.fdTime, 0);
    EXPECT_TRUE(G::txtMsg->isVisible());
    EXPECT_EQ(G::txtMsg->label->text(), "Tap the different block");
    EXPECT_FLOAT_EQ(G::txtMsg->label->fontSize(), 3.0f);
    const int n0 = shots();
    float bx, by;
    oddCentre(bx, by);
    // The tap goes to the lower board, since the counterpart of the odd tile is as good an answer
    // as the tile itself.
    Game::hooks().touchGame(static_cast<int>(bx), static_cast<int>(by + F::state.FD_Y2 - 80),
                            Basic::TAP_ENDED);
    EXPECT_EQ(shots() - n0, 1);  // the chime
    EXPECT_EQ(G::score, 1);
    EXPECT_EQ(G::txtScore->label->text(), "1");
    EXPECT_EQ(G::gameData.pbest[4], 1);
    EXPECT_EQ(G::txtBest->label->text(), "1");
    // The countdown is kept as the moment of the last hit, not as a remaining time, so a hit
    // restarts it by storing the current clock.
    EXPECT_EQ(F::state.fdTime, G::_timeMs);
    EXPECT_FALSE(G::txtMsg->isVisible());
    // Shows that the next level has been dealt as well: score 1 means 3 tiles, which need a 2 x 2
    // grid.
    EXPECT_EQ(F::state.fdNCo * F::state.fdNLi, 4);
}

TEST_F(FindDiffSqTest, GermanHintIsSmaller) {
    struct Case {
        uint8_t lang;
        float size;
    };
    for (const Case c : {Case{LANG::DE, 2.7f}, Case{LANG::EN, 3.0f}, Case{LANG::FR, 3.0f}}) {
        G::gameData.LangN = c.lang;
        // Entering the game state again is what applies the language to the hint, so it has to
        // follow the change of LangN.
        Game::setGameSt(Basic::GS_GAME);
        EXPECT_NEAR(G::txtMsg->label->fontSize(), c.size, 1e-5) << int(c.lang);
    }
}

TEST_F(FindDiffSqTest, CountdownFromTheFirstHitTicksAlternatelyAndEndsTheGame) {
    // Untimed first level: nothing happens for a long while.
    app.frames(500);
    // A frame is 20 ms, so the 500 frames above are 10 seconds of play without an answer.
    EXPECT_EQ(G::gameOver, 0);
    float bx, by;
    oddCentre(bx, by);
    app.tap(bx, by);
    ASSERT_EQ(G::score, 1);
    const int start = F::state.fdTime;
    ASSERT_NE(start, 0);
    // Only "tic" can sound now: ticks that alternate make one-shots 1000 ms apart.
    G::FDTicTacSnd[1] = nullptr;
    std::vector<int> tics;
    // 2000 frames are 40 seconds, more than the 30 of the countdown. A countdown that never ended
    // would leave the loop and fail at the check of gameOver below instead of hanging.
    for (int f = 0; f < 2000 && !G::gameOver; ++f) {
        const int n0 = shots(), sn0 = F::state.sndNum;
        app.frames(1);
        const int remaining = start + 30000 - G::_timeMs;
        // A change of sndNum is a tick, whether or not its clip can be heard. Together with the
        // next check this ties ticks to the last 9999 ms.
        if (F::state.sndNum != sn0) {
            EXPECT_LE(remaining, 9999);
        }
        if (remaining > 9999) {
            EXPECT_EQ(F::state.sndNum, sn0);
        }
        if (shots() != n0) tics.push_back(G::_timeMs);
        // Looks at the bar every 5 seconds, and not in the last second, where its end comes close
        // to the left edge. With 15000 ms left the end is 16 + 224 = 240, so 239 is black and 241
        // shows the background.
        if (!G::gameOver && f % 250 == 0 && remaining > 1000) {
            // The bar runs from x = 16 to its share of the full width.
            const float end = 16 + 448 * static_cast<float>(remaining) / 30000;
            EXPECT_EQ(rgba(at(F::state.fdBoard, 16, 986)), Basic::C_BLACK);
            EXPECT_EQ(rgba(at(F::state.fdBoard, end - 1, 986)), Basic::C_BLACK) << remaining;
            EXPECT_EQ(rgba(at(F::state.fdBoard, end + 1, 986)), F::FD_BGFCOLOR) << remaining;
        }
        if (!G::gameOver) {
            EXPECT_GE(remaining, 0);
        }
    }
    ASSERT_EQ(G::gameOver, 1);
    EXPECT_LT(start + 30000 - G::_timeMs, 0);
    EXPECT_GE(start + 30000 - (G::_timeMs - 20), 0);  // the first frame past 30 s
    // Elapsed time grows in steps of 20 ms, so the first one-shot falls at 9980 ms left. At 1000
    // ms intervals ten of them fit before zero, which leaves nine as a loose lower limit.
    ASSERT_GE(tics.size(), 9u);
    EXPECT_LE(start + 30000 - tics.front(), 9999);
    EXPECT_GT(start + 30000 - (tics.front() - 20), 9999);
    for (size_t k = 1; k < tics.size(); ++k) EXPECT_EQ(tics[k] - tics[k - 1], 1000);
    // The bar is wiped; Play sits where the bar was.
    EXPECT_EQ(rgba(at(F::state.fdBoard, 100, 1026 - 40)), F::FD_BGFCOLOR);
    EXPECT_FLOAT_EQ(G::btPlay->y, 1026 - 40);
    EXPECT_TRUE(G::btPlay->isVisible());
}

TEST_F(FindDiffSqTest, GameOverDrawsRingsAndDotsUpToThirtyTiles) {
    struct Case {
        int score;
        bool dots;
    };
    // The limit lies between score 28 with 30 tiles and score 29 with 31. The cases on both sides
    // of it catch a shift by one.
    for (const Case c : {Case{0, true}, Case{28, true}, Case{29, false}, Case{40, false}}) {
        Game::setGameSt(Basic::GS_GAME);
        level(c.score);
        const int n0 = shots();
        F::fdGameOver();
        EXPECT_EQ(shots() - n0, 1);
        EXPECT_EQ(G::gameOver, 1);
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(F::state.fdCircle[k]->isVisible(), k < 2 || (k < 4 && c.dots)) << k;
        const auto& d = F::state.fdDifC;
        const engine::Color upper = F::state.fdCircle[0]->gameObj->lineRenderer()->color;
        const engine::Color lower = F::state.fdCircle[1]->gameObj->lineRenderer()->color;
        // The rings take half the brightness of the tile they surround. The tolerance is below 1 /
        // 255, so it allows for rounding to a byte but not for a whole step of colour.
        EXPECT_NEAR(upper.r, d[0] * 0.5f, 0.003f);
        EXPECT_NEAR(lower.g, d[4] * 0.5f, 0.003f);
        EXPECT_NEAR(F::state.fdCircle[0]->gameObj->lineRenderer()->width, 0.1f, 1e-6);
        EXPECT_EQ(G::txtMsg->label->text(), "Game Over");
        EXPECT_TRUE(G::txtMsg->isVisible());
        // Further taps are ignored.
        float bx, by;
        oddCentre(bx, by);
        Game::hooks().touchGame(static_cast<int>(bx), static_cast<int>(by), Basic::TAP_ENDED);
        // The tap hits the odd tile, which would score in a running round, so an unchanged score
        // shows that the round is closed.
        EXPECT_EQ(G::score, c.score);
    }
}

TEST_F(FindDiffSqTest, HelpLinesInFourColours) {
    app.tap(G::btBack->x, G::btBack->y);
    ASSERT_EQ(G::gameSt, Basic::GS_GAMENU);
    // Written as 0xRRGGBBAA, like the values from rgba: blue, magenta, dark green and red, all
    // opaque.
    const uint32_t expected[4] = {0x0000CCFF, 0xFF00FFFF, 0x006600FF, 0xFF0000FF};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(G::txtHelp[i]->color, expected[i]) << i;
    // This game fills in neither of these two optional hooks, so code that uses them has to check
    // for null.
    EXPECT_EQ(Game::hooks().keybtGame, nullptr);
    EXPECT_EQ(Game::hooks().closeGame, nullptr);
}

}  // namespace
