// How many players of one period instance hold each score, and each score per slot of time
// (at_ms >> kSlotShift). Scores are bounded per game, so a player's place is a sum over at most a few
// thousand values, and the place of any offset is found without reading a row.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace records {

class BoardCounts {
  public:
    // n players more (or fewer, n < 0) at this score and slot.
    void add(std::int32_t val, std::int64_t slot, std::int64_t n);
    std::int64_t total() const { return total_; }
    // Players with a higher score.
    std::int64_t above(std::int32_t val) const;
    // Players with the same score in earlier slots.
    std::int64_t earlier(std::int32_t val, std::int64_t slot) const;
    // Where place offset + 1 lies: its score, its slot, and how many of that score and slot come before it.
    struct Spot {
        std::int32_t val = 0;
        std::int64_t slot = 0;
        std::int64_t skip = 0;
    };
    std::optional<Spot> locate(std::int64_t offset) const;

  private:
    struct Score {
        std::int32_t val = 0;
        std::int64_t n = 0;
        std::vector<std::pair<std::int64_t, std::int64_t>> slots;  // in order; a slot of count 0 goes
    };
    std::vector<Score> scores_;  // by val, lowest first; a score of count 0 goes
    std::int64_t total_ = 0;
};

}  // namespace records
