// The table of the games: one row per game number with everything the rest of the app knows of the game.
// Adding a game is one row here (and the texts of its help lines).
#pragma once

#include <array>
#include <cstdint>

#include "state/GlobalVar.h"

struct GameEntry {
    const char* name = "";  // shown on its game menu (GlobalVar::gameName)
    // RGBA: its screens' background, its title, help lines, messages and best score, the captions of the
    // best scores and the names in the ranking, the best scores on the game menu and the ranking's scores
    uint32_t backgroundColor = 0, textColor = 0, bestLabelColor = 0, bestTextColor = 0;
    std::array<int32_t, 4> help = {STR::EMPTY0, STR::EMPTY1, STR::EMPTY2, STR::EMPTY3};  // text ids
    funcDelegate1 init = nullptr;   // loads its images and sounds and makes its objects (Game::initGame)
    GameHooks hooks;                // what it plugs into the state machine once init has run
    funcDelegate1 reset = nullptr;  // its statics back to their first values
    // Raised whenever a change of its rules would give a recorded round another score, so that records
    // of the old rules are refused rather than misjudged.
    int32_t rulesVersion = 1;
    // The longest round a player can plausibly play, in seconds of play; a longer record is refused.
    int32_t longestRoundSeconds = 3600;
};

struct GameTable {
    // By game number, 0 to 14: 1 to 9 are the games; 0 (no game chosen), 10 ("Diroza Zoviv", which has no
    // code) and the rest only give the per-game tables their first values.
    static const std::array<GameEntry, 15>& rows();
};
