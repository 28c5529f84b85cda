// "Vevido Dezored": balls thrown from the trampoline fall under gravity and drag; every catch bounces them
// and counts towards the level's bounces; a ball that falls past the bottom fails the level.
#include "games/masterjuggler/MasterJuggler.h"

#include <cmath>

#include "ads/Ads.h"
#include "display/GO.h"
#include "display/MathUtil.h"
#include "machine/Game.h"
#include "paths/AssetPaths.h"
#include "state/GlobalVar.h"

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
    const float H = GlobalVar::GameHeight;
    MasterJuggler::BASEH = H / 6;
    MasterJuggler::BARY = H - MasterJuggler::BASEH - H / 25;
    MasterJuggler::GHEIGHTF = (H * 9 / 10 - H / 25 - MasterJuggler::BASEH) / 350;
}

void play(const Clip& c) {
    Basic::soundPlay(c, 1.0, 0);
}
}  // namespace

float MasterJuggler::BASEH, MasterJuggler::BARY, MasterJuggler::GHEIGHTF;
float MasterJuggler::gheightf;
Clip MasterJuggler::MJthrowSnd, MasterJuggler::MJbumpSnd, MasterJuggler::MJbump2Snd, MasterJuggler::MJlostSnd,
    MasterJuggler::MJtadaSnd, MasterJuggler::MJwinSnd, MasterJuggler::MJrufLoopSnd,
    MasterJuggler::MJrufEndSnd;
std::array<GO*, MasterJuggler::MAXBALLS> MasterJuggler::ball = ballPointers();
GO* MasterJuggler::bar = &barStore;
GO* MasterJuggler::barup = &barupStore;
GO* MasterJuggler::mjbase = &baseStore;
int MasterJuggler::nb, MasterJuggler::bl, MasterJuggler::mj;
int MasterJuggler::soundWinTime;
float MasterJuggler::frmball;
int MasterJuggler::ballImg, MasterJuggler::mjbarImg, MasterJuggler::mjbarupImg;
int MasterJuggler::firstTime;

void MasterJuggler::reset() {
    BASEH = BARY = GHEIGHTF = 0;
    gheightf = 0;
    MJthrowSnd = MJbumpSnd = MJbump2Snd = MJlostSnd = MJtadaSnd = MJwinSnd = MJrufLoopSnd = MJrufEndSnd =
        nullptr;
    // Fresh instances: whatever scene the old ones lived in is gone with the run that made it.
    for (GO& g : ballStore) g = GO();
    barStore = barupStore = baseStore = GO();
    nb = bl = mj = 0;
    soundWinTime = 0;
    frmball = 0;
    ballImg = mjbarImg = mjbarupImg = 0;
    firstTime = 1;
}

// ---- hooks ----

void MasterJuggler::initMasterJuggler() {
    classInit();
    MJloadSounds();
    MJloadImages();
    MJloadViewers();
}

void MasterJuggler::MJloadSounds() {
    MJthrowSnd = Basic::loadSound(kSndThrow);
    MJbumpSnd = Basic::loadSound(kSndBump);
    MJbump2Snd = Basic::loadSound(kSndBump2);
    MJlostSnd = Basic::loadSound(kSndAwwLong);
    MJtadaSnd = Basic::loadSound(kSndTada);
    MJwinSnd = Basic::loadSound(kSndApplause);
    MJrufLoopSnd = Basic::loadSound(kSndSnareRoll);
    MJrufEndSnd = Basic::loadSound(kSndSnareEnd);
}

void MasterJuggler::MJloadImages() {
    if (firstTime != 1) return;
    ballImg = GO::loadImages(kImgBall3dLgray, 1, 1);
    mjbarImg = GO::loadImages(kImgMjbar, 1, 1);
    mjbarupImg = GO::loadImages(kImgMjbarup, 1, 1);
    firstTime = 0;
}

void MasterJuggler::MJloadViewers() {
    const float W = GlobalVar::GameWidth, H = GlobalVar::GameHeight;
    GO::setGroup(Basic::GROUP_GAME);
    // Objects still alive from an entry that was never closed are dropped, not orphaned.
    bool stale = false;
    for (GO* o : {bar, barup, mjbase}) stale = stale || o->gameObj;
    for (GO* b : ball) stale = stale || b->gameObj;
    if (stale) {
        for (GO* o : {bar, barup, mjbase}) o->destroy();
        for (GO* b : ball) b->destroy();
        GO::adjustAfterDestroy();
    }
    // Created first, the balls lie behind the bar and the ground and come out from behind them.
    for (GO* b : ball) {
        b->create(GO::kAutoDepth);
        b->setImage(ballImg, MJ_BALLSIZE, MJ_BALLSIZE);
    }
    bar->setImageR(mjbarImg, MJ_BARW, H / 25, 0, 0, 1);
    bar->setAnchorPoint(0.5f, 0);
    bar->setColor(Basic::C_LCYAN);
    barup->setImageR(mjbarupImg, MJ_BARW, H / 50, 0, 0, 1);
    barup->setAnchorPoint(0.5f, 1);
    mjbase->createDraw2(GO::kAutoDepth);
    mjbase->drawSolidRect2(0, H - BASEH, W + 1, H + 1, MJ_GROUNDCOLOR, true);
    gheightf = GHEIGHTF;
}

void MasterJuggler::presMasterJuggler() {
    const uint32_t colors[4] = {Basic::C_RED, Basic::C_RED, Basic::C_LBLUE, Basic::C_LBLUE};
    for (int i = 0; i < 4; ++i) GlobalVar::txtHelp[i]->setColor(colors[i], GO::KEEP);
}

void MasterJuggler::closeMasterJuggler() {
    GO::destroyGroup(Basic::GROUP_GAME);
}

void MasterJuggler::startMasterJuggler() {
    const float W = GlobalVar::GameWidth, H = GlobalVar::GameHeight;
    GlobalVar::level = 1;
    GlobalVar::txtScore->setAll(W / 2, H / 4, Basic::C_BLACK, 60, 0.5f, 0.5f, GO::KEEP);
    GlobalVar::txtBest->setColor(Basic::C_BLACK);
    bar->setVisible(true);
    barup->setVisible(true);
    mjbase->setVisible(true);
    GlobalVar::txtMsg->setAll(W / 2, (BARY + GlobalVar::txtScore->y) / 2, Basic::C_BLACK, 30, 0.5f, 0.5f,
                              GO::KEEP);
    textLevel();
    GlobalVar::gamePaused = 1;
}

void MasterJuggler::touchMasterJuggler(int32_t tx, int32_t, int32_t ttype) {
    if (GlobalVar::gamePaused != 0 && ttype == Basic::TAP_BEGAN) {
        // A touch that brought an interstitial starts nothing; the next touch-down starts the level.
        if (GlobalVar::level >= MJ_ADLEVEL && Game::CheckShowAd(MJ_ADTIME, MJ_ADCOUNT)) return;
        initLevel();
        return;
    }
    if (GlobalVar::gameOver != 0) return;
    bar->setX(static_cast<float>(tx));
    barup->setX(static_cast<float>(tx));
}

void MasterJuggler::timerMasterJuggler() {
    if (GlobalVar::gamePaused != 0) return;
    const float W = GlobalVar::GameWidth, H = GlobalVar::GameHeight;
    const float a = static_cast<float>(Basic::FPS) / GlobalVar::fps;
    frmball += a;

    // The trampoline top springs back once it has shrunk by ten units.
    if (barup->imgn > 1) {
        barup->movH(-2 * a);
        if (H / 50 - 10 >= static_cast<float>(barup->h)) {
            barup->imgn = 1;
            barup->setSize(MJ_BARW, H / 50);
        }
    }

    const int limit = GlobalVar::level < MAXBALLS ? GlobalVar::level : MAXBALLS;
    if (nb < limit && frmball >= static_cast<float>(mjThrowFrame(GlobalVar::level, nb))) newBall();

    if (soundWinTime > 0 && GlobalVar::_timeMs - soundWinTime >= MJ_FANFAREMS) {
        soundWinTime = 0;
        play(MJtadaSnd);
        play(MJwinSnd);
    }

    for (int i = 0; i < nb; ++i) {
        GO* b = ball[i];
        if (!b->isVisible()) continue;
        b->spx *= 1 - 1 / GlobalVar::fps;
        b->spy += a * gheightf * MJ_GRAVITY;
        b->mov(a * b->spx, a * b->spy);
        if (b->x < MJ_WALL || b->x > W - MJ_WALL) {
            b->spx *= MJ_WALLFACTOR;
            b->setX(b->x < MJ_WALL ? MJ_WALL : W - MJ_WALL);
        }
        if (bl != 0 || b->imgn < 3 * mj) {
            if (b->spy < 0) continue;  // rising balls pass through the bar
            if (b->y > H) {
                mjLose(i);
            } else if (GlobalVar::gameOver == 0 && std::fabs(b->y - bar->y) < gheightf * MJ_CATCHDY &&
                       std::fabs(b->x - bar->x) < MJ_CATCHDX) {
                mjBounce(i);
            }
        } else {
            b->movA(-MJ_FADE * a);
            if (i == nb - 1 && b->alpha <= 0) mjWin();
        }
    }
}

// ---- helpers ----

void MasterJuggler::textLevel() {
    const float W = GlobalVar::GameWidth, H = GlobalVar::GameHeight;
    GlobalVar::txtScore->setText(GlobalVar::level, true);
    GlobalVar::txtBest->setText(GlobalVar::gameData.pbest[GlobalVar::gameN], true);
    GlobalVar::txtMsg->setText(GlobalVar::gStr[STR::TOUCHSTART], true);
    bar->setPosition(W / 2, BARY);
    barup->setPosition(W / 2, BARY);
    // A level can end while the top is still compressed; it rests at full height on the level screen.
    if (barup->imgn != 1) barup->setSize(MJ_BARW, H / 50);
    barup->imgn = 1;
}

void MasterJuggler::initLevel() {
    Ads::DestroyAd();
    nb = 0;
    bl = 0;
    soundWinTime = 0;
    mj = GlobalVar::level < 3 ? GlobalVar::level : 3;
    frmball = -10;
    GlobalVar::txtScore->setVisible(false);
    GlobalVar::txtMsg->setVisible(false);
    GlobalVar::gameOver = 0;
    GlobalVar::gamePaused = 0;
}

void MasterJuggler::newBall() {
    play(MJthrowSnd);
    GO* b = ball[nb];
    b->setColor(Basic::C_LRED, GO::SHOW);
    b->setAlpha(1);
    b->setPosition(bar->x, BARY + MJ_THROWDY, GO::KEEP);
    b->spx = 0;
    b->imgn = 0;
    b->spy = -MJ_THROWSPEED * gheightf;
    ++nb;
}

int32_t MasterJuggler::mjThrowFrame(int32_t level, int32_t k) {
    return static_cast<int32_t>(100.0 / level * k + 0.5);
}

void MasterJuggler::mjBounce(int i) {
    GO* b = ball[i];
    const int last = nb - 1;
    if (i == 0 && b->imgn == 3 * mj - 2) {
        Basic::soundPlay(MJrufLoopSnd, 1.0, true, 1);
    } else if (i == last && b->imgn == 3 * mj - 1) {
        Basic::soundStop(1);
        play(MJrufEndSnd);
        soundWinTime = GlobalVar::_timeMs;
    }
    play(ball[last]->imgn < 3 * mj - 2 ? MJbumpSnd : MJbump2Snd);
    barup->imgn = 2;
    b->spy = -MJ_KICK * gheightf - b->spy;
    b->spx = (b->x - bar->x + static_cast<float>(Basic::RandI(-1, 1))) / 10;
    b->imgn += 1;
    if (b->imgn == mj)
        b->setColor(Basic::C_LYELLOW);
    else if (b->imgn == 2 * mj)
        b->setColor(Basic::C_LGREEN);
    else if (b->imgn == 3 * mj)
        b->setColor(MJ_DONECOLOR);
}

void MasterJuggler::mjLose(int i) {
    if (GlobalVar::gameOver == 0) {
        Basic::soundStop(1);
        play(MJlostSnd);
        for (int k = 0; k < nb; ++k) {
            ball[k]->setColor(MJ_DONECOLOR);
            ball[k]->setAlpha(1);
        }
    }
    ball[i]->setVisible(false);
    ++bl;
    if (bl < GlobalVar::level) {
        GlobalVar::gameOver = 1;
    } else {
        GlobalVar::gamePaused = 1;
        textLevel();
    }
}

void MasterJuggler::mjWin() {
    int32_t& best = GlobalVar::gameData.pbest[GlobalVar::gameN];
    if (best < GlobalVar::level) {
        best = GlobalVar::level;
        Basic::saveData();
    }
    Basic::sendRecord(GlobalVar::gameN, GlobalVar::level);
    // The design has balls for 32 levels: the last one stays on offer once it is won.
    if (GlobalVar::level < MAXBALLS) ++GlobalVar::level;
    GlobalVar::gamePaused = 1;
    textLevel();
}
