// Parallel scores of one player: only the best is kept, once per period.
#include <algorithm>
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

}  // namespace
}  // namespace rtest
