// The whole app running in-process, headless, on the fixed frame clock (20 ms frames). Input goes
// through the real path: script commands become touches, then tConvertPosition and the state machine.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "display/GO.h"
#include "engine/ads.h"
#include "engine/device.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/storage.h"
#include "machine/Game.h"
#include "main/mainScript.h"
#include "state/GlobalVar.h"
#include "state/Settings.h"

class AppRun {
  public:
    // A fresh data directory per test unless one is given (to test restarts).
    explicit AppRun(std::string dataDir = {}, uint64_t seed = 1, int width = 450, int height = 975) {
        if (dataDir.empty()) {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            dataDir = (std::filesystem::temp_directory_path() /
                       ("vomble-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
                        std::to_string(::getpid())))
                          .string();
            std::filesystem::remove_all(dataDir);
            ownsDir_ = true;
        }
        std::filesystem::create_directories(dataDir);
        dataDir_ = dataDir;
        AppSettings::get() = AppSettings{};
        AppSettings::get().ads = "none";
        AppSettings::get().seed = static_cast<long long>(seed);
        engine::AdsOptions ads;
        ads.kind = engine::AdsKind::None;
        engine::setAdsOptions(ads);
        engine::RunConfig cfg;
        cfg.headless = true;
        cfg.width = width;
        cfg.height = height;
        cfg.fixedDt = 0.02;
        cfg.frames = 1LL << 40;  // tests decide when to stop
        cfg.dataDir = dataDir;
        cfg.assetRoot = VOMBLE_ASSET_DIR;
        cfg.lang = "en";
        // A run before this one in the same process leaves its scene objects behind; the app starts on an
        // empty scene, as a process of its own does.
        engine::Scene::get().clear();
        runtime_ = std::make_unique<engine::Runtime>(cfg);
        runtime_->setPrintSink([](const std::string&) {});
        runtime_->start(app_);
    }

    ~AppRun() {
        runtime_.reset();  // finishes the saves
        if (ownsDir_) std::filesystem::remove_all(dataDir_);
    }

    const std::string& dataDir() const { return dataDir_; }
    engine::Runtime& runtime() { return *runtime_; }

    void frames(int n) {
        for (int i = 0; i < n; ++i) runtime_->step();
    }
    // Script lines (see engine/script.h), played from the next frame on.
    void script(const std::string& text) { ASSERT_TRUE(runtime_->enqueueScript(text)) << text; }
    void tap(float x, float y) {
        script("tap " + std::to_string(x) + " " + std::to_string(y) + "\n");
        frames(2);
    }
    void key(const std::string& name) {
        script("key " + name + " down\n");
        frames(1);
        script("key " + name + " up\n");
        frames(1);
    }

    // Picks game n as the main menu would, then shows its game menu.
    void enterGameMenu(int32_t n) {
        for (int p = 1; p <= GlobalVar::LISTV; ++p)
            if (GlobalVar::gameOrd[p] == n) GlobalVar::gameP = p;
        GlobalVar::gameN = n;
        Game::gameOn();
        Game::setGameSt(Basic::GS_GAMENU);
        frames(1);
    }
    // From the game menu: a tap on Play, then the frames until the round is on.
    void play() {
        tap(GlobalVar::btPlay->x, GlobalVar::btPlay->y);
        frames(1);
    }

    bool shot(const std::string& file) { return runtime_->screenshot(file); }
    std::string state() { return app_.describeState(); }  // the line a script's `print` writes

  private:
    std::string dataDir_;
    bool ownsDir_ = false;
    mainScript app_;
    std::unique_ptr<engine::Runtime> runtime_;
};
