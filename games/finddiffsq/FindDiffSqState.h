// The state of "Z Idevuzido Darad", every field once with its first value: a fresh one is a new game's.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "games/finddiffsq/FindDiffSq.h"
#include "state/Basic.h"

struct FindDiffSqState {
    float FD_Y2 = 0;  // top of the lower board, set at each entry
    GO* fdBoard = nullptr;
    GO* fdBoard2 = nullptr;
    std::array<GO*, 8> fdCircle{};
    int fdNSq = 0;
    int fdNCo = 0;
    int fdNLi = 0;
    int fdDif = 0;
    int fdTime = 0;  // 0 while the first level runs without a countdown
    float fdRectw = 0;
    float fdRecth = 0;
    std::array<float, 6> fdDifC{};
    Clip FDCorrectSnd;
    Clip FDGameOverSnd;
    int sndNum = 0;  // which of GameContext::FDTicTacSnd ticks next
    int sndTime = 0;
    // Cells that carry a shading mark, row-major, as large as the grid (also past 32 columns or rows).
    std::vector<uint8_t> fdShade;
};
