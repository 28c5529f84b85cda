// The app's game table, as far as a ranking page shows it.
#include "games.h"

#include <array>

namespace records {

// Returns a copy, so a caller may change its look without touching the shared table.
GameLook game_look(int game) {
    // Built once, on the first call. The index is the game number, so slot 0 is filler; the
    // colours follow the field order of GameLook.
    static const std::array<GameLook, 11> games = {{
        {},
        {"Vudi Di", 0x003300FF, 0xFFFFFFFF, 0xFFFFCCFF, 0x99FF99FF},
        {"Vevido Dezored", 0xC4CCCCFF, 0x000000FF, 0x000000FF, 0x000000FF},
        {"RI Voravo", 0x808080FF, 0x00FFFFFF, 0x000000FF, 0x000000FF},
        {"Z Idevuzido Darad", 0xE6E6E6FF, 0x000000FF, 0x000000FF, 0x000000FF},
        {"Raro Diz", 0xFFFFFFFF, 0x000000FF, 0x000000FF, 0x000000FF},
        {"Dizov Azoz", 0xFEE1AEFF, 0x281A00FF, 0x3D2701FF, 0x281A00FF},
        {"Vavo Zir", 0x000000FF, 0xFF00FFFF, 0xCC00CCFF, 0xFF00FFFF},
        {"Vuzod Idarido", 0xCC3300FF, 0x602000FF, 0x602000FF, 0x000000FF},
        {"Dizi Vedered", 0xCCFFCCFF, 0x000000FF, 0x000000FF, 0x006600FF},
        {"Diroza Zoviv", 0xFF00FFFF, 0xFF00FFFF, 0xFF00FFFF, 0xFF00FFFF},
    }};
    // Testing for 1 or more skips the filler and keeps negative numbers from the unsigned cast.
    if (game >= 1 && game < static_cast<int>(games.size())) return games[static_cast<std::size_t>(game)];
    // The colours come from GameLook's defaults; 12 gives "Game 12".
    GameLook other;
    other.name = "Game " + std::to_string(game);
    return other;
}

}  // namespace records
