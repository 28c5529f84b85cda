// Shared start of the display and services tests: fresh statics, a simulated device and a private
// asset root that each test fills with the small files it needs.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/GO.h"
#include "engine/device.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "state/GlobalVar.h"

namespace media_test {

inline constexpr const char* kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

class MediaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        GlobalVar::init();
        engine::Scene::get().clear();
        engine::setLogSink([this](const std::string& line) { logs.push_back(line); });
        engine::mutableClock() = engine::FrameClock{};
        root = std::filesystem::temp_directory_path() / ("vomble-media-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        engine::setAssetRoot(root.string());
        setScreen(480, 1040, 1040);
    }

    void TearDown() override {
        engine::setLogSink(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    // Device screen in pixels and the top of the safe area in pixels from the bottom.
    static void setScreen(int w, int h, int safeTop) {
        engine::DeviceInfo& d = engine::mutableDevice();
        d.screenWidth = w;
        d.fullWidth = 0;
        d.screenHeight = h;
        d.safeArea = engine::RectI{0, 0, w, safeTop};
    }

    void writeFile(const std::string& rel, const std::string& bytes) const {
        const auto p = root / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }

    // A picture of w x h pixels in one colour ("#rrggbb"), at asset path `path` (no extension).
    void writeSvg(const std::string& path, int w, int h, const std::string& fill = "#ffffff") const {
        const std::string ws = std::to_string(w), hs = std::to_string(h);
        writeFile(path + ".svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + ws + "\" height=\"" +
                                     hs + "\"><rect x=\"0\" y=\"0\" width=\"" + ws + "\" height=\"" + hs +
                                     "\" fill=\"" + fill + "\"/></svg>");
    }

    // A silent mono 16-bit WAV of the given length.
    void writeWav(const std::string& path, double seconds) const {
        const uint32_t rate = 8000, samples = static_cast<uint32_t>(seconds * rate), data = samples * 2;
        std::string b;
        auto u32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
        };
        auto u16 = [&](uint16_t v) {
            b += static_cast<char>(v & 0xFF);
            b += static_cast<char>(v >> 8);
        };
        b += "RIFF";
        u32(36 + data);
        b += "WAVEfmt ";
        u32(16);
        u16(1);
        u16(1);
        u32(rate);
        u32(rate * 2);
        u16(2);
        u16(16);
        b += "data";
        u32(data);
        b.append(data, '\0');
        writeFile(path + ".wav", b);
    }

    void copyFont(const std::string& path) const {
        std::filesystem::create_directories((root / path).parent_path());
        std::filesystem::copy_file(kSystemFont, root / (path + ".ttf"),
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // Missing-resource lines logged so far.
    int missingLines() const {
        int n = 0;
        for (const auto& l : logs) n += l.rfind("File ", 0) == 0;
        return n;
    }

    int countLog(const std::string& line) const {
        int n = 0;
        for (const auto& l : logs) n += l == line;
        return n;
    }

    std::filesystem::path root;
    std::vector<std::string> logs;
};

// The scene position a logical point maps to.
inline engine::Vec2 scenePoint(float x, float y) {
    GO::convertPosition(x, y);
    return {x, y};
}

inline bool samePixel(engine::Pixel a, uint32_t rgba) {
    return a.r == (rgba >> 24) && a.g == ((rgba >> 16) & 0xFF) && a.b == ((rgba >> 8) & 0xFF) &&
           a.a == (rgba & 0xFF);
}

}  // namespace media_test
