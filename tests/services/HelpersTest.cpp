// Colour shortcuts, random numbers, the millisecond clock, the first language and the background gradient.
#include <algorithm>
#include <numeric>

#include "display/MathUtil.h"
#include "display/MediaFixture.h"
#include "state/Basic.h"

namespace {
using media_test::MediaTest;
using media_test::samePixel;

// Checks the static helpers of Basic against tables of inputs and expected results. The fixture
// drops the shared gradient texture and seeds the shared generator before each test, so neither a
// texture nor a random sequence carries over. Time and language come from the engine's mutable
// clock and device, which the tests set directly before each call.
class HelpersTest : public MediaTest {
  protected:
    void SetUp() override {
        MediaTest::SetUp();
        Basic::rectT.reset();
        Basic::rnd.seed(77);
    }
};

TEST_F(HelpersTest, ColourShortcuts) {
    // The packed value holds red in the top byte and alpha in the lowest. Channels are scaled by
    // 255 and rounded: 0.5 gives 127.5 and so 0x80, 0.2 gives 51 or 0x33, 0.8 gives 204 or 0xCC.
    const struct {
        uint32_t got, want;
    } cases[] = {
        {Basic::F_PBLACK(0.5f), 0x00000080}, {Basic::F_PWHITE(1.f), 0xFFFFFFFF},
        {Basic::F_PWHITE(0.f), 0xFFFFFF00},  {Basic::F_PGRAY(0.f), 0x000000FF},
        {Basic::F_PGRAY(1.f), 0xFFFFFFFF},   {Basic::F_PAGRAY(0.2f, 0.8f), 0x333333CC},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST_F(HelpersTest, RandomRangesAndSelections) {
    int seen[2] = {0, 0};
    for (int i = 0; i < 2000; ++i) {
        EXPECT_EQ(Basic::RandI(3, 3), 3);
        const int32_t coin = Basic::RandI(0, 1);
        ASSERT_TRUE(coin == 0 || coin == 1);
        ++seen[coin];
        const float f = Basic::RandF();
        EXPECT_GE(f, 0.f);
        EXPECT_LE(f, 1.f);
        const float g = Basic::RandF(-2.f, 3.f);
        EXPECT_GE(g, -2.f);
        EXPECT_LE(g, 3.f);
    }
    // A fair coin gives about 1000 of each in 2000 throws with a deviation near 22, so 850 leaves
    // wide room.
    EXPECT_GT(seen[0], 850);
    EXPECT_GT(seen[1], 850);

    int32_t buf[17];
    std::fill(std::begin(buf), std::end(buf), -5);
    // Seventeen different values cannot come from the sixteen in 0 to 15, so the call reports -1
    // and leaves the buffer alone. With sixteen, the result must be a permutation, which sorting
    // turns into 0 to 15.
    EXPECT_EQ(Basic::randBufferDif(buf, 17, 0, 15), -1);
    EXPECT_EQ(buf[0], -5);
    EXPECT_EQ(Basic::randBufferDif(buf, 16, 0, 15), 0);
    std::sort(buf, buf + 16);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(buf[i], i);
}

TEST_F(HelpersTest, MillisecondsFromTheAppClock) {
    // Halves round up: 0.0005 s is half a millisecond and gives 1, where truncation or rounding to
    // even would give 0.
    const struct {
        double t;
        int32_t ms;
    } cases[] = {{0, 0}, {1.2345, 1235}, {0.02, 20}, {0.0004, 0}, {0.0005, 1}, {100.02, 100020}};
    for (const auto& c : cases) {
        engine::mutableClock().appTime = c.t;
        EXPECT_EQ(Basic::getTimeMSec(), c.ms) << c.t;
    }
}

TEST_F(HelpersTest, FirstLanguage) {
    const struct {
        const char* code;
        int32_t lang;
    } cases[] = {{"pt", LANG::PT}, {"es", LANG::ES}, {"fr", LANG::FR},    {"de", LANG::DE},
                 {"it", LANG::IT}, {"en", LANG::EN}, {"fi", LANG::EN},    {"nl", LANG::EN},
                 {"ja", LANG::EN}, {"eo", LANG::EN}, {"pt-BR", LANG::PT}, {"", LANG::EN}};
    for (const auto& c : cases) {
        engine::mutableDevice().systemLanguage = c.code;
        EXPECT_EQ(Basic::detectLanguage(), c.lang) << c.code;
    }
}

TEST_F(HelpersTest, FillColorsRegionRoundsAndWritesRowMajor) {
    std::vector<engine::Color> buf(4 * 3, engine::Color{0, 0, 0, 0});
    // The start 0.5 becomes 0 and the end 2.5 becomes an exclusive 2. Rounding halves up would
    // fill columns 1 and 2 instead.
    Basic::FillColorsRegion(buf, 0.5f, 1, 2.5f, 3, 4,
                            engine::Color{1, 0, 0, 1});  // columns 0 and 1, rows 1, 2
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(buf[y * 4 + x].r, (y >= 1 && x < 2) ? 1.f : 0.f) << x << "," << y;
    Basic::FillColorsRegion(buf, 3, 0, 3, 3, 4, engine::Color{0, 1, 0, 1});  // empty range
    EXPECT_EQ(buf[3].g, 0.f);
}

TEST_F(HelpersTest, GradientPaintsBandsBottomToTop) {
    GO::gameWidth = 480;
    GO::gameHeight = 1026;
    GO::dy = 14;
    GlobalVar::GameWidth = 480;
    GlobalVar::bgDraw = GO::_create(10);
    Basic::bgGradient(0, 170, 255, 0, 136, 255);
    ASSERT_NE(Basic::rectT, nullptr);
    // This reference is read again after the later gradients, so it relies on rectT being
    // repainted and not replaced.
    const engine::Texture& t = *Basic::rectT;
    EXPECT_EQ(t.width(), 480);
    EXPECT_EQ(t.height(), 1040);
    EXPECT_TRUE(samePixel(t.at(0, 1039), 0x00AAFFFF));  // bottom row
    EXPECT_TRUE(samePixel(t.at(479, 0), 0x0088FFFF));   // top row
    int bands = 1;
    // Only green differs between the two colours, so each change of green between neighbouring
    // rows starts a band. From 170 down to 136 there are 35 values, hence 35 bands.
    for (int r = 1039; r > 0; --r) bands += t.at(0, r).g != t.at(0, r - 1).g;
    EXPECT_EQ(bands, 35);
    EXPECT_TRUE(GlobalVar::bgDraw->visible);
    const auto sprite = GlobalVar::bgDraw->sprRend->sprite;
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->texture, Basic::rectT);

    // A later gradient repaints the same texture under the same sprite.
    Basic::bgGradient(255, 16, 0, 255, 128, 0);
    EXPECT_EQ(GlobalVar::bgDraw->sprRend->sprite, sprite);
    EXPECT_TRUE(samePixel(t.at(0, 1039), 0xFF1000FF));
    EXPECT_TRUE(samePixel(t.at(0, 0), 0xFF8000FF));

    Basic::bgGradient(10, 20, 30, 10, 20, 30);  // one band
    EXPECT_TRUE(samePixel(t.at(0, 0), 0x0A141EFF));
    EXPECT_TRUE(samePixel(t.at(0, 1039), 0x0A141EFF));
}

}  // namespace
