// What a player of "Dizi Vedered" sees: the visible animals, and the one whose picture appears once.
#pragma once

#include <map>

#include "display/GO.h"
#include "games/animals/Animals.h"
#include "games/animals/AnimalsState.h"

namespace bots {

inline GO* loneAnimal() {
    std::map<int, int> count;
    for (GO* a : Animals::state.arAnim)
        if (a->isVisible()) ++count[a->imgn];
    for (GO* a : Animals::state.arAnim)
        if (a->isVisible() && count[a->imgn] == 1) return a;
    return nullptr;
}

}  // namespace bots
