// A clean app state for unit tests: every static back to its first value, a 480-wide logical screen
// on a 450 x 975 pixel device, and recorders for the game hooks.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ads/Ads.h"
#include "display/GO.h"
#include "engine/device.h"
#include "engine/input.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/storage.h"
#include "machine/Game.h"
#include "main/mainScript.h"
#include "state/GlobalVar.h"

struct HookLog {
    static std::vector<std::string>& calls() {
        static std::vector<std::string> c;
        return c;
    }
    static void touch(int32_t x, int32_t y, int32_t t) {
        calls().push_back("touch " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(t));
    }
    static void key(int32_t k, int32_t t) {
        calls().push_back("key " + std::to_string(k) + " " + std::to_string(t));
    }
    static void timer() { calls().push_back("timer"); }
    static void start() { calls().push_back("start"); }
    static void accel(engine::Vec3 a) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "accel %.4f %.4f %.4f", a.x, a.y, a.z);
        calls().push_back(buf);
    }
};

class AppFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Scene::get().clear();
        GlobalVar::init();  // every static of the app back to its first value
        engine::mutableInput() = engine::InputState{};
        auto& d = engine::mutableDevice();
        d.screenWidth = 450;
        d.screenHeight = 975;
        d.safeArea = {0, 0, 450, 975};
        engine::mutableClock() = engine::FrameClock{};
        // The real shared objects, so screens entered by a test find what they draw on.
        engine::setAssetRoot(VOMBLE_ASSET_DIR);
        Basic::initScale();  // 450 x 975: 480 x (1026 + 14) logical units
        Basic::loadFonts();
        Basic::loadImages();
        Basic::loadViewers();
        engine::mutableClock().deltaTime = 0.02;
        HookLog::calls().clear();
        testGame = GameRow{};
    }

    // A game row of the test's own hooks, made the current game (set its hooks, then call this).
    GameRow testGame;
    void playTestGame() { GlobalVar::currentGame = &testGame; }

    // A button-like object: an empty GO with a box, shown.
    static GO* button(float x, float y, float w, float h) {
        GO* g = GO::_create();
        g->x = x;
        g->y = y;
        g->width = w;
        g->height = h;
        g->setVisible(true);
        return g;
    }

    static void frame() {
        mainScript::onFrameStatic();
        engine::mutableInput() = engine::InputState{};
    }
};
