// Fitting the logical screen to the device, the random generator's seed and the object pool.
#include "display/MathUtil.h"
#include "display/MediaFixture.h"
#include "state/Basic.h"
#include "state/Settings.h"

namespace {
using media_test::MediaTest;

class ScalingTest : public MediaTest {};

TEST_F(ScalingTest, WorkedExamples) {
    const struct {
        int w, h, safeTop;
        int gameHeight, dy;
        float camera;
    } cases[] = {
        {1080, 2340, 2250, 1000, 40, 5.2f},  {1080, 1920, 1920, 842, 11, 4.265f},
        {720, 1280, 1280, 841, 12, 4.265f},  {1080, 2400, 2300, 1022, 45, 5.335f},
        {1080, 2400, 1900, 981, 86, 5.335f}, {1080, 2340, 2251, 1000, 40, 5.2f},  // odd top made even
        {1080, 2340, 0, 957, 83, 5.2f},      {1080, 2340, 5000, 1040, 0, 5.2f},   // unusable safe areas
        {1000, 1000, 1000, 473, 7, 2.4f},                                         // square screen
    };
    for (const auto& c : cases) {
        setScreen(c.w, c.h, c.safeTop);
        Basic::initScale();
        EXPECT_EQ(GO::gameWidth, 480);
        EXPECT_EQ(GO::gameHeight, c.gameHeight) << c.w << "x" << c.h << " top " << c.safeTop;
        EXPECT_EQ(GO::dy, c.dy) << c.w << "x" << c.h << " top " << c.safeTop;
        EXPECT_EQ(GO::gameHeight + GO::dy, MathUtil::round(static_cast<float>(c.h) / c.w * 480.f));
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
    Basic::initScale();
    EXPECT_EQ(GlobalVar::GOgame[0], first);
    EXPECT_EQ(GO::nobj, 0);
}

TEST_F(ScalingTest, FixedSeedRepeatsTheSequence) {
    AppSettings::get().seed = 1234;
    Basic::initScale();
    int32_t a[8];
    for (auto& v : a) v = Basic::RandI(0, 1000000);
    Basic::initScale();
    for (int32_t v : a) EXPECT_EQ(Basic::RandI(0, 1000000), v);
}

}  // namespace
