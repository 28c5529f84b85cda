// "Raro Diz" (game 5): aim a ball from a launcher, bounce it off the walls and hit one of ten obstacles.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "state/Basic.h"

class GO;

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

    // ---- state (field geometry is set at each entry, once the screen size is known) ----
    static int32_t FIELDX2, FIELDY1, FIELDY2, MINX, MAXX, MINY, MAXY, BASEX, BASEY;
    static int32_t bwMult;
    static int32_t bwNBalls;
    static float bwDrawWay;
    static float bwScore;
    static int32_t bwFinOppo;
    static Clip BWThrowSnd, BWCollidSnd, BWLastSnd, BWLostSnd;
    static std::array<Clip, 3> BWWallSnd;
    static GO *bwField, *bwBase, *bwMyBall, *bwWay, *bwTxtSco;
    static std::array<GO*, NOPPOS> bwOppos;
    static std::vector<uint32_t> diamond;  // 11 x 11, stamped where the ball bounces
    static void reset();                   // the first values, run by the app's static initialisation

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
    // How many layouts the last bwPlaceOppos drew before one qualified (for measurements).
    static int32_t bwLayoutTries;
};
