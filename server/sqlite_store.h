// SQLite storage: one connection in WAL mode, every statement prepared once. Concurrent submissions are
// committed together (group commit): one transaction and one sync for all that arrived meanwhile, each
// caller returning only after the commit that holds its score.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace records {

class SqliteStore final : public Store {
  public:
    explicit SqliteStore(const std::string& path);  // throws std::runtime_error when the file cannot be used
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    SubmitResult submit(const Submission& s) override;
    std::vector<RankEntry> top(int game, Period period, std::int64_t key, int limit) override;
    bool healthy() override;

  private:
    struct Pending;
    void writeBatch(const std::vector<Pending*>& batch);
    SubmitResult writeOne(const Submission& s);
    void close();
    void exec(const char* sql);
    sqlite3_stmt* prepare(const char* sql);
    [[noreturn]] void fail(const char* what);

    std::mutex mu_;  // one connection; SQLite serialises writers anyway
    // Submissions waiting for the next commit, and whether one is being written.
    std::mutex queue_mu_;
    std::condition_variable queue_cv_;
    std::vector<Pending*> queue_;
    bool writing_ = false;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
    sqlite3_stmt* upsert_player_ = nullptr;
    sqlite3_stmt* upsert_best_ = nullptr;
    sqlite3_stmt* top_ = nullptr;
    sqlite3_stmt* ping_ = nullptr;
    sqlite3_stmt* savepoint_ = nullptr;
    sqlite3_stmt* release_ = nullptr;
    sqlite3_stmt* rollback_to_ = nullptr;
};

}  // namespace records
