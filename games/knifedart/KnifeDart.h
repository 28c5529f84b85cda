// "Dizov Azoz" (game 6): throw spikes into a turning disc without hitting one already stuck in it.
#pragma once

#include <array>
#include <cstdint>

#include "state/Basic.h"

class GO;
struct KnifeDartState;

struct KnifeDart {
    // ---- constants ----
    static constexpr int32_t TARGETR = 120;
    static constexpr float TARGETSPD = 0.031415928f;  // per frame unit: a quarter turn per second
    static constexpr int32_t KNIFEW = 80;
    static constexpr int32_t KNIFEH = 8;
    static constexpr int32_t KNIFEDY = 8;
    static constexpr int32_t MAX_KNIVES = 64;
    static constexpr int32_t N_KDTARGET = 0;
    static constexpr int32_t N_KDKNIFE = 1;
    // Centre of a stuck spike from the disc's centre: its tip lies KNIFEDY inside the rim.
    static constexpr int32_t KD_STUCKR = TARGETR + KNIFEW / 2 - KNIFEDY;
    static constexpr uint32_t KD_HITCOLOR = 0xFF0044FF;
    static constexpr float KD_STICKSLACK = 0.01f;  // rounding allowance of the flight, in logical units

    // ---- state: its fields in games/knifedart/KnifeDartState.h, which only this folder (and its tests)
    // reads
    static KnifeDartState state;
    static void reset();  // a fresh state, run by the app's static initialisation

    // ---- hooks ----
    static void initKnifeDart();
    static void kdLoadSounds();
    static void kdLoadViewers();
    static void startKnifeDart();
    static void timerKnifeDart();
    static void touchKnifeDart(int32_t tx, int32_t ty, int32_t ttype);
    static void keybtKnifeDart(int32_t k, int32_t ktype);

    // ---- helpers ----
    static void kdNewKnife();
    static void kdGameOver();
    // The round after the last spike has stuck: every spike is in the disc, nothing is left to throw.
    static void kdDiscFull();
    // Whether a flying spike entering now would meet stuck spike i.
    static bool kdBlocks(int32_t i);
};
