// A player of "Z Idevuzido Darad" finds the odd tile as the one cell whose colours differ between the
// two boards.
#pragma once

#include "display/GO.h"
#include "games/finddiffsq/FindDiffSq.h"
#include "games/finddiffsq/FindDiffSqState.h"

namespace bots {

inline int findOddCell() {
    using F = FindDiffSq;
    const float dyLower = F::state.FD_Y2 - 80;
    for (int i = 0; i < F::state.fdNLi; ++i)
        for (int j = 0; j < F::state.fdNCo; ++j) {
            const int x = static_cast<int>(16 + F::state.fdRectw * (j + 0.5f));
            const int y = static_cast<int>(80 + F::state.fdRecth * (i + 0.5f));
            const engine::Pixel a = F::state.fdBoard->drawt->at(x, y);
            const engine::Pixel b = F::state.fdBoard->drawt->at(x, y + static_cast<int>(dyLower));
            if (a.r != b.r || a.g != b.g || a.b != b.b) return i * F::state.fdNCo + j;
        }
    return -1;
}

}  // namespace bots
