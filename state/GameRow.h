// The row of one game as the app runs it, and the hooks it plugs into the state machine.
#pragma once

#include <cstdint>

#include "catalog/games.h"
#include "engine/types.h"

using funcDelegate1 = void (*)();
using funcDelegate2 = void (*)(int32_t tx, int32_t ty, int32_t ttype);
using funcDelegate3 = void (*)(engine::Vec3 acc);
using funcDelegate4 = void (*)(int32_t k, int32_t ktype);

// The hooks of one game, named as the state machine calls them (machine/Game.cpp says when); an empty one
// is skipped.
struct GameHooks {
    funcDelegate1 presGameM = nullptr, closeGame = nullptr, startGame = nullptr, timerGame = nullptr;
    funcDelegate2 touchGame = nullptr;
    funcDelegate3 accelGame = nullptr;
    funcDelegate4 keybtGame = nullptr;
};

// One game as the app runs it: its number (its row of catalog/games.cpp holds its name, colours, bound and
// help lines) and its code. The rows are games/GameTable.cpp's.
struct GameRow {
    int32_t number = 0;
    funcDelegate1 init = nullptr;   // loads its images and sounds and makes its objects (Game::gameOn)
    GameHooks hooks{};              // what it plugs into the state machine once init has run
    funcDelegate1 reset = nullptr;  // its statics back to their first values
    const catalog::Game& info() const { return catalog::game(number); }
};
