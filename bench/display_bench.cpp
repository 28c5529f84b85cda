// Costs of the display media, headless at 450 x 975: a canvas frame, retexted labels, a frame of sprites.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "display/GO.h"
#include "engine/resources.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "state/Basic.h"
#include "state/GlobalVar.h"

namespace {

struct Idle : engine::App {
    void onStart() override {}
    void onFrame() override {}
};

// A headless screen of its own for one benchmark, with a fresh display layer; everything is dropped at the
// end so that other benchmarks of the program start clean. Refused while another runtime is live.
class Screen {
  public:
    explicit Screen(benchmark::State& state) {
        if (engine::currentRuntime()) {
            state.SkipWithError("another runtime is live");
            return;
        }
        engine::RunConfig cfg;
        cfg.headless = true;
        cfg.width = 450;
        cfg.height = 975;
        cfg.fixedDt = 0.02;
        runtime_ = std::make_unique<engine::Runtime>(cfg);
        if (!runtime_->ok()) {
            state.SkipWithError("no headless renderer");
            runtime_.reset();
            return;
        }
        runtime_->start(app_);
        GO::resetAll();
        engine::Scene::get().clear();
        Basic::initScale();
    }
    ~Screen() {
        GO::resetAll();
        engine::Scene::get().clear();
    }
    bool ok() const { return runtime_ != nullptr; }
    void frame() { runtime_->step(); }

  private:
    Idle app_;
    std::unique_ptr<engine::Runtime> runtime_;
};

// Clear, 20 rectangles, one upload of the rows that changed.
void BM_CanvasFrame(benchmark::State& state) {
    Screen screen(state);
    if (!screen.ok()) return;
    GO canvas;
    canvas.createDraw2();
    canvas.setVisible(true);
    int k = 0;
    for (auto _ : state) {
        canvas.clearDraw2();
        for (int i = 0; i < 20; ++i) {
            const auto x = static_cast<float>((i * 23 + k) % 400), y = static_cast<float>((i * 41 + k) % 800);
            canvas.drawSolidRect2(x, y, x + 60, y + 40, 0x3080C0FF);
        }
        canvas.updateDraw2();
        ++k;
    }
}
BENCHMARK(BM_CanvasFrame)->Unit(benchmark::kMicrosecond);

// 100 labels given new numbers and drawn: each text is rendered again.
void BM_Labels100Retexted(benchmark::State& state) {
    Screen screen(state);
    if (!screen.ok()) return;
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold";
    engine::setAssetRoot(std::filesystem::exists(font + ".ttf") ? "/" : VOMBLE_ASSET_DIR);
    GO::setFontSizeFactor(0.1f);
    const int32_t f =
        GO::loadFont(std::filesystem::exists(font + ".ttf") ? font.substr(1) : "fonts/verdanab");
    std::vector<GO> labels(100);
    for (int i = 0; i < 100; ++i) {
        labels[i].createLabel(f, static_cast<float>(60 + (i % 4) * 120),
                              static_cast<float>(20 + (i / 4) * 36), "0", 30, 0xFFFFFFFF);
        labels[i].setVisible(true);
    }
    int n = 0;
    for (auto _ : state) {
        for (GO& l : labels) l.setText(++n);
        screen.frame();
    }
    state.counters["renders/frame"] =
        benchmark::Counter(static_cast<double>(labels[0].label->renderCount()) / state.iterations());
}
BENCHMARK(BM_Labels100Retexted)->Unit(benchmark::kMicrosecond);

// A frame with 500 unrotated 32 x 32 sprites of one white texture, tinted (argument 1) or not (0).
void BM_Frame500Sprites(benchmark::State& state) {
    Screen screen(state);
    if (!screen.ok()) return;
    auto tex = std::make_shared<engine::Texture>(32, 32);
    GO::FillTexture(*tex, 0xFFFFFFFF);
    GO::jsImage[0] = engine::makeSprite(tex);
    GO::imageNum = 1;
    std::vector<GO> sprites(500);
    for (int i = 0; i < 500; ++i) {
        sprites[i].setImageR(0, -1, -1, static_cast<float>((i * 37) % 480),
                             static_cast<float>((i * 53) % 1000));
        sprites[i].setColor(state.range(0) ? 0xFF8000FF : 0xFFFFFFFF, 1);
    }
    for (auto _ : state) screen.frame();
}
BENCHMARK(BM_Frame500Sprites)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same frame with nothing but the cleared screen, to separate the sprites from the frame's fixed cost.
void BM_FrameEmpty(benchmark::State& state) {
    Screen screen(state);
    if (!screen.ok()) return;
    for (auto _ : state) screen.frame();
}
BENCHMARK(BM_FrameEmpty)->Unit(benchmark::kMicrosecond);

}  // namespace
