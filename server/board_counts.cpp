/*
 * Keeps a sorted tally of players per score and, inside a score, per time slot, and answers
 * questions of place by adding up counts instead of listing players. add is the one method that
 * changes anything and moves total_, the score's count and the slot's count by the same amount;
 * the look-ups rely on those three agreeing. above plus earlier gives the places ahead of a score
 * and slot, and locate goes the other way, from an offset to a score and slot.
 */
#include "board_counts.h"

#include <algorithm>

namespace records {

// A removal must name the val and slot the player was added under: counts are not checked for
// going below zero. Moving a player is two calls, -1 at the old spot and +1 at the new.
void BoardCounts::add(std::int32_t val, std::int64_t slot, std::int64_t n) {
    auto at = std::lower_bound(scores_.begin(), scores_.end(), val,
                               [](const Score& s, std::int32_t v) { return s.val < v; });
    if (at == scores_.end() || at->val != val) at = scores_.insert(at, Score{val, 0, {}});
    at->n += n;
    total_ += n;
    auto& slots = at->slots;
    // New scores come in the latest slot: the search usually ends at the back.
    auto it = slots.empty() || slots.back().first < slot
                  ? slots.end()
                  : std::lower_bound(slots.begin(), slots.end(), slot,
                                     [](const auto& e, std::int64_t s) { return e.first < s; });
    if (it == slots.end() || it->first != slot) it = slots.insert(it, {slot, 0});
    it->second += n;
    if (it->second == 0) slots.erase(it);
    if (at->n == 0 && slots.empty()) scores_.erase(at);
}

std::int64_t BoardCounts::above(std::int32_t val) const {
    const auto at = std::upper_bound(scores_.begin(), scores_.end(), val,
                                     [](std::int32_t v, const Score& s) { return v < s.val; });
    // From the nearer end: those above, or all less those at or below.
    std::int64_t sum = 0;
    if (scores_.end() - at <= at - scores_.begin()) {
        for (auto s = at; s != scores_.end(); ++s) sum += s->n;
        return sum;
    }
    for (auto s = scores_.begin(); s != at; ++s) sum += s->n;
    return total_ - sum;
}

std::int64_t BoardCounts::earlier(std::int32_t val, std::int64_t slot) const {
    const auto at = std::lower_bound(scores_.begin(), scores_.end(), val,
                                     [](const Score& s, std::int32_t v) { return s.val < v; });
    if (at == scores_.end() || at->val != val) return 0;
    std::int64_t sum = 0;
    for (const auto& [s, n] : at->slots) {
        if (s >= slot) break;
        sum += n;
    }
    return sum;
}

std::optional<BoardCounts::Spot> BoardCounts::locate(std::int64_t offset) const {
    if (offset < 0 || offset >= total_) return std::nullopt;
    // The score, walked from the nearer end; skip becomes the places before offset within it.
    const Score* score = nullptr;
    std::int64_t skip = 0;
    // With two players at 10 and three at 20, offset 3 is in the lower half: after is 5 - 1 - 3 =
    // 1, which falls within score 10, and skip is 2 - 1 - 1 = 0, its first place.
    if (offset < total_ / 2) {
        skip = offset;
        for (auto s = scores_.rbegin(); s != scores_.rend(); ++s) {
            if (skip < s->n) {
                score = &*s;
                break;
            }
            skip -= s->n;
        }
    } else {
        std::int64_t after = total_ - 1 - offset;  // places below it
        for (const Score& s : scores_) {
            if (after < s.n) {
                score = &s;
                skip = s.n - 1 - after;
                break;
            }
            after -= s.n;
        }
    }
    if (!score) return std::nullopt;
    Spot spot{score->val, 0, skip};
    // Within a score the earlier slot ranks first, as in earlier(); what remains of skip counts
    // places inside the slot found.
    for (const auto& [s, n] : score->slots) {
        spot.slot = s;
        if (spot.skip < n) break;
        spot.skip -= n;
    }
    return spot;
}

}  // namespace records
