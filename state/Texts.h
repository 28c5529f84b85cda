// The seven interface languages: tables of 64 texts each, filled at start-up.
#pragma once

#include <cstdint>
#include <string>

struct Texts {
    static void fillTables();
    // Help line `line` (0 to 3) of game number `game` in the current language (the ids are the game's row
    // of the games' table, GlobalVar::gameHelp); an empty text for a game or line out of range.
    static const std::string& helpText(int32_t game, int32_t line);
};
