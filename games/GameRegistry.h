// The table of the nine games' init functions, by game number.
#pragma once

#include <array>

#include "app/GlobalVar.h"

struct GameRegistry {
    static std::array<funcDelegate1, 11> initFunctions();
};
