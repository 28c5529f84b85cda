// Reads a personal best back from the save file, as the app wrote it.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// pbest of game n as stored in game.dat (561 bytes, int32 LE at 48 + 4n), or -1 without a whole file.
inline int32_t savedBest(const std::string& dir, int n) {
    std::ifstream f(dir + "/game.dat", std::ios::binary);
    if (!f) return -1;
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (b.size() != 561) return -1;
    const size_t o = 48 + 4 * static_cast<size_t>(n);
    return static_cast<int32_t>(b[o] | b[o + 1] << 8 | b[o + 2] << 16 |
                                static_cast<uint32_t>(b[o + 3]) << 24);
}
