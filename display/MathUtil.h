// Numeric helpers used everywhere; round() is half-to-even, which positions and touches depend on.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

// Gathers static helpers that keep no state, so they are called without an object and in any
// order. The short ones are inline here, and the rest are in MathUtil.cpp. Overloads follow the
// argument type, so a float argument gives a float result.
struct MathUtil {
    static constexpr double PI = 3.141592653589793;
    static constexpr float PIf = 3.1415927f;

    static int32_t round(float v);
    static int32_t floor(float v);  // truncates toward zero
    static int32_t abs(int32_t v) { return v >= 0 ? v : -v; }
    static float abs(float v) { return v < 0 ? -v : v; }
    static float fabs(float v) { return v < 0 ? -v : v; }
    static int32_t min(int32_t a, int32_t b) { return a < b ? a : b; }
    static int32_t max(int32_t a, int32_t b) { return a > b ? a : b; }
    static float sqrt(float n);
    static double sqrt(double n);
    static double pow(double b, double e);
    static float sin(float a);
    static float cos(float a);
    static double sin(double a);
    static double cos(double a);
    static float atan2(float y, float x);
    // Turns 180 into about 3.1415927; TODEG() goes the other way, to within float precision.
    static float TORAD(float deg) { return deg * 3.1415927f / 180.f; }
    static float TODEG(float rad) { return rad * 180.f / 3.1415927f; }
    // Red lands in the top byte and alpha in the lowest: Color4F(1, 0, 0) gives 0xFF0000FF, opaque
    // by default.
    static uint32_t Color4F(float r, float g, float b, float a = 1.f);
    static int32_t strlen(const std::string& utf8);  // UTF-16 code units
    template <typename T>
    static void swap(T& a, T& b) {
        std::swap(a, b);
    }
};
