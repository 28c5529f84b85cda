// SQLite storage: one connection in WAL mode, every statement prepared once.
#pragma once

#include <mutex>
#include <string>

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
    void close();
    void exec(const char* sql);
    sqlite3_stmt* prepare(const char* sql);
    [[noreturn]] void fail(const char* what);

    std::mutex mu_;  // one connection; SQLite serialises writers anyway
    sqlite3* db_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
    sqlite3_stmt* upsert_player_ = nullptr;
    sqlite3_stmt* upsert_best_ = nullptr;
    sqlite3_stmt* top_ = nullptr;
    sqlite3_stmt* ping_ = nullptr;
};

}  // namespace records
