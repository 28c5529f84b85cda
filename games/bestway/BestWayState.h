// The state of "Raro Diz", every field once with its first value: a fresh one is a new game's.
#pragma once

#include <array>
#include <cstdint>

#include "games/bestway/BestWay.h"
#include "state/Basic.h"

struct BestWayState {
    // the field's geometry, set at each entry once the screen size is known
    int32_t FIELDX2 = 0, FIELDY1 = 0, FIELDY2 = 0, MINX = 0, MAXX = 0, MINY = 0, MAXY = 0, BASEX = 0,
            BASEY = 0;
    int32_t bwMult = 1;
    int32_t bwNBalls = BestWay::NBALLS;
    float bwDrawWay = 0;
    float bwScore = 0;
    int32_t bwFinOppo = 0;
    Clip BWThrowSnd, BWCollidSnd, BWLastSnd, BWLostSnd;
    std::array<Clip, 3> BWWallSnd{};
    GO *bwField = nullptr, *bwBase = nullptr, *bwMyBall = nullptr, *bwWay = nullptr, *bwTxtSco = nullptr;
    std::array<GO*, BestWay::NOPPOS> bwOppos{};
    int32_t bwLayoutTries = 0;  // how many layouts the last bwPlaceOppos drew before one qualified
};
