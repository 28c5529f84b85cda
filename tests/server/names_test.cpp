// Names as the board shows them: every script the game draws survives, and nothing that draws as
// nothing, or as something else, reaches a ranking.
#include "server/names.h"

#include <gtest/gtest.h>

#include <string>

namespace rtest {
namespace {

// Each row of the first test pairs a raw name with the exact text clean_name must return for it,
// and one loop checks the whole table. Some rows must come back unchanged, some are recomposed,
// and some lose characters or come back empty. The second test covers default_name, which builds a
// name from the uid alone.
struct NameCase {
    const char* what;
    std::string raw, cleaned;
};

TEST(Names, KeepEveryScriptAndDropWhatDrawsNothing) {
    // Invisible and combining characters are written as UTF-8 bytes so that they can be told apart
    // here. A literal is split where a hex digit follows such a byte, because "\x81" directly
    // followed by "abc" would be read as one long escape. At most three marks stay on a letter,
    // counted after composition: Z with fifteen acute accents becomes Ź plus three, while strokes
    // do not compose with Z and leave Z plus three.
    const NameCase cases[] = {
        {"Portuguese", "João Conceição", "João Conceição"},
        {"Spanish", "Peña Ñandú", "Peña Ñandú"},
        {"French", "Françoise Œil", "Françoise Œil"},
        {"German", "Jürgen Groß", "Jürgen Groß"},
        {"Italian", "Niccolò Perché", "Niccolò Perché"},
        {"Esperanto", "Ĉiuĵaŭde Ŝanĝo", "Ĉiuĵaŭde Ŝanĝo"},
        {"English", "Alice", "Alice"},
        {"Greek", "Αλέξης", "Αλέξης"},
        {"Cyrillic", "Алиса", "Алиса"},
        {"Armenian", "Արամ", "Արամ"},
        {"Hebrew with points", "שָׁלוֹם", "שָׁלוֹם"},
        {"Arabic with vowel marks", "مُحَمَّد", "مُحَمَّد"},
        {"Devanagari", "हिन्दी", "हिन्दी"},
        {"Thai", "สวัสดี", "สวัสดี"},
        {"Korean", "김민준", "김민준"},
        {"Japanese", "さくら", "さくら"},
        {"Chinese", "王小明", "王小明"},
        {"emoji and text", "😀 Joy", "😀 Joy"},
        {"an emoji with a skin tone", "👍\xF0\x9F\x8F\xBD", "👍\xF0\x9F\x8F\xBD"},
        {"an emoji sequence joined by U+200D", "👨\xE2\x80\x8D👩\xE2\x80\x8D👧", "👨\xE2\x80\x8D👩\xE2\x80\x8D👧"},
        {"a heart with its emoji selector", "❤\xEF\xB8\x8F", "❤\xEF\xB8\x8F"},
        {"Persian with a non-joiner", "می\xE2\x80\x8Cخواهم", "می\xE2\x80\x8Cخواهم"},
        {"NFD becomes NFC", "cafe\xCC\x81", "café"},
        {"Hangul jamo become a syllable", "가", "가"},
        {"zero width space only", "\xE2\x80\x8B", ""},
        {"Hangul filler only", "\xE3\x85\xA4", ""},
        {"Braille blank only", "\xE2\xA0\x80", ""},
        {"soft hyphen only", "\xC2\xAD", ""},
        {"all four invisibles", "\xE2\x80\x8B\xE3\x85\xA4\xE2\xA0\x80\xC2\xAD\xE2\x81\xA0\xEF\xBB\xBF", ""},
        {"tag characters", "A\xF3\xA0\x81\x81\xF3\xA0\x81\xBF", "A"},
        {"noncharacters", "B\xEF\xB7\x90\xEF\xBF\xBE\xF0\x9F\xBF\xBF", "B"},
        {"unassigned", "C\xCD\xB8\xF3\xA0\xBF\xBF", "C"},
        {"private use", "D\xEE\x80\x80\xF3\xB0\x80\x80", "D"},
        {"Z and fifteen accents",
         "Z\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81"
         "\xCC\x81\xCC\x81\xCC\x81",
         "Ź\xCC\x81\xCC\x81\xCC\x81"},
        {"Z and fifteen strokes",
         "Z\xCC\xB6\xCC\xB6\xCC\xB6\xCC\xB6\xCC\xB6\xCC\xB6\xCC\xB6\xCC\xB6\xCC\xB6\xCC\xB6\xCC\xB6\xCC\xB6"
         "\xCC\xB6\xCC\xB6\xCC\xB6",
         "Z\xCC\xB6\xCC\xB6\xCC\xB6"},
        {"a mark with nothing before it",
         "\xCC\x81"
         "abc",
         "abc"},
        {"a mark after a space",
         "a \xCC\x81"
         "b",
         "a b"},
        {"joiners at the ends", "\xE2\x80\x8Dx\xE2\x80\x8D", "x"},
        {"every kind of space",
         "\xE3\x80\x80"
         "Ann\xC2\xA0\xE2\x80\x83 Lee\xE2\x80\xAF",
         "Ann Lee"},
        {"cut before a character with its marks", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaae\xCC\x81\xCC\x82",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
    };
    for (const NameCase& c : cases) {
        const std::string once = records::clean_name(c.raw);
        EXPECT_EQ(once, c.cleaned) << c.what;
        // A second pass must change nothing, so a name that was already cleaned can go through
        // again without drifting.
        EXPECT_EQ(records::clean_name(once), once) << c.what << ": cleaning a clean name changed it";
        // The limit counts bytes, not characters, so a name in a multi-byte script reaches it with
        // fewer letters.
        EXPECT_LE(once.size(), records::kMaxNameBytes) << c.what;
    }
}

TEST(Names, ANameLeftEmptyIsTheGamesDefaultName) {
    // Short uids are padded with zeros to five digits.
    EXPECT_EQ(records::default_name(4711), "User04711");
    // Longer uids keep their last five digits, so two players can share a default name.
    EXPECT_EQ(records::default_name(1234567), "User34567");
    // The largest 64-bit uid; handled as a signed number it would turn into -1.
    EXPECT_EQ(records::default_name(18446744073709551615ULL), "User51615");
}

}  // namespace
}  // namespace rtest
