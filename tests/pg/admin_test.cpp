// The operator's commands on both stores, each run as its own process beside a running server, which
// must show every change without a restart.
#include <sqlite3.h>

#include <bit>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "pg_cluster.h"
#include "server/child.h"
#include "server/harness.h"
#include "server/periods.h"
#include "server/pg_store.h"
#include "server/sqlite_store.h"

namespace rtest {
namespace {

using namespace std::chrono_literals;

struct AdminRun {
    int code = -1;
    std::string out, err;
};

AdminRun admin(const std::string& db, std::vector<std::string> words) {
    std::vector<std::string> args = {"admin", "--db", db};
    args.insert(args.end(), words.begin(), words.end());
    Child c(args);
    AdminRun r;
    r.out = c.out();
    r.err = c.err();
    r.code = c.wait();
    return r;
}

std::int64_t sql_number(const std::string& db, const std::string& sql) {
    if (db.rfind("postgresql://", 0) == 0) {
        const std::string v = PgCluster::exec_uri(db, sql);
        return v.empty() ? 0 : std::stoll(v);
    }
    sqlite3* conn = nullptr;
    sqlite3_open_v2(db.c_str(), &conn, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(conn, sql.c_str(), -1, &st, nullptr);
    std::int64_t v = -1;
    if (st && sqlite3_step(st) == SQLITE_ROW) v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(conn);
    return v;
}

// Runs one statement of the test's own on either store.
void sql_exec(const std::string& db, const std::string& sql) {
    if (db.rfind("postgresql://", 0) == 0) {
        PgCluster::exec_uri(db, sql);
        return;
    }
    sqlite3* conn = nullptr;
    sqlite3_open_v2(db.c_str(), &conn, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(conn, 5000);
    EXPECT_EQ(sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(conn);
    sqlite3_close(conn);
}

class AdminCommands : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        std::ofstream(dir.file("codes")) << codes_text();
        db = GetParam() == "sqlite" ? dir.file("r.db") : PgCluster::shared().fresh_database();
        server = std::make_unique<Child>(
            std::vector<std::string>{"--listen", "127.0.0.1:0", "--db", db, "--codes", dir.file("codes"),
                                     "--fresh-burst", "0", "--accept-unverified", "--threads", "2"});
        port = server->port();
        ASSERT_GT(port, 0) << server->err();
    }
    int setrec(int game, std::uint64_t uid, int val, const std::string& name) {
        httplib::Client c("127.0.0.1", port);
        auto r = c.Post("/setrec.php", httplib::Params{{"cod", sent(write_code(game))},
                                                       {"uid", std::to_string(uid)},
                                                       {"val", std::to_string(val)},
                                                       {"txt", name + ";0"}});
        return r ? r->status : -1;
    }
    std::string ranking(int game) {
        httplib::Client c("127.0.0.1", port);
        auto r = c.Post("/getrec.php",
                        httplib::Params{{"cod", sent(read_code(game))}, {"qty", "20"}, {"typ", "a"}});
        return r && r->status == 200 ? r->body : "no ranking";
    }
    // The server's all-time board once it shows `want`, or what it showed when 5 s had passed.
    std::string ranking_becomes(int game, const std::string& want) {
        const auto start = std::chrono::steady_clock::now();
        std::string got;
        while ((got = ranking(game)) != want && std::chrono::steady_clock::now() - start < 5s)
            std::this_thread::sleep_for(20ms);
        std::printf(
            "%s: the server showed the change after %.0f ms\n", GetParam().c_str(),
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        return got;
    }
    // Every instance's counts add up to its rows, whatever the commands took away or brought back. A
    // server on SQLite counts in memory: every player's place it tells is the row's place in the file.
    void expect_counts_exact() {
        if (GetParam() == "sqlite") return expect_places_exact();
        for (int period = 0; period < 4; ++period) {
            const std::string in = " WHERE game = 1 AND period = " + std::to_string(period);
            EXPECT_EQ(sql_number(db, "SELECT coalesce(sum(n), 0) FROM val_count" + in + " AND val >= 0"),
                      sql_number(db, "SELECT count(*) FROM best" + in))
                << period;
            EXPECT_EQ(sql_number(db, "SELECT coalesce(sum(n), 0) FROM val_count" + in + " AND val = -1"),
                      sql_number(db, "SELECT count(*) FROM best" + in))
                << period << ": the totals";
            EXPECT_EQ(sql_number(db, "SELECT coalesce(sum(n), 0) FROM slot_count" + in),
                      sql_number(db, "SELECT count(*) FROM best" + in))
                << period;
        }
    }

    void expect_places_exact() {
        const char letters[] = "dwma";
        for (int period = 0; period < 4; ++period) {
            const std::string in = " FROM best WHERE game = 1 AND period = " + std::to_string(period);
            const std::int64_t n = sql_number(db, "SELECT count(*)" + in);
            for (std::int64_t place = 1; place <= n; ++place) {
                const std::int64_t uid = sql_number(
                    db, "SELECT uid" + in + " ORDER BY val DESC, at_ms, uid < 0, uid LIMIT 1 OFFSET " +
                            std::to_string(place - 1));
                const std::int64_t val =
                    sql_number(db, "SELECT val" + in + " AND uid = " + std::to_string(uid));
                httplib::Client c("127.0.0.1", port);
                auto r = c.Post("/getrank.php",
                                httplib::Params{{"cod", sent(read_code(1))},
                                                {"uid", std::to_string(std::bit_cast<std::uint64_t>(uid))},
                                                {"typ", std::string(1, letters[period])}});
                ASSERT_TRUE(r && r->status == 200) << period;
                EXPECT_EQ(r->body.substr(0, r->body.find('\n', 3)),
                          "ok\n" + std::string(1, letters[period]) + "," + std::to_string(place) + "," +
                              std::to_string(n) + "," + std::to_string(val))
                    << period;
            }
        }
    }

    TempDir dir;
    std::string db;
    std::unique_ptr<Child> server;
    int port = 0;
};

TEST_P(AdminCommands, ListHideUnhideDeleteBanResetAndLogWhileTheServerRuns) {
    const std::uint64_t big = 18446744073709551000ULL;  // past 2^63: stored bit for bit
    for (std::uint64_t uid = 1; uid <= 3; ++uid)
        ASSERT_EQ(setrec(1, uid, static_cast<int>(10 * uid), "P" + std::to_string(uid)), 200);
    ASSERT_EQ(setrec(1, big, 40, "Cheat"), 200);
    ASSERT_EQ(setrec(2, big, 5, "Cheat"), 200);
    const std::string all = "ok\na,4\n40,Cheat;0\n30,P3;0\n20,P2;0\n10,P1;0\n";
    ASSERT_EQ(ranking(1), all);
    // Player 3's all-time best with the record of its round, as a verified score leaves it.
    const std::string key = std::to_string(records::period_keys(kNoon)[records::kAll]);
    sql_exec(
        db, "INSERT INTO round_ref(game, period, pkey, uid, val, id) VALUES(1, 3, " + key + ", 3, 30, 'r3')");

    AdminRun r = admin(db, {"list", "1"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "rank\tscore\tuid\tdevice\tname\n1\t40\t" + std::to_string(big) +
                         "\t0\tCheat\n2\t30\t3\t0\tP3\n3\t20\t2\t0\tP2\n4\t10\t1\t0\tP1\n");

    const struct Step {
        std::vector<std::string> command;
        std::string board1;  // game 1's all-time board afterwards
        std::string board2;
    } steps[] = {
        {{"hide", std::to_string(big), "1"}, "ok\na,3\n30,P3;0\n20,P2;0\n10,P1;0\n", "ok\na,1\n5,Cheat;0\n"},
        {{"unhide", std::to_string(big), "1"}, all, "ok\na,1\n5,Cheat;0\n"},
        {{"hide", std::to_string(big)}, "ok\na,3\n30,P3;0\n20,P2;0\n10,P1;0\n", "ok\na,0\n"},
        {{"delete", "3"}, "ok\na,2\n20,P2;0\n10,P1;0\n", "ok\na,0\n"},
        {{"unhide", std::to_string(big)}, "ok\na,3\n40,Cheat;0\n20,P2;0\n10,P1;0\n", "ok\na,1\n5,Cheat;0\n"},
    };
    for (const Step& s : steps) {
        r = admin(db, s.command);
        ASSERT_EQ(r.code, 0) << s.command[0] << ": " << r.err;
        EXPECT_NE(r.err.find("vomble-records admin: " + s.command[0]), std::string::npos) << r.err;
        EXPECT_EQ(ranking_becomes(1, s.board1), s.board1) << s.command[0];
        EXPECT_EQ(ranking(2), s.board2) << s.command[0];
        expect_counts_exact();
    }
    EXPECT_EQ(sql_number(db, "SELECT count(*) FROM round_ref WHERE uid = 3"), 0)
        << "a deleted player's record";
    // A deleted player may play again, as a new player.
    EXPECT_EQ(setrec(1, 3, 1, "Again"), 200);

    // A ban refuses every score of the player until it is lifted.
    ASSERT_EQ(admin(db, {"ban", "2"}).code, 0);
    const auto start = std::chrono::steady_clock::now();
    int status = 200;
    while ((status = setrec(1, 2, 25, "P2")) == 200 && std::chrono::steady_clock::now() - start < 5s)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(status, 403);
    ASSERT_EQ(admin(db, {"unban", "2"}).code, 0);
    const auto unbanned = std::chrono::steady_clock::now();
    while ((status = setrec(1, 2, 26, "P2")) != 200 && std::chrono::steady_clock::now() - unbanned < 5s)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(status, 200);

    ASSERT_EQ(admin(db, {"reset", "1"}).code, 0);
    EXPECT_EQ(ranking_becomes(1, "ok\na,0\n"), "ok\na,0\n");
    EXPECT_EQ(ranking(2), "ok\na,1\n5,Cheat;0\n");
    expect_counts_exact();

    r = admin(db, {"log"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::size_t at = 0;
    for (const char* action : {"hide player", "unhide player", "hide player", "delete player 3",
                               "unhide player", "ban player 2", "unban player 2", "reset game 1"}) {
        at = r.out.find(action, at);
        ASSERT_NE(at, std::string::npos) << action << " missing or out of order in:\n" << r.out;
    }

    // Bad commands say what is wrong and change nothing.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{{"hide", "0"},
                                                                                     {"hide", "x"},
                                                                                     {"list", "1", "q"},
                                                                                     {"reset"},
                                                                                     {"frobnicate"},
                                                                                     {"ban", "1", "2"},
                                                                                     {"log", "x"},
                                                                                     {"log", "0"},
                                                                                     {"log", "-3"}}) {
        r = admin(db, bad);
        EXPECT_EQ(r.code, 2) << bad[0] << ": " << r.err;
        EXPECT_FALSE(r.err.empty()) << bad[0];
    }
}

TEST_P(AdminCommands, BacksUpALiveSqliteFileAndNeverReplacesOne) {
    for (std::uint64_t uid = 1; uid <= 5; ++uid) ASSERT_EQ(setrec(1, uid, static_cast<int>(uid), "B"), 200);
    const std::string copy = dir.file("copy.db");
    AdminRun r = admin(db, {"backup", copy});
    if (GetParam() != "sqlite") {
        EXPECT_EQ(r.code, 2) << r.err;  // PostgreSQL has pg_dump
        return;
    }
    ASSERT_EQ(r.code, 0) << r.err;
    // It holds every player's uid, the key that writes its scores: its owner's alone.
    namespace fs = std::filesystem;
    EXPECT_EQ(static_cast<unsigned>(fs::status(copy).permissions() &
                                    (fs::perms::group_all | fs::perms::others_all)),
              0u);
    EXPECT_EQ(sql_number(copy, "SELECT count(*) FROM player"), 5);
    EXPECT_EQ(sql_number(copy, "SELECT count(*) FROM best"), 20);  // four periods each
    EXPECT_EQ(admin(db, {"backup", copy}).code, 2);
    EXPECT_EQ(setrec(1, 6, 6, "B"), 200);  // the server never stopped
}

// An operator's hide and what the stores do meanwhile, each store opened by the test itself.
class HiddenEntries : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        db = GetParam() == "sqlite" ? dir.file("r.db") : PgCluster::shared().fresh_database();
        reopen();
    }
    // Closed before a command and opened after it, so a store on SQLite reads what the command left.
    void reopen() {
        store.reset();
        if (GetParam() == "sqlite") {
            store = std::make_unique<records::SqliteStore>(db);
        } else {
            store = std::make_unique<records::PgStore>(db);
        }
    }
    void submit(int game, std::uint64_t uid, int val, std::int64_t at, const std::string& round_id = "") {
        records::Submission s;
        s.game = game;
        s.uid = uid;
        s.val = val;
        s.name = "P" + std::to_string(uid);
        s.at_ms = at;
        s.keys = records::period_keys(at);
        s.round_id = round_id;
        s.round = round_id.empty() ? "" : "rec-" + round_id;
        store->submit(s);
    }
    // The player's links in day, week, month and all time at noon: the record's first letter, - for
    // none, x for no entry; a link always finds its record.
    std::string links(int game, std::uint64_t uid) {
        const auto keys = records::period_keys(kNoon);
        std::string out;
        for (records::Period p : {records::kDay, records::kWeek, records::kMonth, records::kAll}) {
            std::vector<records::RankEntry> row;
            for (const auto& e : store->top(game, p, keys[p], 100))
                if (e.uid == uid) row.push_back(e);
            if (row.empty()) {
                out += 'x';
                continue;
            }
            const std::string id = store->round_ids(game, p, keys[p], row)[0];
            out += id.empty() ? '-' : id[0];
            const auto found = id.empty() ? std::nullopt : store->find_round(id);
            EXPECT_TRUE(id.empty() || (found && found->record == "rec-" + id)) << p << ": " << id;
        }
        return out;
    }
    AdminRun command(const std::vector<std::string>& words) {
        store.reset();
        const AdminRun r = admin(db, words);
        EXPECT_EQ(r.code, 0) << words[0] << ": " << r.err;
        reopen();
        return r;
    }

    TempDir dir;
    std::string db;
    std::unique_ptr<records::Store> store;
};

// The day's pruning runs while a player is hidden: unhide brings back every entry with the link to its
// round, the day's first place whose record is not the player's best of all time included.
TEST_P(HiddenEntries, ComeBackWithTheirRecordsAfterThePruning) {
    const std::int64_t may_1st = kNoon - 14 * kDay;  // the same month, an earlier week
    const std::string o(22, 'o'), r(22, 'r'), b(22, 'b');
    submit(1, 7, 90, may_1st, o);
    submit(1, 7, 50, kNoon, r);
    submit(1, 8, 40, kNoon, b);
    ASSERT_EQ(links(1, 7), "rroo");
    command({"hide", "7", "1"});
    EXPECT_EQ(links(1, 7), "xxxx");
    store->prune(records::period_keys(kNoon));
    command({"unhide", "7", "1"});
    EXPECT_EQ(links(1, 7), "rroo") << "the hidden entries' records";
    EXPECT_EQ(links(1, 8), "bbbb");
}

// delete is for good: the entries the player had hidden in that game go too, and a later unhide brings
// back only those of the other games.
TEST_P(HiddenEntries, ADeletedPlayerLeavesNothingHiddenBehind) {
    for (int game : {1, 2}) {
        submit(game, 7, 30, kNoon);
        submit(game, 8, 20, kNoon);
    }
    command({"hide", "7"});
    const AdminRun deleted = command({"delete", "7", "1"});
    EXPECT_NE(deleted.err.find("delete player 7 in game 1 (4 entries)"), std::string::npos) << deleted.err;
    command({"unhide", "7"});
    EXPECT_EQ(links(1, 7), "xxxx") << "a deleted player's entries came back";
    EXPECT_EQ(links(2, 7), "----");
    EXPECT_EQ(links(1, 8), "----");
    EXPECT_EQ(sql_number(db, "SELECT count(*) FROM hidden_best") +
                  sql_number(db, "SELECT count(*) FROM hidden_player"),
              0);
}

INSTANTIATE_TEST_SUITE_P(Stores, HiddenEntries, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

// Instances of a PostgreSQL database whose counts do not add up to their rows.
std::int64_t instances_miscounted(const std::string& uri) {
    return PgCluster::number(uri, R"sql(
SELECT count(*) FROM (SELECT game, period, pkey, count(*) AS c FROM best GROUP BY 1, 2, 3) b
FULL JOIN (SELECT game, period, pkey, sum(n) FILTER (WHERE val >= 0) AS v, sum(n) FILTER (WHERE val = -1) AS t
           FROM val_count GROUP BY 1, 2, 3) v USING (game, period, pkey)
FULL JOIN (SELECT game, period, pkey, sum(n) AS s FROM slot_count GROUP BY 1, 2, 3) s USING (game, period, pkey)
WHERE coalesce(c, 0) <> coalesce(v, 0) OR coalesce(c, 0) <> coalesce(t, 0) OR coalesce(c, 0) <> coalesce(s, 0)
)sql");
}

// Servers write while a command runs. A score of the player in an instance it had no row in, landing
// while hide works (a trigger writes it, counts and all as a score's statement does, once the command
// begins keeping rows aside), is either kept aside or stays on the board, and the counts stay exact.
TEST(HideOnPostgresql, AScoreLandingMeanwhileIsKeptAsideOrStaysAndTheCountsStayExact) {
    const std::string uri = PgCluster::shared().fresh_database();
    {
        records::PgStore store(uri);
        for (std::uint64_t uid : {7, 8}) {
            records::Submission s;
            s.game = 1;
            s.uid = uid;
            s.val = static_cast<std::int32_t>(uid);
            s.name = "P";
            s.at_ms = kNoon;
            s.keys = records::period_keys(kNoon);
            store.submit(s);
        }
    }
    PgCluster::exec_uri(uri, R"sql(
CREATE FUNCTION meanwhile() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF NOT EXISTS(SELECT 1 FROM best WHERE game = 1 AND period = 0 AND pkey = 99999 AND uid = 7) THEN
    INSERT INTO best(game, period, pkey, uid, val, at_ms) VALUES(1, 0, 99999, 7, 31, 0);
    INSERT INTO val_count VALUES(1, 0, 99999, 31, 1), (1, 0, 99999, -1, 1);
    INSERT INTO slot_count VALUES(1, 0, 99999, 31, 0, 1);
  END IF;
  RETURN NULL;
END$$;
CREATE TRIGGER meanwhile AFTER INSERT ON hidden_best FOR EACH STATEMENT EXECUTE FUNCTION meanwhile();
)sql");
    ASSERT_EQ(instances_miscounted(uri), 0);
    const AdminRun r = admin(uri, {"hide", "7", "1"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(PgCluster::number(uri, "SELECT count(*) FROM best WHERE uid = 7") +
                  PgCluster::number(uri, "SELECT count(*) FROM hidden_best WHERE uid = 7"),
              5)
        << "the score that came meanwhile is neither on the board nor kept aside";
    EXPECT_EQ(instances_miscounted(uri), 0);
}

// A SQLite data folder moved to PostgreSQL: every board the same, places included, in slices that a
// second run continues.
TEST(CopyTo, CopiesEveryBoardOfASqliteFileIntoPostgresqlAndResumes) {
    TempDir dir;
    const std::string file = dir.file("r.db");
    const std::string uri = PgCluster::shared().fresh_database();
    const std::uint64_t high = (std::uint64_t{1} << 63) + 5;
    const std::vector<std::uint64_t> uids = {1, 2, 3, 4, 5, 6, 7, high};
    const std::int64_t day2 = kNoon + kDay;
    {
        records::SqliteStore source(file);
        for (int game = 1; game <= 3; ++game) {
            for (std::uint64_t uid : uids) {
                for (std::int64_t at : {kNoon, day2}) {
                    records::Submission sub;
                    sub.game = game;
                    sub.uid = uid;
                    sub.val = static_cast<std::int32_t>((uid * 7 + static_cast<std::uint64_t>(game)) % 50 +
                                                        (at == day2 ? 3 : 0));
                    sub.name = uid == 3 ? "Zo\xC3\xAB {x} \\ \"q\"" : "P" + std::to_string(uid % 100);
                    sub.device = static_cast<int>(uid % 3);
                    sub.at_ms = at;
                    sub.keys = records::period_keys(at);
                    // Verified rounds of a few players, their records with bytes text cannot hold; uid 5's
                    // later best is unverified, so its record names the day of noon alone.
                    if ((game < 3 && (uid % 2 == 1 || uid == high) && (at == kNoon || uid != 5)) ||
                        (game == 3 && uid == 7)) {
                        sub.round_id = "r" + std::to_string(game) + "-" + std::to_string(uid % 100) + "-" +
                                       std::to_string(at);
                        sub.round = std::string("\0\xFF\n", 3) + sub.round_id + std::string(1, '\0');
                    }
                    source.submit(sub);
                }
            }
        }
    }
    // An operator's hidden entries are kept aside, to be brought back after the move as well; the last
    // player of the file, hidden, is no player the batches reach, but its records go along.
    ASSERT_EQ(admin(file, {"hide", "2", "1"}).code, 0);
    ASSERT_EQ(admin(file, {"hide", "7", "3"}).code, 0);
    const AdminRun log_before = admin(file, {"log", "100"});
    ASSERT_EQ(log_before.code, 0) << log_before.err;
    auto copy = [&](std::vector<std::string> more) {
        std::vector<std::string> args = {"--db", file, "--copy-to", uri, "--copy-batch", "3"};
        args.insert(args.end(), more.begin(), more.end());
        Child c(args);
        const std::string err = c.err();
        return std::pair{c.wait(), err};
    };
    auto [code, err] = copy({"--copy-batches", "2"});
    EXPECT_EQ(code, 3) << err;
    EXPECT_EQ(PgCluster::number(uri, "SELECT count(*) FROM player"), 6);  // two slices of three
    std::tie(code, err) = copy({});
    EXPECT_EQ(code, 0) << err;
    EXPECT_NE(err.find("resuming"), std::string::npos) << err;

    auto source_ptr = std::make_unique<records::SqliteStore>(file);
    records::SqliteStore& source = *source_ptr;
    records::PgStore target(uri);
    EXPECT_EQ(PgCluster::number(uri, "SELECT count(*) FROM round"),
              sql_number(file, "SELECT count(*) FROM round"));
    EXPECT_EQ(PgCluster::number(uri, "SELECT count(*) FROM round_ref"),
              sql_number(file, "SELECT count(*) FROM round_ref"));
    int linked = 0;
    for (int game = 1; game <= 3; ++game) {
        for (std::int64_t at : {kNoon, day2}) {
            const auto keys = records::period_keys(at);
            for (records::Period p : {records::kDay, records::kWeek, records::kMonth, records::kAll}) {
                const auto a = source.top(game, p, keys[p], 100), b = target.top(game, p, keys[p], 100);
                ASSERT_EQ(a.size(), b.size()) << game << " " << p;
                for (std::size_t i = 0; i < a.size(); ++i) {
                    EXPECT_EQ(std::tie(a[i].val, a[i].name, a[i].device, a[i].uid, a[i].at_ms),
                              std::tie(b[i].val, b[i].name, b[i].device, b[i].uid, b[i].at_ms))
                        << game << " " << p << " " << i;
                }
                EXPECT_EQ(source.ranked(game, p, keys[p]), target.ranked(game, p, keys[p]));
                // The same rows link the same records, and each serves the same bytes.
                const auto ids = source.round_ids(game, p, keys[p], a);
                EXPECT_EQ(ids, target.round_ids(game, p, keys[p], b)) << game << " " << p;
                for (const std::string& id : ids) {
                    if (id.empty()) continue;
                    ++linked;
                    const auto x = source.find_round(id), y = target.find_round(id);
                    ASSERT_TRUE(x && y) << id;
                    EXPECT_EQ(std::tie(x->game, x->name, x->record), std::tie(y->game, y->name, y->record))
                        << id;
                }
                for (std::uint64_t uid : uids) {
                    const auto x = source.standing(game, p, keys[p], uid),
                               y = target.standing(game, p, keys[p], uid);
                    ASSERT_EQ(x.has_value(), y.has_value());
                    if (x) {
                        EXPECT_EQ(std::tie(x->rank, x->ranked, x->val), std::tie(y->rank, y->ranked, y->val));
                    }
                }
            }
        }
    }
    EXPECT_GT(linked, 20);
    for (const char* table : {"hidden_best", "hidden_player"}) {
        const std::string count = std::string("SELECT count(*) FROM ") + table;
        EXPECT_GT(sql_number(file, count), 0) << table;
        EXPECT_EQ(PgCluster::number(uri, count), sql_number(file, count)) << table;
    }
    const auto all_time = records::period_keys(day2)[records::kAll];
    EXPECT_FALSE(target.standing(1, records::kAll, all_time, 2));
    const AdminRun back = admin(uri, {"unhide", "2", "1"});
    EXPECT_EQ(back.code, 0) << back.err;
    EXPECT_TRUE(target.standing(1, records::kAll, all_time, 2));
    EXPECT_EQ(admin(uri, {"unhide", "7", "3"}).code, 0);
    std::vector<records::RankEntry> seventh;
    for (const auto& e : target.top(3, records::kAll, all_time, 100))
        if (e.uid == 7) seventh.push_back(e);
    ASSERT_EQ(seventh.size(), 1u);
    EXPECT_EQ(target.round_ids(3, records::kAll, all_time, seventh)[0], "r3-7-" + std::to_string(day2));
    // The operators' log goes along, its times kept, before the copy's own line.
    const AdminRun log_after = admin(uri, {"log", "100"});
    ASSERT_EQ(log_after.code, 0) << log_after.err;
    EXPECT_EQ(log_after.out.substr(0, log_before.out.size()), log_before.out);
    EXPECT_NE(log_after.out.find("copy from " + file, log_before.out.size()), std::string::npos)
        << log_after.out;
    // Never from a file a server (here: a store) writes to, and never twice into the same database.
    std::tie(code, err) = copy({});
    EXPECT_EQ(code, 1);
    EXPECT_NE(err.find("stop it first"), std::string::npos) << err;
    source_ptr.reset();
    std::tie(code, err) = copy({});
    EXPECT_EQ(code, 1);
    EXPECT_NE(err.find("already holds scores"), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Stores, AdminCommands, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace rtest
