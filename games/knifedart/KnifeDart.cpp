// "Dizov Azoz": each spike flies up in 10 frame units, sticks in the disc and turns with it; meeting a
// stuck spike at the disc's lowest point ends the round.
#include "games/knifedart/KnifeDart.h"

#include "catalog/games.h"
#include "display/GO.h"
#include "display/MathUtil.h"
#include "games/knifedart/KnifeDartState.h"
#include "paths/AssetPaths.h"
#include "screens/GameContext.h"

// ---- state ----

KnifeDartState KnifeDart::state;

void KnifeDart::reset() {
    state = KnifeDartState{};
}

namespace {

using C = GameContext;
constexpr float kTwoPi = 6.2831855f;

// The layout follows the screen, known only after start-up; it never changes during a run, so working it
// out on every entry equals doing it once.
void classInit() {
    const float W = C::GameWidth, H = C::GameHeight;
    KnifeDart::state.TARGETX = W / 2;
    KnifeDart::state.TARGETY = H / 2 - 60;
    KnifeDart::state.TARGETDN = KnifeDart::state.TARGETY + KnifeDart::TARGETR;
    KnifeDart::state.KNIFEX = W / 2;
    KnifeDart::state.KNIFEY = H - 80;
    KnifeDart::state.KNIFEDIST =
        (KnifeDart::state.KNIFEY - KnifeDart::KNIFEW / 2 + KnifeDart::KNIFEDY) - KnifeDart::state.TARGETDN;
    KnifeDart::state.KNIFESPD = KnifeDart::state.KNIFEDIST / 10;
    KnifeDart::state.kdTarget = C::GOgame[KnifeDart::N_KDTARGET];
    for (int k = 0; k < KnifeDart::MAX_KNIVES; ++k)
        KnifeDart::state.kdKnife[k] = C::GOgame[KnifeDart::N_KDKNIFE + k];
}

bool flying(const GO& k) {
    return MathUtil::fabs(k.spy) > 0.001f;
}

// Message, common game over, and Play held back so that a throw meant for the old round cannot start one.
void endRound() {
    C::txtMsg->setY((KnifeDart::state.TARGETDN + 80 + C::btPlay->y) / 2 - 16);
    C::txtMsg->setText("Game Over", true);
    C::doGameOver();
    C::btPlay->setVisible(false);
    C::gameOverTime = C::_timeMs;
}

}  // namespace

// ---- hooks ----

void KnifeDart::initKnifeDart() {
    classInit();
    kdLoadSounds();
    kdLoadViewers();
}

void KnifeDart::kdLoadSounds() {
    state.KDKnifeSnd = Basic::loadSound(kSndSword);
    state.KDGoverSnd = Basic::loadSound(kSndDowner);
}

void KnifeDart::kdLoadViewers() {
    const int32_t disc = GO::loadImages(kImgBallWhite, 1, 1);
    const int32_t spike = GO::loadImages(kImgTriangWhite, 1, 1);
    GO::setGroup(Basic::GROUP_GAME);
    state.kdTarget->setImageR(disc, 2.f * TARGETR, 2.f * TARGETR, state.TARGETX, state.TARGETY);
    for (GO* k : state.kdKnife)
        k->setImageR(spike, static_cast<float>(KNIFEW), static_cast<float>(KNIFEH), 0.f, 0.f);
}

void KnifeDart::startKnifeDart() {
    const float W = C::GameWidth, H = C::GameHeight;
    const uint32_t text = catalog::game(C::gameN).text;
    C::txtScore->setAll(W / 2, H * 0.125f, text, 60, 0.5f, 0.5f, GO::KEEP);
    state.kdTarget->setColor(text, true);
    kdNewKnife();
    C::gamePaused = 0;
}

void KnifeDart::timerKnifeDart() {
    if (C::gameOver && !C::btPlay->isVisible() && C::_timeMs > C::gameOverTime + 1200)
        C::btPlay->setVisible(true);
    if (C::gameOver || C::gamePaused) return;

    const float f = static_cast<float>(Basic::FPS) / C::fps;
    GO& knife = *state.kdKnife[static_cast<size_t>(C::score)];
    if (flying(knife)) {
        knife.movY(knife.spy * f);
        const float tip = knife.y - KNIFEW / 2 + KNIFEDY;
        if (tip < state.TARGETDN + (KNIFEW - 4 - KNIFEDY)) {
            for (int32_t i = 0; i < C::score; ++i) {
                if (!kdBlocks(i)) continue;
                knife.setColor(KD_HITCOLOR);
                kdGameOver();
                return;
            }
        }
        // Ten steps of KNIFEDIST / 10 add up to a hair more than KNIFEDIST in single precision;
        // without the allowance the spike would stick one frame late, a whole step too deep.
        if (tip <= state.TARGETDN + KD_STICKSLACK) {
            knife.spy = 0;
            ++C::score;
            C::txtScore->setText(C::score);
            C::checkNewRecord(C::score, 10);
            if (C::score >= MAX_KNIVES)
                kdDiscFull();
            else
                kdNewKnife();
            return;
        }
    }

    for (int32_t i = 0; i < C::score; ++i) {
        GO& k = *state.kdKnife[static_cast<size_t>(i)];
        k.movRR(TARGETSPD * f);
        float angle = k.getRotationR();
        // Kept within one turn: an ever-growing angle loses precision and the spikes would drift apart.
        if (angle > kTwoPi) {
            angle -= kTwoPi;
            k.setRotationR(angle);
        }
        const float a = angle + MathUtil::PIf;
        k.setPosition(state.TARGETX + KD_STUCKR * MathUtil::cos(a),
                      state.TARGETY - KD_STUCKR * MathUtil::sin(a));
    }
}

void KnifeDart::touchKnifeDart(int32_t, int32_t, int32_t ttype) {
    if (C::gameOver || C::gamePaused || ttype != Basic::TAP_BEGAN || C::score >= MAX_KNIVES) return;
    GO& knife = *state.kdKnife[static_cast<size_t>(C::score)];
    if (flying(knife)) return;
    knife.spy = -state.KNIFESPD;
    Basic::soundPlay(state.KDKnifeSnd, 0.3, false, 0);
}

void KnifeDart::keybtKnifeDart(int32_t, int32_t ktype) {
    if (ktype == Basic::BUT_PRESSED) touchKnifeDart(0, 0, Basic::TAP_BEGAN);
}

// ---- helpers ----

void KnifeDart::kdNewKnife() {
    GO& knife = *state.kdKnife[static_cast<size_t>(C::score)];
    knife.setColor(catalog::game(C::gameN).text, true);
    knife.setPosition(state.KNIFEX, state.KNIFEY);
    knife.setRotationR(MathUtil::PIf / 2);
    knife.spy = 0;
}

bool KnifeDart::kdBlocks(int32_t i) {
    const GO& k = *state.kdKnife[static_cast<size_t>(i)];
    return k.y > state.TARGETDN && k.distX(state.KNIFEX) < 8;
}

void KnifeDart::kdGameOver() {
    Basic::soundPlay(state.KDGoverSnd, 1.0, false, 0);
    endRound();
}

void KnifeDart::kdDiscFull() {
    // Not a loss: no game-over sound and no red spike; the disc stops with all its spikes in view.
    endRound();
}
