// The top of every game's rankings, kept in memory so a ranking request costs no query, and the finished
// replies made from them (a getrec reply, a ranking page), kept until a list of their game changes.
//
// A stored score drops a list only when it can enter it (the player is on it, or the score ranks above its
// last entry, or it is not full). Changes made by other servers on the same database come in through
// invalidate(); while the store says such changes could go unseen, nothing cached is served.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "codes.h"
#include "periods.h"
#include "store.h"

namespace records {

inline constexpr int kCachedRanks = 100;

struct RankingList {
    std::int64_t key = 0;            // the period instance
    std::int64_t loaded_ms = 0;      // by the server's clock
    std::vector<RankEntry> entries;  // best first, at most kCachedRanks
    std::vector<std::string> lines;  // "score,name;device\n" of each entry, as getrec sends them
};
using RankingPtr = std::shared_ptr<const RankingList>;

struct CachePolicy {
    std::function<bool()> trusted;  // null or true: what is cached may be served
    std::int64_t lifetime_ms = 0;   // how long anything cached may be served; 0: until dropped
    std::function<std::int64_t()> now_ms;
};

class RankingCache {
  public:
    using Loader =
        std::function<std::vector<RankEntry>(int game, Period period, std::int64_t key, int limit)>;
    explicit RankingCache(Loader load, CachePolicy policy = {});

    // The list of that period instance, loaded when missing; one load at a time per list. Blocks on a miss,
    // so call it off the I/O threads. Throws what the loader throws.
    RankingPtr get(int game, Period period, std::int64_t key);
    // The list when it is in memory, else null. Never blocks on a load.
    RankingPtr peek(int game, Period period, std::int64_t key) const;

    // After a score is stored. Returns the periods whose lists it dropped or could not judge (not loaded),
    // which are the ones other servers must hear of.
    PeriodMask note_score(const Submission& s, const SubmitResult& r);
    void invalidate(int game, Period period);
    void invalidate_game(int game);
    void invalidate_all();

    // Finished replies, per game and a name of the caller's choosing, for the given day (a new day is a new
    // period instance for every view). Read the generation before the lists the reply is made from: a reply
    // is kept only if no list of its game changed meanwhile. made_ms: when the oldest of those lists was
    // loaded, so a reply lives no longer than its lists.
    std::uint64_t generation(int game) const;
    std::shared_ptr<const std::string> find_reply(int game, const std::string& name, std::int64_t day) const;
    void store_reply(int game, const std::string& name, std::int64_t day, std::uint64_t generation,
                     std::shared_ptr<const std::string> reply, std::int64_t made_ms);

  private:
    struct Slot {
        RankingPtr list;
        std::uint64_t version = 0;  // bumped on every drop, so a load that raced one is not kept
        std::mutex load_mu;
    };
    struct Reply {
        std::int64_t day;
        std::int64_t made_ms;
        std::shared_ptr<const std::string> bytes;
    };
    bool trusted() const { return !policy_.trusted || policy_.trusted(); }
    std::int64_t now() const { return policy_.now_ms ? policy_.now_ms() : 0; }
    bool fresh(std::int64_t made_ms) const {
        return policy_.lifetime_ms <= 0 || now() - made_ms < policy_.lifetime_ms;
    }
    struct Game {
        std::uint64_t generation = 0;
        std::unordered_map<std::string, Reply> replies;
    };
    static constexpr std::size_t kMaxRepliesPerGame = 512;  // qty and typ combinations an attacker may vary

    static bool valid_game(int game) { return game >= 0 && game <= kMaxGame; }
    Slot& slot(int game, Period p) { return slots_[static_cast<std::size_t>(game) * kPeriodCount + p]; }
    const Slot& slot(int game, Period p) const {
        return slots_[static_cast<std::size_t>(game) * kPeriodCount + p];
    }
    void drop_locked(int game, Period p);  // mu_ held exclusively

    Loader load_;
    CachePolicy policy_;
    mutable std::shared_mutex mu_;
    std::array<Slot, (kMaxGame + 1) * kPeriodCount> slots_;
    std::array<Game, kMaxGame + 1> games_;
};

// "score,name;device\n"
std::string ranking_line(const RankEntry& e);

}  // namespace records
