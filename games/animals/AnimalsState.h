// The state of "Dizi Vedered", every field once with its first value: a fresh one is a new game's.
#pragma once

#include <array>
#include <cstdint>

#include "games/animals/Animals.h"
#include "state/Basic.h"

struct AnimalsState {
    Clip arGoverSnd;
    std::array<Clip, Animals::AR_ANIMDIF> arAnimSnd{};
    std::array<int32_t, Animals::AR_ANIMDIF> arAnimImg{};
    GO* arTimeBar = nullptr;
    std::array<GO*, Animals::AR_MAXANIM> arAnim{};
    int32_t arTime = 0;  // start of the set's 60 s; 0: no time limit
    int32_t arMinDist = Animals::AR_MINDIST;
    int32_t arNdup = 0;
    std::array<int32_t, Animals::AR_MAXANIM> arHasPair{};
    int32_t firstTime = 1;
    int32_t sndNum = 0;  // which of GameContext::FDTicTacSnd ticks next
    int32_t sndTime = 0;
};
