// Form POSTs against a loopback server: encoding of every field, status handling, refused connections.
#include "engine/http.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "support/Loopback.h"

#ifdef VOMBLE_TEST_HTTPLIB
#include <httplib.h>

using namespace engine;

namespace {

// Sends form POSTs to an httplib server on the loopback interface and checks both what arrives and
// what the client reports. The server listens on its own thread while the test thread posts and
// then calls pollHttp until the callback has delivered a result. The /echo handler leaves the raw
// body and the decoded fields in the fixture, where a test reads them once waitFor has returned.
// The refused connection test needs a port without a listener, so it does without the fixture.
class EngineHttp : public ::testing::Test {
  protected:
    void SetUp() override {
        server.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            rawBody = req.body;
            // Values are looked up by name, so params follows this list; the order on the wire
            // shows only in rawBody.
            for (const char* n : {"a&b", "plus", "pct", "name"}) params.push_back(req.get_param_value(n));
            res.set_content("got:" + req.body, "text/plain");
        });
        server.Post("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        // A reply that never ends (until the client hangs up, or a bound for the test's own sake).
        server.Post("/endless", [this](const httplib::Request&, httplib::Response& res) {
            // A chunked reply announces no total length, so the client can find out that it is too
            // long only while reading.
            res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
                const std::string chunk(4096, 'A');
                // Returning false ends the reply, either past 64 MiB or when a write fails because
                // the client has gone.
                if (endlessSent > (64u << 20) || !sink.write(chunk.data(), chunk.size())) return false;
                endlessSent += chunk.size();
                return true;
            });
        });
        server.Post("/big", [](const httplib::Request&, httplib::Response& res) {
            // Unlike /endless, this reply has a fixed size that is sent ahead in its header.
            res.set_content(std::string(100000, 'B'), "text/plain");
        });
        server.set_keep_alive_max_count(1);  // so that stop() need not wait for an idle connection
        // Binding before the thread starts means the port is known by the time base() builds an
        // address.
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    void TearDown() override {
        // Stopping comes first: it makes listen_after_bind return, and without that the join would
        // wait forever.
        server.stop();
        thread.join();
    }
    // Polls as the frame driver would, a bounded number of frames.
    std::optional<HttpResult> waitFor(const std::string& path, const FormFields& fields,
                                      ReplyLimit limit = {}) {
        std::optional<HttpResult> result;
        postForm(
            base() + path, fields, [&](const HttpResult& r) { result = r; }, limit);
        EXPECT_FALSE(result);  // never answered from inside postForm
        // At 2 ms a turn this waits at least 6 s before giving up; the result is then empty, which
        // callers must assert before reading it.
        for (int frame = 0; frame < 3000 && !result; ++frame) {
            pollHttp();
            if (!result) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return result;
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::string rawBody;
    std::vector<std::string> params;
    // Atomic because a server thread may still be adding to it while the test thread resets or
    // reads it.
    std::atomic<size_t> endlessSent{0};
};

TEST_F(EngineHttp, RepliesPastTheirLimitFailAndKeepNothing) {
    struct Case {
        const char* path;
        size_t maxBytes;
    } cases[] = {{"/endless", 8192}, {"/big", 8192}, {"/echo", 4}};
    // Each reply exceeds its limit: /big has 100000 bytes against 8192, and /echo answers
    // "got:x=1", 7 bytes against 4.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        endlessSent = 0;
        auto r = waitFor(c.path, {{"x", "1"}}, ReplyLimit{c.maxBytes, true});
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->success);
        EXPECT_TRUE(r->body.empty());
        EXPECT_NE(r->error.find("longer than"), std::string::npos) << r->error;
        // The bound is far above the 8192 byte limit because the server can fill socket buffers
        // before it notices the hang-up.
        EXPECT_LT(endlessSent.load(), 16u << 20);  // the client hung up long before the test's bound
    }
    // Within its limit a reply is kept, or read and dropped.
    auto kept = waitFor("/big", {{"x", "1"}}, ReplyLimit{200000, true});
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->success);
    EXPECT_EQ(kept->body.size(), 100000u);
    // With the flag false the reply still counts as a success, but its body comes back empty.
    auto dropped = waitFor("/big", {{"x", "1"}}, ReplyLimit{200000, false});
    ASSERT_TRUE(dropped);
    EXPECT_TRUE(dropped->success) << dropped->error;
    EXPECT_TRUE(dropped->body.empty());
}

TEST_F(EngineHttp, FieldsArriveWholeAndInOrder) {
    auto r = waitFor("/echo", {{"a&b", "c=d"}, {"plus", "1+1"}, {"pct", "100%"}, {"name", "é ü"}});
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->success) << r->error;
    EXPECT_EQ(r->status, 200);
    // A bare plus in a form body would be decoded as a space, so it must travel as %2B, while the
    // space itself goes as %20. Letters outside ASCII are escaped byte by byte in UTF-8, so é
    // becomes %C3%A9.
    EXPECT_EQ(rawBody, "a%26b=c%3Dd&plus=1%2B1&pct=100%25&name=%C3%A9%20%C3%BC");
    EXPECT_EQ(params, (std::vector<std::string>{"c=d", "1+1", "100%", "é ü"}));
    EXPECT_EQ(r->body, "got:" + rawBody);
    // The request must be off the in-flight count once its callback has run.
    EXPECT_EQ(httpInFlight(), 0);
}

TEST_F(EngineHttp, NonSuccessStatusIsAFailureWithItsStatus) {
    auto r = waitFor("/missing", {{"x", "1"}});
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->success);
    EXPECT_EQ(r->status, 404);
    EXPECT_FALSE(r->error.empty());
}

TEST(EngineHttpRefused, RefusedConnectionFailsWithoutBlocking) {
    // Take a free port and close it again, so nothing listens there.
    const int port = closedLoopbackPort();
    ASSERT_GT(port, 0);
    std::optional<HttpResult> result;
    // The measured time spans postForm and one poll, so neither may wait for the connection
    // attempt.
    const auto t0 = std::chrono::steady_clock::now();
    postForm("http://127.0.0.1:" + std::to_string(port) + "/x", {{"a", "b"}},
             [&](const HttpResult& r) { result = r; });
    pollHttp();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
    for (int frame = 0; frame < 3000 && !result; ++frame) {
        pollHttp();
        if (!result) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->success);
    // No reply came, so the status stays 0; the 404 case above keeps the server's own.
    EXPECT_EQ(result->status, 0);
    EXPECT_FALSE(result->error.empty());
}

}  // namespace
#endif
