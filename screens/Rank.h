// Rank: the world ranking of the chosen game for the day, the week, the month and all time.
#pragma once

#include <cstdint>

struct Rank {
    static void presRank();
    static void rPress(int32_t x, int32_t y);
    static int32_t selectRank();
    static void setRank(int32_t type);
    static void finishRank();
    static void showOwnPlace(int32_t gn);
    static void openOwnPlace();
};
