// Real processes: the vomble binary from process start to its first presented main-menu frame, and the
// main menu's first frames in a fresh process (scripts/bench-frames measures the binary's peak memory).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_app.h"

namespace {

constexpr const char* kFreshMenuRun = "--vomble-fresh-menu";
constexpr int kFreshFrames = 150;

// Start to the first presented frame: the script prints at frame 1, so the line comes right after
// frame 0 reached the screen; and the whole process, to its exit after `quit` at frame 1. Beside it, in
// turn with it, the same two times of SDL's floor (tools/sdlfloor with 0 frames: the window opened and
// one frame presented), at the same size.
struct Timings {
    double firstMs = 0, wholeMs = 0;
};
bool timeProcess(const std::vector<std::string>& args, Timings& t) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const auto t0 = bench::Clock::now();
    const pid_t pid = bench::spawn(args, fds[1]);
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return false;
    }
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') {
    }
    t.firstMs = bench::microsSince(t0) / 1000;
    while (read(fds[0], &c, 1) == 1) {
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    t.wholeMs = bench::microsSince(t0) / 1000;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_StartupToFirstFrame(benchmark::State& state) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vomble-bench-startup";
    std::filesystem::create_directories(dir);
    const std::string script = (dir / "first.txt").string();
    std::ofstream(script) << "wait 1\nprint\nquit\n";
    int w = 0, h = 0;
    bench::screenSize(w, h);
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    // VOMBLE_BENCH_VOMBLE=PATH: another build's binary, to set two builds side by side.
    const char* other = std::getenv("VOMBLE_BENCH_VOMBLE");
    const std::string vomble = other ? other : VOMBLE_BINARY;
    std::vector<double> first, whole, floorFirst, floorWhole;
    for (auto _ : state) {
        Timings app, sdl;
        if (!timeProcess({VOMBLE_SDL_FLOOR, size, "0"}, sdl)) {
            state.SkipWithError("SDL's floor failed");
            return;
        }
        if (!timeProcess(
                {vomble, "--headless", "--ads", "none", "--fixed-dt", "0.02", "--window", size, "--data-dir",
                 (dir / "data").string(), "--assets", VOMBLE_ASSET_DIR, "--script", script},
                app)) {
            state.SkipWithError("vomble failed");
            return;
        }
        first.push_back(app.firstMs);
        whole.push_back(app.wholeMs);
        floorFirst.push_back(sdl.firstMs);
        floorWhole.push_back(sdl.wholeMs);
    }
    auto median = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["first_frame_median_ms"] = median(first);
    state.counters["first_frame_max_ms"] = first.back();
    state.counters["whole_run_median_ms"] = median(whole);
    state.counters["floor_first_median_ms"] = median(floorFirst);
    state.counters["floor_whole_median_ms"] = median(floorWhole);
    state.counters["first_x_floor"] = median(first) / median(floorFirst);
    state.counters["whole_x_floor"] = median(whole) / median(floorWhole);
}
BENCHMARK(BM_StartupToFirstFrame)->Iterations(20)->Repetitions(1)->Unit(benchmark::kMillisecond);

// The main menu's frames in a fresh process, where every label is rendered for the first time: this
// program again as a child that times the start and its first frames and prints them.
void BM_MainMenuFreshProcess(benchmark::State& state) {
    const std::string self = bench::selfPath();
    std::vector<double> first, worst, median;
    for (auto _ : state) {
        std::string out;
        if (!bench::runChild({self, kFreshMenuRun}, out)) {
            state.SkipWithError("the child failed");
            return;
        }
        double f = 0, w = 0, m = 0;
        if (std::sscanf(out.c_str(), "first %lf worst %lf median %lf", &f, &w, &m) != 3) {
            state.SkipWithError("no figures from the child");
            return;
        }
        first.push_back(f);
        worst.push_back(w);
        median.push_back(m);
    }
    auto mid = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["first_frame_us"] = mid(first);
    state.counters["frame_max_us"] = mid(worst);
    state.counters["frame_median_us"] = mid(median);
}
BENCHMARK(BM_MainMenuFreshProcess)->Iterations(5)->Repetitions(1)->Unit(benchmark::kMillisecond);

int freshMenuRun() {
    bench::HeadlessApp::settings();
    engine::Runtime runtime(bench::HeadlessApp::config());
    if (!runtime.ok()) return 1;
    runtime.setPrintSink([](const std::string&) {});
    bench::TimedApp app;
    runtime.start(app);
    std::vector<double> us;
    for (int i = 0; i < kFreshFrames; ++i) {
        const auto t0 = bench::Clock::now();
        runtime.step();
        us.push_back(bench::microsSince(t0));
    }
    // The first frame is part of the start-up; the worst is of the frames after it.
    const double first = us.front();
    us.erase(us.begin());
    std::sort(us.begin(), us.end());
    std::printf("first %.1f worst %.1f median %.1f\n", first, us.back(), us[us.size() / 2]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], kFreshMenuRun) == 0) return freshMenuRun();
    if (argc > 2 && std::strcmp(argv[1], bench::kFreshRoundRun) == 0)
        return bench::freshRoundRun(std::atoi(argv[2]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
