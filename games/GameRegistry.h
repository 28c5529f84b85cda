// The table of the nine games' init functions, by game number, and the reset of their statics.
#pragma once

#include <array>

#include "app/GlobalVar.h"

struct GameRegistry {
    static std::array<funcDelegate1, 11> initFunctions();
    static void resetGames();  // every game's statics back to their first values
};
