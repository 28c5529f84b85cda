// The interface's texts: the ids of its texts, and the seven languages, each one record {code, name,
// table}. A game's own texts, its help lines among them, are in its row (catalog/games.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <string>

// Text ids: the index into a language's table. (The last is called NULL in the texts' own naming; NULL is a
// C++ macro, so it is STRNULL here.) A new interface text is an id added before STRNULL and one line at
// the same place in each of the seven lists of state/Texts.cpp.
namespace STR {
enum : int32_t {
    USEREMPTY,
    ENTERNICK,
    SENDIDEA0,
    SENDIDEA1,
    SENDIDEA2,
    RANKTYPE0,
    RANKTYPE1,
    RANKTYPE2,
    RANKTYPE3,
    LOCALBEST,
    WORLDBEST,
    OWNPLACE,   // the player's own place on the ranking screen: %1 the place, %2 how many are ranked
    THOUSANDS,  // what separates groups of three digits in OWNPLACE's numbers
    STRNULL     // the number of texts
};
}  // namespace STR

namespace LANG {
enum : int32_t { PT, EN, ES, FR, DE, IT, EO };
}

using TextTable = std::array<std::string, STR::STRNULL>;

struct Language {
    std::string code;  // ISO 639-1, as a device names its language
    std::string name;  // shown under its flag
    TextTable table;
};

struct Texts {
    static void fillTables();
    // The number of the current language (the one whose table GlobalVar::gStr shows); English if none.
    static int32_t currentLanguage();
    // Help line `line` (0 to 3) of game number `game` on its game menu, in the current language (from the
    // game's row, catalog/games.cpp); an empty text for a game or line out of range.
    static std::string helpText(int32_t game, int32_t line);
    // Text `id` of those only game number `game` shows (their ids are in the game's header, the texts
    // in its row), in the current language; an empty text for a game or id out of range.
    static std::string gameText(int32_t game, int32_t id);
    // "You: #1,234 of 50,000" in the current language.
    static std::string ownPlace(int64_t place, int64_t ranked);
};
