// The state of "RI Voravo", every field once with its first value: a fresh one is a new game's.
#pragma once

#include <array>
#include <cstdint>

#include "games/bwreflex/BWReflex.h"

struct BWReflexState {
    int32_t BASEH = 0;  // set at each entry, once the screen size is known
    GO* bwrBase = nullptr;
    std::array<GO*, BWReflex::MAXBLOCKS> bwrBlock{};
    int32_t brwColor = 0;  // 0 black, 1 white; kept from round to round
    double bwrSpeed = 4.0;
    double bwrMult = 0.07;
    int32_t whiteblkImg = 0;
};
