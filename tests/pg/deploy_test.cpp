// The deployment in deploy/ as an operator runs it: nginx with the shipped configuration (only addresses,
// ports and certificate paths swapped for the test's) in front of two record servers on one PostgreSQL,
// spoken to over TLS by curl. And the shipped systemd unit, checked by systemd itself.
#include <fcntl.h>
#include <sys/prctl.h>

#include <fstream>
#include <sstream>

#include "pg_cluster.h"
#include "server/child.h"
#include "server/harness.h"
#include "server/pg_store.h"

namespace rtest {
namespace {

using namespace std::chrono_literals;

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the one occurrence of `from`; a shipped file that no longer has it fails the test loudly.
void swap_once(std::string& text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << "the shipped file no longer has: " << from;
    ASSERT_EQ(text.find(from, at + 1), std::string::npos) << "more than one: " << from;
    text.replace(at, from.size(), to);
}

std::string shell_quoted(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs a command line and returns its standard output and exit code.
std::pair<std::string, int> run(const std::string& command) {
    FILE* p = popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int status = pclose(p);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// A program of the test's own in the background, told to end (SIGQUIT) should the test program die.
class Background {
  public:
    Background(const std::vector<std::string>& args, const std::string& log) {
        std::fflush(nullptr);
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ != 0) return;
        prctl(PR_SET_PDEATHSIG, SIGQUIT);
        if (getppid() != parent) _exit(126);
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    ~Background() {
        if (pid_ <= 0) return;
        kill(pid_, SIGQUIT);
        int status = 0;
        waitpid(pid_, &status, 0);
    }

  private:
    pid_t pid_ = -1;
};

bool accepts(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

int free_port() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

class Deployment : public ::testing::Test {
  protected:
    virtual std::vector<std::string> server_options() const { return {}; }
    void SetUp() override {
        chmod(dir.path.c_str(), 0711);  // nginx's workers (nobody, under root) reach its temp folder
        std::ofstream(dir.file("codes")) << codes_text();
        const std::string uri = PgCluster::shared().fresh_database();
        for (auto& server : servers) {
            // As the unit runs them: trusting X-Forwarded-For from nginx on loopback alone.
            std::vector<std::string> args = {"--listen",
                                             "127.0.0.1:0",
                                             "--db",
                                             uri,
                                             "--codes",
                                             dir.file("codes"),
                                             "--threads",
                                             "2",
                                             "--trust-proxy",
                                             "127.0.0.1",
                                             "--accept-unverified"};
            for (const auto& a : server_options()) args.push_back(a);
            server = std::make_unique<Child>(args);
            ports.push_back(server->port());
            ASSERT_GT(ports.back(), 0);
        }
        cert = dir.file("cert.pem");
        key = dir.file("key.pem");
        ASSERT_EQ(
            std::system(("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                         "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
                         key + " -out " + cert + " 2>/dev/null")
                            .c_str()),
            0);

        std::string site = read_file(std::string(VOMBLE_SOURCE_DIR) + "/deploy/nginx/vomble-records.conf");
        http_port = free_port();
        https_port = free_port();
        swap_once(site, "listen 80;", "listen 127.0.0.1:" + std::to_string(http_port) + ";");
        swap_once(site, "listen [::]:80;\n", "");
        swap_once(site, "listen 443 ssl http2;",
                  "listen 127.0.0.1:" + std::to_string(https_port) + " ssl http2;");
        swap_once(site, "listen [::]:443 ssl http2;\n", "");
        swap_once(site, "/etc/vomble/tls/fullchain.pem", cert);
        swap_once(site, "/etc/vomble/tls/privkey.pem", key);
        swap_once(site, "server 127.0.0.1:8081 ", "server 127.0.0.1:" + std::to_string(ports[0]) + " ");
        swap_once(site, "server 127.0.0.1:8082 ", "server 127.0.0.1:" + std::to_string(ports[1]) + " ");
        if (HasFatalFailure()) return;
        std::ofstream(dir.file("site.conf")) << site;
        mkdir(dir.file("tmp").c_str(), 0777);
        chmod(dir.file("tmp").c_str(), 0777);
        const std::string t = dir.file("tmp");
        // One worker: requests alternate between the two servers in a fixed order.
        std::ofstream(dir.file("nginx.conf"))
            << "worker_processes 1;\ndaemon off;\npid " << dir.file("nginx.pid") << ";\nerror_log "
            << dir.file("nginx-error.log") << " error;\nevents { worker_connections 256; }\nhttp {\n"
            << "  access_log off;\n  client_body_temp_path " << t << ";\n  proxy_temp_path " << t
            << ";\n  fastcgi_temp_path " << t << ";\n  uwsgi_temp_path " << t << ";\n  scgi_temp_path " << t
            << ";\n  include " << dir.file("site.conf") << ";\n}\n";
        const auto [check, rc] =
            run("nginx -t -q -p " + dir.path.string() + " -c " + dir.file("nginx.conf") + " 2>&1");
        ASSERT_EQ(rc, 0) << check;
        nginx = std::make_unique<Background>(
            std::vector<std::string>{"nginx", "-p", dir.path.string(), "-c", dir.file("nginx.conf")},
            dir.file("nginx-out.log"));
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!accepts(https_port) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        ASSERT_TRUE(accepts(https_port)) << read_file(dir.file("nginx-error.log"));
    }

    struct Reply {
        int status = -1;
        std::string body;
        std::string headers;
    };
    // One request through nginx with curl, trusting the test's certificate; `from` is the client address.
    Reply curl(const std::string& path, const std::string& extra = "", const std::string& from = "127.0.0.1",
               bool tls = true) {
        const std::string url = std::string(tls ? "https" : "http") +
                                "://127.0.0.1:" + std::to_string(tls ? https_port : http_port) + path;
        const auto [out, rc] =
            run("curl -sS --max-time 10 --cacert " + shell_quoted(cert) + " --interface " + from + " -o " +
                shell_quoted(dir.file("body")) + " -D " + shell_quoted(dir.file("headers")) +
                " -w '%{http_code}' " + extra + " " + shell_quoted(url) + " 2>&1");
        Reply r;
        if (rc == 0) r.status = std::stoi(out);
        r.body = read_file(dir.file("body"));
        r.headers = read_file(dir.file("headers"));
        return r;
    }
    static std::string form(const std::map<std::string, std::string>& fields) {
        std::string args;
        for (const auto& [k, v] : fields) args += " --data-urlencode " + shell_quoted(k + "=" + v);
        return args;
    }
    static std::string score(std::uint64_t uid, int val, const std::string& txt) {
        return form({{"cod", sent(write_code(1))},
                     {"uid", std::to_string(uid)},
                     {"val", std::to_string(val)},
                     {"txt", txt}});
    }
    static std::string ask() { return form({{"cod", sent(read_code(1))}, {"qty", "20"}, {"typ", "a"}}); }

    TempDir dir;
    std::string cert, key;
    std::unique_ptr<Child> servers[2];
    std::vector<int> ports;
    int http_port = 0, https_port = 0;
    std::unique_ptr<Background> nginx;
};

TEST_F(Deployment, ServesTheGameOverTlsWithinItsLimitsAndKeepsServingWhenAServerDies) {
    // Plain HTTP only points to HTTPS.
    const Reply plain = curl("/getrec.php", "", "127.0.0.1", false);
    EXPECT_EQ(plain.status, 301);
    EXPECT_NE(plain.headers.find("Location: https://"), std::string::npos) << plain.headers;

    EXPECT_EQ(curl("/health").status, 200);
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(curl("/setrec.php", score(i, 10 * i, "P" + std::to_string(i) + ";0")).status, 200);
    const Reply ranking = curl("/getrec.php", ask());
    EXPECT_EQ(ranking.status, 200);
    EXPECT_EQ(ranking.body, "ok\na,4\n40,P4;0\n30,P3;0\n20,P2;0\n10,P1;0\n");
    EXPECT_NE(ranking.headers.find("strict-transport-security"), std::string::npos) << ranking.headers;

    const Reply page = curl("/ranking/1?p=a");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<td class=\"name\">P4</td>"), std::string::npos);
    EXPECT_EQ(curl("/ranking/1", "-X POST").status, 403);
    EXPECT_EQ(curl("/records.db").status, 404);

    // Oversized bodies and headers stop at the edge.
    std::ofstream(dir.file("big")) << "cod=" << std::string(600 * 1024, 'x');  // past a score with its record
    EXPECT_EQ(curl("/setrec.php", "--data-binary @" + shell_quoted(dir.file("big"))).status, 413);
    const std::string filler = " -H " + shell_quoted("X-Filler: " + std::string(8000, 'y'));
    EXPECT_EQ(curl("/getrec.php", ask() + filler + " --http1.1").status, 400);
    EXPECT_NE(curl("/getrec.php", ask() + filler).status, 200);  // HTTP/2: the stream is refused

    // A server killed outright: nginx sends its share to the other one and nothing fails.
    servers[0]->signal(SIGKILL);
    EXPECT_EQ(servers[0]->wait(), 128 + SIGKILL);
    for (int i = 5; i <= 10; ++i) EXPECT_EQ(curl("/setrec.php", score(i, 10 * i, "Q;0")).status, 200) << i;
    EXPECT_EQ(curl("/getrec.php", ask()).body.rfind("ok\na,10\n100,Q;0\n", 0), 0u);
}

// The shared database restarts: while it is down both servers answer 503 and nginx has no score stored;
// the moment the servers reach it again, so do the scores sent through nginx, which marks no server down
// for the 503s it saw.
TEST_F(Deployment, ADatabaseRestartRefusesScoresOnlyWhileTheDatabaseIsDown) {
    ASSERT_EQ(curl("/setrec.php", score(1, 10, "Before;0")).status, 200);
    PgCluster::shared().stop();
    // More refusals than max_fails=3 on each server would have allowed.
    for (int i = 0; i < 8; ++i) {
        const Reply r = curl("/setrec.php", score(100 + i, 50, "During;0"));
        EXPECT_EQ(r.status, 503) << i << ": " << r.body;
    }
    PgCluster::shared().start();
    // Each server, asked directly, takes a score once it has its database again...
    for (int port : ports) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        int status = -1;
        for (std::uint64_t uid = 200 + static_cast<std::uint64_t>(port);
             status != 200 && std::chrono::steady_clock::now() < deadline; uid += 1000) {
            httplib::Client c("127.0.0.1", port);
            auto r = c.Post("/setrec.php", httplib::Params{{"cod", sent(write_code(1))},
                                                           {"uid", std::to_string(uid)},
                                                           {"val", "5"},
                                                           {"txt", "Direct;0"}});
            status = r ? r->status : -1;
            if (status != 200) std::this_thread::sleep_for(50ms);
        }
        ASSERT_EQ(status, 200) << "the server on " << port << " never reached the database again";
    }
    // ...and nginx sends the very next scores to them: none was marked down.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(curl("/setrec.php", score(300 + i, 20, "After;0")).status, 200) << i;
    const Reply ranking = curl("/getrec.php", ask());
    EXPECT_EQ(ranking.body.find("During"), std::string::npos) << ranking.body;
    EXPECT_NE(ranking.body.find("Before"), std::string::npos) << ranking.body;
}

TEST_F(Deployment, OneAddressGetsItsBurstThen429FromTheEdge) {
    // 80 rankings at once from one address: the burst of 40 passes, the rest is refused until the rate
    // (20 a second) lets more through.
    std::string urls;
    for (int i = 0; i < 80; ++i)
        urls += " " + shell_quoted("https://127.0.0.1:" + std::to_string(https_port) + "/getrec.php");
    const auto [out, rc] = run("curl -sS --max-time 20 --cacert " + shell_quoted(cert) +
                               " -o /dev/null -w '%{http_code}\\n'" + ask() + urls);
    ASSERT_EQ(rc, 0) << out;
    int ok = 0, limited = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line == "200") ++ok;
        if (line == "429") ++limited;
    }
    EXPECT_EQ(ok + limited, 80) << out;
    EXPECT_GE(ok, 40);
    EXPECT_GE(limited, 1);
    // Another address has a budget of its own.
    EXPECT_EQ(curl("/getrec.php", ask(), "127.0.0.9").status, 200);
}

// One score a minute per address and server, so a second one shows which address a server counted.
class DeploymentOneScoreAMinute : public Deployment {
  protected:
    std::vector<std::string> server_options() const override { return {"--rate-addr", "1"}; }
};

TEST_F(DeploymentOneScoreAMinute, ServersCountTheAddressNginxForwardsAndNoneAClientClaims) {
    auto spoofed = [](int i) {
        return " -H " + shell_quoted("X-Forwarded-For: 10.9.9." + std::to_string(i));
    };
    // Through nginx from 127.0.0.2, each request claiming another address. nginx sends them to the two
    // servers in turn; the third reaches the first server again, which counts 127.0.0.2 a second time.
    EXPECT_EQ(curl("/setrec.php", score(1, 10, "A;0") + spoofed(1), "127.0.0.2").status, 200);
    EXPECT_EQ(curl("/setrec.php", score(2, 20, "B;0") + spoofed(2), "127.0.0.2").status, 200);
    EXPECT_EQ(curl("/setrec.php", score(3, 30, "C;0") + spoofed(3), "127.0.0.2").status, 429);
    // Another client address has budgets of its own on both servers: the servers did not count nginx.
    EXPECT_EQ(curl("/setrec.php", score(4, 40, "D;0"), "127.0.0.3").status, 200);
    EXPECT_EQ(curl("/setrec.php", score(5, 50, "E;0"), "127.0.0.3").status, 200);

    // Straight to a server from a peer that is no trusted proxy: its X-Forwarded-For is ignored.
    auto direct = [&](int i) {
        const auto [out, rc] =
            run("curl -sS --max-time 10 -o /dev/null -w '%{http_code}' --interface 127.0.0.5" +
                score(10 + i, 5, "F;0") + spoofed(i) + " " +
                shell_quoted("http://127.0.0.1:" + std::to_string(ports[1]) + "/setrec.php"));
        return rc == 0 ? std::stoi(out) : -1;
    };
    EXPECT_EQ(direct(1), 200);
    EXPECT_EQ(direct(2), 429);
}

// A server started before its database waits for it (--db-wait) and starts once it is there; one
// whose wait runs out exits 1, so systemd starts it again.
TEST(DeployStart, AServerWaitsForItsDatabaseUpToItsDeadline) {
    TempDir dir;
    std::ofstream(dir.file("codes")) << codes_text();
    const std::string uri = PgCluster::shared().fresh_database();
    const struct Case {
        const char* wait;
        bool database_returns;
        int exit_code;  // -1: listening
    } cases[] = {{"1", false, 1}, {"60", true, -1}};
    for (const Case& c : cases) {
        PgCluster::shared().stop();
        Child server({"--listen", "127.0.0.1:0", "--db", uri, "--codes", dir.file("codes"), "--db-wait",
                      c.wait, "--threads", "2", "--accept-unverified"});
        if (c.database_returns) PgCluster::shared().start();
        const int port = server.port();
        if (c.exit_code < 0) {
            EXPECT_GT(port, 0) << c.wait;
            server.signal(SIGTERM);
            EXPECT_EQ(server.wait_for(10000), 0) << c.wait;
        } else {
            EXPECT_EQ(port, -1) << c.wait;
            EXPECT_EQ(server.wait_for(10000), c.exit_code) << c.wait;
            EXPECT_NE(server.err().find("trying again"), std::string::npos) << c.wait;
        }
        PgCluster::shared().start();
    }
}

// systemd stopping a server that still waits for its database: it ends at once, as a clean stop.
TEST(DeployStart, AStopEndsTheWaitForTheDatabase) {
    TempDir dir;
    std::ofstream(dir.file("codes")) << codes_text();
    const std::string uri = PgCluster::shared().fresh_database();
    PgCluster::shared().stop();
    Child server({"--listen", "127.0.0.1:0", "--db", uri, "--codes", dir.file("codes"), "--db-wait", "120",
                  "--threads", "2", "--accept-unverified"});
    // Sent once the server holds SIGTERM for itself (before that, the signal's default would end it).
    auto blocks_sigterm = [&] {
        std::ifstream status("/proc/" + std::to_string(server.pid()) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("SigBlk:", 0) == 0)
                return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
        return 0ULL;
    };
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!blocks_sigterm() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(blocks_sigterm());
    server.signal(SIGTERM);
    EXPECT_EQ(server.wait_for(3000), 0) << "a stop during the wait";
    EXPECT_NE(server.err().find("stopped while waiting for the database"), std::string::npos);
    PgCluster::shared().start();
}

// The schema's migration has a deadline of its own: a server kept from migrating (here: by another
// session holding the schema's lock) waits as long as --db-migration-timeout, longer than a call's 5 s if
// asked, and no longer.
TEST(DeployStart, AMigrationHasADeadlineOfItsOwn) {
    TempDir dir;
    std::ofstream(dir.file("codes")) << codes_text();
    const std::string uri = PgCluster::shared().fresh_database();
    const struct Case {
        const char* timeout;
        bool released;  // the lock is let go while the server waits
        int exit_code;  // -1: listening
    } cases[] = {{"1", false, 1}, {"60", true, -1}};
    for (const Case& c : cases) {
        PGconn* holder = PQconnectdb(uri.c_str());
        ASSERT_EQ(PQstatus(holder), CONNECTION_OK);
        PQclear(PQexec(holder,
                       ("SELECT pg_advisory_lock(" + std::to_string(records::kPgSchemaLock) + ")").c_str()));
        Child server({"--listen", "127.0.0.1:0", "--db", uri, "--codes", dir.file("codes"),
                      "--db-migration-timeout", c.timeout, "--threads", "2", "--accept-unverified"});
        if (c.released)
            PQclear(PQexec(
                holder,
                ("SELECT pg_advisory_unlock(" + std::to_string(records::kPgSchemaLock) + ")").c_str()));
        const int port = server.port();
        if (c.exit_code < 0) {
            EXPECT_GT(port, 0) << c.timeout;
            server.signal(SIGTERM);
            EXPECT_EQ(server.wait_for(10000), 0) << c.timeout;
        } else {
            EXPECT_EQ(port, -1) << c.timeout;
            // Its own 1 s, not a call's 5 s.
            EXPECT_EQ(server.wait_for(4000), c.exit_code) << c.timeout;
        }
        PQfinish(holder);
    }
}

TEST(DeployUnit, TheSystemdUnitIsValidAndHardened) {
    if (run("command -v systemd-analyze").second != 0) GTEST_SKIP() << "systemd-analyze is not installed";
    TempDir dir;
    std::string unit = read_file(std::string(VOMBLE_SOURCE_DIR) + "/deploy/systemd/vomble-records@.service");
    swap_once(unit, "/usr/local/bin/vomble-records",
              std::string(VOMBLE_BINARY_DIR) + "/server/vomble-records");
    std::ofstream(dir.file("vomble-records@.service")) << unit;
    const std::string path = shell_quoted(dir.file("vomble-records@.service"));
    const auto [verify, rc] = run("systemd-analyze verify --man=no " + path + " 2>&1");
    EXPECT_EQ(rc, 0) << verify;
    EXPECT_EQ(verify, "");
    // systemd's own exposure score, 0 (locked down) to 10: the unit must stay at 1.5 or below.
    const auto [security, src] =
        run("systemd-analyze security --offline=yes --threshold=15 " + path + " 2>&1");
    EXPECT_EQ(src, 0) << security;
}

}  // namespace
}  // namespace rtest
