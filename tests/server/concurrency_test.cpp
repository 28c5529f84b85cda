// Parallel scores of one player: only the best is kept, once per period.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

#include "harness.h"

namespace rtest {
namespace {

TEST(Concurrency, ParallelScoresOfOnePlayerKeepOnlyTheBest) {
    Server s;
    constexpr int kThreads = 8, kEach = 25;
    std::vector<int> vals(kThreads * kEach);
    for (int i = 0; i < kThreads * kEach; ++i) vals[i] = i + 1;
    std::shuffle(vals.begin(), vals.end(), std::mt19937(7));
    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            auto c = s.client();
            for (int i = 0; i < kEach; ++i) {
                auto r = c->Post("/setrec.php", httplib::Params{{"cod", sent(write_code(1))},
                                                                {"uid", "42"},
                                                                {"val", std::to_string(vals[t * kEach + i])},
                                                                {"txt", "Racer;0"}});
                if (r && r->status == 200) ++ok;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(ok, kThreads * kEach);
    EXPECT_EQ(s.db_int("SELECT count(*) FROM best"), 4);
    EXPECT_EQ(s.db_int("SELECT min(val) FROM best"), kThreads * kEach);
    EXPECT_EQ(s.getrec(1, 20, "da"), "ok\nd,1\n200,Racer;0\na,1\n200,Racer;0\n");
}

// Commits that never stop never find the WAL wholly copied by chance: the checkpointer has to copy it
// back into the database and make it start over, or the WAL grows by every score for good.
TEST(Concurrency, UnderAStreamOfScoresTheWalIsCopiedBackAndStartsOver) {
    TempDir dir;
    const std::string db = dir.file("w.db");
    records::SqliteOptions small;
    small.checkpoint_pages = 50;
    small.wal_reset_pages = 400;
    records::SqliteStore store(db, small);
    const auto initial = std::filesystem::file_size(db);
    // The WAL's header counts the times it started over (its checkpoint sequence, bytes 12 to 15).
    auto restarts = [&] {
        std::ifstream wal(db + "-wal", std::ios::binary);
        unsigned char h[16] = {};
        if (!wal.read(reinterpret_cast<char*>(h), sizeof h)) return std::optional<std::uint32_t>();
        return std::optional<std::uint32_t>(std::uint32_t{h[12]} << 24 | std::uint32_t{h[13]} << 16 |
                                            std::uint32_t{h[14]} << 8 | h[15]);
    };
    // The stream goes on until the WAL has started over: on a busy machine the checkpointer may get its
    // turn late, but while commits never stop only it can make the WAL start over.
    constexpr int kThreads = 8, kEach = 150;
    std::atomic<bool> started_over{false};
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach || !started_over; ++i) {
                records::Submission s;
                s.game = 1;
                s.uid =
                    static_cast<std::uint64_t>(t * 100000 + i) * 7919 % 1000003;  // spread over the tables
                s.val = i;
                s.name = "P";
                s.at_ms = kNoon;
                s.keys = records::period_keys(kNoon);
                store.submit(s);
            }
            --running;
        });
    }
    std::optional<std::uint32_t> first;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (running > 0) {
        const std::optional<std::uint32_t> now = restarts();
        if (!first) first = now;
        if (first && now && *now != *first) started_over = true;
        if (std::chrono::steady_clock::now() > deadline) started_over = true;  // and the check below fails
        std::this_thread::yield();
    }
    for (auto& th : threads) th.join();
    std::printf("database %ju -> %ju bytes, WAL started over: %s\n", static_cast<std::uintmax_t>(initial),
                static_cast<std::uintmax_t>(std::filesystem::file_size(db)),
                restarts() != first ? "yes" : "no");
    ASSERT_TRUE(first) << "no WAL";
    // Before the store closes (its close copies everything back anyway).
    EXPECT_GT(std::filesystem::file_size(db), initial + 100 * 1024) << "nothing was copied back";
    EXPECT_NE(restarts(), first) << "the WAL never started over";
}

// Callers that do not wait: each is told exactly once, after the commit that holds its score (a fresh
// connection already reads it), with the periods it became the best of; a score that changes nothing is
// told at once.
TEST(Concurrency, ScoresSubmittedWithoutWaitingAreToldOnceEachAfterTheirCommit) {
    TempDir dir;
    const std::string db = dir.file("a.db");
    records::SqliteStore store(db);
    constexpr int kThreads = 6, kEach = 40;
    std::mutex mu;
    std::condition_variable cv;
    int told = 0, new_bests = 0, unseen = 0, errors = 0;
    auto stored_val = [&](std::uint64_t uid) {
        sqlite3* conn = nullptr;
        sqlite3_open_v2(db.c_str(), &conn, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(conn, "SELECT max(val) FROM best WHERE uid = ?1", -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, static_cast<std::int64_t>(uid));
        const int v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_finalize(st);
        sqlite3_close(conn);
        return v;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                records::Submission s;
                s.game = 1;
                s.uid = static_cast<std::uint64_t>(t * 1000 + i % 10);  // every player scores four times
                s.val = i < 10 ? 50 : (i < 20 ? 40 : 60 + i);           // a new best, a lower one, new bests
                s.name = "P";
                s.at_ms = kNoon;
                s.keys = records::period_keys(kNoon);
                store.submit_async(s, [&, s](const records::SubmitResult& r, std::exception_ptr error) {
                    const bool best = r.new_best[records::kAll];
                    const bool seen = stored_val(s.uid) >= s.val;
                    std::lock_guard lock(mu);
                    ++told;
                    new_bests += best;
                    unseen += !seen;
                    errors += error != nullptr;
                    cv.notify_all();
                });
            }
        });
    }
    for (auto& th : threads) th.join();
    std::unique_lock lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return told >= kThreads * kEach; }));
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // nobody is told twice
    lock.lock();
    EXPECT_EQ(told, kThreads * kEach);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(unseen, 0) << "told before the score was committed";
    EXPECT_EQ(new_bests, kThreads * 30);  // the first score of each player and the last twenty of each thread
}

// A score that changes nothing is told from what the store keeps in memory of that player once a reader
// found it so; every change of the player's name, device, bests or period instance still reaches the file,
// however the known bests stood, and a later score that would undo a change is not taken for one that
// changes nothing.
TEST(Concurrency, ScoresThatChangeNothingAreKnownWithoutLosingAChange) {
    TempDir dir;
    const std::string db = dir.file("r.db");
    records::SqliteStore store(db);
    auto score = [](int val, const std::string& name, int device, std::int64_t day) {
        records::Submission s;
        s.game = 2;
        s.uid = 9;
        s.val = val;
        s.name = name;
        s.device = device;
        s.at_ms = day * 86400000 + val;
        s.keys = {day, day - (day + 3) % 7, 24300, 0};
        return s;
    };
    auto stored = [&](const std::string& sql) {
        sqlite3* conn = nullptr;
        EXPECT_EQ(sqlite3_open(db.c_str(), &conn), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(conn, sql.c_str(), -1, &st, nullptr), SQLITE_OK);
        const unsigned char* text = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_text(st, 0) : nullptr;
        std::string out = text ? reinterpret_cast<const char*>(text) : "";  // NULL: no row or no value
        sqlite3_finalize(st);
        sqlite3_close(conn);
        return out;
    };
    const std::int64_t day = 20600;
    const records::Submission known = score(40, "Ann", 0, day);
    store.submit(score(50, "Ann", 0, day));
    struct Case {
        const char* what;
        records::Submission change;
        const char* check;
        const char* changed;      // after the change
        const char* changedBack;  // after the known score again
    };
    const Case cases[] = {
        {"a higher score", score(60, "Ann", 0, day), "SELECT min(val) FROM best WHERE uid = 9", "60", "60"},
        {"another name", score(10, "Bea", 0, day), "SELECT name FROM player WHERE uid = 9", "Bea", "Ann"},
        {"another device", score(10, "Ann", 1, day), "SELECT device FROM player WHERE uid = 9", "1", "0"},
        {"the next day", score(10, "Ann", 0, day + 1),
         "SELECT group_concat(pkey || ':' || val) FROM best WHERE uid = 9 AND period = 0",
         "20600:60,20601:10", "20600:60,20601:10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Told from the file, then from memory: the known score changes nothing.
        for (int i = 0; i < 3; ++i) {
            const records::SubmitResult r = store.submit(known);
            EXPECT_FALSE(r.profile_changed);
            EXPECT_EQ(r.new_best, (std::array<bool, records::kPeriodCount>{}));
        }
        store.submit(c.change);
        EXPECT_EQ(stored(c.check), c.changed);
        store.submit(known);
        EXPECT_EQ(stored(c.check), c.changedBack);
    }
    // The operator deletes the player's bests from another process: once the store has seen the file
    // change (at its next commit), the known score is stored again.
    for (int i = 0; i < 2; ++i) store.submit(known);
    stored("DELETE FROM best WHERE uid = 9 RETURNING 1");
    records::Submission other = score(5, "Cid", 0, day);
    other.uid = 10;
    store.submit(other);
    store.submit(known);
    EXPECT_EQ(stored("SELECT group_concat(val) FROM best WHERE uid = 9"), "40,40,40,40");
}

// What an I/O thread may ask without waiting: a score that changes nothing is told at once (by a reader of
// the small file, then from memory), any change is told as one, and a write queued from there is told once,
// only after its commit, and is then itself known to change nothing again.
TEST(Concurrency, ScoresThatChangeNothingAreToldAtOnceAndWritesOnlyAfterTheirCommit) {
    TempDir dir;
    const std::string db = dir.file("r.db");
    records::SqliteStore store(db);
    auto score = [](int val, const std::string& name = "Ann", int device = 0, std::int64_t day = 20600,
                    std::uint64_t uid = 9) {
        records::Submission s;
        s.game = 2;
        s.uid = uid;
        s.val = val;
        s.name = name;
        s.device = device;
        s.at_ms = day * 86400000 + val;
        s.keys = {day, day - (day + 3) % 7, 24300, 0};
        return s;
    };
    auto lowest_best = [&] {
        sqlite3* conn = nullptr;
        EXPECT_EQ(sqlite3_open(db.c_str(), &conn), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(conn, "SELECT min(val) FROM best WHERE uid = 9", -1, &st, nullptr),
                  SQLITE_OK);
        const int v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_finalize(st);
        sqlite3_close(conn);
        return v;
    };
    store.submit(score(50));
    for (int i = 0; i < 2; ++i) EXPECT_EQ(store.changes_nothing_now(score(50)), true);
    EXPECT_EQ(store.changes_nothing_now(score(12)), true);
    const struct {
        const char* what;
        records::Submission s;
    } changes[] = {{"a higher score", score(51)},
                   {"another name", score(10, "Bea")},
                   {"another device", score(10, "Ann", 1)},
                   {"the next day", score(10, "Ann", 0, 20601)},
                   {"another player", score(10, "Ann", 0, 20600, 10)}};
    for (const auto& c : changes) EXPECT_EQ(store.changes_nothing_now(c.s), false) << c.what;

    std::promise<records::SubmitResult> told;
    int calls = 0, stored_when_told = -1;
    store.write_async(score(70), [&](const records::SubmitResult& r, std::exception_ptr error) {
        ++calls;
        stored_when_told = lowest_best();
        EXPECT_FALSE(error);
        told.set_value(r);
    });
    auto answer = told.get_future();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(answer.get().new_best, (std::array<bool, records::kPeriodCount>{true, true, true, true}));
    EXPECT_EQ(stored_when_told, 70) << "told before the commit";
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(store.changes_nothing_now(score(70)), true);
    EXPECT_EQ(store.changes_nothing_now(score(55)), true);
    EXPECT_EQ(store.changes_nothing_now(score(71)), false);
}

// What the writer committed is known at once: the player's next score that changes nothing is told from
// memory alone (no reader may answer here), bounded by the least of the four bests, under the name the
// last write stored.
TEST(Concurrency, AfterItsCommitAPlayersScoresThatChangeNothingAreToldFromMemory) {
    TempDir dir;
    records::SqliteOptions options;
    options.quick_reads = false;
    records::SqliteStore store(dir.file("r.db"), options);
    auto score = [](int val, std::int64_t day, const std::string& name = "Ann") {
        records::Submission s;
        s.game = 2;
        s.uid = 9;
        s.val = val;
        s.name = name;
        s.at_ms = day * 86400000 + val;
        s.keys = {day, day - (day + 3) % 7, 24300, 0};
        return s;
    };
    store.submit(score(80, 20600));
    EXPECT_EQ(store.changes_nothing_now(score(80, 20600)), true);
    // The next day (same week and month): the day's best is 30, the others stay 80.
    store.submit(score(30, 20601));
    EXPECT_EQ(store.changes_nothing_now(score(30, 20601)), true);
    EXPECT_EQ(store.changes_nothing_now(score(31, 20601)), std::nullopt) << "above the day's best";
    EXPECT_EQ(store.changes_nothing_now(score(30, 20602)), std::nullopt) << "another day";
    store.submit(score(10, 20601, "Bea"));  // a name change only
    EXPECT_EQ(store.changes_nothing_now(score(10, 20601)), std::nullopt) << "the old name";
    EXPECT_EQ(store.changes_nothing_now(score(30, 20601, "Bea")), true);
}

// A store opened on a file knows, before any query, each player whose bests stand in all four current
// instances (as far as its memory goes): their scores that change nothing are told at once, also after
// the day's pruning; a player with an older day, or a score under another name, is not taken for known.
TEST(Concurrency, AStoreOpenedOnAFileKnowsThePlayersOfTheCurrentInstances) {
    TempDir dir;
    const std::string db = dir.file("r.db");
    const std::int64_t day = 20600;
    const records::PeriodKeys today{day, day - (day + 3) % 7, 24300, 0};
    auto score = [&](std::uint64_t uid, int val, std::int64_t on = 20600, const std::string& name = "Ann") {
        records::Submission s;
        s.game = 2;
        s.uid = uid;
        s.val = val;
        s.name = name;
        s.at_ms = on * 86400000 + val;
        s.keys = {on, on - (on + 3) % 7, 24300, 0};
        return s;
    };
    {
        records::SqliteStore writer(db);
        for (std::uint64_t uid = 1; uid <= 100; ++uid) writer.submit(score(uid, 50));
        writer.submit(score(200, 50, day - 1));  // yesterday's player: no best in today's instance
    }
    records::SqliteOptions memory_only;
    memory_only.quick_reads = false;
    {
        records::SqliteStore cold(db, memory_only);
        EXPECT_EQ(cold.changes_nothing_now(score(1, 40)), std::nullopt);
    }
    {
        // Pruning forgets what was known of past instances.
        records::SqliteStore store(db, memory_only);
        const std::int64_t y = day - 1;
        store.preload({y, y - (y + 3) % 7, 24300, 0});
        EXPECT_EQ(store.changes_nothing_now(score(200, 50, y)), true);
        store.prune(today);
        EXPECT_EQ(store.changes_nothing_now(score(200, 50, y)), std::nullopt);
    }
    {
        records::SqliteStore store(db, memory_only);
        store.preload(today);
        for (std::uint64_t uid = 1; uid <= 100; ++uid) {
            EXPECT_EQ(store.changes_nothing_now(score(uid, 50)), true) << uid;
            EXPECT_EQ(store.changes_nothing_now(score(uid, 51)), std::nullopt) << uid;
        }
        EXPECT_EQ(store.changes_nothing_now(score(1, 10, day, "Bea")), std::nullopt);
        EXPECT_EQ(store.changes_nothing_now(score(200, 10)), std::nullopt);
        // ... and keeps what is known of the running ones.
        store.prune(today);
        EXPECT_EQ(store.changes_nothing_now(score(1, 50)), true);
    }

    // No more than the memory holds.
    records::SqliteOptions small = memory_only;
    small.known_players = 16;  // one a shard
    records::SqliteStore few(db, small);
    few.preload(today);
    int known = 0;
    for (std::uint64_t uid = 1; uid <= 100; ++uid) known += few.changes_nothing_now(score(uid, 50)) == true;
    EXPECT_GT(known, 0);
    EXPECT_LE(known, 16);
}

}  // namespace
}  // namespace rtest
