// "Vavo Zir" (game 7): a ball on the upper of two crossing tracks dodges enemy balls on the lower one,
// braking or accelerating with two pedals.
#pragma once

#include <array>
#include <cstdint>

#include "state/Basic.h"

class GO;
struct CircleRaceState;

struct CircleRace {
    // ---- constants ----
    static constexpr float CIRCT = 6;
    static constexpr float SPEED1 = 0.01005309633910656f;   // brake: a lap in 12.5 s at 50 steps/s
    static constexpr float SPEED2 = 0.025132741779088974f;  // normal: 5 s
    static constexpr float SPEED3 = 0.06283185631036758f;   // accelerator: 2 s
    static constexpr float MYBALLR1 = 30, MYBALLR2 = 24, MYBALLR3 = 18;
    static constexpr float ENEMR = 24;
    static constexpr uint32_t CPEDALLOFF = 0x006666FF, CPEDALROFF = 0x006666FF;
    static constexpr uint32_t CPEDALLON = 0x00FFFFFF, CPEDALRON = 0x00FFFFFF;
    static constexpr int32_t CRMAXENEM = 8;
    static constexpr int32_t N_CRBOARD = 0, N_CRBOARD2 = 1, N_CRMYBALL = 2, N_CRPEDALL = 3, N_CRPEDALR = 4,
                             N_CRFLAG = 5, N_CRENEM = 6;
    static constexpr float TWO_PI = 6.2831855f;
    static constexpr std::array<int32_t, CRMAXENEM> crNewPos = {1, 3, 8, 17, 31, 51, 78, 113};

    // ---- state: its fields in games/circlerace/CircleRaceState.h, which only this folder (and its tests)
    // reads
    static CircleRaceState state;
    static void reset();  // a fresh state, run by the app's static initialisation

    // ---- hooks ----
    static void initCircleRace();
    static void crLoadSounds();
    static void crLoadImages();
    static void crLoadViewers();
    static void presCircleRace();
    static void startCircleRace();
    static void timerCircleRace();
    static void touchCircleRace(int32_t tx, int32_t ty, int32_t ttype);
    static void keybtCircleRace(int32_t k, int32_t ktype);

    // ---- helpers ----
    static void crNewEnem();
    static void crPedalOff();
    static void crPedalColorOff();
    static void crGameOver();
    static void crPlace(GO* ball, float angle, float cx, float cy, float r);
};
