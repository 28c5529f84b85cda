// Numeric helpers.
#include "display/MathUtil.h"

#include <cmath>

#include "engine/utf8.h"
#include "rulesmath/rules_math.h"

int32_t MathUtil::round(float v) {
    // A float and a half add exactly in a double wherever a tie can be, so r - d is 0.5 only at a tie.
    const double d = v;
    double r = std::floor(d + 0.5);
    if (r - d == 0.5 && (static_cast<int64_t>(r) & 1) != 0) r -= 1;  // a tie goes to the even neighbour
    return static_cast<int32_t>(r);
}

int32_t MathUtil::floor(float v) {
    return static_cast<int32_t>(v);
}
float MathUtil::sqrt(float n) {
    return static_cast<float>(std::sqrt(static_cast<double>(n)));
}
double MathUtil::sqrt(double n) {
    return std::sqrt(n);
}
double MathUtil::pow(double b, double e) {
    return std::pow(b, e);
}
// The rules' trigonometry is our own, so a round takes the same path in every build and in the browser.
float MathUtil::sin(float a) {
    return static_cast<float>(rules_math::sin(static_cast<double>(a)));
}
float MathUtil::cos(float a) {
    return static_cast<float>(rules_math::cos(static_cast<double>(a)));
}
double MathUtil::sin(double a) {
    return rules_math::sin(a);
}
double MathUtil::cos(double a) {
    return rules_math::cos(a);
}
float MathUtil::atan2(float y, float x) {
    return static_cast<float>(rules_math::atan2(static_cast<double>(y), static_cast<double>(x)));
}

uint32_t MathUtil::Color4F(float r, float g, float b, float a) {
    // Channels are expected in 0 to 1: 0.5 becomes 127.5 and rounds to the even 128. The mask
    // keeps a channel out of its neighbours' bits.
    const auto c = [](float ch) { return static_cast<uint32_t>(round(ch * 255.f)) & 0xFFu; };
    return (c(r) << 24) | (c(g) << 16) | (c(b) << 8) | c(a);
}

int32_t MathUtil::strlen(const std::string& utf8) {
    return static_cast<int32_t>(engine::utf8::utf16Length(utf8));
}
