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

    // engine::App
    void onCreate() override { onCreateStatic(); }
    void onStart() override;
    void onFrame() override { onFrameStatic(); }
    std::string describeState() override;
    engine::Vec2 logicalToPixel(float x, float y) override;

    static void reset();  // tests
};
