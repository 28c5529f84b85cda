// "Vavo Zir": laps on the upper track are the score; a touch of an enemy ends the round.
#include "games/circlerace/CircleRace.h"

#include "display/GO.h"
#include "display/MathUtil.h"
#include "games/circlerace/CircleRaceState.h"
#include "paths/AssetPaths.h"
#include "screens/GameContext.h"

// ---- state ----

CircleRaceState CircleRace::state;

// Replacing the whole struct also sets the GO pointers back to null, so initCircleRace has to
// fetch them again before another hook uses them.
void CircleRace::reset() {
    state = CircleRaceState{};
}

namespace {
using C = GameContext;

// The screen size never changes during a run, so working it out on every entry equals doing it once.
void crGeometry() {
    // Both circles share one radius and sit 5/8 of it above and below the middle. Their centres
    // are thus 1.25 radii apart, less than the two radii together, so the tracks cross on any
    // screen size. At 480 by 800 the radius is 180 and the centres lie at y 287.5 and 512.5.
    const float W = C::GameWidth, H = C::GameHeight;
    CircleRace::state.CIRC1R = W * 3 / 8;
    CircleRace::state.CIRC1X = W / 2;
    CircleRace::state.CIRC1Y = H / 2 - CircleRace::state.CIRC1R * 5 / 8;
    CircleRace::state.CIRC2R = CircleRace::state.CIRC1R;
    CircleRace::state.CIRC2X = W / 2;
    CircleRace::state.CIRC2Y = H / 2 + CircleRace::state.CIRC1R * 5 / 8;
    CircleRace::state.crBoard = C::GOgame[CircleRace::N_CRBOARD];
    CircleRace::state.crBoard2 = C::GOgame[CircleRace::N_CRBOARD2];
    CircleRace::state.crMyBall = C::GOgame[CircleRace::N_CRMYBALL];
    CircleRace::state.crPedalL = C::GOgame[CircleRace::N_CRPEDALL];
    CircleRace::state.crPedalR = C::GOgame[CircleRace::N_CRPEDALR];
    CircleRace::state.crFlag = C::GOgame[CircleRace::N_CRFLAG];
    for (int i = 0; i < CircleRace::CRMAXENEM; ++i)
        CircleRace::state.crEnem[i] = C::GOgame[CircleRace::N_CRENEM + i];
}
}  // namespace

// ---- hooks ----

void CircleRace::initCircleRace() {
    // The order matters: crLoadViewers draws through the pointers and radii that crGeometry sets,
    // and with the image handles that crLoadImages stores.
    crGeometry();
    crLoadSounds();
    crLoadImages();
    crLoadViewers();
}

void CircleRace::crLoadSounds() {
    state.CRNewLapSnd = Basic::loadSound(kSndDing);
    state.CRPassNearSnd = Basic::loadSound(kSndSword);
    state.CRGoverSnd = Basic::loadSound(kSndBongs);
}

void CircleRace::crLoadImages() {
    state.btPedalImg = GO::loadImages(kImgBtPedal, 1, 1);
    state.xadrezImg = GO::loadImages(kImgXadrez, 1, 1);
    state.ballImg = GO::loadImages(kImgBallWhite, 1, 1);
}

void CircleRace::crLoadViewers() {
    const float W = C::GameWidth, H = C::GameHeight;
    GO::setGroup(Basic::GROUP_GAME);
    state.crBoard->createDraw(1, GO::kAutoDepth);
    state.crBoard->drawRegPoly(state.CIRC1X, state.CIRC1Y, state.CIRC1R, 0, 48, Basic::C_LMAGENT, CIRCT);
    state.crBoard2->createDraw(1, GO::kAutoDepth);
    state.crBoard2->drawRegPoly2(state.CIRC2X, state.CIRC2Y, state.CIRC2R, 0, 48, Basic::C_LMAGENT, CIRCT);
    // One pedal picture serves both sides; the left one is flipped.
    state.crPedalL->setImageR(state.btPedalImg, 60, 90, 42, H - 57, 1);
    state.crPedalL->setFlipY(true);
    state.crPedalR->setImageR(state.btPedalImg, 60, 90, W - 42, H - 57, 1);
    state.crFlag->setImageR(state.xadrezImg, 32, 32, W - 28, state.CIRC1Y - 16, 1);
    state.crMyBall->setImageR(state.ballImg, 2 * MYBALLR2, 2 * MYBALLR2, 0, 0, 1);
    state.crMyBall->setColor(Basic::C_LLCYAN, GO::SHOW);
    for (GO* e : state.crEnem) {
        e->setImageR(state.ballImg, 2 * ENEMR, 2 * ENEMR, 0, 0, 1);
        e->setColor(0xFF0099FF, GO::KEEP);
    }
}

void CircleRace::presCircleRace() {
    for (GO* t : C::txtHelp) t->setColor(Basic::C_MAGENT, GO::KEEP);
    C::btPlay->setColor(Basic::C_LMAGENT, GO::KEEP);
    C::btBack->setColor(Basic::C_LCYAN, GO::KEEP);
    C::btPause->setColor(Basic::C_MAGENT, GO::KEEP);
    C::btPause->setSize(48, 48);
}

void CircleRace::startCircleRace() {
    state.crEnemN = 0;
    // Halfway between the tops of the two circles, inside the upper one. With tops at 107.5 and
    // 332.5 the score stands at y 220. The pause button mirrors this between the two bottoms, at
    // 467.5 and 692.5, so at y 580.
    C::txtScore->setAll(state.CIRC1X, ((state.CIRC1Y - state.CIRC1R) + (state.CIRC2Y - state.CIRC2R)) * 0.5f,
                        Basic::C_LLMAGENT, 60, 0.5f, 0.5f, GO::KEEP);
    C::txtBest->setColor(Basic::C_LCYAN);
    state.crBoard->setVisible(true);
    state.crBoard2->setVisible(true);
    // A quarter turn is the top of the circle, while a lap counts when the angle passes a full
    // turn at the right-hand side, beside the flag. The first point therefore takes three quarters
    // of a lap.
    state.crMyBall->spx = 1.5707964f;
    crPlace(state.crMyBall, state.crMyBall->spx, state.CIRC1X, state.CIRC1Y, state.CIRC1R - 3);
    state.crMyBall->setVisible(true);
    C::btPause->setPosition(state.CIRC2X, (state.CIRC1Y + state.CIRC1R + state.CIRC2Y + state.CIRC2R) * 0.5f,
                            GO::SHOW);
    C::btPause->setAlpha(0.4f);
    C::gamePaused = 0;
    state.crPedalL->setVisible(true);
    state.crPedalR->setVisible(true);
    // Needs the ball and both pedals to exist; it also puts the speed back to normal after a round
    // that ended with a pedal down.
    crPedalOff();
    state.crFlag->setColor(Basic::C_LCYAN, GO::SHOW);
    state.crFlag->setAlpha(0.3f);
}

void CircleRace::touchCircleRace(int32_t tx, int32_t ty, int32_t ttype) {
    if (C::gameOver) return;
    // Tested before the paused check below, because the same tap has to be able to end the pause.
    if (ttype == Basic::TAP_BEGAN && C::btPause->isOver(tx, ty, 20, 20)) {
        if (C::gamePaused) {
            C::gamePaused = 0;
            C::btPause->setVisible(true);
            C::btPlay->setVisible(false);
            // Releases during the pause were not seen; a pedal must not stay pressed with no finger on it.
            crPedalOff();
        } else {
            // Play sits on the pause button as a sign of the pause but does not react to taps.
            C::gamePaused = 1;
            C::btPause->setVisible(false);
            C::btPlay->setPosition(C::btPause->x, C::btPause->y, GO::SHOW);
            C::btPlay->enabled = false;
        }
        return;
    }
    if (C::gamePaused || ttype == Basic::TAP_MOVED) return;

    const float half = C::GameWidth * 0.5f;
    float px = static_cast<float>(tx);
    // imgn serves as the pressed flag of a pedal. Releasing one side clears its flag, and if the
    // other flag is still set, px moves to that pedal and control falls through to the press code
    // below. With both held, letting go of the right one puts px at 42 and the ball brakes.
    if (ttype == Basic::TAP_ENDED) {
        if (px < half) {
            state.crPedalL->imgn = 0;
            state.crPedalL->setColor(CPEDALLOFF);
        } else {
            state.crPedalR->imgn = 0;
            state.crPedalR->setColor(CPEDALROFF);
        }
        // The finger still down takes over again.
        if (state.crPedalR->imgn)
            px = state.crPedalR->x;
        else if (state.crPedalL->imgn)
            px = state.crPedalL->x;
        else {
            crPedalOff();
            return;
        }
    } else if (ttype != Basic::TAP_BEGAN) {
        return;
    }

    // The latest press wins: the opposite pedal loses its lit colour but keeps its imgn flag,
    // which is how a later release finds the finger still down. The ball grows when braking and
    // shrinks when accelerating, so speed is traded against an easier or harder fit between
    // enemies.
    if (px < half) {
        state.crSpeed = SPEED1;
        state.crMyBall->setSize(2 * MYBALLR1, 2 * MYBALLR1);
        state.crPedalL->imgn = 1;
        state.crPedalL->setColor(CPEDALLON);
        state.crPedalR->setColor(CPEDALROFF);
    } else {
        state.crSpeed = SPEED3;
        state.crMyBall->setSize(2 * MYBALLR3, 2 * MYBALLR3);
        state.crPedalR->imgn = 1;
        state.crPedalR->setColor(CPEDALRON);
        state.crPedalL->setColor(CPEDALLOFF);
    }
}

// Keys become taps near the left or right edge, so pedal handling exists once. A key other than
// the three named ones brakes.
void CircleRace::keybtCircleRace(int32_t k, int32_t ktype) {
    const bool right = k == Basic::BUT_1 || k == Basic::BUT_UP || k == Basic::BUT_RIGHT;
    touchCircleRace(right ? static_cast<int32_t>(C::GameWidth) - 20 : 20, 200, ktype);
}

void CircleRace::timerCircleRace() {
    if (C::gameOver || C::gamePaused) return;
    // Scales per-step speeds to the real frame rate: at half of Basic::FPS, f is 2 and each frame
    // moves twice as far.
    const float f = static_cast<float>(Basic::FPS) / C::fps;

    if (state.crFlag->alpha > 0.3001f) {
        // Fades the flag from 1 to 0.3 in half a second. The test above starts slightly over 0.3
        // so that rounding does not keep the fade running.
        state.crFlag->movA(-0.7f / (C::fps * 0.5f));
        if (state.crFlag->alpha < 0.3f) state.crFlag->setAlpha(0.3f);
    }

    state.crMyBall->spx += state.crSpeed * f;
    // Subtracting a turn instead of writing zero carries the overshoot into the next lap: 6.30
    // becomes about 0.017.
    if (state.crMyBall->spx > TWO_PI) {
        state.crMyBall->spx -= TWO_PI;
        C::score += 1;
        C::txtScore->setText(C::score);
        state.crFlag->setAlpha(1);
        Basic::soundPlay(state.CRNewLapSnd, 0.75, false, 0);
        C::checkNewRecord(C::score, 10);
        // The count is tested first, which keeps the index inside crNewPos once the last enemy is
        // out. The scores there rise, so at most one enemy joins per lap, the first after lap 1
        // and the second after lap 3.
        if (state.crEnemN <= CRMAXENEM - 1 && C::score == crNewPos[state.crEnemN]) crNewEnem();
    }
    crPlace(state.crMyBall, state.crMyBall->spx, state.CIRC1X, state.CIRC1Y, state.CIRC1R - 3);

    for (int i = 0; i < state.crEnemN; ++i) {
        GO* e = state.crEnem[i];
        e->spx += e->spy * f;
        // Kept within one turn so that the angle keeps its precision in very long rounds.
        if (e->spx > TWO_PI) e->spx -= TWO_PI;
        crPlace(e, e->spx, state.CIRC2X, state.CIRC2Y, state.CIRC2R - 3);
        // Returns at once, so no later enemy can end the same round twice or start the near-miss
        // sound.
        if (state.crMyBall->colidCircle(*e, -2)) {
            crGameOver();
            return;
        }
        // The wider margin of 16 marks a near miss, at most once a second by crNearTime, which the
        // enemies share.
        if (C::_timeMs - state.crNearTime > 1000 && state.crMyBall->colidCircle(*e, 16))
            state.crNearTime = C::_timeMs;
        const int32_t since = C::_timeMs - state.crNearTime;
        if (since >= 200 && since < 300) {
            // The whoosh comes only once the ball has got through.
            Basic::soundPlay(state.CRPassNearSnd, 0.1, false, 0);
            // Pushes the elapsed time out of the 200 to 299 window so that the sound plays once. A
            // near miss at 5000 heard at 5210 leaves crNearTime at 4900, an elapsed time of 310,
            // and the next one can register after 5900.
            state.crNearTime -= 100;
        }
    }
}

// ---- helpers ----

void CircleRace::crNewEnem() {
    GO* e = state.crEnem[state.crEnemN];
    e->spx = Basic::RandF() * TWO_PI;
    // Radians per step, between about 0.0067 and 0.0419: at 50 steps a second, a lap takes from
    // 18.75 s down to 3 s.
    e->spy = 0.006702064f + Basic::RandF() * 0.03518584f;
    e->setVisible(true);
    state.crEnemN += 1;
}

// Puts speed, ball size, pressed flags and colours back together; they have to agree, since
// touchCircleRace reads the flags to choose the speed.
void CircleRace::crPedalOff() {
    state.crSpeed = SPEED2;
    state.crMyBall->setSize(2 * MYBALLR2, 2 * MYBALLR2);
    state.crPedalL->imgn = 0;
    state.crPedalR->imgn = 0;
    crPedalColorOff();
}

// Changes colours alone, so crGameOver can unlight the pedals without resizing the ball at the
// moment of the hit.
void CircleRace::crPedalColorOff() {
    state.crPedalL->setColor(CPEDALLOFF);
    state.crPedalR->setColor(CPEDALROFF);
}

void CircleRace::crGameOver() {
    Basic::soundPlay(state.CRGoverSnd, 1.0, false, 0);
    crPedalColorOff();
    C::btPause->setVisible(false);
    C::btPlay->setPosition(C::btPause->x, C::btPause->y, GO::KEEP);
    C::doGameOver();
}

// Screen y grows downwards, so the sine is subtracted and a growing angle runs anticlockwise.
// Callers pass the radius less 3, half the line width CIRCT, to put the ball's centre on the line.
void CircleRace::crPlace(GO* ball, float angle, float cx, float cy, float r) {
    ball->setPosition(cx + r * MathUtil::cos(angle), cy - r * MathUtil::sin(angle), GO::KEEP);
}
