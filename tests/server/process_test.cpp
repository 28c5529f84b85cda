// The server as a process: restarts, kill -9, SIGTERM, the command line and the codes-file generator.
#include <sys/stat.h>

#include <fstream>

#include "child.h"
#include "harness.h"
#include "raw_client.h"

namespace rtest {
namespace {

// Most tests here run the program as a child process and judge it from outside, by its HTTP
// replies, exit code, messages and the files it leaves. They write a codes file, start a Child on
// port 0, ask it for the real port, post scores, then send a signal and wait for the exit code.
// Where the database is inspected directly, that happens after the process has ended. The stream
// is closed when the statement ends, so the text is written out before a child starts.
void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// Returns -1 when no reply arrives, so a refused or broken connection fails a comparison with 200
// instead of crashing the test. Each call uses its own client, so no connection is carried over to
// the next post.
int post(int port, const std::string& path, const httplib::Params& fields) {
    httplib::Client c("127.0.0.1", port);
    auto r = c.Post(path.c_str(), fields);
    return r ? r->status : -1;
}

// The form fields of a score for game 1. Callers pass the same number as uid and value, which
// makes the expected totals easy to work out.
httplib::Params score(std::uint64_t uid, std::int64_t val) {
    return {{"cod", sent(write_code(1))},
            {"uid", std::to_string(uid)},
            {"val", std::to_string(val)},
            {"txt", "P;0"}};
}

TEST(Process, RestartKeepsEverything) {
    Server s;
    for (std::uint64_t uid = 1; uid <= 5; ++uid) ASSERT_EQ(s.setrec(2, uid, 5 * uid, "P;1"), 200);
    const std::string before = s.getrec(2);
    // Makes sure the list really holds the scores; otherwise two equally empty replies would pass
    // the comparison below. The fifth player has 5 * 5 = 25 and leads.
    ASSERT_NE(before.find("a,5\n25,P;1\n"), std::string::npos) << before;
    s.stop();
    s.start();
    EXPECT_EQ(s.getrec(2), before);
}

TEST(Process, EveryAnsweredScoreSurvivesKillNineAndSigtermStopsCleanly) {
    TempDir dir;
    write_file(dir.file("codes"), codes_text());
    // Both children get the same arguments, so the second opens the database the first one left
    // behind. Port 0 lets the system pick a free port.
    const std::vector<std::string> args = {"--listen",       "127.0.0.1:0", "--db",
                                           dir.file("r.db"), "--codes",     dir.file("codes"),
                                           "--fresh-burst",  "0",           "--accept-unverified"};
    {
        Child c(args);
        const int port = c.port();
        ASSERT_GT(port, 0);
        for (std::uint64_t uid = 1; uid <= 30; ++uid)
            ASSERT_EQ(post(port, "/setrec.php", score(uid, uid)), 200);
        // SIGKILL cannot be caught, so the process gets no chance to write anything out. A score
        // answered with 200 must be stored by then.
        c.signal(SIGKILL);
        // A child ended by a signal is reported as 128 plus the signal number, here 128 + 9 = 137.
        EXPECT_EQ(c.wait(), 128 + SIGKILL);
    }
    {
        Child c(args);
        const int port = c.port();
        ASSERT_GT(port, 0);
        httplib::Client cli("127.0.0.1", port);
        auto r = cli.Post("/getrec.php",
                          httplib::Params{{"cod", sent(read_code(1))}, {"qty", "100"}, {"typ", "a"}});
        ASSERT_TRUE(r);
        // rfind with position 0 tests only the start of the reply: 30 entries, the best one first.
        EXPECT_EQ(r->body.rfind("ok\na,30\n30,P;0\n", 0), 0u) << r->body;
        // One more score just before SIGTERM, so the orderly stop has a fresh write to keep as
        // well.
        ASSERT_EQ(post(port, "/setrec.php", score(31, 31)), 200);
        c.signal(SIGTERM);
        // An exit code of 0 means the server handled SIGTERM itself; being killed by it would give
        // 128 + 15 = 143.
        EXPECT_EQ(c.wait(), 0);
    }
    sqlite3* db = nullptr;
    // Opened read-only, so a missing database is an error here and not a new empty file.
    ASSERT_EQ(sqlite3_open_v2(dir.file("r.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(db, "SELECT count(*), sum(val) FROM best WHERE period = 3", -1, &st, nullptr),
        SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 31);
    // The count alone would miss a changed value. With values 1 to 31 the sum must be 496.
    EXPECT_EQ(sqlite3_column_int(st, 1), 31 * 32 / 2);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

TEST(Process, BadCommandLinesAndCodesFilesExitWithCode2NamingTheCause) {
    TempDir dir;
    const std::string codes = dir.file("codes"), bad = dir.file("bad"), db = dir.file("r.db");
    write_file(codes, codes_text());
    write_file(bad,
               "# ok so far\n1 " + read_code(1) + " " + write_code(1) + "\n2 short " + write_code(2) + "\n");
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* message;
    };
    // What a valid start needs apart from its address. Cases that leave out or replace the
    // database or the codes file spell out their whole command line instead.
    const std::vector<std::string> base = {"--db", db, "--codes", codes, "--accept-unverified"};
    // The extra options go in front, so args[0] in a failure message shows an option of the case
    // itself where one was added.
    auto plus = [&](std::vector<std::string> extra) {
        extra.insert(extra.end(), base.begin(), base.end());
        return extra;
    };
    // Code 2 stands for a bad command line or codes file. The one case with code 1 has valid
    // options, but its database lies in a directory that does not exist. Where an option is
    // missing, the message must name the missing one, as with --tls-key when only --tls-cert is
    // given.
    const Case cases[] = {
        {{"--bogus"}, 2, "'--bogus'"},
        {plus({"--listen", "127.0.0.1"}), 2, "--listen"},
        {plus({"--listen", "127.0.0.1:70000"}), 2, "--listen"},
        {plus({"--listen", "0.0.0.0:0"}), 2, "loopback"},
        {plus({"--listen", "127.0.0.1:0", "--rate-uid", "-1"}), 2, "--rate-uid"},
        {plus({"--listen", "127.0.0.1:0", "--threads", "x"}), 2, "--threads"},
        {plus({"--listen", "127.0.0.1:0", "--trust-proxy", "nginx.local"}), 2, "--trust-proxy"},
        {{"--listen", "127.0.0.1:0", "--db", "postgresql://u:s3cr3t@db/x", "--codes", codes}, 2, "password"},
        {plus({"--listen", "127.0.0.1:0", "--base", "rec"}), 2, "--base"},
        {plus({"--listen", "127.0.0.1:0", "--tls-cert", codes}), 2, "--tls-key"},
        {{"--listen", "127.0.0.1:0", "--db", db}, 2, "--codes"},
        {{"--listen", "127.0.0.1:0", "--db", db, "--codes", bad}, 2, "line 3"},
        {{"--listen", "127.0.0.1:0", "--db", db, "--codes", dir.file("missing")}, 2, "missing"},
        {{"--listen", "127.0.0.1:0", "--db", dir.file("no/such/dir/r.db"), "--codes", codes,
          "--accept-unverified"},
         1,
         "r.db"},
        // Meant for PostgreSQL, never a SQLite file named after it.
        {{"--listen", "127.0.0.1:0", "--db", "host=db dbname=vomble password=s3cr3t", "--codes", codes},
         2,
         "postgresql://"},
        {{"--listen", "127.0.0.1:0", "--db", " dbname = vomble", "--codes", codes}, 2, "postgresql://"},
        {{"--listen", "127.0.0.1:0", "--db", "postgresql:/db/vomble", "--codes", codes}, 2, "postgresql://"},
        {{"--listen", "127.0.0.1:0", "--db", "Postgres:db", "--codes", codes}, 2, "postgresql://"},
    };
    for (const Case& c : cases) {
        Child child(c.args);
        const std::string err = child.err();
        EXPECT_EQ(child.wait(), c.code) << c.args[0] << " " << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // Checked for every case, because a message that quotes the rejected database argument
        // would put its password into logs.
        EXPECT_EQ(err.find("s3cr3t"), std::string::npos) << "a password in a message: " << err;
    }
    // None of them left a file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 2) << "files: codes, bad";
    for (const char* opt : {"--help", "--version"}) {
        Child child({opt});
        EXPECT_NE(child.out().find("vomble-records"), std::string::npos) << opt;
        EXPECT_EQ(child.wait(), 0) << opt;
    }
}

TEST(Process, MakeCodesWritesAPrivateFileOnceWithDistinctRandomCodes) {
    TempDir dir;
    const std::string a = dir.file("a"), b = dir.file("b");
    // Two files from two runs, so their codes can be compared with each other.
    for (const std::string& f : {a, b}) {
        Child c({"--make-codes", f});
        EXPECT_EQ(c.wait(), 0);
    }
    struct stat st {};
    ASSERT_EQ(stat(a.c_str(), &st), 0);
    // The mask keeps only the permission bits. The file holds access codes, so nobody but its
    // owner may read it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Loading the files also shows that the generator writes what the server's own parser accepts.
    const auto codes_a = records::AccessCodes::load(a), codes_b = records::AccessCodes::load(b);
    // Ten entries with 1 as the lowest and 10 as the highest key leave no room for a gap.
    ASSERT_EQ(codes_a.games().size(), 10u);
    EXPECT_EQ(codes_a.games().begin()->first, 1);
    EXPECT_EQ(codes_a.games().rbegin()->first, 10);
    EXPECT_NE(codes_a.games().at(1).read, codes_b.games().at(1).read);

    Child again({"--make-codes", a});  // an existing file is never replaced
    EXPECT_EQ(again.wait(), 0);
    // The second run also exits with 0, so only the unchanged code shows that the file was left
    // alone.
    EXPECT_EQ(records::AccessCodes::load(a).games().at(1).write, codes_a.games().at(1).write);
}

TEST(Process, ATakenPortStopsTheServerWithExit1AndTheFirstKeepsEveryScore) {
    TempDir dir;
    write_file(dir.file("codes"), codes_text());
    Child first({"--listen", "127.0.0.1:0", "--db", dir.file("a.db"), "--codes", dir.file("codes"),
                 "--fresh-burst", "0", "--accept-unverified"});
    const int port = first.port();
    ASSERT_GT(port, 0);
    // Taken by another vomble-records, and by a listener that is not one.
    const int other = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so bind picks a free one, and getsockname below is needed to learn
    // which.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(other, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(other, 4), 0);
    socklen_t len = sizeof addr;
    getsockname(other, reinterpret_cast<sockaddr*>(&addr), &len);
    // The address holds its port in network byte order, so ntohs has to convert it before it can
    // go on a command line.
    for (const int taken : {port, static_cast<int>(ntohs(addr.sin_port))}) {
        // A database of its own, so the start cannot fail over the file the first server has open.
        Child second({"--listen", "127.0.0.1:" + std::to_string(taken), "--db", dir.file("b.db"), "--codes",
                      dir.file("codes"), "--accept-unverified"});
        const std::string err = second.err();
        EXPECT_EQ(second.wait(), 1) << err;
        EXPECT_NE(err.find("cannot listen on 127.0.0.1:" + std::to_string(taken)), std::string::npos) << err;
        EXPECT_NE(err.find("in use"), std::string::npos) << err;
    }
    close(other);
    // Posted only after both failed starts, to show that the first server still answers and
    // stores.
    for (std::uint64_t uid = 1; uid <= 40; ++uid) ASSERT_EQ(post(port, "/setrec.php", score(uid, uid)), 200);
    first.signal(SIGTERM);
    EXPECT_EQ(first.wait(), 0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(dir.file("a.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM player", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 40);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

TEST(Process, SigtermWithSlowClientsStopsListeningAtOnceAndExitsWithinFiveSeconds) {
    TempDir dir;
    write_file(dir.file("codes"), codes_text());
    Child c({"--listen", "127.0.0.1:0", "--db", dir.file("r.db"), "--codes", dir.file("codes"),
             "--accept-unverified"});
    const int port = c.port();
    ASSERT_GT(port, 0);
    // Keeps all 100 connections open until the end, so the server has to stop with them in place.
    std::vector<int> slow;
    for (int i = 0; i < 50; ++i) {  // heads under way, never finished
        slow.push_back(connect_from(port));
        // The text breaks off inside a header name, so the server is still waiting for the rest of
        // the head when the signal comes.
        ASSERT_TRUE(send_all(slow.back(), "POST /setrec.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-"));
    }
    for (int i = 0; i < 50; ++i) {  // answered and kept open
        slow.push_back(connect_from(port));
        ASSERT_TRUE(send_all(slow.back(), "GET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
        // Reading the reply proves that the server has taken this connection and finished its
        // request before the signal.
        ASSERT_EQ(status_of(read_reply(slow.back())), 200);
    }
    c.signal(SIGTERM);
    const auto signalled = std::chrono::steady_clock::now();
    bool refused = false;
    // The listener may take a moment to close, so new connections are tried until one is refused
    // or a second has passed.
    while (!refused && std::chrono::steady_clock::now() - signalled < std::chrono::seconds(1)) {
        const int fd = connect_from(port);
        refused = fd < 0;
        // A probe that still got through is closed at once, so it does not become one more slow
        // client.
        if (fd >= 0) close(fd);
    }
    EXPECT_TRUE(refused) << "still accepting a second after SIGTERM";
    EXPECT_EQ(c.wait_for(5000), 0) << "not ended within 5 s of SIGTERM";
    for (int fd : slow) {
        // Checked before the test closes its own end, so the close that is seen comes from the
        // server's side.
        EXPECT_TRUE(closed_within(fd, 100));
        close(fd);
    }
}

}  // namespace
}  // namespace rtest
