// "Dizi Vedered": each right tap deals a larger set; a paired animal or the end of the time bar ends it.
#include "games/animals/Animals.h"

#include <algorithm>
#include <cmath>

#include "catalog/games.h"
#include "display/GO.h"
#include "games/animals/AnimalsState.h"
#include "paths/AssetPaths.h"
#include "screens/GameContext.h"

std::array<std::string, 17> Animals::arNames = {"goat",   "wolf",   "chicken", "cow",   "tiger", "cat",
                                                "cock",   "parrot", "dog",     "sheep", "horse", "elep",
                                                "monkey", "owl",    "goose",   "duck",  ""};

// ---- state ----

AnimalsState Animals::state;

void Animals::reset() {
    state = AnimalsState{};
}

namespace {
using C = GameContext;
using A = Animals;

void play(const Clip& c) {
    Basic::soundPlay(c, 1.0, false, 0);
}

GO* single() {
    return A::state.arAnim[2 * A::state.arNdup];
}
}  // namespace

// ---- hooks ----

void Animals::initAnimals() {
    arLoadSounds();
    arLoadImages();
    arLoadViewers();
}

void Animals::arLoadSounds() {
    state.arGoverSnd = Basic::loadSound(kSndDowner);
    for (int i = 0; i < AR_ANIMDIF; ++i) state.arAnimSnd[i] = Basic::loadSound("sounds/animal/" + arNames[i]);
    Basic::loadTicTacSounds();
}

void Animals::arLoadImages() {
    if (!state.firstTime) return;
    for (int i = 0; i < AR_ANIMDIF; ++i)
        state.arAnimImg[i] = GO::loadImages("images/animal/" + arNames[i], 1, 1);
    state.firstTime = 0;
}

void Animals::arLoadViewers() {
    GO::setGroup(Basic::GROUP_GAME);
    state.arTimeBar = C::GOgame[N_ARTIMEBAR];
    state.arTimeBar->createDraw2(GO::kAutoDepth);
    for (int k = 0; k < AR_MAXANIM; ++k) {
        state.arAnim[k] = C::GOgame[N_ARANIMALS + k];
        state.arAnim[k]->create(GO::kAutoDepth);
    }
}

void Animals::startAnimals() {
    const float W = C::GameWidth, H = C::GameHeight;
    C::txtScore->setAll(W / 2, H / 12, catalog::game(9).text, 60, 0.5f, 0.5f, GO::KEEP);
    state.arTimeBar->setVisible(true);
    state.arTimeBar->clearDraw2(true);
    arInitLevel();
}

void Animals::timerAnimals() {
    if (C::gameOver || C::gamePaused || state.arTime == 0) return;
    const float W = C::GameWidth, H = C::GameHeight;
    const int32_t left = state.arTime - C::_timeMs + 60000;
    if (left <= 9999 && C::_timeMs - state.sndTime >= 500) {
        state.sndTime = C::_timeMs;
        play(C::FDTicTacSnd[state.sndNum]);
        state.sndNum ^= 1;
    }
    state.arTimeBar->clearDraw2(false);
    if (left < 0)
        arGameOver();
    else
        state.arTimeBar->drawSolidRect2(8, H - 24, (W - 16) * static_cast<float>(left) / 60000, H - 8,
                                        Basic::C_DGREEN, false);
    state.arTimeBar->updateDraw2();
}

void Animals::touchAnimals(int32_t tx, int32_t ty, int32_t ttype) {
    if (ttype != Basic::TAP_ENDED || C::gameOver || C::gamePaused) return;
    const float x = static_cast<float>(tx), y = static_cast<float>(ty);
    // The single animal is judged first: a tap near it and a twin counts as right.
    GO* s = single();
    if (s->dist(x, y) <= static_cast<float>(state.arMinDist)) {
        play(state.arAnimSnd[s->imgn]);
        ++C::score;
        C::txtScore->setText(C::score, GO::KEEP);
        C::checkNewRecord(C::score, 8);
        arInitLevel();
        return;
    }
    for (int k = 0; k < 2 * state.arNdup; ++k) {
        if (state.arAnim[k]->dist(x, y) < static_cast<float>(state.arMinDist)) {
            arGameOver();
            return;
        }
    }
}

// ---- helpers ----

void Animals::arInitLevel() {
    state.arMinDist = AR_MINDIST;
    state.arNdup = std::min(C::score + 1, 15);
    Basic::randBufferDif(state.arHasPair.data(), state.arNdup + 1, 0, AR_ANIMDIF - 1);
    for (int k = 0; k <= 2 * state.arNdup; ++k) {
        GO* a = state.arAnim[k];
        a->setImage(state.arAnimImg[state.arHasPair[k / 2]]);
        a->imgn = state.arHasPair[k / 2];
        a->setColor(Basic::C_BLACK);  // silhouettes
        a->setVisible(true);
    }
    // Whole passes until every animal fits; after ten failed passes they move closer and shrink.
    int attempts = 0;
    for (;;) {
        bool failed = false;
        for (int k = 0; k <= 2 * state.arNdup && !failed; ++k) {
            state.arAnim[k]->setSize(static_cast<float>(state.arMinDist - 4));
            failed = arAnimRandPos(k);
        }
        if (!failed) break;
        if (++attempts >= 10) {
            state.arMinDist -= 2;
            attempts = 0;
        }
    }
    if (C::score == 0) {
        state.arTime = 0;
    } else {
        state.arTime = C::_timeMs;
        if (C::score >= 16) state.arTime -= std::min(C::score - 15, AR_MAXDISCTIME) * 1000;
        // 0 means "no limit": a deadline that lands on it keeps its limit, one millisecond shorter.
        if (state.arTime == 0) state.arTime = -1;
    }
    C::gamePaused = 0;
}

bool Animals::arAnimRandPos(int32_t i) {
    const float W = C::GameWidth, H = C::GameHeight;
    const int32_t d = state.arMinDist;
    GO* a = state.arAnim[i];
    const int32_t xMin = d / 2, xMax = static_cast<int32_t>(W - static_cast<float>(d / 2));
    // The score label has no box of its own: its line's height keeps the animals off its band.
    const float scoreBand = std::max(static_cast<float>(C::txtScore->h), C::txtScore->textHeight());
    const int32_t yMin =
        static_cast<int32_t>(std::ceil(C::txtScore->y + scoreBand / 2 + static_cast<float>(d / 2)));
    const int32_t yMax = static_cast<int32_t>(H - 24 - static_cast<float>(d / 2));
    for (int t = 0; t < 1000; ++t) {
        // y before x, in statements of their own: a call's arguments go in the compiler's order.
        const auto y = static_cast<float>(Basic::RandI(yMin, yMax));
        a->setPosition(static_cast<float>(Basic::RandI(xMin, xMax)), y);
        bool ok = true;
        for (int k = 0; k < i && ok; ++k) ok = a->dist(*state.arAnim[k]) >= static_cast<float>(d);
        if (ok) return false;
    }
    return true;
}

void Animals::arGameOver() {
    play(state.arGoverSnd);
    single()->setColor(Basic::C_LRED);  // the answer, for the player to see
    C::doGameOver();
}
