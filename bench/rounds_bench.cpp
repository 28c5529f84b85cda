// The worst frames of a whole round of each game, headless on the fixed frame clock: the game picked on the
// main menu, its menu, Play, the round played by taps until it ends, and its game over until Play returns.
// Every frame counts, the ones that load, save or animate the end included. Measured twice: each game
// first picked in a fresh process, as a player meets it (BM_RoundWorstFrameFresh, the figure that counts),
// and the nine one after another in one process (BM_RoundWorstFrame, where earlier games warmed it).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_app.h"
#include "catalog/games.h"
#include "display/GO.h"
#include "games/GameTable.h"
#include "machine/Game.h"
#include "state/GlobalVar.h"

namespace {

using G = GlobalVar;

// How long the main menu shows before a fresh process's pick: about as long as a finger takes to reach an
// icon. Its frames run uncapped, as the app runs them.
constexpr double kMenuUs = 500'000;

struct Round {
    std::vector<double> frames;  // every frame from the press on the icon
    bool over = false;
    long pickFaults = 0;   // pages the process touched for the first time in the pick's frame
    double pickUs = 0;     // the pick's frame
    double pickCpuUs = 0;  // the main thread's CPU time in it: the rest it waited or was not running
};

// Frames a finger rests on an icon in a tap: about 100 ms.
constexpr int kHeldFrames = 5;

// The frame of the release that picks the game, with the game's loading of its pictures and sounds in
// it. Apart, so that a profiler can look at it alone
// (valgrind --tool=callgrind --toggle-collect='*pickAndShow*').
[[gnu::noinline]] double pickAndShow(bench::HeadlessApp& h, const std::string& up, long* faults = nullptr,
                                     double* cpuUs = nullptr) {
    double appUs = 0;
    const long f0 = bench::minorFaults();
    const double c0 = bench::threadCpuUs();
    h.runtime().enqueueScript(up);
    const double us = h.timedFrame(&appUs);
    if (faults) *faults = bench::minorFaults() - f0;
    if (cpuUs) *cpuUs = bench::threadCpuUs() - c0;
    return us;
}

Round playRound(bench::HeadlessApp& h, int32_t n) {
    Round r;
    double appUs = 0;
    // A tap on the game's icon on the main menu, through the real input path: pressed for a few frames,
    // then released.
    const GO* icon = nullptr;
    for (int p = 1; p <= G::LISTV; ++p)
        if (G::gameOrd[p] == n) icon = G::LGame[p - 1];
    const std::string at =
        std::to_string(static_cast<int>(icon->x)) + " " + std::to_string(static_cast<int>(icon->y));
    h.runtime().enqueueScript("down " + at + "\n");
    for (int i = 0; i < kHeldFrames; ++i) r.frames.push_back(h.timedFrame(&appUs));
    r.pickUs = pickAndShow(h, "up " + at + "\n", &r.pickFaults, &r.pickCpuUs);
    r.frames.push_back(r.pickUs);
    if (G::gameSt != Basic::GS_GAMENU || G::gameN != n)
        std::fprintf(stderr, "the tap did not pick game %d\n", n);
    for (int i = 0; i < 5; ++i) r.frames.push_back(h.timedFrame(&appUs));
    G::gotoPlay = true;
    // Taps now and then, from the middle of the screen, until the round is over and Play is back.
    for (int f = 0; f < 6000; ++f) {
        if (f % 23 == 11 && !r.over)
            h.runtime().enqueueScript("tap " + std::to_string(G::GameWidth / 2) + " " +
                                      std::to_string(G::GameHeight * 0.6f) + "\n");
        r.frames.push_back(h.timedFrame(&appUs));
        if (G::gameOver) r.over = true;
        if (r.over && G::btPlay->isVisible() && f > 10) break;
    }
    for (int i = 0; i < 30; ++i) r.frames.push_back(h.timedFrame(&appUs));
    return r;
}

// One run per game of the table; the game's name labels it.
void everyGame(benchmark::internal::Benchmark* b) {
    for (const int32_t n : GameTable::numbersWithCode()) b->Arg(n);
}

void report(benchmark::State& state, std::vector<double> frames, int rounds) {
    std::sort(frames.begin(), frames.end());
    state.counters["frame_max_us"] = frames.back();
    state.counters["frame_p99_us"] = frames[frames.size() * 99 / 100];
    state.counters["frame_median_us"] = frames[frames.size() / 2];
    state.counters["over_8ms"] =
        static_cast<double>(std::count_if(frames.begin(), frames.end(), [](double us) { return us > 8000; }));
    state.counters["rounds_over"] = rounds;
    state.counters["frames"] = static_cast<double>(frames.size());
    state.SetLabel(catalog::game(static_cast<int>(state.range(0))).name);
}

void BM_RoundWorstFrame(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    bench::HeadlessApp& h = bench::HeadlessApp::get();
    std::vector<double> frames;
    int rounds = 0;
    for (auto _ : state) {
        h.toMainMenu();
        Round r = playRound(h, n);
        frames.insert(frames.end(), r.frames.begin(), r.frames.end());
        rounds += r.over;
    }
    report(state, std::move(frames), rounds);
}
BENCHMARK(BM_RoundWorstFrame)->Apply(everyGame)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);

// Each iteration is a fresh process that starts, shows the main menu and picks game n first. The worst
// frame is the worst of all processes; the pick's frame (the first of its game menu) is the median of
// the processes' ones, and its worst.
void BM_RoundWorstFrameFresh(benchmark::State& state) {
    const std::string self = bench::selfPath();
    const std::string n = std::to_string(state.range(0));
    std::vector<double> frames, picks, faults, cpus;
    int rounds = 0;
    for (auto _ : state) {
        std::string out;
        if (!bench::runChild({self, bench::kFreshRoundRun, n}, out)) {
            state.SkipWithError("the child failed");
            return;
        }
        // "over 0|1 pick US cpu US faults N" then one frame per line.
        int over = 0;
        double pick = 0, cpu = 0;
        long pickFaults = 0;
        const char* p = out.c_str();
        int used = 0;
        if (std::sscanf(p, "over %d pick %lf cpu %lf faults %ld\n%n", &over, &pick, &cpu, &pickFaults,
                        &used) != 4) {
            state.SkipWithError("no figures from the child");
            return;
        }
        rounds += over;
        picks.push_back(pick);
        faults.push_back(static_cast<double>(pickFaults));
        cpus.push_back(cpu);
        for (p += used; *p;) {
            char* end = nullptr;
            const double us = std::strtod(p, &end);
            if (end == p) break;
            frames.push_back(us);
            p = end;
        }
    }
    std::sort(picks.begin(), picks.end());
    state.counters["pick_median_us"] = picks[picks.size() / 2];
    state.counters["pick_max_us"] = picks.back();
    std::sort(faults.begin(), faults.end());
    state.counters["pick_faults"] = faults[faults.size() / 2];
    std::sort(cpus.begin(), cpus.end());
    state.counters["pick_cpu_us"] = cpus[cpus.size() / 2];
    report(state, std::move(frames), rounds);
}
BENCHMARK(BM_RoundWorstFrameFresh)
    ->Apply(everyGame)
    ->Iterations(3)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int bench::freshRoundRun(int game) {
    const std::vector<int32_t> games = GameTable::numbersWithCode();
    if (std::find(games.begin(), games.end(), game) == games.end()) return 2;
    const auto t0 = Clock::now();
    HeadlessApp& h = HeadlessApp::get();
    // VOMBLE_BENCH_MENU_FRAMES=N: that many menu frames instead, for a profiler that slows the clock.
    if (const char* n = std::getenv("VOMBLE_BENCH_MENU_FRAMES"))
        h.frames(std::atoi(n));
    else
        while (microsSince(t0) < kMenuUs) h.frames(1);
    const Round r = playRound(h, game);
    std::printf("over %d pick %.1f cpu %.1f faults %ld\n", r.over ? 1 : 0, r.pickUs, r.pickCpuUs,
                r.pickFaults);
    for (double us : r.frames) std::printf("%.1f\n", us);
    return 0;
}
