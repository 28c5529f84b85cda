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
#include <tuple>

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
    // A SQLite file belongs to one store at a time; there the writers share the one.
    std::unique_ptr<Store> second;
    if (GetParam() == "sqlite") {
        EXPECT_THROW(backend_->open(), std::runtime_error);
    } else {
        second = backend_->open();
    }
    Store* stores[] = {store.get(), second ? second.get() : store.get()};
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
        // The counts followed every rise, whichever server wrote it.
        EXPECT_EQ(store->ranked(1, p, kKeys[p]), static_cast<std::int64_t>(want.size())) << p;
        std::int64_t place = 0;
        for (const auto& e : top(p)) {
            const auto s = stores[1]->standing(1, p, kKeys[p], e.uid);
            EXPECT_TRUE(s && s->rank == ++place && s->val == e.val) << p << " " << e.uid;
        }
    }
}

// A place read while scores arrive is the place of one moment between two of them. One writer adds, one
// commit each and in turn, a player tied with the watched one but earlier in the same slot of time, then
// one below it: at any moment the number ranked is 2b or 2b + 1, where b is the ties before it. A place
// whose tie count comes from another moment than its counts breaks that.
TEST_P(StoreContract, APlaceReadWhileScoresArriveIsThePlaceOfOneMoment) {
    const std::int64_t slot = (kNoon >> records::kSlotShift) << records::kSlotShift;
    const std::uint64_t watched = 1000;
    store->submit(score(watched, 50, slot + 100000));
    constexpr int kScores = 160;
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::vector<std::string> wrong;
    std::mutex mu;
    std::vector<std::thread> readers;
    for (int t = 0; t < 2; ++t)
        readers.emplace_back([&] {
            while (!done.load()) {
                const auto s = store->standing(1, All, kKeys[All], watched);
                reads.fetch_add(1);
                const std::int64_t b = s ? s->rank - 1 : -1;
                if (s && (s->ranked == 2 * b || s->ranked == 2 * b + 1)) continue;
                std::lock_guard l(mu);
                if (wrong.size() < 5)
                    wrong.push_back(s ? "place " + std::to_string(s->rank) + " of " +
                                            std::to_string(s->ranked)
                                      : "no place");
            }
        });
    for (int i = 0; i < kScores; ++i) {
        const auto n = static_cast<std::uint64_t>(i / 2);
        if (i % 2 == 0)
            store->submit(score(2000 + n, 50, slot + 1000 + static_cast<std::int64_t>(n)));
        else
            store->submit(score(3000 + n, 10, slot + 1000));
    }
    done = true;
    for (auto& th : readers) th.join();
    EXPECT_TRUE(wrong.empty()) << wrong.front();
    EXPECT_GT(reads.load(), 0);
    const auto last = store->standing(1, All, kKeys[All], watched);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->rank, 1 + kScores / 2);
    EXPECT_EQ(last->ranked, 1 + kScores);
}

// Every player's place, and pages of every size, against the full ranking a model of the boards gives:
// ties of score and of time, uids past 2^63, scores spread over slots of time, players who move up from
// one score to another, several days, weeks and months, and instances pruned.
TEST_P(StoreContract, PlacesAndPagesFollowTheFullRankingOfEveryInstance) {
    constexpr std::int64_t kHour = 3600000;
    const std::uint64_t high = std::uint64_t{1} << 63;
    struct Score {
        std::uint64_t uid;
        std::int32_t val;
        std::int64_t at;  // from kNoon
    };
    struct Board {
        const char* what;
        std::vector<Score> scores;
    };
    const Board boards[] = {
        {"one player", {{5, 10, 0}}},
        {"ties of score and time, the unsigned uid decides",
         {{9, 40, 0}, {high + 1, 40, 0}, {UINT64_MAX, 40, 0}, {3, 40, 0}, {7, 40, 1}, {2, 50, 2}}},
        {"one score over many slots of time, players moving up across them",
         {{1, 7, -10 * kHour},
          {2, 7, -5 * kHour},
          {3, 7, 0},
          {4, 7, 5 * kHour},
          {5, 7, 9 * kHour},
          {2, 9, 6 * kHour},
          {6, 7, -5 * kHour},
          {1, 8, 11},
          {7, 3, 2},
          {3, 7, 7 * kHour}}},
        {"several days, weeks and months",
         {{1, 30, 0},
          {2, 20, kDay},
          {3, 25, 6 * kDay},
          {1, 31, 6 * kDay},
          {4, 5, 20 * kDay},
          {2, 19, 20 * kDay},
          {5, 0, 20 * kDay}}},
    };
    for (const Board& board : boards) {
        SCOPED_TRACE(board.what);
        store.reset();  // a fresh database for each board
        backend_ = GetParam() == "sqlite" ? std::unique_ptr<Backend>(std::make_unique<SqliteBackend>())
                                          : std::unique_ptr<Backend>(std::make_unique<PgBackend>());
        store = backend_->open();
        // The model: each player's best of each instance; an equal later score keeps the earlier one.
        std::map<std::tuple<int, std::int64_t, std::uint64_t>, RankEntry> best;
        std::int64_t last_at = 0;
        for (const Score& sc : board.scores) {
            const Submission sub = score(sc.uid, sc.val, kNoon + sc.at, "P" + std::to_string(sc.uid % 1000));
            store->submit(sub);
            last_at = std::max(last_at, sub.at_ms);
            for (int p = 0; p < records::kPeriodCount; ++p) {
                auto [it, fresh] = best.try_emplace({p, sub.keys[p], sc.uid});
                if (fresh || sc.val > it->second.val) {
                    it->second.val = sc.val;
                    it->second.at_ms = sub.at_ms;
                    it->second.uid = sc.uid;
                }
            }
        }
        auto check = [&](const std::string& when) {
            std::map<std::pair<int, std::int64_t>, std::vector<RankEntry>> full;
            for (const auto& [key, e] : best) full[{std::get<0>(key), std::get<1>(key)}].push_back(e);
            for (auto& [instance, list] : full) {
                SCOPED_TRACE(when + ", period " + std::to_string(instance.first) + " key " +
                             std::to_string(instance.second));
                const auto p = static_cast<records::Period>(instance.first);
                std::sort(list.begin(), list.end(), [](const RankEntry& a, const RankEntry& b) {
                    return records::ranks_before(a.val, a.at_ms, a.uid, b);
                });
                const auto n = static_cast<std::int64_t>(list.size());
                EXPECT_EQ(store->ranked(1, p, instance.second), n);
                for (std::int64_t i = 0; i < n; ++i) {
                    const auto got =
                        store->standing(1, p, instance.second, list[static_cast<std::size_t>(i)].uid);
                    if (!got) {
                        ADD_FAILURE() << "no place for " << list[static_cast<std::size_t>(i)].uid;
                        continue;
                    }
                    EXPECT_EQ(got->rank, i + 1) << list[static_cast<std::size_t>(i)].uid;
                    EXPECT_EQ(got->ranked, n);
                    EXPECT_EQ(got->val, list[static_cast<std::size_t>(i)].val);
                }
                EXPECT_FALSE(store->standing(1, p, instance.second, 424242).has_value());
                for (int size : {1, 2, 3, 50}) {
                    std::string joined, want;
                    for (std::int64_t from = 0; from < n + size; from += size)
                        for (const auto& e : store->page(1, p, instance.second, from, size)) {
                            joined += std::to_string(e.uid) + ":" + std::to_string(e.val) + " ";
                            EXPECT_EQ(e.name, "P" + std::to_string(e.uid % 1000));
                        }
                    for (const auto& e : list)
                        want += std::to_string(e.uid) + ":" + std::to_string(e.val) + " ";
                    EXPECT_EQ(joined, want) << "pages of " << size;
                }
            }
            return full;
        };
        const auto instances = check("as written");
        // All periods at once, as getrank asks them: each as asked alone, those without a score included.
        const records::PeriodKeys latest = records::period_keys(last_at);
        const std::vector<records::Period> periods = {Day, Week, Month, All};
        std::vector<std::uint64_t> players = {424242};
        for (const Score& sc : board.scores) players.push_back(sc.uid);
        for (const std::uint64_t uid : players) {
            const std::vector<records::Standing> all = store->standings(1, periods, latest, uid);
            ASSERT_EQ(all.size(), periods.size());
            for (std::size_t i = 0; i < periods.size(); ++i) {
                const records::Period p = periods[i];
                const auto alone = store->standing(1, p, latest[p], uid);
                EXPECT_EQ(all[i].rank, alone ? alone->rank : 0) << uid << " in period " << p;
                EXPECT_EQ(all[i].val, alone ? alone->val : 0) << uid << " in period " << p;
                EXPECT_EQ(all[i].ranked, store->ranked(1, p, latest[p])) << uid << " in period " << p;
            }
        }
        // A day after the last score: every earlier day, week and month goes, all time stays.
        const auto later = records::period_keys(last_at + kDay);
        store->prune(later);
        for (auto it = best.begin(); it != best.end();)
            it = std::get<0>(it->first) != All && std::get<1>(it->first) < later[std::get<0>(it->first)]
                     ? best.erase(it)
                     : std::next(it);
        for (const auto& [instance, list] : instances) {
            const auto p = static_cast<records::Period>(instance.first);
            if (p == All || instance.second >= later[p]) continue;
            EXPECT_EQ(store->ranked(1, p, instance.second), 0);
            EXPECT_FALSE(store->standing(1, p, instance.second, list.front().uid).has_value());
            EXPECT_TRUE(store->page(1, p, instance.second, 0, 50).empty());
        }
        check("after pruning");
        // Another game's board is apart.
        EXPECT_EQ(store->ranked(2, All, 0), 0);
        EXPECT_FALSE(store->standing(2, All, 0, board.scores.front().uid).has_value());
    }
}

// Records of verified rounds: named by the bests they verified, found by id with the player's shown name,
// hidden by a later best sent without one, and gone at the next pruning once no running best names them.
TEST_P(StoreContract, KeepsTheRecordOfEachVerifiedBestWhileABestNamesIt) {
    auto verified = [](Submission s, const std::string& id, const std::string& record) {
        s.round_id = id;
        s.round = record;
        return s;
    };
    const std::string id1(22, 'a'), id2(22, 'b'), id3(22, 'c'), bytes("\0\x01\xffrec\n", 8);
    const std::int64_t thursday = kNoon + kDay;  // the same week and month
    const auto k_thu = records::period_keys(thursday);
    auto ids = [&](records::Period p, const records::PeriodKeys& keys) {
        const auto list = store->top(1, p, keys[p], 100);
        std::string out;
        for (const auto& id : store->round_ids(1, p, keys[p], list))
            out += (id.empty() ? "-" : id.substr(0, 1));
        return out;
    };
    auto all_ids = [&](const records::PeriodKeys& keys) {
        return ids(Day, keys) + " " + ids(Week, keys) + " " + ids(Month, keys) + " " + ids(All, keys);
    };
    store->submit(verified(score(7, 50, kNoon, "Ann"), id1, bytes));
    store->submit(score(8, 40, kNoon, "Bob"));
    EXPECT_EQ(all_ids(kKeys), "a- a- a- a-");
    auto found = store->find_round(id1);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->game, 1);
    EXPECT_EQ(found->name, "Ann");
    EXPECT_EQ(found->record, bytes);
    EXPECT_FALSE(store->find_round(std::string(22, 'z')));
    store->submit(score(7, 10, kNoon + 1, "Anna"));  // the latest name is the one shown
    EXPECT_EQ(store->find_round(id1)->name, "Anna");

    store->submit(verified(score(7, 30, thursday, "Anna"), id2, "r2"));
    store->submit(verified(score(8, 45, thursday + 1, "Bob"), id3, "r3"));
    EXPECT_EQ(all_ids(k_thu), "cb ac ac ac");
    store->submit(score(7, 70, thursday + 2, "Anna"));  // a best without a record
    EXPECT_EQ(all_ids(k_thu), "-c -c -c -c");
    EXPECT_EQ(store->find_round(id1)->record, bytes);  // kept until the next pruning

    store->prune(k_thu);
    EXPECT_FALSE(store->find_round(id1)) << "a record no best names was kept";
    EXPECT_FALSE(store->find_round(id2)) << "a record no best names was kept";
    ASSERT_TRUE(store->find_round(id3));
    EXPECT_EQ(store->find_round(id3)->record, "r3");
    EXPECT_EQ(all_ids(k_thu), "-c -c -c -c");
}

// Pruning keeps the records of each running instance's first 100 places and of each player's best of all
// time, and no other. The player's record r (50, today) has others ahead of it; o is the player's earlier,
// higher best. Per case, the links of the player's rows in day, week, month and all time after the
// pruning: the record's letter, - for none, x for no row; a link always finds its record.
TEST_P(StoreContract, KeepsTheRecordsOfEachInstancesFirstPlacesAndOfEachPlayersBest) {
    const std::int64_t tuesday = kNoon - kDay, thursday = kNoon + kDay, may_1st = kNoon - 14 * kDay;
    const struct {
        const char* what;
        bool earlier_best;  // o: 90 on the 1st of the month, a week before
        int ahead;          // players with higher scores
        std::int64_t ahead_at;
        std::int64_t pruned_at;
        bool kept;
        const char* links;
    } cases[] = {
        {"the player's best, however far down", false, 100, kNoon + 1, kNoon, true, "rrrr"},
        {"place 100 of the day and the week", true, 99, kNoon + 1, kNoon, true, "rroo"},
        {"place 101 everywhere and no player's best", true, 100, kNoon + 1, kNoon, false, "--oo"},
        {"out of the week's first 100, in the running day's", true, 100, tuesday, kNoon, true, "r-oo"},
        {"the same once that day is over", true, 100, tuesday, thursday, false, "x-oo"},
    };
    auto id = [](char letter, int game) { return std::string(21, letter) + static_cast<char>('A' + game); };
    const std::uint64_t player = 7;
    for (int c = 0; c < static_cast<int>(std::size(cases)); ++c) {
        const int game = c + 1;
        Submission s = score(player, 50, kNoon, "Ann", 0, game);
        if (cases[c].earlier_best) {
            Submission o = score(player, 90, may_1st, "Ann", 0, game);
            o.round_id = id('o', game);
            o.round = "o";
            store->submit(o);
        }
        s.round_id = id('r', game);
        s.round = "r";
        store->submit(s);
        // Handed over at once, so that a store committing on its own thread commits them together.
        std::atomic<int> stored{0};
        for (int i = 0; i < cases[c].ahead; ++i)
            store->submit_async(
                score(1000 + static_cast<std::uint64_t>(i), 60 + i, cases[c].ahead_at, "B", 0, game),
                [&](const SubmitResult&, std::exception_ptr error) {
                    EXPECT_FALSE(error);
                    stored.fetch_add(1);
                    stored.notify_all();
                });
        for (int n = stored.load(); n < cases[c].ahead; n = stored.load()) stored.wait(n);
    }
    for (const std::int64_t at : {kNoon, thursday}) {
        store->prune(records::period_keys(at));
        const records::PeriodKeys keys = records::period_keys(at);
        for (int c = 0; c < static_cast<int>(std::size(cases)); ++c) {
            if (cases[c].pruned_at != at) continue;
            const int game = c + 1;
            std::string links;
            for (records::Period p : {Day, Week, Month, All}) {
                const auto standing = store->standing(game, p, keys[p], player);
                if (!standing) {
                    links += 'x';
                    continue;
                }
                const auto row = store->page(game, p, keys[p], standing->rank - 1, 1);
                ASSERT_EQ(row.size(), 1u) << cases[c].what;
                const std::string link = store->round_ids(game, p, keys[p], row)[0];
                links += link.empty() ? '-' : link[0];
                EXPECT_TRUE(link.empty() || store->find_round(link))
                    << cases[c].what << ": a link to no record";
            }
            EXPECT_EQ(links, cases[c].links) << cases[c].what;
            EXPECT_EQ(store->find_round(id('r', game)).has_value(), cases[c].kept) << cases[c].what;
            EXPECT_TRUE(!cases[c].earlier_best || store->find_round(id('o', game))) << cases[c].what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreContract, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace rtest
