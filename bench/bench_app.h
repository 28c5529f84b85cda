// The whole app running in-process for benchmarks, headless (450 x 975 unless VOMBLE_BENCH_SCREEN says
// otherwise) on the fixed frame clock, with the app's own work per frame timed apart from the whole frame.
// One instance per process: SDL starts once.
#pragma once

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/GO.h"
#include "engine/ads.h"
#include "engine/device.h"
#include "engine/runtime.h"
#include "machine/Game.h"
#include "main/mainScript.h"
#include "screens/Player.h"
#include "state/GlobalVar.h"
#include "state/Settings.h"

extern char** environ;

namespace bench {

using Clock = std::chrono::steady_clock;

inline double microsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// ---- child processes: a figure of a fresh process comes from this program started again -------------

// Starts args[0] with its standard output on outFd (kept when negative); -1 when it cannot start.
inline pid_t spawn(const std::vector<std::string>& args, int outFd) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (outFd >= 0) posix_spawn_file_actions_adddup2(&fa, outFd, STDOUT_FILENO);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// Runs a child to its end; its standard output in `out`. False unless it started and exited with 0.
inline bool runChild(const std::vector<std::string>& args, std::string& out) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t pid = spawn(args, fds[1]);
    close(fds[1]);
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    return pid >= 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// CPU time of the calling thread so far.
inline double threadCpuUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Minor page faults of this process so far: pages touched for the first time.
inline long minorFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

inline std::string selfPath() {
    char self[4096] = {};
    return readlink("/proc/self/exe", self, sizeof self - 1) > 0 ? self : "";
}

// The child of BM_RoundWorstFrameFresh: `vomble_bench --vomble-fresh-round N` plays game N's round as the
// first thing after the main menu and prints its figures (rounds_bench.cpp).
constexpr const char* kFreshRoundRun = "--vomble-fresh-round";
int freshRoundRun(int game);

// mainScript with its onFrame timed: the app's own work of the frame.
struct TimedApp : mainScript {
    double lastAppUs = 0;
    void onFrame() override {
        const auto t0 = Clock::now();
        mainScript::onFrameStatic();
        lastAppUs = microsSince(t0);
    }
};

// The simulated screen: VOMBLE_BENCH_SCREEN=WxH (480x1040 draws at 1:1), 450 x 975 by default.
inline void screenSize(int& w, int& h) {
    w = 450;
    h = 975;
    if (const char* s = std::getenv("VOMBLE_BENCH_SCREEN")) {
        int sw = 0, sh = 0;
        if (std::sscanf(s, "%dx%d", &sw, &sh) == 2 && sw > 0 && sh > 0) w = sw, h = sh;
    }
}

class HeadlessApp {
  public:
    static HeadlessApp& get() {
        static HeadlessApp h;
        return h;
    }

    engine::Runtime& runtime() { return *runtime_; }
    TimedApp& app() { return app_; }

    void frames(int n) {
        for (int i = 0; i < n; ++i) runtime_->step();
    }
    // A whole frame; returns its duration and leaves the app's part in appUs.
    double timedFrame(double* appUs) {
        const auto t0 = Clock::now();
        runtime_->step();
        const double us = microsSince(t0);
        *appUs = app_.lastAppUs;
        return us;
    }

    // From wherever the app is back to the main menu, as Back would go.
    void toMainMenu() {
        if (GlobalVar::gameSt == Basic::GS_NICK) Player::finishPlayer();
        if (GlobalVar::gameSt == Basic::GS_GAME || GlobalVar::gameSt == Basic::GS_RANK)
            Game::setGameSt(Basic::GS_GAMENU);
        if (GlobalVar::gameSt == Basic::GS_GAMENU) Game::gameOff();
        if (GlobalVar::gameSt != Basic::GS_MENU) Game::setGameSt(Basic::GS_MENU);
        frames(2);
    }
    // Picks game n as the main menu does and shows its game menu.
    void enterGameMenu(int32_t n) {
        toMainMenu();
        for (int p = 1; p <= GlobalVar::LISTV; ++p)
            if (GlobalVar::gameOrd[p] == n) GlobalVar::gameP = p;
        GlobalVar::gameN = n;
        Game::gameOn();
        Game::setGameSt(Basic::GS_GAMENU);
        frames(2);
    }
    // From the game menu: Play, as its button asks for it, then the frames until the round is on.
    void play() {
        GlobalVar::gotoPlay = true;
        frames(2);
    }

    // The configuration every benchmark runs the app with.
    static engine::RunConfig config() {
        engine::RunConfig cfg;
        cfg.headless = true;
        screenSize(cfg.width, cfg.height);
        cfg.fixedDt = 0.02;
        cfg.frames = 1LL << 40;
        cfg.assetRoot = VOMBLE_ASSET_DIR;
        cfg.dataDir = "/tmp/vomble-bench";
        cfg.lang = "en";
        return cfg;
    }
    static void settings() {
        AppSettings::get() = AppSettings{};
        AppSettings::get().ads = "none";
        AppSettings::get().seed = 7;
        engine::AdsOptions ads;
        ads.kind = engine::AdsKind::None;
        engine::setAdsOptions(ads);
    }

  private:
    HeadlessApp() {
        settings();
        runtime_ = std::make_unique<engine::Runtime>(config());
        runtime_->setPrintSink([](const std::string&) {});
        runtime_->start(app_);
        frames(2);
    }
    TimedApp app_;
    std::unique_ptr<engine::Runtime> runtime_;
};

// Median and worst of per-frame samples, as counters of the benchmark (microseconds).
inline void report(benchmark::State& state, std::vector<double> frame, std::vector<double> app) {
    auto put = [&](std::vector<double>& v, const std::string& name) {
        if (v.empty()) return;
        std::sort(v.begin(), v.end());
        state.counters[name + "_median_us"] = v[v.size() / 2];
        state.counters[name + "_max_us"] = v.back();
    };
    put(frame, "frame");
    put(app, "app");
}

// Runs the benchmark's frames in a state: `enter` brings it once, `keep` (untimed, before every frame)
// restores it when the game has moved on, so every timed frame shows the state asked for.
inline void measureState(benchmark::State& state, const std::string& name, const std::function<void()>& enter,
                         const std::function<void()>& keep = {}) {
    HeadlessApp& h = HeadlessApp::get();
    enter();
    // VOMBLE_BENCH_SHOTS=DIR: a picture of each state, to see that the benchmark shows what it says.
    if (const char* dir = std::getenv("VOMBLE_BENCH_SHOTS")) {
        h.frames(1);
        h.runtime().screenshot(std::string(dir) + "/" + name + ".png");
    }
    std::vector<double> frame, app;
    for (auto _ : state) {
        if (keep) {
            state.PauseTiming();
            keep();
            state.ResumeTiming();
        }
        double appUs = 0;
        frame.push_back(h.timedFrame(&appUs));
        app.push_back(appUs);
    }
    if (const char* dir = std::getenv("VOMBLE_BENCH_SHOTS"))
        h.runtime().screenshot(std::string(dir) + "/" + name + "-end.png");
    report(state, std::move(frame), std::move(app));
}

}  // namespace bench
