// "Dizi Vedered" (game 9): animal silhouettes in pairs, all but one; tap the animal that has no twin.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "state/Basic.h"

class GO;
struct AnimalsState;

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

    static std::array<std::string, 17> arNames;  // the animals' file names

    // ---- state: its fields in games/animals/AnimalsState.h, which only this folder (and its tests) reads
    static AnimalsState state;
    static void reset();  // a fresh state, run by the app's static initialisation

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
