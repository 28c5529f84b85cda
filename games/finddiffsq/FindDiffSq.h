// "Z Idevuzido Darad" (game 4): two copies of a grid of coloured tiles; find the one tile that differs.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "state/Basic.h"

class GO;
struct FindDiffSqState;

struct FindDiffSq {
    // ---- constants ----
    static constexpr float FD_BTHICK = 16.0f;
    static constexpr float FD_X1 = 16.0f;
    static constexpr float FD_Y1 = 80.0f;
    static constexpr uint32_t FD_BGFCOLOR = 0xE6E6E6FF;
    static constexpr int N_FDBOARD = 0;
    static constexpr int N_FDCIRCLE = 2;

    // ---- its texts: their places in its row's `texts` (catalog/games.cpp), read with GameContext::text
    enum Text : int32_t { DIFBLOCK };

    // ---- state: its fields in games/finddiffsq/FindDiffSqState.h, which only this folder (and its tests)
    // reads
    static FindDiffSqState state;
    static void reset();  // a fresh state, run by the app's static initialisation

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
