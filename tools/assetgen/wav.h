// Writes mono 16-bit PCM WAV files.
#pragma once

#include <filesystem>

#include "tools/assetgen/synth.h"

namespace assetgen {
void writeWav(const std::filesystem::path& file, const synth::Buffer& samples, int rate = synth::kRate);
}
