// The table of the games: each game's code, by the number of its row in catalog/games.cpp (which holds its
// name, colours, bound and help lines). A game is its folder, its row here and there, its assets and its bot.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "state/GameRow.h"

struct GameTable {
    // By game number, from 0 (no game chosen) to the last row of the catalogue; a number without code
    // (0, and 10 "Diroza Zoviv") has an empty row.
    static std::span<const GameRow> rows();
    // The numbers of the games that have code, in order: what the main menu lists, and what a test or
    // benchmark runs "for every game".
    static std::vector<int32_t> numbersWithCode();
};
