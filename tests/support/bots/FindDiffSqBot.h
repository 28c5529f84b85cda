// A player of "Z Idevuzido Darad" finds the odd tile as the one cell whose colours differ between the
// two boards.
#pragma once

#include "display/GO.h"
#include "games/finddiffsq/FindDiffSq.h"

namespace bots {

inline int findOddCell() {
    using F = FindDiffSq;
    const float dyLower = F::FD_Y2 - 80;
    for (int i = 0; i < F::fdNLi; ++i)
        for (int j = 0; j < F::fdNCo; ++j) {
            const int x = static_cast<int>(16 + F::fdRectw * (j + 0.5f));
            const int y = static_cast<int>(80 + F::fdRecth * (i + 0.5f));
            const engine::Pixel a = F::fdBoard->drawt->at(x, y);
            const engine::Pixel b = F::fdBoard->drawt->at(x, y + static_cast<int>(dyLower));
            if (a.r != b.r || a.g != b.g || a.b != b.b) return i * F::fdNCo + j;
        }
    return -1;
}

}  // namespace bots
