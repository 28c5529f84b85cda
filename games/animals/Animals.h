// "Dizi Vedered" (game 9): animal silhouettes in pairs, all but one; tap the animal that has no twin.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "state/Basic.h"

class GO;

struct Animals {
    // ---- constants ----
    static constexpr int32_t AR_TIMEBARH = 24;
    static constexpr int32_t AR_MINDIST = 80;
    static constexpr int32_t AR_ANIMDIF = 16;
    static constexpr int32_t AR_MAXANIM = 32;
    static constexpr int32_t AR_INITIALTIME = 60;
    static constexpr int32_t AR_MINIMUMTIME = 12;
    static constexpr int32_t AR_MAXDISCTIME = 48;
    static constexpr int32_t N_ARTIMEBAR = 0;
    static constexpr int32_t N_ARANIMALS = 1;

    // ---- state ----
    static std::array<std::string, 17> arNames;
    static Clip arGoverSnd;
    static std::array<Clip, AR_ANIMDIF> arAnimSnd;
    static std::array<int32_t, AR_ANIMDIF> arAnimImg;
    static GO* arTimeBar;
    static std::array<GO*, AR_MAXANIM> arAnim;
    static int32_t arTime;  // start of the set's 60 s; 0: no time limit
    static int32_t arMinDist;
    static int32_t arNdup;
    static std::array<int32_t, AR_MAXANIM> arHasPair;
    static int32_t firstTime;
    static int32_t sndNum;
    static int32_t sndTime;
    static void reset();  // the first values, run by the app's static initialisation

    // ---- hooks ----
    static void initAnimals();
    static void arLoadSounds();
    static void arLoadImages();
    static void arLoadViewers();
    static void startAnimals();
    static void timerAnimals();
    static void touchAnimals(int32_t tx, int32_t ty, int32_t ttype);

    // ---- helpers ----
    static void arInitLevel();
    static bool arAnimRandPos(int32_t i);
    static void arGameOver();
};
