// Game: the game-state machine. One transition routine switches screens; pointer releases are routed in
// a fixed order; the current game plugs in through the hooks in GlobalVar.
#pragma once

#include <array>
#include <cstdint>

#include "app/GlobalVar.h"

struct Game {
    // Init functions by game number; 0 and 10 have none.
    static std::array<funcDelegate1, 11> initGame;

    static void setGameSt(int32_t gs);
    static void gameTimer();
    static void gameOn();
    static void gameOff();
    static void presGame();
    static void presGamenu();                // the game menu screen (screens/GameMenu.cpp)
    static void showHighScores(int32_t gn);  // a ranking arrived for game gn (screens/GameMenu.cpp)
    static void setHelpPosition();           // (screens/GameMenu.cpp)
    static void setHelpMessages();           // (screens/GameMenu.cpp)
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
