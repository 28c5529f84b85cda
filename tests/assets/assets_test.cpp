// The generated asset tree: every path the app loads exists and decodes through the engine, pictures have the
// size, layout and colour the screens rely on, and sounds are clean mono PCM (loops without a seam).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/resources.h"
#include "paths/AssetPaths.h"

namespace {

// Turns an asset path into a test name, for which GoogleTest accepts letters, digits and
// underscores: "a/b.c" becomes "a_b_c". Names must be unique within a suite, so two paths that
// differ only in punctuation would clash.
std::string paramName(const testing::TestParamInfo<const char*>& info) {
    std::string s = info.param;
    // The cast to unsigned char is needed because isalnum is undefined for negative values, which
    // a plain char can hold.
    for (char& c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return s;
}

// The root is set at every load, so a test works when run alone or in any order. The result can be
// null, and callers assert on it before using the texture.
engine::TexturePtr load(const char* path) {
    engine::setAssetRoot(VOMBLE_ASSET_DIR);
    return engine::loadTexture(path);
}

// Share of pixels in a rectangle that are at least half opaque.
double coverage(const engine::Texture& t, int x0, int y0, int w, int h) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) n += t.at(x, y).a >= 128;
    // An empty rectangle gives 0 / 0, a NaN. Comparisons with it are false, so a picture without
    // pixels fails the coverage check too.
    return double(n) / (double(w) * h);
}

// ---------------------------------------------------------------- every picture

class EveryImage : public testing::TestWithParam<const char*> {};

TEST_P(EveryImage, ExistsDecodesAndIsNotBlank) {
    auto tex = load(GetParam());
    ASSERT_NE(tex, nullptr) << GetParam() << " is missing or does not decode";
    EXPECT_GT(tex->width(), 0);
    EXPECT_GT(tex->height(), 0);
    EXPECT_GT(coverage(*tex, 0, 0, tex->width(), tex->height()), 0.02) << GetParam() << " is (nearly) empty";
}

INSTANTIATE_TEST_SUITE_P(All, EveryImage, testing::ValuesIn(kAllImagePaths), paramName);

// Pictures the games tint must be white: neutral grey levels, mostly bright.
class TintedImage : public testing::TestWithParam<const char*> {};

// Pixels less than half opaque are left out, as their colour hardly shows. A pixel counts as
// coloured when two of its channels differ by more than 8 levels: (200, 205, 208) passes and (200,
// 205, 209) does not.
TEST_P(TintedImage, IsNeutralAndBright) {
    auto tex = load(GetParam());
    ASSERT_NE(tex, nullptr);
    double sum = 0;
    int n = 0, coloured = 0;
    for (int y = 0; y < tex->height(); ++y)
        for (int x = 0; x < tex->width(); ++x) {
            const auto p = tex->at(x, y);
            if (p.a < 128) continue;
            ++n;
            sum += (p.r + p.g + p.b) / (3.0 * 255);
            coloured += std::max({std::abs(p.r - p.g), std::abs(p.g - p.b), std::abs(p.r - p.b)}) > 8;
        }
    // Without a single half-opaque pixel the mean below would divide by zero, so the test stops
    // here.
    ASSERT_GT(n, 0);
    EXPECT_EQ(coloured, 0) << GetParam() << " has coloured pixels; tinting would not show the game's colour";
    EXPECT_GE(sum / n, 0.6) << GetParam() << " is too dark to be tinted";
}

INSTANTIATE_TEST_SUITE_P(All, TintedImage, testing::ValuesIn(kTintedImagePaths), paramName);

// Drawn at two to four times the size the screens show them, with the same aspect.
struct OnScreen {
    const char* path;
    // The size at which the screens draw the picture, not the size of the file. It can be
    // fractional, as for kImgAccelerometer.
    double w, h;
};
// A picture's sharpness is checked only if it has a row here, and the row must follow any change
// of its size on screen.
const OnScreen kOnScreen[] = {
    {kImgBtSoundOff, 48, 48},   {kImgBtSoundOn, 48, 48},
    {kImgBtMusicOff, 48, 48},   {kImgBtMusicOn, 48, 48},
    {kImgBtBack, 32, 32},       {kImgBtPause, 64, 64},
    {kImgBtPlay, 56, 48},       {kImgTrophy, 100, 77},
    {kImgLangFlags[0], 84, 56}, {kImgLangFlags[6], 84, 56},
    {kImgAndroidW, 28, 28},     {kImgIphone, 28, 28},
    {kImgWww, 28, 28},          {kImgAccelerometer, 201.6, 307.2},
    {kImgBtPedal, 60, 90},      {kImgTriangWhite, 80, 8},
    {kImgXadrez, 32, 32},       {kImgCoronaVirus, 26, 26},
    {kImgBall3dLgray, 30, 30},  {kImgBallWhite, 240, 240},
    {kImgMjbar, 90, 40},        {kImgMjbarup, 90, 20},
};

TEST(AssetPictures, SharpAtTheirSizeOnScreen) {
    for (const auto& s : kOnScreen) {
        auto tex = load(s.path);
        ASSERT_NE(tex, nullptr) << s.path;
        // The smaller factor is held to the lower bound and the larger to the upper, so both axes
        // are covered. A 56 x 48 button stored as 112 x 96 gives 2 and 2. The slack of 0.01 is for
        // whole pixels: twice 201.6 is 403.2, and a width of 403 gives 1.999.
        const double kx = tex->width() / s.w, ky = tex->height() / s.h;
        EXPECT_GE(std::min(kx, ky), 1.99) << s.path << " is drawn too small";
        EXPECT_LE(std::max(kx, ky), 4.01) << s.path << " is needlessly large";
        EXPECT_NEAR(kx / ky, 1.0, 0.03) << s.path << " has the wrong aspect";
    }
    for (const char* flag : kImgLangFlags) {
        auto tex = load(flag);
        ASSERT_NE(tex, nullptr) << flag;
        EXPECT_NEAR(double(tex->width()) / tex->height(), 1.5, 0.02) << flag;
    }
}

TEST(AssetPictures, SwitchesLookDifferentOffAndOn) {
    const std::pair<const char*, const char*> pairs[] = {{kImgBtSoundOff, kImgBtSoundOn},
                                                         {kImgBtMusicOff, kImgBtMusicOn}};
    for (const auto& [off, on] : pairs) {
        auto a = load(off), b = load(on);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(a->width(), b->width());
        ASSERT_EQ(a->height(), b->height());
        // Counts the pixels whose four channel differences add up to more than 96. Alpha is
        // included, so a stroke that appears in one picture and is transparent in the other counts
        // as well. The equal sizes asserted above allow one pair of coordinates to serve both
        // pictures.
        int differ = 0;
        for (int y = 0; y < a->height(); ++y)
            for (int x = 0; x < a->width(); ++x) {
                const auto p = a->at(x, y), q = b->at(x, y);
                differ +=
                    std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) + std::abs(p.a - q.a) >
                    96;
            }
        EXPECT_GT(differ, a->width() * a->height() / 10) << off << " and " << on << " look alike";
    }
}

TEST(AssetPictures, IconSheetHasOneIconPerGameInItsCell) {
    auto tex = load(kImgGameIcons);
    ASSERT_NE(tex, nullptr);
    // Rounds up, so that a last row that is partly filled still counts: 11 icons at 5 per row
    // would need (11 + 4) / 5 = 3 rows.
    const int rows = (kGameCount + kGameIconsPerRow - 1) / kGameIconsPerRow;
    ASSERT_EQ(tex->width(), kGameIconSize * kGameIconsPerRow);
    ASSERT_EQ(tex->height(), kGameIconSize * rows);
    std::vector<std::vector<uint8_t>> cells;
    // Cells run along a row and then on to the next, and cell c holds the icon of game c + 1. At 5
    // per row, cell 7 would be in column 2 of row 1, both counted from 0.
    for (int cell = 0; cell < kGameIconsPerRow * rows; ++cell) {
        const int x0 = (cell % kGameIconsPerRow) * kGameIconSize,
                  y0 = (cell / kGameIconsPerRow) * kGameIconSize;
        const double c = coverage(*tex, x0, y0, kGameIconSize, kGameIconSize);
        if (cell < kGameCount) {
            EXPECT_GT(c, 0.8) << "icon of game " << cell + 1 << " does not fill its cell";
            // A sample of the icon, one pixel in four along both axes. All cells are sampled
            // alike, so their lists have the same length and can be compared entry by entry.
            std::vector<uint8_t> px;
            for (int y = y0; y < y0 + kGameIconSize; y += 4)
                for (int x = x0; x < x0 + kGameIconSize; x += 4) {
                    const auto p = tex->at(x, y);
                    px.insert(px.end(), {p.r, p.g, p.b});
                }
            cells.push_back(std::move(px));
        } else {
            EXPECT_EQ(c, 0.0) << "cell " << cell << " has no game and should stay empty";
        }
    }
    // Compares each pair once. The mean difference per colour channel must exceed 20 of 255
    // levels, so a few changed pixels are not enough to tell two games apart.
    for (size_t i = 0; i < cells.size(); ++i)
        for (size_t j = i + 1; j < cells.size(); ++j) {
            double d = 0;
            for (size_t k = 0; k < cells[i].size(); ++k) d += std::abs(cells[i][k] - cells[j][k]);
            EXPECT_GT(d / cells[i].size(), 20.0)
                << "icons of games " << i + 1 << " and " << j + 1 << " look alike";
        }
}

TEST(AssetPictures, EsperantoFlagIsGreenWithWhiteCantonAndGreenStar) {
    auto tex = load(kImgLangFlags[6]);
    ASSERT_NE(tex, nullptr);
    // Takes fractions of the width and height, which keeps the test independent of the picture's
    // size. They must stay below 1, since 1 would index one past the last pixel.
    auto at = [&](double fx, double fy) { return tex->at(int(fx * tex->width()), int(fy * tex->height())); };
    auto green = [](engine::Pixel p) { return p.g > 120 && p.r < 60 && p.b < 60; };
    auto white = [](engine::Pixel p) { return p.r > 230 && p.g > 230 && p.b > 230; };
    EXPECT_TRUE(green(at(0.75, 0.75)));
    EXPECT_TRUE(green(at(0.9, 0.1)));
    EXPECT_TRUE(white(at(0.02, 0.03)));            // canton corner
    EXPECT_TRUE(white(at(0.3, 0.45)));             // canton, beside the star
    // The canton is a square of half the flag's height. On a 3:2 flag that is a third of the
    // width, which puts its centre at 1/6 across and 1/4 down.
    EXPECT_TRUE(green(at(1.0 / 6, 0.25 + 0.02)));  // the star at the canton's centre
}

TEST(AssetPictures, AnimalsHaveDistinctSilhouettes) {
    std::vector<std::vector<bool>> masks;
    for (const char* p : kImgAnimals) {
        auto tex = load(p);
        ASSERT_NE(tex, nullptr) << p;
        EXPECT_NEAR(tex->width(), 128, 16) << p;
        EXPECT_EQ(tex->width(), tex->height()) << p;
        std::vector<bool> m;
        for (int y = 0; y < tex->height(); ++y)
            for (int x = 0; x < tex->width(); ++x) m.push_back(tex->at(x, y).a >= 128);
        masks.push_back(std::move(m));
    }
    for (size_t i = 0; i < masks.size(); ++i)
        for (size_t j = i + 1; j < masks.size(); ++j) {
            // Masks of different sizes cannot be matched pixel by pixel, so such a pair is passed
            // over.
            if (masks[i].size() != masks[j].size()) continue;
            size_t both = 0, either = 0;
            for (size_t k = 0; k < masks[i].size(); ++k) {
                both += masks[i][k] && masks[j][k];
                either += masks[i][k] || masks[j][k];
            }
            // The measure is the shared area divided by the joint area: 800 common pixels of 1000
            // covered by either give 0.8 and pass, 900 give 0.9 and fail. Two blank masks give a
            // NaN and fail as well. The message needs kAnimalNames in the same order as
            // kImgAnimals.
            EXPECT_LT(double(both) / either, 0.85)
                << kAnimalNames[i] << " and " << kAnimalNames[j] << " have nearly the same outline";
        }
}

// ---------------------------------------------------------------- every sound

struct Wav {
    // These stay 0 until a format chunk has been read, and readWav relies on that for bits.
    int rate = 0, channels = 0, bits = 0, format = 0;
    std::vector<float> samples;
};

// The engine offers no sample access, so the checks on the waveform read the file as written.
bool readWav(const std::string& file, Wav& w) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Copies the bytes because a chunk may start at an offset that is not aligned for a direct
    // read. The value is taken in the machine's byte order, which has to be little-endian like the
    // file. There is no bounds check here, so the offset must lie within the data.
    auto u32 = [&](size_t o) {
        uint32_t v;
        std::memcpy(&v, d.data() + o, 4);
        return v;
    };
    auto u16 = [&](size_t o) {
        uint16_t v;
        std::memcpy(&v, d.data() + o, 2);
        return v;
    };
    if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) || std::memcmp(d.data() + 8, "WAVE", 4))
        return false;
    // Walks the chunks, each an id of 4 bytes, a length of 4 bytes and a body. Chunks other than
    // the two handled here are stepped over, so extra metadata before the samples does no harm.
    for (size_t o = 12; o + 8 <= d.size();) {
        const uint32_t len = u32(o + 4);
        if (!std::memcmp(d.data() + o, "fmt ", 4) && len >= 16) {
            w.format = u16(o + 8), w.channels = u16(o + 10), w.rate = int(u32(o + 12)), w.bits = u16(o + 22);
        } else if (!std::memcmp(d.data() + o, "data", 4)) {
            // This also rejects samples that come before the format chunk, since bits is still 0
            // then.
            if (o + 8 + len > d.size() || w.bits != 16) return false;
            // Dividing by 32768 maps the 16-bit range to -1 up to just under 1. An odd last byte
            // is ignored.
            for (size_t i = 0; i + 1 < len; i += 2) w.samples.push_back(int16_t(u16(o + 8 + i)) / 32768.f);
            return true;
        }
        // Chunk bodies are padded to an even length: one of 5 bytes moves the offset by 8 + 5 + 1
        // = 14.
        o += 8 + len + (len & 1);
    }
    return false;
}

// The sound paths carry no extension, as loadClip takes them, so reading the file directly has to
// add it.
std::string soundFile(const char* path) {
    return std::string(VOMBLE_ASSET_DIR) + "/" + path + kSoundFileExt;
}

// Compares the text, since equal paths from two lists need not be the same pointer.
bool isLoop(const char* path) {
    return std::any_of(std::begin(kLoopedSoundPaths), std::end(kLoopedSoundPaths),
                       [&](const char* l) { return std::strcmp(l, path) == 0; });
}

class EverySound : public testing::TestWithParam<const char*> {};

TEST_P(EverySound, LoadsThroughTheEngine) {
    engine::setAssetRoot(VOMBLE_ASSET_DIR);
    auto clip = engine::loadClip(GetParam());
    ASSERT_NE(clip, nullptr) << GetParam() << " is missing";
    EXPECT_GT(clip->seconds(), 0.0) << GetParam() << " does not decode";
}

TEST_P(EverySound, IsCleanMonoPcm) {
    Wav w;
    ASSERT_TRUE(readWav(soundFile(GetParam()), w)) << GetParam();
    EXPECT_EQ(w.format, 1);
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.bits, 16);
    EXPECT_TRUE(w.rate == 22050 || w.rate == 44100) << w.rate;
    // The sample count equals the number of time steps for one channel only; a stereo file would
    // appear twice as long here.
    const double seconds = double(w.samples.size()) / w.rate;
    EXPECT_GE(seconds, 0.03);
    EXPECT_LE(seconds, 20.0);
    float peak = 0;
    for (float s : w.samples) peak = std::max(peak, std::fabs(s));
    EXPECT_LT(peak, 0.99f) << GetParam() << " clips";
    EXPECT_GT(peak, 0.3f) << GetParam() << " is nearly silent";
    // Loops are exempt because they may begin and end in the middle of a wave; LoopedSound checks
    // their seam instead.
    if (!isLoop(GetParam())) {
        // One-shots start and end at rest, so they neither click on start nor on a cut.
        EXPECT_LT(std::fabs(w.samples.front()), 0.02f);
        EXPECT_LT(std::fabs(w.samples.back()), 0.02f);
    }
}

INSTANTIATE_TEST_SUITE_P(All, EverySound, testing::ValuesIn(kAllSoundPaths), paramName);

class LoopedSound : public testing::TestWithParam<const char*> {};

TEST_P(LoopedSound, EndRunsIntoStartWithoutAJump) {
    Wav w;
    ASSERT_TRUE(readWav(soundFile(GetParam()), w));
    // Guarantees at least 1000 steps, enough for the thousandth part taken below to mean
    // something.
    ASSERT_GT(w.samples.size(), 1000u);
    // The step from the last sample to the first must look like any other step of the waveform.
    std::vector<float> steps;
    for (size_t i = 1; i < w.samples.size(); ++i) steps.push_back(std::fabs(w.samples[i] - w.samples[i - 1]));
    std::sort(steps.begin(), steps.end());
    // The step that 99.9 % of the steps do not exceed, rather than the largest, so that a few
    // sharp clicks cannot excuse a bad seam. With 44100 samples there are 44099 steps, the index
    // is 44054, and 44 larger steps are disregarded.
    const float typical = steps[steps.size() * 999 / 1000];
    EXPECT_LE(std::fabs(w.samples.front() - w.samples.back()), typical + 1e-4f) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(All, LoopedSound, testing::ValuesIn(kLoopedSoundPaths), paramName);

TEST(AssetSounds, MenuMusicIsAGentleLoopOfEightToTwentySeconds) {
    Wav w;
    // A failed read ends the test here; otherwise the length would be computed from a rate that
    // may still be 0.
    ASSERT_TRUE(readWav(soundFile(kSndIntro), w));
    const double seconds = double(w.samples.size()) / w.rate;
    EXPECT_GE(seconds, 8.0);
    EXPECT_LE(seconds, 20.0);
}

// ---------------------------------------------------------------- fonts

class EveryFont : public testing::TestWithParam<const char*> {};

TEST_P(EveryFont, IsATrueTypeFontTheEngineFinds) {
    engine::setAssetRoot(VOMBLE_ASSET_DIR);
    auto font = engine::loadFont(GetParam());
    ASSERT_NE(font, nullptr) << GetParam() << " is missing";
    std::ifstream in(font->file(), std::ios::binary);
    // Zeroed first, so that a file too short to fill it matches neither signature.
    unsigned char magic[4] = {};
    in.read(reinterpret_cast<char*>(magic), 4);
    // The bytes 0, 1, 0, 0 and the word "true" are the two openings accepted. An OpenType font
    // with CFF outlines begins with "OTTO" and is refused.
    const bool ttf = magic[0] == 0 && magic[1] == 1 && magic[2] == 0 && magic[3] == 0;
    EXPECT_TRUE(ttf || !std::memcmp(magic, "true", 4)) << font->file() << " is not a TrueType file";
}

INSTANTIATE_TEST_SUITE_P(All, EveryFont, testing::ValuesIn(kAllFontPaths), paramName);

}  // namespace
