// What a player of "Vuzod Idarido" waits for: the bar sliding at full opacity, not yet dropping.
#pragma once

#include <cmath>

#include "display/GO.h"
#include "games/stack2d/Stack2D.h"
#include "games/stack2d/Stack2DState.h"

namespace bots {

inline bool stackBarSliding() {
    const GO* b = Stack2D::state.s2Bar;
    return b->visible && b->alpha >= 1 && std::fabs(b->spy) < 0.0001f;
}

}  // namespace bots
