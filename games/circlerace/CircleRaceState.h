// The state of "Vavo Zir", every field once with its first value: a fresh one is a new game's.
#pragma once

#include <array>
#include <cstdint>

#include "games/circlerace/CircleRace.h"
#include "state/Basic.h"

struct CircleRaceState {
    // the geometry, from the logical screen size
    float CIRC1R = 0, CIRC1X = 0, CIRC1Y = 0, CIRC2R = 0, CIRC2X = 0, CIRC2Y = 0;
    GO *crBoard = nullptr, *crBoard2 = nullptr, *crMyBall = nullptr, *crPedalL = nullptr, *crPedalR = nullptr,
       *crFlag = nullptr;
    std::array<GO*, CircleRace::CRMAXENEM> crEnem{};
    float crSpeed = CircleRace::SPEED2;
    int32_t crEnemN = 0;
    int32_t crNearTime = 0;
    Clip CRNewLapSnd, CRPassNearSnd, CRGoverSnd;
    int32_t btPedalImg = 0, xadrezImg = 0, ballImg = 0;
};
