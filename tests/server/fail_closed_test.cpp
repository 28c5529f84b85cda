// The server as an attacker and an operator find it: start-up under a small open-file limit, connections
// that never send, a second server on the same SQLite file, and the edges of HTTP/1.1 framing.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/un.h>

#include <fstream>
#include <thread>

#include "child.h"
#include "harness.h"
#include "raw_client.h"

namespace rtest {
namespace {

void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

std::vector<std::string> server_args(const TempDir& dir) {
    write_file(dir.file("codes"), codes_text());
    return {"--listen",        "127.0.0.1:0",   "--db", dir.file("r.db"),     "--codes",
            dir.file("codes"), "--fresh-burst", "0",    "--accept-unverified"};
}

int health_status(int port) {
    const int fd = connect_from(port);
    if (fd < 0) return -1;
    send_all(fd, "GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
    const int status = status_of(read_reply(fd));
    close(fd);
    return status;
}

int open_descriptors(pid_t pid) {
    DIR* d = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (!d) return -1;
    int n = 0;
    while (readdir(d)) ++n;
    closedir(d);
    return n - 2;
}

// Waits until the process holds at least `n` descriptors (its accepted connections), or 10 s.
bool holds_descriptors(pid_t pid, int n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (open_descriptors(pid) < n) {
        if (ms_until(deadline) == 0) return false;
        poll(nullptr, 0, 5);
    }
    return true;
}

// With the default --threads the loops, the SQLite readers and the listener all take descriptors
// before the first connection: counted at start, the server either refuses to start (exit 1, naming
// the limit) or caps connections at what is left, and a full cap never ends it.
TEST(FailClosed, UnderALowOpenFileLimitTheServerRefusesToStartOrCapsConnectionsAndServesOn) {
    const struct Case {
        rlim_t limit;
        bool starts;
    } cases[] = {{40, false}, {64, false}, {512, true}, {1024, true}};
    for (const Case& c : cases) {
        TempDir dir;
        Child child(server_args(dir), [&] {
            const rlimit files{c.limit, c.limit};
            setrlimit(RLIMIT_NOFILE, &files);
        });
        const int port = child.port();
        if (!c.starts) {
            EXPECT_EQ(port, -1) << c.limit;
            EXPECT_EQ(child.wait_for(10000), 1) << c.limit;
            const std::string err = child.err();
            EXPECT_NE(err.find("open-file limit of " + std::to_string(c.limit)), std::string::npos)
                << c.limit << ": " << err;
            continue;
        }
        ASSERT_GT(port, 0) << c.limit;
        // More connections than the limit allows; the server never runs out of descriptors, and serves
        // on beside them.
        std::vector<int> held;
        for (rlim_t i = 0; i < c.limit + 50; ++i) {
            const int fd = connect_from(port, "127.0.0.2");
            if (fd >= 0) held.push_back(fd);
        }
        for (int i = 0; i < 3; ++i) EXPECT_EQ(health_status(port), 200) << c.limit;
        EXPECT_LT(open_descriptors(child.pid()), static_cast<int>(c.limit)) << c.limit;
        for (int fd : held) close(fd);
        EXPECT_EQ(child.wait_for(50), -1) << c.limit << ": the server ended";
        child.signal(SIGTERM);
        EXPECT_EQ(child.wait_for(10000), 0) << c.limit;
        const std::string err = child.err();
        EXPECT_NE(err.find("the open-file limit of " + std::to_string(c.limit) + " allows"),
                  std::string::npos)
            << c.limit << ": " << err;
    }
}

// 40 addresses of 250 connections that never send fill the total cap of 10 000; a client from another
// address is served, each time in place of the oldest silent one.
TEST(FailClosed, ConnectionsThatNeverSendAreTheFirstClosedForRoom) {
    raise_file_limit();
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    // Both ends of every connection are descriptors of the test and of the server.
    const int per_addr = 250;
    const int addrs = std::min<int>(40, static_cast<int>((files.rlim_cur - 300) / per_addr));
    if (addrs < 4) GTEST_SKIP() << "an open-file limit of " << files.rlim_cur << " is too small";
    TempDir dir;
    auto args = server_args(dir);
    args.insert(args.end(), {"--max-connections", std::to_string(addrs * per_addr), "--threads", "2"});
    Child child(args);
    const int port = child.port();
    ASSERT_GT(port, 0);
    const int base = open_descriptors(child.pid());
    std::vector<int> silent;
    for (int a = 0; a < addrs; ++a) {
        const std::string source = "127.0.1." + std::to_string(a + 1);
        for (int i = 0; i < per_addr; ++i) {
            const int fd = connect_from(port, source.c_str());
            ASSERT_GE(fd, 0) << source;
            silent.push_back(fd);
        }
        // Taken in before the next address, so the listen queue never overflows (the count has a few
        // descriptors of slack: start-up opens and closes some of its own).
        ASSERT_TRUE(holds_descriptors(child.pid(), base + static_cast<int>(silent.size()) - 8));
    }
    for (int i = 0; i < 5; ++i) {
        const int fd = connect_from(port, "127.0.0.1");
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(send_all(fd, "GET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
        EXPECT_EQ(status_of(read_reply(fd)), 200) << "request " << i << " beside the silent connections";
        close(fd);
    }
    // The oldest silent ones went, the rest are still held.
    EXPECT_TRUE(closed_within(silent.front(), 2000));
    EXPECT_FALSE(closed_within(silent.back(), 200));
    for (int fd : silent) close(fd);
}

TEST(FailClosed, ASecondServerOnTheSameSqliteFileExitsWith1AndTheFirstServesOn) {
    TempDir dir;
    Child first(server_args(dir));
    const int port = first.port();
    ASSERT_GT(port, 0);
    Child second(server_args(dir));
    EXPECT_EQ(second.port(), -1);
    EXPECT_EQ(second.wait_for(10000), 1);
    const std::string err = second.err();
    EXPECT_NE(err.find("in use by another vomble-records server"), std::string::npos) << err;
    EXPECT_EQ(health_status(port), 200);
    first.signal(SIGTERM);
    EXPECT_EQ(first.wait_for(10000), 0);
    // Once the first is gone the file is free again.
    Child third(server_args(dir));
    EXPECT_GT(third.port(), 0);
}

// systemd's Type=notify: READY=1 once it listens, STOPPING=1 when told to stop.
TEST(FailClosed, TellsTheServiceManagerWhenItIsReadyAndWhenItStops) {
    TempDir dir;
    const std::string path = dir.file("notify");
    const int sock = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    auto next = [&] {
        pollfd p{sock, POLLIN, 0};
        char buf[512];
        if (poll(&p, 1, 10000) <= 0) return std::string("nothing");
        const ssize_t n = recv(sock, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string("nothing");
    };
    Child child(server_args(dir), [&] { setenv("NOTIFY_SOCKET", path.c_str(), 1); });
    const int port = child.port();
    ASSERT_GT(port, 0);
    EXPECT_EQ(next(), "READY=1\nSTATUS=listening on 127.0.0.1:" + std::to_string(port));
    child.signal(SIGTERM);
    EXPECT_EQ(next(), "STOPPING=1");
    EXPECT_EQ(child.wait_for(10000), 0);
    close(sock);
}

// RFC 9112: one Host, no folded header lines; what is no HTTP is refused as soon as it shows, and a
// request that began and did not finish in time is told so.
TEST(FailClosed, HttpFramingEdgesAreRefusedAtOnce) {
    records::Settings st = test_settings();
    st.http.header_timeout = std::chrono::milliseconds(10000);
    Server s(st);
    const std::string tls_hello("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11);
    const struct Case {
        const char* what;
        std::string bytes;
        int status;
    } cases[] = {
        {"no Host", "GET /health HTTP/1.1\r\n\r\n", 400},
        {"two Hosts", "GET /health HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
        {"HTTP/1.0 without Host", "GET /health HTTP/1.0\r\n\r\n", 200},
        {"a folded header line", "GET /health HTTP/1.1\r\nHost: a\r\nX-A: b\r\n c\r\n\r\n", 400},
        {"a folded line with a tab", "GET /health HTTP/1.1\r\nHost: a\r\nX-A: b\r\n\tc\r\n\r\n", 400},
        {"a TLS hello on the plain port", tls_hello, 400},
        {"binary garbage", std::string("\x00\xff\x13\x37garbage", 11), 400},
        {"a method that is no token", "GE(T /health HTTP/1.1\r\n", 400},
        {"a second space in the target", "GET /a b HTTP/1.1\r\n", 400},
        {"no HTTP version", "GET /health FTP/1.1\r\n", 400},
    };
    for (const Case& c : cases) {
        const int fd = connect_from(s.port());
        ASSERT_TRUE(send_all(fd, c.bytes)) << c.what;
        // Well before the 10 s head deadline.
        EXPECT_EQ(status_of(read_reply(fd, 3000)), c.status) << c.what;
        close(fd);
    }
}

TEST(FailClosed, ARequestThatBeganAndTimedOutIsAnswered408AndASilentOneIsClosed) {
    records::Settings st = test_settings();
    st.http.header_timeout = std::chrono::milliseconds(300);
    st.http.body_timeout = std::chrono::milliseconds(300);
    Server s(st);
    const struct Case {
        const char* what;
        std::string bytes;
        int status;  // -1: closed without a reply
    } cases[] = {
        {"half a head", "GET /health HTTP/1.1\r\nHost: x\r\n", 408},
        {"half a body",
         "POST /getrec.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: 40\r\n\r\ncod=abc",
         408},
        {"nothing at all", "", -1},
    };
    for (const Case& c : cases) {
        const int fd = connect_from(s.port());
        ASSERT_TRUE(send_all(fd, c.bytes)) << c.what;
        const std::string reply = read_reply(fd, 3000);
        EXPECT_EQ(status_of(reply), c.status) << c.what << ": " << reply;
        if (c.status == -1) {
            EXPECT_EQ(reply, "") << c.what;
        }
        close(fd);
    }
}

}  // namespace
}  // namespace rtest
