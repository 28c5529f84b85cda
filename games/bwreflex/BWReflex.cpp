// "RI Voravo": one block falls at a time; it must meet a base of its own colour, or the round ends.
#include "games/bwreflex/BWReflex.h"

#include "display/GO.h"
#include "display/MathUtil.h"
#include "games/bwreflex/BWReflexState.h"
#include "paths/AssetPaths.h"
#include "screens/GameContext.h"
#include "state/Basic.h"

// ---- state ----

BWReflexState BWReflex::state;

void BWReflex::reset() {
    state = BWReflexState{};
}

namespace {
// The base height follows the screen, which is only known after start-up; it never changes during a run,
// so working it out on every entry equals doing it once.
void classInit() {
    BWReflex::state.BASEH = MathUtil::round(GameContext::GameHeight / 6);
    BWReflex::state.bwrBase = GameContext::GOgame[BWReflex::N_BWRBASE];
    for (int i = 0; i < BWReflex::MAXBLOCKS; ++i)
        BWReflex::state.bwrBlock[i] = GameContext::GOgame[BWReflex::N_BWRBLOCK + i];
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
    const float W = GameContext::GameWidth, H = GameContext::GameHeight;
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
    for (int i = 0; i < 4; ++i) GameContext::txtHelp[i]->setColor(colors[i], GO::KEEP);
}

void BWReflex::startBWReflex() {
    const float W = GameContext::GameWidth, H = GameContext::GameHeight;
    GameContext::txtScore->setAll(W * 0.25f, H / 3, Basic::C_BLACK, 60, 0.5f, 0.5f, GO::KEEP);
    GameContext::txtScore2->setAll(W * 3 * 0.25f, H / 3, Basic::C_BLACK, 60, 0.5f, 0.5f, GO::KEEP);
    GameContext::txtScore2->setText(GameContext::score, true);
    GameContext::txtBest->setColor(Basic::C_WHITE);
    GameContext::txtMsg->setPosition(*state.bwrBase, GO::KEEP);
    GameContext::txtMsg->setZOrder(1);
    GameContext::txtMsg->setFontSize(60);
    GameContext::txtMsg->setVisible(true);
    state.bwrBase->setVisible(true);
    brwSetColor();
    state.bwrSpeed = 4.0;
    state.bwrMult = 0.07;
    brwNewBlock();
    GameContext::gamePaused = 0;
}

void BWReflex::timerBWReflex() {
    if (GameContext::gameOver && !GameContext::btPlay->isVisible() &&
        GameContext::_timeMs > GameContext::gameOverTime + 1200)
        GameContext::btPlay->setVisible(true);
    if (GameContext::gameOver || GameContext::gamePaused) return;

    const float fall = GameContext::GameHeight - static_cast<float>(state.BASEH);
    const float s = static_cast<float>(state.bwrSpeed);
    for (int i = 0; i < MAXBLOCKS; ++i) {
        GO* b = state.bwrBlock[i];
        if (!b->isVisible()) continue;
        b->movY(fall * (s * Basic::FPS / GameContext::fps) / 400);
        if (!(b->y + 40 > state.bwrBase->y - static_cast<float>(state.BASEH / 2) + 1)) continue;

        if (b->imgn == state.brwColor) {
            Basic::soundPlay(GameContext::notaSnd[GameContext::score % 8 + 1], 1.0, false, 0);
            b->setVisible(false);
            ++GameContext::score;
            GameContext::txtScore->setText(GameContext::score, GO::KEEP);
            GameContext::txtScore2->setText(GameContext::score, GO::KEEP);
            state.bwrSpeed = state.bwrSpeed * (1 + state.bwrMult);
            state.bwrMult = state.bwrMult * 0.9625;
            brwNewBlock();
        } else {
            // The round ends here without the common game over; the missed block stays in view.
            GameContext::gameOver = 1;
            Basic::soundPlay(GameContext::GGoverSnd, 1.0, false, 0);
            GameContext::txtMsg->setVisible(false);
            GameContext::gameOverTime = GameContext::_timeMs;
            if (GameContext::score > GameContext::pbest[3]) {
                GameContext::pbest[3] = GameContext::score;
                GameContext::txtBest->setText(GameContext::score);
                Basic::saveData();
            }
            Basic::sendRecord(3, GameContext::score);
            return;
        }
    }
}

void BWReflex::touchBWReflex(int32_t, int32_t, int32_t ttype) {
    if (GameContext::gameOver || GameContext::gamePaused || ttype != Basic::TAP_BEGAN) return;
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
        b->setPosition(GameContext::GameWidth * 0.5f, -40);
        b->setVisible(true);
        b->imgn = Basic::RandI(0, 1);
        const uint32_t c = b->imgn == 1 ? Basic::C_WHITE : Basic::C_BLACK;
        b->setColor(c);
        GameContext::txtScore->setColor(c);
        GameContext::txtScore2->setColor(c);
        // The word in the block's colour vanishes into a base that already matches.
        GameContext::txtMsg->setText(GameContext::text(b->imgn == 1 ? WHITE : BLACK));
        GameContext::txtMsg->setColor(c);
        return;
    }
}
