// Fitting the logical screen to the device, the random generator's seed and the object pool.
#include "display/MathUtil.h"
#include "display/MediaFixture.h"
#include "state/Basic.h"
#include "state/Settings.h"

namespace {
using media_test::MediaTest;

// Runs Basic::initScale() and reads back the static state it leaves: the logical size at a width
// of 480, the camera, the object pool and the random sequence. Screen and seed are inputs to that
// call, so they are set before it, and the tests call it again to see what a repeat keeps or
// restarts.
class ScalingTest : public MediaTest {};

TEST_F(ScalingTest, WorkedExamples) {
    // A screen too short for the layouts (logical height under 800) keeps that height in a centred column
    // `column` pixels wide; the formulas hold on the column.
    const struct {
        int w, h, safeTop;
        int gameHeight, dy;
        float camera;
        int column;
    } cases[] = {
        {1080, 2340, 2250, 1000, 40, 5.2f, 1080},  {1080, 1920, 1920, 842, 11, 4.265f, 1080},
        {720, 1280, 1280, 841, 12, 4.265f, 720},   {1080, 2400, 2300, 1022, 45, 5.335f, 1080},
        {1080, 2400, 1900, 981, 86, 5.335f, 1080},  // safe area below 92 %
        {1080, 2340, 2251, 1000, 40, 5.2f, 1080},   // odd top made even
        {1080, 2340, 0, 957, 83, 5.2f, 1080},       // unusable safe areas
        {1080, 2340, 5000, 1040, 0, 5.2f, 1080},   {1000, 1000, 1000, 789, 11, 4.f, 600},  // square
        {1688, 780, 780, 788, 12, 4.f, 468},      // a phone held sideways, 844 x 390 at 2x
        {1280, 720, 720, 789, 11, 4.f, 432},      // a desktop window
        {600, 800, 800, 788, 12, 4.f, 480},       // 4:3
        {768, 1024, 1024, 790, 11, 4.005f, 614},  // a tablet
        {480, 800, 800, 788, 12, 4.f, 480},       // just tall enough: the whole screen
    };
    for (const auto& c : cases) {
        setScreen(c.w, c.h, c.safeTop);
        Basic::initScale();
        EXPECT_EQ(GO::gameWidth, 480);
        EXPECT_EQ(engine::device().screenWidth, c.column) << c.w << "x" << c.h;
        EXPECT_EQ(engine::fullScreenWidth(), c.w) << c.w << "x" << c.h;
        EXPECT_EQ(GO::gameHeight, c.gameHeight) << c.w << "x" << c.h << " top " << c.safeTop;
        EXPECT_EQ(GO::dy, c.dy) << c.w << "x" << c.h << " top " << c.safeTop;
        EXPECT_EQ(GO::gameHeight + GO::dy, MathUtil::round(static_cast<float>(c.h) / c.column * 480.f));
        EXPECT_FLOAT_EQ(engine::Scene::get().mainCamera().orthographicSize, c.camera);
        EXPECT_FLOAT_EQ(GlobalVar::GameWidth, 480.f);
        EXPECT_FLOAT_EQ(GlobalVar::GameHeight, static_cast<float>(c.gameHeight));
    }
}

TEST_F(ScalingTest, PoolIsFilledOnceWithUncreatedObjects) {
    Basic::initScale();
    for (GO* g : GlobalVar::GOgame) {
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->gameObj, nullptr);
    }
    GO* first = GlobalVar::GOgame[0];
    // A second call must keep the object already in the pool, as pointers to it may be held
    // elsewhere.
    Basic::initScale();
    EXPECT_EQ(GlobalVar::GOgame[0], first);
    EXPECT_EQ(GO::nobj, 0);
}

TEST_F(ScalingTest, FixedSeedRepeatsTheSequence) {
    AppSettings::get().seed = 1234;
    Basic::initScale();
    int32_t a[8];
    for (auto& v : a) v = Basic::RandI(0, 1000000);
    // Initialising again restarts the generator from the seed, so the same eight draws must follow
    // in order.
    Basic::initScale();
    for (int32_t v : a) EXPECT_EQ(Basic::RandI(0, 1000000), v);
}

}  // namespace
