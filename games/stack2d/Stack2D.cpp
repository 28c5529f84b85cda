// "Vuzod Idarido": each landed bar is a floor and a point; a drop beside the tower ends the round, and a
// tall tower is then squeezed onto the screen before Play returns.
#include "games/stack2d/Stack2D.h"

#include <algorithm>
#include <cmath>

#include "catalog/games.h"
#include "display/GO.h"
#include "display/MathUtil.h"
#include "games/stack2d/Stack2DState.h"
#include "paths/AssetPaths.h"
#include "screens/GameContext.h"

// ---- state ----

Stack2DState Stack2D::state;

void Stack2D::reset() {
    state = Stack2DState{};
}

namespace {
using C = GameContext;

// The sizes follow the screen, known only after start-up; it never changes during a run, so working
// them out on every entry equals doing it once.
void s2ClassInit() {
    const float W = C::GameWidth, H = C::GameHeight;
    Stack2D::state.S2_BASEW = W * 0.5f;
    Stack2D::state.S2_BASEH = std::trunc(H / 20);
    Stack2D::state.S2_BASEX = (W - Stack2D::state.S2_BASEW) * 0.5f;
    Stack2D::state.S2_BASEY = H - Stack2D::state.S2_BASEH;
    Stack2D::state.S2_BARY = H * 0.25f;
    Stack2D::state.S2_SPEEDX = 5;
    // The first drop takes exactly one second.
    Stack2D::state.S2_SPEEDY = (H - Stack2D::state.S2_BASEH - H * 0.25f) / 50;
    Stack2D::state.s2Base = C::GOgame[Stack2D::N_S2BASE];
    Stack2D::state.s2Bar = C::GOgame[Stack2D::N_S2BAR];
}

uint32_t s2Color() {
    return catalog::game(8).text;
}

// Frame units of this frame.
float s2A() {
    return static_cast<float>(Basic::FPS) / C::fps;
}
}  // namespace

// ---- hooks ----

void Stack2D::initStack2D() {
    s2ClassInit();
    s2LoadSounds();
    s2LoadImages();
    s2LoadViewers();
}

void Stack2D::s2LoadSounds() {
    state.s2GoverSnd = Basic::loadSound(kSndDowner);
    state.s2PerfectSnd = Basic::loadSound(kSndMagicWand);
    state.s2LostPartSnd[0] = Basic::loadSound(kSndBottle);
    state.s2LostPartSnd[1] = Basic::loadSound(kSndFloomp);
    state.s2LostPartSnd[2] = Basic::loadSound(kSndChimeDec);
}

void Stack2D::s2LoadImages() {
    state.whiteImg = GO::loadImages(kImgWhite, 1, 1);
}

void Stack2D::s2LoadViewers() {
    GO::setGroup(Basic::GROUP_GAME);
    state.s2Base->createDraw2(GO::kAutoDepth);
    state.s2Bar->setImageR(state.whiteImg, state.S2_BASEW, state.S2_BASEH, 0, 0, 1);
    state.s2Bar->setAnchorPoint(0, 1);
    state.s2Bar->setColor(s2Color());
}

void Stack2D::presStack2D() {
    Basic::bgGradient(255, 16, 0, 255, 128, 0);
    C::btPlay->setColor(Basic::C_LLYELLOW, GO::KEEP);
    // Back lies on the gradient's orange top, where the pale yellow reaches only 2.4:1: the game's dark
    // text colour (or whatever reaches 3:1 there) takes its place.
    C::btBack->setColor(Basic::controlColor(0xFF8000FF, catalog::game(C::gameN).text), GO::KEEP);
}

void Stack2D::startStack2D() {
    const float W = C::GameWidth, H = C::GameHeight;
    C::txtScore->setAll(W / 2, H * 0.125f, s2Color(), 60, 0.5f, 0.5f, GO::KEEP);
    state.s2BaseW = state.S2_BASEW;
    state.s2BaseH = state.S2_BASEH;
    state.s2BaseX = state.S2_BASEX;
    state.s2BaseY = H;
    s2End(0);
    state.s2Restack = false;
    state.s2Base->clearDraw2(true);
    state.s2Base->setVisible(true);
    s2OldBars();
    s2NewBar();
    C::gamePaused = 0;
}

void Stack2D::timerStack2D() {
    const float a = s2A();
    if (C::gameOver != 0) s2End(2);
    if (C::gameOver == 0 && C::gamePaused == 0) {
        state.s2Bar->mov(state.s2Bar->spx * a, state.s2Bar->spy * a);
        s2OldBarsMove();
        if (state.s2Bar->alpha < 1) {
            // The cut piece fades out before the next bar comes.
            state.s2Bar->movA(-1 / (C::fps * 0.5f));
            if (state.s2Bar->alpha <= 0) s2NewBar();
        } else {
            if (std::fabs(state.s2Bar->spx) > 0.0001f) {
                if ((state.s2Bar->spx > 0 && state.s2Bar->x >= C::GameWidth - state.s2Bar->width) ||
                    (state.s2Bar->spx < 0 && state.s2Bar->x <= 0))
                    state.s2Bar->spx = -state.s2Bar->spx;
            }
            // The tolerance keeps the rounding of 50 float steps from costing the first drop a frame.
            if (std::fabs(state.s2Bar->spy) > 0.0001f && state.s2Bar->y >= state.s2BaseY - 0.001f) {
                const float d = std::fabs(state.s2Bar->x - state.s2BaseX);
                if (d >= state.s2BaseW - 1) {
                    state.s2Bar->setVisible(false);
                    s2GameOver();
                } else {
                    if (d < 1) {
                        Basic::soundPlay(state.s2PerfectSnd, 0.25, false, 0);
                        s2NewBar();
                    } else {
                        Basic::soundPlay(state.s2LostPartSnd[d < 10 ? 0 : d < 30 ? 1 : 2], 1.0, false, 0);
                        state.s2BaseW -= d;
                        state.s2Bar->setWidth(d);
                        state.s2Bar->setAlpha(0.99f);
                        state.s2Bar->spy /= 10;
                        if (state.s2Bar->x > state.s2BaseX) {
                            state.s2BaseX = state.s2Bar->x;
                            state.s2Bar->setX(state.s2Bar->x + state.s2BaseW);
                        }
                    }
                    C::score += 1;
                    C::txtScore->setText(C::score);
                    C::checkNewRecord(C::score, 15);
                    s2OldBars();
                    if (C::score >= S2_LASTFLOOR) {
                        state.s2Bar->setVisible(false);
                        s2GameOver();
                    }
                }
            }
        }
    }
    state.s2Base->updateDraw2();
}

void Stack2D::touchStack2D(int32_t, int32_t, int32_t ttype) {
    if (ttype != Basic::TAP_BEGAN || C::gameOver != 0 || C::gamePaused != 0) return;
    state.s2Bar->spx = 0;
    state.s2Bar->spy = state.S2_SPEEDY;
}

void Stack2D::keybtStack2D(int32_t, int32_t ktype) {
    if (ktype == Basic::BUT_PRESSED) touchStack2D(0, 0, Basic::TAP_BEGAN);
}

// ---- helpers ----

void Stack2D::s2NewBar() {
    state.s2Bar->setWidth(state.s2BaseW);
    state.s2Bar->spy = 0;
    state.s2Bar->spx = state.S2_SPEEDX;
    // At 50 frames per second the 5-unit steps pass exactly through the floor's left edge.
    state.s2Bar->setPosition(state.s2BaseX - state.S2_SPEEDX * std::trunc(state.s2BaseX / state.S2_SPEEDX),
                             state.S2_BARY, GO::SHOW);
    state.s2Bar->setColor(s2Color());
    state.s2Bar->setAlpha(1);
}

void Stack2D::s2OldBars() {
    const int32_t k = C::score;
    if (k < 0 || k > S2_LASTFLOOR) return;
    state.s2BasesX[k] = static_cast<int32_t>(state.s2BaseX + 0.5f);
    state.s2BasesW[k] = static_cast<int32_t>(state.s2BaseW + 0.5f);
    float t = state.s2BaseY - state.s2BaseH;
    if (k <= 9) state.s2BaseY = t;
    t = std::trunc(t);
    state.s2BaseYmove = t;
    // A landing before the scroll has brought the tower down leaves the floors below where they are for
    // this frame; the next scroll draws them right under the new one again.
    if (k > 0 && state.s2DrawnY != t + state.s2BaseH) state.s2Restack = true;
    state.s2DrawnY = t;
    state.s2Base->drawSolidRect2(static_cast<float>(state.s2BasesX[k]), t,
                                 static_cast<float>(state.s2BasesX[k] + state.s2BasesW[k]), t + state.s2BaseH,
                                 s2Color(), false);
    for (int j = 0; j < 3; ++j) {
        int32_t& e = state.s2Window[4 * k + j];
        e = 0;
        if (Basic::RandF() < 0.5f && state.s2BasesW[k] > 30) {
            e = Basic::RandI(state.s2BasesX[k] + 10, state.s2BasesX[k] + state.s2BasesW[k] - 20);
            state.s2Base->drawSolidRect2(static_cast<float>(e), t + state.s2BaseH / 3,
                                         static_cast<float>(e) + state.s2BaseH / 3, t + 2 * state.s2BaseH / 3,
                                         Basic::C_LLYELLOW, false);
        }
    }
}

void Stack2D::s2OldBarsMove() {
    if (C::score < 10 || state.s2BaseYmove >= state.s2BaseY) return;
    state.s2BaseYmove += s2A();
    s2ScrollTower(state.s2BaseYmove);
}

// Moves the tower on s2Base to top edge y by whole rows and draws the floors in the rows moved in.
void Stack2D::s2ScrollTower(float y) {
    const auto H = static_cast<float>(GO::gameHeight);
    const int32_t top = std::min(C::score, S2_LASTFLOOR);
    if (state.s2Restack) {
        state.s2Restack = false;
        state.s2Base->clearDraw2(false);
        state.s2DrawnY = y;
        s2DrawTower(top, y, 0, H);
        return;
    }
    const auto rows = static_cast<int32_t>(std::lround(y - state.s2DrawnY));
    if (rows == 0) return;
    state.s2Base->scrollDraw2(rows);
    state.s2DrawnY += static_cast<float>(rows);
    if (rows > 0) {
        s2DrawTower(top, state.s2DrawnY, 0, std::min(static_cast<float>(rows), H));
    } else {
        s2DrawTower(top, state.s2DrawnY, std::max(H + static_cast<float>(rows), 0.f), H);
    }
}

// Floors `top` and below, floor `top` with its top edge at y, as far as they reach into canvas rows
// [from, to).
void Stack2D::s2DrawTower(int32_t top, float y, float from, float to) {
    float t = y;
    for (int32_t k = top; k >= 0 && t < to; --k, t += state.s2BaseH)
        if (t + state.s2BaseH > from) s2DrawFloor(k, t, state.s2BaseH);
}

void Stack2D::s2End(int32_t stval) {
    const float H = C::GameHeight;
    if (stval == 0) {
        state._s_st = 0;
        return;
    }
    const int32_t top = std::min(C::score, S2_LASTFLOOR);
    if (stval == 1) {
        state._s_st = 1;
        const float D = state.S2_BARY - state.S2_BASEH;
        state._s_y = state.s2BaseY;
        state._s_h = state.s2BaseH;
        state._s_ystep = (D - state.s2BaseY) / 125;
        state._s_hstep = ((H - D) / static_cast<float>(top + 1) - state.s2BaseH) / 125;
    }
    if (state._s_st == 0) return;
    const float a = s2A();
    state.s2Base->clearDraw2(false);
    state._s_y += state._s_ystep * a;
    state._s_h += state._s_hstep * a;
    float t = state._s_y;
    for (int32_t k = top; k >= 0; --k) {
        s2DrawFloor(k, t, state._s_h);
        t += state._s_h;
        // The rest lies below the screen; the animation goes on next frame.
        if (t >= H + 2) return;
    }
    C::btPlay->setVisible(true);
    state._s_st = 0;
}

void Stack2D::s2GameOver() {
    Basic::soundPlay(state.s2GoverSnd, 1.0, false, 0);
    C::doGameOver();
    if (C::score > 9) {
        C::btPlay->setVisible(false);
        s2End(1);
    }
}

void Stack2D::s2DrawFloor(int32_t k, float t, float h) {
    const auto x = static_cast<float>(state.s2BasesX[k]);
    state.s2Base->drawSolidRect2(x, t, x + static_cast<float>(state.s2BasesW[k]), t + h, s2Color(), false);
    for (int j = 0; j < 3; ++j) {
        const int32_t e = state.s2Window[4 * k + j];
        if (e == 0) continue;
        // Windows keep their width when the floors are squeezed.
        state.s2Base->drawSolidRect2(static_cast<float>(e), t + h / 3,
                                     static_cast<float>(e) + state.s2BaseH / 3, t + 2 * h / 3,
                                     Basic::C_LLYELLOW, false);
    }
}
