// "Vudi Di" (game 1): tilting moves a field of Post-it notes and viruses past a growing cluster of blocks.
#pragma once

#include <array>
#include <cstdint>

#include "engine/types.h"

class GO;
struct GrabGreenState;

struct GrabGreen {
    // ---- constants ----
    static constexpr int32_t BLOCKN = 256;
    static constexpr int32_t GREENN = 8;
    static constexpr int32_t REDN = 16;
    static constexpr int32_t GREENW = 24;
    static constexpr int32_t REDW = 24;
    static constexpr float GREENR = 16.97f;
    static constexpr float SPEED = 8.0f;
    static constexpr uint32_t REDC = 0xCC0000FF;
    static constexpr int32_t GG_ALARM = 256;
    static constexpr int32_t N_GGHELPBACK = 0;

    static constexpr int32_t GG_REDSIZE = 26;    // a virus is drawn a little larger than it touches
    static constexpr float GG_REDSPAWN = 144;    // new viruses keep this far from the starting block
    static constexpr float GG_NEAR = 48;         // closer than this a virus blinks and the alarm sounds
    static constexpr float GG_TILTMAX = 0.5f;    // tilt beyond this no longer adds speed
    static constexpr float GG_HELPON = 0.3f;     // a beginner tilting further sees the help
    static constexpr float GG_HELPOFF = 0.2f;    // and levelling the device below this hides it
    static constexpr int32_t GG_HELPBEST = 10;   // players with this best never see the help
    static constexpr int32_t GG_HELPBLOCKS = 3;  // nor do players who already hold more blocks
    static constexpr int32_t GG_RECORDMIN = 10;  // the record bell rings from this score on
    static constexpr uint32_t GG_SCORECOLOR = 0x668566FF;
    // Dim behind the field, yet 3:1 against the dark green (0x003B00 was 1.2:1, all but invisible).
    static constexpr uint32_t GG_HINTCOLOR = 0x608060FF;

    static const std::array<uint32_t, GREENN> PostItColor;

    // ---- its texts: their places in its row's `texts` (catalog/games.cpp), read with GameContext::text
    // (GAME1HELP4 to 7: the help over the field, how to hold the device and start)
    enum Text : int32_t { PAUSE, RESUME, GAME1HELP4, GAME1HELP5, GAME1HELP6, GAME1HELP7 };

    // ---- state: its fields in games/grabgreen/GrabGreenState.h, which only this folder (and its tests)
    // reads
    static GrabGreenState state;
    static void reset();  // a fresh state, run by the app's static initialisation

    // ---- hooks ----
    static void initGrabGreen();
    static void GGloadSounds();
    static void GGloadImages();
    static void GGloadViewers();
    static void presGrabGreen();
    static void startGrabGreen();
    static void timerGrabGreen();
    static void accelGrabGreen(engine::Vec3 acc);
    static void touchGrabGreen(int32_t tx, int32_t ty, int32_t ttype);
    static void closeGrabGreen();

    // ---- helpers ----
    static void newGreen(int32_t i);
    static void newRed(int32_t i);
    static void GGcopyBlock(int32_t i);
    static void GGplayScale();
    static int32_t GGscaleNote(int32_t n);  // the note (1 to 8) that block count n plays
    static void presOver();
    static bool ggHelpShowing();
    static void ggShowHelp();
    static void ggHideHelp();
    static void ggMoveItem(GO* o, float dx, float dy, float v);
};
