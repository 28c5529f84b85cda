// "Vuzod Idarido": each landed bar is a floor and a point; a drop beside the tower ends the round, and a
// tall tower is then squeezed onto the screen before Play returns.
#include "games/stack2d/Stack2D.h"

#include <algorithm>
#include <cmath>

#include "display/GO.h"
#include "display/MathUtil.h"
#include "machine/Game.h"
#include "paths/AssetPaths.h"
#include "state/GlobalVar.h"

// ---- state ----

float Stack2D::S2_BASEW, Stack2D::S2_BASEH, Stack2D::S2_BASEX, Stack2D::S2_BASEY;
float Stack2D::S2_BARY, Stack2D::S2_SPEEDX, Stack2D::S2_SPEEDY;
GO* Stack2D::s2Base;
GO* Stack2D::s2Bar;
std::array<int32_t, Stack2D::S2_FLOORS> Stack2D::s2BasesX, Stack2D::s2BasesW;
std::array<int32_t, 4 * Stack2D::S2_FLOORS> Stack2D::s2Window;
float Stack2D::s2BaseX, Stack2D::s2BaseY, Stack2D::s2BaseW, Stack2D::s2BaseH;
float Stack2D::s2BaseYmove;
Clip Stack2D::s2GoverSnd, Stack2D::s2PerfectSnd;
std::array<Clip, 3> Stack2D::s2LostPartSnd;
int32_t Stack2D::whiteImg;
int32_t Stack2D::_s_st;
float Stack2D::_s_y, Stack2D::_s_ystep, Stack2D::_s_h, Stack2D::_s_hstep;
float Stack2D::s2DrawnY;
bool Stack2D::s2Restack;

void Stack2D::reset() {
    S2_BASEW = S2_BASEH = S2_BASEX = S2_BASEY = 0;
    S2_BARY = 0;
    S2_SPEEDX = 5;
    S2_SPEEDY = 0;
    s2Base = s2Bar = nullptr;
    s2BasesX.fill(0);
    s2BasesW.fill(0);
    s2Window.fill(0);
    s2BaseX = s2BaseY = s2BaseW = s2BaseH = 0;
    s2BaseYmove = 0;
    s2GoverSnd = s2PerfectSnd = nullptr;
    s2LostPartSnd.fill(nullptr);
    whiteImg = 0;
    _s_st = 0;
    _s_y = _s_ystep = _s_h = _s_hstep = 0;
    s2DrawnY = 0;
    s2Restack = false;
}

namespace {
using G = GlobalVar;

// The sizes follow the screen, known only after start-up; it never changes during a run, so working
// them out on every entry equals doing it once.
void s2ClassInit() {
    const float W = G::GameWidth, H = G::GameHeight;
    Stack2D::S2_BASEW = W * 0.5f;
    Stack2D::S2_BASEH = std::trunc(H / 20);
    Stack2D::S2_BASEX = (W - Stack2D::S2_BASEW) * 0.5f;
    Stack2D::S2_BASEY = H - Stack2D::S2_BASEH;
    Stack2D::S2_BARY = H * 0.25f;
    Stack2D::S2_SPEEDX = 5;
    // The first drop takes exactly one second.
    Stack2D::S2_SPEEDY = (H - Stack2D::S2_BASEH - H * 0.25f) / 50;
    Stack2D::s2Base = G::GOgame[Stack2D::N_S2BASE];
    Stack2D::s2Bar = G::GOgame[Stack2D::N_S2BAR];
}

uint32_t s2Color() {
    return catalog::game(8).text;
}

// Frame units of this frame.
float s2A() {
    return static_cast<float>(Basic::FPS) / G::fps;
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
    s2GoverSnd = Basic::loadSound(kSndDowner);
    s2PerfectSnd = Basic::loadSound(kSndMagicWand);
    s2LostPartSnd[0] = Basic::loadSound(kSndBottle);
    s2LostPartSnd[1] = Basic::loadSound(kSndFloomp);
    s2LostPartSnd[2] = Basic::loadSound(kSndChimeDec);
}

void Stack2D::s2LoadImages() {
    whiteImg = GO::loadImages(kImgWhite, 1, 1);
}

void Stack2D::s2LoadViewers() {
    GO::setGroup(Basic::GROUP_GAME);
    s2Base->createDraw2(GO::kAutoDepth);
    s2Bar->setImageR(whiteImg, S2_BASEW, S2_BASEH, 0, 0, 1);
    s2Bar->setAnchorPoint(0, 1);
    s2Bar->setColor(s2Color());
}

void Stack2D::presStack2D() {
    Basic::bgGradient(255, 16, 0, 255, 128, 0);
    G::btPlay->setColor(Basic::C_LLYELLOW, GO::KEEP);
    // Back lies on the gradient's orange top, where the pale yellow reaches only 2.4:1: the game's dark
    // text colour (or whatever reaches 3:1 there) takes its place.
    G::btBack->setColor(Basic::controlColor(0xFF8000FF, catalog::game(G::gameN).text), GO::KEEP);
}

void Stack2D::startStack2D() {
    const float W = G::GameWidth, H = G::GameHeight;
    G::txtScore->setAll(W / 2, H * 0.125f, s2Color(), 60, 0.5f, 0.5f, GO::KEEP);
    s2BaseW = S2_BASEW;
    s2BaseH = S2_BASEH;
    s2BaseX = S2_BASEX;
    s2BaseY = H;
    s2End(0);
    s2Restack = false;
    s2Base->clearDraw2(true);
    s2Base->setVisible(true);
    s2OldBars();
    s2NewBar();
    G::gamePaused = 0;
}

void Stack2D::timerStack2D() {
    const float a = s2A();
    if (G::gameOver != 0) s2End(2);
    if (G::gameOver == 0 && G::gamePaused == 0) {
        s2Bar->mov(s2Bar->spx * a, s2Bar->spy * a);
        s2OldBarsMove();
        if (s2Bar->alpha < 1) {
            // The cut piece fades out before the next bar comes.
            s2Bar->movA(-1 / (G::fps * 0.5f));
            if (s2Bar->alpha <= 0) s2NewBar();
        } else {
            if (std::fabs(s2Bar->spx) > 0.0001f) {
                if ((s2Bar->spx > 0 && s2Bar->x >= G::GameWidth - s2Bar->width) ||
                    (s2Bar->spx < 0 && s2Bar->x <= 0))
                    s2Bar->spx = -s2Bar->spx;
            }
            // The tolerance keeps the rounding of 50 float steps from costing the first drop a frame.
            if (std::fabs(s2Bar->spy) > 0.0001f && s2Bar->y >= s2BaseY - 0.001f) {
                const float d = std::fabs(s2Bar->x - s2BaseX);
                if (d >= s2BaseW - 1) {
                    s2Bar->setVisible(false);
                    s2GameOver();
                } else {
                    if (d < 1) {
                        Basic::soundPlay(s2PerfectSnd, 0.25, false, 0);
                        s2NewBar();
                    } else {
                        Basic::soundPlay(s2LostPartSnd[d < 10 ? 0 : d < 30 ? 1 : 2], 1.0, false, 0);
                        s2BaseW -= d;
                        s2Bar->setWidth(d);
                        s2Bar->setAlpha(0.99f);
                        s2Bar->spy /= 10;
                        if (s2Bar->x > s2BaseX) {
                            s2BaseX = s2Bar->x;
                            s2Bar->setX(s2Bar->x + s2BaseW);
                        }
                    }
                    G::score += 1;
                    G::txtScore->setText(G::score);
                    Game::checkNewRecord(G::score, 15);
                    s2OldBars();
                    if (G::score >= S2_LASTFLOOR) {
                        s2Bar->setVisible(false);
                        s2GameOver();
                    }
                }
            }
        }
    }
    s2Base->updateDraw2();
}

void Stack2D::touchStack2D(int32_t, int32_t, int32_t ttype) {
    if (ttype != Basic::TAP_BEGAN || G::gameOver != 0 || G::gamePaused != 0) return;
    s2Bar->spx = 0;
    s2Bar->spy = S2_SPEEDY;
}

void Stack2D::keybtStack2D(int32_t, int32_t ktype) {
    if (ktype == Basic::BUT_PRESSED) touchStack2D(0, 0, Basic::TAP_BEGAN);
}

// ---- helpers ----

void Stack2D::s2NewBar() {
    s2Bar->setWidth(s2BaseW);
    s2Bar->spy = 0;
    s2Bar->spx = S2_SPEEDX;
    // At 50 frames per second the 5-unit steps pass exactly through the floor's left edge.
    s2Bar->setPosition(s2BaseX - S2_SPEEDX * std::trunc(s2BaseX / S2_SPEEDX), S2_BARY, GO::SHOW);
    s2Bar->setColor(s2Color());
    s2Bar->setAlpha(1);
}

void Stack2D::s2OldBars() {
    const int32_t k = G::score;
    if (k < 0 || k > S2_LASTFLOOR) return;
    s2BasesX[k] = static_cast<int32_t>(s2BaseX + 0.5f);
    s2BasesW[k] = static_cast<int32_t>(s2BaseW + 0.5f);
    float t = s2BaseY - s2BaseH;
    if (k <= 9) s2BaseY = t;
    t = std::trunc(t);
    s2BaseYmove = t;
    // A landing before the scroll has brought the tower down leaves the floors below where they are for
    // this frame; the next scroll draws them right under the new one again.
    if (k > 0 && s2DrawnY != t + s2BaseH) s2Restack = true;
    s2DrawnY = t;
    s2Base->drawSolidRect2(static_cast<float>(s2BasesX[k]), t, static_cast<float>(s2BasesX[k] + s2BasesW[k]),
                           t + s2BaseH, s2Color(), false);
    for (int j = 0; j < 3; ++j) {
        int32_t& e = s2Window[4 * k + j];
        e = 0;
        if (Basic::RandF() < 0.5f && s2BasesW[k] > 30) {
            e = Basic::RandI(s2BasesX[k] + 10, s2BasesX[k] + s2BasesW[k] - 20);
            s2Base->drawSolidRect2(static_cast<float>(e), t + s2BaseH / 3,
                                   static_cast<float>(e) + s2BaseH / 3, t + 2 * s2BaseH / 3,
                                   Basic::C_LLYELLOW, false);
        }
    }
}

void Stack2D::s2OldBarsMove() {
    if (G::score < 10 || s2BaseYmove >= s2BaseY) return;
    s2BaseYmove += s2A();
    s2ScrollTower(s2BaseYmove);
}

// Moves the tower on s2Base to top edge y by whole rows and draws the floors in the rows moved in.
void Stack2D::s2ScrollTower(float y) {
    const auto H = static_cast<float>(GO::gameHeight);
    const int32_t top = std::min(G::score, S2_LASTFLOOR);
    if (s2Restack) {
        s2Restack = false;
        s2Base->clearDraw2(false);
        s2DrawnY = y;
        s2DrawTower(top, y, 0, H);
        return;
    }
    const auto rows = static_cast<int32_t>(std::lround(y - s2DrawnY));
    if (rows == 0) return;
    s2Base->scrollDraw2(rows);
    s2DrawnY += static_cast<float>(rows);
    if (rows > 0) {
        s2DrawTower(top, s2DrawnY, 0, std::min(static_cast<float>(rows), H));
    } else {
        s2DrawTower(top, s2DrawnY, std::max(H + static_cast<float>(rows), 0.f), H);
    }
}

// Floors `top` and below, floor `top` with its top edge at y, as far as they reach into canvas rows
// [from, to).
void Stack2D::s2DrawTower(int32_t top, float y, float from, float to) {
    float t = y;
    for (int32_t k = top; k >= 0 && t < to; --k, t += s2BaseH)
        if (t + s2BaseH > from) s2DrawFloor(k, t, s2BaseH);
}

void Stack2D::s2End(int32_t stval) {
    const float H = G::GameHeight;
    if (stval == 0) {
        _s_st = 0;
        return;
    }
    const int32_t top = std::min(G::score, S2_LASTFLOOR);
    if (stval == 1) {
        _s_st = 1;
        const float D = S2_BARY - S2_BASEH;
        _s_y = s2BaseY;
        _s_h = s2BaseH;
        _s_ystep = (D - s2BaseY) / 125;
        _s_hstep = ((H - D) / static_cast<float>(top + 1) - s2BaseH) / 125;
    }
    if (_s_st == 0) return;
    const float a = s2A();
    s2Base->clearDraw2(false);
    _s_y += _s_ystep * a;
    _s_h += _s_hstep * a;
    float t = _s_y;
    for (int32_t k = top; k >= 0; --k) {
        s2DrawFloor(k, t, _s_h);
        t += _s_h;
        // The rest lies below the screen; the animation goes on next frame.
        if (t >= H + 2) return;
    }
    G::btPlay->setVisible(true);
    _s_st = 0;
}

void Stack2D::s2GameOver() {
    Basic::soundPlay(s2GoverSnd, 1.0, false, 0);
    Game::doGameOver();
    if (G::score > 9) {
        G::btPlay->setVisible(false);
        s2End(1);
    }
}

void Stack2D::s2DrawFloor(int32_t k, float t, float h) {
    const auto x = static_cast<float>(s2BasesX[k]);
    s2Base->drawSolidRect2(x, t, x + static_cast<float>(s2BasesW[k]), t + h, s2Color(), false);
    for (int j = 0; j < 3; ++j) {
        const int32_t e = s2Window[4 * k + j];
        if (e == 0) continue;
        // Windows keep their width when the floors are squeezed.
        s2Base->drawSolidRect2(static_cast<float>(e), t + h / 3, static_cast<float>(e) + s2BaseH / 3,
                               t + 2 * h / 3, Basic::C_LLYELLOW, false);
    }
}
