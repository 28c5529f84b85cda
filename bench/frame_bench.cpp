// Cost of one frame of the app loop, headless on the software renderer at 450 x 975: the main menu as it
// stands, and the same with 2000 registered objects moved and drawn every frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/bench_app.h"
#include "display/GO.h"
#include "engine/ads.h"
#include "engine/runtime.h"
#include "main/mainScript.h"
#include "state/GlobalVar.h"

namespace {

bench::HeadlessApp& headless() {
    return bench::HeadlessApp::get();  // SDL starts once per process
}

void BM_FrameMainMenu(benchmark::State& state) {
    auto& h = headless();
    for (auto _ : state) h.runtime().step();
}
BENCHMARK(BM_FrameMainMenu)->Unit(benchmark::kMicrosecond);

void BM_FrameAppWorkOnly(benchmark::State& state) {
    headless();
    for (auto _ : state) mainScript::onFrameStatic();
}
BENCHMARK(BM_FrameAppWorkOnly)->Unit(benchmark::kMicrosecond);

void BM_Frame2000MovingObjects(benchmark::State& state) {
    auto& h = headless();
    h.toMainMenu();
    std::vector<GO*> objects;
    {
        const int32_t white = GO::loadImages("images/white");
        for (int i = 0; i < 2000; ++i) {
            GO* g = GO::newInstance();
            g->setImageR(white, 8, 8, static_cast<float>(i % 480), static_cast<float>((i * 7) % 1000));
            g->setColor(0xFF8000FF, 1);
            g->spx = 1;
            g->spy = 0.5f;
            objects.push_back(g);
        }
    }
    for (auto _ : state) {
        for (GO* g : objects) {
            g->mov();
            if (g->x > 480) g->setX(0);
            if (g->y > 1000) g->setY(0);
        }
        h.runtime().step();
    }
    // Gone again, so the benchmarks after this one see the app as it is.
    for (GO* g : objects) g->destroy();
    GO::adjustAfterDestroy();
}
BENCHMARK(BM_Frame2000MovingObjects)->Unit(benchmark::kMicrosecond);

}  // namespace
