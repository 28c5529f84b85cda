// "RI Voravo" (game 3): black and white blocks fall onto a base whose colour a tap switches.
#pragma once

#include <array>
#include <cstdint>

class GO;

struct BWReflex {
    // ---- constants ----
    static constexpr int32_t BLOCKH = 80;
    static constexpr int32_t MAXBLOCKS = 8;
    static constexpr int32_t N_BWRBASE = 0;
    static constexpr int32_t N_BWRBLOCK = 1;

    // ---- state ----
    static int32_t BASEH;  // set at each entry, once the screen size is known
    static GO* bwrBase;
    static std::array<GO*, MAXBLOCKS> bwrBlock;
    static int32_t brwColor;  // 0 black, 1 white; kept from round to round
    static double bwrSpeed;
    static double bwrMult;
    static int32_t whiteblkImg;
    static void reset();  // the first values, run by the app's static initialisation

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
