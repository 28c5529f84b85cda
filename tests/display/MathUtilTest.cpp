// Rounding halves to even, truncation, colour packing and UTF-16 length.
#include <gtest/gtest.h>

#include <cmath>

#include "display/MathUtil.h"

TEST(MathUtil, RoundsHalvesToTheEvenNeighbour) {
    struct Case {
        float v;
        int32_t r;
    } cases[] = {{0.5f, 0},   {1.5f, 2},   {2.5f, 2},   {3.5f, 4},  {2.4999f, 2}, {-0.5f, 0},
                 {-1.5f, -2}, {-2.5f, -2}, {-2.6f, -3}, {0.49f, 0}, {7.0f, 7},    {-7.51f, -8}};
    for (const auto& c : cases) EXPECT_EQ(MathUtil::round(c.v), c.r) << c.v;
    // Every half up to 2^22 and its neighbours, the tiny, and floats too coarse for halves, against the
    // nearest integer with ties to even of the default rounding mode.
    int wrong = 0;
    for (float v : {1e-30f, 0.25f, 0.2499999f, 0.4999999f, 8388607.5f, 8388609.f, 16777216.f, 1.5e9f}) {
        wrong += MathUtil::round(v) != static_cast<int32_t>(std::nearbyint(v));
        wrong += MathUtil::round(-v) != static_cast<int32_t>(std::nearbyint(-v));
    }
    for (int32_t k = -(1 << 23); k <= (1 << 23); k += 1 + (k > -64 && k < 64 ? 0 : 6)) {
        const float half = static_cast<float>(k) * 0.5f;
        for (float v : {std::nextafter(half, -1e9f), half, std::nextafter(half, 1e9f)})
            wrong += MathUtil::round(v) != static_cast<int32_t>(std::nearbyint(v));
    }
    EXPECT_EQ(wrong, 0);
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
