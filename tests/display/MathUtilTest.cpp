// Rounding halves to even, truncation, colour packing and UTF-16 length.
#include <gtest/gtest.h>

#include "display/MathUtil.h"

// Pins MathUtil's helpers to fixed inputs; here ties go to the even neighbour, so 1.5 and 2.5 both
// give 2, and other values go to the nearest integer.
TEST(MathUtil, RoundsHalvesToTheEvenNeighbour) {
    struct Case {
        float v;
        int32_t r;
    } cases[] = {{0.5f, 0},   {1.5f, 2},   {2.5f, 2},   {3.5f, 4},  {2.4999f, 2}, {-0.5f, 0},
                 {-1.5f, -2}, {-2.5f, -2}, {-2.6f, -3}, {0.49f, 0}, {7.0f, 7},    {-7.51f, -8}};
    for (const auto& c : cases) EXPECT_EQ(MathUtil::round(c.v), c.r) << c.v;
}

TEST(MathUtil, FloorTruncatesAndColoursPack) {
    // The fraction is cut toward zero, unlike std::floor, which would give -2 here.
    EXPECT_EQ(MathUtil::floor(-1.7f), -1);
    EXPECT_EQ(MathUtil::floor(1.7f), 1);
    // 0.8 * 255 = 204, which is 0xCC in the low byte.
    EXPECT_EQ(MathUtil::Color4F(0, 0, 0, 0.8f), 0x000000CCu);
    EXPECT_EQ(MathUtil::Color4F(1, 1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(MathUtil::Color4F(1, 0, 0, 0), 0xFF000000u);
    EXPECT_NEAR(MathUtil::TODEG(MathUtil::TORAD(90)), 90.f, 1e-4);
}

TEST(MathUtil, StrlenCountsUtf16Units) {
    EXPECT_EQ(MathUtil::strlen("abc"), 3);
    // Five UTF-8 bytes, but three units.
    EXPECT_EQ(MathUtil::strlen("ĉaŭ"), 3);
    EXPECT_EQ(MathUtil::strlen("a\xF0\x9F\x90\x90"), 3);  // one character outside the basic plane counts 2
}
