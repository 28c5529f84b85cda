// Text in every script: characters the font lacks come from the fallback chain (opened only when
// needed, and only once its file is there), shaped scripts and right-to-left runs, and texts made to fit
// their room by shrinking or by an ellipsis.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/fallback_fonts.h"
#include "engine/resources.h"
#include "engine_test_util.h"

using namespace engine;
using namespace enginetest;

namespace {

const std::string kFallback = std::string(VOMBLE_ASSET_DIR) + "/fonts/fallback/";

std::vector<FallbackFont> testChain() {
    return {
        {kFallback + "NotoSansHebrew-Bold.ttf", {{0x0590, 0x05FF}}, false},
        {kFallback + "NotoSansArabic-Bold.ttf", {{0x0600, 0x06FF}}, false},
        {kFallback + "NotoSansDevanagari-Bold.ttf", {{0x0900, 0x097F}}, false},
        {kFallback + "NotoSansThai-Bold.ttf", {{0x0E00, 0x0E7F}}, false},
        {kFallback + "NanumSquareB.ttf", {{0xAC00, 0xD7FF}}, false},
        {kFallback + "DroidSansFallbackFull.ttf", {{0x3000, 0x9FFF}}, true},
        {kFallback + "Symbola.ttf", {{0x2600, 0x27BF}, {0x1F000, 0x1FAFF}}, false},
    };
}

// A 400 × 200 screen at 100 pixels per unit; one text mesh in the middle, white on black.
class EngineText : public ::testing::Test {
  protected:
    void SetUp() override {
        Scene::get().clear();
        rt = std::make_unique<Runtime>(headlessConfig(400, 200));
        ASSERT_TRUE(rt->ok());
        Scene::get().mainCamera().orthographicSize = 1.f;
        rt->start(app);
        font = std::make_shared<Font>(kFont);
        SceneObject* o = Scene::get().create();
        tm = o->addTextMesh();
        tm->setFont(font);
        tm->setFontSize(4.f);  // 40 px per em
        tm->setRectWidth(4.f);
        setFallbackFonts(testChain());
    }
    void TearDown() override {
        setFallbackFonts({});
        setMissingFallbackHandler(nullptr);
        Scene::get().clear();
        rt.reset();
    }
    // The frame's coverage (one bit a pixel) and its ink columns.
    struct Ink {
        std::vector<bool> bits;
        int lo = -1, hi = -1;
        int count = 0;
        bool operator==(const Ink& o) const { return bits == o.bits; }
    };
    Ink draw(const std::string& text) {
        tm->setText(text);
        rt->step();
        Ink ink;
        ink.bits.resize(400 * 200);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 400; ++x) {
                const Pixel p = rt->readPixel(x, y);
                if (p.r + p.g + p.b <= 200) continue;
                ink.bits[static_cast<size_t>(y * 400 + x)] = true;
                ++ink.count;
                if (ink.lo < 0 || x < ink.lo) ink.lo = x;
                ink.hi = std::max(ink.hi, x);
            }
        return ink;
    }
    // Widths of the ink stretches of the middle rows, left to right (glyphs apart by a blank column).
    std::vector<int> glyphWidths(const Ink& ink) {
        std::vector<int> widths;
        int start = -1;
        for (int x = 0; x <= 400; ++x) {
            bool any = false;
            for (int y = 0; y < 200 && x < 400; ++y) any = any || ink.bits[static_cast<size_t>(y * 400 + x)];
            if (any && start < 0) start = x;
            if (!any && start >= 0) {
                widths.push_back(x - start);
                start = -1;
            }
        }
        return widths;
    }
    RecordingApp app;
    std::unique_ptr<Runtime> rt;
    FontPtr font;
    TextMesh* tm = nullptr;
};

TEST_F(EngineText, CharactersTheFontLacksComeFromTheChainEachAsItself) {
    // Pairs of different characters of scripts the game font lacks: each must show ink of its own.
    const std::pair<const char*, const char*> pairs[] = {{"中", "国"}, {"日", "本"}, {"한", "국"}, {"ก", "ข"},
                                                         {"क", "ख"},   {"🎮", "🔥"},   {"👍", "⚽"}};
    const Ink box = draw("\u0378");  // unassigned: the font's missing-glyph box
    for (const auto& [a, b] : pairs) {
        SCOPED_TRACE(std::string(a) + " " + b);
        const Ink ia = draw(a), ib = draw(b);
        EXPECT_GT(ia.count, 40);
        EXPECT_GT(ib.count, 40);
        EXPECT_FALSE(ia == ib);
        EXPECT_FALSE(ia == box);
    }
    // Without the chain both are the same box: the difference above is the fallback's.
    setFallbackFonts({});
    EXPECT_TRUE(draw("中") == draw("国"));
}

TEST_F(EngineText, RightToLeftTextIsDrawnRightToLeftAndArabicJoins) {
    // Yod is narrow, shin wide: read right to left, the wide shin comes first from the left.
    const std::vector<int> yodShin = glyphWidths(draw("יש"));
    ASSERT_EQ(yodShin.size(), 2u);
    EXPECT_GT(yodShin[0], yodShin[1] * 2);
    // The same letters after a Latin word in a left-to-right line keep their own order.
    const std::vector<int> mixed = glyphWidths(draw("ab יש"));
    ASSERT_GE(mixed.size(), 2u);
    EXPECT_GT(mixed[mixed.size() - 2], mixed.back() * 2);
    // Three behs join into one shape, narrower than three standing alone.
    const std::vector<int> joined = glyphWidths(draw("ببب"));
    EXPECT_EQ(joined.size(), 1u);
    EXPECT_LT(measureText(font, 4.f, "ببب"), 3 * measureText(font, 4.f, "ب") - 0.05f);
    // Devanagari is shaped: the vowel sign i stands before its consonant, so "कि" is not "क" then "ि".
    EXPECT_FALSE(draw("कि") == draw("क\u200Bि"));
}

TEST_F(EngineText, AFallbackIsLookedForOnlyWhenNeededAndUsedOnceItArrives) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("vomble-fallback-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string later = (dir / "cjk.ttf").string();
    std::vector<std::string> asked;
    setMissingFallbackHandler([&](const std::string& p) { asked.push_back(p); });
    setFallbackFonts(
        {{(dir / "thai.ttf").string(), {{0x0E00, 0x0E7F}}, false}, {later, {{0x3000, 0x9FFF}}, true}});
    draw("Latin only");
    EXPECT_TRUE(asked.empty());  // no character needed either file
    const Ink before = draw("中");
    const Ink again = draw("国");
    EXPECT_EQ(asked, (std::vector<std::string>{later}));  // asked once, the text drawn without it
    EXPECT_TRUE(before == again);
    fs::copy_file(kFallback + "DroidSansFallbackFull.ttf", later);
    fallbackFontsChanged();
    const Ink arrived = draw("国");  // the same text, laid out again
    EXPECT_FALSE(arrived == again);
    EXPECT_FALSE(draw("中") == arrived);
    fs::remove_all(dir);
}

TEST_F(EngineText, ATextWiderThanItsRoomShrinksOrEndsInAnEllipsis) {
    const std::string longText = "MMMMMMMMMMMMMMMM";  // far wider than the 400 px screen at 40 px
    // Shrunk to the screen less 8 px at each side.
    tm->setScreenMargin(0.08f);
    Ink ink = draw(longText);
    EXPECT_GE(ink.lo, 8);
    EXPECT_LE(ink.hi, 391);
    EXPECT_GT(ink.hi - ink.lo, 300);  // and not much smaller than the room
    // A text that fits is drawn at its size, as without a margin.
    tm->setScreenMargin(-1);
    const Ink plain = draw("MM");
    tm->setScreenMargin(0.08f);
    EXPECT_TRUE(draw("MM") == plain);
    // Cut to 1.5 units (150 px) with an ellipsis, at full size: the text's height stays.
    tm->setScreenMargin(-1);
    tm->setMaxWidth(1.5f, TextOverflow::Ellipsis);
    ink = draw(longText);
    EXPECT_LE(ink.hi - ink.lo, 150);
    EXPECT_GT(ink.hi - ink.lo, 100);
    const Ink mm = draw("MM");
    int rowsCut = 0, rowsMM = 0;
    for (int y = 0; y < 200; ++y) {
        bool a = false, b = false;
        for (int x = 0; x < 400; ++x) {
            a = a || ink.bits[static_cast<size_t>(y * 400 + x)];
            b = b || mm.bits[static_cast<size_t>(y * 400 + x)];
        }
        rowsCut += a;
        rowsMM += b;
    }
    EXPECT_EQ(rowsCut, rowsMM);
    // The ellipsis shows as three dots: the last glyphs are small and alike.
    const std::vector<int> w = glyphWidths(ink);
    ASSERT_GE(w.size(), 4u);
    EXPECT_LT(w.back(), w.front() / 2);
}

}  // namespace
