// SQLite storage. Tables:
//   player(game, uid, name, device)             the name and device of the player's latest accepted score
//   best(game, period, pkey, uid, val, at_ms)   each player's best of each period instance
// uid is a uint64 kept bit for bit in SQLite's signed INTEGER; ordering puts the "negative" ones last so
// that ties still go to the lower unsigned uid.
#include "sqlite_store.h"

#include <sqlite3.h>

#include <bit>
#include <exception>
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
            "SELECT b.val, p.name, p.device, b.uid, b.at_ms FROM best b JOIN player p ON p.game = b.game AND "
            "p.uid = b.uid "
            "WHERE b.game = ?1 AND b.period = ?2 AND b.pkey = ?3 "
            "ORDER BY b.val DESC, b.at_ms ASC, b.uid < 0, b.uid ASC LIMIT ?4");
        ping_ = prepare("SELECT count(*) FROM sqlite_master");
        savepoint_ = prepare("SAVEPOINT one");
        release_ = prepare("RELEASE one");
        rollback_to_ = prepare("ROLLBACK TO one");
    } catch (...) {
        close();
        throw;
    }
}

SqliteStore::~SqliteStore() {
    close();
}

void SqliteStore::close() {
    for (sqlite3_stmt* s : {begin_, commit_, rollback_, upsert_player_, upsert_best_, top_, ping_, savepoint_,
                            release_, rollback_to_}) {
        sqlite3_finalize(s);
    }
    begin_ = commit_ = rollback_ = upsert_player_ = upsert_best_ = top_ = ping_ = nullptr;
    savepoint_ = release_ = rollback_to_ = nullptr;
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

struct SqliteStore::Pending {
    const Submission* submission;
    SubmitResult result;
    std::exception_ptr error;
    bool done = false;
};

SubmitResult SqliteStore::submit(const Submission& s) {
    // Whoever finds no commit in progress writes everything queued so far; the others wait for it. A sync
    // costs the same for one score as for many, so under load the scores share it.
    Pending me{&s, {}, nullptr, false};
    std::unique_lock lock(queue_mu_);
    queue_.push_back(&me);
    while (!me.done) {
        if (writing_) {
            queue_cv_.wait(lock);
            continue;
        }
        writing_ = true;
        std::vector<Pending*> batch;
        batch.swap(queue_);
        lock.unlock();
        writeBatch(batch);
        lock.lock();
        writing_ = false;
        for (Pending* p : batch) p->done = true;
        queue_cv_.notify_all();
    }
    if (me.error) std::rethrow_exception(me.error);
    return me.result;
}

void SqliteStore::writeBatch(const std::vector<Pending*>& batch) {
    std::lock_guard lock(mu_);
    auto step_done = [&](sqlite3_stmt* st, const char* what) {
        Reset r{st};
        if (sqlite3_step(st) != SQLITE_DONE) fail(what);
    };
    try {
        step_done(begin_, "begin");
    } catch (...) {
        for (Pending* p : batch) p->error = std::current_exception();
        return;
    }
    // Each score in a savepoint of its own: a failing one is undone alone and refused alone.
    for (Pending* p : batch) {
        try {
            step_done(savepoint_, "savepoint");
            try {
                p->result = writeOne(*p->submission);
                step_done(release_, "release");
            } catch (...) {
                p->error = std::current_exception();
                Reset r{rollback_to_};
                sqlite3_step(rollback_to_);
                Reset r2{release_};
                sqlite3_step(release_);
            }
        } catch (...) {
            p->error = std::current_exception();
        }
    }
    try {
        step_done(commit_, "commit");
    } catch (...) {
        // Nothing of the batch is stored: no one is told otherwise.
        const std::exception_ptr e = std::current_exception();
        Reset r{rollback_};
        sqlite3_step(rollback_);
        for (Pending* p : batch)
            if (!p->error) p->error = e;
    }
}

SubmitResult SqliteStore::writeOne(const Submission& s) {
    const auto uid = std::bit_cast<std::int64_t>(s.uid);
    SubmitResult result;
    {
        Reset r{upsert_player_};
        sqlite3_bind_int(upsert_player_, 1, s.game);
        sqlite3_bind_int64(upsert_player_, 2, uid);
        sqlite3_bind_text(upsert_player_, 3, s.name.data(), static_cast<int>(s.name.size()), SQLITE_STATIC);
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
    return result;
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
        e.uid = std::bit_cast<std::uint64_t>(sqlite3_column_int64(top_, 3));
        e.at_ms = sqlite3_column_int64(top_, 4);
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
