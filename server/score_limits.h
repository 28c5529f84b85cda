// The highest score each game can give, so a forged one is refused. Where the game has a hard end (a
// table that fills, a last level) that end is the bound; where the score only grows with time, the bound
// is an hour of flawless play at the fastest pace the rules allow. server/README.md explains each figure.
#pragma once

#include <cstdint>

namespace records {

// -1 for a game number without a game of its own: with no bound known, every score is refused.
std::int32_t max_score(int game);

}  // namespace records
