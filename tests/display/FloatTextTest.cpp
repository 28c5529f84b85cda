// Number labels read the same in every build: the text made without std::to_chars (the browser build's
// standard library has none for floating point) equals the one made with it, for edge values and for
// many random ones across all magnitudes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "display/GO.h"

TEST(FloatText, WithoutToCharsTheTextIsTheSame) {
    const double cases[] = {0.0,
                            -0.0,
                            1.5,
                            3,
                            -0.25,
                            0.1,
                            0.1f,
                            1.0 / 3,
                            1.0f / 3,
                            2.0 / 3,
                            1e-5,
                            9.99999e-6,
                            123456.789,
                            123456792.0,
                            16777217.0,
                            1e14,
                            9.99e14,
                            1e15,
                            1e20,
                            1e-7,
                            1.5e-300,
                            5e-324,
                            std::numeric_limits<double>::max(),
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::denorm_min(),
                            4503599627370497.0,
                            0.3,
                            100,
                            1024.5,
                            -987654321.125,
                            33.333333f};
    for (double v : cases) EXPECT_EQ(GO::floatTextPortable(v), GO::floatText(v)) << v;

    std::mt19937_64 rng(12345);
    for (int i = 0; i < 20000; ++i) {
        uint64_t bits = rng();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v)) continue;
        if (i % 2)
            v = static_cast<float>(std::ldexp(static_cast<double>(bits % 2000000) - 1e6, (i % 80) - 40));
        ASSERT_EQ(GO::floatTextPortable(v), GO::floatText(v)) << v;
    }
}
