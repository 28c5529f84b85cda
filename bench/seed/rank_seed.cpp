// Seeds one game's all-time board with N players straight into a record store's tables, in key order and
// in one transaction (SQLite) or one COPY per table (PostgreSQL), far faster than N scores through the
// server. The tables must exist (a server made them). Prints the uids at the top, the median and the last
// place, for the benchmark to ask about.
//   vomble-rank-seed sqlite FILE GAME PLAYERS
//   vomble-rank-seed pg URI GAME PLAYERS
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Kept in a vector ordered by uid: index i holds uid i + 1.
struct Player {
    std::int32_t val;
    std::int64_t at_ms;
    std::uint64_t uid;
};

// Advances the caller's state by a fixed step and returns a scrambled copy of it, so a given
// starting state yields the same sequence on every run.
std::uint64_t splitmix(std::uint64_t& s) {
    std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Scores skewed to the low end as in play (u³ of the range: one player in sixteen at 0 of 3600), times
// over the year before 2026-12-31.
std::vector<Player> players(std::int64_t n, std::int32_t top) {
    std::vector<Player> out(static_cast<std::size_t>(n));
    // The fixed seed gives the same players for the same n and top, so both kinds of store can be
    // filled with an identical board.
    std::uint64_t s = 7;
    constexpr std::int64_t kEnd = 1798675200000, kYear = 365LL * 86400000;
    for (std::int64_t i = 0; i < n; ++i) {
        // The shift leaves 53 bits, as many as a double holds exactly, and the divisor is 2^53, so
        // u lies in [0, 1).
        const double u = static_cast<double>(splitmix(s) >> 11) / 9007199254740992.0;
        auto& p = out[static_cast<std::size_t>(i)];
        // With u below 1, the truncation gives 0 to top inclusive: for top 3600, u = 0.5 gives
        // 0.125 * 3601 = 450.125, stored as 450.
        p.val = static_cast<std::int32_t>(u * u * u * (top + 1));
        p.at_ms = kEnd - static_cast<std::int64_t>(splitmix(s) % kYear);
        p.uid = static_cast<std::uint64_t>(i + 1);
    }
    return out;
}

// Takes the results of open, prepare, exec and step alike: a step reports DONE or ROW, the others
// OK. Anything else throws with SQLite's own message.
void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

void seed_sqlite(const std::string& path, int game, const std::vector<Player>& by_uid,
                 const std::vector<std::size_t>& order) {
    sqlite3* db = nullptr;
    check(sqlite3_open(path.c_str(), &db), db, "open");
    check(sqlite3_exec(db, "PRAGMA synchronous = OFF; PRAGMA cache_size = -1000000; BEGIN", nullptr, nullptr,
                       nullptr),
          db, "begin");
    // Prepares the statement once and reuses it for n rows; bind must set each parameter for row
    // i.
    auto insert = [&](const char* sql, auto&& bind, std::size_t n) {
        sqlite3_stmt* st = nullptr;
        check(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), db, sql);
        for (std::size_t i = 0; i < n; ++i) {
            bind(st, i);
            check(sqlite3_step(st), db, sql);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    };
    insert(
        "INSERT INTO player VALUES(?1, ?2, ?3, 0)",
        [&](sqlite3_stmt* st, std::size_t i) {
            const std::string name = "Player" + std::to_string(by_uid[i].uid);
            sqlite3_bind_int(st, 1, game);
            sqlite3_bind_int64(st, 2, static_cast<std::int64_t>(by_uid[i].uid));
            // The name dies when this lambda returns, before the statement is stepped, so SQLite
            // has to take its own copy.
            sqlite3_bind_text(st, 3, name.c_str(), -1, SQLITE_TRANSIENT);
        },
        by_uid.size());
    insert(
        "INSERT INTO best VALUES(?1, 3, 0, ?2, ?3, ?4)",
        [&](sqlite3_stmt* st, std::size_t i) {
            // The fixed 3 and 0 in the statement are the period and pkey that the PostgreSQL
            // branch writes too.
            sqlite3_bind_int(st, 1, game);
            sqlite3_bind_int64(st, 2, static_cast<std::int64_t>(by_uid[i].uid));
            sqlite3_bind_int(st, 3, by_uid[i].val);
            sqlite3_bind_int64(st, 4, by_uid[i].at_ms);
        },
        by_uid.size());
    // The short list the server keeps in ranking order (uids here are below 2^63: the order key is the
    // uid minus 2^63).
    insert(
        "INSERT INTO ranked VALUES(?1, 3, 0, ?2, ?3, ?4 - 9223372036854775807 - 1, ?4)",
        [&](sqlite3_stmt* st, std::size_t i) {
            // Goes through order, so row i is the player in place i + 1; at most the first 1000
            // places are written.
            const Player& p = by_uid[order[i]];
            sqlite3_bind_int(st, 1, game);
            sqlite3_bind_int(st, 2, p.val);
            sqlite3_bind_int64(st, 3, p.at_ms);
            // Used twice in the statement: as the uid and, less 2^63, as the order key. The
            // subtraction takes two steps because 2^63 does not fit a signed 64-bit integer; uid 1
            // becomes -9223372036854775807.
            sqlite3_bind_int64(st, 4, static_cast<std::int64_t>(p.uid));
        },
        std::min<std::size_t>(1000, order.size()));
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    // In WAL mode this moves the committed rows into the main database file and cuts the log to
    // zero length.
    check(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), db, "checkpoint");
    sqlite3_close(db);
}

void seed_pg(const std::string& uri, int game, const std::vector<Player>& by_uid) {
    PGconn* c = PQconnectdb(uri.c_str());
    if (PQstatus(c) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(c));
    // The caller names the status that means success, since starting a COPY answers differently
    // from a finished command. The error text belongs to the connection, so it outlives the
    // cleared result.
    auto exec = [&](const char* sql, ExecStatusType want) {
        PGresult* r = PQexec(c, sql);
        const bool ok = PQresultStatus(r) == want;
        PQclear(r);
        if (!ok) throw std::runtime_error(std::string(sql) + ": " + PQerrorMessage(c));
    };
    auto copy = [&](const char* sql, auto&& line) {
        exec(sql, PGRES_COPY_IN);
        std::string buf;
        for (std::size_t i = 0; i < by_uid.size(); ++i) {
            line(buf, by_uid[i]);
            // Sends the rows in pieces of a little over 1 MiB, and whatever is left after the last
            // row.
            if (buf.size() > (1 << 20) || i + 1 == by_uid.size()) {
                if (PQputCopyData(c, buf.data(), static_cast<int>(buf.size())) != 1)
                    throw std::runtime_error(PQerrorMessage(c));
                buf.clear();
            }
        }
        if (PQputCopyEnd(c, nullptr) != 1) throw std::runtime_error(PQerrorMessage(c));
        // Errors in the rows, such as a duplicate key, show up only in this result, after the end
        // of the data was sent.
        PGresult* r = PQgetResult(c);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (!ok) throw std::runtime_error(std::string(sql) + ": " + PQerrorMessage(c));
    };
    const std::string g = std::to_string(game);
    // COPY's text format: tabs between columns, a newline after each row. Digits and plain letters
    // need no escaping.
    copy("COPY player(game, uid, name, device) FROM STDIN", [&](std::string& b, const Player& p) {
        b += g + "\t" + std::to_string(p.uid) + "\tPlayer" + std::to_string(p.uid) + "\t0\n";
    });
    copy("COPY best(game, period, pkey, uid, val, at_ms) FROM STDIN", [&](std::string& b, const Player& p) {
        b += g + "\t3\t0\t" + std::to_string(p.uid) + "\t" + std::to_string(p.val) + "\t" +
             std::to_string(p.at_ms) + "\n";
    });
    // VACUUM cannot run inside a transaction block, so each one is a command of its own; ANALYZE
    // gives the planner statistics on the new rows.
    exec("VACUUM ANALYZE player", PGRES_COMMAND_OK);
    exec("VACUUM ANALYZE best", PGRES_COMMAND_OK);
    PQfinish(c);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s sqlite FILE|pg URI GAME PLAYERS\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[1], target = argv[2];
    const int game = std::atoi(argv[3]);
    const std::int64_t n = std::atoll(argv[4]);
    try {
        const std::vector<Player> by_uid = players(n, 3600);
        // Sorts indices rather than players, so that by_uid stays in key order for the inserts.
        std::vector<std::size_t> order(by_uid.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            const Player &x = by_uid[a], &y = by_uid[b];
            // Higher score first, then the earlier time, then the lower uid. Uids are unique, so
            // no two players tie and the ranking is fully determined.
            if (x.val != y.val) return x.val > y.val;
            if (x.at_ms != y.at_ms) return x.at_ms < y.at_ms;
            return x.uid < y.uid;
        });
        if (kind == "sqlite") {
            seed_sqlite(target, game, by_uid, order);
        } else if (kind == "pg") {
            seed_pg(target, game, by_uid);
        } else {
            throw std::runtime_error("the store is sqlite or pg");
        }
        // Reached only once the store is filled. The median is the entry at half the size: of 1000
        // players, index 500, the 501st place.
        std::printf("%llu %llu %llu\n", static_cast<unsigned long long>(by_uid[order.front()].uid),
                    static_cast<unsigned long long>(by_uid[order[order.size() / 2]].uid),
                    static_cast<unsigned long long>(by_uid[order.back()].uid));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vomble-rank-seed: %s\n", e.what());
        return 1;
    }
}
