// The worst frames of a whole round of each game, headless on the fixed frame clock: the game picked on the
// main menu, its menu, Play, the round played by taps until it ends, and its game over until Play returns.
// Every frame counts, the ones that load, save or animate the end included.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/bench_app.h"
#include "machine/Game.h"
#include "state/GlobalVar.h"

namespace {

using G = GlobalVar;

void BM_RoundWorstFrame(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    bench::HeadlessApp& h = bench::HeadlessApp::get();
    std::vector<double> frames;
    int rounds = 0;
    for (auto _ : state) {
        h.toMainMenu();
        // The pick as the main menu's tap makes it, timed with the frame that shows it: the game loads its
        // pictures and sounds here.
        double appUs = 0;
        const auto t0 = bench::Clock::now();
        for (int p = 1; p <= 9; ++p)
            if (G::gameOrd[p] == n) G::gameP = p;
        G::gameN = n;
        Game::gameOn();
        Game::setGameSt(Basic::GS_GAMENU);
        const double pickUs = bench::microsSince(t0);
        frames.push_back(pickUs + h.timedFrame(&appUs));
        for (int i = 0; i < 5; ++i) frames.push_back(h.timedFrame(&appUs));
        G::gotoPlay = true;
        // Taps now and then, from the middle of the screen, until the round is over and Play is back.
        bool over = false;
        for (int f = 0; f < 6000; ++f) {
            if (f % 23 == 11 && !over)
                h.runtime().enqueueScript("tap " + std::to_string(G::GameWidth / 2) + " " +
                                          std::to_string(G::GameHeight * 0.6f) + "\n");
            frames.push_back(h.timedFrame(&appUs));
            if (G::gameOver) over = true;
            if (over && G::btPlay->isVisible() && f > 10) break;
        }
        rounds += over;
        for (int i = 0; i < 30; ++i) frames.push_back(h.timedFrame(&appUs));
    }
    std::sort(frames.begin(), frames.end());
    state.counters["frame_max_us"] = frames.back();
    state.counters["frame_p99_us"] = frames[frames.size() * 99 / 100];
    state.counters["frame_median_us"] = frames[frames.size() / 2];
    state.counters["over_8ms"] =
        static_cast<double>(std::count_if(frames.begin(), frames.end(), [](double us) { return us > 8000; }));
    state.counters["rounds_over"] = rounds;
    state.counters["frames"] = static_cast<double>(frames.size());
}
BENCHMARK(BM_RoundWorstFrame)->DenseRange(1, 9)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);

}  // namespace
