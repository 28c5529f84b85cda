// "RI Voravo": one block falls at a time; it must meet a base of its own colour, or the round ends.
#include "games/bwreflex/BWReflex.h"

#include "display/GO.h"
#include "display/MathUtil.h"
#include "paths/AssetPaths.h"
#include "state/Basic.h"
#include "state/GlobalVar.h"

// ---- state ----

int32_t BWReflex::BASEH;
GO* BWReflex::bwrBase;
std::array<GO*, BWReflex::MAXBLOCKS> BWReflex::bwrBlock;
int32_t BWReflex::brwColor;
double BWReflex::bwrSpeed;
double BWReflex::bwrMult;
int32_t BWReflex::whiteblkImg;

void BWReflex::reset() {
    BASEH = 0;
    bwrBase = nullptr;
    bwrBlock.fill(nullptr);
    brwColor = 0;
    bwrSpeed = 4.0;
    bwrMult = 0.07;
    whiteblkImg = 0;
}

namespace {
// The base height follows the screen, which is only known after start-up; it never changes during a run,
// so working it out on every entry equals doing it once.
void classInit() {
    BWReflex::BASEH = MathUtil::round(GlobalVar::GameHeight / 6);
    BWReflex::bwrBase = GlobalVar::GOgame[BWReflex::N_BWRBASE];
    for (int i = 0; i < BWReflex::MAXBLOCKS; ++i)
        BWReflex::bwrBlock[i] = GlobalVar::GOgame[BWReflex::N_BWRBLOCK + i];
}
}  // namespace

// ---- hooks ----

void BWReflex::initBWReflex() {
    classInit();
    BWRloadImages();
    BWRloadViewers();
}

void BWReflex::BWRloadImages() {
    whiteblkImg = GO::loadImages(kImgWhite, 1, 1);
}

void BWReflex::BWRloadViewers() {
    const float W = GlobalVar::GameWidth, H = GlobalVar::GameHeight;
    GO::setGroup(Basic::GROUP_GAME);
    // One unit past the right and bottom edges so no seam of background shows.
    bwrBase->createDraw(1, GO::kAutoDepth);
    bwrBase->drawSolidRect(0, H - static_cast<float>(BASEH), W + 1, H + 1, Basic::C_BLACK, GO::KEEP);
    for (int i = 0; i < MAXBLOCKS; ++i) bwrBlock[i]->setImageR(whiteblkImg, BLOCKH, BLOCKH, 0, 0, 1);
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
    GlobalVar::txtMsg->setPosition(*bwrBase, GO::KEEP);
    GlobalVar::txtMsg->setZOrder(1);
    GlobalVar::txtMsg->setFontSize(60);
    GlobalVar::txtMsg->setVisible(true);
    bwrBase->setVisible(true);
    brwSetColor();
    bwrSpeed = 4.0;
    bwrMult = 0.07;
    brwNewBlock();
    GlobalVar::gamePaused = 0;
}

void BWReflex::timerBWReflex() {
    if (GlobalVar::gameOver && !GlobalVar::btPlay->isVisible() &&
        GlobalVar::_timeMs > GlobalVar::gameOverTime + 1200)
        GlobalVar::btPlay->setVisible(true);
    if (GlobalVar::gameOver || GlobalVar::gamePaused) return;

    const float fall = GlobalVar::GameHeight - static_cast<float>(BASEH);
    const float s = static_cast<float>(bwrSpeed);
    for (int i = 0; i < MAXBLOCKS; ++i) {
        GO* b = bwrBlock[i];
        if (!b->isVisible()) continue;
        b->movY(fall * (s * Basic::FPS / GlobalVar::fps) / 400);
        if (!(b->y + 40 > bwrBase->y - static_cast<float>(BASEH / 2) + 1)) continue;

        if (b->imgn == brwColor) {
            Basic::soundPlay(GlobalVar::notaSnd[GlobalVar::score % 8 + 1], 1.0, false, 0);
            b->setVisible(false);
            ++GlobalVar::score;
            GlobalVar::txtScore->setText(GlobalVar::score, GO::KEEP);
            GlobalVar::txtScore2->setText(GlobalVar::score, GO::KEEP);
            bwrSpeed = bwrSpeed * (1 + bwrMult);
            bwrMult = bwrMult * 0.9625;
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
    brwColor ^= 1;
    brwSetColor();
}

void BWReflex::keybtBWReflex(int32_t, int32_t ktype) {
    if (ktype == Basic::BUT_PRESSED) touchBWReflex(0, 0, Basic::TAP_BEGAN);
}

// ---- helpers ----

void BWReflex::brwSetColor() {
    bwrBase->colorSolidRect(brwColor == 1 ? Basic::C_WHITE : Basic::C_BLACK);
}

void BWReflex::brwNewBlock() {
    for (int i = 0; i < MAXBLOCKS; ++i) {
        GO* b = bwrBlock[i];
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
