// GET /ranking/<game>: the page through the server, its period choice, refusals, headers and the cache it
// shares with getrec.
#include <atomic>

#include "harness.h"

namespace rtest {
namespace {

// One board is built up in order: first empty, then with a score from Monday, then with one from
// Wednesday, and the later checks rely on exactly these two scores. The stores handed to the
// server add to a shared counter, which shows whether a request reached the database or was
// answered from the cache. The second test moves the same route under a base path.
TEST(PageRoute, ServesTheBoardOfAKnownGameInTheAskedOrChosenPeriod) {
    // Declared before the server because the store factory keeps a reference to it, so it has to
    // outlive the server.
    std::atomic<int> tops{0};
    Server s(test_settings(),
             [&](const std::string& db) { return std::make_unique<CountingStore>(db, tops); });
    auto c = s.client();
    auto get = [&](const std::string& path) { return c->Get(path.c_str()); };

    auto empty = get("/ranking/2");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status, 200);
    EXPECT_NE(empty->body.find("All time: no scores yet."), std::string::npos);  // nothing anywhere: all time

    s.now = kNoon - 2 * kDay;  // Monday: this week and month, not today
    ASSERT_EQ(s.setrec(2, 1, 30, "Old;1"), 200);
    s.now = kNoon;
    // The lower score goes to the name with markup, so this one row tests the escaping and also
    // the order of the week's list.
    ASSERT_EQ(s.setrec(2, 2, 12, "<b>Eve</b>;2"), 200);

    auto page = get("/ranking/2");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("default-src 'none'"),
              std::string::npos);
    EXPECT_EQ(page->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_NE(page->body.find("<h1>Vevido Dezored</h1>"), std::string::npos);
    EXPECT_NE(page->body.find("<caption>Today, 2024-05-15</caption>"), std::string::npos);
    EXPECT_NE(page->body.find("&lt;b&gt;Eve&lt;/b&gt;"), std::string::npos);
    // The escaped form being present does not rule out a raw copy elsewhere on the page.
    EXPECT_EQ(page->body.find("<b>Eve"), std::string::npos);

    auto week = get("/ranking/2?p=w");
    ASSERT_TRUE(week);
    EXPECT_NE(week->body.find("<caption>This week, from 2024-05-13</caption>"), std::string::npos);
    // 30 ranks above 12, so Old must come first in the text.
    EXPECT_LT(week->body.find(">Old<"), week->body.find("&lt;b&gt;Eve"));

    // getrec and the page read the same cached lists: neither costs a query once the other ran.
    ASSERT_EQ(s.getrec(2).rfind("ok\n", 0), 0u);
    const int before = tops;
    for (const char* p :
         {"/ranking/2", "/ranking/2?p=d", "/ranking/2?p=w", "/ranking/2?p=m", "/ranking/2?p=a"})
        EXPECT_EQ(get(p)->status, 200) << p;
    ASSERT_EQ(s.getrec(2).rfind("ok\n", 0), 0u);
    EXPECT_EQ(tops, before);

    struct Refused {
        const char* path;
        int status;
    };
    // A path that does not name a board exactly gets 404, even for a leading zero or a trailing
    // slash. A known board with a bad period gets 400, and an empty p counts as bad, unlike no p
    // at all.
    const Refused refused[] = {{"/ranking/7", 404},    {"/ranking/02", 404},    {"/ranking/x", 404},
                               {"/ranking/2/", 404},   {"/ranking/2?p=x", 400}, {"/ranking/2?p=dw", 400},
                               {"/ranking/2?p=", 400}, {"/ranking/", 404}};
    for (const Refused& r : refused) {
        auto res = get(r.path);
        ASSERT_TRUE(res) << r.path;
        EXPECT_EQ(res->status, r.status) << r.path;
    }
}

TEST(PageRoute, FollowsTheBasePath) {
    records::Settings st = test_settings();
    st.base = "/rec/";
    Server s(st);
    auto c = s.client();
    EXPECT_EQ(c->Get("/ranking/1")->status, 404);
    auto page = c->Get("/rec/ranking/1?p=m");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    // The links must carry the base too, or every period change would lead to a 404.
    EXPECT_NE(page->body.find("href=\"/rec/ranking/1?p=a\""), std::string::npos);
}

}  // namespace
}  // namespace rtest
