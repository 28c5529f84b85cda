// "Z Idevuzido Darad" (game 4): two copies of a grid of coloured tiles; find the one tile that differs.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "state/Basic.h"

class GO;

struct FindDiffSq {
    // ---- constants ----
    static constexpr float FD_BTHICK = 16.0f;
    static constexpr float FD_X1 = 16.0f;
    static constexpr float FD_Y1 = 80.0f;
    static constexpr uint32_t FD_BGFCOLOR = 0xE6E6E6FF;
    static constexpr int N_FDBOARD = 0;
    static constexpr int N_FDCIRCLE = 2;

    // ---- state ----
    static float FD_Y2;  // top of the lower board, set at each entry
    static GO* fdBoard;
    static GO* fdBoard2;
    static std::array<GO*, 8> fdCircle;
    static int fdNSq;
    static int fdNCo;
    static int fdNLi;
    static int fdDif;
    static int fdTime;  // 0 while the first level runs without a countdown
    static float fdRectw;
    static float fdRecth;
    static std::array<float, 6> fdDifC;
    static Clip FDCorrectSnd;
    static Clip FDGameOverSnd;
    static int sndNum;
    static int sndTime;
    // Cells that carry a shading mark, row-major, as large as the grid (also past 32 columns or rows).
    static std::vector<uint8_t> fdShade;
    static void reset();  // the first values, run by the app's static initialisation

    // ---- hooks ----
    static void initFindDiffSq();
    static void FDloadSounds();
    static void FDloadViewers();
    static void presFindDiffSq();
    static void startFindDiffSq();
    static void timerFindDiffSq();
    static void touchFindDiffSq(int32_t tx, int32_t ty, int32_t ttype);

    // ---- helpers ----
    static void fdInitLevel();
    static void fdGetRandomColor(float& r, float& g, float& b);
    static void fdBlockXY(float& x, float& y);
    static void fdGameOver();
};
