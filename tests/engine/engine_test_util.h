// Shared helpers of the engine tests: a headless runtime with a fixed clock and a recording app.
#pragma once

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/device.h"
#include "engine/input.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/texture.h"

namespace enginetest {

struct RecordingApp : engine::App {
    std::function<void()> frame;
    std::vector<engine::InputState> inputs;
    int frames = 0;
    void onStart() override {}
    void onFrame() override {
        inputs.push_back(engine::input());
        ++frames;
        if (frame) frame();
    }
    std::string describeState() override { return "frames=" + std::to_string(frames); }
    // 1 logical unit = 1 pixel, y from the top (like the app), converted to bottom-left pixels.
    engine::Vec2 logicalToPixel(float x, float y) override { return {x, static_cast<float>(height) - 1 - y}; }
    int height = 200;
};

inline std::string tempDir() {
    std::string d = "/tmp/vomble-engine-test-" + std::to_string(getpid());
    return d;
}

// 100 × 200 pixels; the camera shows 2 units vertically, so 100 pixels per unit.
inline engine::RunConfig headlessConfig(int w = 100, int h = 200) {
    engine::RunConfig c;
    c.headless = true;
    c.width = w;
    c.height = h;
    c.fixedDt = 0.02;
    c.dataDir = tempDir();
    return c;
}

inline engine::TexturePtr solidTexture(int w, int h, engine::Pixel p) {
    auto t = std::make_shared<engine::Texture>(w, h);
    t->fill(p);
    t->upload();
    return t;
}

inline bool near(engine::Pixel p, int r, int g, int b, int tol = 8) {
    return std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol;
}

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

}  // namespace enginetest
