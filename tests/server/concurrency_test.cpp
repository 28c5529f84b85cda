// Parallel scores of one player: only the best is kept, once per period.
#include <algorithm>
#include <cstdio>
#include <filesystem>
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
    constexpr int kThreads = 8, kEach = 150;
    std::uintmax_t wal_peak = 0;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                records::Submission s;
                s.game = 1;
                s.uid = static_cast<std::uint64_t>(t * kEach + i) * 7919 % 100003;  // spread over the tables
                s.val = i;
                s.name = "P";
                s.at_ms = kNoon;
                s.keys = records::period_keys(kNoon);
                store.submit(s);
            }
            --running;
        });
    }
    while (running > 0) {
        std::error_code ec;
        wal_peak = std::max(wal_peak, std::filesystem::file_size(db + "-wal", ec));
        std::this_thread::yield();
    }
    for (auto& th : threads) th.join();
    std::printf("database %ju -> %ju bytes, WAL at most %ju bytes\n", static_cast<std::uintmax_t>(initial),
                static_cast<std::uintmax_t>(std::filesystem::file_size(db)), wal_peak);
    // Before the store closes (its close copies everything back anyway).
    EXPECT_GT(std::filesystem::file_size(db), initial + 100 * 1024) << "nothing was copied back";
    EXPECT_LT(wal_peak, 4u << 20) << "the WAL never started over";
}

}  // namespace
}  // namespace rtest
