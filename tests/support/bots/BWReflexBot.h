// What a player of "RI Voravo" watches: the block that is falling now.
#pragma once

#include "display/GO.h"
#include "games/bwreflex/BWReflex.h"
#include "games/bwreflex/BWReflexState.h"

namespace bots {

inline GO* bwrFallingBlock() {
    for (GO* b : BWReflex::state.bwrBlock)
        if (b->isVisible()) return b;
    return nullptr;
}

}  // namespace bots
