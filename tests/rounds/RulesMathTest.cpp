// The rules' own sin, cos and atan2 agree with the true values to about an ulp over the angles of play,
// and give IEEE's answers at the special values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "rulesmath/rules_math.h"

namespace {

TEST(RulesMath, CloseToTheTrueValuesOverTheAnglesOfPlay) {
    double worst = 0;
    for (int i = -200000; i <= 200000; ++i) {
        const double x = i * 0.000731;  // about -146 to 146 radians, no step a multiple of pi
        worst = std::fmax(worst, std::fabs(rules_math::sin(x) - std::sin(x)));
        worst = std::fmax(worst, std::fabs(rules_math::cos(x) - std::cos(x)));
    }
    EXPECT_LT(worst, 4e-16);
    worst = 0;
    for (int i = -300; i <= 300; ++i)
        for (int j = -300; j <= 300; ++j) {
            const double y = i * 1.7, x = j * 1.3;
            worst = std::fmax(worst, std::fabs(rules_math::atan2(y, x) - std::atan2(y, x)));
        }
    EXPECT_LT(worst, 8e-16);
}

TEST(RulesMath, SpecialValues) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    const struct {
        double got, want;
    } cases[] = {
        {rules_math::sin(0.0), 0.0},
        {rules_math::cos(0.0), 1.0},
        {rules_math::sin(1e-300), 1e-300},
        {rules_math::atan2(0.0, 1.0), 0.0},
        {rules_math::atan2(0.0, -1.0), M_PI},
        {rules_math::atan2(-0.0, -1.0), -M_PI},
        {rules_math::atan2(1.0, 0.0), M_PI / 2},
        {rules_math::atan2(-1.0, 0.0), -M_PI / 2},
        {rules_math::atan2(1.0, inf), 0.0},
        {rules_math::atan2(1.0, -inf), M_PI},
        {rules_math::atan2(inf, inf), M_PI / 4},
        {rules_math::atan2(-inf, -inf), -3 * M_PI / 4},
        {rules_math::atan2(1e300, 1e-300), M_PI / 2},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
    EXPECT_TRUE(std::isnan(rules_math::sin(inf)));
    EXPECT_TRUE(std::isnan(rules_math::cos(nan)));
    EXPECT_TRUE(std::isnan(rules_math::atan2(nan, 1.0)));
    EXPECT_TRUE(std::signbit(rules_math::atan2(-0.0, 1.0)));
}

}  // namespace
