// The SQLite store's own layout: files of the older layout converted without losing a row, and the short
// ranked lists it keeps in place of an index over every score.
#include <sqlite3.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "harness.h"

namespace rtest {
namespace {

using Row =
    std::tuple<int, int, std::int64_t, std::int64_t, int, std::int64_t>;  // game period pkey uid val at

// A plain SQLite connection beside the store, used to write an old layout by hand and to read the
// stored rows without going through the store's own code. The destructor closes it, so the scope
// it stands in decides how long the file is held.
struct Db {
    sqlite3* conn = nullptr;
    explicit Db(const std::string& path) { EXPECT_EQ(sqlite3_open(path.c_str(), &conn), SQLITE_OK); }
    ~Db() { sqlite3_close(conn); }
    void exec(const std::string& sql) {
        char* err = nullptr;
        // sqlite3_exec runs the statements of the string in turn and stops at the first that
        // fails. err stays null on success, and sqlite3_free accepts null.
        EXPECT_EQ(sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
        sqlite3_free(err);
    }
    std::vector<Row> bests() {
        std::vector<Row> out;
        sqlite3_stmt* st = nullptr;
        // The column order must match Row, since the fields are read by position. uid comes back
        // signed, so one past 2^63 is negative here.
        EXPECT_EQ(sqlite3_prepare_v2(conn, "SELECT game, period, pkey, uid, val, at_ms FROM best", -1, &st,
                                     nullptr),
                  SQLITE_OK);
        while (sqlite3_step(st) == SQLITE_ROW)
            out.emplace_back(sqlite3_column_int(st, 0), sqlite3_column_int(st, 1),
                             sqlite3_column_int64(st, 2), sqlite3_column_int64(st, 3),
                             sqlite3_column_int(st, 4), sqlite3_column_int64(st, 5));
        // Must come before the connection closes: sqlite3_close refuses while a statement is still
        // open.
        sqlite3_finalize(st);
        // The query names no order, so sorting is what lets two results be compared with ==.
        std::sort(out.begin(), out.end());
        return out;
    }
};

// One entry as text, such as 3@1000#7 for score 3 at time 1000 by uid 7, so that a failed
// comparison prints readable lists.
std::string line(const records::RankEntry& e) {
    return std::to_string(e.val) + "@" + std::to_string(e.at_ms) + "#" + std::to_string(e.uid);
}

// The ranking as it must be: every best of that instance, in ranking order.
std::vector<std::string> expected_top(const std::vector<Row>& rows, int game, int period, std::int64_t pkey,
                                      std::size_t limit) {
    std::vector<records::RankEntry> all;
    for (const auto& [g, p, k, uid, val, at] : rows)
        if (g == game && p == period && k == pkey) {
            records::RankEntry e;
            e.val = val;
            e.at_ms = at;
            // Back to unsigned before ranking: a stored -4 is 2^64 - 4, which loses a full tie to
            // uid 5, while as a signed number it would win it.
            e.uid = std::bit_cast<std::uint64_t>(uid);
            all.push_back(e);
        }
    std::sort(all.begin(), all.end(),
              [](const auto& a, const auto& b) { return records::ranks_before(a.val, a.at_ms, a.uid, b); });
    std::vector<std::string> out;
    for (std::size_t i = 0; i < std::min(limit, all.size()); ++i) out.push_back(line(all[i]));
    return out;
}

std::vector<std::string> lines(const std::vector<records::RankEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(line(e));
    return out;
}

// Builds a version 1 file by hand, lets the store convert it on opening, then compares both the
// rankings and the raw rows with what was written. The later steps reuse the same file with its
// user_version set by hand.
TEST(SqliteLayout, AFileOfTheOlderLayoutKeepsEveryRowAndRanksAsBefore) {
    TempDir dir;
    const std::string path = dir.file("old.db");
    const auto keys = records::period_keys(kNoon);
    const auto yesterday = records::period_keys(kNoon - 86400000);
    std::vector<Row> rows;
    {
        Db db(path);
        db.exec(R"sql(
PRAGMA journal_mode = WAL;
CREATE TABLE player(game INTEGER NOT NULL, uid INTEGER NOT NULL, name TEXT NOT NULL, device INTEGER NOT NULL,
  PRIMARY KEY(game, uid)) WITHOUT ROWID;
CREATE TABLE best(game INTEGER NOT NULL, period INTEGER NOT NULL, pkey INTEGER NOT NULL, uid INTEGER NOT NULL,
  val INTEGER NOT NULL, at_ms INTEGER NOT NULL, PRIMARY KEY(game, period, pkey, uid)) WITHOUT ROWID;
CREATE INDEX best_rank ON best(game, period, pkey, val DESC, at_ms, uid);
CREATE TABLE health(id INTEGER PRIMARY KEY, at_ms INTEGER NOT NULL, pad BLOB);
INSERT INTO health VALUES(1, 0, NULL);
PRAGMA user_version = 1;
)sql");
        // Ties of score and time, uids past 2^63 (negative in SQLite), two games, and yesterday's day rows.
        std::mt19937 rng(11);
        // One transaction for all 2000 inserts, which would otherwise each be committed
        // separately.
        db.exec("BEGIN");
        for (int i = 0; i < 400; ++i) {
            const int game = 1 + i % 2;
            // Every third player gets a uid counted down from the top: i = 3 gives 2^64 - 4,
            // stored as -4. The rest get 5 + i, so no uid repeats and the primary keys cannot
            // collide.
            const std::uint64_t uid = i % 3 == 0 ? ~std::uint64_t{0} - static_cast<std::uint64_t>(i) : 5 + i;
            const int val = static_cast<int>(rng() % 4);  // ties at every place
            const std::int64_t at = kNoon - static_cast<std::int64_t>(rng() % 3);
            const auto sid = std::to_string(std::bit_cast<std::int64_t>(uid));
            db.exec("INSERT INTO player VALUES(" + std::to_string(game) + ", " + sid + ", 'P" +
                    std::to_string(i) + "', 0)");
            for (int p = 0; p < records::kPeriodCount; ++p) {
                // Every fifth player's day row goes under yesterday's key, so today's day ranking
                // must leave those 80 players out while their other periods still count.
                const auto pkey = i % 5 == 0 && p == records::kDay ? yesterday[p] : keys[p];
                db.exec("INSERT INTO best VALUES(" + std::to_string(game) + ", " + std::to_string(p) + ", " +
                        std::to_string(pkey) + ", " + sid + ", " + std::to_string(val) + ", " +
                        std::to_string(at) + ")");
            }
        }
        db.exec("COMMIT");
        rows = db.bests();
    }
    // 400 players with one row in each of 4 periods.
    ASSERT_EQ(rows.size(), 1600u);
    records::SqliteOptions options;
    options.ranked = 5;
    {
        records::SqliteStore store(path, options);
        for (int game : {1, 2})
            for (int p = 0; p < records::kPeriodCount; ++p) {
                SCOPED_TRACE("game " + std::to_string(game) + " period " + std::to_string(p));
                // Asks for 100 but expects 5, as the store keeps no more than options.ranked
                // entries in a list.
                EXPECT_EQ(lines(store.top(game, static_cast<records::Period>(p), keys[p], 100)),
                          expected_top(rows, game, p, keys[p], 5));
            }
        // A past day must be ranked by the conversion too, not just the current keys.
        EXPECT_EQ(lines(store.top(1, records::kDay, yesterday[records::kDay], 100)),
                  expected_top(rows, 1, records::kDay, yesterday[records::kDay], 5));
    }
    Db db(path);
    EXPECT_EQ(db.bests(), rows) << "a stored best was lost or changed";
    // A file of the layout before records of rounds gains their tables and keeps every row.
    db.exec("DROP TABLE round; DROP TABLE round_ref; PRAGMA user_version = 3");
    { records::SqliteStore again(path); }
    EXPECT_EQ(db.bests(), rows) << "a stored best was lost or changed";
    // Preparing the query fails if the table is missing, which exec reports; an empty table
    // passes.
    db.exec("SELECT id FROM round_ref LIMIT 1");  // the table is there again
    db.exec("PRAGMA user_version = 99");
    // The constructor has to throw: returning normally reaches ADD_FAILURE, and the message must
    // say that the file is newer.
    try {
        records::SqliteStore newer(path);
        ADD_FAILURE() << "a file of a newer layout was opened";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
    }
}

// A short list under a stream of scores: new players, players beating their own best from inside and
// outside the list, ties of score and time broken by the unsigned uid, and a new day.
TEST(SqliteLayout, RankedListsStayTheFirstOfEveryBest) {
    TempDir dir;
    records::SqliteOptions options;
    options.ranked = 4;
    options.readers = 2;
    records::SqliteStore store(dir.file("r.db"), options);
    // A fixed seed gives the same scores on every run, so a failure can be repeated.
    std::mt19937 rng(3);
    std::vector<Row> rows;
    // The model the store is checked against: one row per game, period, key and uid. Only a
    // strictly higher score replaces it, so an equal one keeps the time already stored.
    auto note = [&](const records::Submission& s) {
        for (int p = 0; p < records::kPeriodCount; ++p) {
            const auto uid = std::bit_cast<std::int64_t>(s.uid);
            auto it = std::find_if(rows.begin(), rows.end(), [&](const Row& r) {
                return std::get<0>(r) == s.game && std::get<1>(r) == p && std::get<2>(r) == s.keys[p] &&
                       std::get<3>(r) == uid;
            });
            if (it == rows.end())
                rows.emplace_back(s.game, p, s.keys[p], uid, s.val, s.at_ms);
            else if (s.val > std::get<4>(*it))
                *it = Row{s.game, p, s.keys[p], uid, s.val, s.at_ms};
        }
    };
    // Just ten uids for 600 scores, so players keep meeting their own bests. The last two are
    // negative when stored and show up any tie broken by signed order.
    const std::uint64_t uids[] = {1, 2, 3, 4, 5, 6, 7, 8, ~std::uint64_t{0}, std::uint64_t{1} << 63};
    for (int i = 0; i < 600; ++i) {
        records::Submission s;
        s.game = 3;
        s.uid = uids[rng() % std::size(uids)];
        s.val = static_cast<int>(rng() % 30);
        s.name = "P";
        // The first 300 scores fall on one day and the rest a day later. The extra 0 or 1 ms means
        // a later submission can carry an earlier time.
        s.at_ms = kNoon + (i < 300 ? 0 : 86400000) + static_cast<std::int64_t>(rng() % 2);
        s.keys = records::period_keys(s.at_ms);
        store.submit(s);
        note(s);
        if (i % 50 == 49 || i == 299)
            for (int p = 0; p < records::kPeriodCount; ++p) {
                SCOPED_TRACE("after " + std::to_string(i + 1) + " scores, period " + std::to_string(p));
                // Limits below, at and above the list length of 4; the last must still give at
                // most 4 entries.
                for (int limit : {2, 4, 100})
                    EXPECT_EQ(lines(store.top(3, static_cast<records::Period>(p), s.keys[p], limit)),
                              expected_top(rows, 3, p, s.keys[p], std::min(limit, 4)));
            }
    }
}

}  // namespace
}  // namespace rtest
