// The state of "Dizov Azoz", every field once with its first value: a fresh one is a new game's.
#pragma once

#include <array>

#include "games/knifedart/KnifeDart.h"
#include "state/Basic.h"

struct KnifeDartState {
    // the layout, set at each entry once the screen size is known
    float TARGETX = 0, TARGETY = 0, TARGETDN = 0, KNIFEX = 0, KNIFEY = 0, KNIFEDIST = 0, KNIFESPD = 0;
    GO* kdTarget = nullptr;
    std::array<GO*, KnifeDart::MAX_KNIVES> kdKnife{};
    Clip KDKnifeSnd, KDGoverSnd;
};
