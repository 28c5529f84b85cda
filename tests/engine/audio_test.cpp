// Audio players: own clip and one-shots per player, stop, empty clips, the app clock as timeline.
#include "engine/audio.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "engine/device.h"
#include "engine/internal.h"
#include "engine/resources.h"
#include "engine_test_util.h"

using namespace engine;

namespace {

// A silent 16-bit mono WAV of the given length (tests need a real file for the mixer).
void writeWav(const std::string& file, double seconds) {
    const uint32_t rate = 22050, samples = static_cast<uint32_t>(rate * seconds), bytes = samples * 2;
    auto u32 = [](std::FILE* f, uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [](std::FILE* f, uint16_t v) { std::fwrite(&v, 2, 1, f); };
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite("RIFF", 1, 4, f);
    u32(f, 36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(f, 16);
    u16(f, 1);
    u16(f, 1);
    u32(f, rate);
    u32(f, rate * 2);
    u16(f, 2);
    u16(f, 16);
    std::fwrite("data", 1, 4, f);
    u32(f, bytes);
    std::vector<char> zero(bytes);
    std::fwrite(zero.data(), 1, bytes, f);
    std::fclose(f);
}

class EngineAudio : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = enginetest::tempDir() + "-audio";
        std::filesystem::create_directories(dir + "/sounds");
        writeWav(dir + "/sounds/loop.wav", 1.0);
        writeWav(dir + "/sounds/shot.wav", 0.25);
        setAssetRoot(dir);
        mutableClock() = FrameClock{};
        loop = loadClip("sounds/loop");
        shot = loadClip("sounds/shot");
        ASSERT_TRUE(loop && shot);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void advance(double s) { mutableClock().appTime += s; }
    std::string dir;
    ClipPtr loop, shot;
};

TEST_F(EngineAudio, ClipKnowsItsLengthAndMissingFilesAreNull) {
    EXPECT_NEAR(loop->seconds(), 1.0, 1e-3);
    EXPECT_NEAR(shot->seconds(), 0.25, 1e-3);
    EXPECT_EQ(loadClip("sounds/none"), nullptr);
}

TEST_F(EngineAudio, OneShotLeavesTheLoopPlaying) {
    AudioPlayer p;
    p.setClip(loop);
    p.setVolume(0.1f);
    p.setLoop(true);
    p.play();
    p.playOneShot(shot, 0.7f);
    p.playOneShot(shot, 1.0f);
    EXPECT_TRUE(p.isPlaying());
    EXPECT_EQ(p.playingOneShots(), 2);
    EXPECT_EQ(p.oneShotsStarted(), 2);
    EXPECT_EQ(p.clip(), loop);
    EXPECT_FLOAT_EQ(p.volume(), 0.1f);
    advance(5.0);  // one-shots end by themselves, the loop goes on
    EXPECT_EQ(p.playingOneShots(), 0);
    EXPECT_TRUE(p.isPlaying());
}

TEST_F(EngineAudio, StopSilencesTheClipAndEveryOneShot) {
    AudioPlayer p;
    p.setClip(loop);
    p.setLoop(true);
    p.play();
    p.playOneShot(shot, 1);
    p.stop();
    EXPECT_FALSE(p.isPlaying());
    EXPECT_EQ(p.playingOneShots(), 0);
}

TEST_F(EngineAudio, NonLoopingClipEndsOnTheAppClock) {
    AudioPlayer p;
    p.setClip(shot);
    p.play();
    EXPECT_TRUE(p.isPlaying());
    advance(0.2);
    EXPECT_TRUE(p.isPlaying());
    advance(0.1);
    EXPECT_FALSE(p.isPlaying());
    p.play();  // restarts from the beginning
    EXPECT_TRUE(p.isPlaying());
}

TEST_F(EngineAudio, EmptyClipIsSilentAndNoError) {
    AudioPlayer p;
    p.setLoop(true);
    p.play();
    EXPECT_FALSE(p.isPlaying());
    p.playOneShot(nullptr, 1);
    EXPECT_EQ(p.playingOneShots(), 0);
    p.stop();
    EXPECT_FALSE(p.isPlaying());
}

TEST_F(EngineAudio, PlayersAreIndependentAndOneShotsShareFifteenChannels) {
    AudioPlayer a, b;
    b.setClip(loop);
    b.setLoop(true);
    b.play();
    for (int i = 0; i < 20; ++i) a.playOneShot(shot, 1);
    EXPECT_EQ(a.playingOneShots(), 15);  // the oldest gave way
    EXPECT_EQ(a.oneShotsStarted(), 20);
    a.stop();
    EXPECT_TRUE(b.isPlaying());
}

// Clips are decoded on a worker: what was asked for before its clip was ready sounds once it is, unless it
// has ended on the app clock by then; a clip dropped or a mixer closed while decodes are queued or under
// way leaves nothing behind (the sanitizer run checks for leaks). The mixer's channels are counted.
TEST_F(EngineAudio, ClipsDecodeOffTheFrameAndSoundOnceReady) {
    if (!detail::audioReady()) GTEST_SKIP() << "no audio device";
    std::vector<ClipPtr> clips;
    for (int i = 0; i < 24; ++i) {
        writeWav(dir + "/sounds/n" + std::to_string(i) + ".wav", 1.0);
        clips.push_back(loadClip("sounds/n" + std::to_string(i)));
        ASSERT_TRUE(clips.back());
        EXPECT_NEAR(clips.back()->seconds(), 1.0, 1e-3);  // known before the decode, from the header
    }
    clips.resize(4);       // the rest dropped while queued or decoding
    detail::closeAudio();  // with decodes still under way
    ASSERT_TRUE(detail::audioReady());

    // After the mixer reopened, each clip is decoded again on its first play, which waits for it.
    AudioPlayer p;
    p.setClip(clips[0]);
    p.setLoop(true);
    p.play();
    p.playOneShot(clips[1], 1);
    p.playOneShot(shot, 1);  // 0.25 s: over before its decode is taken
    EXPECT_TRUE(detail::decoding(*clips[0]) && detail::decoding(*clips[1]));
    EXPECT_EQ(channelsSounding(), 0);
    EXPECT_EQ(p.playingOneShots(), 2);
    advance(0.5);
    detail::finishDecodes();
    detail::audioFrame();
    EXPECT_EQ(channelsSounding(), 2);
    EXPECT_FALSE(detail::decoding(*clips[1]));
    EXPECT_EQ(p.playingOneShots(), 1);

    // A stop drops what still waits.
    AudioPlayer q;
    q.setClip(clips[2]);
    q.play();
    q.stop();
    detail::finishDecodes();
    detail::audioFrame();
    EXPECT_EQ(channelsSounding(), 2);
    p.stop();
    EXPECT_EQ(channelsSounding(), 0);
}

// The mixer's library loads on a thread while the game starts: clips loaded and plays asked for meanwhile
// (the fixture's loads start it, so it is usually still loading here) are taken up by the first frames once
// it is there; a looping clip keeps its loop and a one-shot over by then is dropped.
TEST_F(EngineAudio, PlaysAskedForWhileTheMixerLoadsSoundOnceItIsThere) {
    writeWav(dir + "/sounds/tick.wav", 0.1);
    const ClipPtr tick = loadClip("sounds/tick");
    ASSERT_TRUE(tick);
    AudioPlayer music, clicks;
    music.setClip(loop);
    music.setLoop(true);
    music.play();
    clicks.playOneShot(shot, 1);
    clicks.playOneShot(tick, 1);
    EXPECT_TRUE(music.isPlaying());
    EXPECT_EQ(clicks.playingOneShots(), 2);
    advance(0.2);  // the tick is over before anything is heard
    detail::finishDecodes();
    detail::audioFrame();  // opens the mixer and starts the decodes
    if (!detail::audioReady()) GTEST_SKIP() << "no audio device";
    detail::finishDecodes();
    detail::audioFrame();
    EXPECT_EQ(channelsSounding(), 2);  // the loop and the shot
    EXPECT_EQ(clicks.playingOneShots(), 1);
    advance(5);
    detail::audioFrame();
    EXPECT_TRUE(music.isPlaying());
    EXPECT_EQ(clicks.playingOneShots(), 0);
    music.stop();
    clicks.stop();
    EXPECT_EQ(channelsSounding(), 0);
}

}  // namespace
