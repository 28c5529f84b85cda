// What the record server knows of each game: its display name and the colours of its ranking screen.
#pragma once

#include <cstdint>
#include <string>

namespace records {

struct GameLook {
    std::string name;
    std::uint32_t background = 0x333333FF;  // RGBA
    std::uint32_t title = 0xFFFFFFFF;       // the game's name
    std::uint32_t names = 0xFFFFFFFF;       // player names
    std::uint32_t scores = 0xFFFFFFFF;      // scores
};

// Games 1 to 10 as the app names and colours them; any other number gets "Game N" in neutral colours.
GameLook game_look(int game);

}  // namespace records
