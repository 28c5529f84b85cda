// The games as both programs know them, one row per game number: the shown name, the colours, the highest
// score, the rules' version, the game menu's help lines and the texts only the game shows. Data only,
// linked by the game (whose table adds each game's code, games/GameTable.cpp) and by the record server.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace catalog {

// The interface languages by number: pt, en, es, fr, de, it, eo (the save file stores the number).
inline constexpr int kLanguages = 7;

// The game menu's four help lines: two pairs, each read as one sentence.
using HelpLines = std::array<const char*, 4>;

// The texts that only one game shows, in the order of the ids its own header gives them (at most
// kOwnTexts; the rest stay null).
inline constexpr int kOwnTexts = 6;
using OwnTexts = std::array<const char*, kOwnTexts>;

struct Game {
    int32_t number = 0;     // its save slot, access codes and ranking
    const char* name = "";  // shown on its game menu and its ranking page
    // RGBA: its screens' background; its title, help lines, messages and best score; the captions of the
    // best scores and the names in the ranking; the best scores on the game menu and the ranking's scores
    uint32_t background = 0, text = 0, bestLabel = 0, bestText = 0;
    // The highest score its rules can give (server/README.md derives each one); -1 where none is known,
    // and then every score is refused.
    int32_t maxScore = -1;
    // Raised whenever a change of its rules would give a recorded round another score, so that records of
    // the old rules are refused rather than misjudged.
    int32_t rulesVersion = 1;
    // The longest round a player can plausibly play, in seconds of play; a longer record is refused. Each
    // row gives its own, from its rules and from how long its bot (tests/soak) plays.
    int32_t longestRoundSeconds = 3600;
    std::array<HelpLines, kLanguages> help{};  // by language number
    std::array<OwnTexts, kLanguages> texts{};  // by language number
};

// Every row by number, from 0 (no game chosen) to the last: rows()[n].number == n.
std::span<const Game> rows();

// The row of game `number`; an empty row (no name, no bound) for a number without one.
const Game& game(int number);

// The highest score of game `number`, -1 for a number without a bound.
int32_t max_score(int number);

}  // namespace catalog
