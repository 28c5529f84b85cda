// Shared declarations of the asset generator: pictures, sounds, and the checks that tie them to the app.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace assetgen {

struct Options {
    std::filesystem::path src;        // assets/ of the source tree
    std::filesystem::path out;        // the build's asset tree
    std::filesystem::path fontBold;   // DejaVu Sans Bold, shipped as fonts/verdanab
    std::filesystem::path fontRound;  // Comfortaa Bold, shipped as fonts/myfont
    std::filesystem::path fontEmoji;  // Noto Color Emoji, source of the animal pictures
    std::filesystem::path fallbackFonts = "/usr/share/fonts/truetype";  // where the fallback fonts' files lie
    std::filesystem::path webIcons;  // where the page's icons go; empty: none
};

// Each returns the asset paths (no extension) it wrote; throws std::runtime_error on failure.
std::vector<std::string> generatePictures(const Options& opt);
std::vector<std::string> generateAnimalPictures(const Options& opt);
std::vector<std::string> generateSounds(const Options& opt);
std::vector<std::string> copyFonts(const Options& opt);
// The fallback fonts of paths/AssetPaths.h, copied as they are; the paths written.
std::vector<std::string> copyFallbackFonts(const Options& opt);

// The browser page's icons (every size phones ask for, maskable ones, favicon.ico) into dir.
void writeWebIcons(const Options& opt, const std::filesystem::path& dir);

// One PNG showing every generated picture with its name.
void writeContactSheet(const Options& opt, const std::filesystem::path& file);

}  // namespace assetgen
