// "Vevido Dezored" (game 2): a trampoline under the finger keeps level n's n balls bouncing until each
// has made its bounces and faded out.
#pragma once

#include <array>
#include <cstdint>

#include "state/Basic.h"

class GO;
struct MasterJugglerState;

struct MasterJuggler {
    // ---- constants ----
    static constexpr int MAXBALLS = 32;
    static constexpr int32_t MJ_BALLSIZE = 30;
    static constexpr float MJ_BARW = 90;
    static constexpr float MJ_THROWDY = 45;     // balls leave from below the bar's top edge
    static constexpr float MJ_THROWSPEED = 12;  // in units of gheightf per frame
    static constexpr float MJ_GRAVITY = 0.2f;   // in units of gheightf per frame and frame
    static constexpr float MJ_KICK = 0.2f;      // extra upward speed at every bounce, same unit
    static constexpr float MJ_CATCHDY = 20;     // bounce window above and below the bar, same unit
    static constexpr float MJ_CATCHDX = 60;     // and to each side of the bar's centre
    static constexpr float MJ_WALL = 15;
    static constexpr float MJ_WALLFACTOR = -2.5f;
    static constexpr float MJ_FADE = 0.01f;
    static constexpr int32_t MJ_FANFAREMS = 600;
    static constexpr int32_t MJ_ADLEVEL = 4;  // from this level a level start may bring an ad
    static constexpr int32_t MJ_ADTIME = 30, MJ_ADCOUNT = 4;
    static constexpr uint32_t MJ_GROUNDCOLOR = 0x4C6666FF;
    static constexpr uint32_t MJ_DONECOLOR = 0x999999FF;

    // ---- its texts: their places in its row's `texts` (catalog/games.cpp), read with GameContext::text
    enum Text : int32_t { TOUCHSTART };

    // ---- state: its fields in games/masterjuggler/MasterJugglerState.h, which only this folder (and its
    // tests) reads
    static MasterJugglerState state;
    static void reset();  // a fresh state, run by the app's static initialisation

    // ---- hooks ----
    static void initMasterJuggler();
    static void MJloadSounds();
    static void MJloadImages();
    static void MJloadViewers();
    static void presMasterJuggler();
    static void closeMasterJuggler();
    static void startMasterJuggler();
    static void timerMasterJuggler();
    static void touchMasterJuggler(int32_t tx, int32_t ty, int32_t ttype);

    // ---- helpers ----
    static void textLevel();
    static void initLevel();
    static void newBall();
    static int32_t mjThrowFrame(int32_t level, int32_t k);  // level clock frame at which ball k leaves
    static void mjBounce(int i);
    static void mjLose(int i);
    static void mjWin();
};
