// "RI Voravo": one block falls at a time; it must meet a base of its own colour, or the round ends.
#include "games/bwreflex/BWReflex.h"

#include "display/GO.h"
#include "display/MathUtil.h"
#include "games/bwreflex/BWReflexState.h"
#include "paths/AssetPaths.h"
#include "state/Basic.h"
#include "state/GlobalVar.h"

// ---- state ----

BWReflexState BWReflex::state;

void BWReflex::reset() {
    state = BWReflexState{};
}

namespace {
// The base height follows the screen, which is only known after start-up; it never changes during a run,
// so working it out on every entry equals doing it once.
void classInit() {
    BWReflex::state.BASEH = MathUtil::round(GlobalVar::GameHeight / 6);
    BWReflex::state.bwrBase = GlobalVar::GOgame[BWReflex::N_BWRBASE];
    for (int i = 0; i < BWReflex::MAXBLOCKS; ++i)
        BWReflex::state.bwrBlock[i] = GlobalVar::GOgame[BWReflex::N_BWRBLOCK + i];
}
}  // namespace

// ---- hooks ----

void BWReflex::initBWReflex() {
    classInit();
    BWRloadImages();
    BWRloadViewers();
}

void BWReflex::BWRloadImages() {
    state.whiteblkImg = GO::loadImages(kImgWhite, 1, 1);
}

void BWReflex::BWRloadViewers() {
    const float W = GlobalVar::GameWidth, H = GlobalVar::GameHeight;
    GO::setGroup(Basic::GROUP_GAME);
    // One unit past the right and bottom edges so no seam of background shows.
    state.bwrBase->createDraw(1, GO::kAutoDepth);
    state.bwrBase->drawSolidRect(0, H - static_cast<float>(state.BASEH), W + 1, H + 1, Basic::C_BLACK,
                                 GO::KEEP);
    for (int i = 0; i < MAXBLOCKS; ++i)
        state.bwrBlock[i]->setImageR(state.whiteblkImg, BLOCKH, BLOCKH, 0, 0, 1);
}

void BWReflex::presBWReflex() {
    // The first pair reads on the grey background in black, the second in white: the two base colours.
    const uint32_t colors[4] = {Basic::C_BLACK, Basic::C_BLACK, Basic::C_WHITE, Basic::C_WHITE};
    for (int i = 0; i < 4; ++i) GlobalVar::txtHelp[i]->setColor(colors[i], GO::KEEP);
}

void BWReflex::startBWReflex() {
    const float W = GlobalVar::GameWidth, H = GlobalVar::GameHeight;
    GlobalVar::txtScore->setAll(W * 0.25f, H / 3, Basic::C_BLACK, 60, 0.5f, 0.5f, GO::KEEP);
    GlobalVar::txtScore2->setAll(W * 3 * 0.25f, H / 3, Basic::C_BLACK, 60, 0.5f, 0.5f, GO::KEEP);
    GlobalVar::txtScore2->setText(GlobalVar::score, true);
    GlobalVar::txtBest->setColor(Basic::C_WHITE);
    GlobalVar::txtMsg->setPosition(*state.bwrBase, GO::KEEP);
    GlobalVar::txtMsg->setZOrder(1);
    GlobalVar::txtMsg->setFontSize(60);
    GlobalVar::txtMsg->setVisible(true);
    state.bwrBase->setVisible(true);
    brwSetColor();
    state.bwrSpeed = 4.0;
    state.bwrMult = 0.07;
    brwNewBlock();
    GlobalVar::gamePaused = 0;
}

void BWReflex::timerBWReflex() {
    if (GlobalVar::gameOver && !GlobalVar::btPlay->isVisible() &&
        GlobalVar::_timeMs > GlobalVar::gameOverTime + 1200)
        GlobalVar::btPlay->setVisible(true);
    if (GlobalVar::gameOver || GlobalVar::gamePaused) return;

    const float fall = GlobalVar::GameHeight - static_cast<float>(state.BASEH);
    const float s = static_cast<float>(state.bwrSpeed);
    for (int i = 0; i < MAXBLOCKS; ++i) {
        GO* b = state.bwrBlock[i];
        if (!b->isVisible()) continue;
        b->movY(fall * (s * Basic::FPS / GlobalVar::fps) / 400);
        if (!(b->y + 40 > state.bwrBase->y - static_cast<float>(state.BASEH / 2) + 1)) continue;

        if (b->imgn == state.brwColor) {
            Basic::soundPlay(GlobalVar::notaSnd[GlobalVar::score % 8 + 1], 1.0, false, 0);
            b->setVisible(false);
            ++GlobalVar::score;
            GlobalVar::txtScore->setText(GlobalVar::score, GO::KEEP);
            GlobalVar::txtScore2->setText(GlobalVar::score, GO::KEEP);
            state.bwrSpeed = state.bwrSpeed * (1 + state.bwrMult);
            state.bwrMult = state.bwrMult * 0.9625;
            brwNewBlock();
        } else {
            // The round ends here without the common game over; the missed block stays in view.
            GlobalVar::gameOver = 1;
            Basic::soundPlay(GlobalVar::GGoverSnd, 1.0, false, 0);
            GlobalVar::txtMsg->setVisible(false);
            GlobalVar::gameOverTime = GlobalVar::_timeMs;
            if (GlobalVar::score > GlobalVar::gameData.pbest[3]) {
                GlobalVar::gameData.pbest[3] = GlobalVar::score;
                GlobalVar::txtBest->setText(GlobalVar::score);
                Basic::saveData();
            }
            Basic::sendRecord(3, GlobalVar::score);
            return;
        }
    }
}

void BWReflex::touchBWReflex(int32_t, int32_t, int32_t ttype) {
    if (GlobalVar::gameOver || GlobalVar::gamePaused || ttype != Basic::TAP_BEGAN) return;
    state.brwColor ^= 1;
    brwSetColor();
}

void BWReflex::keybtBWReflex(int32_t, int32_t ktype) {
    if (ktype == Basic::BUT_PRESSED) touchBWReflex(0, 0, Basic::TAP_BEGAN);
}

// ---- helpers ----

void BWReflex::brwSetColor() {
    state.bwrBase->colorSolidRect(state.brwColor == 1 ? Basic::C_WHITE : Basic::C_BLACK);
}

void BWReflex::brwNewBlock() {
    for (int i = 0; i < MAXBLOCKS; ++i) {
        GO* b = state.bwrBlock[i];
        if (b->isVisible()) continue;
        // Its lower edge starts at the top of the usable area.
        b->setPosition(GlobalVar::GameWidth * 0.5f, -40);
        b->setVisible(true);
        b->imgn = Basic::RandI(0, 1);
        const uint32_t c = b->imgn == 1 ? Basic::C_WHITE : Basic::C_BLACK;
        b->setColor(c);
        GlobalVar::txtScore->setColor(c);
        GlobalVar::txtScore2->setColor(c);
        // The word in the block's colour vanishes into a base that already matches.
        GlobalVar::txtMsg->setText(GlobalVar::gStr[b->imgn == 1 ? STR::WHITE : STR::BLACK]);
        GlobalVar::txtMsg->setColor(c);
        return;
    }
}
