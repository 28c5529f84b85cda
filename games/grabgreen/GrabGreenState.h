// The state of "Vudi Di", every field once with its first value: a fresh one is a new game's.
#pragma once

#include <array>
#include <cstdint>

#include "games/grabgreen/GrabGreen.h"

struct GrabGreenState {
    // The game's display objects: instances of its own (GrabGreen.cpp), made again on every entry and round.
    std::array<GO*, GrabGreen::BLOCKN> block{};
    GO* blocki = nullptr;  // its spx, spy carry the field's tilt speed
    int32_t blockn = 1;
    std::array<GO*, GrabGreen::GREENN> green{};
    std::array<GO*, GrabGreen::REDN> red{};
    GO* ggHelpBack = nullptr;  // visible exactly while the help overlay shows
    uint32_t GGalarm = 0;
    int32_t greenImg = 0, redImg = 0;
    int32_t firstTime = 1;
};
