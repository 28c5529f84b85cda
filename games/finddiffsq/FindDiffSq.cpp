// "Z Idevuzido Darad": each hit deals a larger pair of boards; a wrong tap or the 30 s countdown ends it.
#include "games/finddiffsq/FindDiffSq.h"

#include <cmath>
#include <cstdlib>

#include "display/GO.h"
#include "display/MathUtil.h"
#include "games/finddiffsq/FindDiffSqState.h"
#include "paths/AssetPaths.h"
#include "screens/GameContext.h"
#include "state/Texts.h"

// ---- state ----

FindDiffSqState FindDiffSq::state;

void FindDiffSq::reset() {
    state = FindDiffSqState{};
}

namespace {
using C = GameContext;
using F = FindDiffSq;

// The lower board's place follows the screen height, known only after start-up; it never changes during a
// run, so working it out on every entry equals doing it once.
void classInit() {
    // The upper board ends at H / 2 - 8 and the lower one starts here, which leaves a band of 16
    // between them. At a height of 800 the boards span 80 to 392 and 408 to 720.
    F::state.FD_Y2 = C::GameHeight * 0.5f + 8;
    F::state.fdBoard = C::GOgame[F::N_FDBOARD];
    F::state.fdBoard2 = C::GOgame[F::N_FDBOARD + 1];
}

void play(const Clip& c) {
    Basic::soundPlay(c, 1.0, false, 0);
}

// Draws into the canvas; the timer's updateDraw2 is what brings it to the screen.
void fill(GO* canvas, float x1, float y1, float x2, float y2, uint32_t c) {
    canvas->drawSolidRect2(x1, y1, x2, y2, c, false);
}
}  // namespace

// ---- hooks ----

void FindDiffSq::initFindDiffSq() {
    // classInit comes first because FDloadViewers creates the drawings through the board pointers
    // it fetches.
    classInit();
    FDloadSounds();
    FDloadViewers();
}

void FindDiffSq::FDloadSounds() {
    state.FDCorrectSnd = Basic::loadSound(kSndChime);
    Basic::loadTicTacSounds();
    state.FDGameOverSnd = Basic::loadSound(kSndAww);
}

void FindDiffSq::FDloadViewers() {
    GO::setGroup(Basic::GROUP_GAME);
    state.fdBoard->createDraw2(GO::kAutoDepth);
    state.fdBoard2->createDraw2(GO::kAutoDepth);  // over the tiles: the shading marks
    for (int k = 0; k < 8; ++k) {
        state.fdCircle[k] = C::GOgame[N_FDCIRCLE + k];
        state.fdCircle[k]->createDraw(1, GO::kAutoDepth);
    }
}

void FindDiffSq::presFindDiffSq() {
    const uint32_t colors[4] = {Basic::C_BLUE, Basic::C_LMAGENT, Basic::C_DGREEN, Basic::C_LRED};
    for (int i = 0; i < 4; ++i) C::txtHelp[i]->setColor(colors[i], GO::KEEP);
}

void FindDiffSq::startFindDiffSq() {
    const float W = C::GameWidth, H = C::GameHeight;
    C::txtScore->setAll(W / 2, 40, Basic::C_BLACK, 60, 0.5f, 0.5f, GO::KEEP);
    C::txtBest->setColor(Basic::C_BLACK, GO::KEEP);
    C::txtMsg->setAll(W / 2, H - 40, Basic::C_BLACK, 30, 0.5f, 0.5f, GO::KEEP);
    // The German hint is the longest; it must fit the width.
    if (C::LangN == LANG::DE) C::txtMsg->setFontSize(27);
    C::txtMsg->setText(C::text(DIFBLOCK), true);
    state.fdBoard->setVisible(true);
    state.fdBoard2->setVisible(true);
    for (GO* c : state.fdCircle) c->setVisible(false);
    // Zero keeps the countdown off until the first hit, so the first level has no time limit. It
    // also has to be cleared here, or the last round's start time would end the new one.
    state.fdTime = 0;
    fdInitLevel();
    C::gamePaused = 0;
}

void FindDiffSq::timerFindDiffSq() {
    const float W = C::GameWidth, H = C::GameHeight;
    if (C::gameOver == 0 && C::gamePaused == 0 && state.fdTime != 0) {
        const float yb = H - 40;
        // The bar shrinks, so its strip is wiped each frame before it is redrawn, one unit beyond
        // the bar above and below.
        fill(state.fdBoard, -1, yb - 9, W + 1, yb + 9, FD_BGFCOLOR);
        // Milliseconds left of the 30 s since the last hit. With fdTime 10000 and the clock at
        // 25000, 15000 remain and the bar fills half its width.
        const int remaining = state.fdTime + 30000 - C::_timeMs;
        bool over = false;
        if (remaining <= 9999) {
            // In the last ten seconds a tick sounds at most every 500 ms, and the toggle below
            // swaps between two sounds.
            if (C::_timeMs - state.sndTime >= 500) {
                state.sndTime = C::_timeMs;
                play(C::FDTicTacSnd[state.sndNum]);
                state.sndNum ^= 1;
            }
            if (remaining < 0) {
                fdGameOver();
                over = true;
            }
        }
        // Skipped after the end, because fdGameOver has just cleared this strip and a negative
        // remainder would draw a bar running backwards.
        if (!over)
            fill(state.fdBoard, 16, yb - 8, 16 + (W - 32) * static_cast<float>(remaining) / 30000, yb + 8,
                 Basic::C_BLACK);
    }
    // One upload per canvas and frame, also for what the touch hook drew earlier in the frame.
    state.fdBoard->updateDraw2();
    // These uploads stand outside the countdown test so that the drawing of the first level and of
    // the game-over screen also appears.
    state.fdBoard2->updateDraw2();
}

void FindDiffSq::touchFindDiffSq(int32_t tx, int32_t ty, int32_t ttype) {
    if (ttype != Basic::TAP_ENDED || C::gameOver != 0 || C::gamePaused != 0) return;
    const float W = C::GameWidth, H = C::GameHeight;
    float bx, by;
    fdBlockXY(bx, by);
    const float fx = static_cast<float>(tx), fy = static_cast<float>(ty);
    // The odd tile answers up to 8 units outside its edges, in either board.
    const bool inX = std::fabs(fx - bx) <= state.fdRectw / 2 + 8;
    // fdBlockXY gives the centre in the upper board; the lower copy is the same point moved down
    // by FD_Y2 - 80.
    const bool inUpper = std::fabs(fy - by) <= state.fdRecth / 2 + 8;
    const bool inLower = std::fabs(fy - (by + state.FD_Y2 - 80)) <= state.fdRecth / 2 + 8;
    if (inX && (inUpper || inLower)) {
        play(state.FDCorrectSnd);
        ++C::score;
        C::txtScore->setText(C::score, GO::KEEP);
        // A reference into pbest, so the assignment below changes the stored best itself.
        auto& best = C::pbest[C::gameN];
        if (best < C::score) {
            best = C::score;  // written to the file at game over
            C::txtBest->setText(C::score, GO::KEEP);
        }
        // Each hit restarts the full 30 s. The score was raised above because fdInitLevel sizes
        // the next grid from it.
        state.fdTime = C::_timeMs;
        fdInitLevel();
        // The hint shares its place at H - 40 with the countdown bar, which starts with this first
        // hit.
        C::txtMsg->setVisible(false);
        return;
    }
    // Taps in the margins or on the band between the boards are ignored; what is left is a wrong
    // tile and ends the round. This comes after the hit test so that the odd tile's extra 8 units
    // still count there.
    const bool outside = fy <= 80 || fx <= 16 || fy >= H - 80 || fx >= W - 16;
    const bool onBand = state.FD_Y2 - 16 <= fy && fy <= state.FD_Y2;
    if (outside || onBand) return;
    fdGameOver();
}

// ---- helpers ----

void FindDiffSq::fdInitLevel() {
    const float W = C::GameWidth, H = C::GameHeight;
    state.fdBoard->clearDraw2(false);
    state.fdBoard2->clearDraw2(false);
    // Score 0 gives 2 tiles in one row. For 5, the columns are 3 and the rows 2, which makes 6
    // cells: the grid is filled completely even when it holds more than fdNSq. Subtracting 1e-7
    // before rounding down keeps exact results exact, so 4 gives 2 columns and not 3.
    state.fdNSq = C::score + 2;
    // The smallest whole numbers not below the square root and not below the quotient.
    state.fdNCo = static_cast<int>(std::floor(std::sqrt(static_cast<double>(state.fdNSq)) - 1e-7)) + 1;
    state.fdNLi = static_cast<int>(std::floor(static_cast<double>(state.fdNSq) / state.fdNCo - 1e-7)) + 1;
    state.fdRectw = (W - 32) / static_cast<float>(state.fdNCo);
    state.fdRecth = (H - 48 - 128) / static_cast<float>(state.fdNLi) * 0.5f;

    fill(state.fdBoard, -1, state.FD_Y2 - 16, W + 1, state.FD_Y2, Basic::C_WHITE);
    fill(state.fdBoard, -1, H / 2 - 1, W + 1, H / 2 + 1, Basic::C_BLACK);

    // Drawn from the first fdNSq cells, so it lies inside the grid; surplus cells in the last row
    // are never the odd one.
    state.fdDif = Basic::RandI(0, state.fdNSq - 1);
    const float dyLower = state.FD_Y2 - 80;
    for (int i = 0; i < state.fdNLi; ++i) {
        for (int j = 0; j < state.fdNCo; ++j) {
            float r, g, b;
            fdGetRandomColor(r, g, b);
            const float x1 = 16 + state.fdRectw * static_cast<float>(j),
                        x2 = 16 + state.fdRectw * static_cast<float>(j + 1);
            const float y1 = 80 + state.fdRecth * static_cast<float>(i),
                        y2 = 80 + state.fdRecth * static_cast<float>(i + 1);
            fill(state.fdBoard, x1, y1, x2, y2, MathUtil::Color4F(r, g, b, 1));
            float r2 = r, g2 = g, b2 = b;
            // Row-major number of the cell, the same numbering that fdBlockXY takes apart again.
            if (j + i * state.fdNCo == state.fdDif) {
                // Far enough in hue and in brightness (BT.601 luma) to be findable.
                const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
                // Redraws until both tests pass. Pure red against pure green differs by 2 in the
                // channel sum and by 0.288 in luma, so that pair is accepted.
                for (;;) {
                    fdGetRandomColor(r2, g2, b2);
                    const double sum =
                        static_cast<double>(std::fabs(r2 - r)) + std::fabs(g2 - g) + std::fabs(b2 - b);
                    const double luma2 = 0.299 * r2 + 0.587 * g2 + 0.114 * b2;
                    if (sum >= 0.3 && std::fabs(luma2 - luma) >= 0.2) break;
                }
                // Both colours are kept for fdGameOver, which rings the two tiles in darker
                // versions of them.
                state.fdDifC = {r, g, b, r2, g2, b2};
            }
            fill(state.fdBoard, x1, y1 + dyLower, x2, y2 + dyLower, MathUtil::Color4F(r2, g2, b2, 1));
        }
    }

    // Shading marks, the same in both boards, on cells that never touch (diagonals included).
    state.fdShade.assign(static_cast<size_t>(state.fdNLi) * static_cast<size_t>(state.fdNCo), 0);
    // Grids for 2 or 3 tiles stay unmarked.
    if (state.fdNSq >= 4) {
        // Does no bounds check of its own; the caller tests row and column first.
        auto flagged = [](int r, int c) {
            return state.fdShade[static_cast<size_t>(r) * state.fdNCo + c] != 0;
        };
        int a = 0;
        // Counts attempts, not marks: a rejected cell uses one up too. This makes the loop end
        // even when no free cell is left, with at most fdNSq / 3 marks.
        while (a < state.fdNSq / 3) {
            // Inside this loop C is the column and hides the GameContext alias.
            const int R = Basic::RandI(0, state.fdNLi - 1), C = Basic::RandI(0, state.fdNCo - 1);
            bool near = false;
            for (int r = R - 1; r <= R + 1 && !near; ++r)
                for (int c = C - 1; c <= C + 1 && !near; ++c)
                    if (r >= 0 && r < state.fdNLi && c >= 0 && c < state.fdNCo && flagged(r, c)) near = true;
            if (near) {
                ++a;
                continue;
            }
            state.fdShade[static_cast<size_t>(R) * state.fdNCo + C] = 1;
            const float x = 16 + state.fdRectw * static_cast<float>(C),
                        y = 80 + state.fdRecth * static_cast<float>(R);
            // Chosen once per cell, before the loop over the two boards, because a mark that
            // differed between them would look like the odd tile.
            const bool inset = Basic::RandF() < 0.5f;
            for (const float dy : {0.f, dyLower}) {
                const float yy = y + dy;
                if (inset) {
                    const uint32_t c = MathUtil::Color4F(0, 0, 0, 0.6f);
                    // Two strips inside the top and left edges make the tile look sunken. The
                    // second starts below the first so that the translucent strips do not overlap
                    // in the corner.
                    fill(state.fdBoard2, x, yy, x + state.fdRectw, yy + 8, c);
                    fill(state.fdBoard2, x, yy + 8, x + 8, yy + state.fdRecth, c);
                } else {
                    const uint32_t c = MathUtil::Color4F(0, 0, 0, 0.4f);
                    // Four strips outside the edges, wider at the bottom and right, make the tile
                    // look raised. They reach up to 6 units into neighbouring cells, which is why
                    // marked cells must not touch. They also meet without overlapping.
                    fill(state.fdBoard2, x, yy + state.fdRecth, x + state.fdRectw, yy + state.fdRecth + 6, c);
                    fill(state.fdBoard2, x + state.fdRectw, yy, x + state.fdRectw + 6, yy + state.fdRecth + 6,
                         c);
                    fill(state.fdBoard2, x - 2, yy - 2, x + state.fdRectw + 6, yy, c);
                    fill(state.fdBoard2, x - 2, yy, x, yy + state.fdRecth + 6, c);
                }
            }
            ++a;
        }
    }
    // The new level accepts taps from here on; startFindDiffSq relies on this to clear the
    // previous round's end.
    C::gameOver = 0;
    C::gamePaused = 0;
}

// Draws again while the colour is close to grey or has no channel of at least 0.5. So (0.6, 0.55,
// 0.52) is refused as grey and (0.4, 0.1, 0.2) as dark, while (0.6, 0.2, 0.3) passes.
void FindDiffSq::fdGetRandomColor(float& r, float& g, float& b) {
    for (;;) {
        r = Basic::RandF();
        g = Basic::RandF();
        b = Basic::RandF();
        const bool nearGrey = std::fabs(r - g) < 0.1f && std::fabs(r - b) < 0.1f && std::fabs(g - b) < 0.1f;
        const bool dark = r < 0.5f && g < 0.5f && b < 0.5f;
        if (!nearGrey && !dark) return;
    }
}

// Centre of the odd tile in the upper board. With 3 columns, tile 4 is column 1, row 1; on a 480
// by 800 screen with 2 rows that is x 240, y 314.
void FindDiffSq::fdBlockXY(float& x, float& y) {
    x = 16 + state.fdRectw * static_cast<float>(state.fdDif % state.fdNCo) + state.fdRectw / 2;
    y = 80 + state.fdRecth * static_cast<float>(state.fdDif / state.fdNCo) + state.fdRecth / 2;
}

// Reached from a wrong tap or from the timer. It clears the countdown strip, where the play button
// then appears, marks the odd tile in both boards, and saves.
void FindDiffSq::fdGameOver() {
    const float W = C::GameWidth, H = C::GameHeight;
    fill(state.fdBoard, -1, H - 63, W + 1, H - 1, FD_BGFCOLOR);
    play(state.FDGameOverSnd);
    float bx, by;
    fdBlockXY(bx, by);
    // Fits the ring inside the tile's shorter side with 8 units to spare.
    const float rho = std::fmin(state.fdRectw, state.fdRecth) * 0.5f - 8;
    const float lowerY = by + state.FD_Y2 - 80;
    state.fdCircle[0]->drawRegPoly(
        bx, by, rho, 0, 64,
        MathUtil::Color4F(state.fdDifC[0] * 0.5f, state.fdDifC[1] * 0.5f, state.fdDifC[2] * 0.5f, 1), 10, 1,
        1);
    state.fdCircle[1]->drawRegPoly(
        bx, lowerY, rho, 0, 64,
        MathUtil::Color4F(state.fdDifC[3] * 0.5f, state.fdDifC[4] * 0.5f, state.fdDifC[5] * 0.5f, 1), 10, 1,
        1);
    state.fdCircle[0]->setVisible(true);
    state.fdCircle[1]->setVisible(true);
    // The centre dots are left out on larger grids, where the tiles are small.
    if (state.fdNSq <= 30) {
        const uint32_t dot = MathUtil::Color4F(0, 0, 0, 0.8f);
        state.fdCircle[2]->drawRegPoly(bx, by, 6, 0, 16, dot, 5, 1, 1);
        state.fdCircle[3]->drawRegPoly(bx, lowerY, 6, 0, 16, dot, 5, 1, 1);
        state.fdCircle[2]->setVisible(true);
        state.fdCircle[3]->setVisible(true);
    }
    C::txtMsg->setAll(W / 2, H / 2 - 8, Basic::C_BLACK, 60, 0.5f, 0.5f, GO::KEEP);
    C::txtMsg->setText("Game Over", true);
    C::txtMsg->setZOrder(1);
    C::btPlay->setY(H - 40);
    C::btPlay->setVisible(true);
    C::gameOver = 1;
    // Follows the update of pbest in touchFindDiffSq, so a best reached in this round is part of
    // what is saved.
    Basic::saveData();
    Basic::sendRecord(C::gameN, C::score);
}
