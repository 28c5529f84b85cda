// Where a player of "Vevido Dezored" puts the trampoline: under the ball that will come down first, or as
// far from the balls as the screen allows when it means to lose.
#pragma once

#include <limits>

#include "display/GO.h"
#include "games/masterjuggler/MasterJuggler.h"
#include "games/masterjuggler/MasterJugglerState.h"
#include "state/GlobalVar.h"

namespace bots {

// Where the ball that reaches the bar first will be when it gets there, following the game's motion.
inline float mjLandingX() {
    using MJ = MasterJuggler;
    const float W = GlobalVar::GameWidth, g = MJ::state.gheightf, fps = GlobalVar::fps, a = 50 / fps;
    float bestT = std::numeric_limits<float>::max(), bestX = MJ::state.bar->x;
    for (int i = 0; i < MJ::state.nb; ++i) {
        const GO* b = MJ::state.ball[i];
        if (!b->isVisible() || b->imgn >= 3 * MJ::state.mj) continue;
        float x = b->x, y = b->y, vx = b->spx, vy = b->spy;
        for (int t = 0; t < 400; ++t) {
            if (vy > 0 && y > MJ::state.bar->y - 10) {
                if (static_cast<float>(t) < bestT) {
                    bestT = static_cast<float>(t);
                    bestX = x;
                }
                break;
            }
            vx *= 1 - 1 / fps;
            vy += a * g * 0.2f;
            x += a * vx;
            y += a * vy;
            if (x < 15 || x > W - 15) {
                vx *= -2.5f;
                x = x < 15 ? 15 : W - 15;
            }
        }
    }
    return bestX;
}

inline float mjAwayX() {
    using MJ = MasterJuggler;
    if (MJ::state.nb == 0) return MJ::state.bar->x;
    return MJ::state.ball[0]->x < GlobalVar::GameWidth / 2 ? GlobalVar::GameWidth - 10 : 10;
}

}  // namespace bots
