// Test harness: a real record server on a loopback ephemeral port with a SQLite file in a temp dir and a
// clock the test moves by hand.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "server/codes.h"
#include "server/records_server.h"
#include "server/sqlite_store.h"

namespace rtest {

// Runs the record server inside the test process, so a test can both talk to it over HTTP and look
// behind it. Server feeds codes_text() to the server, gives it a store on a file in its own
// TempDir and a clock that reads `now`, then runs it on a second thread. Requests go out through
// post() and getrec() with codes passed through sent(), while db_int() reads the same database
// file directly. A stop() followed by start() opens the same file again, so a test can restart the
// server over its data; the port may differ afterwards.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string t = (std::filesystem::temp_directory_path() / "vomble-records-XXXXXX").string();
        // mkdtemp overwrites the six X's in place, so it needs the mutable buffer of `t`; the path
        // takes its copy before `t` goes.
        path = mkdtemp(t.data());
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string file(const std::string& name) const { return (path / name).string(); }
};

// Stored codes of games 1 to 3, and the adjustment the game client applies before sending one.
inline std::string read_code(int game) {
    return "ReadCode0000000" + std::to_string(game);
}
inline std::string write_code(int game) {
    return "WriteCod0000000" + std::to_string(game);
}
// Works on its own copy, which needs at least 13 characters. write_code(1) is "WriteCod00000001":
// index 12 goes from '0' to '1' and index 5 from 'C' to 'B', giving "WriteBod00001001".
inline std::string sent(std::string code) {
    code[12] = static_cast<char>(code[12] + 1);
    code[5] = static_cast<char>(code[5] - 1);
    return code;
}
// One line per game, read code before write code, such as "1 ReadCode00000001 WriteCod00000001".
inline std::string codes_text() {
    std::string t = "# test codes\n";
    for (int g = 1; g <= 3; ++g) t += std::to_string(g) + " " + read_code(g) + " " + write_code(g) + "\n";
    return t;
}

// 2024-05-15 12:00:00 UTC, a Wednesday.
inline constexpr std::int64_t kNoon = 1715774400000;
inline constexpr std::int64_t kHour = 3600000;
inline constexpr std::int64_t kDay = 24 * kHour;

// Port 0 lets the system choose, so servers of parallel tests do not collide. The zero rates let a
// test post dozens of records from one address; a test of the limits sets its own rates on the
// returned copy.
inline records::Settings test_settings() {
    records::Settings s;
    s.host = "127.0.0.1";
    s.port = 0;
    s.rate_addr_per_minute = 0;
    s.rate_uid_per_minute = 0;
    s.fresh_burst = 0;
    s.threads = 4;
    s.accept_unverified = true;  // these servers speak the protocol of clients without records
    return s;
}

using StoreFactory = std::function<std::unique_ptr<records::Store>(const std::string& db)>;

class Server {
  public:
    // `dir` and `now` have their initial values before this body runs, which start() relies on. An
    // empty factory means a plain SqliteStore.
    explicit Server(records::Settings settings = test_settings(), StoreFactory make_store = {})
        : settings_(std::move(settings)), make_store_(std::move(make_store)) {
        start();
    }
    ~Server() { stop(); }

    // Call it again only after stop(): assigning to a thread_ that is still joinable ends the
    // process. Settings and factory are kept as members so that a restart uses the same ones.
    void start() {
        auto codes = records::AccessCodes::parse(codes_text(), "test codes");
        server_ = std::make_unique<records::RecordServer>(
            settings_, std::move(codes),
            make_store_ ? make_store_(db()) : std::make_unique<records::SqliteStore>(db()),
            [this] { return now.load(); });
        // Binding happens on the caller's thread, so port_ holds the real port before a client is
        // built from it.
        port_ = server_->bind();
        thread_ = std::thread([this] { server_->run(); });
    }
    // The order matters: run() must return and its thread be joined before the object it runs on
    // is destroyed. A second call finds server_ null and does nothing, so the destructor may
    // follow a stop() made by the test.
    void stop() {
        if (!server_) return;
        server_->stop();
        thread_.join();
        server_.reset();
    }

    std::unique_ptr<httplib::Client> client() const {
        auto c = std::make_unique<httplib::Client>("127.0.0.1", port_);
        c->set_connection_timeout(5);
        c->set_read_timeout(5);
        return c;
    }

    int post(const std::string& path, const httplib::Params& fields) const {
        auto r = client()->Post(path.c_str(), fields);
        return r ? r->status : -1;
    }
    int setrec(int game, std::uint64_t uid, std::int64_t val, const std::string& txt) const {
        return post("/setrec.php", {{"cod", sent(write_code(game))},
                                    {"uid", std::to_string(uid)},
                                    {"val", std::to_string(val)},
                                    {"txt", txt}});
    }
    // The reply body, or "HTTP <status>" when it is not a 200.
    std::string getrec(int game, int qty = 20, const std::string& typ = "dwma") const {
        auto r = client()->Post(
            "/getrec.php",
            httplib::Params{{"cod", sent(read_code(game))}, {"qty", std::to_string(qty)}, {"typ", typ}});
        if (!r) return "no reply";
        return r->status == 200 ? r->body : "HTTP " + std::to_string(r->status);
    }

    // A number from the database file itself, read through a connection of the test's own.
    std::int64_t db_int(const std::string& sql) const {
        // The result stays -1 when the query fails or has no row. An SQL NULL reads as 0, so
        // max(val) over an empty table gives 0, not -1.
        sqlite3* conn = nullptr;
        EXPECT_EQ(sqlite3_open_v2(db().c_str(), &conn, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(conn, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(conn);
        std::int64_t v = -1;
        if (st && sqlite3_step(st) == SQLITE_ROW) v = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        sqlite3_close(conn);
        return v;
    }
    std::int64_t rows() const {
        return db_int("SELECT (SELECT count(*) FROM best) + (SELECT count(*) FROM player)");
    }

    std::string db() const { return dir.file("records.db"); }
    // Valid only while the server runs; do not keep the reference across stop(), which destroys
    // the object.
    records::RecordServer& records() { return *server_; }
    int port() const { return port_; }

    // Declared first, hence destroyed last: the directory is removed after the server and its
    // store are gone.
    TempDir dir;
    // Milliseconds since the epoch. Atomic because the server reads it from its own thread while
    // the test moves it.
    std::atomic<std::int64_t> now{kNoon};

  private:
    records::Settings settings_;
    StoreFactory make_store_;
    std::unique_ptr<records::RecordServer> server_;
    std::thread thread_;
    int port_ = 0;
};

// Counts the queries that reach the database, to see the ranking cache at work.
class CountingStore : public records::Store {
  public:
    // The counter stays with the caller because the server owns the store; it must outlive the
    // store.
    CountingStore(const std::string& db, std::atomic<int>& tops) : inner_(db), tops_(tops) {}
    records::SubmitResult submit(const records::Submission& s) override { return inner_.submit(s); }
    std::vector<records::RankEntry> top(int game, records::Period p, std::int64_t key, int limit) override {
        ++tops_;
        return inner_.top(game, p, key, limit);
    }
    std::optional<records::Standing> standing(int game, records::Period p, std::int64_t key,
                                              std::uint64_t uid) override {
        return inner_.standing(game, p, key, uid);
    }
    std::int64_t ranked(int game, records::Period p, std::int64_t key) override {
        return inner_.ranked(game, p, key);
    }
    std::vector<records::RankEntry> page(int game, records::Period p, std::int64_t key, std::int64_t offset,
                                         int limit) override {
        return inner_.page(game, p, key, offset, limit);
    }
    bool healthy() override { return inner_.healthy(); }

  private:
    records::SqliteStore inner_;
    std::atomic<int>& tops_;
};

}  // namespace rtest
