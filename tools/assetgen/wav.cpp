// RIFF/WAVE writer: little-endian header, 16-bit mono samples, clamped so nothing wraps around.
#include "tools/assetgen/wav.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <stdexcept>

namespace assetgen {
namespace {
// Low byte first by shifting, whatever the host's byte order: 0x1234 is written as 34 12.
void put16(std::ofstream& f, uint16_t v) {
    const char b[2] = {char(v & 0xff), char(v >> 8)};
    f.write(b, 2);
}
void put32(std::ofstream& f, uint32_t v) {
    put16(f, uint16_t(v & 0xffff));
    put16(f, uint16_t(v >> 16));
}
}  // namespace

void writeWav(const std::filesystem::path& file, const synth::Buffer& samples, int rate) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("cannot write " + file.string());
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    f.write("RIFF", 4);
    // Counts what follows this field: 4 for WAVE, 24 for the fmt chunk, 8 for the data header,
    // then the samples.
    put32(f, 36 + dataBytes);
    f.write("WAVEfmt ", 8);
    put32(f, 16);
    put16(f, 1);  // PCM
    put16(f, 1);  // mono
    put32(f, uint32_t(rate));
    // Bytes per second, two per mono sample: 44100 gives 88200.
    put32(f, uint32_t(rate * 2));
    put16(f, 2);
    put16(f, 16);
    f.write("data", 4);
    put32(f, dataBytes);
    for (float s : samples) {
        // Clamping must precede the narrowing to 16 bits, or loud samples would wrap. 1.5 becomes
        // 32767, -1 becomes -32767, and 0.5 rounds to 16384.
        const long v = std::lround(std::clamp(s, -1.f, 1.f) * 32767.f);
        put16(f, static_cast<uint16_t>(static_cast<int16_t>(v)));
    }
    // A stream's error state sticks, so one check here stands in for testing each write.
    if (!f) throw std::runtime_error("write failed: " + file.string());
}

}  // namespace assetgen
