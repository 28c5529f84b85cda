// UTF-8 text: counts, cuts and repairs agree on one notion of a character, on broken bytes too.
#include "engine/utf8.h"

#include <gtest/gtest.h>

#include <string>

using namespace engine;

namespace {

const std::string kFFFD = "\xEF\xBF\xBD";

}  // namespace

// Each maximal ill-formed subpart is one character: one U+FFFD, one step of every count and cut.
TEST(EngineUtf8, EveryMeasureCountsABrokenPieceAsOneCharacter) {
    struct Case {
        std::string bytes, sanitized;
        size_t length, utf16;
    } cases[] = {
        {"", "", 0, 0},
        {"abc", "abc", 3, 3},
        {"ĉaŭ", "ĉaŭ", 3, 3},
        {"a\xF0\x9F\x90\x90", "a\xF0\x9F\x90\x90", 2, 3},           // outside the basic plane: two units
        {"a\xC3", "a" + kFFFD, 2, 2},                               // cut inside a character
        {"\xE2\x82z", kFFFD + "z", 2, 2},                           // a possible start is one piece
        {"\xF0\x9F\x90z", kFFFD + "z", 2, 2},                       // three bytes of a four-byte character
        {"\xC0\xAF", kFFFD + kFFFD, 2, 2},                          // overlong: no start of anything
        {"\xED\xA0\x80", kFFFD + kFFFD + kFFFD, 3, 3},              // surrogate
        {"\xF4\x90\x80\x80", kFFFD + kFFFD + kFFFD + kFFFD, 4, 4},  // past U+10FFFF
        {"\x80\xBFx", kFFFD + kFFFD + "x", 3, 3},                   // lone continuation bytes
        {"\xFF", kFFFD, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8::sanitize(c.bytes), c.sanitized) << c.bytes;
        EXPECT_EQ(utf8::length(c.bytes), c.length) << c.bytes;
        EXPECT_EQ(utf8::decode(c.bytes).size(), c.length) << c.bytes;
        EXPECT_EQ(utf8::utf16Length(c.bytes), c.utf16) << c.bytes;
        EXPECT_EQ(utf8::length(c.sanitized), c.length) << c.bytes;  // repairing keeps the count
    }
    EXPECT_EQ(utf8::decode("a\xC3\xA9\xE2\x82z"), (std::u32string{U'a', U'é', 0xFFFD, U'z'}));
    std::string appended;
    for (char32_t cp : utf8::decode("€😀ĉ")) utf8::append(cp, appended);
    EXPECT_EQ(appended, "€😀ĉ");
}

TEST(EngineUtf8, CutsFallOnCharacterBoundaries) {
    struct Fit {
        std::string text;
        size_t maxBytes, fit;
    } fits[] = {
        {"Max", 24, 3}, {"aé", 2, 1}, {"aé", 3, 3},        {"€€", 5, 3},        {"😀😀", 7, 4},
        {"😀", 3, 0},    {"", 4, 0},   {"a\xE2\x82", 2, 1}, {"a\xE2\x82", 3, 3},
    };
    for (const auto& f : fits)
        EXPECT_EQ(utf8::fitBytes(f.text, f.maxBytes), f.fit) << f.text << " " << f.maxBytes;

    EXPECT_EQ(utf8::firstChars("aé€😀b", 4), "aé€😀");
    EXPECT_EQ(utf8::firstChars("aé", 9), "aé");
    EXPECT_EQ(utf8::firstChars("aé", 0), "");
    EXPECT_EQ(utf8::firstChars("\xE2\x82z", 1), "\xE2\x82");

    std::string s = "aé😀";
    utf8::popBack(s);
    EXPECT_EQ(s, "aé");
    utf8::popBack(s);
    EXPECT_EQ(s, "a");
    utf8::popBack(s);
    EXPECT_EQ(s, "");
    utf8::popBack(s);
    EXPECT_EQ(s, "");
    s = "a\xE2\x82";
    utf8::popBack(s);
    EXPECT_EQ(s, "a");
}
