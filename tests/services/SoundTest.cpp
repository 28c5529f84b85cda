// The two sound channels behind the effects and music switches.
#include "display/MediaFixture.h"
#include "engine/audio.h"
#include "state/Basic.h"

namespace {
using media_test::MediaTest;

class SoundTest : public MediaTest {
  protected:
    void SetUp() override {
        MediaTest::SetUp();
        // The position in audios is the channel number that the calls below take. The table only
        // points at these members, so they must outlive every call that plays through it.
        GlobalVar::audios = {&ch0, &ch1};
        writeWav("sounds/music", 2.0);
        writeWav("sounds/beep", 0.5);
        music = Basic::loadSound("sounds/music");
        beep = Basic::loadSound("sounds/beep");
        ASSERT_NE(music, nullptr);
        ASSERT_NE(beep, nullptr);
    }
    engine::AudioPlayer ch0, ch1;
    Clip music, beep;
};

TEST_F(SoundTest, MusicPlaysWithEffectsOffAndEffectsDoNot) {
    GlobalVar::soundOn = 0;
    Basic::musicPlay(music, 0.1, true, 0);
    EXPECT_TRUE(ch0.isPlaying());
    EXPECT_EQ(ch0.clip(), music);
    EXPECT_TRUE(ch0.loop());
    EXPECT_FLOAT_EQ(ch0.volume(), 0.1f);
    EXPECT_EQ(GlobalVar::soundOn, 0);
    Basic::soundPlay(beep, 0.7);
    Basic::soundPlay(beep, true, 1);
    // A one-shot would be counted on ch0 without disturbing the music, so isPlaying() could not
    // reveal it; the count of 0 does.
    EXPECT_EQ(ch0.oneShotsStarted(), 0);
    EXPECT_FALSE(ch1.isPlaying());
}

TEST_F(SoundTest, MusicOffEffectsOn) {
    GlobalVar::musicOn = 0;
    Basic::musicPlay(music);
    EXPECT_FALSE(ch0.isPlaying());
    Basic::soundPlay(beep);
    EXPECT_EQ(ch0.oneShotsStarted(), 1);
    EXPECT_EQ(ch0.playingOneShots(), 1);
}

TEST_F(SoundTest, StopFollowsTheEffectsSwitchStopAllDoesNot) {
    Basic::soundPlay(music, 0.4, true, 1);
    ASSERT_TRUE(ch1.isPlaying());
    GlobalVar::soundOn = 0;
    Basic::soundStop(1);
    // With effects off, soundStop leaves the channel alone, so a loop started earlier keeps
    // running; soundStopAll has no such condition.
    EXPECT_TRUE(ch1.isPlaying());
    Basic::soundStopAll();
    EXPECT_FALSE(ch1.isPlaying());

    GlobalVar::soundOn = 1;
    Basic::soundPlay(music, true, 1);
    Basic::soundStop(1);
    EXPECT_FALSE(ch1.isPlaying());
    GlobalVar::soundOn = 0;
    Basic::musicPlay(music, 1, true, 1);
    Basic::musicStop(1);  // whatever the switches
    EXPECT_FALSE(ch1.isPlaying());
}

TEST_F(SoundTest, OneShotKeepsTheLoopAndStopSilencesBoth) {
    Basic::musicPlay(music, 0.1, true, 0);
    Basic::soundPlay(beep, 0.5);
    Basic::soundPlay(beep, 0.5);
    // Both beeps sound on top of the loop: they add to playingOneShots but leave the clip, the
    // loop flag and the volume of 0.1 alone, though each asked for 0.5.
    EXPECT_TRUE(ch0.isPlaying());
    EXPECT_EQ(ch0.clip(), music);
    EXPECT_FLOAT_EQ(ch0.volume(), 0.1f);
    EXPECT_TRUE(ch0.loop());
    EXPECT_EQ(ch0.playingOneShots(), 2);
    // Loop and one-shots share channel 0, so stopping it ends the music too.
    Basic::soundStop(0);
    EXPECT_FALSE(ch0.isPlaying());
    EXPECT_EQ(ch0.playingOneShots(), 0);
}

TEST_F(SoundTest, LoopStartedTwiceReplacesItself) {
    Basic::soundPlay(beep, 0.3, true, 1);
    // A channel holds one looping clip: the second call swaps both clip and volume, 0.3 to 0.6,
    // and leaves nothing behind as a one-shot.
    Basic::soundPlay(music, 0.6, true, 1);
    EXPECT_EQ(ch1.clip(), music);
    EXPECT_FLOAT_EQ(ch1.volume(), 0.6f);
    EXPECT_TRUE(ch1.isPlaying());
    EXPECT_EQ(ch1.playingOneShots(), 0);
}

TEST_F(SoundTest, EmptyClipIsSilent) {
    const Clip missing = Basic::loadSound("sounds/none");
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(countLog("File sounds/none does not exist !!!"), 1);
    // A null clip is a legal argument, so callers need not check whether a load succeeded.
    Basic::soundPlay(missing, 1.0);
    EXPECT_EQ(ch0.oneShotsStarted(), 0);
    Basic::soundPlay(missing, true, 1);
    EXPECT_FALSE(ch1.isPlaying());
}

}  // namespace
