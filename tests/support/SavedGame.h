// Reading the save file a test run left behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/storage.h"

// pbest[n] as stored in dataDir/game.dat (561 bytes, int32 LE at 48 + 4n), or -1 without a whole file.
inline int32_t savedBest(const std::string& dataDir, int n) {
    engine::finishWrites();  // saves are written off the frame
    std::ifstream f(std::filesystem::path(dataDir) / "game.dat", std::ios::binary);
    const std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (b.size() != 561) return -1;
    const size_t o = 48 + 4 * static_cast<size_t>(n);
    return static_cast<int32_t>(b[o] | b[o + 1] << 8 | b[o + 2] << 16 |
                                static_cast<uint32_t>(b[o + 3]) << 24);
}
