// Limits a hostile client cannot talk its way around: fresh players per address (IPv6 by /64), the client
// address behind a trusted proxy only, and old period rows that nobody can read again.
#include "harness.h"
#include "server/client_address.h"

namespace rtest {
namespace {

int setrec_from(const Server& s, const std::string& forwarded_for, std::uint64_t uid, int val = 10) {
    auto c = s.client();
    httplib::Headers headers;
    if (!forwarded_for.empty()) headers.emplace("X-Forwarded-For", forwarded_for);
    auto r = c->Post("/setrec.php", headers,
                     httplib::Params{{"cod", sent(write_code(1))},
                                     {"uid", std::to_string(uid)},
                                     {"val", std::to_string(val)},
                                     {"txt", "P" + std::to_string(uid) + ";0"}});
    return r ? r->status : -1;
}

records::Settings fresh_limited(std::vector<std::string> proxies) {
    records::Settings st = test_settings();
    st.fresh_burst = 3;
    st.fresh_per_hour = 60;  // one a minute
    st.trusted_proxies = std::move(proxies);
    return st;
}

TEST(Abuse, FreshPlayersPerAddressAreLimitedWhileKnownPlayersPlayOn) {
    Server s(fresh_limited({"127.0.0.1"}));
    const std::string home = "2001:db8:1:2::5", neighbour = "2001:db8:1:2:ffff::9",
                      elsewhere = "2001:db8:1:3::1";
    struct Step {
        std::int64_t advance_ms;
        std::string from;
        std::uint64_t uid;
        int status;
    } steps[] = {
        {0, home, 1, 200},
        {0, home, 2, 200},
        {0, home, 3, 200},
        {0, home, 4, 429},                // a fourth new player at once
        {0, home, 1, 200},                // a known one is no new player
        {0, neighbour, 5, 429},           // same /64, same budget
        {0, elsewhere, 6, 200},           // another /64
        {0, "9.9.9.9, " + home, 7, 429},  // the entry the proxy added is the one that counts
        {60000, home, 8, 200},
        {0, home, 9, 429},  // a minute refills one
    };
    for (const Step& st : steps) {
        s.now += st.advance_ms;
        EXPECT_EQ(setrec_from(s, st.from, st.uid), st.status) << st.from << " uid " << st.uid;
    }
    EXPECT_EQ(s.db_int("SELECT count(*) FROM player"), 5);
    EXPECT_EQ(s.db_int("SELECT count(*) FROM player WHERE uid IN (4, 5, 7, 9)"), 0);
}

TEST(Abuse, XForwardedForCountsOnlyFromATrustedProxy) {
    Server s(fresh_limited({}));  // nobody is trusted: every request is the loopback peer's
    for (std::uint64_t uid = 1; uid <= 3; ++uid)
        EXPECT_EQ(setrec_from(s, "203.0.113." + std::to_string(uid), uid), 200);
    EXPECT_EQ(setrec_from(s, "203.0.113.77", 4), 429);

    Server trusting(fresh_limited({"127.0.0.1"}));
    for (std::uint64_t uid = 1; uid <= 4; ++uid)
        EXPECT_EQ(setrec_from(trusting, "203.0.113." + std::to_string(uid), uid), 200);
    EXPECT_EQ(setrec_from(trusting, "", 5), 200);  // no header: the proxy itself
}

TEST(Abuse, AddressesKeyByIpv4OrIpv6Slash64AndProxiesAreSkippedFromTheRight) {
    struct Key {
        const char* address;
        const char* key;
    } keys[] = {
        {"192.0.2.7", "192.0.2.7"},
        {"::ffff:192.0.2.7", "192.0.2.7"},
        {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
        {"2001:0db8:0001:0002::1", "2001:db8:1:2::/64"},
        {"[2001:db8::1]", "2001:db8::/64"},
        {"not an address", "not an address"},
    };
    for (const Key& k : keys) EXPECT_EQ(records::address_key(k.address), k.key) << k.address;

    const records::TrustedProxies proxies({"127.0.0.1", "10.0.0.2"});
    struct Client {
        const char* peer;
        const char* forwarded;
        const char* client;
    } clients[] = {
        {"127.0.0.1", "198.51.100.4", "198.51.100.4"},
        {"127.0.0.1", "1.1.1.1, 198.51.100.4, 10.0.0.2", "198.51.100.4"},  // through two proxies
        {"127.0.0.1", "198.51.100.4, garbage", "127.0.0.1"},               // unreadable: the proxy
        {"127.0.0.1", "", "127.0.0.1"},
        {"127.0.0.1", "10.0.0.2", "127.0.0.1"},      // only proxies
        {"192.0.2.9", "198.51.100.4", "192.0.2.9"},  // not a proxy: its header means nothing
    };
    for (const Client& c : clients) EXPECT_EQ(proxies.client(c.peer, c.forwarded), c.client) << c.forwarded;
    EXPECT_THROW(records::TrustedProxies({"proxy.example"}), std::invalid_argument);
}

// ---- old period rows ----

TEST(Abuse, RowsOfPastPeriodsArePrunedAndTheRankingsStay) {
    Server s;
    ASSERT_EQ(s.setrec(1, 1, 50, "Ann;0"), 200);  // Wednesday 15 May
    ASSERT_EQ(s.setrec(2, 2, 20, "Bo;0"), 200);
    s.now = kNoon + kDay;  // Thursday: yesterday's day rows go, the week and month stay
    EXPECT_EQ(s.records().prune_now(), 2);
    EXPECT_EQ(s.db_int("SELECT count(*) FROM best WHERE period = 0"), 0);
    EXPECT_EQ(s.db_int("SELECT count(*) FROM best"), 6);
    EXPECT_EQ(s.getrec(1), "ok\nd,0\nw,1\n50,Ann;0\nm,1\n50,Ann;0\na,1\n50,Ann;0\n");

    s.now = kNoon + 20 * kDay;                   // 4 June: another week and month
    ASSERT_EQ(s.setrec(1, 3, 30, "Cy;0"), 200);  // the first score of a new day prunes by itself
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (s.db_int("SELECT count(*) FROM best") != 6 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(s.db_int("SELECT count(*) FROM best WHERE period < 3 AND uid != 3"), 0);
    EXPECT_EQ(s.db_int("SELECT count(*) FROM best"), 6);  // Cy's four, and the all-time rows of Ann and Bo
    EXPECT_EQ(s.getrec(1), "ok\nd,1\n30,Cy;0\nw,1\n30,Cy;0\nm,1\n30,Cy;0\na,2\n50,Ann;0\n30,Cy;0\n");
    EXPECT_EQ(s.records().prune_now(), 0);
}

// A ban reaches the scores the server answers without the store's writer: a banned player's score that
// changes nothing, known in memory, is refused every time, and other players play on.
TEST(Abuse, ABannedPlayersScoreIsRefusedEvenWhenItChangesNothing) {
    Server s;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(s.setrec(1, 7, 30, "Ann;0"), 200);
    {
        sqlite3* conn = nullptr;
        ASSERT_EQ(sqlite3_open(s.db().c_str(), &conn), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(conn, "INSERT INTO banned VALUES (7, 0)", nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(conn);
        sqlite3_close(conn);
    }
    // Another process's change is seen within a second.
    const auto start = std::chrono::steady_clock::now();
    int status = 200;
    while ((status = s.setrec(1, 7, 30, "Ann;0")) == 200 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(status, 403);
    for (const int val : {30, 20, 40}) EXPECT_EQ(s.setrec(1, 7, val, "Ann;0"), 403) << val;
    EXPECT_EQ(s.db_int("SELECT max(val) FROM best WHERE uid = 7"), 30);
    EXPECT_EQ(s.setrec(1, 8, 30, "Bea;0"), 200);
}

}  // namespace
}  // namespace rtest
