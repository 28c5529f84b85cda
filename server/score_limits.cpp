// One figure per game number (1 to 9 in the app's order); derived in server/README.md.
#include "score_limits.h"

#include <array>

namespace records {

std::int32_t max_score(int game) {
    static constexpr std::array<std::int32_t, 10> kMax = {
        0,
        256,    // 1 Vudi Di: the block table holds the starting block and 255 more
        32,     // 2 Vevido Dezored: the level won; there are balls for 32 levels
        11200,  // 3 RI Voravo: an hour of catches, each fall at least 0.32 s
        1023,   // 4 Z Idevuzido Darad: grids past 32 x 32 tiles are beyond the design
        21000,  // 5 Raro Diz: five shots of at most 517 frame units at multiplier 8
        64,     // 6 Dizov Azoz: 64 spikes
        1800,   // 7 Vavo Zir: an hour of laps, each at least 2 s
        1023,   // 8 Vuzod Idarido: the 1023rd floor completes the tower
        3600,   // 9 Dizi Vedered: an hour of sets, each at least a second
    };
    if (game >= 1 && game < static_cast<int>(kMax.size())) return kMax[static_cast<std::size_t>(game)];
    return -1;  // no game, no bound: no score is possible
}

}  // namespace records
