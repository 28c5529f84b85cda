// "Raro Diz": how long the layout search of one new layout takes (it runs inside one frame), its median and
// worst case over many layouts, and the cost of one check against stepping every shot one by one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "display/GO.h"
#include "engine/device.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "games/bestway/BestWay.h"
#include "games/bestway/BestWayState.h"
#include "state/GlobalVar.h"

namespace {

// The game's objects on a 480 x 1040 logical screen, without a window or the rest of the app.
void setUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    setenv("SDL_AUDIODRIVER", "dummy", 0);  // no sound device is needed to time the search
    engine::setLogSink([](const std::string&) {});
    engine::setAssetRoot(VOMBLE_ASSET_DIR);
    engine::Scene::get().clear();
    GO::resetAll();
    GlobalVar::init();
    GO::gameWidth = 480;
    GO::gameHeight = 1040;
    GlobalVar::GameWidth = 480;
    GlobalVar::GameHeight = 1040;
    GlobalVar::fps = 50;
    for (GO*& g : GlobalVar::GOgame) g = GO::newInstance();
    GlobalVar::txtScore = GO::newInstance();
    GlobalVar::txtScore->createLabel(0, 240, 130, "", 60, 0x000000FF);
    GlobalVar::gStr = GlobalVar::gEng.table.data();
    BestWay::initBestWay();
    Basic::rnd.seed(12345);
    BestWay::bwInitOppos();  // gives the obstacles their sizes
}

// Many layouts, each timed alone: the numbers that matter for a frame are the median and the worst.
template <void (*run)()>
void BM_BestWayLayouts(benchmark::State& state) {
    setUpOnce();
    const int layouts = static_cast<int>(state.range(0));
    std::vector<double> us;
    std::vector<int> tries;
    for (auto _ : state) {
        us.clear();
        tries.clear();
        for (int i = 0; i < layouts; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            run();
            const auto t1 = std::chrono::steady_clock::now();
            us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            tries.push_back(BestWay::state.bwLayoutTries);
        }
    }
    std::sort(us.begin(), us.end());
    std::sort(tries.begin(), tries.end());
    const auto at = [&](double q) { return us[static_cast<size_t>(q * static_cast<double>(us.size() - 1))]; };
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = us.back();
    state.counters["tries_median"] = tries[tries.size() / 2];
    state.counters["tries_max"] = tries.back();
}
// The search alone, and the whole new layout as the frame that starts it pays (canvas clear included).
BENCHMARK_TEMPLATE(BM_BestWayLayouts, BestWay::bwPlaceOppos)
    ->Name("BM_BestWayLayoutSearch")
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_BestWayLayouts, BestWay::bwInitOppos)
    ->Name("BM_BestWayNewLayout")
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// One check of one random placement (qualifying or not), as the search makes it per try.
void BM_BestWayCheckOnce(benchmark::State& state) {
    setUpOnce();
    for (auto _ : state) {
        state.PauseTiming();
        for (GO* o : BestWay::state.bwOppos)
            o->setPosition(
                static_cast<float>(Basic::RandI(0, BestWay::state.FIELDX2)),
                static_cast<float>(Basic::RandI(BestWay::state.FIELDY1, BestWay::state.FIELDY2 - 120)));
        state.ResumeTiming();
        benchmark::DoNotOptimize(BestWay::bwCheckOppos());
    }
}
BENCHMARK(BM_BestWayCheckOnce)->Unit(benchmark::kMicrosecond);

// The same question answered by stepping all 141 shots against all obstacles, for comparison.
void BM_BestWayCheckSteppedShots(benchmark::State& state) {
    setUpOnce();
    for (auto _ : state) {
        state.PauseTiming();
        for (GO* o : BestWay::state.bwOppos)
            o->setPosition(
                static_cast<float>(Basic::RandI(0, BestWay::state.FIELDX2)),
                static_cast<float>(Basic::RandI(BestWay::state.FIELDY1, BestWay::state.FIELDY2 - 120)));
        state.ResumeTiming();
        bool good = false;
        for (int deg = BestWay::BW_ANGLE_MIN; deg <= BestWay::BW_ANGLE_MAX && !good; ++deg)
            good = BestWay::bwShotValue(deg) > BestWay::BW_MIN_VALUE;
        benchmark::DoNotOptimize(good);
    }
}
BENCHMARK(BM_BestWayCheckSteppedShots)->Unit(benchmark::kMicrosecond);

}  // namespace
