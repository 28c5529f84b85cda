// The start-up catalogue: fonts, the 21 shared images in their fixed slots, the shared sounds.
#include "display/MediaFixture.h"
#include "paths/AssetPaths.h"
#include "state/Basic.h"

namespace {
using media_test::MediaTest;

class ResourcesTest : public MediaTest {};

TEST_F(ResourcesTest, FontsAfterTheSizeFactor) {
    copyFont("fonts/verdanab");
    copyFont("fonts/myfont");
    // Font ids are positions in GO::fonts in load order, so gameFont is 0, myFont is 1 and no
    // third entry may appear.
    Basic::loadFonts();
    EXPECT_FLOAT_EQ(GO::fontSizeFactor, 0.1f);
    EXPECT_EQ(GlobalVar::gameFont, 0);
    EXPECT_EQ(GlobalVar::myFont, 1);
    ASSERT_EQ(GO::fonts.size(), 2u);
    EXPECT_NE(GO::fonts[1], nullptr);
}

TEST_F(ResourcesTest, SharedImagesKeepTheirIndicesWhenOneIsMissing) {
    // Every file but one is written, so the load below meets exactly one gap, at index 1.
    for (size_t i = 0; i < 21; ++i)
        if (std::string(kAllImagePaths[i]) != kImgBtSoundOn) writeSvg(kAllImagePaths[i], 2, 2);
    Basic::loadImages();
    EXPECT_EQ(GO::imageNum, 21);
    EXPECT_EQ(countLog("File images/btSoundOn does not exist !!!"), 1);
    EXPECT_EQ(missingLines(), 1);
    // An image that fails to load still uses up its slot and leaves null there. If it were
    // skipped, every later index would fall by one and btMusicImg would be 1 instead of 2.
    EXPECT_EQ(GO::jsImage[1], nullptr);

    const struct {
        int32_t index, expected;
    } slots[] = {
        {GlobalVar::btSoundImg, 0},    {GlobalVar::btMusicImg, 2},        {GlobalVar::btBackImg, 4},
        {GlobalVar::btPauseImg, 5},    {GlobalVar::gameIconsImg, 6},      {GlobalVar::ZOIconImg, 7},
        {GlobalVar::langImg[0], 8},    {GlobalVar::langImg[6], 14},       {GlobalVar::deviceImg[0], 15},
        {GlobalVar::deviceImg[1], 16}, {GlobalVar::deviceImg[2], 17},     {GlobalVar::btPlayImg, 18},
        {GlobalVar::btRankImg, 19},    {GlobalVar::accelerometerImg, 20},
    };
    for (const auto& s : slots) EXPECT_EQ(s.index, s.expected);
    for (int i = 0; i < 21; ++i) EXPECT_EQ(GO::jsImage[i] != nullptr, i != 1) << i;

    writeSvg(kImgWhite, 2, 2);
    // The next free number is 21, not 20, because the empty slot counts as well.
    EXPECT_EQ(GO::loadImages(kImgWhite), 21);
}

TEST_F(ResourcesTest, MissingNoteIsLoggedAndLeftEmpty) {
    for (const char* p : {kSndIntro, kSndBut1, kSndBut2, kSndRecord, kSndDeepTam, kSndAlarmLoop})
        writeWav(p, 0.1);
    // kSndNotes counts from 0 but notaSnd from 1: leaving out file 4 empties notaSnd[5], which the
    // log names nota5. notaSnd[0] stays null without a log line of its own.
    for (int i = 0; i < 8; ++i)
        if (i != 4) writeWav(kSndNotes[i], 0.1);
    Basic::loadSounds();
    EXPECT_EQ(countLog("File sounds/nota5 does not exist !!!"), 1);
    EXPECT_EQ(missingLines(), 1);
    EXPECT_EQ(GlobalVar::notaSnd[0], nullptr);
    EXPECT_EQ(GlobalVar::notaSnd[5], nullptr);
    for (int i : {1, 2, 3, 4, 6, 7, 8}) EXPECT_NE(GlobalVar::notaSnd[i], nullptr) << i;
    for (const Clip* c : {&GlobalVar::menuMusic, &GlobalVar::but1Snd, &GlobalVar::but2Snd, &GlobalVar::recSnd,
                          &GlobalVar::GGoverSnd, &GlobalVar::GGalarmSnd})
        EXPECT_NE(*c, nullptr);
}

}  // namespace
