// The desktop's own mixer: what it plays (loops, volume, two channels at once), its groups, and WAV and
// Ogg Vorbis clips converted to the device's format.
#include "engine/wav_mixer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "engine/internal.h"
#include "engine_test_util.h"

using namespace engine;

namespace {

constexpr uint16_t kS16 = 0x8010;  // AUDIO_S16LSB: signed 16-bit samples, little-endian

// A 16-bit mono WAV of `count` samples of `value`.
void writeWav(const std::string& file, uint32_t rate, uint32_t count, int16_t value) {
    auto u32 = [](std::FILE* f, uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [](std::FILE* f, uint16_t v) { std::fwrite(&v, 2, 1, f); };
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite("RIFF", 1, 4, f);
    u32(f, 36 + count * 2);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(f, 16);
    u16(f, 1);
    u16(f, 1);
    u32(f, rate);
    u32(f, rate * 2);
    u16(f, 2);
    u16(f, 16);
    std::fwrite("data", 1, 4, f);
    u32(f, count * 2);
    const std::vector<int16_t> samples(count, value);
    std::fwrite(samples.data(), 2, count, f);
    std::fclose(f);
}

class WavMixer : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = enginetest::tempDir() + "-wavmixer";
        std::filesystem::create_directories(dir);
        // The engine opens the device, on SDL's silent driver, and hands it over here.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_TRUE(detail::audioReady());
        int freq = 0, channels = 0;
        uint16_t format = 0;
        ASSERT_EQ(wav_mixer::QuerySpec(&freq, &format, &channels), 1);
        ASSERT_EQ(format, kS16);
        ASSERT_EQ(channels, 1);
        rate = static_cast<uint32_t>(freq);
        wav_mixer::Pause(true);
        wav_mixer::AllocateChannels(3);
    }
    void TearDown() override {
        detail::closeAudio();
        std::filesystem::remove_all(dir);
    }
    Mix_Chunk* clip(const std::string& name, uint32_t fileRate, uint32_t count, int16_t value) {
        const std::string file = dir + "/" + name + ".wav";
        writeWav(file, fileRate, count, value);
        Mix_Chunk* c = wav_mixer::LoadWAV(file.c_str());
        EXPECT_NE(c, nullptr) << file;
        return c;
    }
    std::vector<int16_t> next(int samples) {
        std::vector<int16_t> out(static_cast<size_t>(samples), 12345);
        wav_mixer::Fill(reinterpret_cast<uint8_t*>(out.data()), samples * 2);
        return out;
    }
    std::string dir;
    uint32_t rate = 0;
};

TEST_F(WavMixer, PlaysLoopsAtTheChannelsVolumeAndMixesChannels) {
    Mix_Chunk* a = clip("a", rate, 100, 1000);
    Mix_Chunk* b = clip("b", rate, 50, 300);
    ASSERT_TRUE(a && b);
    wav_mixer::Volume(0, 64);
    EXPECT_EQ(wav_mixer::PlayChannel(0, a, 1), 0);  // twice: once and a loop
    EXPECT_EQ(wav_mixer::PlayChannel(1, b, 0), 1);
    EXPECT_EQ(wav_mixer::Playing(-1), 2);
    const std::vector<int16_t> out = next(300);
    EXPECT_EQ(out[0], 500 + 300);
    EXPECT_EQ(out[49], 500 + 300);
    EXPECT_EQ(out[50], 500);   // b has ended
    EXPECT_EQ(out[150], 500);  // a's loop
    EXPECT_EQ(out[199], 500);
    EXPECT_EQ(out[200], 0);  // silence after both
    EXPECT_EQ(out[299], 0);
    EXPECT_EQ(wav_mixer::Playing(-1), 0);
    wav_mixer::FreeChunk(a);
    wav_mixer::FreeChunk(b);
}

TEST_F(WavMixer, GroupsGiveTheirFreeAndOldestChannelsAndHaltTogether) {
    Mix_Chunk* a = clip("a", rate, 1000, 100);
    ASSERT_TRUE(a);
    EXPECT_EQ(wav_mixer::GroupChannels(0, 2, 7), 3);
    wav_mixer::PlayChannel(2, a, -1);
    wav_mixer::PlayChannel(0, a, 0);
    EXPECT_EQ(wav_mixer::GroupAvailable(7), 1);
    EXPECT_EQ(wav_mixer::GroupOldest(7), 2);
    wav_mixer::PlayChannel(1, a, 0);
    EXPECT_EQ(wav_mixer::GroupAvailable(7), -1);
    EXPECT_EQ(wav_mixer::GroupAvailable(3), -1);  // no channel of that group
    wav_mixer::HaltChannel(2);
    EXPECT_EQ(wav_mixer::GroupOldest(7), 0);
    wav_mixer::HaltGroup(7);
    EXPECT_EQ(wav_mixer::Playing(-1), 0);
    wav_mixer::PlayChannel(0, a, -1);
    wav_mixer::FreeChunk(a);  // a freed clip plays no more
    EXPECT_EQ(wav_mixer::Playing(0), 0);
    EXPECT_EQ(next(10)[0], 0);
}

TEST_F(WavMixer, ClipsOfAnotherRateAreConvertedAndBrokenFilesAreRefused) {
    Mix_Chunk* half = clip("half", rate / 2, 1000, 2000);
    ASSERT_TRUE(half);
    wav_mixer::PlayChannel(0, half, 0);
    int loud = 0;
    for (int16_t v : next(2400)) loud += v > 1000 ? 1 : 0;
    EXPECT_NEAR(loud, 2000, 8);  // twice the samples at the device's rate
    wav_mixer::FreeChunk(half);
    const std::string bad = dir + "/bad.wav";
    std::FILE* f = std::fopen(bad.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("RIFF....WAVEjunk", f);
    std::fclose(f);
    EXPECT_EQ(wav_mixer::LoadWAV(bad.c_str()), nullptr);
    EXPECT_EQ(wav_mixer::LoadWAV((dir + "/none.wav").c_str()), nullptr);
}

TEST_F(WavMixer, OggVorbisClipsAreDecodedToo) {
    // The page's sounds are made with the same encoder (scripts/web-build).
    if (std::system("command -v oggenc > /dev/null 2>&1") != 0) GTEST_SKIP() << "no oggenc";
    writeWav(dir + "/tone.wav", rate, 4410, 2000);
    const std::string ogg = dir + "/tone.ogg";
    ASSERT_EQ(std::system(("oggenc -Q -q 3 -o " + ogg + " " + dir + "/tone.wav").c_str()), 0);
    Mix_Chunk* c = wav_mixer::LoadWAV(ogg.c_str());
    ASSERT_NE(c, nullptr);
    wav_mixer::PlayChannel(0, c, 0);
    int loud = 0;
    for (int16_t v : next(6000)) loud += v > 1000 ? 1 : 0;
    EXPECT_NEAR(loud, 4410, 441);  // a lossy code: the edges move a little
    wav_mixer::FreeChunk(c);
    const std::string notOgg = dir + "/tone2.ogg";
    std::filesystem::copy_file(dir + "/tone.wav", notOgg);
    EXPECT_EQ(wav_mixer::LoadWAV(notOgg.c_str()), nullptr);
}

}  // namespace
