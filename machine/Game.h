// Game: the game-state machine. One transition routine switches screens; pointer releases are routed in
// a fixed order; the current game plugs in through the hooks of its row (GlobalVar::currentGame).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "state/Basic.h"
#include "state/GameRow.h"

struct Game {
    // The games' rows by number. The games sit above the state machine, so the app's static
    // initialisation hands it their table (games/GameTable.cpp).
    static std::span<const GameRow> games;
    // The hooks of the current game (GlobalVar::currentGame); none outside a game.
    static const GameHooks& hooks();

    // ---- the screens, wired in from above like the games ----
    struct Screen {
        funcDelegate1 present = nullptr;  // the entry work of its state
        void (*release)(int32_t tx,
                        int32_t ty) = nullptr;            // a release that none of the machine's buttons took
        funcDelegate1 leave = nullptr;                    // runs before Back leaves its state
        void (*press)(int32_t tx, int32_t ty) = nullptr;  // a press, for work ahead of its release
    };
    static std::array<Screen, Basic::GS_NICK + 1> screens;  // by state code
    static funcDelegate1 languageTap;                       // a tap on the language button

    static void setGameSt(int32_t gs);
    static void gameTimer();
    static void gameOn();
    static void gameOff();
    static void presGame();
    // The game menu screen: its code is a screen's (screens/GameMenu.cpp), which the machine reaches only
    // through `screens`.
    static void presGamenu();
    static void showHighScores(int32_t gn);  // a ranking arrived for game gn
    static void setHelpPosition();
    static void setHelpMessages();
    // Game n's help lines, hidden, rendered ahead (a finger on its icon), as its game menu will show them.
    static void prepareHelp(int32_t n);
    static void LMBtrue(int32_t tx, int32_t ty);
    static void LMBmove(int32_t tx, int32_t ty);
    static void LMBfalse(int32_t tx, int32_t ty);
    static void KeyDown(int32_t k);
    static void KeyUp(int32_t k);
    static void doGameOver();
    static bool checkNewRecord(int32_t sco, int32_t min);
    static bool CheckShowAd(int32_t adPlayTimeShow = 150, int32_t adPlayCntShow = 2);
};

// Placeholder for a further game; not in the table.
struct NewGame {
    static void initNewGame() {}
};
