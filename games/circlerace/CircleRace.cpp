// "Vavo Zir": laps on the upper track are the score; a touch of an enemy ends the round.
#include "games/circlerace/CircleRace.h"

#include "display/GO.h"
#include "display/MathUtil.h"
#include "machine/Game.h"
#include "paths/AssetPaths.h"
#include "state/GlobalVar.h"

// ---- state ----

float CircleRace::CIRC1R, CircleRace::CIRC1X, CircleRace::CIRC1Y;
float CircleRace::CIRC2R, CircleRace::CIRC2X, CircleRace::CIRC2Y;
GO *CircleRace::crBoard, *CircleRace::crBoard2, *CircleRace::crMyBall;
GO *CircleRace::crPedalL, *CircleRace::crPedalR, *CircleRace::crFlag;
std::array<GO*, CircleRace::CRMAXENEM> CircleRace::crEnem;
float CircleRace::crSpeed;
int32_t CircleRace::crEnemN;
int32_t CircleRace::crNearTime;
Clip CircleRace::CRNewLapSnd, CircleRace::CRPassNearSnd, CircleRace::CRGoverSnd;
int32_t CircleRace::btPedalImg, CircleRace::xadrezImg, CircleRace::ballImg;

void CircleRace::reset() {
    CIRC1R = CIRC1X = CIRC1Y = 0;
    CIRC2R = CIRC2X = CIRC2Y = 0;
    crBoard = crBoard2 = crMyBall = nullptr;
    crPedalL = crPedalR = crFlag = nullptr;
    crEnem.fill(nullptr);
    crSpeed = SPEED2;
    crEnemN = 0;
    crNearTime = 0;
    CRNewLapSnd = CRPassNearSnd = CRGoverSnd = nullptr;
    btPedalImg = xadrezImg = ballImg = 0;
}

namespace {
using G = GlobalVar;

// The screen size never changes during a run, so working it out on every entry equals doing it once.
void crGeometry() {
    const float W = G::GameWidth, H = G::GameHeight;
    CircleRace::CIRC1R = W * 3 / 8;
    CircleRace::CIRC1X = W / 2;
    CircleRace::CIRC1Y = H / 2 - CircleRace::CIRC1R * 5 / 8;
    CircleRace::CIRC2R = CircleRace::CIRC1R;
    CircleRace::CIRC2X = W / 2;
    CircleRace::CIRC2Y = H / 2 + CircleRace::CIRC1R * 5 / 8;
    CircleRace::crBoard = G::GOgame[CircleRace::N_CRBOARD];
    CircleRace::crBoard2 = G::GOgame[CircleRace::N_CRBOARD2];
    CircleRace::crMyBall = G::GOgame[CircleRace::N_CRMYBALL];
    CircleRace::crPedalL = G::GOgame[CircleRace::N_CRPEDALL];
    CircleRace::crPedalR = G::GOgame[CircleRace::N_CRPEDALR];
    CircleRace::crFlag = G::GOgame[CircleRace::N_CRFLAG];
    for (int i = 0; i < CircleRace::CRMAXENEM; ++i)
        CircleRace::crEnem[i] = G::GOgame[CircleRace::N_CRENEM + i];
}
}  // namespace

// ---- hooks ----

void CircleRace::initCircleRace() {
    crGeometry();
    crLoadSounds();
    crLoadImages();
    crLoadViewers();
}

void CircleRace::crLoadSounds() {
    CRNewLapSnd = Basic::loadSound(kSndDing);
    CRPassNearSnd = Basic::loadSound(kSndSword);
    CRGoverSnd = Basic::loadSound(kSndBongs);
}

void CircleRace::crLoadImages() {
    btPedalImg = GO::loadImages(kImgBtPedal, 1, 1);
    xadrezImg = GO::loadImages(kImgXadrez, 1, 1);
    ballImg = GO::loadImages(kImgBallWhite, 1, 1);
}

void CircleRace::crLoadViewers() {
    const float W = G::GameWidth, H = G::GameHeight;
    GO::setGroup(Basic::GROUP_GAME);
    crBoard->createDraw(1, GO::kAutoDepth);
    crBoard->drawRegPoly(CIRC1X, CIRC1Y, CIRC1R, 0, 48, Basic::C_LMAGENT, CIRCT);
    crBoard2->createDraw(1, GO::kAutoDepth);
    crBoard2->drawRegPoly2(CIRC2X, CIRC2Y, CIRC2R, 0, 48, Basic::C_LMAGENT, CIRCT);
    crPedalL->setImageR(btPedalImg, 60, 90, 42, H - 57, 1);
    crPedalL->setFlipY(true);
    crPedalR->setImageR(btPedalImg, 60, 90, W - 42, H - 57, 1);
    crFlag->setImageR(xadrezImg, 32, 32, W - 28, CIRC1Y - 16, 1);
    crMyBall->setImageR(ballImg, 2 * MYBALLR2, 2 * MYBALLR2, 0, 0, 1);
    crMyBall->setColor(Basic::C_LLCYAN, GO::SHOW);
    for (GO* e : crEnem) {
        e->setImageR(ballImg, 2 * ENEMR, 2 * ENEMR, 0, 0, 1);
        e->setColor(0xFF0099FF, GO::KEEP);
    }
}

void CircleRace::presCircleRace() {
    for (GO* t : G::txtHelp) t->setColor(Basic::C_MAGENT, GO::KEEP);
    G::btPlay->setColor(Basic::C_LMAGENT, GO::KEEP);
    G::btBack->setColor(Basic::C_LCYAN, GO::KEEP);
    G::btPause->setColor(Basic::C_MAGENT, GO::KEEP);
    G::btPause->setSize(48, 48);
}

void CircleRace::startCircleRace() {
    crEnemN = 0;
    G::txtScore->setAll(CIRC1X, ((CIRC1Y - CIRC1R) + (CIRC2Y - CIRC2R)) * 0.5f, Basic::C_LLMAGENT, 60, 0.5f,
                        0.5f, GO::KEEP);
    G::txtBest->setColor(Basic::C_LCYAN);
    crBoard->setVisible(true);
    crBoard2->setVisible(true);
    crMyBall->spx = 1.5707964f;
    crPlace(crMyBall, crMyBall->spx, CIRC1X, CIRC1Y, CIRC1R - 3);
    crMyBall->setVisible(true);
    G::btPause->setPosition(CIRC2X, (CIRC1Y + CIRC1R + CIRC2Y + CIRC2R) * 0.5f, GO::SHOW);
    G::btPause->setAlpha(0.4f);
    G::gamePaused = 0;
    crPedalL->setVisible(true);
    crPedalR->setVisible(true);
    crPedalOff();
    crFlag->setColor(Basic::C_LCYAN, GO::SHOW);
    crFlag->setAlpha(0.3f);
}

void CircleRace::touchCircleRace(int32_t tx, int32_t ty, int32_t ttype) {
    if (G::gameOver) return;
    if (ttype == Basic::TAP_BEGAN && G::btPause->isOver(tx, ty, 20, 20)) {
        if (G::gamePaused) {
            G::gamePaused = 0;
            G::btPause->setVisible(true);
            G::btPlay->setVisible(false);
            // Releases during the pause were not seen; a pedal must not stay pressed with no finger on it.
            crPedalOff();
        } else {
            // Play sits on the pause button as a sign of the pause but does not react to taps.
            G::gamePaused = 1;
            G::btPause->setVisible(false);
            G::btPlay->setPosition(G::btPause->x, G::btPause->y, GO::SHOW);
            G::btPlay->enabled = false;
        }
        return;
    }
    if (G::gamePaused || ttype == Basic::TAP_MOVED) return;

    const float half = G::GameWidth * 0.5f;
    float px = static_cast<float>(tx);
    if (ttype == Basic::TAP_ENDED) {
        if (px < half) {
            crPedalL->imgn = 0;
            crPedalL->setColor(CPEDALLOFF);
        } else {
            crPedalR->imgn = 0;
            crPedalR->setColor(CPEDALROFF);
        }
        // The finger still down takes over again.
        if (crPedalR->imgn)
            px = crPedalR->x;
        else if (crPedalL->imgn)
            px = crPedalL->x;
        else {
            crPedalOff();
            return;
        }
    } else if (ttype != Basic::TAP_BEGAN) {
        return;
    }

    if (px < half) {
        crSpeed = SPEED1;
        crMyBall->setSize(2 * MYBALLR1, 2 * MYBALLR1);
        crPedalL->imgn = 1;
        crPedalL->setColor(CPEDALLON);
        crPedalR->setColor(CPEDALROFF);
    } else {
        crSpeed = SPEED3;
        crMyBall->setSize(2 * MYBALLR3, 2 * MYBALLR3);
        crPedalR->imgn = 1;
        crPedalR->setColor(CPEDALRON);
        crPedalL->setColor(CPEDALLOFF);
    }
}

void CircleRace::keybtCircleRace(int32_t k, int32_t ktype) {
    const bool right = k == Basic::BUT_1 || k == Basic::BUT_UP || k == Basic::BUT_RIGHT;
    touchCircleRace(right ? static_cast<int32_t>(G::GameWidth) - 20 : 20, 200, ktype);
}

void CircleRace::timerCircleRace() {
    if (G::gameOver || G::gamePaused) return;
    const float f = static_cast<float>(Basic::FPS) / G::fps;

    if (crFlag->alpha > 0.3001f) {
        crFlag->movA(-0.7f / (G::fps * 0.5f));
        if (crFlag->alpha < 0.3f) crFlag->setAlpha(0.3f);
    }

    crMyBall->spx += crSpeed * f;
    if (crMyBall->spx > TWO_PI) {
        crMyBall->spx -= TWO_PI;
        G::score += 1;
        G::txtScore->setText(G::score);
        crFlag->setAlpha(1);
        Basic::soundPlay(CRNewLapSnd, 0.75, false, 0);
        Game::checkNewRecord(G::score, 10);
        if (crEnemN <= CRMAXENEM - 1 && G::score == crNewPos[crEnemN]) crNewEnem();
    }
    crPlace(crMyBall, crMyBall->spx, CIRC1X, CIRC1Y, CIRC1R - 3);

    for (int i = 0; i < crEnemN; ++i) {
        GO* e = crEnem[i];
        e->spx += e->spy * f;
        // Kept within one turn so that the angle keeps its precision in very long rounds.
        if (e->spx > TWO_PI) e->spx -= TWO_PI;
        crPlace(e, e->spx, CIRC2X, CIRC2Y, CIRC2R - 3);
        if (crMyBall->colidCircle(*e, -2)) {
            crGameOver();
            return;
        }
        if (G::_timeMs - crNearTime > 1000 && crMyBall->colidCircle(*e, 16)) crNearTime = G::_timeMs;
        const int32_t since = G::_timeMs - crNearTime;
        if (since >= 200 && since < 300) {
            // The whoosh comes only once the ball has got through.
            Basic::soundPlay(CRPassNearSnd, 0.1, false, 0);
            crNearTime -= 100;
        }
    }
}

// ---- helpers ----

void CircleRace::crNewEnem() {
    GO* e = crEnem[crEnemN];
    e->spx = Basic::RandF() * TWO_PI;
    e->spy = 0.006702064f + Basic::RandF() * 0.03518584f;
    e->setVisible(true);
    crEnemN += 1;
}

void CircleRace::crPedalOff() {
    crSpeed = SPEED2;
    crMyBall->setSize(2 * MYBALLR2, 2 * MYBALLR2);
    crPedalL->imgn = 0;
    crPedalR->imgn = 0;
    crPedalColorOff();
}

void CircleRace::crPedalColorOff() {
    crPedalL->setColor(CPEDALLOFF);
    crPedalR->setColor(CPEDALROFF);
}

void CircleRace::crGameOver() {
    Basic::soundPlay(CRGoverSnd, 1.0, false, 0);
    crPedalColorOff();
    G::btPause->setVisible(false);
    G::btPlay->setPosition(G::btPause->x, G::btPause->y, GO::KEEP);
    Game::doGameOver();
}

void CircleRace::crPlace(GO* ball, float angle, float cx, float cy, float r) {
    ball->setPosition(cx + r * MathUtil::cos(angle), cy - r * MathUtil::sin(angle), GO::KEEP);
}
