// The Store contract, the same cases on both backends: SQLite in a temporary file, PostgreSQL in the test
// program's own cluster. Per-player bests per period, period instances kept apart, tie order, names and
// devices following the latest score, extreme values, and concurrent writers through two stores on one
// database.
#include <algorithm>
#include <atomic>
#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "pg_cluster.h"
#include "server/harness.h"
#include "server/pg_store.h"
#include "server/sqlite_store.h"

namespace rtest {
namespace {

// The periods, apart from rtest::kDay, which is a day in milliseconds.
constexpr records::Period Day = records::kDay, Week = records::kWeek, Month = records::kMonth,
                          All = records::kAll;
using records::RankEntry;
using records::Store;
using records::Submission;
using records::SubmitResult;

// Opens stores on one database of the backend under test; a second store stands for a second server.
class Backend {
  public:
    virtual ~Backend() = default;
    virtual std::unique_ptr<Store> open() = 0;
};

class SqliteBackend final : public Backend {
  public:
    std::unique_ptr<Store> open() override {
        return std::make_unique<records::SqliteStore>(dir_.file("r.db"));
    }

  private:
    TempDir dir_;
};

class PgBackend final : public Backend {
  public:
    PgBackend() : uri_(PgCluster::shared().fresh_database()) {}
    std::unique_ptr<Store> open() override { return std::make_unique<records::PgStore>(uri_); }

  private:
    std::string uri_;
};

const records::PeriodKeys kKeys = records::period_keys(kNoon);

Submission score(std::uint64_t uid, std::int32_t val, std::int64_t at = kNoon, const std::string& name = "P",
                 int device = 0, int game = 1) {
    Submission s;
    s.game = game;
    s.uid = uid;
    s.val = val;
    s.name = name;
    s.device = device;
    s.at_ms = at;
    s.keys = records::period_keys(at);
    return s;
}

std::string lines(const std::vector<RankEntry>& entries) {
    std::string out;
    for (const auto& e : entries)
        out += std::to_string(e.val) + "," + e.name + ";" + std::to_string(e.device) + " ";
    return out;
}

std::string flags(const SubmitResult& r) {
    std::string out;
    for (bool b : r.new_best) out += b ? '1' : '0';
    return out + (r.profile_changed ? "+" : "");
}

class StoreContract : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        if (GetParam() == "sqlite") {
            backend_ = std::make_unique<SqliteBackend>();
        } else {
            backend_ = std::make_unique<PgBackend>();
        }
        store = backend_->open();
    }
    std::vector<RankEntry> top(records::Period p, int limit = 100, int game = 1) {
        return store->top(game, p, kKeys[p], limit);
    }

    std::unique_ptr<Backend> backend_;
    std::unique_ptr<Store> store;
};

TEST_P(StoreContract, KeepsEachPlayersBestAndSaysWhatChanged) {
    struct Step {
        std::int32_t val;
        std::int64_t at;
        const char* name;
        int device;
        const char* result;  // new best in day, week, month, all; "+" when the name or device changed
        const char* all;     // the all-time list afterwards
        const char* day;     // the list of the day of `at`
    };
    const Step steps[] = {
        {50, kNoon, "Ann", 0, "1111+", "50,Ann;0 ", "50,Ann;0 "},           // first score: a new player
        {40, kNoon + 1, "Ann", 0, "0000", "50,Ann;0 ", "50,Ann;0 "},        // lower: nothing changes
        {50, kNoon + 2, "Ann", 0, "0000", "50,Ann;0 ", "50,Ann;0 "},        // equal: the earlier one stands
        {30, kNoon + 3, "Anna", 0, "0000+", "50,Anna;0 ", "50,Anna;0 "},    // not a best, yet the latest name
        {10, kNoon + 4, "Anna", 1, "0000+", "50,Anna;1 ", "50,Anna;1 "},    // the device alone changed
        {70, kNoon + 5, "Anna", 1, "1111", "70,Anna;1 ", "70,Anna;1 "},     // higher: a best everywhere
        {20, kNoon + kDay, "Anna", 1, "1000", "70,Anna;1 ", "20,Anna;1 "},  // next day starts empty
        {30, kNoon + kDay + 1, "Anna", 1, "1000", "70,Anna;1 ", "30,Anna;1 "},  // beats that day alone
    };
    for (const Step& st : steps) {
        const SubmitResult r = store->submit(score(7, st.val, st.at, st.name, st.device));
        EXPECT_EQ(flags(r), st.result) << st.val << " " << st.name;
        const auto keys = records::period_keys(st.at);
        EXPECT_EQ(lines(store->top(1, All, 0, 100)), st.all) << st.val;
        EXPECT_EQ(lines(store->top(1, Day, keys[Day], 100)), st.day) << st.val;
    }
    // The earlier day keeps its own list; it is only no longer asked for.
    EXPECT_EQ(lines(store->top(1, Day, kKeys[Day], 100)), "70,Anna;1 ");
    EXPECT_EQ(lines(top(Week)), "70,Anna;1 ");
}

TEST_P(StoreContract, KeepsPeriodInstancesAndGamesApart) {
    // Wednesday noon, the next Monday, the first of the next month.
    const std::int64_t monday = kNoon + 5 * kDay, june = kNoon + 17 * kDay;
    store->submit(score(1, 90, kNoon));
    store->submit(score(2, 10, monday));
    store->submit(score(3, 5, june));
    store->submit(score(1, 99, kNoon, "P", 0, 2));  // same player in another game
    const auto k_mon = records::period_keys(monday), k_jun = records::period_keys(june);
    EXPECT_EQ(lines(store->top(1, Week, kKeys[Week], 100)), "90,P;0 ");
    EXPECT_EQ(lines(store->top(1, Week, k_mon[Week], 100)), "10,P;0 ");
    EXPECT_EQ(lines(store->top(1, Month, k_mon[Month], 100)), "90,P;0 10,P;0 ");
    EXPECT_EQ(lines(store->top(1, Month, k_jun[Month], 100)), "5,P;0 ");
    EXPECT_EQ(lines(store->top(1, All, 0, 100)), "90,P;0 10,P;0 5,P;0 ");
    EXPECT_EQ(lines(store->top(2, All, 0, 100)), "99,P;0 ");
    EXPECT_EQ(lines(store->top(3, All, 0, 100)), "");
}

// What the server's limits ask of a store: whether a player is new to a game, and pruning the instances
// of days, weeks and months that are over, keeping the running ones and all time.
TEST_P(StoreContract, KnowsItsPlayersAndPrunesOnlyPeriodsThatAreOver) {
    EXPECT_EQ(store->known_player(1, 7), false);
    const std::int64_t monday = kNoon + 5 * kDay, june = kNoon + 17 * kDay;
    store->submit(score(7, 90, kNoon));
    store->submit(score(8, 10, monday));
    store->submit(score(9, 5, june));
    EXPECT_EQ(store->known_player(1, 7), true);
    EXPECT_EQ(store->known_player(2, 7), false);  // known per game
    EXPECT_EQ(store->known_player(1, UINT64_MAX), false);

    const auto k_jun = records::period_keys(june);
    EXPECT_EQ(store->prune(k_jun), 6);  // the day, week and month of 7 and of 8
    EXPECT_EQ(lines(store->top(1, Day, k_jun[Day], 100)), "5,P;0 ");
    EXPECT_EQ(lines(store->top(1, Week, k_jun[Week], 100)), "5,P;0 ");
    EXPECT_EQ(lines(store->top(1, Month, k_jun[Month], 100)), "5,P;0 ");
    EXPECT_EQ(lines(store->top(1, All, 0, 100)), "90,P;0 10,P;0 5,P;0 ");
    EXPECT_EQ(lines(store->top(1, Week, kKeys[Week], 100)), "");
    EXPECT_EQ(store->prune(k_jun), 0);
}

TEST_P(StoreContract, TiesGoToTheEarlierScoreThenTheLowerUnsignedUid) {
    const std::uint64_t high = (std::uint64_t{1} << 63) + 5, top_uid = UINT64_MAX;
    struct Score {
        std::uint64_t uid;
        std::int64_t at;
        const char* name;
    };
    const Score scores[] = {{9, kNoon + 20, "late"},    {top_uid, kNoon + 10, "max"},
                            {high, kNoon + 10, "high"}, {7, kNoon + 10, "seven"},
                            {3, kNoon + 10, "three"},   {1, kNoon + 30, "latest"}};
    for (const Score& s : scores) store->submit(score(s.uid, 40, s.at, s.name));
    const std::string order = "40,three;0 40,seven;0 40,high;0 40,max;0 40,late;0 40,latest;0 ";
    for (auto p : {Day, Week, Month, All}) EXPECT_EQ(lines(top(p)), order) << p;
    EXPECT_EQ(lines(top(All, 2)), "40,three;0 40,seven;0 ");
}

TEST_P(StoreContract, StoresNamesByteForByteAndTheExtremesOfEveryField) {
    // Names reach the store already cleaned, but quotes, backslashes and markup must pass as plain data.
    const std::string names[] = {
        "O'Brien \"x\" \\n", "'); DROP TABLE best; --", "<b>bold</b>&amp;", "Zoë 🎮 日本", "%s%n$1", "User"};
    std::string expected;
    std::int32_t val = 100;
    for (const auto& n : names) {
        store->submit(score(static_cast<std::uint64_t>(val), val, kNoon, n, 2));
        expected += std::to_string(val--) + "," + n + ";2 ";
    }
    EXPECT_EQ(lines(top(All)), expected);

    store->submit(score(UINT64_MAX, INT32_MAX, kNoon, "max", 99, 255));
    store->submit(score(1, 0, kNoon, "zero", 0, 255));
    EXPECT_EQ(lines(store->top(255, All, 0, 100)), std::to_string(INT32_MAX) + ",max;99 0,zero;0 ");
    EXPECT_TRUE(store->healthy());
}

TEST_P(StoreContract, ConcurrentWritersThroughTwoStoresKeepEveryPlayersHighestScore) {
    auto second = backend_->open();
    Store* stores[] = {store.get(), second.get()};
    constexpr int kThreads = 8, kEach = 40, kPlayers = 6;
    std::mutex mu;
    std::map<std::uint64_t, std::int32_t> highest;   // uid -> highest value submitted
    std::map<std::uint64_t, bool> highest_was_best;  // did that submission report a new all-time best
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 rng(static_cast<unsigned>(t));
            for (int i = 0; i < kEach; ++i) {
                const std::uint64_t uid = 1 + rng() % kPlayers;
                // Distinct values, so "the highest" names one submission.
                const auto val = static_cast<std::int32_t>(rng() % 100000 * kThreads * kEach + t * kEach + i);
                const SubmitResult r = stores[(t + i) % 2]->submit(score(uid, val, kNoon + i, "P", 0));
                std::lock_guard l(mu);
                if (val > highest[uid]) {
                    highest[uid] = val;
                    highest_was_best[uid] = r.new_best[All];
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    std::vector<std::int32_t> want;
    for (const auto& [uid, val] : highest) {
        want.push_back(val);
        EXPECT_TRUE(highest_was_best[uid]) << uid;
    }
    std::sort(want.rbegin(), want.rend());
    for (auto p : {Day, Week, Month, All}) {
        std::vector<std::int32_t> got;
        for (const auto& e : top(p)) got.push_back(e.val);
        EXPECT_EQ(got, want) << p;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreContract, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace rtest
