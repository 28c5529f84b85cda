// The HTTP layer against hostile and slow clients: line and head limits, endless lines, a deadline per
// phase, slow and idle crowds, connection caps, the listen backlog.
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

#include "child.h"
#include "harness.h"
#include "raw_client.h"

namespace rtest {
namespace {

using namespace std::chrono_literals;

std::string getrec_body(int game = 1) {
    return "cod=" + sent(read_code(game)) + "&qty=20&typ=dwma";
}

std::string make_certificate(const TempDir& dir, std::string& cert, std::string& key) {
    cert = dir.file("cert.pem");
    key = dir.file("key.pem");
    const std::string cmd =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
        "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
        key + " -out " + cert + " 2>/dev/null";
    return std::system(cmd.c_str()) == 0 ? cert : "";
}

// ---- line and head limits ----

TEST(Limits, OverlongLinesAndHeadsAreRefusedWithTheirOwnStatus) {
    Server s;
    const std::string ok_head = "Host: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    std::string many_headers;  // 40 lines of 1 kB: each line fits, together they pass 32 kB
    for (int i = 0; i < 40; ++i)
        many_headers += "X-Pad-" + std::to_string(i) + ": " + std::string(1000, 'p') + "\r\n";
    std::string under_total;  // 30 lines of 1 kB: under 32 kB in all
    for (int i = 0; i < 30; ++i)
        under_total += "X-Pad-" + std::to_string(i) + ": " + std::string(1000, 'p') + "\r\n";
    const std::string path_8k = "/" + std::string(8192 - 14, 'a');  // "GET " + path + " HTTP/1.1" = 8192
    struct Case {
        const char* what;
        std::string bytes;
        int status;
    } cases[] = {
        {"request line of 8192 bytes", "GET " + path_8k + " HTTP/1.1\r\nHost: x\r\n\r\n", 404},
        {"request line of 8193 bytes", "GET " + path_8k + "a HTTP/1.1\r\nHost: x\r\n\r\n", 414},
        {"request line without its end", "GET /" + std::string(9000, 'a'), 414},
        {"header line of 8192 bytes",
         "GET /health HTTP/1.1\r\nHost: x\r\nX: " + std::string(8189, 'h') + "\r\n\r\n", 200},
        {"header line of 8193 bytes", "GET /health HTTP/1.1\r\nX: " + std::string(8190, 'h') + "\r\n\r\n",
         431},
        {"header line without its end", "GET /health HTTP/1.1\r\nX: " + std::string(9000, 'h'), 431},
        {"40 kB of short headers", "GET /health HTTP/1.1\r\n" + many_headers + "\r\n", 431},
        {"30 kB of short headers", "GET /health HTTP/1.1\r\nHost: x\r\n" + under_total + "\r\n", 200},
        {"getrec with a long header",
         form_post("/getrec.php", getrec_body(), "X: " + std::string(9000, 'h') + "\r\n"), 431},
    };
    for (const Case& c : cases) {
        const int fd = connect_from(s.port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(send_all(fd, c.bytes)) << c.what;
        EXPECT_EQ(status_of(read_reply(fd)), c.status) << c.what;
        close(fd);
    }
    EXPECT_EQ(s.getrec(1, 20, "a"), "ok\na,0\n");
}

// Streams one line that never ends (at most 200 MB), reading whatever the server answers meanwhile.
// Returns the status of the reply, or -1 when the connection ended without one. A send the server's
// close refused ends the sending, not the reading: the reply came before that close, and whether this
// thread polled in between is up to the scheduler.
int stream_endless(int fd, const std::string& start, std::size_t total) {
    fcntl(fd, F_SETFL, O_NONBLOCK);
    const std::string chunk(65536, 'z');
    std::size_t sent_bytes = 0;
    std::string reply;
    bool start_sent = false, sending = true;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, static_cast<short>(POLLIN | (sending && sent_bytes < total ? POLLOUT : 0)), 0};
        if (poll(&p, 1, 100) <= 0) continue;
        if (p.revents & POLLIN) {
            char buf[4096];
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            reply.append(buf, static_cast<std::size_t>(n));
            if (reply.find("\r\n\r\n") != std::string::npos) break;
        }
        if ((p.revents & (POLLERR | POLLHUP)) && !(p.revents & POLLIN)) break;
        if (sending && (p.revents & POLLOUT)) {
            const std::string& what = start_sent ? chunk : start;
            const ssize_t n = send(fd, what.data(), what.size(), MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN) sending = false;
            if (n > 0) {
                start_sent = true;  // close enough: the start is far smaller than one send
                sent_bytes += static_cast<std::size_t>(n);
            }
        }
    }
    return status_of(reply);
}

// The same over TLS, with OpenSSL as the client: writes until the server ends the connection.
bool stream_endless_tls(int port, const std::string& start, std::size_t total) {
    signal(SIGPIPE, SIG_IGN);  // OpenSSL writes with write(2): a closed connection would end the test
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL* ssl = SSL_new(ctx);
    const int fd = connect_from(port);
    SSL_set_fd(ssl, fd);
    bool refused = false;
    if (SSL_connect(ssl) == 1) {
        const std::string chunk(16384, 'z');
        std::size_t done = 0;
        bool ok = SSL_write(ssl, start.data(), static_cast<int>(start.size())) > 0;
        while (ok && done < total) {
            ok = SSL_write(ssl, chunk.data(), static_cast<int>(chunk.size())) > 0;
            done += chunk.size();
        }
        refused = !ok;  // the server hung up long before the end
    }
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    close(fd);
    ERR_clear_error();
    return refused;
}

TEST(Limits, EndlessLinesOverHttpAndTlsLeaveTheServerUnder100MB) {
    TempDir dir;
    std::ofstream(dir.file("codes")) << codes_text();
    std::string cert, key;
    ASSERT_FALSE(make_certificate(dir, cert, key).empty());
    Child plain({"--listen", "127.0.0.1:0", "--db", dir.file("a.db"), "--codes", dir.file("codes"),
                 "--accept-unverified"});
    Child tls({"--listen", "127.0.0.1:0", "--db", dir.file("b.db"), "--codes", dir.file("codes"),
               "--tls-cert", cert, "--tls-key", key, "--accept-unverified"});
    const int plain_port = plain.port(), tls_port = tls.port();
    ASSERT_GT(plain_port, 0);
    ASSERT_GT(tls_port, 0);
    // A forked child starts with the test process's resident pages (large under ASan, after the tests
    // before): what counts is what the server adds to them.
    // The peak it inherited is set back to what it holds now.
    for (Child* c : {&plain, &tls}) std::ofstream("/proc/" + std::to_string(c->pid()) + "/clear_refs") << "5";
    const long plain_start = rss_kb(plain.pid()), tls_start = rss_kb(tls.pid());
    constexpr std::size_t k200MB = 200u << 20;
    struct Line {
        const char* what;
        std::string start;
        int status;
    } lines[] = {{"request line", "POST /", 414},
                 {"header line", "POST /getrec.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Endless: ", 431}};
    // Several at once: what one connection may hold is bounded, not only what the server holds in all.
    std::vector<std::thread> clients;
    std::atomic<int> refused{0}, answered{0};
    for (const Line& l : lines) {
        for (int i = 0; i < 3; ++i) {
            clients.emplace_back([&, l] {
                const int fd = connect_from(plain_port);
                const int status = stream_endless(fd, l.start, k200MB);
                close(fd);
                if (status == l.status) ++answered;
                if (status == l.status || status == -1) ++refused;
            });
            clients.emplace_back([&, l] {
                if (stream_endless_tls(tls_port, l.start, k200MB)) ++refused;
            });
        }
    }
    for (auto& t : clients) t.join();
    EXPECT_EQ(refused, 12);
    EXPECT_GE(answered, 1) << "no endless line got its 414 or 431";
    for (auto [c, start] : {std::pair{&plain, plain_start}, std::pair{&tls, tls_start}}) {
        const long peak = peak_rss_kb(c->pid());
        EXPECT_GT(peak, 0);
        EXPECT_GT(start, 0);
        std::printf("peak resident memory of a server: %ld kB, %ld kB of them at its start\n", peak, start);
        EXPECT_LT(peak - start, 100 * 1024) << "peak resident memory " << peak << " kB";
    }
    httplib::Client after("127.0.0.1", plain_port);
    auto health = after.Get("/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
}

// ---- a deadline per phase ----

records::Settings quick_deadlines() {
    records::Settings st = test_settings();
    st.http.handshake_timeout = 400ms;
    st.http.header_timeout = 400ms;
    st.http.body_timeout = 400ms;
    st.http.idle_timeout = 400ms;
    return st;
}

// Drips `bytes` one byte every 50 ms until the server closes; true when it closed before the end.
bool closed_while_dripping(int fd, const std::string& bytes) {
    for (char c : bytes) {
        if (closed_within(fd, 50)) return true;
        if (send(fd, &c, 1, MSG_NOSIGNAL) != 1) return true;
    }
    return closed_within(fd, 50);
}

TEST(Limits, EveryPhaseHasADeadlineThatDrippingDoesNotExtend) {
    Server s(quick_deadlines());
    const std::string body = getrec_body();
    struct Case {
        const char* what;
        std::string first;  // sent at once
        std::string drip;   // then a byte every 50 ms: 40 bytes take 2 s, five times the deadline
    } cases[] = {
        {"head of a first request", "GET /health HTTP/1.1\r\n", std::string(40, 'x')},
        {"head, nothing sent", "", "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: yesyesyesyes"},
        {"body",
         "POST /getrec.php HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: 80\r\n\r\n",
         body + std::string(80 - body.size(), 'x')},
    };
    for (const Case& c : cases) {
        const int fd = connect_from(s.port());
        ASSERT_TRUE(send_all(fd, c.first));
        EXPECT_TRUE(closed_while_dripping(fd, c.drip)) << c.what;
        close(fd);
    }
    // Idle keep-alive: a connection that got its answer is closed once idle too long.
    const int fd = connect_from(s.port());
    ASSERT_TRUE(send_all(fd, "GET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(status_of(read_reply(fd)), 200);
    EXPECT_TRUE(closed_within(fd, 3000)) << "an idle keep-alive connection stayed open";
    close(fd);
    EXPECT_EQ(s.getrec(1, 20, "a"), "ok\na,0\n");  // the server serves on throughout
}

// A client that asks and asks but never reads: once the socket buffers between them are full, the reply
// being written stalls, and the connection goes at the write deadline instead of holding its slot forever.
TEST(Limits, AClientThatNeverReadsItsRepliesIsDroppedAtTheWriteDeadline) {
    records::Settings st = quick_deadlines();
    st.http.write_timeout = 400ms;
    Server s(st);
    for (int uid = 1; uid <= 30; ++uid)
        ASSERT_EQ(s.setrec(1, static_cast<std::uint64_t>(uid), uid, std::string(30, 'n') + ";1"), 200);
    const std::string ask = form_post("/getrec.php", "cod=" + sent(read_code(1)) + "&qty=100&typ=dwma");

    const int fd = connect_from(s.port());
    ASSERT_GE(fd, 0);
    const int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    // Some 4 kB a reply: far more than the buffers of both ends hold.
    int sent_requests = 0;
    while (sent_requests < 2000 &&
           send(fd, ask.data(), ask.size(), MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(ask.size()))
        ++sent_requests;
    ASSERT_GT(sent_requests, 0);
    EXPECT_EQ(s.getrec(1, 1, "a"), "ok\na,1\n30," + std::string(30, 'n') + ";1\n")
        << "stuck behind the reader";

    // Nothing is read: the server's close shows as a reset or an end, not as data.
    const auto start = std::chrono::steady_clock::now();
    pollfd p{fd, POLLRDHUP, 0};
    const bool dropped = poll(&p, 1, 5000) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(dropped) << "a client that never reads kept its connection";
    EXPECT_LT(waited, 3s);
    close(fd);
    EXPECT_EQ(s.getrec(1, 1, "a"), "ok\na,1\n30," + std::string(30, 'n') + ";1\n");
}

TEST(Limits, ADrippedTlsHandshakeIsCutOffWhileOthersAreServed) {
    TempDir keys;
    std::string cert, key;
    ASSERT_FALSE(make_certificate(keys, cert, key).empty());
    records::Settings st = quick_deadlines();
    st.tls_cert = cert;
    st.tls_key = key;
    Server s(st);
    // The start of a ClientHello, a byte at a time, from many connections; its 32 random bytes make the
    // drip (2 s) far longer than the handshake deadline.
    const std::string hello =
        std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) + std::string(32, 'r');
    std::vector<int> drippers;
    for (int i = 0; i < 40; ++i) drippers.push_back(connect_from(s.port()));
    for (std::size_t b = 0; b < 4; ++b)
        for (int fd : drippers) send(fd, &hello[b], 1, MSG_NOSIGNAL);

    httplib::SSLClient normal("127.0.0.1", s.port());
    normal.set_ca_cert_path(cert.c_str());
    normal.enable_server_certificate_verification(true);
    normal.set_read_timeout(5);
    auto health = normal.Get("/health");
    ASSERT_TRUE(health) << httplib::to_string(health.error());
    EXPECT_EQ(health->status, 200);

    int closed = 0;
    for (int fd : drippers) {
        closed += closed_while_dripping(fd, hello.substr(4)) ? 1 : 0;
        close(fd);
    }
    EXPECT_EQ(closed, 40);
}

// ---- crowds and caps ----

// 127.0.0.2 onwards: loopback addresses of their own, so a crowd is not one address.
std::string source(int i) {
    return "127.0.0." + std::to_string(2 + i % 200);
}

TEST(Limits, ThreeHundredDrippersAnd4700IdleConnectionsDoNotStarveANormalRequest) {
    raise_file_limit();
    records::Settings st = test_settings();
    st.http.idle_timeout = 60s;  // idle ones stay for the whole test
    Server s(st);
    ASSERT_EQ(s.setrec(1, 7, 70, "Seven;0"), 200);
    const std::string request = form_post("/getrec.php", getrec_body());
    std::vector<int> idle, drippers;
    for (int i = 0; i < 4700; ++i) {
        const int fd = connect_from(s.port(), source(i).c_str());
        ASSERT_GE(fd, 0) << "connection " << i;
        ASSERT_TRUE(send_all(fd, request));
        ASSERT_EQ(status_of(read_reply(fd)), 200) << "connection " << i;
        idle.push_back(fd);
    }
    const std::string head = "POST /getrec.php HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (int i = 0; i < 300; ++i) {
        const int fd = connect_from(s.port(), source(i).c_str());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(send_all(fd, head));
        drippers.push_back(fd);
    }
    std::atomic<bool> dripping{true};
    std::thread drip([&] {
        while (dripping) {
            for (int fd : drippers) send(fd, "X", 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(20ms);
        }
    });
    const auto asked = std::chrono::steady_clock::now();
    const std::string reply = s.getrec(1, 20, "a");
    const auto took = std::chrono::steady_clock::now() - asked;
    dripping = false;
    drip.join();
    EXPECT_EQ(reply, "ok\na,1\n70,Seven;0\n");
    std::printf("getrec beside 300 drippers and 4700 idle connections: %.1f ms\n",
                std::chrono::duration<double, std::milli>(took).count());
    for (int fd : idle) close(fd);
    for (int fd : drippers) close(fd);
}

TEST(Limits, ConnectionCapsCloseIdleConnectionsFirstAndRefuseBusyOnes) {
    records::Settings st = test_settings();
    st.http.max_connections_per_addr = 4;
    st.http.max_connections = 8;
    Server s(st);
    const std::string health = "GET /health HTTP/1.1\r\nHost: x\r\n\r\n";

    // Four idle connections of one address: a fifth closes one of them and is served. (Which one is the
    // oldest by the server's clock: a reply can reach the test before its connection is marked idle.)
    std::vector<int> idle;
    for (int i = 0; i < 4; ++i) {
        idle.push_back(connect_from(s.port(), "127.0.0.2"));
        ASSERT_TRUE(send_all(idle.back(), health));
        ASSERT_EQ(status_of(read_reply(idle.back())), 200);
    }
    int fifth = connect_from(s.port(), "127.0.0.2");
    ASSERT_TRUE(send_all(fifth, health));
    EXPECT_EQ(status_of(read_reply(fifth)), 200);
    int closed = -1;
    for (int waited = 0; closed < 0 && waited < 2000; waited += 48) {
        for (int i = 0; i < 4 && closed < 0; ++i) {
            if (closed_within(idle[i], 12)) closed = i;
        }
    }
    ASSERT_GE(closed, 0) << "no idle connection was closed for room";
    for (int i = 0; i < 4; ++i) {
        if (i == closed) continue;
        EXPECT_FALSE(closed_within(idle[i], 30)) << "a second idle connection was closed";
    }
    close(idle[closed]);
    idle.erase(idle.begin() + closed);

    // Four busy ones (a head under way) of another address: a fifth is refused, nothing else is closed.
    std::vector<int> busy;
    for (int i = 0; i < 4; ++i) {
        busy.push_back(connect_from(s.port(), "127.0.0.3"));
        ASSERT_TRUE(send_all(busy.back(), "GET /health HTTP/1.1\r\n"));
    }
    int refused = connect_from(s.port(), "127.0.0.3");
    if (refused >= 0) {
        send_all(refused, health);
        EXPECT_EQ(status_of(read_reply(refused, 2000)), -1) << "a fifth busy connection was served";
        close(refused);
    }
    // The total cap (8) is full with 4 + 4; a new address still gets in by closing an idle connection.
    int other = connect_from(s.port(), "127.0.0.4");
    ASSERT_TRUE(send_all(other, health));
    EXPECT_EQ(status_of(read_reply(other)), 200);
    for (int fd : busy) {
        ASSERT_TRUE(send_all(fd, "Host: x\r\n\r\n"));
        EXPECT_EQ(status_of(read_reply(fd)), 200) << "a busy connection was closed for room";
        close(fd);
    }
    for (int fd : idle) close(fd);
    close(fifth);
    close(other);
}

TEST(Limits, ListensWithABacklogOfAtLeast1024) {
    Server s;
    FILE* p = popen(("ss -ltnH 'sport = :" + std::to_string(s.port()) + "' 2>/dev/null").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[512] = {};
    const bool got = std::fgets(line, sizeof line, p) != nullptr;
    pclose(p);
    if (!got) GTEST_SKIP() << "ss shows no listening socket";
    char state[32];
    long recv_q = 0, backlog = 0;
    ASSERT_EQ(std::sscanf(line, "%31s %ld %ld", state, &recv_q, &backlog), 3) << line;
    EXPECT_GE(backlog, 1024) << line;
}

}  // namespace
}  // namespace rtest
