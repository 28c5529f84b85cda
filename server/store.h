// Storage behind the record server. SQLite is the embedded default; PostgreSQL serves several record
// servers at once.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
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
    // A verified score: the record of its round, kept under round_id (opaque, random) while a running
    // period instance ranks it in its first places or it is the player's best (prune). Both empty for a
    // score taken unverified.
    std::string round_id;
    std::string round;
};

// A record kept for watching: the game, the player's shown name, the record's bytes.
struct StoredRound {
    int game = 0;
    std::string name;
    std::string record;
};

struct SubmitResult {
    std::array<bool, kPeriodCount> new_best{};  // the score became the player's best of that period
    bool profile_changed = false;               // the player's name or device changed
};

struct RankEntry {
    std::int32_t val = 0;
    std::string name;
    int device = 0;
    // The order's tie-breaks; the ranking cache also needs them to tell whether a new score can enter.
    std::uint64_t uid = 0;
    std::int64_t at_ms = 0;
};

// A player's place in one period instance: the position in the ranking order over every best of it.
struct Standing {
    std::int64_t rank = 0;    // 1 is the first
    std::int64_t ranked = 0;  // players with a score in that instance
    std::int32_t val = 0;     // the player's best there
};

// Scores of one value are counted apart per slot of this many milliseconds (a power of two, 2^26: about
// 18.6 hours): the count of the ties before a score then walks at most one slot of rows.
inline constexpr int kSlotShift = 26;

// The database cannot be reached just now: the request is answered 503 and may be sent again.
struct StoreUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Records of verified rounds are kept for the first this many places of each running period instance.
inline constexpr int kWatchedPlaces = 100;

// Periods of one game as a bit set: bit p stands for period p.
using PeriodMask = unsigned;
inline constexpr PeriodMask kAllPeriods = (1u << kPeriodCount) - 1;

// Told which rankings another server changed. game 0 means any ranking may have changed unseen (the
// operator's commands say so, and the bans may have changed too).
using ChangeHandler = std::function<void(int game, PeriodMask periods)>;

// The ranking order: higher score, then the earlier score, then the lower uid.
inline bool ranks_before(std::int32_t val, std::int64_t at_ms, std::uint64_t uid, const RankEntry& e) {
    if (val != e.val) return val > e.val;
    if (at_ms != e.at_ms) return at_ms < e.at_ms;
    return uid < e.uid;
}

class Store {
  public:
    virtual ~Store() = default;
    // Durable when it returns: the caller answers 200 only afterwards. Throws StoreUnavailable when the
    // database cannot be reached, another exception on any other storage failure.
    virtual SubmitResult submit(const Submission& s) = 0;
    // The same, told to `done` exactly once and from any thread: with no error once the score is durable,
    // or with what submit would throw. A store that commits on a thread of its own calls it from there, so
    // no caller's thread waits for the commit. This default calls submit.
    using SubmitDone = std::function<void(const SubmitResult&, std::exception_ptr)>;
    virtual void submit_async(const Submission& s, SubmitDone done) {
        SubmitResult r;
        try {
            r = submit(s);
        } catch (...) {
            return done({}, std::current_exception());
        }
        done(r, nullptr);
    }
    // For a caller that must not wait (an I/O thread): whether the score would change nothing, told only
    // where the store can tell at once, from memory or a read that waits for neither a connection nor a
    // disk; nullopt otherwise, and the caller goes to submit_async from a thread that may wait.
    virtual std::optional<bool> changes_nothing_now(const Submission& /*s*/) { return std::nullopt; }
    // submit_async for a score changes_nothing_now just said changes something: queued for the writer
    // without asking again.
    virtual void write_async(const Submission& s, SubmitDone done) { submit_async(s, std::move(done)); }
    // Once, before the first request: what the store keeps in memory of the current period instances may
    // be read now, so that the first scores after a start need no query either.
    virtual void preload(const PeriodKeys& /*current*/) {}
    // Best first (ranks_before), with uid and at_ms filled in.
    virtual std::vector<RankEntry> top(int game, Period period, std::int64_t key, int limit) = 0;
    // The player's place in that instance; nullopt when the player has no score there (or it was pruned).
    virtual std::optional<Standing> standing(int game, Period period, std::int64_t key,
                                             std::uint64_t uid) = 0;
    // How many players have a score in that instance.
    virtual std::int64_t ranked(int game, Period period, std::int64_t key) = 0;
    // The player's place in the running instance of each of `periods`, in that order; where the player has
    // no score there, rank and val are 0 and ranked still counts the others. A store that can answer all
    // of them in one round trip does.
    virtual std::vector<Standing> standings(int game, const std::vector<Period>& periods,
                                            const PeriodKeys& keys, std::uint64_t uid) {
        std::vector<Standing> out;
        for (Period p : periods) {
            const std::optional<Standing> s = standing(game, p, keys[p], uid);
            out.push_back(s ? *s : Standing{0, ranked(game, p, keys[p]), 0});
        }
        return out;
    }
    // The entries from place offset + 1 on, at most limit, in the order of top(): pages of any depth.
    virtual std::vector<RankEntry> page(int game, Period period, std::int64_t key, std::int64_t offset,
                                        int limit) = 0;
    // Whether a write would succeed now (a full disk or a damaged file says no).
    virtual bool healthy() = 0;
    // Players whose scores the operator refuses (vomble-records admin ban). Read again after every change
    // told with game 0.
    virtual std::vector<std::uint64_t> banned_players() { return {}; }
    // Whether the player already has a score in that game; nullopt when the store cannot tell cheaply.
    virtual std::optional<bool> known_player(int /*game*/, std::uint64_t /*uid*/) { return std::nullopt; }
    // Deletes the day, week and month rows of instances before `current`: no view reads them again.
    // Returns how many rows went. Runs beside the server's traffic, so it works in small steps.
    // Records of rounds go with them, and so do those that no running instance ranks in its first
    // kWatchedPlaces any more and that are no player's best of all time: what is kept is each running
    // instance's first places and each player's best. Between two prunings a record that fell out stays.
    virtual std::int64_t prune(const PeriodKeys& /*current*/) { return 0; }

    // Records of verified rounds. The id is never derived from the player, so ids cannot be walked.
    virtual std::optional<StoredRound> find_round(const std::string& /*id*/) { return std::nullopt; }
    // For each entry of that period instance, the id of the record its score was verified with, or "".
    virtual std::vector<std::string> round_ids(int /*game*/, Period /*period*/, std::int64_t /*key*/,
                                               const std::vector<RankEntry>& entries) {
        return std::vector<std::string>(entries.size());
    }

    // Several servers on one database. A store only one process writes to needs none of this.
    // Tells the other servers that these rankings of `game` changed, soon after the change is durable.
    virtual void publish(int /*game*/, PeriodMask /*periods*/) {}
    // Starts calling `on_change` (from a thread of the store's own) for the changes other servers publish.
    virtual void subscribe(ChangeHandler /*on_change*/) {}
    // False while other servers' changes could go unseen; a cached ranking must not be served then.
    virtual bool changes_visible() { return true; }
    // How long a cached ranking may be served at most (0: until it is invalidated). Bounds what a notice
    // that never came costs: a server killed after its commit and before its notice.
    virtual std::int64_t cache_lifetime_ms() { return 0; }
};

}  // namespace records
