// SQLite storage. Tables:
//   player(game, uid, name, device)             the name and device of the player's latest accepted score
//   best(game, period, pkey, uid, val, at_ms)   each player's best of each period instance, keyed by player
//                                               first: the rows a score touches share one page
//   counted(id, seq)                            one row, the number of the last commit that moved counts
//   health(id, at_ms, pad)                      one row the health probe rewrites
//   round(id, game, uid, record)                records of verified rounds, by their random id
//   round_ref(game, uid, period, pkey, val, id) the record of a best, keyed like best; it counts only while
//                                               val is the best's (a later unverified best hides it), and is
//                                               kept while its instance ranks it in the first kWatchedPlaces
//                                               or it names the player's best of all time
// best_order indexes every best in ranking order, for the first entries and pages of any depth. A
// player's place is the count
// of the scores above and of the same score in earlier slots of time (at_ms >> kSlotShift), both from the
// counts in memory (BoardCounts: scores are bounded per game), and of the ties before it in its own slot
// (best_order). The counts cost a score no write; counted.seq ties each commit that moves them to the
// counts a reader may use with the snapshot it reads.
// uid is a uint64 kept bit for bit in SQLite's signed INTEGER; ordering by (uid < 0, uid) is the
// unsigned order of the uid: ties go to the lower uid.
#include "sqlite_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <iostream>
#include <mutex>
#include <stdexcept>

#include "admin.h"
#include "codes.h"
#include "wal_write_buffer.h"

namespace records {
namespace {

constexpr int kSchemaVersion = 7;

// at_ms >> kSlotShift, as SQL.
#define SLOT_SHIFT "26"
static_assert(kSlotShift == 26);

constexpr const char* kSchema = R"sql(
CREATE TABLE player(
  game INTEGER NOT NULL, uid INTEGER NOT NULL, name TEXT NOT NULL, device INTEGER NOT NULL,
  PRIMARY KEY(game, uid)) WITHOUT ROWID;
CREATE TABLE best(
  game INTEGER NOT NULL, period INTEGER NOT NULL, pkey INTEGER NOT NULL, uid INTEGER NOT NULL,
  val INTEGER NOT NULL, at_ms INTEGER NOT NULL,
  PRIMARY KEY(game, uid, period, pkey)) WITHOUT ROWID;
CREATE TABLE health(id INTEGER PRIMARY KEY, at_ms INTEGER NOT NULL, pad BLOB);
INSERT INTO health VALUES(1, 0, NULL);
)sql";

// Version 3 adds the ranking index, made from the rows as they are.
constexpr const char* kOrderIndex =
    "CREATE INDEX best_order ON best(game, period, pkey, val DESC, at_ms, uid < 0, uid);";

// Version 6: the counts live in memory (versions 3-5 kept them in tables, val_count and slot_count,
// which cost a score up to five more upserts per period it beat).
constexpr const char* kCountedInMemory =
    "DROP TABLE IF EXISTS val_count;"
    "DROP TABLE IF EXISTS slot_count;"
    "CREATE TABLE IF NOT EXISTS counted(id INTEGER PRIMARY KEY, seq INTEGER NOT NULL);"
    "INSERT OR IGNORE INTO counted VALUES(1, 0);"
    // Version 7: the first entries of a ranking are read from best_order too; versions 2-6 kept them
    // in a table of their own (ranked), which cost a score that entered it two or three more writes.
    "DROP TABLE IF EXISTS ranked;";

// Every best in the reverse of ranking order (best_order read backwards), for the counts: each score
// comes after the lower ones, so BoardCounts appends it instead of moving every score it has.
constexpr const char* kAllBests =
    "SELECT game, period, pkey, val, at_ms FROM best "
    "ORDER BY game DESC, period DESC, pkey DESC, val, at_ms DESC";

// ?1 game, ?2 period, ?3 pkey, ?4 uid: the player's best.
constexpr const char* kOwnBest =
    "SELECT val, at_ms FROM best WHERE game = ?1 AND uid = ?4 AND period = ?2 AND pkey = ?3";

// The same and ?5 score, ?6 its slot's first millisecond, ?7 its at_ms: the ties before it in its slot.
constexpr const char* kTiesBefore =
    "SELECT count(*) FROM best b WHERE b.game = ?1 AND b.period = ?2 AND b.pkey = ?3 AND b.val = ?5 "
    "AND b.at_ms >= ?6 AND b.at_ms <= ?7 "
    "AND (b.at_ms < ?7 OR (b.uid < 0) < (?4 < 0) OR ((b.uid < 0) = (?4 < 0) AND b.uid < ?4))";

// From a slot of one score on (?4 score, ?5 the slot's first millisecond, ?6 limit, ?7 skipped).
constexpr const char* kPageHead =
    "SELECT b.val, p.name, p.device, b.uid, b.at_ms FROM best b "
    "JOIN player p ON p.game = b.game AND p.uid = b.uid "
    "WHERE b.game = ?1 AND b.period = ?2 AND b.pkey = ?3 AND b.val = ?4 AND b.at_ms >= ?5 "
    "ORDER BY b.at_ms, b.uid < 0, b.uid LIMIT ?6 OFFSET ?7";

// The lower scores that follow (?4 the score above them, ?5 limit).
constexpr const char* kPageTail =
    "SELECT b.val, p.name, p.device, b.uid, b.at_ms FROM best b "
    "JOIN player p ON p.game = b.game AND p.uid = b.uid "
    "WHERE b.game = ?1 AND b.period = ?2 AND b.pkey = ?3 AND b.val < ?4 "
    "ORDER BY b.val DESC, b.at_ms, b.uid < 0, b.uid LIMIT ?5";

// Version 4: records of verified rounds. A record no round_ref names any more goes at the next pruning.
constexpr const char* kRounds = R"sql(
CREATE TABLE IF NOT EXISTS round(
  id TEXT PRIMARY KEY, game INTEGER NOT NULL, uid INTEGER NOT NULL, record BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS round_ref(
  game INTEGER NOT NULL, uid INTEGER NOT NULL, period INTEGER NOT NULL, pkey INTEGER NOT NULL,
  val INTEGER NOT NULL, id TEXT NOT NULL,
  PRIMARY KEY(game, uid, period, pkey)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS round_ref_id ON round_ref(id);
)sql";

// Version 1 kept best under (game, period, pkey, uid) with a ranking index over every row: a score wrote
// about 15 pages. Every row is kept.
constexpr const char* kFromVersion1 =
    "CREATE TABLE best_by_player("
    "  game INTEGER NOT NULL, period INTEGER NOT NULL, pkey INTEGER NOT NULL, uid INTEGER NOT NULL,"
    "  val INTEGER NOT NULL, at_ms INTEGER NOT NULL,"
    "  PRIMARY KEY(game, uid, period, pkey)) WITHOUT ROWID;"
    "INSERT INTO best_by_player SELECT game, period, pkey, uid, val, at_ms FROM best "
    "  ORDER BY game, uid, period, pkey;"
    "DROP TABLE best;"
    "ALTER TABLE best_by_player RENAME TO best;";

constexpr const char* kTop =
    "SELECT b.val, p.name, p.device, b.uid, b.at_ms FROM best b "
    "JOIN player p ON p.game = b.game AND p.uid = b.uid "
    "WHERE b.game = ?1 AND b.period = ?2 AND b.pkey = ?3 "
    "ORDER BY b.val DESC, b.at_ms, b.uid < 0, b.uid LIMIT ?4";

// The score would change no row: the player's name and device are stored as sent, and each of the four
// periods already holds a score at least as high.
constexpr const char* kChangesNothing =
    "SELECT EXISTS(SELECT 1 FROM player WHERE game = ?1 AND uid = ?2 AND name = ?3 AND device = ?4) "
    "AND EXISTS(SELECT 1 FROM best WHERE game = ?1 AND uid = ?2 AND period = 0 AND pkey = ?5 AND val >= ?9) "
    "AND EXISTS(SELECT 1 FROM best WHERE game = ?1 AND uid = ?2 AND period = 1 AND pkey = ?6 AND val >= ?9) "
    "AND EXISTS(SELECT 1 FROM best WHERE game = ?1 AND uid = ?2 AND period = 2 AND pkey = ?7 AND val >= ?9) "
    "AND EXISTS(SELECT 1 FROM best WHERE game = ?1 AND uid = ?2 AND period = 3 AND pkey = ?8 AND val >= ?9)";
static_assert(kPeriodCount == 4);

// Resets a statement however the caller leaves, so the next use starts clean.
struct Reset {
    sqlite3_stmt* s;
    ~Reset() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
};

std::int64_t steady_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// By default SQLite counts every allocation under one lock of the whole process, which the readers and
// the writer then take in turns. Only takes effect before SQLite's first use in the process.
void configure_sqlite() {
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

// At most a quarter of the machine's memory: the system keeps such a file's pages cached, and a read of
// it costs microseconds of CPU, never a wait for the disk.
bool fits_in_memory(int fd) {
    struct stat st {};
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    if (fstat(fd, &st) != 0 || pages <= 0 || page <= 0) return false;
    return static_cast<double>(st.st_size) <= static_cast<double>(pages) * static_cast<double>(page) / 4;
}

// One server per file: a second one would commit beside the first, whose cached rankings and list floors
// would then go stale. A lock of the file's own (flock, which SQLite's POSIX locks do not see), held until
// every connection is closed; tools that open the file for a moment take none.
int take_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error(path + ": cannot open: " + std::strerror(errno));
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            throw std::runtime_error(path +
                                     ": in use by another vomble-records server; a SQLite file serves one "
                                     "server (several servers share a PostgreSQL database)");
        throw std::runtime_error(path + ": cannot lock: " + std::strerror(err));
    }
    return fd;
}

sqlite3* open_db(const std::string& path, int flags, const char* vfs = nullptr) {
    configure_sqlite();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, vfs) != SQLITE_OK) {
        std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw std::runtime_error(path + ": " + msg);
    }
    sqlite3_busy_timeout(db, 5000);
    return db;
}

void exec(sqlite3* db, const std::string& sql, const std::string& path) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errmsg(db);
        sqlite3_free(err);
        throw std::runtime_error(path + ": " + msg);
    }
}

// SQLite's quick check reads every page and index; anything but "ok" means the file is damaged.
void refuse_damaged(sqlite3* db, const std::string& path) {
    auto refuse = [&](int code, const std::string& what) {
        if (code == SQLITE_CORRUPT || !what.empty())
            throw std::runtime_error(path + ": the database is damaged (" + what +
                                     "); restore it from a backup or move it aside, nothing was changed");
        throw std::runtime_error(path + ": not a usable SQLite database (" + sqlite3_errmsg(db) + ")");
    };
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check(5)", -1, &st, nullptr) != SQLITE_OK)
        refuse(sqlite3_errcode(db), sqlite3_errcode(db) == SQLITE_CORRUPT ? sqlite3_errmsg(db) : "");
    std::string problems;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        const std::string line = text ? text : "";
        if (line != "ok") problems += (problems.empty() ? "" : "; ") + line;
    }
    const int code = rc == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
    const std::string err = code == SQLITE_OK ? "" : sqlite3_errmsg(db);
    sqlite3_finalize(st);
    if (code == SQLITE_CORRUPT) refuse(code, err);
    if (code != SQLITE_OK) refuse(code, "");
    if (!problems.empty()) refuse(SQLITE_CORRUPT, problems);
}

std::int64_t query_int(sqlite3* db, const char* sql, const std::string& path) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(path + ": " + sqlite3_errmsg(db));
    const int rc = sqlite3_step(st);
    const std::int64_t v = rc == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    const std::string err = rc == SQLITE_ROW || rc == SQLITE_DONE ? "" : sqlite3_errmsg(db);
    sqlite3_finalize(st);
    if (!err.empty()) throw std::runtime_error(path + ": " + err);
    return v;
}

// Makes the tables of a new file, or brings an older file's to this version in one transaction: a
// conversion cut short leaves the file as it was.
void make_schema(sqlite3* db, const std::string& path) {
    const std::int64_t version = query_int(db, "PRAGMA user_version", path);
    if (version == kSchemaVersion) return;
    if (version > kSchemaVersion)
        throw std::runtime_error(path + ": made by a newer vomble-records (schema " +
                                 std::to_string(version) + "; this one knows " +
                                 std::to_string(kSchemaVersion) + "), nothing was changed");
    const bool has_scores =
        query_int(db, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'best'", path) > 0;
    const bool by_player = version >= 2;
    const auto started = std::chrono::steady_clock::now();
    exec(db, "BEGIN IMMEDIATE", path);
    try {
        if (!has_scores) {
            exec(db, kSchema, path);
        } else if (version <= 1) {
            exec(db, kFromVersion1, path);
            exec(
                db,
                "CREATE TABLE IF NOT EXISTS health(id INTEGER PRIMARY KEY, at_ms INTEGER NOT NULL, pad BLOB);"
                "INSERT OR IGNORE INTO health VALUES(1, 0, NULL);",
                path);
        }
        if (!has_scores || version < 3) exec(db, kOrderIndex, path);
        exec(db, kCountedInMemory, path);
        exec(db, kRounds, path);
        exec(db, "PRAGMA user_version = " + std::to_string(kSchemaVersion), path);
        exec(db, "COMMIT", path);
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    if (has_scores) {
        const auto s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::cerr << "vomble-records: " << path << ": scores " << (by_player ? "" : "kept by player and ")
                  << (version < 3 ? "indexed in ranking order, " : "") << "schema " << kSchemaVersion << " ("
                  << s << " s, once)" << std::endl;
    }
}

}  // namespace

struct SqliteStore::Reader {
    sqlite3* db = nullptr;
    sqlite3_stmt* top = nullptr;
    sqlite3_stmt* known = nullptr;
    sqlite3_stmt* any_old = nullptr;
    sqlite3_stmt* changes_nothing = nullptr;
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* end = nullptr;
    sqlite3_stmt* counted = nullptr;
    sqlite3_stmt* own_best = nullptr;
    sqlite3_stmt* ties_before = nullptr;
    sqlite3_stmt* page_head = nullptr;
    sqlite3_stmt* page_tail = nullptr;
    sqlite3_stmt* round_id = nullptr;
    sqlite3_stmt* find_round = nullptr;
    ~Reader() {
        for (sqlite3_stmt* s : {top, known, any_old, changes_nothing, begin, end, counted, own_best,
                                ties_before, page_head, page_tail, round_id, find_round})
            sqlite3_finalize(s);
        sqlite3_close(db);
    }
};

// A reader connection for as long as the lease lives; waits when all are busy.
class SqliteStore::ReaderLease {
  public:
    explicit ReaderLease(SqliteStore& store) : store_(store) {
        std::unique_lock lock(store_.readers_mu_);
        store_.readers_cv_.wait(lock, [&] { return !store_.free_readers_.empty(); });
        reader_ = store_.free_readers_.back();
        store_.free_readers_.pop_back();
    }
    // A reader only when one is free now; test with get().
    ReaderLease(SqliteStore& store, std::try_to_lock_t) : store_(store), reader_(nullptr) {
        std::lock_guard lock(store_.readers_mu_);
        if (store_.free_readers_.empty()) return;
        reader_ = store_.free_readers_.back();
        store_.free_readers_.pop_back();
    }
    ~ReaderLease() {
        if (!reader_) return;
        {
            std::lock_guard lock(store_.readers_mu_);
            store_.free_readers_.push_back(reader_);
        }
        store_.readers_cv_.notify_one();
    }
    Reader* operator->() const { return reader_; }
    Reader* get() const { return reader_; }

  private:
    SqliteStore& store_;
    Reader* reader_;
};

SqliteStore::SqliteStore(const std::string& path, SqliteOptions options) : path_(path), options_(options) {
    if (options_.ranked < 1) throw std::invalid_argument("SqliteOptions::ranked must be at least 1");
    lock_fd_ = take_file(path);
    try {
        // The writer syncs its WAL at every commit (FULL below), so its frames can go out in one write.
        configure_sqlite();
        db_ = open_db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, wal_write_buffer_vfs());
        refuse_damaged(db_, path);
        // Scores land on random pages (a player's rows, the ranking index): a commit writes each page it
        // touched to the WAL whole, so small pages write a quarter of the bytes per score. Only a new file
        // takes it; an existing one keeps its page size.
        exec(db_, "PRAGMA page_size = 1024", path);
        exec(db_, "PRAGMA journal_mode = WAL", path);
        // FULL syncs the WAL on every commit: an answered 200 survives a power cut, not only a crash.
        exec(db_, "PRAGMA synchronous = FULL", path);
        exec(db_, "PRAGMA cache_size = -" + std::to_string(options_.cache_mib * 1024), path);
        make_schema(db_, path);
        // The operator's tables stand beside the versioned schema; the commands make them too.
        exec(db_, kSqliteOperatorTables, path);
        data_version_ = prepare(db_, "PRAGMA data_version");
        begin_ = prepare(db_, "BEGIN IMMEDIATE");
        commit_ = prepare(db_, "COMMIT");
        rollback_ = prepare(db_, "ROLLBACK");
        upsert_player_ =
            prepare(db_,
                    "INSERT INTO player(game, uid, name, device) VALUES(?1, ?2, ?3, ?4) "
                    "ON CONFLICT(game, uid) DO UPDATE SET name = excluded.name, device = excluded.device "
                    "WHERE name IS NOT excluded.name OR device IS NOT excluded.device");
        upsert_best_ = prepare(
            db_,
            "INSERT INTO best(game, period, pkey, uid, val, at_ms) VALUES(?1, ?2, ?3, ?4, ?5, ?6) "
            "ON CONFLICT(game, uid, period, pkey) DO UPDATE SET val = excluded.val, at_ms = excluded.at_ms "
            "WHERE excluded.val > val");
        // Every stored best of the current instances (?5-?8) that the score beats, in one statement.
        raise_bests_ =
            prepare(db_,
                    "UPDATE best SET val = ?3, at_ms = ?4 WHERE game = ?1 AND uid = ?2 AND val < ?3 AND "
                    "((period = 0 AND pkey = ?5) OR (period = 1 AND pkey = ?6) OR "
                    "(period = 2 AND pkey = ?7) OR (period = 3 AND pkey = ?8))");
        read_bests_ = prepare(db_, "SELECT period, pkey, val, at_ms FROM best WHERE game = ?1 AND uid = ?2");
        savepoint_ = prepare(db_, "SAVEPOINT one");
        release_ = prepare(db_, "RELEASE one");
        rollback_to_ = prepare(db_, "ROLLBACK TO one");
        // As many pages as a few scores write, so the probe fails where they would.
        probe_ = prepare(db_, "UPDATE health SET at_ms = ?1, pad = zeroblob(16384) WHERE id = 1");
        // best is walked in steps of players: its rows are kept by player, not by period.
        prune_step_ = prepare(db_,
                              "SELECT max(uid) FROM (SELECT uid FROM best WHERE game = ?1 AND uid >= ?2 "
                              "ORDER BY uid LIMIT ?3)");
        prune_ = prepare(db_,
                         "DELETE FROM best WHERE game = ?1 AND uid >= ?2 AND uid <= ?3 AND "
                         "((period = 0 AND pkey < ?4) OR (period = 1 AND pkey < ?5) OR "
                         "(period = 2 AND pkey < ?6))");
        set_counted_ = prepare(db_, "UPDATE counted SET seq = ?1 WHERE id = 1");
        put_round_ =
            prepare(db_, "INSERT OR IGNORE INTO round(id, game, uid, record) VALUES(?1, ?2, ?3, ?4)");
        put_ref_ = prepare(db_,
                           "INSERT OR REPLACE INTO round_ref(game, uid, period, pkey, val, id) "
                           "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
        // The refs of the periods given a key (?3-?6; NULL matches none).
        drop_ref_ = prepare(db_,
                            "DELETE FROM round_ref WHERE game = ?1 AND uid = ?2 AND "
                            "((period = 0 AND pkey = ?3) OR (period = 1 AND pkey = ?4) OR "
                            "(period = 2 AND pkey = ?5) OR (period = 3 AND pkey = ?6))");
        prune_refs_ = prepare(db_,
                              "DELETE FROM round_ref WHERE game = ?1 AND uid >= ?2 AND uid <= ?3 AND "
                              "((period = 0 AND pkey < ?4) OR (period = 1 AND pkey < ?5) OR "
                              "(period = 2 AND pkey < ?6))");
        prune_ref_step_ =
            prepare(db_,
                    "SELECT max(uid) FROM (SELECT uid FROM round_ref WHERE game = ?1 AND uid >= ?2 "
                    "ORDER BY uid LIMIT ?3)");
        // A running instance's refs outside its first places, unless the ref names the player's best of all
        // time or an entry an operator hid, which unhide brings back with its record (?4 period, ?5 its key,
        // ?6 the places, ?7 the key of all time).
        prune_unwatched_refs_ = prepare(
            db_,
            "DELETE FROM round_ref WHERE game = ?1 AND uid >= ?2 AND uid <= ?3 AND period = ?4 AND pkey = ?5 "
            "AND uid NOT IN (SELECT b.uid FROM best b WHERE b.game = ?1 AND b.period = ?4 AND b.pkey = ?5 "
            "ORDER BY b.val DESC, b.at_ms, b.uid < 0, b.uid LIMIT ?6) "
            "AND NOT EXISTS(SELECT 1 FROM round_ref a WHERE a.game = ?1 AND a.uid = round_ref.uid AND "
            "a.period = 3 AND a.pkey = ?7 AND a.id = round_ref.id) "
            "AND NOT EXISTS(SELECT 1 FROM hidden_best h WHERE h.game = ?1 AND h.uid = round_ref.uid AND "
            "h.period = ?4 AND h.pkey = ?5 AND h.val = round_ref.val)");
        prune_rounds_ = prepare(
            db_, "DELETE FROM round WHERE NOT EXISTS(SELECT 1 FROM round_ref f WHERE f.id = round.id)");

        for (int i = 0; i < std::max(1, options_.readers); ++i) {
            auto r = std::make_unique<Reader>();
            r->db = open_db(path, SQLITE_OPEN_READWRITE);
            exec(r->db, "PRAGMA query_only = 1", path);
            exec(r->db, "PRAGMA mmap_size = " + std::to_string(std::int64_t{options_.map_mib} << 20), path);
            exec(r->db, "PRAGMA cache_size = -" + std::to_string(options_.reader_cache_mib * 1024), path);
            r->top = prepare(r->db, kTop);
            r->known = prepare(r->db, "SELECT 1 FROM player WHERE game = ?1 AND uid = ?2");
            r->any_old =
                prepare(r->db, "SELECT 1 FROM best WHERE game = ?1 AND period = ?2 AND pkey < ?3 LIMIT 1");
            r->changes_nothing = prepare(r->db, kChangesNothing);
            r->begin = prepare(r->db, "BEGIN");
            r->end = prepare(r->db, "COMMIT");
            r->counted = prepare(r->db, "SELECT seq FROM counted WHERE id = 1");
            r->own_best = prepare(r->db, kOwnBest);
            r->ties_before = prepare(r->db, kTiesBefore);
            r->page_head = prepare(r->db, kPageHead);
            r->page_tail = prepare(r->db, kPageTail);
            r->round_id = prepare(r->db,
                                  "SELECT id FROM round_ref WHERE game = ?1 AND uid = ?2 AND period = ?3 AND "
                                  "pkey = ?4 AND val = ?5");
            r->find_round = prepare(r->db,
                                    "SELECT r.game, r.record, p.name FROM round r "
                                    "JOIN player p ON p.game = r.game AND p.uid = r.uid WHERE r.id = ?1");
            free_readers_.push_back(r.get());
            readers_.push_back(std::move(r));
        }
        reads_from_memory_ = fits_in_memory(lock_fd_);
        // The writer reads the pages a score changes from a map of the file instead of a system call
        // each (its page cache holds a fraction of a large file). Only while the file fits in memory, as
        // for the readers' quick answers: its pages are then in the OS's cache, and nothing truncates a
        // file in WAL mode that is never vacuumed.
        if (reads_from_memory_) exec(db_, "PRAGMA mmap_size = 2147418112", path);
        load_counts();
        // Commits only append to the WAL; this connection copies it back into the database file.
        checkpoint_db_ = open_db(path, SQLITE_OPEN_READWRITE);
        // A connection learns the journal mode from its first read; until then a checkpoint does nothing.
        exec(checkpoint_db_, "PRAGMA journal_mode = WAL", path);
        sqlite3_wal_hook(db_, &SqliteStore::on_wal_commit, this);
        checkpointer_ = std::thread([this] { checkpoint_loop(); });
        writer_ = std::thread([this] { write_loop(); });
    } catch (...) {
        close();
        throw;
    }
}

SqliteStore::~SqliteStore() {
    close();
}

void SqliteStore::close() {
    {
        std::lock_guard lock(queue_mu_);
        stopping_writer_ = true;
    }
    queue_cv_.notify_all();
    if (writer_.joinable()) writer_.join();  // writes what is queued first
    {
        std::lock_guard lock(checkpoint_mu_);
        stopping_ = true;
    }
    checkpoint_cv_.notify_all();
    if (checkpointer_.joinable()) checkpointer_.join();
    sqlite3_close(checkpoint_db_);
    checkpoint_db_ = nullptr;
    free_readers_.clear();
    readers_.clear();
    for (sqlite3_stmt** s : {&prune_ref_step_, &prune_unwatched_refs_}) {
        sqlite3_finalize(*s);
        *s = nullptr;
    }
    for (sqlite3_stmt** s : {&begin_,       &commit_,     &rollback_,   &upsert_player_, &upsert_best_,
                             &raise_bests_, &read_bests_, &savepoint_,  &release_,       &rollback_to_,
                             &probe_,       &prune_step_, &prune_,      &set_counted_,   &put_round_,
                             &put_ref_,     &drop_ref_,   &prune_refs_, &prune_rounds_,  &data_version_}) {
        sqlite3_finalize(*s);
        *s = nullptr;
    }
    sqlite3_close(db_);  // the last connection checkpoints the WAL into the main file
    db_ = nullptr;
    // Only now: closing any descriptor of the file drops the POSIX locks SQLite holds on it.
    if (lock_fd_ >= 0) ::close(lock_fd_);
    lock_fd_ = -1;
}

void SqliteStore::fail(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db_));
}

sqlite3_stmt* SqliteStore::prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
        throw std::runtime_error(path_ + ": prepare: " + sqlite3_errmsg(db));
    return s;
}

// ---- writing ----

struct SqliteStore::Pending {
    const Submission* submission;
    SubmitResult result;
    std::exception_ptr error;
    // A caller that does not wait: the writer calls `then` and deletes the entry, which holds the score.
    SubmitDone then;
    Submission copy;
    std::int32_t least = 0;  // written: the player's least best of the current instances
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
};

// The writer thread takes everything queued while it wrote the last batch: a sync costs the same for one
// score as for many, so under load the scores share it. Each caller waits on its own condition, so a
// commit wakes only the callers it holds.
//
// Most scores are no new best and come under the name already stored: they would change nothing, and a
// reader connection tells so without the writer. What it reads is committed, and a commit is synced before
// readers see it; a best never falls, so the answer cannot go stale. Only a submission of the same player
// in flight at the same moment can be ordered either way, as two concurrent requests always could.
SubmitResult SqliteStore::submit(const Submission& s) {
    if (changes_nothing(s)) return {};
    forget_known(s);
    Pending me;
    me.submission = &s;
    {
        std::lock_guard lock(queue_mu_);
        if (stopping_writer_) throw std::runtime_error(path_ + ": closed");
        queue_.push_back(&me);
    }
    queue_cv_.notify_one();
    std::unique_lock lock(me.mu);
    me.cv.wait(lock, [&] { return me.done; });
    if (me.error) std::rethrow_exception(me.error);
    return me.result;
}

void SqliteStore::submit_async(const Submission& s, SubmitDone done) {
    std::exception_ptr error;
    try {
        if (!changes_nothing(s)) return write_async(s, std::move(done));
    } catch (...) {
        error = std::current_exception();
    }
    done({}, error);  // outside the try: a callback that throws is not called twice
}

void SqliteStore::write_async(const Submission& s, SubmitDone done) {
    std::exception_ptr error;
    try {
        forget_known(s);
        auto p = std::make_unique<Pending>();
        p->copy = s;
        p->submission = &p->copy;
        bool idle = false;
        {
            std::lock_guard lock(queue_mu_);
            if (stopping_writer_) throw std::runtime_error(path_ + ": closed");
            // Only a writer that waits for an empty queue needs waking; a busy one takes the queue whole
            // when its commit is done.
            idle = queue_.empty();
            queue_.push_back(p.get());
            p->then = std::move(done);  // under the lock: the writer cannot take the entry before
            p.release();
        }
        if (idle) queue_cv_.notify_one();
        return;
    } catch (...) {
        error = std::current_exception();
    }
    done({}, error);
}

std::optional<bool> SqliteStore::changes_nothing_now(const Submission& s) {
    if (known_unchanged(s)) return true;
    if (!reads_from_memory_ || !options_.quick_reads) return std::nullopt;
    ReaderLease r(*this, std::try_to_lock);
    if (!r.get()) return std::nullopt;
    const std::uint64_t writes = writes_seen_.load();
    if (!stored_changes_nothing(s, *r.get())) return false;
    remember_unchanged(s, writes);
    return true;
}

void SqliteStore::write_loop() {
    std::vector<Pending*> batch;
    for (;;) {
        {
            std::unique_lock lock(queue_mu_);
            queue_cv_.wait(lock, [this] { return stopping_writer_ || !queue_.empty(); });
            if (queue_.empty()) return;
            batch.swap(queue_);
        }
        write_batch(batch);
        // Before anyone hears of the commit: the player's next score that changes nothing needs no query.
        for (Pending* p : batch) {
            if (p->error)
                forget_known(*p->submission);
            else
                remember_written(*p->submission, p->least);
        }
        for (Pending* p : batch) {
            if (p->then) {
                const std::unique_ptr<Pending> owned(p);
                try {
                    p->then(p->result, p->error);
                } catch (const std::exception& e) {
                    std::cerr << "vomble-records: after a commit: " << e.what() << std::endl;
                }
                continue;
            }
            // Notified under its lock: the caller cannot return (and take its condition with it) before.
            std::lock_guard lock(p->mu);
            p->done = true;
            p->cv.notify_one();
        }
        batch.clear();
    }
}

void SqliteStore::write_batch(const std::vector<Pending*>& batch) {
    std::unique_lock lock(mu_);
    // Floors read before another process's change would let a score pass its list or miss it.
    if (changed_outside() && on_change_) {
        ChangeHandler tell = on_change_;
        lock.unlock();
        tell(0, kAllPeriods);
        lock.lock();
    }
    auto step_done = [&](sqlite3_stmt* st, const char* what) {
        Reset r{st};
        if (sqlite3_step(st) != SQLITE_DONE) fail(what);
    };
    auto failed = [&] {
        // The next health check writes again instead of trusting an older probe.
        std::lock_guard h(health_mu_);
        probed_at_ms_ = -1;
    };
    try {
        step_done(begin_, "begin");
    } catch (...) {
        for (Pending* p : batch) p->error = std::current_exception();
        return failed();
    }
    // Each score in a savepoint of its own: a failing one is undone alone and refused alone.
    count_changes_.clear();
    for (Pending* p : batch) {
        const std::size_t counted_before = count_changes_.size();
        try {
            step_done(savepoint_, "savepoint");
            try {
                p->result = write_one(*p->submission, p->least);
                step_done(release_, "release");
            } catch (...) {
                p->error = std::current_exception();
                count_changes_.resize(counted_before);
                Reset r{rollback_to_};
                sqlite3_step(rollback_to_);
                Reset r2{release_};
                sqlite3_step(release_);
            }
        } catch (...) {
            p->error = std::current_exception();
        }
    }
    const bool moves_counts = !count_changes_.empty();
    try {
        if (moves_counts) bump_counted(counts_seq_ + 1);
        step_done(commit_, "commit");
    } catch (...) {
        // Nothing of the batch is stored: no one is told otherwise.
        const std::exception_ptr e = std::current_exception();
        Reset r{rollback_};
        sqlite3_step(rollback_);
        count_changes_.clear();
        for (Pending* p : batch)
            if (!p->error) p->error = e;
        return failed();
    }
    if (moves_counts) apply_count_changes(counts_seq_ + 1);
}

SubmitResult SqliteStore::write_one(const Submission& s, std::int32_t& least) {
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
    // The player's bests of the current instances, read before they change: their counts move.
    std::array<std::optional<RankEntry>, kPeriodCount> stored;
    {
        Reset r{read_bests_};
        sqlite3_bind_int(read_bests_, 1, s.game);
        sqlite3_bind_int64(read_bests_, 2, uid);
        int rc;
        while ((rc = sqlite3_step(read_bests_)) == SQLITE_ROW) {
            const int p = sqlite3_column_int(read_bests_, 0);
            if (p < 0 || p >= kPeriodCount || sqlite3_column_int64(read_bests_, 1) != s.keys[p]) continue;
            RankEntry e;
            e.val = sqlite3_column_int(read_bests_, 2);
            e.at_ms = sqlite3_column_int64(read_bests_, 3);
            e.uid = s.uid;
            stored[p] = e;
        }
        if (rc != SQLITE_DONE) fail("best");
    }
    // The bests it beats are raised together; a period with none stored yet gets its row.
    int beaten = 0;
    for (int p = 0; p < kPeriodCount; ++p) beaten += stored[p] && stored[p]->val < s.val;
    if (beaten > 0) {
        Reset r{raise_bests_};
        sqlite3_bind_int(raise_bests_, 1, s.game);
        sqlite3_bind_int64(raise_bests_, 2, uid);
        sqlite3_bind_int(raise_bests_, 3, s.val);
        sqlite3_bind_int64(raise_bests_, 4, s.at_ms);
        for (int p = 0; p < kPeriodCount; ++p) sqlite3_bind_int64(raise_bests_, 5 + p, s.keys[p]);
        if (sqlite3_step(raise_bests_) != SQLITE_DONE) fail("best");
        if (sqlite3_changes(db_) != beaten)
            throw std::runtime_error("best: the stored bests moved while written");
    }
    for (int p = 0; p < kPeriodCount; ++p) {
        if (stored[p]) {
            result.new_best[p] = stored[p]->val < s.val;
        } else {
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
        if (result.new_best[p]) count(s, static_cast<Period>(p), stored[p]);
    }
    least = INT32_MAX;  // every period holds a best now: the one stored or this score
    for (const auto& e : stored) least = std::min(least, e ? std::max(e->val, s.val) : s.val);
    keep_round(s, result);
    return result;
}

// A new best takes its record with it; one without a record leaves its periods with none.
void SqliteStore::keep_round(const Submission& s, const SubmitResult& result) {
    const auto uid = std::bit_cast<std::int64_t>(s.uid);
    const bool verified = !s.round_id.empty();
    if (!verified) {
        if (std::none_of(result.new_best.begin(), result.new_best.end(), [](bool b) { return b; })) return;
        Reset r{drop_ref_};
        sqlite3_bind_int(drop_ref_, 1, s.game);
        sqlite3_bind_int64(drop_ref_, 2, uid);
        for (int p = 0; p < kPeriodCount; ++p)
            if (result.new_best[p]) sqlite3_bind_int64(drop_ref_, 3 + p, s.keys[p]);
        if (sqlite3_step(drop_ref_) != SQLITE_DONE) fail("round");
        return;
    }
    bool stored = false;
    for (int p = 0; p < kPeriodCount; ++p) {
        if (!result.new_best[p]) continue;
        if (!stored) {
            Reset r{put_round_};
            sqlite3_bind_text(put_round_, 1, s.round_id.data(), static_cast<int>(s.round_id.size()),
                              SQLITE_STATIC);
            sqlite3_bind_int(put_round_, 2, s.game);
            sqlite3_bind_int64(put_round_, 3, uid);
            sqlite3_bind_blob(put_round_, 4, s.round.data(), static_cast<int>(s.round.size()), SQLITE_STATIC);
            if (sqlite3_step(put_round_) != SQLITE_DONE) fail("round");
            stored = true;
        }
        Reset r{put_ref_};
        sqlite3_bind_int(put_ref_, 1, s.game);
        sqlite3_bind_int64(put_ref_, 2, uid);
        sqlite3_bind_int(put_ref_, 3, p);
        sqlite3_bind_int64(put_ref_, 4, s.keys[p]);
        sqlite3_bind_int(put_ref_, 5, s.val);
        sqlite3_bind_text(put_ref_, 6, s.round_id.data(), static_cast<int>(s.round_id.size()), SQLITE_STATIC);
        if (sqlite3_step(put_ref_) != SQLITE_DONE) fail("round");
    }
}

// The score moves the player from the count of the earlier best (if any) to that of the new one, once
// the transaction commits.
void SqliteStore::count(const Submission& s, Period p, const std::optional<RankEntry>& before) {
    const Board board{s.game, p, s.keys[p]};
    if (before) count_changes_.push_back({board, before->val, before->at_ms >> kSlotShift, -1});
    count_changes_.push_back({board, s.val, s.at_ms >> kSlotShift, 1});
}

void SqliteStore::bump_counted(std::int64_t seq) {
    Reset r{set_counted_};
    sqlite3_bind_int64(set_counted_, 1, seq);
    if (sqlite3_step(set_counted_) != SQLITE_DONE || sqlite3_changes(db_) != 1) fail("counted");
}

// Called with mu_ held, right after the commit that set counted.seq to seq.
void SqliteStore::apply_count_changes(std::int64_t seq) {
    {
        std::lock_guard lock(counts_mu_);
        for (const CountChange& c : count_changes_) boards_[c.board].add(c.val, c.slot, c.n);
        counts_seq_ = seq;
    }
    count_changes_.clear();
    counts_cv_.notify_all();
}

// The counts made from every row, in one read of the writer's connection. Called with mu_ held (or before
// any other thread runs).
void SqliteStore::load_counts() {
    auto step_done = [&](const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail("counts");
    };
    std::map<Board, BoardCounts> boards;
    std::int64_t seq = 0;
    step_done("BEGIN");
    try {
        seq = query_int(db_, "SELECT seq FROM counted WHERE id = 1", path_);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, kAllBests, -1, &st, nullptr) != SQLITE_OK) fail("counts");
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(st, sqlite3_finalize);
        BoardCounts* counts = nullptr;
        Board board{-1, -1, 0};
        std::int32_t val = -1;
        std::int64_t slot = 0, run = 0;
        auto flush = [&] {
            if (run > 0) counts->add(val, slot, run);
            run = 0;
        };
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const Board b{sqlite3_column_int(st, 0), sqlite3_column_int(st, 1), sqlite3_column_int64(st, 2)};
            const std::int32_t v = sqlite3_column_int(st, 3);
            const std::int64_t sl = sqlite3_column_int64(st, 4) >> kSlotShift;
            if (b != board || v != val || sl != slot) {
                flush();
                if (b != board) counts = &boards[b];
                board = b;
                val = v;
                slot = sl;
            }
            ++run;
        }
        if (rc != SQLITE_DONE) fail("counts");
        flush();
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    step_done("COMMIT");
    {
        std::lock_guard lock(counts_mu_);
        boards_.swap(boards);
        counts_seq_ = seq;
    }
    counts_cv_.notify_all();
}

// ---- reading ----

std::vector<RankEntry> SqliteStore::top(int game, Period period, std::int64_t key, int limit) {
    ReaderLease r(*this);
    sqlite3_stmt* st = r->top;
    Reset reset{st};
    sqlite3_bind_int(st, 1, game);
    sqlite3_bind_int(st, 2, period);
    sqlite3_bind_int64(st, 3, key);
    sqlite3_bind_int(st, 4, std::min(limit, options_.ranked));
    std::vector<RankEntry> out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        RankEntry e;
        e.val = sqlite3_column_int(st, 0);
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        e.name.assign(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(st, 1)));
        e.device = sqlite3_column_int(st, 2);
        e.uid = std::bit_cast<std::uint64_t>(sqlite3_column_int64(st, 3));
        e.at_ms = sqlite3_column_int64(st, 4);
        out.push_back(std::move(e));
    }
    if (rc != SQLITE_DONE) throw std::runtime_error(std::string("top: ") + sqlite3_errmsg(r->db));
    return out;
}

namespace {

RankEntry entry_of(sqlite3_stmt* st) {
    RankEntry e;
    e.val = sqlite3_column_int(st, 0);
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    e.name.assign(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(st, 1)));
    e.device = sqlite3_column_int(st, 2);
    e.uid = std::bit_cast<std::uint64_t>(sqlite3_column_int64(st, 3));
    e.at_ms = sqlite3_column_int64(st, 4);
    return e;
}

void bind_instance(sqlite3_stmt* st, int game, Period period, std::int64_t key) {
    sqlite3_bind_int(st, 1, game);
    sqlite3_bind_int(st, 2, period);
    sqlite3_bind_int64(st, 3, key);
}

}  // namespace

// Begins a read transaction on r whose snapshot holds exactly the counts in memory, and returns with
// counts_mu_ held. A reader that sees a commit whose counts are not applied yet waits for them: the
// writer applies them as soon as its commit returns.
std::unique_lock<std::mutex> SqliteStore::counted_snapshot(Reader& r) {
    std::unique_lock lock(counts_mu_);
    for (;;) {
        {
            Reset b{r.begin};
            if (sqlite3_step(r.begin) != SQLITE_DONE)
                throw std::runtime_error(std::string("read: ") + sqlite3_errmsg(r.db));
        }
        std::int64_t seq = -1;
        {
            Reset c{r.counted};
            if (sqlite3_step(r.counted) == SQLITE_ROW) seq = sqlite3_column_int64(r.counted, 0);
        }
        // Lower: another process rewrote the file, and the writer makes the counts again in a moment.
        if (seq <= counts_seq_) return lock;
        {
            Reset e{r.end};
            sqlite3_step(r.end);
        }
        counts_cv_.wait_for(lock, std::chrono::seconds(1), [&] { return counts_seq_ >= seq; });
    }
}

namespace {

// Ends a reader's transaction however the caller leaves.
struct EndRead {
    sqlite3_stmt* end;
    ~EndRead() {
        sqlite3_step(end);
        sqlite3_reset(end);
    }
};

}  // namespace

std::optional<Standing> SqliteStore::standing(int game, Period period, std::int64_t key, std::uint64_t uid) {
    ReaderLease r(*this);
    std::unique_lock counts = counted_snapshot(*r.get());
    const EndRead end{r->end};
    auto failed = [&] { throw std::runtime_error(std::string("standing: ") + sqlite3_errmsg(r->db)); };
    const auto stored_uid = std::bit_cast<std::int64_t>(uid);
    Standing out;
    std::int64_t at_ms = 0;
    {
        sqlite3_stmt* st = r->own_best;
        Reset reset{st};
        bind_instance(st, game, period, key);
        sqlite3_bind_int64(st, 4, stored_uid);
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) return std::nullopt;
        if (rc != SQLITE_ROW) failed();
        out.val = sqlite3_column_int(st, 0);
        at_ms = sqlite3_column_int64(st, 1);
    }
    const auto board = boards_.find({game, period, key});
    if (board != boards_.end()) {
        out.rank = 1 + board->second.above(out.val) + board->second.earlier(out.val, at_ms >> kSlotShift);
        out.ranked = board->second.total();
    }
    counts.unlock();
    sqlite3_stmt* st = r->ties_before;
    Reset reset{st};
    bind_instance(st, game, period, key);
    sqlite3_bind_int64(st, 4, stored_uid);
    sqlite3_bind_int(st, 5, out.val);
    sqlite3_bind_int64(st, 6, (at_ms >> kSlotShift) << kSlotShift);
    sqlite3_bind_int64(st, 7, at_ms);
    if (sqlite3_step(st) != SQLITE_ROW) failed();
    out.rank += sqlite3_column_int64(st, 0);
    return out;
}

std::int64_t SqliteStore::ranked(int game, Period period, std::int64_t key) {
    std::lock_guard lock(counts_mu_);
    const auto board = boards_.find({game, period, key});
    return board == boards_.end() ? 0 : board->second.total();
}

std::vector<RankEntry> SqliteStore::page(int game, Period period, std::int64_t key, std::int64_t offset,
                                         int limit) {
    std::vector<RankEntry> out;
    if (offset < 0 || limit <= 0) return out;
    ReaderLease lease(*this);
    Reader* r = lease.get();
    auto failed = [&](const char* what) {
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(r->db));
    };
    std::unique_lock counts = counted_snapshot(*r);
    const EndRead end{r->end};
    // The score and slot that hold place offset + 1, from the counts; then the rows from there on.
    const auto board = boards_.find({game, period, key});
    if (board == boards_.end()) return out;
    const std::optional<BoardCounts::Spot> spot = board->second.locate(offset);
    counts.unlock();
    if (!spot) return out;
    const std::int32_t val = spot->val;
    const std::int64_t slot = spot->slot, skip = spot->skip;
    auto read = [&](sqlite3_stmt* st) {
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) out.push_back(entry_of(st));
        if (rc != SQLITE_DONE) failed("page");
    };
    {
        Reset reset{r->page_head};
        bind_instance(r->page_head, game, period, key);
        sqlite3_bind_int(r->page_head, 4, val);
        sqlite3_bind_int64(r->page_head, 5, slot << kSlotShift);
        sqlite3_bind_int(r->page_head, 6, limit);
        sqlite3_bind_int64(r->page_head, 7, skip);
        read(r->page_head);
    }
    if (static_cast<int>(out.size()) < limit) {
        Reset reset{r->page_tail};
        bind_instance(r->page_tail, game, period, key);
        sqlite3_bind_int(r->page_tail, 4, val);
        sqlite3_bind_int(r->page_tail, 5, limit - static_cast<int>(out.size()));
        read(r->page_tail);
    }
    return out;
}

SqliteStore::KnownShard& SqliteStore::known_shard(std::uint64_t uid) {
    return known_[(uid ^ (uid >> 17)) % known_.size()];
}

bool SqliteStore::known_unchanged(const Submission& s) {
    KnownShard& shard = known_shard(s.uid);
    std::lock_guard lock(shard.mu);
    const auto it = shard.map.find({s.game, s.uid});
    if (it == shard.map.end()) return false;
    const KnownBests& k = it->second;
    return s.val <= k.val && s.keys == k.keys && s.device == k.device && s.name == k.name;
}

void SqliteStore::remember_unchanged(const Submission& s, std::uint64_t writes_before) {
    KnownShard& shard = known_shard(s.uid);
    std::lock_guard lock(shard.mu);
    if (writes_seen_.load() != writes_before) return;
    const auto it = shard.map.find({s.game, s.uid});
    // The higher of two scores that both changed nothing is the better bound.
    if (it != shard.map.end() && it->second.keys == s.keys && it->second.name == s.name &&
        it->second.device == s.device && it->second.val >= s.val)
        return;
    keep_known(shard, s, s.val);
}

// What the writer itself committed: a reader's answer from before the commit is no longer kept.
void SqliteStore::remember_written(const Submission& s, std::int32_t least) {
    writes_seen_.fetch_add(1);
    KnownShard& shard = known_shard(s.uid);
    std::lock_guard lock(shard.mu);
    keep_known(shard, s, least);
}

// Called with the shard's lock held.
void SqliteStore::keep_known(KnownShard& shard, const Submission& s, std::int32_t least) {
    const auto most = static_cast<std::size_t>(std::max(options_.known_players, 0)) / known_.size();
    if (most == 0) return;
    const KnownKey key{s.game, s.uid};
    if (shard.map.size() >= most && !shard.map.contains(key)) shard.map.clear();
    shard.map[key] = KnownBests{s.name, s.device, s.keys, least};
}

// One pass over the players in key order, each with its bests of the current instances beside it (the
// primary keys of both start with game and uid). Shards are filled to 15/16 of their share, so the first
// scores after the start do not clear a full one.
void SqliteStore::preload(const PeriodKeys& current) {
    const std::size_t most = static_cast<std::size_t>(std::max(options_.known_players, 0)) / known_.size();
    const std::size_t fill = most - most / 16;
    if (fill == 0) return;
    ReaderLease r(*this);
    // Another process's commit meanwhile (the operator's) may be missed by the pass: then nothing is kept.
    auto data_version = [&] {
        sqlite3_stmt* v = nullptr;
        std::int64_t out = -1;
        if (sqlite3_prepare_v2(r->db, "PRAGMA data_version", -1, &v, nullptr) == SQLITE_OK &&
            sqlite3_step(v) == SQLITE_ROW)
            out = sqlite3_column_int64(v, 0);
        sqlite3_finalize(v);
        return out;
    };
    const std::int64_t version = data_version();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(r->db,
                           "SELECT p.game, p.uid, p.name, p.device, min(b.val) FROM player p "
                           "JOIN best b ON b.game = p.game AND b.uid = p.uid "
                           "WHERE (b.period = 0 AND b.pkey = ?1) OR (b.period = 1 AND b.pkey = ?2) OR "
                           "(b.period = 2 AND b.pkey = ?3) OR (b.period = 3 AND b.pkey = ?4) "
                           "GROUP BY p.game, p.uid HAVING count(*) = 4",
                           -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(path_ + ": preload: " + sqlite3_errmsg(r->db));
    static_assert(kPeriodCount == 4);
    for (int p = 0; p < kPeriodCount; ++p) sqlite3_bind_int64(st, p + 1, current[p]);
    std::size_t left = fill * known_.size();
    int rc = SQLITE_ROW;
    while (left > 0 && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        const KnownKey key{sqlite3_column_int(st, 0),
                           std::bit_cast<std::uint64_t>(sqlite3_column_int64(st, 1))};
        KnownShard& shard = known_shard(key.uid);
        std::lock_guard lock(shard.mu);
        if (shard.map.size() >= fill) continue;
        const char* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
        if (shard.map
                .try_emplace(key, KnownBests{name ? name : "", sqlite3_column_int(st, 3), current,
                                             sqlite3_column_int(st, 4)})
                .second)
            --left;
    }
    sqlite3_finalize(st);
    if (version < 0 || data_version() != version) forget_all_known();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw std::runtime_error(path_ + ": preload failed");
}

void SqliteStore::forget_known_outside(const PeriodKeys& current) {
    writes_seen_.fetch_add(1);
    for (KnownShard& shard : known_) {
        std::lock_guard lock(shard.mu);
        std::erase_if(shard.map, [&](const auto& known) { return known.second.keys != current; });
    }
}

void SqliteStore::forget_all_known() {
    writes_seen_.fetch_add(1);
    for (KnownShard& shard : known_) {
        std::lock_guard lock(shard.mu);
        shard.map.clear();
    }
}

void SqliteStore::forget_known(const Submission& s) {
    writes_seen_.fetch_add(1);
    KnownShard& shard = known_shard(s.uid);
    std::lock_guard lock(shard.mu);
    shard.map.erase({s.game, s.uid});
}

bool SqliteStore::changes_nothing(const Submission& s) {
    if (known_unchanged(s)) return true;
    const std::uint64_t writes = writes_seen_.load();
    if (!stored_changes_nothing(s)) return false;
    remember_unchanged(s, writes);
    return true;
}

bool SqliteStore::stored_changes_nothing(const Submission& s) {
    ReaderLease r(*this);
    return stored_changes_nothing(s, *r.get());
}

bool SqliteStore::stored_changes_nothing(const Submission& s, Reader& r) {
    sqlite3_stmt* st = r.changes_nothing;
    Reset reset{st};
    sqlite3_bind_int(st, 1, s.game);
    sqlite3_bind_int64(st, 2, std::bit_cast<std::int64_t>(s.uid));
    sqlite3_bind_text(st, 3, s.name.data(), static_cast<int>(s.name.size()), SQLITE_STATIC);
    sqlite3_bind_int(st, 4, s.device);
    for (int p = 0; p < kPeriodCount; ++p) sqlite3_bind_int64(st, 5 + p, s.keys[p]);
    sqlite3_bind_int(st, 9, s.val);
    // On any trouble the writer decides, and reports what goes wrong.
    return sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) == 1;
}

std::vector<std::uint64_t> SqliteStore::banned_players() {
    ReaderLease r(*this);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(r->db, "SELECT uid FROM banned", -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("banned: ") + sqlite3_errmsg(r->db));
    std::vector<std::uint64_t> out;
    int rc = 0;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        out.push_back(std::bit_cast<std::uint64_t>(sqlite3_column_int64(st, 0)));
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) throw std::runtime_error(std::string("banned: ") + sqlite3_errmsg(r->db));
    return out;
}

void SqliteStore::subscribe(ChangeHandler on_change) {
    std::lock_guard lock(mu_);
    on_change_ = std::move(on_change);
}

// Another process committed (the operator's commands): the counts may be wrong, and so may everything
// cached. Called with the writer's lock held; true when the file changed.
bool SqliteStore::changed_outside() {
    Reset reset{data_version_};
    if (sqlite3_step(data_version_) != SQLITE_ROW) return false;
    const std::int64_t v = sqlite3_column_int64(data_version_, 0);
    const bool changed = last_data_version_ >= 0 && v != last_data_version_;
    last_data_version_ = v;
    if (changed) {
        forget_all_known();
        try {
            load_counts();
        } catch (const std::exception& e) {
            // Kept as they were; the places may be off by the other process's change until the next.
            std::cerr << "vomble-records: " << path_ << ": counting the scores again: " << e.what()
                      << std::endl;
        }
    }
    return changed;
}

void SqliteStore::tell_if_changed_outside() {
    ChangeHandler tell;
    {
        std::lock_guard lock(mu_);
        if (!changed_outside() || !on_change_) return;
        tell = on_change_;
    }
    tell(0, kAllPeriods);
}

std::optional<bool> SqliteStore::known_player(int game, std::uint64_t uid) {
    ReaderLease r(*this);
    Reset reset{r->known};
    sqlite3_bind_int(r->known, 1, game);
    sqlite3_bind_int64(r->known, 2, std::bit_cast<std::int64_t>(uid));
    const int rc = sqlite3_step(r->known);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw std::runtime_error(std::string("player: ") + sqlite3_errmsg(r->db));
}

std::vector<std::string> SqliteStore::round_ids(int game, Period period, std::int64_t key,
                                                const std::vector<RankEntry>& entries) {
    std::vector<std::string> ids(entries.size());
    ReaderLease r(*this);
    sqlite3_stmt* st = r->round_id;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Reset reset{st};
        sqlite3_bind_int(st, 1, game);
        sqlite3_bind_int64(st, 2, std::bit_cast<std::int64_t>(entries[i].uid));
        sqlite3_bind_int(st, 3, period);
        sqlite3_bind_int64(st, 4, key);
        sqlite3_bind_int(st, 5, entries[i].val);
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            ids[i].assign(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                          static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
        } else if (rc != SQLITE_DONE) {
            throw std::runtime_error(std::string("round_ref: ") + sqlite3_errmsg(r->db));
        }
    }
    return ids;
}

std::optional<StoredRound> SqliteStore::find_round(const std::string& id) {
    ReaderLease r(*this);
    sqlite3_stmt* st = r->find_round;
    Reset reset{st};
    sqlite3_bind_text(st, 1, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) throw std::runtime_error(std::string("round: ") + sqlite3_errmsg(r->db));
    StoredRound out;
    out.game = sqlite3_column_int(st, 0);
    out.record.assign(static_cast<const char*>(sqlite3_column_blob(st, 1)),
                      static_cast<std::size_t>(sqlite3_column_bytes(st, 1)));
    out.name.assign(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)),
                    static_cast<std::size_t>(sqlite3_column_bytes(st, 2)));
    return out;
}

// ---- health ----

bool SqliteStore::healthy() {
    std::lock_guard h(health_mu_);
    const std::int64_t now = steady_ms();
    // A good probe stands for a while (a health flood must not become a sync flood); a failed one is
    // tried again at once, so the first check after the trouble ends already says so.
    if (!probe_ok_ || probed_at_ms_ < 0 || now - probed_at_ms_ >= options_.health_interval_ms) {
        probe_ok_ = probe_write();
        probed_at_ms_ = now;
    }
    return probe_ok_;
}

// One small transaction through the writer, synced like a score: it fails where a score would.
bool SqliteStore::probe_write() {
    std::lock_guard lock(mu_);
    auto step = [](sqlite3_stmt* st) {
        Reset r{st};
        return sqlite3_step(st) == SQLITE_DONE;
    };
    if (!step(begin_)) return false;
    sqlite3_bind_int64(probe_, 1, steady_ms());
    const bool ok = step(probe_) && sqlite3_changes(db_) == 1 && step(commit_);
    if (!ok) step(rollback_);
    return ok;
}

// ---- pruning ----

std::int64_t SqliteStore::prune(const PeriodKeys& current) {
    forget_known_outside(current);  // past instances lose their rows; the running ones keep theirs
    std::int64_t deleted = 0;
    for (int game = 0; game <= kMaxGame; ++game) {
        bool any = false;
        for (Period p : {kDay, kWeek, kMonth}) {
            ReaderLease r(*this);
            Reset reset{r->any_old};
            sqlite3_bind_int(r->any_old, 1, game);
            sqlite3_bind_int(r->any_old, 2, p);
            sqlite3_bind_int64(r->any_old, 3, current[p]);
            any = any || sqlite3_step(r->any_old) == SQLITE_ROW;
        }
        if (!any) continue;
        // Small transactions, each taking the writer only briefly, so scores keep flowing. `then` runs
        // once the transaction committed, still holding the writer.
        auto transaction = [&](auto&& body, auto&& then) {
            std::lock_guard lock(mu_);
            Reset b{begin_};
            if (sqlite3_step(begin_) != SQLITE_DONE) fail("prune");
            const bool more = body();
            Reset c{commit_};
            if (sqlite3_step(commit_) != SQLITE_DONE) {
                Reset rb{rollback_};
                sqlite3_step(rollback_);
                fail("prune");
            }
            then();
            return more;
        };
        auto failed = [&] {
            Reset rb{rollback_};
            sqlite3_step(rollback_);
            fail("prune");
        };
        std::int64_t from = INT64_MIN;
        while (transaction(
            [&] {
                std::int64_t to;
                {
                    Reset r{prune_step_};
                    sqlite3_bind_int(prune_step_, 1, game);
                    sqlite3_bind_int64(prune_step_, 2, from);
                    sqlite3_bind_int(prune_step_, 3, options_.prune_batch);
                    if (sqlite3_step(prune_step_) != SQLITE_ROW) failed();
                    if (sqlite3_column_type(prune_step_, 0) == SQLITE_NULL) return false;
                    to = sqlite3_column_int64(prune_step_, 0);
                }
                Reset r{prune_};
                sqlite3_bind_int(prune_, 1, game);
                sqlite3_bind_int64(prune_, 2, from);
                sqlite3_bind_int64(prune_, 3, to);
                for (Period p : {kDay, kWeek, kMonth}) sqlite3_bind_int64(prune_, 4 + p, current[p]);
                if (sqlite3_step(prune_) != SQLITE_DONE) failed();
                deleted += sqlite3_changes(db_);
                Reset rr{prune_refs_};
                sqlite3_bind_int(prune_refs_, 1, game);
                sqlite3_bind_int64(prune_refs_, 2, from);
                sqlite3_bind_int64(prune_refs_, 3, to);
                for (Period p : {kDay, kWeek, kMonth}) sqlite3_bind_int64(prune_refs_, 4 + p, current[p]);
                if (sqlite3_step(prune_refs_) != SQLITE_DONE) failed();
                if (to == INT64_MAX) return false;
                from = to + 1;
                return true;
            },
            [] {})) {
        }
        // The counts of the instances gone.
        transaction(
            [&] {
                try {
                    bump_counted(counts_seq_ + 1);
                } catch (...) {
                    failed();
                }
                return false;
            },
            [&] {
                {
                    std::lock_guard counts(counts_mu_);
                    for (Period p : {kDay, kWeek, kMonth})
                        std::erase_if(boards_, [&](const auto& b) {
                            const auto& [g, period, pkey] = b.first;
                            return g == game && period == p && pkey < current[p];
                        });
                    ++counts_seq_;
                }
                counts_cv_.notify_all();
            });
    }
    prune_unwatched_refs(current);
    // Records of bests that were beaten or pruned.
    std::lock_guard lock(mu_);
    Reset r{prune_rounds_};
    if (sqlite3_step(prune_rounds_) != SQLITE_DONE) fail("prune");
    return deleted;
}

// Of the running instances, only the first places keep their records, and each player's best of all time
// keeps its own. By players, a transaction for each prune_batch refs.
void SqliteStore::prune_unwatched_refs(const PeriodKeys& current) {
    for (int game = 0; game <= kMaxGame; ++game) {
        for (std::int64_t from = INT64_MIN;;) {
            std::lock_guard lock(mu_);
            std::int64_t to;
            {
                Reset r{prune_ref_step_};
                sqlite3_bind_int(prune_ref_step_, 1, game);
                sqlite3_bind_int64(prune_ref_step_, 2, from);
                sqlite3_bind_int(prune_ref_step_, 3, options_.prune_batch);
                if (sqlite3_step(prune_ref_step_) != SQLITE_ROW) fail("prune");
                if (sqlite3_column_type(prune_ref_step_, 0) == SQLITE_NULL) break;
                to = sqlite3_column_int64(prune_ref_step_, 0);
            }
            Reset b{begin_};
            if (sqlite3_step(begin_) != SQLITE_DONE) fail("prune");
            bool ok = true;
            for (Period p : {kDay, kWeek, kMonth}) {
                Reset r{prune_unwatched_refs_};
                sqlite3_bind_int(prune_unwatched_refs_, 1, game);
                sqlite3_bind_int64(prune_unwatched_refs_, 2, from);
                sqlite3_bind_int64(prune_unwatched_refs_, 3, to);
                sqlite3_bind_int(prune_unwatched_refs_, 4, p);
                sqlite3_bind_int64(prune_unwatched_refs_, 5, current[p]);
                sqlite3_bind_int(prune_unwatched_refs_, 6, kWatchedPlaces);
                sqlite3_bind_int64(prune_unwatched_refs_, 7, current[kAll]);
                ok = ok && sqlite3_step(prune_unwatched_refs_) == SQLITE_DONE;
            }
            Reset c{commit_};
            if (!ok || sqlite3_step(commit_) != SQLITE_DONE) {
                Reset rb{rollback_};
                sqlite3_step(rollback_);
                fail("prune");
            }
            if (to == INT64_MAX) break;
            from = to + 1;
        }
    }
}

// ---- checkpoints ----

int SqliteStore::on_wal_commit(void* self, sqlite3*, const char*, int pages) {
    auto* store = static_cast<SqliteStore*>(self);
    store->wal_pages_.store(pages, std::memory_order_relaxed);
    if (pages - store->wal_copied_.load(std::memory_order_relaxed) >= store->options_.checkpoint_pages ||
        pages < store->wal_copied_.load(std::memory_order_relaxed))
        store->checkpoint_cv_.notify_one();
    return SQLITE_OK;
}

// PASSIVE never waits for the writer or readers: it copies the frames committed so far while new ones
// are appended. The WAL only starts over from its beginning when a commit finds every frame copied and no
// reader still in it, which under a steady stream of commits never happens by itself; the WAL would grow
// without end, and every page look-up searches all of its index. So once it is past wal_reset_pages, one
// last pass runs while commits wait, and waits for the readers in the WAL (they take milliseconds), so
// that the next commit starts the WAL over.
//
// A pass that copies everything syncs the database file, which writes out every page the earlier passes
// left in the OS cache. Syncing those first, while commits go on, leaves the last pass only the pages of
// the last moments. A large wal_reset_pages makes that rare, and a page written many times in between is
// written to the file once. A sync of scattered pages takes long enough for thousands of frames to come
// meanwhile, so up to 16 rounds of pass and sync run, each with less to write than the one before: with 4,
// the last pass held the commits for 80-160 ms at 1M players, with 16 for 25-100 ms.
void SqliteStore::checkpoint_loop() {
    auto pass = [this](int& log, int& copied) {
        return sqlite3_wal_checkpoint_v2(checkpoint_db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied);
    };
    std::unique_lock lock(checkpoint_mu_);
    for (;;) {
        checkpoint_cv_.wait_for(lock, std::chrono::seconds(1), [this] {
            const int pages = wal_pages_.load(std::memory_order_relaxed);
            const int copied = wal_copied_.load(std::memory_order_relaxed);
            return stopping_ || pages - copied >= options_.checkpoint_pages || pages < copied;
        });
        if (stopping_) break;
        lock.unlock();
        tell_if_changed_outside();
        lock.lock();
        // Fewer frames than copied: the WAL started over, and its frames so far are all new.
        if (wal_pages_ < wal_copied_) wal_copied_ = 0;
        // Woken by the timeout: copy what a quiet spell left over.
        if (wal_pages_ == wal_copied_) continue;
        lock.unlock();
        int log = 0, copied = 0;
        int rc = pass(log, copied);
        if (rc == SQLITE_OK && log >= options_.wal_reset_pages) {
            constexpr int kRounds = 16, kFewFrames = 64;
            for (int i = 0; i < kRounds && rc == SQLITE_OK; ++i) {
                rc = sync_database_file();
                if (rc != SQLITE_OK || wal_pages_.load(std::memory_order_relaxed) - copied <= kFewFrames)
                    break;
                rc = pass(log, copied);
            }
            if (rc == SQLITE_OK) {
                std::lock_guard writer(mu_);
                rc = sqlite3_wal_checkpoint_v2(checkpoint_db_, nullptr, SQLITE_CHECKPOINT_RESTART, &log,
                                               &copied);
            }
        }
        lock.lock();
        if (rc == SQLITE_OK && log >= 0) {
            wal_copied_ = copied;
            // Frames another process committed (the operator's commands) count as written, or the WAL
            // would seem to have started over at every wake-up.
            int pages = wal_pages_.load(std::memory_order_relaxed);
            while (pages < log && !wal_pages_.compare_exchange_weak(pages, log, std::memory_order_relaxed)) {
            }
        } else {
            // Tried again a little later; the commits go on into the WAL meanwhile.
            checkpoint_cv_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping_; });
        }
    }
}

int SqliteStore::sync_database_file() {
    sqlite3_file* file = nullptr;
    const int rc = sqlite3_file_control(checkpoint_db_, "main", SQLITE_FCNTL_FILE_POINTER, &file);
    if (rc != SQLITE_OK || !file || !file->pMethods) return rc == SQLITE_OK ? SQLITE_ERROR : rc;
    return file->pMethods->xSync(file, SQLITE_SYNC_NORMAL);
}

}  // namespace records
