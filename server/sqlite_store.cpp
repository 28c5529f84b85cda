// SQLite storage. Tables:
//   player(game, uid, name, device)             the name and device of the player's latest accepted score
//   best(game, period, pkey, uid, val, at_ms)   each player's best of each period instance
// uid is a uint64 kept bit for bit in SQLite's signed INTEGER; ordering puts the "negative" ones last so
// that ties still go to the lower unsigned uid.
#include "sqlite_store.h"

#include <sqlite3.h>

#include <bit>
#include <stdexcept>

namespace records {
namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS player(
  game INTEGER NOT NULL, uid INTEGER NOT NULL, name TEXT NOT NULL, device INTEGER NOT NULL,
  PRIMARY KEY(game, uid)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS best(
  game INTEGER NOT NULL, period INTEGER NOT NULL, pkey INTEGER NOT NULL, uid INTEGER NOT NULL,
  val INTEGER NOT NULL, at_ms INTEGER NOT NULL,
  PRIMARY KEY(game, period, pkey, uid)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS best_rank ON best(game, period, pkey, val DESC, at_ms, uid);
PRAGMA user_version = 1;
)sql";

// Resets a statement however the caller leaves, so the next use starts clean.
struct Reset {
    sqlite3_stmt* s;
    ~Reset() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
};

}  // namespace

SqliteStore::SqliteStore(const std::string& path) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw std::runtime_error(path + ": " + msg);
    }
    try {
        sqlite3_busy_timeout(db_, 5000);
        exec("PRAGMA journal_mode = WAL");
        // FULL syncs the WAL on every commit: an answered 200 survives a power cut, not only a crash.
        exec("PRAGMA synchronous = FULL");
        exec(kSchema);
        begin_ = prepare("BEGIN IMMEDIATE");
        commit_ = prepare("COMMIT");
        rollback_ = prepare("ROLLBACK");
        upsert_player_ = prepare(
            "INSERT INTO player(game, uid, name, device) VALUES(?1, ?2, ?3, ?4) "
            "ON CONFLICT(game, uid) DO UPDATE SET name = excluded.name, device = excluded.device "
            "WHERE name IS NOT excluded.name OR device IS NOT excluded.device");
        upsert_best_ = prepare(
            "INSERT INTO best(game, period, pkey, uid, val, at_ms) VALUES(?1, ?2, ?3, ?4, ?5, ?6) "
            "ON CONFLICT(game, period, pkey, uid) DO UPDATE SET val = excluded.val, at_ms = excluded.at_ms "
            "WHERE excluded.val > val");
        top_ = prepare(
            "SELECT b.val, p.name, p.device FROM best b JOIN player p ON p.game = b.game AND p.uid = b.uid "
            "WHERE b.game = ?1 AND b.period = ?2 AND b.pkey = ?3 "
            "ORDER BY b.val DESC, b.at_ms ASC, b.uid < 0, b.uid ASC LIMIT ?4");
        ping_ = prepare("SELECT count(*) FROM sqlite_master");
    } catch (...) {
        close();
        throw;
    }
}

SqliteStore::~SqliteStore() {
    close();
}

void SqliteStore::close() {
    for (sqlite3_stmt* s : {begin_, commit_, rollback_, upsert_player_, upsert_best_, top_, ping_}) {
        sqlite3_finalize(s);
    }
    begin_ = commit_ = rollback_ = upsert_player_ = upsert_best_ = top_ = ping_ = nullptr;
    sqlite3_close(db_);  // the last connection checkpoints the WAL into the main file
    db_ = nullptr;
}

void SqliteStore::fail(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db_));
}

void SqliteStore::exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "unknown error";
        sqlite3_free(err);
        throw std::runtime_error(std::string("sqlite: ") + msg);
    }
}

sqlite3_stmt* SqliteStore::prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
        fail("prepare");
    return s;
}

SubmitResult SqliteStore::submit(const Submission& s) {
    std::lock_guard lock(mu_);
    const auto uid = std::bit_cast<std::int64_t>(s.uid);
    auto step_done = [&](sqlite3_stmt* st, const char* what) {
        Reset r{st};
        if (sqlite3_step(st) != SQLITE_DONE) fail(what);
    };
    step_done(begin_, "begin");
    try {
        SubmitResult result;
        {
            Reset r{upsert_player_};
            sqlite3_bind_int(upsert_player_, 1, s.game);
            sqlite3_bind_int64(upsert_player_, 2, uid);
            sqlite3_bind_text(upsert_player_, 3, s.name.data(), static_cast<int>(s.name.size()),
                              SQLITE_STATIC);
            sqlite3_bind_int(upsert_player_, 4, s.device);
            if (sqlite3_step(upsert_player_) != SQLITE_DONE) fail("player");
            result.profile_changed = sqlite3_changes(db_) > 0;
        }
        for (int p = 0; p < kPeriodCount; ++p) {
            Reset r{upsert_best_};
            sqlite3_bind_int(upsert_best_, 1, s.game);
            sqlite3_bind_int(upsert_best_, 2, p);
            sqlite3_bind_int64(upsert_best_, 3, s.keys[p]);
            sqlite3_bind_int64(upsert_best_, 4, uid);
            sqlite3_bind_int(upsert_best_, 5, s.val);
            sqlite3_bind_int64(upsert_best_, 6, s.at_ms);
            if (sqlite3_step(upsert_best_) != SQLITE_DONE) fail("best");
            result.new_best[p] = sqlite3_changes(db_) > 0;
        }
        step_done(commit_, "commit");
        return result;
    } catch (...) {
        Reset r{rollback_};
        sqlite3_step(rollback_);
        throw;
    }
}

std::vector<RankEntry> SqliteStore::top(int game, Period period, std::int64_t key, int limit) {
    std::lock_guard lock(mu_);
    Reset r{top_};
    sqlite3_bind_int(top_, 1, game);
    sqlite3_bind_int(top_, 2, period);
    sqlite3_bind_int64(top_, 3, key);
    sqlite3_bind_int(top_, 4, limit);
    std::vector<RankEntry> out;
    int rc;
    while ((rc = sqlite3_step(top_)) == SQLITE_ROW) {
        RankEntry e;
        e.val = sqlite3_column_int(top_, 0);
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(top_, 1));
        e.name.assign(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(top_, 1)));
        e.device = sqlite3_column_int(top_, 2);
        out.push_back(std::move(e));
    }
    if (rc != SQLITE_DONE) fail("top");
    return out;
}

bool SqliteStore::healthy() {
    std::lock_guard lock(mu_);
    Reset r{ping_};
    return sqlite3_step(ping_) == SQLITE_ROW;
}

}  // namespace records
