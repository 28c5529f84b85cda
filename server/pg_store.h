// PostgreSQL storage, for several record servers on one database. A small pool of connections per server,
// each with its statements prepared once; every call has a deadline, so a database that is gone or stalled
// costs a request a 503 and never a hung worker. Other servers' changes arrive through LISTEN/NOTIFY.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "store.h"

namespace records {

struct PgOptions {
    // At most this many queries of one server run at once.
    int connections = 16;
    // Of those, at most this many write scores at once. Scores that arrive while every writer is busy
    // wait and then go together, one transaction and one flush for up to `batch` of them.
    int writers = 2;
    int batch = 64;
    // A connection attempt or a query that takes longer fails as unavailable.
    int timeout_ms = 5000;
    // At start: how long to keep trying to reach the database (with a growing pause between attempts)
    // before giving up; 0 tries once.
    int start_wait_ms = 0;
    // Asked during that wait: true ends it (the constructor throws StartAbandoned).
    std::function<bool()> stop_waiting;
    // The schema's creation or migration at start, which may build an index over every row, has a
    // deadline of its own.
    int migration_timeout_ms = 600000;
    // After a failed connection attempt, requests are refused at once for this long.
    int retry_ms = 500;
    // Changes are announced at most this often, all since the last announcement in one notice.
    int publish_interval_ms = 50;
    // The longest a ranking stays cached, should a notice never come.
    int cache_lifetime_ms = 1000;
    // A good health probe (a small synced write) is trusted this long.
    int health_interval_ms = 1000;
};

// The advisory lock a server holds while it creates or migrates the schema; servers starting together
// take turns on it.
inline constexpr std::int64_t kPgSchemaLock = 0x766f6d626c65;
// The advisory lock a server holds while it prunes; the others skip pruning meanwhile.
inline constexpr std::int64_t kPgPruneLock = 0x766f6d626c66;

// A libpq connection URI (postgresql://… or postgres://…) rather than a file name.
bool is_postgres_uri(const std::string& db);
// Something meant for PostgreSQL that is not such a URI: a libpq keyword string ("host=… dbname=…") or a
// misspelt scheme ("postgresql:/…", "postgres:…"). Never taken for a SQLite file name.
bool looks_like_connection_string(const std::string& db);

// The ranking query as prepared ($1 game, $2 period, $3 period key, $4 limit), for EXPLAIN.
const char* pg_ranking_query();
// A score's statement as prepared ($1..$10 arrays, see pg_store.cpp), for EXPLAIN.
const char* pg_submit_query();
// A player's place in each period asked ($1 game, $2 periods, $3 their keys, $4 uid).
const char* pg_standings_query();

// True when the URI carries a password, which would then show in every process listing.
bool uri_has_password(const std::string& uri);

// The wait for the database at start ended because a stop was asked for.
struct StartAbandoned : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class PgStore final : public Store {
  public:
    // Connects and creates or migrates the schema. Throws std::runtime_error when the database cannot be
    // reached or brought up to date; the message never repeats the URI.
    explicit PgStore(std::string uri, PgOptions options = {});
    ~PgStore() override;
    PgStore(const PgStore&) = delete;
    PgStore& operator=(const PgStore&) = delete;

    SubmitResult submit(const Submission& s) override;
    std::vector<RankEntry> top(int game, Period period, std::int64_t key, int limit) override;
    std::optional<Standing> standing(int game, Period period, std::int64_t key, std::uint64_t uid) override;
    std::int64_t ranked(int game, Period period, std::int64_t key) override;
    std::vector<Standing> standings(int game, const std::vector<Period>& periods, const PeriodKeys& keys,
                                    std::uint64_t uid) override;
    std::vector<RankEntry> page(int game, Period period, std::int64_t key, std::int64_t offset,
                                int limit) override;
    bool healthy() override;
    std::optional<bool> known_player(int game, std::uint64_t uid) override;
    std::vector<std::uint64_t> banned_players() override;
    std::int64_t prune(const PeriodKeys& current) override;
    std::optional<StoredRound> find_round(const std::string& id) override;
    std::vector<std::string> round_ids(int game, Period period, std::int64_t key,
                                       const std::vector<RankEntry>& entries) override;

    void publish(int game, PeriodMask periods) override;
    void subscribe(ChangeHandler on_change) override;
    bool changes_visible() override;
    std::int64_t cache_lifetime_ms() override { return options_.cache_lifetime_ms; }

    // Scores waiting for a writer just now.
    int waiting_scores();

    class Conn;  // one libpq connection with the statements prepared

  private:
    using Steady = std::chrono::steady_clock::time_point;
    std::unique_ptr<Conn> acquire(Steady deadline, bool& reused);
    void release(std::unique_ptr<Conn> c);
    void drop_idle();
    template <class F>
    auto with_conn(F&& use);
    void listen_loop();
    void publish_loop();
    bool pause(int ms);  // false when the store is closing
    void dispatch(const std::string& payload);
    struct Pending;
    std::vector<Pending*> take_batch();
    void write_batch(const std::vector<Pending*>& batch);
    std::vector<SubmitResult> write_scores(const std::vector<const Submission*>& scores);
    struct Check;
    bool worth_checking();
    void note_outcome(bool changed);
    bool changes_nothing(const Submission& s);
    void check_batch(const std::vector<Check*>& batch);
    void keep_round(const Submission& s);

    const std::string uri_;
    const PgOptions options_;
    const std::string instance_;  // tags this server's notices, so it skips its own

    std::mutex pool_mu_;
    std::condition_variable pool_cv_;
    std::vector<std::unique_ptr<Conn>> idle_;
    int open_ = 0;             // connections idle, in use or being opened
    bool connecting_ = false;  // one attempt at a time, so a dead database is not hammered
    Steady retry_at_{};

    std::mutex check_mu_;
    std::vector<Check*> checks_waiting_;  // in arrival order
    int checkers_ = 0;                    // as writers_, for the reads that tell which scores change nothing
    std::atomic<unsigned> seen_{0}, changed_{0};  // of the latest scores (worth_checking)

    std::mutex write_mu_;
    std::vector<Pending*> waiting_;  // in arrival order
    int writers_ = 0;                // writers at work, and turns handed to a waiting score

    std::mutex stop_mu_;
    std::condition_variable stop_cv_;
    bool stopping_ = false;
    int wake_[2] = {-1, -1};  // wakes the listener out of poll() when the store closes

    std::mutex publish_mu_;
    std::condition_variable publish_cv_;
    std::map<int, PeriodMask> pending_;
    std::thread publisher_;

    std::mutex health_mu_;
    Steady health_at_{};
    bool health_ok_ = false;

    ChangeHandler on_change_;
    std::atomic<bool> live_{false};
    std::thread listener_;
};

}  // namespace records
