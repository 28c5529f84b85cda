// Storage behind the record server. SQLite is the embedded default; another backend implements the same
// calls.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "periods.h"

namespace records {

struct Submission {
    int game = 0;
    std::uint64_t uid = 0;
    std::int32_t val = 0;
    std::string name;  // already cleaned
    int device = 0;
    std::int64_t at_ms = 0;  // when the score arrived; the earlier of two equal scores ranks first
    PeriodKeys keys{};
};

struct SubmitResult {
    std::array<bool, kPeriodCount> new_best{};  // the score became the player's best of that period
    bool profile_changed = false;               // the player's name or device changed
};

struct RankEntry {
    std::int32_t val = 0;
    std::string name;
    int device = 0;
};

class Store {
  public:
    virtual ~Store() = default;
    // Durable when it returns: the caller answers 200 only afterwards. Throws on a storage failure.
    virtual SubmitResult submit(const Submission& s) = 0;
    // Best first: higher score, then the earlier score, then the lower uid.
    virtual std::vector<RankEntry> top(int game, Period period, std::int64_t key, int limit) = 0;
    virtual bool healthy() = 0;
};

}  // namespace records
