// "Raro Diz" (game 5): aim a ball from a launcher, bounce it off the walls and hit one of ten obstacles.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "state/Basic.h"

class GO;
struct BestWayState;

struct BestWay {
    // ---- constants ----
    static constexpr int32_t BASER = 40;
    static constexpr int32_t NOPPOS = 10;
    static constexpr int32_t MYBALLR = 16;
    static constexpr int32_t BALLSPD = 6;
    static constexpr int32_t NBALLS = 5;
    static constexpr int32_t FIELDH = 560;
    static constexpr int32_t FIELDX1 = 0;
    static constexpr int32_t N_FIELD = 0;
    static constexpr int32_t N_BASE = 1;
    static constexpr int32_t N_MYBALL = 2;
    static constexpr int32_t N_WAY = 3;
    static constexpr int32_t N_TXTSCO = 4;
    static constexpr int32_t N_OPPOS = 5;
    // Whole-degree shots the layout check tries, and the value one of them must beat.
    static constexpr int32_t BW_ANGLE_MIN = -160, BW_ANGLE_MAX = -20;
    static constexpr int32_t BW_MIN_VALUE = 700;

    static std::vector<uint32_t> diamond;  // 11 x 11, stamped where the ball bounces

    // ---- its texts: their places in its row's `texts` (catalog/games.cpp), read with GameContext::text
    enum Text : int32_t { BALLS, LASTBALL };  // BALLS follows the number of balls and a blank

    // ---- state: its fields in games/bestway/BestWayState.h, which only this folder (and its tests) reads
    static BestWayState state;
    static void reset();  // a fresh state, run by the app's static initialisation

    // ---- hooks ----
    static void initBestWay();
    static void bwLoadSounds();
    static void bwLoadViewers();
    static void startBestWay();
    static void timerBestWay();
    static void touchBestWay(int32_t tx, int32_t ty, int32_t ttype);

    // ---- helpers ----
    static void bwInitOppos();
    // Places the ten obstacles again and again until bwCheckOppos accepts the layout.
    static void bwPlaceOppos();
    static int32_t bwCheckOppos();
    static uint32_t bwGetRandomColor();
    static void bwGameOver();
    // The aim of a touch point, in radians, kept between -160 and -20 degrees.
    static float bwAimAngle(int32_t tx, int32_t ty);
    // Value n x m that the layout check gives the shot at a whole-degree angle; 0 when it misses.
    static int32_t bwShotValue(int32_t deg);
};
