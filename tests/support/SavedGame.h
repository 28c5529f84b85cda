// Reading the save file a test run left behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

// pbest[n] as stored in dataDir/game.dat (int32 LE at 48 + 4n), if the file exists and is whole.
inline std::optional<int32_t> savedBest(const std::string& dataDir, int n) {
    const auto path = std::filesystem::path(dataDir) / "game.dat";
    std::error_code ec;
    if (std::filesystem::file_size(path, ec) != 561 || ec) return std::nullopt;
    std::ifstream f(path, std::ios::binary);
    unsigned char b[4];
    f.seekg(48 + 4 * n);
    if (!f.read(reinterpret_cast<char*>(b), 4)) return std::nullopt;
    return static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
}
