// The game-state machine: transitions, routing of input, start and end of rounds, ad pacing.
#include "machine/Game.h"

#include "ads/Ads.h"
#include "display/GO.h"
#include "engine/device.h"
#include "services/Rounds.h"
#include "state/GlobalVar.h"

// Moves the app from one screen to the next by state code and passes presses, moves, releases and
// keys to that screen's routines or to the current game. The state code picks an entry of
// `screens`; `gameN` picks the row in `games` and the best score, and `gameOn` sets `currentGame`,
// from which `hooks` reads. Starting a round takes two steps: input sets `gotoPlay`, and a later
// `gameTimer` call makes the switch. A game stays loaded between rounds until `gameOff` takes it
// down.
std::span<const GameRow> Game::games;
std::array<Game::Screen, Basic::GS_NICK + 1> Game::screens{};
funcDelegate1 Game::languageTap = nullptr;

namespace {
// The routines of state gs; an empty set for a code no screen has.
const Game::Screen& screenOf(int32_t gs) {
    // Static because it is returned by reference. Its pointers are all null, so callers test a
    // routine before they call it.
    static const Game::Screen none;
    return gs >= 0 && gs < static_cast<int32_t>(Game::screens.size()) ? Game::screens[static_cast<size_t>(gs)]
                                                                      : none;
}
}  // namespace

void Game::setGameSt(int32_t gs) {
    const int32_t current = GlobalVar::gameSt;
    // The state reads GS_NULL while the switch runs, so a timer call or touch during it cannot
    // reach the game's hooks. `present` finds the screen being entered in `newgSt`.
    GlobalVar::gameSt = Basic::GS_NULL;
    GlobalVar::oldgSt = current;
    GlobalVar::newgSt = gs;

    // Hiding comes before `present`, which then shows what its screen needs; the other way round
    // would hide it again.
    for (int32_t g : {Basic::GROUP_NICK, Basic::GROUP_MENU, Basic::GROUP_GAMENU, Basic::GROUP_PLAYING,
                      Basic::GROUP_GAME, Basic::GROUP_RANK})
        GO::setGroupVisible(g, false);
    GO::blinkStopAll();

    if (const auto present = screenOf(gs).present) present();

    // Stored after `present` returns, so `present` must not call `setGameSt` itself: the outer
    // `gs` would overwrite the inner one.
    GlobalVar::gameSt = gs;
    GlobalVar::timeSt = GlobalVar::_timeMs;
}

void Game::gameTimer() {
    // A pending `gotoPlay` survives this return, so a round asked for together with an ad starts
    // only once the ad is gone.
    if (GlobalVar::gameSt == Basic::GS_NULL || Ads::adShown) return;
    if (GlobalVar::gotoPlay) {
        GlobalVar::gotoPlay = false;
        Rounds::roundStarts(catalog::game(GlobalVar::gameN).rulesVersion);
        setGameSt(Basic::GS_GAME);
        // The game's timer hook first runs on the next call, after the entry work is complete.
        return;
    }
    if (GlobalVar::gameSt == Basic::GS_GAME && hooks().timerGame) hooks().timerGame();
}

const GameHooks& Game::hooks() {
    static const GameHooks none;
    return GlobalVar::currentGame ? GlobalVar::currentGame->hooks : none;
}

// The game's init function, then the hooks its row lists: a game never sets them itself.
void Game::gameOn() {
    const int32_t n = GlobalVar::gameN;
    if (n < 0 || n >= static_cast<int32_t>(games.size()) || !games[static_cast<size_t>(n)].init) return;
    Rounds::gameEntered();
    games[static_cast<size_t>(n)].init();
    // Set last, so `hooks()` does not yet give this game's hooks while `init` runs. A number
    // outside the table, or a row without `init`, changes nothing.
    GlobalVar::currentGame = &games[static_cast<size_t>(n)];
}

void Game::gameOff() {
    GO::destroyGroup(Basic::GROUP_GAME);
    if (GlobalVar::bgDraw) GlobalVar::bgDraw->setVisible(false);
    // Runs after the group's objects are destroyed, so the hook must not use them, and before
    // `currentGame` is cleared, since `hooks()` reads it.
    if (hooks().closeGame) hooks().closeGame();
    GlobalVar::gameN = 0;
    GlobalVar::gameP = 0;
    GlobalVar::currentGame = nullptr;
    engine::releaseUnusedMemory();  // the game's canvases, pictures and texts are gone
}

void Game::presGame() {
    GlobalVar::score = 0;
    if (GlobalVar::txtScore) GlobalVar::txtScore->setText("0", true);
    if (GlobalVar::txtBest) {
        GlobalVar::txtBest->setColor(catalog::game(GlobalVar::gameN).text);
        GlobalVar::txtBest->setText(GlobalVar::gameData.pbest[GlobalVar::gameN], true);
    }
    // The score is already 0 here, but `gameOver` still holds the last round's value until the
    // hook returns.
    if (hooks().startGame) hooks().startGame();
    GlobalVar::gameOver = 0;
    if (GlobalVar::btBack) GlobalVar::btBack->setVisible(true);
}

void Game::LMBtrue(int32_t tx, int32_t ty) {
    if (GlobalVar::gameSt == Basic::GS_GAME && hooks().touchGame) hooks().touchGame(tx, ty, Basic::TAP_BEGAN);
    if (const auto press = screenOf(GlobalVar::gameSt).press) press(tx, ty);
}

void Game::LMBmove(int32_t tx, int32_t ty) {
    if (GlobalVar::gameSt == Basic::GS_GAME && hooks().touchGame) hooks().touchGame(tx, ty, Basic::TAP_MOVED);
}

namespace {
bool hit(const GO* o, int32_t tx, int32_t ty, float dw, float dh) {
    return o && o->isOver(static_cast<float>(tx), static_cast<float>(ty), dw, dh);
}
// Only raises the flag; `gameTimer` starts the round. Each request also counts towards the next
// ad.
void requestPlay() {
    GlobalVar::gotoPlay = true;
    Game::CheckShowAd(150, 2);
}
}  // namespace

void Game::LMBfalse(int32_t tx, int32_t ty) {
    // 1. a shown advertisement is disposed of at every release
    Ads::DestroyAd();

    // 2. the language button
    if (GlobalVar::btLang && GlobalVar::btLang->isVisible() && hit(GlobalVar::btLang, tx, ty, 10, 40)) {
        if (languageTap) languageTap();
        return;
    }

    // 3. the main menu (acts only in its own state)
    if (GlobalVar::gameSt == Basic::GS_MENU) {
        if (const auto release = screenOf(Basic::GS_MENU).release) release(tx, ty);
        return;
    }

    switch (GlobalVar::gameSt) {
        case Basic::GS_NICK:
            if (hit(GlobalVar::btBack, tx, ty, 10, 20)) {
                if (const auto leave = screenOf(Basic::GS_NICK).leave) leave();
                setGameSt(Basic::GS_MENU);
            }
            break;
        case Basic::GS_GAMENU:
            if (hit(GlobalVar::btBack, tx, ty, 10, 20)) {
                gameOff();
                setGameSt(Basic::GS_MENU);
            } else if (GlobalVar::btRank && GlobalVar::btRank->enabled &&
                       hit(GlobalVar::btRank, tx, ty, 10, 10)) {
                setGameSt(Basic::GS_RANK);
            } else if (hit(GlobalVar::btPlay, tx, ty, 10, 20)) {
                requestPlay();
            }
            break;
        case Basic::GS_GAME:
            if (hit(GlobalVar::btBack, tx, ty, 10, 20)) {
                // Leaves the round but keeps the game loaded; `gameOff` runs when Back is pressed
                // in the game menu.
                setGameSt(Basic::GS_GAMENU);
            } else if (GlobalVar::btPlay && GlobalVar::btPlay->isVisible() && GlobalVar::btPlay->enabled &&
                       hit(GlobalVar::btPlay, tx, ty, 10, 20)) {
                requestPlay();
            } else if (hooks().touchGame) {
                hooks().touchGame(tx, ty, Basic::TAP_ENDED);
            }
            break;
        case Basic::GS_RANK:
            if (hit(GlobalVar::btBack, tx, ty, 10, 10))
                setGameSt(Basic::GS_GAMENU);
            else if (const auto release = screenOf(Basic::GS_RANK).release)
                release(tx, ty);
            break;
        default:
            break;
    }
}

void Game::KeyDown(int32_t k) {
    GO* play = GlobalVar::btPlay;
    if (play && play->isVisible() && play->enabled) {
        // While Play can be used, a key acts as a release at the button's position, so it follows
        // the same path as a finger and the game does not see it.
        LMBfalse(static_cast<int32_t>(play->x), static_cast<int32_t>(play->y));
        return;
    }
    if (GlobalVar::gameSt == Basic::GS_GAME && hooks().keybtGame) hooks().keybtGame(k, Basic::BUT_PRESSED);
}

void Game::KeyUp(int32_t k) {
    if (GlobalVar::gameSt == Basic::GS_GAME && hooks().keybtGame) hooks().keybtGame(k, Basic::BUT_RELEASED);
}

void Game::doGameOver() {
    GlobalVar::gameOver = 1;
    auto& best = GlobalVar::gameData.pbest[GlobalVar::gameN];
    if (best < GlobalVar::score) {
        best = GlobalVar::score;
        if (GlobalVar::txtBest) GlobalVar::txtBest->setText(best);
    }
    if (GlobalVar::btPlay) {
        GlobalVar::btPlay->setVisible(true);
        GlobalVar::btPlay->enabled = true;
    }
    // Saving comes after the best score is updated, so the new value is in the saved data. The
    // score is sent for every finished round, record or not.
    Basic::saveData();
    Basic::sendRecord(GlobalVar::gameN, GlobalVar::score);
}

bool Game::checkNewRecord(int32_t sco, int32_t min) {
    const int32_t best = GlobalVar::gameData.pbest[GlobalVar::gameN];
    // Picks one moment per round, given a score that rises by one per call. With `min` 15, a best
    // of 20 gives the sound at 21, a best of 8 gives it at 15, and a best of 15 gives it at 16.
    // `best` stays put meanwhile because `doGameOver` is what raises it.
    if ((sco > min && sco == best + 1) || (sco == min && best < sco)) {
        Basic::soundPlay(GlobalVar::recSnd, 0);
        return true;
    }
    return false;
}

bool Game::CheckShowAd(int32_t adPlayTimeShow, int32_t adPlayCntShow) {
    ++GlobalVar::adPlayCnt;
    // Both limits must be met. With 150 and 2, the first request after an ad never shows one; the
    // second does if 150 have passed on `_timeS`, otherwise the count keeps growing and the first
    // later request past that time shows it.
    if (GlobalVar::adPlayCnt < adPlayCntShow || GlobalVar::_timeS - GlobalVar::adPlayTime < adPlayTimeShow)
        return false;
    Ads::ShowAd();
    GlobalVar::adPlayTime = GlobalVar::_timeS;
    GlobalVar::adPlayCnt = 0;
    return true;
}
