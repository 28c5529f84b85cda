// "Vuzod Idarido" (game 8): a sliding bar is dropped onto a growing tower; what overhangs is cut away.
#pragma once

#include <array>
#include <cstdint>

#include "state/Basic.h"

class GO;
struct Stack2DState;

struct Stack2D {
    // ---- constants ----
    static constexpr int32_t N_S2BASE = 0;
    static constexpr int32_t N_S2BAR = 1;
    static constexpr int32_t S2_FLOORS = 1024;  // floors the tables hold, 0 to 1023
    // The landing that lays the last floor the tables hold completes the tower and ends the round.
    static constexpr int32_t S2_LASTFLOOR = S2_FLOORS - 1;

    // ---- state: its fields in games/stack2d/Stack2DState.h, which only this folder (and its tests) reads
    static Stack2DState state;
    static void reset();  // a fresh state, run by the app's static initialisation

    // ---- hooks ----
    static void initStack2D();
    static void s2LoadSounds();
    static void s2LoadImages();
    static void s2LoadViewers();
    static void presStack2D();
    static void startStack2D();
    static void timerStack2D();
    static void touchStack2D(int32_t tx, int32_t ty, int32_t ttype);
    static void keybtStack2D(int32_t k, int32_t ktype);

    // ---- helpers ----
    static void s2NewBar();
    static void s2OldBars();
    static void s2OldBarsMove();
    static void s2End(int32_t stval);
    static void s2GameOver();
    static void s2DrawFloor(int32_t k, float t, float h);
    static void s2ScrollTower(float y);
    static void s2DrawTower(int32_t top, float y, float from, float to);
};
