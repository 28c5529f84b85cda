// The WAL write buffer under SQLite itself: transactions larger than the buffer, a page cache small
// enough that SQLite spills frames, reads them back and rewrites them before the commit, and another
// connection reading each commit while the writer stays open.
#include "wal_write_buffer.h"

#include <sqlite3.h>

#include <string>

#include "harness.h"

namespace rtest {
namespace {

struct Conn {
    sqlite3* db = nullptr;
    Conn(const std::string& path, const char* vfs) {
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs),
                  SQLITE_OK);
    }
    ~Conn() { sqlite3_close(db); }
    void exec(const std::string& sql) {
        char* err = nullptr;
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    }
    std::string text(const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        std::string out = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0)
                              ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0))
                              : "(none)";
        sqlite3_finalize(st);
        return out;
    }
};

TEST(WalWriteBuffer, EveryCommitIsWholeForAnotherConnectionAndAfterAReopen) {
    TempDir dir;
    const std::string path = (dir.path / "w.db").string();
    ASSERT_NE(records::wal_write_buffer_vfs(), nullptr);
    {
        Conn writer(path, records::wal_write_buffer_vfs());
        writer.exec(
            "PRAGMA page_size = 1024; PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;"
            "PRAGMA cache_size = 8; PRAGMA wal_autocheckpoint = 0;"
            "CREATE TABLE t(k INTEGER PRIMARY KEY, v BLOB NOT NULL)");
        Conn reader(path, nullptr);
        // 1: about 2.5 MiB of pages in one commit (more than the buffer holds).
        // 2: the same rows rewritten several times in one transaction through a cache of 8 pages: SQLite
        //    writes frames before the commit, reads them back and writes them again in place.
        // 3: a small commit after them.
        const char* const steps[] = {
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
            "INSERT INTO t SELECT i, randomblob(1200) FROM n",
            "UPDATE t SET v = randomblob(300) WHERE k % 3 = 0; UPDATE t SET v = randomblob(301) WHERE k % 3 "
            "= 0;"
            "UPDATE t SET v = randomblob(302) WHERE k % 6 = 0",
            "INSERT INTO t VALUES(5000, x'ff')",
        };
        for (const char* sql : steps) {
            writer.exec(std::string("BEGIN; ") + sql + "; COMMIT");
            // Where given bytes first appear in every row: any stale or missing page changes it.
            const std::string sum =
                "SELECT count(*) || ' ' || sum(length(v)) || ' ' || sum(instr(v, x'01')) || "
                "' ' || sum(instr(v, x'7f')) FROM t";
            const std::string seen = reader.text(sum);  // before the writer reads anything again
            EXPECT_EQ(seen, writer.text(sum)) << sql;
        }
        EXPECT_EQ(reader.text("PRAGMA integrity_check"), "ok");
    }
    Conn again(path, nullptr);
    EXPECT_EQ(again.text("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(
        again.text("SELECT count(*) || ' ' || sum(length(v) = 302) || ' ' || sum(length(v) = 301) FROM t"),
        "2001 333 333");
}

}  // namespace
}  // namespace rtest
