// Frames of a state reached by an input script, for the comparison with the browser build
// (scripts/bench-web): VOMBLE_BENCH_SCRIPT names the script, VOMBLE_BENCH_SKIP the frames it takes to
// reach the state, VOMBLE_BENCH_FRAMES how many frames are timed then. Registered only when asked for.
#include <fstream>
#include <sstream>

#include "bench_app.h"

namespace {

void BM_ScriptedFrames(benchmark::State& state, std::string script, int skip) {
    bench::HeadlessApp& h = bench::HeadlessApp::get();
    if (!h.runtime().enqueueScript(script)) {
        state.SkipWithError("VOMBLE_BENCH_SCRIPT does not parse");
        return;
    }
    h.frames(skip);
    std::vector<double> frame, app;
    for (auto _ : state) {
        double appUs = 0;
        frame.push_back(h.timedFrame(&appUs));
        app.push_back(appUs);
    }
    if (const char* dir = std::getenv("VOMBLE_BENCH_SHOTS"))
        h.runtime().screenshot(std::string(dir) + "/scripted.png");
    bench::report(state, std::move(frame), std::move(app));
}

const bool registered = [] {
    const char* file = std::getenv("VOMBLE_BENCH_SCRIPT");
    if (!file) return false;
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const int skip = std::atoi(std::getenv("VOMBLE_BENCH_SKIP") ? std::getenv("VOMBLE_BENCH_SKIP") : "0");
    const int frames =
        std::atoi(std::getenv("VOMBLE_BENCH_FRAMES") ? std::getenv("VOMBLE_BENCH_FRAMES") : "300");
    benchmark::RegisterBenchmark("BM_ScriptedFrames", BM_ScriptedFrames, text.str(), skip)
        ->Iterations(frames)
        ->Repetitions(1)
        ->Unit(benchmark::kMicrosecond);
    return true;
}();

}  // namespace
