// Each command is one transaction on the database the servers use, logged in it (admin_log) and on
// standard error. On PostgreSQL the counts (val_count, slot_count) move by the rows a command takes away
// or brings back, as a score's statement moves them, so servers writing meanwhile keep them exact; a
// server on SQLite keeps its counts in memory and makes them again when the file changes. Servers on
// PostgreSQL are told at the commit (NOTIFY), servers on SQLite see the file change (data_version) within a
// second.
#include "admin.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <iostream>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>
#include <tuple>

#include "periods.h"
#include "pg_store.h"
#include "store.h"

namespace records {

// Run on every open through sqlite3_exec, so IF NOT EXISTS makes it a no-op on a file that has the
// tables already. The key of hidden_best leaves room for one hidden row per player in each game,
// period and pkey, which is what the ON CONFLICT clauses in take_off rely on. A uid is stored as a
// signed integer here (see stored_uid).
const char* const kSqliteOperatorTables =
    "CREATE TABLE IF NOT EXISTS banned(uid INTEGER PRIMARY KEY, at_ms INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS hidden_best("
    "  game INTEGER NOT NULL, period INTEGER NOT NULL, pkey INTEGER NOT NULL, uid INTEGER NOT NULL,"
    "  val INTEGER NOT NULL, at_ms INTEGER NOT NULL, PRIMARY KEY(game, uid, period, pkey)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS hidden_player("
    "  game INTEGER NOT NULL, uid INTEGER NOT NULL, name TEXT NOT NULL, device INTEGER NOT NULL,"
    "  PRIMARY KEY(game, uid)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS admin_log(id INTEGER PRIMARY KEY, at_ms INTEGER NOT NULL, action TEXT NOT "
    "NULL);";

// The same tables with the same columns and keys, so one statement text serves both databases. The
// integer types are narrower here, and the id of admin_log is a sequence, which gives the log its
// order.
const char* const kPgOperatorTables =
    "CREATE TABLE IF NOT EXISTS banned(uid bigint PRIMARY KEY, at_ms bigint NOT NULL);"
    "CREATE TABLE IF NOT EXISTS hidden_best("
    "  game smallint NOT NULL, period smallint NOT NULL, pkey integer NOT NULL, uid bigint NOT NULL,"
    "  val integer NOT NULL, at_ms bigint NOT NULL, PRIMARY KEY(game, uid, period, pkey));"
    "CREATE TABLE IF NOT EXISTS hidden_player("
    "  game smallint NOT NULL, uid bigint NOT NULL, name text NOT NULL, device smallint NOT NULL,"
    "  PRIMARY KEY(game, uid));"
    "CREATE TABLE IF NOT EXISTS admin_log(id bigserial PRIMARY KEY, at_ms bigint NOT NULL, action text NOT "
    "NULL);";

const char* const kAdminUsage =
    R"(       vomble-records admin --db FILE|URI COMMAND ...   the operator's commands, beside running servers:
  list GAME [d|w|m|a] [N]   the running board of a period (default a), first N rows (100), with uids
  hide UID [GAME]           take a player's entries off the boards of GAME, or of every game; kept aside
  unhide UID [GAME]         put them back (a better score made since stays)
  delete UID [GAME]         remove a player's entries and name for good
  ban UID, unban UID        refuse, or take again, every score of a player
  reset GAME [d|w|m|a]      empty a game's running board of one period, or all its boards
  backup FILE               SQLite only: a consistent copy of the live file into FILE (never replaced)
  log [N]                   the last N actions (20)
  Every action is logged in the database (admin_log) and on standard error.
)";

namespace {

// A parameter: a number, or a text (the log's line).
struct Value {
    // Both constructors are implicit, so a parameter list can be written as a plain braced list
    // that mixes numbers and texts.
    Value(std::int64_t n) : number(n) {}  // NOLINT: numbers are most parameters
    Value(std::string t) : is_text(true), text(std::move(t)) {}
    bool is_text = false;
    std::int64_t number = 0;
    std::string text;
};
using Row = std::vector<std::optional<std::string>>;

// A fault in what the operator typed, told apart from a failure of the database or the file: the
// entry points turn it into exit code 2, other exceptions into 1.
struct BadCommand : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Wall clock time since the Unix epoch, not a steady clock, because the value is stored and also
// picks the running day, week or month through period_keys.
std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The database, as the commands need it: statements with ?N parameters (written $N for PostgreSQL).
class Db {
  public:
    // Virtual, since run() holds the connection as a unique_ptr to Db and the derived destructor
    // is what closes it.
    virtual ~Db() = default;
    // Returns each row as text columns, nullopt for NULL, whichever database is behind it. The
    // default argument holds only for calls through Db: the overrides declare none, so a call on a
    // SqliteDb or PgDb object passes {} explicitly.
    virtual std::vector<Row> query(const std::string& sql, const std::vector<Value>& params = {}) = 0;
    // Drops the rows but not the errors: a failed statement throws from query and so ends the
    // command.
    void exec(const std::string& sql, const std::vector<Value>& params = {}) { query(sql, params); }
    virtual bool postgres() const = 0;
    // Opens a transaction that finish() commits. There is no rollback method: when a statement
    // throws, the exception leaves run(), the Db is destroyed, and closing the connection undoes
    // whatever was not committed.
    virtual void begin() = 0;
};

class SqliteDb final : public Db {
  public:
    explicit SqliteDb(const std::string& path) {
        // Never creates a file: the commands work on a database a server made.
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            // SQLite usually hands back a handle even when opening fails, and that handle carries
            // the message and has to be closed. It is null only when no memory was left for it,
            // and closing null does nothing.
            const std::string e = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw std::runtime_error(path + ": " + e);
        }
        // Servers may be writing to the same file, so a locked database is waited for up to 10
        // seconds before a statement fails as busy.
        sqlite3_busy_timeout(db_, 10000);
        char* err = nullptr;
        // sqlite3_exec rather than query(), because the string holds several statements and
        // sqlite3_prepare_v2 compiles just the first of them.
        if (sqlite3_exec(db_, kSqliteOperatorTables, nullptr, nullptr, &err) != SQLITE_OK) {
            const std::string e = err ? err : "cannot make the operator's tables";
            sqlite3_free(err);
            throw std::runtime_error(path + ": " + e);
        }
    }
    ~SqliteDb() override { sqlite3_close(db_); }
    bool postgres() const override { return false; }
    // IMMEDIATE takes the write lock at the start. A plain BEGIN would take it at the first write,
    // and a transaction that had read before then could fail as busy if a server had committed in
    // between.
    void begin() override { exec("BEGIN IMMEDIATE"); }
    // The raw connection, for the online backup, which works on handles and not on SQL.
    sqlite3* handle() { return db_; }

    std::vector<Row> query(const std::string& sql, const std::vector<Value>& params) override {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db_));
        for (std::size_t i = 0; i < params.size(); ++i) {
            // SQLite numbers parameters from 1, so params[0] is bound to ?1.
            const int at = static_cast<int>(i + 1);
            if (!params[i].is_text) {
                sqlite3_bind_int64(st, at, params[i].number);
            } else {
                const auto& s = params[i].text;
                // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes, so the binding
                // does not depend on how long the caller's string lives.
                sqlite3_bind_text(st, at, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
            }
        }
        std::vector<Row> rows;
        int rc = 0;
        // Statements that return nothing go through the same loop: they run to completion in the
        // first step and come out as SQLITE_DONE with no rows.
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            Row r;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                // By length: a record's bytes may hold zeros.
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                // The text is fetched before its length, and the order matters:
                // sqlite3_column_text may convert the value (a number into digits), and
                // sqlite3_column_bytes then gives the length of that converted form. A null
                // pointer stands for SQL NULL.
                r.push_back(t ? std::optional<std::string>(
                                    std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(st, c))))
                              : std::nullopt);
            }
            rows.push_back(std::move(r));
        }
        // The message belongs to the connection and later calls may replace it, so it is copied
        // before the statement is finalized. Finalizing comes before the throw, so that a failed
        // statement does not stay open and keep sqlite3_close from closing the database.
        const std::string err = sqlite3_errmsg(db_);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) throw std::runtime_error("sqlite: " + err);
        return rows;
    }

  private:
    sqlite3* db_ = nullptr;
};

class PgDb final : public Db {
  public:
    // PQconnectdb returns an object even for a failed connection, so the outcome is read from
    // PQstatus and the reason from the same object.
    explicit PgDb(const std::string& uri) : conn_(PQconnectdb(uri.c_str())) {
        if (PQstatus(conn_) != CONNECTION_OK) {
            std::string e = PQerrorMessage(conn_);
            while (!e.empty() && (e.back() == '\n' || e.back() == ' ')) e.pop_back();
            throw std::runtime_error("postgresql: " + e);
        }
        // With this on, COMMIT returns after the transaction has reached durable storage, whatever
        // the default set for the database or role. An action reported as done is then not lost in
        // a crash of the server.
        exec("SET synchronous_commit = on");
        exec(kPgOperatorTables);
    }
    ~PgDb() override { PQfinish(conn_); }
    bool postgres() const override { return true; }
    void begin() override { exec("BEGIN"); }

    std::vector<Row> query(const std::string& sql, const std::vector<Value>& params) override {
        std::string text;
        // Turns ?1 into $1, but leaves a question mark with no digit after it as it is. The scan
        // does not know about SQL literals, so a ? before a digit inside a quoted text would
        // change too; values belong in the parameters, which are not scanned.
        for (std::size_t i = 0; i < sql.size(); ++i)
            text.push_back(sql[i] == '?' && i + 1 < sql.size() &&
                                   std::isdigit(static_cast<unsigned char>(sql[i + 1]))
                               ? '$'
                               : sql[i]);
        std::vector<std::string> values;
        // Parameters travel in text form, numbers as decimal digits, and the database works out
        // each type from where the parameter stands in the statement. That is why some statements
        // cast theirs.
        for (const auto& p : params) values.push_back(p.is_text ? p.text : std::to_string(p.number));
        std::vector<const char*> ptrs;
        // Collected in a second loop, after values has stopped growing: a reallocation of the
        // vector could move short strings and leave the earlier pointers dangling. The strings are
        // passed as C strings, so a text ends at its first zero byte.
        for (const auto& v : values) ptrs.push_back(v.c_str());
        // PQexec accepts several statements in one string, which kPgOperatorTables needs;
        // PQexecParams accepts one statement only.
        PGresult* r = params.empty() ? PQexec(conn_, text.c_str())
                                     : PQexecParams(conn_, text.c_str(), static_cast<int>(ptrs.size()),
                                                    nullptr, ptrs.data(), nullptr, nullptr, 0);
        const auto status = PQresultStatus(r);
        // A SELECT, or a DELETE with RETURNING, reports TUPLES_OK even with no rows; a statement
        // that returns no result set reports COMMAND_OK. Anything else is treated as an error. The
        // message is copied out before PQclear frees the result that owns it.
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            std::string e = PQresultErrorMessage(r);
            PQclear(r);
            while (!e.empty() && (e.back() == '\n' || e.back() == ' ')) e.pop_back();
            throw std::runtime_error("postgresql: " + e);
        }
        std::vector<Row> rows;
        for (int i = 0; i < PQntuples(r); ++i) {
            Row row;
            // PQgetvalue gives an empty string for NULL as well, so PQgetisnull is what keeps the
            // two apart.
            for (int c = 0; c < PQnfields(r); ++c)
                row.push_back(PQgetisnull(r, i, c) ? std::nullopt
                                                   : std::optional<std::string>(PQgetvalue(r, i, c)));
            rows.push_back(std::move(row));
        }
        PQclear(r);
        return rows;
    }

  private:
    PGconn* conn_;
};

// A NULL column reads as 0. Text that does not start with a number makes stoll throw, which ends
// the command like any other failure.
std::int64_t number(const std::optional<std::string>& s) {
    return s ? std::stoll(*s) : 0;
}

// The whole text must be the number: from_chars stops at the first character that is not a digit,
// so "12a" fails the end check, "-1" fails at once for an unsigned type, and a value past 64 bits
// comes back as an error and not wrapped.
std::uint64_t parse_uid(const std::string& s) {
    std::uint64_t uid = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), uid);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || uid == 0)
        throw BadCommand("a uid is a number from 1 to 18446744073709551615, got '" + s + "'");
    return uid;
}

// Stays clear of 0 because the commands on a player use game 0 to mean every game.
int parse_game(const std::string& s) {
    int game = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), game);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || game < 1 || game > 255)
        throw BadCommand("a game is a number from 1 to 255, got '" + s + "'");
    return game;
}

// How many rows a command shows.
int parse_count(const std::string& cmd, const std::string& s) {
    int n = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || n < 1)
        throw BadCommand(cmd + ": N is a number from 1, got '" + s + "'");
    return n;
}

// The length is checked first, so an empty text never reaches s[0] and "day" is refused instead of
// being read as "d".
Period parse_period(const std::string& s) {
    const auto p = s.size() == 1 ? period_from_letter(s[0]) : std::nullopt;
    if (!p) throw BadCommand("a period is d, w, m or a, got '" + s + "'");
    return *p;
}

// Both databases hold signed 64-bit integers, so the upper half of the uids is stored as negative
// numbers with the same bits: 18446744073709551615 becomes -1, while 5 stays 5. Comparing stored
// uids in SQL is therefore not the order of the uids themselves.
std::int64_t stored_uid(std::uint64_t uid) {
    return std::bit_cast<std::int64_t>(uid);
}

// The inverse of stored_uid, for output: a stored -1 is printed as 18446744073709551615.
std::string shown_uid(const std::optional<std::string>& stored) {
    return std::to_string(std::bit_cast<std::uint64_t>(number(stored)));
}

using Instance = std::tuple<std::int64_t, std::int64_t, std::int64_t>;  // game, period, pkey

// The counts of one (val, at_ms) row moved by `by` (1 or -1), rows of count 0 removed.
void move_count(Db& db, const Instance& in, std::int64_t val, std::int64_t at, int by) {
    // On SQLite there are no count rows to move, so callers can call this without asking which
    // database they have.
    if (!db.postgres()) return;
    const auto& [g, p, k] = in;
    // The slot is the time with its low kSlotShift bits dropped, so scores close together in time
    // share one row. It must be the same expression that copy_to_postgres uses when it rebuilds
    // slot_count, or the rows moved here would not be the rows counted there.
    const std::int64_t slot = at >> kSlotShift;
    // An upsert that adds, so the row is changed in place under its lock and changes made by other
    // transactions are kept. With by = -1 a count of 3 becomes 2; a count of 1 becomes 0 and goes
    // with the DELETE below, as does a row of -1 inserted because none was there.
    db.exec(
        "INSERT INTO val_count(game, period, pkey, val, n) VALUES(?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT(game, period, pkey, val) DO UPDATE SET n = val_count.n + excluded.n",
        {g, p, k, val, std::int64_t{by}});
    db.exec("DELETE FROM val_count WHERE game = ?1 AND period = ?2 AND pkey = ?3 AND val = ?4 AND n <= 0",
            {g, p, k, val});
    db.exec(
        "INSERT INTO slot_count(game, period, pkey, val, slot, n) VALUES(?1, ?2, ?3, ?4, ?5, ?6) "
        "ON CONFLICT(game, period, pkey, val, slot) DO UPDATE SET n = slot_count.n + excluded.n",
        {g, p, k, val, slot, std::int64_t{by}});
    db.exec(
        "DELETE FROM slot_count WHERE game = ?1 AND period = ?2 AND pkey = ?3 AND val = ?4 AND slot = ?5 "
        "AND n <= 0",
        {g, p, k, val, slot});
}

// The row of val -1 counts the players of an instance: one more or one fewer.
void move_total(Db& db, const Instance& in, int by) {
    if (!db.postgres()) return;
    const auto& [g, p, k] = in;
    // The -1 row shares val_count with the rows of real scores, so its val must stay outside the
    // scores in use. Unlike move_count this leaves a total that has fallen to 0 in place.
    db.exec(
        "INSERT INTO val_count(game, period, pkey, val, n) VALUES(?1, ?2, ?3, -1, ?4) "
        "ON CONFLICT(game, period, pkey, val) DO UPDATE SET n = val_count.n + excluded.n",
        {g, p, k, std::int64_t{by}});
}

bool has_table(Db& db, const std::string& name);

// The short lists of SQLite files before schema 7 (later ones read the head of each ranking from its
// index): made again from the rows of the instance.
void rerank(Db& db, const Instance& in) {
    // Does nothing on PostgreSQL or on a file without the ranked table. It reads best as it
    // stands, so it has to run after the rows of the instance have been changed and within the
    // same transaction.
    if (db.postgres() || !has_table(db, "ranked")) return;
    const auto& [g, p, k] = in;
    db.exec("DELETE FROM ranked WHERE game = ?1 AND period = ?2 AND pkey = ?3", {g, p, k});
    // uid_order maps stored uids to signed numbers in the order of the unsigned uids: 1 becomes
    // -9223372036854775807 and a stored -1, the largest uid, becomes 9223372036854775807. The 2^63
    // is added in two parts since it does not fit a signed 64-bit literal. Sorting by "uid < 0,
    // uid" gives that same order, so ties in score and time fall the same way in both.
    db.exec(
        "INSERT INTO ranked(game, period, pkey, val, at_ms, uid_order, uid) "
        "SELECT game, period, pkey, val, at_ms, "
        "CASE WHEN uid < 0 THEN uid + 9223372036854775807 + 1 ELSE uid - 9223372036854775807 - 1 END, uid "
        "FROM best WHERE game = ?1 AND period = ?2 AND pkey = ?3 "
        "ORDER BY val DESC, at_ms, uid < 0, uid LIMIT 1000",
        {g, p, k});
}

void finish(Db& db, const std::string& action) {
    // Needs an open transaction, which it ends. The log line is written inside it, so an action
    // and its record are committed together or not at all.
    db.exec("INSERT INTO admin_log(at_ms, action) VALUES(?1, ?2)", {now_ms(), action});
    // Told at the commit: every server drops its cached boards and reads the bans again.
    if (db.postgres()) db.exec("SELECT pg_notify('vomble_rankings', 'admin operator')");
    db.exec("COMMIT");
    // Printed after COMMIT has succeeded, so a line on standard error means that the change is in
    // the database.
    std::cerr << "vomble-records admin: " << action << std::endl;
}

// Tables a later schema adds (records of verified rounds) may not be there yet.
bool has_table(Db& db, const std::string& name) {
    // pg_table_is_visible limits the search to tables that the unqualified names in the other
    // statements would reach; a table of the same name in a schema outside the search path does
    // not count.
    return !db.query(db.postgres() ? "SELECT 1 FROM pg_class WHERE relname = ?1 AND relkind = 'r' AND "
                                     "pg_table_is_visible(oid)"
                                   : "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1",
                     {name})
                .empty();
}

// Takes a player's rows off the boards (into the hidden tables when `keep`).
int take_off(Db& db, std::uint64_t uid, int game, bool keep, const std::string& action) {
    db.begin();
    const std::vector<Value> who = {stored_uid(uid), std::int64_t{game}};
    // Shared by the statements on best, player, hidden_best, hidden_player and round_ref, which
    // all have uid and game columns. Game 0 makes the second condition true for every row. The
    // casts give PostgreSQL a single type for ?2, which it would otherwise have to infer from two
    // different uses.
    const char* where = "uid = ?1 AND (CAST(?2 AS BIGINT) = 0 OR game = CAST(?2 AS BIGINT))";
    // What is deleted is what is kept aside and counted: a score that a server commits meanwhile comes
    // before the delete (and goes with it) or after it (and stays on the board).
    const auto rows = db.query(
        std::string("DELETE FROM best WHERE ") + where + " RETURNING game, period, pkey, val, at_ms", who);
    // Player rows are deleted for the same games as the scores. Since list joins best with player,
    // a row left in only one of the two would not show there.
    const auto names =
        db.query(std::string("DELETE FROM player WHERE ") + where + " RETURNING game, name, device", who);
    if (keep) {
        // A player hidden before may have scored again and be hidden a second time. The better
        // score is kept: with 700 aside, a 900 replaces it and a 500 does not.
        for (const Row& r : rows)
            db.exec(
                "INSERT INTO hidden_best(game, period, pkey, uid, val, at_ms) VALUES(?1, ?2, ?3, ?4, ?5, ?6) "
                "ON CONFLICT(game, uid, period, pkey) DO UPDATE SET val = excluded.val, at_ms = "
                "excluded.at_ms "
                "WHERE excluded.val > hidden_best.val",
                {number(r[0]), number(r[1]), number(r[2]), stored_uid(uid), number(r[3]), number(r[4])});
        // For the name it is the latest that wins, unlike the score: a second hide replaces the
        // name and device kept by the first.
        for (const Row& r : names)
            db.exec(
                "INSERT INTO hidden_player(game, uid, name, device) VALUES(?1, ?2, ?3, ?4) "
                "ON CONFLICT(game, uid) DO UPDATE SET name = excluded.name, device = excluded.device",
                {number(r[0]), stored_uid(uid), r[1].value_or(""), number(r[2])});
    }
    // Gone for good: so are the entries hidden earlier, which unhide would bring back, and the records of
    // its verified rounds (the pruning drops the rounds no reference names). Hidden entries keep theirs,
    // for when they come back.
    std::int64_t hidden = 0;
    if (!keep) {
        // Counted before the delete, since exec returns no rows. The sum goes into the log line: a
        // player with 3 entries on the boards and 2 hidden is logged as 5 entries.
        hidden = number(db.query(std::string("SELECT count(*) FROM hidden_best WHERE ") + where, who)[0][0]);
        db.exec(std::string("DELETE FROM hidden_best WHERE ") + where, who);
        db.exec(std::string("DELETE FROM hidden_player WHERE ") + where, who);
        if (has_table(db, "round_ref")) db.exec(std::string("DELETE FROM round_ref WHERE ") + where, who);
    }
    // A set, so that each instance is ranked again once. Every deleted row takes one from its
    // score's count, its slot's count and its instance's total.
    std::set<Instance> touched;
    for (const Row& r : rows) {
        const Instance in{number(r[0]), number(r[1]), number(r[2])};
        move_count(db, in, number(r[3]), number(r[4]), -1);
        move_total(db, in, -1);
        touched.insert(in);
    }
    for (const Instance& in : touched) rerank(db, in);
    finish(db, action + " (" + std::to_string(static_cast<std::int64_t>(rows.size()) + hidden) + " entries)");
    return 0;
}

int bring_back(Db& db, std::uint64_t uid, int game, const std::string& action) {
    db.begin();
    const std::vector<Value> who = {stored_uid(uid), std::int64_t{game}};
    const char* where = "uid = ?1 AND (CAST(?2 AS BIGINT) = 0 OR game = CAST(?2 AS BIGINT))";
    // The hidden rows are read here and deleted near the end, in the same transaction, so a
    // failure on the way leaves them hidden and the boards as they were.
    const auto hidden =
        db.query(std::string("SELECT game, period, pkey, val, at_ms FROM hidden_best WHERE ") + where, who);
    std::set<Instance> touched;
    int back = 0;
    for (const Row& r : hidden) {
        const Instance in{number(r[0]), number(r[1]), number(r[2])};
        const auto& [g, p, k] = in;
        const std::int64_t val = number(r[3]), at = number(r[4]);
        // FOR UPDATE locks the row on PostgreSQL, so the score read here is still the one that the
        // UPDATE replaces and move_count takes off. SQLite needs no such clause, as BEGIN
        // IMMEDIATE already keeps other writers out.
        const auto now =
            db.query(std::string("SELECT val, at_ms FROM best WHERE game = ?1 AND period = ?2 AND "
                                 "pkey = ?3 AND uid = ?4") +
                         (db.postgres() ? " FOR UPDATE" : ""),
                     {g, p, k, stored_uid(uid)});
        // An equal score stays as well, together with its own time: with 900 hidden, a 900 or 950
        // made since is left alone and a 700 is replaced.
        if (!now.empty() && number(now[0][0]) >= val) continue;  // a better score came since
        if (now.empty()) {
            db.exec("INSERT INTO best(game, period, pkey, uid, val, at_ms) VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
                    {g, p, k, stored_uid(uid), val, at});
            // The total grows only here, because the player had no row in this instance. In the
            // other branch the player was already counted.
            move_total(db, in, 1);
        } else {
            db.exec(
                "UPDATE best SET val = ?5, at_ms = ?6 WHERE game = ?1 AND period = ?2 AND pkey = ?3 AND uid "
                "= ?4",
                {g, p, k, stored_uid(uid), val, at});
            // The old score leaves the counts before the new one enters below: a 700 replaced by a
            // hidden 900 takes one from the count of 700 and adds one to that of 900, each with
            // the slot of its own time.
            move_count(db, in, number(now[0][0]), number(now[0][1]), -1);
        }
        move_count(db, in, val, at, 1);
        touched.insert(in);
        ++back;
    }
    // The name it had, unless it has played (and named itself) since.
    db.exec(std::string("INSERT INTO player(game, uid, name, device) SELECT game, uid, name, device FROM "
                        "hidden_player WHERE ") +
                where + " ON CONFLICT(game, uid) DO NOTHING",
            who);
    // Removes the rows skipped for a better score too, so a second unhide finds nothing to bring
    // back and logs 0 entries.
    db.exec(std::string("DELETE FROM hidden_best WHERE ") + where, who);
    db.exec(std::string("DELETE FROM hidden_player WHERE ") + where, who);
    for (const Instance& in : touched) rerank(db, in);
    finish(db, action + " (" + std::to_string(back) + " entries)");
    return 0;
}

// period -1: every period, every instance.
int reset(Db& db, int game, int period, const std::string& action) {
    db.begin();
    // Rare and coarse: servers' scores of this moment wait for it rather than race it.
    if (db.postgres()) db.exec("LOCK TABLE best, val_count, slot_count IN EXCLUSIVE MODE");
    std::string where = "game = ?1";
    std::vector<Value> params = {std::int64_t{game}};
    // With a period given, only its running instance is emptied: period_keys returns the keys of
    // the present moment, indexed by period. Earlier instances of that period keep their rows.
    if (period >= 0) {
        where += " AND period = ?2 AND pkey = ?3";
        params.emplace_back(std::int64_t{period});
        params.emplace_back(period_keys(now_ms())[static_cast<std::size_t>(period)]);
    }
    // Counted ahead of the deletes, since the number is for the log line.
    const auto n = db.query("SELECT count(*) FROM best WHERE " + where, params);
    // The references go with the bests they point to. The condition fits every table here because
    // each has the columns game, period and pkey.
    if (has_table(db, "round_ref")) db.exec("DELETE FROM round_ref WHERE " + where, params);
    // On SQLite only best is emptied, as the counts live in the servers' memory there. On
    // PostgreSQL deleting from val_count takes the -1 rows as well, so the totals go without a
    // call of move_total.
    for (const char* table : {"best", "val_count", "slot_count"})
        if (db.postgres() || std::string_view(table) == "best")
            db.exec(std::string("DELETE FROM ") + table + " WHERE " + where, params);
    if (!db.postgres() && has_table(db, "ranked")) db.exec("DELETE FROM ranked WHERE " + where, params);
    // Names are dropped only when all boards of the game are emptied. After a reset of one period
    // the other boards still need them.
    if (period < 0) db.exec("DELETE FROM player WHERE game = ?1", {std::int64_t{game}});
    finish(db, action + " (" + (n.empty() ? "0" : *n[0][0]) + " entries)");
    return 0;
}

int list(Db& db, int game, Period period, int limit) {
    // Highest score first, then the earlier one, then the smaller uid: "uid < 0" puts the stored
    // negatives, which are the large uids, last. The join leaves out entries with no player row.
    const auto rows = db.query(
        "SELECT b.val, b.uid, p.name, p.device FROM best b JOIN player p ON p.game = b.game AND p.uid = "
        "b.uid "
        "WHERE b.game = ?1 AND b.period = ?2 AND b.pkey = ?3 ORDER BY b.val DESC, b.at_ms, b.uid < 0, b.uid "
        "LIMIT ?4",
        {std::int64_t{game}, std::int64_t{period}, period_keys(now_ms())[period], std::int64_t{limit}});
    std::cout << "rank\tscore\tuid\tdevice\tname\n";
    // Places are just the row numbers, so two players with the same score get different ranks, the
    // earlier one the better.
    int place = 0;
    for (const Row& r : rows)
        std::cout << ++place << "\t" << number(r[0]) << "\t" << shown_uid(r[1]) << "\t" << number(r[3])
                  << "\t" << r[2].value_or("") << "\n";
    return 0;
}

int backup(SqliteDb& source, const std::string& path) {
    // Made here, new (never a file that came meanwhile) and its owner's alone: it holds every player's
    // uid, the key that writes its scores. SQLite takes the empty file as an empty database.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // O_EXCL makes the test for an existing file and the creation one step, so EEXIST is reliable.
    // From here on the file is one that this call made, which is why the failure paths below may
    // unlink it.
    if (fd < 0 && errno == EEXIST) throw BadCommand(path + " exists; a backup never replaces a file");
    if (fd < 0) throw std::runtime_error(path + ": " + std::strerror(errno));
    ::close(fd);
    sqlite3* dest = nullptr;
    if (sqlite3_open_v2(path.c_str(), &dest, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const std::string e = dest ? sqlite3_errmsg(dest) : "out of memory";
        sqlite3_close(dest);
        unlink(path.c_str());
        throw std::runtime_error(path + ": " + e);
    }
    // One step: a single read transaction, so the copy is the database at one moment, while the servers
    // go on committing to the WAL.
    sqlite3_backup* b = sqlite3_backup_init(dest, "main", source.handle(), "main");
    // A count of -1 copies all remaining pages in this call, and SQLITE_DONE is then the only
    // result of success. Without a backup object there is nothing to step, and the failure is
    // reported the same way.
    const int rc = b ? sqlite3_backup_step(b, -1) : SQLITE_ERROR;
    // Finish accepts null. It also ends the read on the source, which has to happen before the
    // source can be written to below.
    sqlite3_backup_finish(b);
    // Errors of the backup are recorded on the destination's connection, so the message is taken
    // from there, and copied before that connection is closed.
    const std::string e = sqlite3_errmsg(dest);
    sqlite3_close(dest);
    if (rc != SQLITE_DONE) {
        unlink(path.c_str());
        throw std::runtime_error(path + ": backup failed: " + e);
    }
    // Logged after the copy is complete, so the live database records the backup and a failed one
    // leaves no line. The copy itself does not contain the line about its own making.
    source.begin();
    finish(source, "backup to " + path);
    return 0;
}

int show_log(Db& db, int limit) {
    const auto rows =
        db.query("SELECT at_ms, action FROM admin_log ORDER BY id DESC LIMIT ?1", {std::int64_t{limit}});
    // The query takes the newest lines and this walks them backwards, so the output runs from old
    // to new: with ten lines in the log, "log 3" prints the 8th, 9th and 10th.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        // The log keeps milliseconds and time_t counts seconds, so the fraction is dropped.
        const std::time_t secs = static_cast<std::time_t>(number((*it)[0]) / 1000);
        std::tm utc{};
        gmtime_r(&secs, &utc);
        char when[32];
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%SZ", &utc);
        std::cout << when << "\t" << (*it)[1].value_or("") << "\n";
    }
    return 0;
}

int run(const std::string& target, const std::vector<std::string>& words) {
    if (words.empty()) throw BadCommand("admin needs a command (see --help)");
    const std::string& cmd = words[0];
    // Gives a word by position, with the command at 0, or null when it was not typed, so one call
    // both tests for an optional argument and fetches it.
    auto arg = [&](std::size_t i) -> const std::string* { return i < words.size() ? &words[i] : nullptr; };
    // The limit counts the arguments after the command's own name. Extra words are refused so that
    // a mistyped command does not run with part of its input ignored.
    auto at_most = [&](std::size_t n) {
        if (words.size() > n + 1) throw BadCommand(cmd + ": too many arguments");
    };
    // Opened before the command is looked at, so a target that cannot be opened is reported ahead
    // of an error in the arguments.
    std::unique_ptr<Db> db;
    if (is_postgres_uri(target)) {
        // Command lines can usually be seen in the system's process list, and a password in the
        // URI would show there.
        if (uri_has_password(target))
            throw BadCommand("--db: keep the password out of the URI; put it in ~/.pgpass or PGPASSFILE");
        db = std::make_unique<PgDb>(target);
    } else {
        // Without this check, a connection string in another form would be taken for the name of a
        // SQLite file and fail with a misleading message.
        if (looks_like_connection_string(target))
            throw BadCommand("--db: write PostgreSQL as postgresql://…");
        db = std::make_unique<SqliteDb>(target);
    }
    if (cmd == "list") {
        if (!arg(1)) throw BadCommand("list GAME [d|w|m|a] [N]");
        at_most(3);
        // The arguments are positional, so N needs a period before it: "list 3 a 10" works, while
        // "list 3 10" is refused because 10 is no period.
        const int limit = arg(3) ? parse_count("list", *arg(3)) : 100;
        return list(*db, parse_game(*arg(1)), arg(2) ? parse_period(*arg(2)) : kAll, limit);
    }
    if (cmd == "hide" || cmd == "delete" || cmd == "unhide") {
        if (!arg(1)) throw BadCommand(cmd + " UID [GAME]");
        at_most(2);
        const std::uint64_t uid = parse_uid(*arg(1));
        const int game = arg(2) ? parse_game(*arg(2)) : 0;
        // The text for the log, built from the words as typed once both have been parsed, so it
        // holds nothing but digits after the fixed words.
        const std::string action =
            cmd + " player " + *arg(1) + (game ? " in game " + *arg(2) : " in every game");
        if (cmd == "unhide") return bring_back(*db, uid, game, action);
        return take_off(*db, uid, game, cmd == "hide", action);
    }
    if (cmd == "ban" || cmd == "unban") {
        if (!arg(1)) throw BadCommand(cmd + " UID");
        at_most(1);
        const std::uint64_t uid = parse_uid(*arg(1));
        db->begin();
        if (cmd == "ban") {
            // Banning again keeps the time of the first ban. Neither ban nor unban touches the
            // boards: entries already there stay until hide or delete takes them off.
            db->exec("INSERT INTO banned(uid, at_ms) VALUES(?1, ?2) ON CONFLICT(uid) DO NOTHING",
                     {stored_uid(uid), now_ms()});
        } else {
            db->exec("DELETE FROM banned WHERE uid = ?1", {stored_uid(uid)});
        }
        finish(*db, cmd + " player " + *arg(1));
        return 0;
    }
    if (cmd == "reset") {
        if (!arg(1)) throw BadCommand("reset GAME [d|w|m|a]");
        at_most(2);
        const int game = parse_game(*arg(1));
        // -1 stands for no period given, which reset takes as all of them, so it must not be a
        // value that parse_period can return.
        const int period = arg(2) ? static_cast<int>(parse_period(*arg(2))) : -1;
        return reset(
            *db, game, period,
            "reset game " + *arg(1) + (period >= 0 ? " period " + *arg(2) : std::string(" every period")));
    }
    if (cmd == "backup") {
        if (!arg(1)) throw BadCommand("backup FILE");
        at_most(1);
        // The cast doubles as the test for the kind of database: it gives null when the target is
        // PostgreSQL.
        auto* sqlite = dynamic_cast<SqliteDb*>(db.get());
        if (!sqlite) throw BadCommand("backup: PostgreSQL has its own (pg_dump, pg_basebackup)");
        return backup(*sqlite, *arg(1));
    }
    if (cmd == "log") {
        at_most(1);
        return show_log(*db, arg(1) ? parse_count("log", *arg(1)) : 20);
    }
    throw BadCommand("unknown admin command '" + cmd + "' (see --help)");
}

// An array literal of PostgreSQL's text form, each element quoted.
std::string pg_array(const std::vector<std::string>& items) {
    std::string out = "{";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        out += '"';
        // Quoting every element keeps commas, braces, empty texts and the word NULL as plain
        // content, and inside the quotes just the quote and the backslash need escaping. The items
        // a"b and c give {"a\"b","c"}; an empty list gives {}.
        for (char c : items[i]) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "}";
}

}  // namespace

// Players in (game, uid) order, a batch a transaction, each batch's last key kept in copy_progress in
// the same transaction: a copy cut short anywhere starts again after the last batch that committed. The
// counts are made from the copied rows at the end, which is why the target must hold no other scores.
int copy_to_postgres(const std::string& path, const std::string& uri, int batch, int max_batches) {
    // Returns 0 when the copy is complete, 3 when it stopped at max_batches with more to do, 2 for
    // a bad argument and 1 for any other failure.
    try {
        if (uri_has_password(uri))
            throw BadCommand(
                "--copy-to: keep the password out of the URI; put it in ~/.pgpass or PGPASSFILE");
        // A server still writing would add scores behind the copy's back.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw std::runtime_error(path + ": cannot open: " + std::strerror(errno));
        // A shared lock, tried without waiting: it is refused while another process holds an
        // exclusive lock on the file. It lasts as long as fd is open, so the descriptor stays open
        // through the whole copy.
        if (flock(fd, LOCK_SH | LOCK_NB) != 0) {
            ::close(fd);
            throw std::runtime_error(path + ": in use by a vomble-records server; stop it first");
        }
        // Opening also makes the operator's tables when the file lacks them, so the later reads of
        // admin_log, banned and the hidden tables work on a file that admin was never used on.
        SqliteDb from(path);
        { PgStore schema(uri); }  // creates or migrates the target's tables, as a server would
        PgDb to(uri);
        to.exec(
            "CREATE TABLE IF NOT EXISTS copy_progress(source text PRIMARY KEY, game smallint NOT NULL, "
            "uid bigint NOT NULL)");
        // A key below every player: game numbers start at 1, and the uid is the lowest a signed
        // column can hold. It has to be the signed minimum because both databases order the stored
        // uids as signed numbers.
        std::int64_t game = 0, uid = std::numeric_limits<std::int64_t>::min();
        // A progress row means that the scores in the target came from an unfinished copy of this
        // same path, so the test for an empty target is passed over. A source given under a
        // different path counts as a new copy.
        const auto progress = to.query("SELECT game, uid FROM copy_progress WHERE source = ?1", {path});
        if (!progress.empty()) {
            game = number(progress[0][0]);
            uid = number(progress[0][1]);
            std::cerr << "vomble-records: resuming the copy of " << path << " after game " << game
                      << std::endl;
        } else if (!to.query("SELECT 1 FROM best LIMIT 1", {}).empty() ||
                   !to.query("SELECT 1 FROM player LIMIT 1", {}).empty()) {
            throw std::runtime_error("the target database already holds scores; copy into an empty one");
        }
        // A file of a schema before verified rounds has no records to copy.
        const bool watched = has_table(from, "round_ref") && has_table(from, "round");
        // The records of the bests of players in a range of keys and which best each verified, so the
        // boards link the same rounds; a record no reference names would go at the next pruning, and stays
        // behind. Returns the records copied.
        auto copy_records = [&](const std::string& where, const std::vector<Value>& keys) -> std::int64_t {
            if (!watched) return 0;
            const auto refs =
                from.query("SELECT game, period, pkey, uid, val, id FROM round_ref" + where, keys);
            // The record is raw bytes, which may include zeros, and parameters are passed as C
            // strings. It therefore travels as hex and is decoded in the INSERT.
            const auto rounds = from.query(
                "SELECT id, game, uid, hex(record) FROM round WHERE id IN (SELECT id FROM round_ref" + where +
                    ")",
                keys);
            // One vector per column, turned into one array per parameter. unnest then puts the
            // arrays side by side as rows, so a batch takes a single statement however many rows
            // it has. The arrays must be of equal length and keep the rows in the same order.
            std::vector<std::string> ref_cols[6], round_cols[4];
            for (const Row& r : refs)
                for (int c = 0; c < 6; ++c)
                    ref_cols[c].push_back(r[static_cast<std::size_t>(c)].value_or(""));
            for (const Row& r : rounds)
                for (int c = 0; c < 4; ++c)
                    round_cols[c].push_back(r[static_cast<std::size_t>(c)].value_or(""));
            if (!rounds.empty()) {
                to.exec(
                    "INSERT INTO round(id, game, uid, record) SELECT i, g, u, decode(h, 'hex') FROM "
                    "unnest(?1::text[], ?2::smallint[], ?3::bigint[], ?4::text[]) AS r(i, g, u, h) "
                    "ON CONFLICT(id) DO NOTHING",
                    {pg_array(round_cols[0]), pg_array(round_cols[1]), pg_array(round_cols[2]),
                     pg_array(round_cols[3])});
            }
            if (!refs.empty()) {
                to.exec(
                    "INSERT INTO round_ref(game, period, pkey, uid, val, id) SELECT * FROM "
                    "unnest(?1::smallint[], ?2::smallint[], ?3::integer[], ?4::bigint[], ?5::integer[], "
                    "?6::text[]) ON CONFLICT(game, period, pkey, uid) DO UPDATE SET val = excluded.val, "
                    "id = excluded.id",
                    {pg_array(ref_cols[0]), pg_array(ref_cols[1]), pg_array(ref_cols[2]),
                     pg_array(ref_cols[3]), pg_array(ref_cols[4]), pg_array(ref_cols[5])});
            }
            // Counts the rounds read from the source, including those that the target already had.
            return static_cast<std::int64_t>(rounds.size());
        };
        std::int64_t players = 0, entries = 0, kept = 0;
        // A max_batches of 0 or less sets no limit; the loop then ends when no player is left past
        // the last key.
        for (int done = 0; max_batches <= 0 || done < max_batches; ++done) {
            // Row values, so each read is a range of the (game, uid) key, not a walk of the whole game.
            const auto rows = from.query(
                "SELECT game, uid, name, device FROM player WHERE (game, uid) > (?1, ?2) ORDER BY game, uid "
                "LIMIT ?3",
                {game, uid, std::int64_t{batch}});
            if (rows.empty()) break;
            std::vector<std::string> g, u, n, d;
            for (const Row& r : rows) {
                g.push_back(r[0].value_or("0"));
                u.push_back(r[1].value_or("0"));
                n.push_back(r[2].value_or(""));
                d.push_back(r[3].value_or("0"));
            }
            // The last row holds the highest key, as the rows are sorted. The range below leaves
            // out its start and includes its end: if one batch ends at (2, 70), the next begins
            // with the first key after it, so no player is copied twice or passed over.
            const std::int64_t last_game = number(rows.back()[0]), last_uid = number(rows.back()[1]);
            const std::vector<Value> range = {game, uid, last_game, last_uid};
            const std::string in_range = " WHERE (game, uid) > (?1, ?2) AND (game, uid) <= (?3, ?4)";
            const auto bests =
                from.query("SELECT game, period, pkey, uid, val, at_ms FROM best" + in_range, range);
            std::vector<std::string> cols[6];
            for (const Row& r : bests)
                for (int c = 0; c < 6; ++c) cols[c].push_back(r[static_cast<std::size_t>(c)].value_or("0"));
            // The reads from the source are done by now, so the transaction on the target is open
            // only for the writes.
            to.begin();
            to.exec(
                "INSERT INTO player(game, uid, name, device) SELECT * FROM unnest(?1::smallint[], "
                "?2::bigint[], "
                "?3::text[], ?4::smallint[]) ON CONFLICT(game, uid) DO UPDATE SET name = excluded.name, "
                "device = excluded.device",
                {pg_array(g), pg_array(u), pg_array(n), pg_array(d)});
            if (!bests.empty()) {
                to.exec(
                    "INSERT INTO best(game, period, pkey, uid, val, at_ms) SELECT * FROM "
                    "unnest(?1::smallint[], "
                    "?2::smallint[], ?3::integer[], ?4::bigint[], ?5::integer[], ?6::bigint[]) "
                    "ON CONFLICT(game, period, pkey, uid) DO UPDATE SET val = excluded.val, at_ms = "
                    "excluded.at_ms WHERE excluded.val > best.val",
                    {pg_array(cols[0]), pg_array(cols[1]), pg_array(cols[2]), pg_array(cols[3]),
                     pg_array(cols[4]), pg_array(cols[5])});
            }
            kept += copy_records(in_range, range);
            to.exec(
                "INSERT INTO copy_progress(source, game, uid) VALUES(?1, ?2, ?3) ON CONFLICT(source) DO "
                "UPDATE "
                "SET game = excluded.game, uid = excluded.uid",
                {path, last_game, last_uid});
            to.exec("COMMIT");
            // Moved on only after the COMMIT, so the key in memory and the one in copy_progress
            // agree.
            game = last_game;
            uid = last_uid;
            players += static_cast<std::int64_t>(rows.size());
            entries += static_cast<std::int64_t>(bests.size());
            // Stops after a batch that has been committed. The counts, the log, the bans and the
            // hidden entries are not in the target yet; they come in the run that reaches the last
            // player.
            if (max_batches > 0 && done + 1 == max_batches) {
                std::cerr << "vomble-records: copied " << players << " players (" << entries << " entries, "
                          << kept << " records of rounds) so far; run the same command again to go on"
                          << std::endl;
                ::close(fd);
                return 3;
            }
        }
        // Everything from here to finish() is one transaction. If it is cut short, the progress
        // row is still there, and the next run finds no more players and does just this part
        // again.
        to.begin();
        // Entries an operator hid past the last player's key: no batch reached their records.
        copy_records(" WHERE (game, uid) > (?1, ?2)", {game, uid});
        // The operators' log, each line with its time, in its order, before the copy's own line; a line
        // already there (an earlier run of a copy that moved no player) is not added twice.
        std::vector<std::string> log_at, log_action;
        for (const Row& r : from.query("SELECT at_ms, action FROM admin_log ORDER BY id", {})) {
            log_at.push_back(r[0].value_or("0"));
            log_action.push_back(r[1].value_or(""));
        }
        if (!log_at.empty()) {
            // WITH ORDINALITY numbers the elements, and ordering by that number makes the new ids
            // follow the order of the old log, which show_log depends on.
            to.exec(
                "INSERT INTO admin_log(at_ms, action) SELECT l.a, l.t FROM unnest(?1::bigint[], ?2::text[]) "
                "WITH ORDINALITY AS l(a, t, i) WHERE NOT EXISTS(SELECT 1 FROM admin_log x WHERE x.at_ms = "
                "l.a "
                "AND x.action = l.t) ORDER BY l.i",
                {pg_array(log_at), pg_array(log_action)});
        }
        // A uid already banned in the target keeps the time it has there.
        for (const Row& r : from.query("SELECT uid, at_ms FROM banned", {}))
            to.exec("INSERT INTO banned(uid, at_ms) VALUES(?1, ?2) ON CONFLICT(uid) DO NOTHING",
                    {number(r[0]), number(r[1])});
        // What the operator hid goes along, so it can still be brought back.
        for (const Row& r : from.query("SELECT game, period, pkey, uid, val, at_ms FROM hidden_best", {}))
            to.exec(
                "INSERT INTO hidden_best(game, period, pkey, uid, val, at_ms) VALUES(?1, ?2, ?3, ?4, ?5, ?6) "
                "ON CONFLICT(game, uid, period, pkey) DO NOTHING",
                {number(r[0]), number(r[1]), number(r[2]), number(r[3]), number(r[4]), number(r[5])});
        for (const Row& r : from.query("SELECT game, uid, name, device FROM hidden_player", {}))
            to.exec(
                "INSERT INTO hidden_player(game, uid, name, device) VALUES(?1, ?2, ?3, ?4) "
                "ON CONFLICT(game, uid) DO NOTHING",
                {number(r[0]), number(r[1]), r[2].value_or(""), number(r[3])});
        // The counts are built from nothing and not added to, so whatever stood there, such as
        // rows from servers or an earlier run, cannot be counted twice.
        to.exec("DELETE FROM val_count");
        to.exec("DELETE FROM slot_count");
        // The columns are matched by position, so the SELECT must follow the table's own order.
        // Three entries of 500 and two of 400 in one instance give the rows (500, 3) and (400, 2).
        to.exec(
            "INSERT INTO val_count SELECT game, period, pkey, val, count(*) FROM best GROUP BY game, period, "
            "pkey, val");
        const std::string slot = "at_ms >> " + std::to_string(kSlotShift);
        // The same shift that move_count applies, here done by the database, so later changes find
        // the rows made now.
        to.exec("INSERT INTO slot_count SELECT game, period, pkey, val, " + slot +
                ", count(*) FROM best GROUP BY game, period, pkey, val, " + slot);
        // The total of each instance under val -1, as move_total keeps it: 5 for the three entries
        // of 500 and two of 400.
        to.exec(
            "INSERT INTO val_count SELECT game, period, pkey, -1, count(*) FROM best GROUP BY game, period, "
            "pkey");
        // Removing the progress marks the copy as finished. Another run from the same file then
        // meets the test for an empty target and is refused once there are scores in it.
        to.exec("DELETE FROM copy_progress WHERE source = ?1", {path});
        const auto total = to.query("SELECT count(*) FROM player", {});
        finish(to,
               "copy from " + path + " (" + (total.empty() ? "0" : total[0][0].value_or("0")) + " players)");
        ::close(fd);
        return 0;
    } catch (const BadCommand& e) {
        std::cerr << "vomble-records: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "vomble-records: copy: " << e.what() << "\n";
        return 1;
    }
}

int admin_main(const std::vector<std::string>& args) {
    try {
        std::string target;
        std::vector<std::string> words;
        for (std::size_t i = 0; i < args.size(); ++i) {
            // The option may stand anywhere among the words, and the last one given wins. A "--db"
            // at the very end has no value and falls through to the words, so with no other target
            // the command is refused below.
            if (args[i] == "--db" && i + 1 < args.size()) {
                target = args[++i];
            } else if (args[i].rfind("--db=", 0) == 0) {
                // Drops the five characters of the prefix: "--db=a.db" gives "a.db". An empty
                // value counts as no target.
                target = args[i].substr(5);
            } else {
                words.push_back(args[i]);
            }
        }
        if (target.empty()) throw BadCommand("admin needs --db FILE|URI");
        return run(target, words);
    } catch (const BadCommand& e) {
        // The handler for BadCommand has to come first, as it is a std::exception too and the
        // broader handler would take it and return 1.
        std::cerr << "vomble-records admin: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "vomble-records admin: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace records
