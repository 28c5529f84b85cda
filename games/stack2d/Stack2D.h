// "Vuzod Idarido" (game 8): a sliding bar is dropped onto a growing tower; what overhangs is cut away.
#pragma once

#include <array>
#include <cstdint>

#include "state/Basic.h"

class GO;

struct Stack2D {
    // ---- constants ----
    static constexpr int32_t N_S2BASE = 0;
    static constexpr int32_t N_S2BAR = 1;
    static constexpr int32_t S2_FLOORS = 1024;  // floors the tables hold, 0 to 1023
    // The landing that lays the last floor the tables hold completes the tower and ends the round.
    static constexpr int32_t S2_LASTFLOOR = S2_FLOORS - 1;

    // ---- state (the screen-size values come first, set at each entry) ----
    static float S2_BASEW, S2_BASEH, S2_BASEX, S2_BASEY, S2_BARY, S2_SPEEDX, S2_SPEEDY;
    static GO* s2Base;
    static GO* s2Bar;
    static std::array<int32_t, S2_FLOORS> s2BasesX, s2BasesW;
    static std::array<int32_t, 4 * S2_FLOORS> s2Window;
    static float s2BaseX, s2BaseY, s2BaseW, s2BaseH, s2BaseYmove;
    static Clip s2GoverSnd, s2PerfectSnd;
    static std::array<Clip, 3> s2LostPartSnd;
    static int32_t whiteImg;
    static int32_t _s_st;
    static float _s_y, _s_ystep, _s_h, _s_hstep;
    // Top edge of the top floor as s2Base shows it: the tower is drawn once and then scrolled, so each
    // frame costs only the rows that come into view.
    static float s2DrawnY;
    static bool s2Restack;  // the floors below the top one must be drawn again at the next scroll
    static void reset();    // the first values, run by the app's static initialisation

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
