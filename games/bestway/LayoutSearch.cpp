// "Raro Diz": the layout check, sped up. A layout qualifies when some whole-degree shot ends on an obstacle
// worth more than 700; this file answers that without stepping every shot against every obstacle.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "display/GO.h"
#include "display/MathUtil.h"
#include "games/bestway/BestWay.h"
#include "games/bestway/BestWayState.h"

namespace {

// A shot's path depends only on the field, never on the obstacles, so the paths of all 141 angles are
// stepped once. Each layout then marks the coarse cells its obstacles may reach, and the cells they surely
// cover: a path that crosses a surely covered cell while it is still worth 700 or less ends there, so
// that angle is out without a step being tested. The rest are stepped exactly through the marked cells.
// The answer is the one of stepping every shot against every obstacle.

constexpr int kAngles = BestWay::BW_ANGLE_MAX - BestWay::BW_ANGLE_MIN + 1;
constexpr int kWords = (kAngles + 63) / 64;
constexpr float kCell = 8;
using AngleSet = std::array<uint64_t, kWords>;

// One step of one shot: where the ball is after it, which cell that is, and the multiplier by then.
struct Step {
    float x, y;
    uint16_t cell;
    uint16_t mult;
};

struct ShotPaths {
    int32_t key[6] = {};  // the field the paths were stepped for
    int cols = 0, rows = 0;
    float x0 = 0, y0 = 0;
    uint16_t always = 0;  // a cell index outside the grid; its mask has every obstacle
    std::vector<Step> steps;
    int32_t first[kAngles + 1] = {};  // steps of angle k are steps[first[k] .. first[k + 1])
    AngleSet hopeless{};              // angles that cannot beat the value even with a hit at their end
    std::vector<AngleSet> early;      // per cell: the angles that cross it while worth 700 or less
};

// Flies the shot fired at `deg` whole degrees from the launcher, step by step, until it falls out at the
// bottom: after each step that stays in the field, step(x, y, n, m) gets the ball's place, the steps so
// far and the multiplier (one more per wall bounce), and flying stops when it returns false.
template <typename F>
void flyShot(int32_t deg, F step) {
    const float th = MathUtil::TORAD(static_cast<float>(deg));
    float x = static_cast<float>(BestWay::state.BASEX) + BestWay::BASER * MathUtil::cos(th);
    float y = static_cast<float>(BestWay::state.BASEY) + BestWay::BASER * MathUtil::sin(th);
    float vx = BestWay::BALLSPD * MathUtil::cos(th), vy = BestWay::BALLSPD * MathUtil::sin(th);
    int32_t n = 0, m = 1;
    for (;;) {
        x += vx;
        if ((vx < 0 && x <= static_cast<float>(BestWay::state.MINX)) ||
            (vx > 0 && x >= static_cast<float>(BestWay::state.MAXX))) {
            vx = -vx;
            ++m;
        }
        y += vy;
        if (vy < 0 && y <= static_cast<float>(BestWay::state.MINY)) {
            vy = -vy;
            ++m;
        }
        if (vy > 0 && y >= static_cast<float>(BestWay::state.MAXY)) return;
        ++n;
        if (!step(x, y, n, m)) return;
    }
}

int cellOf(const ShotPaths& p, float x, float y) {
    const int c = static_cast<int>((x - p.x0) / kCell), r = static_cast<int>((y - p.y0) / kCell);
    return x >= p.x0 && y >= p.y0 && c < p.cols && r < p.rows ? r * p.cols + c : p.always;
}

ShotPaths& shotPaths() {
    static ShotPaths p;
    const int32_t key[6] = {BestWay::state.BASEX, BestWay::state.BASEY, BestWay::state.MINX,
                            BestWay::state.MAXX,  BestWay::state.MINY,  BestWay::state.MAXY};
    if (!p.steps.empty() && std::equal(key, key + 6, p.key)) return p;
    std::copy(key, key + 6, p.key);
    // The ball never gets further than one step past a wall it bounces off.
    p.x0 = static_cast<float>(BestWay::state.MINX - 2 * BestWay::BALLSPD);
    p.y0 = static_cast<float>(BestWay::state.MINY - 2 * BestWay::BALLSPD);
    p.cols =
        static_cast<int>((static_cast<float>(BestWay::state.MAXX + 2 * BestWay::BALLSPD) - p.x0) / kCell) + 1;
    p.rows =
        static_cast<int>((static_cast<float>(BestWay::state.MAXY + 2 * BestWay::BALLSPD) - p.y0) / kCell) + 1;
    p.always = static_cast<uint16_t>(p.cols * p.rows);
    p.steps.clear();
    p.hopeless = {};
    p.early.assign(static_cast<size_t>(p.always) + 1, AngleSet{});
    for (int k = 0; k < kAngles; ++k) {
        p.first[k] = static_cast<int32_t>(p.steps.size());
        int32_t n = 0;
        flyShot(BestWay::BW_ANGLE_MIN + k, [&](float x, float y, int32_t count, int32_t m) {
            n = count;
            const int cell = cellOf(p, x, y);
            p.steps.push_back(Step{x, y, static_cast<uint16_t>(cell), static_cast<uint16_t>(m)});
            if (n * m <= BestWay::BW_MIN_VALUE && cell != p.always)
                p.early[cell][k / 64] |= uint64_t{1} << (k % 64);
            return true;
        });
        const int32_t last = p.first[k] == static_cast<int32_t>(p.steps.size()) ? 0 : n * p.steps.back().mult;
        if (last <= BestWay::BW_MIN_VALUE) p.hopeless[k / 64] |= uint64_t{1} << (k % 64);
    }
    p.first[kAngles] = static_cast<int32_t>(p.steps.size());
    return p;
}

// The reach of obstacle j in the check: the ball's full width plus the obstacle's radius.
float reach(const GO& o) {
    return BestWay::state.bwMyBall->width + o.width * 0.5f;
}

bool touches(float x, float y, const GO& o) {
    const float dx = x - o.x, dy = y - o.y, r = reach(o);
    return dx * dx + dy * dy < r * r;
}

// For each cell row that the disc of radius r around o reaches, f(row, c1, c2) with the columns of the
// cells that lie wholly inside the disc (whole) or that the disc touches at all (!whole).
template <typename F>
void discRows(const ShotPaths& p, const GO& o, float r, bool whole, F f) {
    const int r1 = std::max(0, static_cast<int>(std::floor((o.y - r - p.y0) / kCell)));
    const int r2 = std::min(p.rows - 1, static_cast<int>(std::floor((o.y + r - p.y0) / kCell)));
    for (int row = r1; row <= r2; ++row) {
        const float top = p.y0 + static_cast<float>(row) * kCell, bottom = top + kCell;
        const float dy = whole ? std::max(std::fabs(top - o.y), std::fabs(bottom - o.y))
                               : std::max({0.f, top - o.y, o.y - bottom});
        if (dy >= r) continue;
        const float hw = std::sqrt(r * r - dy * dy);
        const float left = (o.x - hw - p.x0) / kCell, right = (o.x + hw - p.x0) / kCell;
        const int c1 = std::max(0, static_cast<int>(whole ? std::ceil(left) : std::floor(left)));
        const int c2 = std::min(p.cols - 1, static_cast<int>(std::floor(right)) - (whole ? 1 : 0));
        if (c1 <= c2) f(row, c1, c2);
    }
}

const AngleSet& allAngles() {
    static const AngleSet all = [] {
        AngleSet a{};
        for (int k = 0; k < kAngles; ++k) a[k / 64] |= uint64_t{1} << (k % 64);
        return a;
    }();
    return all;
}

// The angles that are out for this layout: hopeless ones, and those crossing a cell wholly inside some
// obstacle's reach while still worth 700 or less (the reach is taken 1 unit short against rounding).
AngleSet deadAngles(const ShotPaths& p) {
    AngleSet dead = p.hopeless;
    static_assert(kWords == 3);
    // Largest first, and no further once every angle is out.
    for (int j = BestWay::NOPPOS - 1; j >= 0 && dead != allAngles(); --j) {
        const GO& o = *BestWay::state.bwOppos[j];
        discRows(p, o, reach(o) - 1, true, [&](int row, int c1, int c2) {
            // Three words kept in registers: an array here makes every OR wait on the previous store.
            uint64_t d0 = dead[0], d1 = dead[1], d2 = dead[2];
            const AngleSet* e = &p.early[static_cast<size_t>(row * p.cols + c1)];
            for (const AngleSet* end = e + (c2 - c1 + 1); e != end; ++e) {
                d0 |= (*e)[0];
                d1 |= (*e)[1];
                d2 |= (*e)[2];
            }
            dead = {d0, d1, d2};
        });
    }
    return dead;
}

// Bit j of a cell: obstacle j may touch a ball centred somewhere in it (reach taken 1 unit long).
void markCells(const ShotPaths& p, std::vector<uint16_t>& mask) {
    mask.assign(static_cast<size_t>(p.always) + 1, 0);
    mask[p.always] = 0xFFFF;
    for (int j = 0; j < BestWay::NOPPOS; ++j) {
        const GO& o = *BestWay::state.bwOppos[j];
        discRows(p, o, reach(o) + 1, false, [&](int row, int c1, int c2) {
            uint16_t* line = mask.data() + static_cast<size_t>(row * p.cols);
            for (int c = c1; c <= c2; ++c) line[c] |= static_cast<uint16_t>(1u << j);
        });
    }
}

}  // namespace

// ---- the check ----

// 0 when the layout qualifies, -1 when no shot in it is worth more than 700.
int32_t BestWay::bwCheckOppos() {
    const bool falling = Basic::RandF() > 0.5f;
    const ShotPaths& p = shotPaths();
    const AngleSet dead = deadAngles(p);
    if (dead == allAngles()) return -1;  // most layouts end here
    static std::vector<uint16_t> mask;
    markCells(p, mask);
    for (int i = 0; i < kAngles; ++i) {
        const int k = falling ? kAngles - 1 - i : i;
        if (dead[k / 64] >> (k % 64) & 1u) continue;
        for (int32_t s = p.first[k]; s < p.first[k + 1]; ++s) {
            const Step& st = p.steps[static_cast<size_t>(s)];
            const uint16_t bits = mask[st.cell];
            if (bits == 0) continue;
            bool hit = false;
            for (int j = 0; j < NOPPOS && !hit; ++j)
                hit = (bits >> j & 1u) && touches(st.x, st.y, *state.bwOppos[j]);
            if (!hit) continue;
            if ((s - p.first[k] + 1) * st.mult > BW_MIN_VALUE) return 0;
            break;
        }
    }
    return -1;
}

// The same flight, stepped against every obstacle: what the check computes, shot by shot.
int32_t BestWay::bwShotValue(int32_t deg) {
    int32_t value = 0;
    flyShot(deg, [&](float x, float y, int32_t n, int32_t m) {
        for (const GO* o : state.bwOppos)
            if (touches(x, y, *o)) {
                value = n * m;
                return false;
            }
        return true;
    });
    return value;
}
