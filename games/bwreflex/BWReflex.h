// "RI Voravo" (game 3): black and white blocks fall onto a base whose colour a tap switches.
#pragma once

#include <array>
#include <cstdint>

class GO;
struct BWReflexState;

struct BWReflex {
    // ---- constants ----
    static constexpr int32_t BLOCKH = 80;
    static constexpr int32_t MAXBLOCKS = 8;
    static constexpr int32_t N_BWRBASE = 0;
    static constexpr int32_t N_BWRBLOCK = 1;

    // ---- its texts: their places in its row's `texts` (catalog/games.cpp), read with GameContext::text
    enum Text : int32_t { WHITE, BLACK };

    // ---- state: its fields in games/bwreflex/BWReflexState.h, which only this folder (and its tests) reads
    static BWReflexState state;
    static void reset();  // a fresh state, run by the app's static initialisation

    // ---- hooks ----
    static void initBWReflex();
    static void BWRloadImages();
    static void BWRloadViewers();
    static void presBWReflex();
    static void startBWReflex();
    static void timerBWReflex();
    static void touchBWReflex(int32_t tx, int32_t ty, int32_t ttype);
    static void keybtBWReflex(int32_t k, int32_t ktype);

    // ---- helpers ----
    static void brwSetColor();
    static void brwNewBlock();
};
