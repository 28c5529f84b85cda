// Screen scaling: fits the 480-unit-wide logical screen to the device, creates the random generator and
// fills the shared object pool.
#include <chrono>
#include <random>

#include "display/GO.h"
#include "display/MathUtil.h"
#include "engine/device.h"
#include "engine/scene.h"
#include "state/Basic.h"
#include "state/GlobalVar.h"
#include "state/Settings.h"

RandomSource Basic::rnd;

namespace {
uint64_t clockSeed() {
    // Two independent sources, so two runs started in the same tick still differ.
    std::random_device rd;
    const auto now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return (static_cast<uint64_t>(rd()) << 32) ^ rd() ^ now;
}
}  // namespace

void Basic::initScale() {
    const long long seed = AppSettings::get().seed;
    rnd.seed(seed >= 0 ? static_cast<uint64_t>(seed) : clockSeed());

    // Below this logical height the screens' layouts overlap: on a shorter screen (landscape, desktop
    // windows, 4:3) the game keeps this height in a centred column, with bars either side. Every screen
    // is clear of overlaps from about 760; 800 leaves a margin ("Dizov Azoz"'s spikes and the score).
    constexpr int kMinFullHeight = 800;
    const engine::DeviceInfo& d = engine::device();
    const int whole = engine::fullScreenWidth();
    const int H = d.screenHeight;
    const bool narrow =
        MathUtil::round(static_cast<float>(H) / static_cast<float>(whole) * 480.f) < kMinFullHeight;
    engine::useScreenColumn(narrow ? H * 480 / kMinFullHeight : whole);
    const int W = d.screenWidth;
    const auto fW = static_cast<float>(W), fH = static_cast<float>(H);

    int top = MathUtil::round(static_cast<float>(d.safeArea.y) + static_cast<float>(d.safeArea.h));
    if (top == H) top -= MathUtil::round(static_cast<float>(top) * 0.0135f);
    if (top % 2 != 0) top -= 1;
    if (static_cast<double>(top) < 0.92 * H)
        top = MathUtil::round(fH * 0.92f);
    else if (top >= H)
        top = H;

    GO::gameWidth = 480;
    const int full = MathUtil::round(fH / fW * 480.f);
    GO::gameHeight = full;
    GO::dy = full;
    engine::Scene::get().mainCamera().orthographicSize = static_cast<float>(full) / 100.f * 0.5f;

    const int usable = MathUtil::round(static_cast<float>(top) / fW * static_cast<float>(GO::gameWidth));
    GO::gameHeight = usable;
    GO::dy = full - usable;
    GlobalVar::GameWidth = static_cast<float>(GO::gameWidth);
    GlobalVar::GameHeight = static_cast<float>(usable);

    // Instances live for the whole run; a second call keeps the ones already there.
    for (GO*& g : GlobalVar::GOgame)
        if (!g) g = GO::newInstance();
}
