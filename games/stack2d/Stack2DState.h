// The state of "Vuzod Idarido", every field once with its first value: a fresh one is a new game's.
#pragma once

#include <array>
#include <cstdint>

#include "games/stack2d/Stack2D.h"
#include "state/Basic.h"

struct Stack2DState {
    // the screen-size values first, set at each entry
    float S2_BASEW = 0, S2_BASEH = 0, S2_BASEX = 0, S2_BASEY = 0, S2_BARY = 0, S2_SPEEDX = 5, S2_SPEEDY = 0;
    GO* s2Base = nullptr;
    GO* s2Bar = nullptr;
    std::array<int32_t, Stack2D::S2_FLOORS> s2BasesX{}, s2BasesW{};
    std::array<int32_t, 4 * Stack2D::S2_FLOORS> s2Window{};
    float s2BaseX = 0, s2BaseY = 0, s2BaseW = 0, s2BaseH = 0, s2BaseYmove = 0;
    Clip s2GoverSnd, s2PerfectSnd;
    std::array<Clip, 3> s2LostPartSnd{};
    int32_t whiteImg = 0;
    int32_t _s_st = 0;
    float _s_y = 0, _s_ystep = 0, _s_h = 0, _s_hstep = 0;
    // Top edge of the top floor as s2Base shows it: the tower is drawn once and then scrolled, so each
    // frame costs only the rows that come into view.
    float s2DrawnY = 0;
    bool s2Restack = false;  // the floors below the top one must be drawn again at the next scroll
};
