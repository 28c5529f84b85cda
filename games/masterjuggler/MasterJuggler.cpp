// "Vevido Dezored": balls thrown from the trampoline fall under gravity and drag; every catch bounces them
// and counts towards the level's bounces; a ball that falls past the bottom fails the level.
#include "games/masterjuggler/MasterJuggler.h"

#include <cmath>

#include "ads/Ads.h"
#include "display/GO.h"
#include "display/MathUtil.h"
#include "games/masterjuggler/MasterJugglerState.h"
#include "paths/AssetPaths.h"
#include "screens/GameContext.h"

// ---- state ----

namespace {
// The instances live for the whole run and are created again on every entry.
GO ballStore[MasterJuggler::MAXBALLS];
GO barStore, barupStore, baseStore;

std::array<GO*, MasterJuggler::MAXBALLS> ballPointers() {
    std::array<GO*, MasterJuggler::MAXBALLS> a{};
    for (int i = 0; i < MasterJuggler::MAXBALLS; ++i) a[i] = &ballStore[i];
    return a;
}

// The sizes follow the screen, known only once the app has started; it never changes during a run, so
// working them out on every entry equals doing it once.
void classInit() {
    const float H = GameContext::GameHeight;
    MasterJuggler::state.BASEH = H / 6;
    MasterJuggler::state.BARY = H - MasterJuggler::state.BASEH - H / 25;
    MasterJuggler::state.GHEIGHTF = (H * 9 / 10 - H / 25 - MasterJuggler::state.BASEH) / 350;
}

void play(const Clip& c) {
    Basic::soundPlay(c, 1.0, 0);
}
}  // namespace

namespace {
// A fresh state whose objects are the instances above.
MasterJugglerState freshState() {
    MasterJugglerState s;
    s.ball = ballPointers();
    s.bar = &barStore;
    s.barup = &barupStore;
    s.mjbase = &baseStore;
    return s;
}
}  // namespace

MasterJugglerState MasterJuggler::state = freshState();

void MasterJuggler::reset() {
    // Fresh instances: whatever scene the old ones lived in is gone with the run that made it.
    for (GO& g : ballStore) g = GO();
    barStore = barupStore = baseStore = GO();
    state = freshState();
}

// ---- hooks ----

void MasterJuggler::initMasterJuggler() {
    classInit();
    MJloadSounds();
    MJloadImages();
    MJloadViewers();
}

void MasterJuggler::MJloadSounds() {
    state.MJthrowSnd = Basic::loadSound(kSndThrow);
    state.MJbumpSnd = Basic::loadSound(kSndBump);
    state.MJbump2Snd = Basic::loadSound(kSndBump2);
    state.MJlostSnd = Basic::loadSound(kSndAwwLong);
    state.MJtadaSnd = Basic::loadSound(kSndTada);
    state.MJwinSnd = Basic::loadSound(kSndApplause);
    state.MJrufLoopSnd = Basic::loadSound(kSndSnareRoll);
    state.MJrufEndSnd = Basic::loadSound(kSndSnareEnd);
}

void MasterJuggler::MJloadImages() {
    if (state.firstTime != 1) return;
    state.ballImg = GO::loadImages(kImgBall3dLgray, 1, 1);
    state.mjbarImg = GO::loadImages(kImgMjbar, 1, 1);
    state.mjbarupImg = GO::loadImages(kImgMjbarup, 1, 1);
    state.firstTime = 0;
}

void MasterJuggler::MJloadViewers() {
    const float W = GameContext::GameWidth, H = GameContext::GameHeight;
    GO::setGroup(Basic::GROUP_GAME);
    // Objects still alive from an entry that was never closed are dropped, not orphaned.
    bool stale = false;
    for (GO* o : {state.bar, state.barup, state.mjbase}) stale = stale || o->gameObj;
    for (GO* b : state.ball) stale = stale || b->gameObj;
    if (stale) {
        for (GO* o : {state.bar, state.barup, state.mjbase}) o->destroy();
        for (GO* b : state.ball) b->destroy();
        GO::adjustAfterDestroy();
    }
    // Created first, the balls lie behind the bar and the ground and come out from behind them.
    for (GO* b : state.ball) {
        b->create(GO::kAutoDepth);
        b->setImage(state.ballImg, MJ_BALLSIZE, MJ_BALLSIZE);
    }
    state.bar->setImageR(state.mjbarImg, MJ_BARW, H / 25, 0, 0, 1);
    state.bar->setAnchorPoint(0.5f, 0);
    state.bar->setColor(Basic::C_LCYAN);
    state.barup->setImageR(state.mjbarupImg, MJ_BARW, H / 50, 0, 0, 1);
    state.barup->setAnchorPoint(0.5f, 1);
    state.mjbase->createDraw2(GO::kAutoDepth);
    state.mjbase->drawSolidRect2(0, H - state.BASEH, W + 1, H + 1, MJ_GROUNDCOLOR, true);
    state.gheightf = state.GHEIGHTF;
}

void MasterJuggler::presMasterJuggler() {
    const uint32_t colors[4] = {Basic::C_RED, Basic::C_RED, Basic::C_LBLUE, Basic::C_LBLUE};
    for (int i = 0; i < 4; ++i) GameContext::txtHelp[i]->setColor(colors[i], GO::KEEP);
}

void MasterJuggler::closeMasterJuggler() {
    GO::destroyGroup(Basic::GROUP_GAME);
}

void MasterJuggler::startMasterJuggler() {
    const float W = GameContext::GameWidth, H = GameContext::GameHeight;
    GameContext::level = 1;
    GameContext::txtScore->setAll(W / 2, H / 4, Basic::C_BLACK, 60, 0.5f, 0.5f, GO::KEEP);
    GameContext::txtBest->setColor(Basic::C_BLACK);
    state.bar->setVisible(true);
    state.barup->setVisible(true);
    state.mjbase->setVisible(true);
    GameContext::txtMsg->setAll(W / 2, (state.BARY + GameContext::txtScore->y) / 2, Basic::C_BLACK, 30, 0.5f,
                                0.5f, GO::KEEP);
    textLevel();
    GameContext::gamePaused = 1;
}

void MasterJuggler::touchMasterJuggler(int32_t tx, int32_t, int32_t ttype) {
    if (GameContext::gamePaused != 0 && ttype == Basic::TAP_BEGAN) {
        // A touch that brought an interstitial starts nothing; the next touch-down starts the level.
        if (GameContext::level >= MJ_ADLEVEL && GameContext::CheckShowAd(MJ_ADTIME, MJ_ADCOUNT)) return;
        initLevel();
        return;
    }
    if (GameContext::gameOver != 0) return;
    state.bar->setX(static_cast<float>(tx));
    state.barup->setX(static_cast<float>(tx));
}

void MasterJuggler::timerMasterJuggler() {
    if (GameContext::gamePaused != 0) return;
    const float W = GameContext::GameWidth, H = GameContext::GameHeight;
    const float a = static_cast<float>(Basic::FPS) / GameContext::fps;
    state.frmball += a;

    // The trampoline top springs back once it has shrunk by ten units.
    if (state.barup->imgn > 1) {
        state.barup->movH(-2 * a);
        if (H / 50 - 10 >= static_cast<float>(state.barup->h)) {
            state.barup->imgn = 1;
            state.barup->setSize(MJ_BARW, H / 50);
        }
    }

    const int limit = GameContext::level < MAXBALLS ? GameContext::level : MAXBALLS;
    if (state.nb < limit && state.frmball >= static_cast<float>(mjThrowFrame(GameContext::level, state.nb)))
        newBall();

    if (state.soundWinTime > 0 && GameContext::_timeMs - state.soundWinTime >= MJ_FANFAREMS) {
        state.soundWinTime = 0;
        play(state.MJtadaSnd);
        play(state.MJwinSnd);
    }

    for (int i = 0; i < state.nb; ++i) {
        GO* b = state.ball[i];
        if (!b->isVisible()) continue;
        b->spx *= 1 - 1 / GameContext::fps;
        b->spy += a * state.gheightf * MJ_GRAVITY;
        b->mov(a * b->spx, a * b->spy);
        if (b->x < MJ_WALL || b->x > W - MJ_WALL) {
            b->spx *= MJ_WALLFACTOR;
            b->setX(b->x < MJ_WALL ? MJ_WALL : W - MJ_WALL);
        }
        if (state.bl != 0 || b->imgn < 3 * state.mj) {
            if (b->spy < 0) continue;  // rising balls pass through the bar
            if (b->y > H) {
                mjLose(i);
            } else if (GameContext::gameOver == 0 &&
                       std::fabs(b->y - state.bar->y) < state.gheightf * MJ_CATCHDY &&
                       std::fabs(b->x - state.bar->x) < MJ_CATCHDX) {
                mjBounce(i);
            }
        } else {
            b->movA(-MJ_FADE * a);
            if (i == state.nb - 1 && b->alpha <= 0) mjWin();
        }
    }
}

// ---- helpers ----

void MasterJuggler::textLevel() {
    const float W = GameContext::GameWidth, H = GameContext::GameHeight;
    GameContext::txtScore->setText(GameContext::level, true);
    GameContext::txtBest->setText(GameContext::pbest[GameContext::gameN], true);
    GameContext::txtMsg->setText(GameContext::text(TOUCHSTART), true);
    state.bar->setPosition(W / 2, state.BARY);
    state.barup->setPosition(W / 2, state.BARY);
    // A level can end while the top is still compressed; it rests at full height on the level screen.
    if (state.barup->imgn != 1) state.barup->setSize(MJ_BARW, H / 50);
    state.barup->imgn = 1;
}

void MasterJuggler::initLevel() {
    Ads::DestroyAd();
    state.nb = 0;
    state.bl = 0;
    state.soundWinTime = 0;
    state.mj = GameContext::level < 3 ? GameContext::level : 3;
    state.frmball = -10;
    GameContext::txtScore->setVisible(false);
    GameContext::txtMsg->setVisible(false);
    GameContext::gameOver = 0;
    GameContext::gamePaused = 0;
}

void MasterJuggler::newBall() {
    play(state.MJthrowSnd);
    GO* b = state.ball[state.nb];
    b->setColor(Basic::C_LRED, GO::SHOW);
    b->setAlpha(1);
    b->setPosition(state.bar->x, state.BARY + MJ_THROWDY, GO::KEEP);
    b->spx = 0;
    b->imgn = 0;
    b->spy = -MJ_THROWSPEED * state.gheightf;
    ++state.nb;
}

int32_t MasterJuggler::mjThrowFrame(int32_t level, int32_t k) {
    return static_cast<int32_t>(100.0 / level * k + 0.5);
}

void MasterJuggler::mjBounce(int i) {
    GO* b = state.ball[i];
    const int last = state.nb - 1;
    if (i == 0 && b->imgn == 3 * state.mj - 2) {
        Basic::soundPlay(state.MJrufLoopSnd, 1.0, true, 1);
    } else if (i == last && b->imgn == 3 * state.mj - 1) {
        Basic::soundStop(1);
        play(state.MJrufEndSnd);
        state.soundWinTime = GameContext::_timeMs;
    }
    play(state.ball[last]->imgn < 3 * state.mj - 2 ? state.MJbumpSnd : state.MJbump2Snd);
    state.barup->imgn = 2;
    b->spy = -MJ_KICK * state.gheightf - b->spy;
    b->spx = (b->x - state.bar->x + static_cast<float>(Basic::RandI(-1, 1))) / 10;
    b->imgn += 1;
    if (b->imgn == state.mj)
        b->setColor(Basic::C_LYELLOW);
    else if (b->imgn == 2 * state.mj)
        b->setColor(Basic::C_LGREEN);
    else if (b->imgn == 3 * state.mj)
        b->setColor(MJ_DONECOLOR);
}

void MasterJuggler::mjLose(int i) {
    if (GameContext::gameOver == 0) {
        Basic::soundStop(1);
        play(state.MJlostSnd);
        for (int k = 0; k < state.nb; ++k) {
            state.ball[k]->setColor(MJ_DONECOLOR);
            state.ball[k]->setAlpha(1);
        }
    }
    state.ball[i]->setVisible(false);
    ++state.bl;
    if (state.bl < GameContext::level) {
        GameContext::gameOver = 1;
    } else {
        GameContext::gamePaused = 1;
        textLevel();
    }
}

void MasterJuggler::mjWin() {
    int32_t& best = GameContext::pbest[GameContext::gameN];
    if (best < GameContext::level) {
        best = GameContext::level;
        Basic::saveData();
    }
    Basic::sendRecord(GameContext::gameN, GameContext::level);
    // The design has balls for 32 levels: the last one stays on offer once it is won.
    if (GameContext::level < MAXBALLS) ++GameContext::level;
    GameContext::gamePaused = 1;
    textLevel();
}
