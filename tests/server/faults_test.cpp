// The server under faults: kill -9 in the middle of a burst, a disk that fills up, a thousand malformed
// requests, and bad start-up input that must leave every file alone.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <vector>

#include "child.h"
#include "harness.h"
#include "raw_client.h"
#include "server/cli.h"

namespace rtest {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// ---- a forked server whose pid the test holds (to kill it or to shrink its file-size limit) ----

class ServerProcess {
  public:
    explicit ServerProcess(const std::vector<std::string>& args, const std::string& log) {
        int out[2];
        if (pipe(out) != 0) return;
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            // A write past RLIMIT_FSIZE must fail like a full disk (EFBIG) instead of killing the process.
            signal(SIGXFSZ, SIG_IGN);
            const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            dup2(out[1], 1);
            dup2(err, 2);
            close(out[0]);
            const int rc = records::records_main(args);
            std::fflush(nullptr);
            _exit(rc);
        }
        close(out[1]);
        out_ = out[0];
        port_ = read_port();
    }
    ~ServerProcess() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            wait();
        }
        if (out_ >= 0) close(out_);
    }
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    void signal_it(int sig) { kill(pid_, sig); }
    bool alive() {
        int status = 0;
        return !reaped_ && waitpid(pid_, &status, WNOHANG) == 0;
    }
    int wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

  private:
    // The "listening 127.0.0.1:PORT" line, polled for at most 10 s while the child starts.
    int read_port() {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char c;
            if (read(out_, &c, 1) != 1 || c == '\n') break;
            line += c;
        }
        if (line.rfind("listening 127.0.0.1:", 0) != 0) return -1;
        return std::stoi(line.substr(line.rfind(':') + 1));
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int port_ = -1;
    bool reaped_ = false;
};

std::vector<std::string> server_args(const TempDir& dir) {
    return {"--listen",
            "127.0.0.1:0",
            "--db",
            dir.file("r.db"),
            "--codes",
            dir.file("codes"),
            "--threads",
            "8",
            "--rate-addr",
            "0",
            "--rate-uid",
            "0",
            "--fresh-burst",
            "0",
            "--accept-unverified"};
}

httplib::Params score(int game, std::uint64_t uid, std::int64_t val, const std::string& name = "P") {
    return {{"cod", sent(write_code(game))},
            {"uid", std::to_string(uid)},
            {"val", std::to_string(val)},
            {"txt", name + ";0"}};
}

// uid -> all-time best of game 1, read from the file through a connection of the test's own.
std::map<std::uint64_t, std::int64_t> stored_bests(const std::string& db) {
    std::map<std::uint64_t, std::int64_t> out;
    sqlite3* conn = nullptr;
    EXPECT_EQ(sqlite3_open_v2(db.c_str(), &conn, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(
        sqlite3_prepare_v2(conn, "SELECT uid, val FROM best WHERE game = 1 AND period = 3", -1, &st, nullptr),
        SQLITE_OK);
    while (st && sqlite3_step(st) == SQLITE_ROW)
        out[static_cast<std::uint64_t>(sqlite3_column_int64(st, 0))] = sqlite3_column_int64(st, 1);
    sqlite3_finalize(st);
    sqlite3_close(conn);
    return out;
}

// ---- kill -9 during a burst ----

TEST(Faults, KillNineInTheMiddleOfABurstLosesNoAnsweredScore) {
    TempDir dir;
    write_file(dir.file("codes"), codes_text());
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    constexpr int kRounds = 3, kThreads = 4, kBurst = 300;
    std::map<std::uint64_t, std::int64_t> answered;  // every score that got its 200

    for (int round = 0; round < kRounds; ++round) {
        ServerProcess server(server_args(dir), dir.file("log"));
        ASSERT_GT(server.port(), 0);
        // The kill comes once this many answers are in, while the other threads still have requests out.
        const int kill_after = std::uniform_int_distribution<int>(1, kBurst - kThreads)(rng);
        std::mutex mu;
        std::condition_variable cv;
        int ok = 0, finished = 0;
        std::atomic<int> next{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                httplib::Client c("127.0.0.1", server.port());
                c.set_read_timeout(10);
                for (int i; (i = next++) < kBurst;) {
                    const std::uint64_t uid = 1000 * round + i + 1;
                    const std::int64_t val = (7 * i + round) % 256;  // within the game's highest score
                    auto r = c.Post("/setrec.php", score(1, uid, val));
                    if (!r) break;  // the server is gone
                    EXPECT_EQ(r->status, 200);
                    std::lock_guard lock(mu);
                    answered[uid] = val;
                    ++ok;
                    cv.notify_all();
                }
                std::lock_guard lock(mu);
                ++finished;
                cv.notify_all();
            });
        }
        {
            std::unique_lock lock(mu);
            cv.wait(lock, [&] { return ok >= kill_after || finished == kThreads; });
        }
        server.signal_it(SIGKILL);
        EXPECT_EQ(server.wait(), 128 + SIGKILL);
        for (auto& th : threads) th.join();
        EXPECT_LT(ok, kBurst) << "round " << round << ": the kill came after the burst";
    }

    ServerProcess restarted(server_args(dir), dir.file("log"));
    ASSERT_GT(restarted.port(), 0);
    httplib::Client c("127.0.0.1", restarted.port());
    auto health = c.Get("/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    ASSERT_EQ(c.Post("/setrec.php", score(1, 999999, 5))->status, 200);
    restarted.signal_it(SIGTERM);
    EXPECT_EQ(restarted.wait(), 0);

    const auto stored = stored_bests(dir.file("r.db"));
    std::size_t lost = 0;
    for (const auto& [uid, val] : answered) {
        auto it = stored.find(uid);
        if (it == stored.end() || it->second != val) ++lost;
    }
    EXPECT_EQ(lost, 0u) << "of " << answered.size() << " answered scores";
    EXPECT_EQ(stored.count(999999), 1u);
    EXPECT_GE(stored.size(), answered.size() + 1);
}

// ---- a full disk ----

// RLIMIT_FSIZE makes every write past the limit fail with EFBIG, as a full disk fails with ENOSPC, and it
// needs no root. Only the soft limit moves, so the test can give the room back afterwards.
void limit_file_size(pid_t pid, rlim_t bytes) {
    rlimit now{};
    ASSERT_EQ(prlimit(pid, RLIMIT_FSIZE, nullptr, &now), 0);
    now.rlim_cur = bytes;
    ASSERT_EQ(prlimit(pid, RLIMIT_FSIZE, &now, nullptr), 0);
}

TEST(Faults, AFullDiskAnswers503AndUnhealthyKeepsServingAndRecoversWhenThereIsRoomAgain) {
    TempDir dir;
    write_file(dir.file("codes"), codes_text());
    ServerProcess server(server_args(dir), dir.file("log"));
    ASSERT_GT(server.port(), 0);
    httplib::Client c("127.0.0.1", server.port());
    c.set_read_timeout(10);
    std::map<std::uint64_t, std::int64_t> answered;
    for (std::uint64_t uid = 1; uid <= 10; ++uid) {
        ASSERT_EQ(c.Post("/setrec.php", score(1, uid, 100 + uid))->status, 200);
        answered[uid] = 100 + uid;
    }
    // Room for a commit or two more in the write-ahead log, then the disk is full.
    const auto wal = fs::file_size(dir.file("r.db-wal"));
    limit_file_size(server.pid(), wal + 12 * 1024);

    // Each a new player. A refusal is a 503, so a proxy tries another server, and health says so at
    // once, whatever its own probe (a write in place) would find.
    std::set<std::uint64_t> refused;
    const std::string long_name(32, 'n');
    for (std::uint64_t uid = 11; uid <= 60; ++uid) {
        auto r = c.Post("/setrec.php", score(1, uid, 100 + uid, long_name));
        ASSERT_TRUE(r) << "no answer to uid " << uid;
        ASSERT_TRUE(r->status == 200 || r->status == 503) << r->status;
        if (r->status == 200) {
            answered[uid] = 100 + uid;
            continue;
        }
        refused.insert(uid);
        if (refused.size() <= 3) {
            auto h = c.Get("/health");
            ASSERT_TRUE(h);
            EXPECT_EQ(h->status, 503) << "health right after uid " << uid << "'s score was refused";
        }
    }
    EXPECT_GE(refused.size(), 40u) << "the disk never filled";

    // Full, but serving the rankings of everything answered so far; health says it cannot write.
    EXPECT_TRUE(server.alive());
    auto health = c.Get("/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 503);
    auto ranking =
        c.Post("/getrec.php", httplib::Params{{"cod", sent(read_code(1))}, {"qty", "100"}, {"typ", "a"}});
    ASSERT_TRUE(ranking);
    EXPECT_EQ(ranking->status, 200);
    EXPECT_EQ(ranking->body.rfind("ok\na," + std::to_string(answered.size()) + "\n", 0), 0u) << ranking->body;

    // Room again: a new player's score commits, and health follows it.
    limit_file_size(server.pid(), RLIM_INFINITY);
    ASSERT_EQ(c.Post("/setrec.php", score(1, 61, 161))->status, 200);
    answered[61] = 161;
    health = c.Get("/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200) << "room again, and health still says no";
    server.signal_it(SIGTERM);
    EXPECT_EQ(server.wait(), 0);

    const auto stored = stored_bests(dir.file("r.db"));
    EXPECT_EQ(stored, answered) << "a refused score was stored or an answered one lost";
    std::ifstream log(dir.file("log"));
    const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(logged.find("vomble-records:"), std::string::npos) << "the storage failure was not logged";
}

// ---- a thousand malformed requests ----

// One request over its own connection. The reply is read to its end (headers and Content-Length) or until
// the server closes. half_close ends the sending side first, for bytes that are no complete request: the
// server then sees the end at once instead of waiting out its read timeout. Returns the status, -1 when the
// server closed without a reply, -2 when it did not accept the connection.
int raw_request(int port, const std::string& bytes, bool half_close) {
    const int fd = rtest::connect_from(port);
    if (fd < 0) return -2;
    timeval tv{10, 0};  // a bound on a stuck server, never reached by a working one
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    rtest::send_all(fd, bytes);  // the server may refuse before the body is all sent
    if (half_close) shutdown(fd, SHUT_WR);
    const std::string reply = rtest::read_reply(fd, 10000);
    close(fd);
    return rtest::status_of(reply);
}

std::string post_bytes(const std::string& path, const std::string& body,
                       const std::string& extra_headers = "") {
    return "POST " + path +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n" +
           extra_headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string form(const httplib::Params& fields) {
    return httplib::detail::params_to_query_str(fields);
}

class Malformed {
  public:
    explicit Malformed(std::uint32_t seed) : rng_(seed) {}

    struct Request {
        std::string what, bytes;
        std::set<int> allowed;  // -1: closed without a reply
        bool half_close = false;
    };

    Request next() {
        switch (pick(4)) {
            case 0:
                return bad_form();
            case 1:
                return garbage();
            case 2:
                return broken_http();
            default:
                return oversized();
        }
    }

  private:
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
    std::string random_bytes(std::size_t n) {
        std::string s(n, '\0');
        for (char& c : s) c = static_cast<char>(pick(256));
        return s;
    }
    std::string digits(std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('0' + pick(10));
        return s;
    }

    // A well-framed form with exactly one field made wrong.
    Request bad_form() {
        const bool set = pick(2) == 0;
        httplib::Params f =
            set ? httplib::Params{{"cod", sent(write_code(1))},
                                  {"uid", "1" + digits(5)},
                                  {"val", digits(4)},
                                  {"txt", "Ann;0"}}
                : httplib::Params{{"cod", sent(read_code(1))}, {"qty", "20"}, {"typ", "dwma"}};
        auto it = f.begin();
        std::advance(it, static_cast<long>(pick(f.size())));
        const std::string key = it->first, value = it->second;
        const int status = key == "cod" ? 403 : 400;  // a missing, doubled or wrong code is an unknown one
        switch (pick(4)) {
            case 0:  // missing
                f.erase(key);
                break;
            case 1:  // twice (httplib merges a pair repeated exactly, so the second differs)
                f.emplace(key, value + "1");
                break;
            default: {  // a wrong value of that field
                static const std::map<std::string, std::vector<std::string>> bad = {
                    {"uid", {"0", "-1", "18446744073709551616", "1e3", " 5", "5 ", "0x10", "", "\xff"}},
                    {"val", {"-1", "2147483648", "99999999999999999999", "1.5", "+3", "", "\xd9\xa1"}},
                    {"txt", {"Ann", "Ann;", "Ann;100", "Ann;-1", "Ann;x", "Ann;0 ", ";;;"}},
                    {"qty", {"0", "101", "-5", "x", "", "20 "}},
                    {"typ", {"", "x", "dd", "dwmaa", "dwmx", "D"}},
                };
                // The other direction's code, an unadjusted one, a random one, a cut one, a long one.
                const std::vector<std::string> codes = {random_bytes(16),
                                                        set ? sent(read_code(1)) : sent(write_code(1)),
                                                        write_code(1),
                                                        read_code(1),
                                                        sent(write_code(2)).substr(0, 15),
                                                        value + "x"};
                const auto& choices = key == "cod" ? codes : bad.at(key);
                f.erase(key);
                f.emplace(key, choices[pick(choices.size())]);
            }
        }
        return {"bad form " + key, post_bytes(set ? "/setrec.php" : "/getrec.php", form(f)), {status}};
    }

    Request garbage() { return {"garbage bytes", random_bytes(1 + pick(2000)), refused(), true}; }

    // Anything but a success or a server error: a 4xx, or the connection closed without a reply.
    static std::set<int> refused() {
        std::set<int> s = {-1};
        for (int st = 400; st < 500; ++st) s.insert(st);
        return s;
    }
    // No line feed, so no blank line can end the header early.
    std::string header_junk(std::size_t n) {
        std::string s = random_bytes(n);
        for (char& c : s)
            if (c == '\n' || c == '\r') c = 'j';
        return s;
    }

    Request broken_http() {
        const std::string body =
            form({{"cod", sent(write_code(1))}, {"uid", "7"}, {"val", "70"}, {"txt", "G;0"}});
        const std::string head = "Host: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n";
        const std::string cases[] = {
            "BREW /setrec.php HTTP/1.1\r\n" + head + "Content-Length: " + std::to_string(body.size()) +
                "\r\n\r\n" + body,
            "POST /setrec.php HTTP/9.9\r\n" + head + "\r\n" + body,
            "POST /setrec.php\r\n\r\n" + body,
            "POST /setrec.php HTTP/1.1\r\n" + head + "Content-Length: -5\r\n\r\n" + body,
            "POST /setrec.php HTTP/1.1\r\n" + head + "Content-Length: abc\r\n\r\n" + body,
            "POST /setrec.php HTTP/1.1\r\n" + head + "Content-Length: 99\r\n\r\n" + body.substr(0, 10),
            "POST /setrec.php HTTP/1.1\r\n" + head + "Transfer-Encoding: chunked\r\n\r\nzz\r\n" + body +
                "\r\n0\r\n\r\n",
            "POST /setrec.php HTTP/1.1\r\n" + head + "Transfer-Encoding: chunked\r\n\r\n5\r\n" + body +
                "\r\n",
            "POST /setrec.php HTTP/1.1\r\n" + head + "X-Long: " + std::string(9000 + pick(9000), 'h') +
                "\r\n\r\n",
            "POST /set\0rec.php HTTP/1.1\r\n"s + head + "\r\n",
            "POST /../setrec.php HTTP/1.1\r\n" + head + "Content-Length: 0\r\n\r\n",
            "POST /setrec.php HTTP/1.1\r\nBroken header line\r\n\r\n" + body,
            "GET /setrec.php?" + body + " HTTP/1.1\r\nHost: x\r\n\r\n",
            "GET /health HTTP/1.1\r\nHost: x\r\n" + header_junk(50 + pick(50)),
            "\r\n\r\n\r\n",
        };
        const std::size_t i = pick(std::size(cases));
        // These wait for bytes that never come: the client ends its side so the server sees it at once.
        const bool incomplete = i == 3 || i == 5 || i == 11 || i == 13;
        return {"broken http " + std::to_string(i), cases[i], refused(), incomplete};
    }

    // Bodies over the limit, and bodies whose size the head does not state (refused before they are read).
    Request oversized() {
        const std::size_t n = pick(2) ? records::kMaxBody + 1 + pick(60000) : 1 + pick(200);
        const std::string body = form(
            {{"cod", sent(write_code(1))}, {"uid", "8"}, {"val", "80"}, {"txt", std::string(n, 'o') + ";0"}});
        const std::string head =
            "POST /setrec.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\n";
        switch (pick(4)) {
            case 0:
                return {"oversized body",
                        post_bytes("/setrec.php", body + std::string(records::kMaxBody, 'x')),
                        {-1, 413}};
            case 1:
                return {"claimed terabyte",
                        head + "Content-Length: 1000000000000\r\n\r\n" + body,
                        {-1, 413},
                        true};
            case 2: {
                std::string chunked = head + "Transfer-Encoding: chunked\r\n\r\n";
                for (std::size_t at = 0; at < body.size(); at += 1000) {
                    const std::string part = body.substr(at, 1000);
                    char size[16];
                    std::snprintf(size, sizeof size, "%zx", part.size());
                    chunked += std::string(size) + "\r\n" + part + "\r\n";
                }
                return {"chunked body", chunked + "0\r\n\r\n", {-1, 411}};
            }
            default:
                return {"body without length", head + "\r\n" + body, {-1, 411}};
        }
    }

    std::mt19937 rng_;
};

TEST(Faults, AThousandMalformedRequestsInARowLeaveItServingNormally) {
    Server s;
    Malformed gen(20240515);
    std::map<std::string, int> seen;
    for (int i = 0; i < 1000; ++i) {
        const Malformed::Request r = gen.next();
        const int status = raw_request(s.port(), r.bytes, r.half_close);
        ASSERT_NE(status, -2) << "request " << i << " (" << r.what << "): the server stopped accepting";
        EXPECT_TRUE(r.allowed.count(status))
            << "request " << i << " (" << r.what << ") got " << status << "\n"
            << r.bytes.substr(0, 400);
        ++seen[r.what.substr(0, r.what.find(' ', r.what.find(' ') + 1))];
    }
    EXPECT_GE(seen.size(), 5u);  // every kind was sent
    EXPECT_EQ(s.rows(), 0);
    EXPECT_EQ(s.getrec(1), "ok\nd,0\nw,0\nm,0\na,0\n");
    ASSERT_EQ(s.setrec(1, 42, 200, "After;1"), 200);
    EXPECT_EQ(s.getrec(1, 20, "da"), "ok\nd,1\n200,After;1\na,1\n200,After;1\n");
}

// A body whose size the head does not state is refused from the head alone: the reply comes while the
// body is still unsent, so the server cannot have been reading it into memory.
TEST(Faults, BodiesOfUnstatedSizeAreRefusedBeforeTheyAreRead) {
    Server s;
    const std::string head =
        "POST /setrec.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    const struct {
        const char* what;
        std::string head;
        int status;
    } cases[] = {
        {"chunked", head + "Transfer-Encoding: chunked\r\n\r\n", 411},
        {"chunked, any case", head + "transfer-encoding: CHUNKED\r\n\r\n", 411},
        {"no Content-Length", head + "\r\n", 411},
        {"deflate", head + "Content-Encoding: deflate\r\nContent-Length: 3000\r\n\r\n", 415},
        {"brotli", head + "Content-Encoding: br\r\nContent-Length: 3000\r\n\r\n", 415},
    };
    for (const auto& c : cases) EXPECT_EQ(raw_request(s.port(), c.head, false), c.status) << c.what;
    EXPECT_EQ(s.rows(), 0);
    EXPECT_EQ(s.setrec(1, 5, 50, "Ok;0"), 200);  // a plain form with its length still goes through
}

// ---- bad input at the door leaves every file alone ----

TEST(Faults, BadStartUpInputExitsWith2AndCreatesNoFile) {
    TempDir dir;
    const std::string codes = dir.file("codes"), db = dir.file("r.db"), made = dir.file("made-codes");
    write_file(codes, codes_text());
    const std::string good[] = {"--listen", "127.0.0.1:0",        "--db", db, "--codes",
                                codes,      "--accept-unverified"};
    struct Case {
        const char* what;
        std::vector<std::string> extra;  // replaces or adds to the good command line
        std::string codes_text;          // "" keeps the good codes file
        const char* message;
    };
    const Case cases[] = {
        {"unknown option", {"--colour", "red"}, "", "'--colour'"},
        {"option without value", {"--threads"}, "", "--threads needs a value"},
        {"threads 0", {"--threads", "0"}, "", "--threads"},
        {"rate not a number", {"--rate-addr", "lots"}, "", "--rate-addr"},
        {"port not a number", {"--listen", "127.0.0.1:http"}, "", "--listen"},
        {"base without slash", {"--base", "api/"}, "", "--base"},
        {"help with a value", {"--help=yes"}, "", "--help takes no value"},
        {"a code too short", {}, "1 short " + write_code(1) + "\n", "line 1"},
        {"a game twice", {}, codes_text() + "2 AAAAAAAAAAAAAAA9 BBBBBBBBBBBBBBB9\n", "line 5"},
        {"no game at all", {}, "# empty\n", "no game lines"},
        {"make-codes with a bad option", {"--make-codes", made, "--bogus"}, "", "'--bogus'"},
    };
    for (const Case& c : cases) {
        if (!c.codes_text.empty()) write_file(codes, c.codes_text);
        std::vector<std::string> args(std::begin(good), std::end(good));
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const std::string before = [&] {
            std::ifstream in(codes);
            return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }();
        Child child(args);
        const std::string err = child.err();
        EXPECT_EQ(child.wait(), 2) << c.what << ": " << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
        EXPECT_FALSE(fs::exists(db)) << c.what << ": the database was created";
        EXPECT_FALSE(fs::exists(made)) << c.what << ": a codes file was made";
        std::ifstream in(codes);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), before)
            << c.what;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1) << c.what;
        write_file(codes, codes_text());
    }
}

TEST(Faults, ADamagedDatabaseIsRefusedAtStartAndLeftAsItIs) {
    TempDir dir;
    write_file(dir.file("codes"), codes_text());
    const std::string db = dir.file("r.db");
    records::SqliteStore(db).submit(records::Submission{});  // the schema
    {
        sqlite3* conn = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &conn), SQLITE_OK);
        ASSERT_EQ(
            sqlite3_exec(conn,
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
                         "INSERT INTO best SELECT 1, 3, 0, i, i % 250, i FROM n",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(conn);  // the last connection folds the WAL into the file
    }
    auto read_all = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    std::string bytes = read_all(db);
    ASSERT_GT(bytes.size(), 24u * 4096);
    // Garbage over a page in the middle of a table: the file still opens, a read there would fail.
    for (std::size_t i = 20 * 4096; i < 21 * 4096; ++i) bytes[i] = static_cast<char>(0xA5 ^ (i * 7));
    write_file(db, bytes);
    write_file(dir.file("junk.db"), std::string(8192, 'j'));
    const struct {
        std::string file;
        const char* message;
    } cases[] = {{db, "the database is damaged"}, {dir.file("junk.db"), "not a usable SQLite database"}};
    for (const auto& c : cases) {
        const std::string before = read_all(c.file);
        Child child(
            {"--listen", "127.0.0.1:0", "--db", c.file, "--codes", dir.file("codes"), "--accept-unverified"});
        const std::string err = child.err();
        EXPECT_EQ(child.wait(), 1) << err;
        EXPECT_NE(err.find(c.file), std::string::npos) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(read_all(c.file), before) << c.file << " was changed";
    }
}

TEST(Faults, ACertificateThatCannotBeLoadedExitsWith1AndCreatesNoDatabase) {
    TempDir dir;
    const std::string codes = dir.file("codes"), db = dir.file("r.db"), junk = dir.file("junk.pem");
    write_file(codes, codes_text());
    write_file(junk, "-----BEGIN CERTIFICATE-----\nnot one\n-----END CERTIFICATE-----\n");
    const std::pair<std::string, std::string> pairs[] = {
        {dir.file("missing.pem"), dir.file("missing.key")},
        {junk, junk},
    };
    for (const auto& [cert, key] : pairs) {
        Child child({"--listen", "127.0.0.1:0", "--db", db, "--codes", codes, "--tls-cert", cert, "--tls-key",
                     key, "--accept-unverified"});
        const std::string err = child.err();
        EXPECT_EQ(child.wait(), 1) << cert << ": " << err;
        EXPECT_NE(err.find("TLS certificate"), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(db)) << cert << ": the database was created";
    }
}

}  // namespace
}  // namespace rtest
