// mainScript: the one scene behaviour. Start-up in a fixed order, then each frame turns touches, mouse,
// keys and tilt into calls of the state machine, advances the clocks and runs the three timers.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/input.h"
#include "engine/runtime.h"

struct mainScript : engine::App {
    static const std::array<engine::Key, 21> keyCodes;
    static const std::array<int32_t, 21> buttons;
    static int32_t tx0, ty0;

    static void onCreateStatic();
    static void onStartStatic();
    static void onFrameStatic();
    static void tConvertPosition(int32_t& tx, int32_t& ty);
    static void touchConversion(int32_t tx, int32_t ty, int32_t type);

    // A frame in three parts, so that a recorded round is played through the same code as a live one:
    // the time step from the frame clock, then each input as the state machine receives it (logical
    // units), then the clocks and timers.
    static void beginFrame();
    static void touchInput(int32_t type, int32_t tx, int32_t ty);  // Basic::TAP_*
    static void buttonInput(bool down, int32_t button);            // Basic::BUT_*
    static void tiltInput(engine::Vec3 acc);                       // quantised here; the game's hook
    static void endFrame();

    // engine::App
    void onCreate() override { onCreateStatic(); }
    void onStart() override;
    void onFrame() override { onFrameStatic(); }
    std::string describeState() override;
    engine::Vec2 logicalToPixel(float x, float y) override;

    static void reset();  // tests
};
