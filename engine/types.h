// Small value types shared by every engine header.
#pragma once

#include <cstdint>

namespace engine {

struct Vec2 {
    float x = 0, y = 0;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

// Colour with channels from 0 to 1.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
};

// Integer rectangle; which corner is the origin is stated where it is used.
struct RectI {
    int x = 0, y = 0, w = 0, h = 0;
};

// One RGBA8 pixel in memory order.
struct Pixel {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

}  // namespace engine
