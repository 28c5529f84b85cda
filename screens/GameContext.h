// GameContext: all that a game sees of the app. A game's folder reads and changes the app only through
// it (the include check refuses GlobalVar and the state machine there), so this is the whole of what a
// game depends on: the screen, the clock, its round, the shared objects and sounds, and the state
// machine's calls for the end of a round. Fields keep the names they have in GlobalVar; those a game only
// reads are read-only here.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "state/Basic.h"

class GO;

struct GameContext {
    // ---- the screen and the clock -------------------------------------------------------------------
    static const float &GameWidth, &GameHeight;  // logical units, 480 wide
    static const float& fps;                     // this frame's rate (the fixed step's, in a recorded round)
    static const int32_t& _timeMs;               // the app clock

    // ---- the round ----------------------------------------------------------------------------------
    static const int32_t& gameN;  // the current game's number
    static int32_t &score, &level, &gameOver, &gamePaused, &gameOverTime;
    static std::array<int32_t, 128>& pbest;  // the personal bests by game number, as saved
    static const uint8_t& LangN;             // the language number, as saved

    // ---- shared objects -----------------------------------------------------------------------------
    static const std::array<GO*, 2048>& GOgame;  // the object pool: a game's objects sit at its N_ slots
    static GO *const &txtTitle,
        *const &btPlay, *const &btBack, *const &btPause, *const &txtScore, *const &txtScore2,
                                                                               *const &txtBest,
                                                                                   *const &txtMsg,
                                                                                       *const &accelImg;
    static const std::array<GO*, 4>& txtHelp;  // the game menu's help lines
    static const int32_t& gameFont;

    // ---- shared sounds ------------------------------------------------------------------------------
    static const std::array<Clip, 9>& notaSnd;
    static Clip &GGoverSnd, &GGalarmSnd;
    static const std::array<Clip, 2>& FDTicTacSnd;  // the countdown's tick and tock

    // ---- texts --------------------------------------------------------------------------------------
    // The current game's own text `id` (an id of its header's `Text`) in the current language.
    static std::string text(int32_t id);

    // ---- the state machine --------------------------------------------------------------------------
    static void doGameOver();
    static bool checkNewRecord(int32_t sco, int32_t min);
    static bool CheckShowAd(int32_t adPlayTimeShow, int32_t adPlayCntShow);
    static void setHelpPosition();
};
