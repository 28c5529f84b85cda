// The ranking reply: format, order, per-player bests, ties, names following the latest score, the cache.
#include <atomic>

#include "harness.h"

namespace rtest {
namespace {

std::string section(char letter, const std::vector<std::string>& lines) {
    std::string s = std::string(1, letter) + "," + std::to_string(lines.size()) + "\n";
    for (const auto& l : lines) s += l + "\n";
    return s;
}

TEST(Reply, ListsPlayersBestFirstInTheRequestedPeriodOrder) {
    Server s;
    ASSERT_EQ(s.setrec(1, 1, 50, "Ann;0"), 200);
    ASSERT_EQ(s.setrec(1, 2, 70, "Bob;1"), 200);
    ASSERT_EQ(s.setrec(1, 3, 60, "Cy;2"), 200);
    ASSERT_EQ(s.setrec(2, 4, 30, "Other;0"), 200);  // another game's score stays out of game 1

    const std::vector<std::string> all = {"70,Bob;1", "60,Cy;2", "50,Ann;0"};
    EXPECT_EQ(s.getrec(1),
              "ok\n" + section('d', all) + section('w', all) + section('m', all) + section('a', all));
    const std::vector<std::string> two = {"70,Bob;1", "60,Cy;2"};
    EXPECT_EQ(s.getrec(1, 2, "am"), "ok\n" + section('a', two) + section('m', two));
    EXPECT_EQ(s.getrec(3), "ok\nd,0\nw,0\nm,0\na,0\n");
}

TEST(Reply, KeepsEachPlayersBestWhileNameAndDeviceFollowTheLatestScore) {
    Server s;
    struct Step {
        std::int64_t val;
        const char* txt;
        const char* shown;  // the player's line after this score
    };
    const Step steps[] = {
        {50, "Ann;0", "50,Ann;0"},
        {30, "Anna;1", "50,Anna;1"},  // not a best, still the latest accepted score
        {80, "Ann;0", "80,Ann;0"},
        {80, "Ann;2", "80,Ann;2"},
    };
    for (const Step& st : steps) {
        ASSERT_EQ(s.setrec(1, 7, st.val, st.txt), 200);
        EXPECT_EQ(s.getrec(1, 20, "a"), "ok\n" + section('a', {st.shown})) << st.txt;
    }
    EXPECT_EQ(s.db_int("SELECT count(*) FROM best WHERE uid = 7 AND val = 80"), 4);
    EXPECT_EQ(s.db_int("SELECT count(*) FROM best"), 4);
}

TEST(Reply, TiesGoToTheEarlierScoreThenTheLowerUidInEveryView) {
    Server s;
    const std::uint64_t high = (std::uint64_t{1} << 63) + 5;  // stored as a negative INTEGER by SQLite
    struct Score {
        std::int64_t at;
        std::uint64_t uid;
    };
    const Score scores[] = {{kNoon, 9},
                            {kNoon + 1000, high},
                            {kNoon + 1000, 7},
                            {kNoon + 1000, 3},
                            {kNoon + 2000, 9}};  // 9 again: an equal score keeps its earlier time
    for (const Score& sc : scores) {
        s.now = sc.at;
        ASSERT_EQ(s.setrec(1, sc.uid, 40, "P" + std::to_string(sc.uid) + ";0"), 200);
    }
    ASSERT_EQ(s.setrec(1, 11, 41, "Top;0"), 200);
    const std::vector<std::string> order = {"41,Top;0", "40,P9;0", "40,P3;0", "40,P7;0",
                                            "40,P" + std::to_string(high) + ";0"};
    EXPECT_EQ(s.getrec(1),
              "ok\n" + section('d', order) + section('w', order) + section('m', order) + section('a', order));
}

TEST(Reply, HealthAnswersAndTheBasePathIsASetting) {
    records::Settings st = test_settings();
    st.base = "/rec/v1/";
    Server s(st);
    auto c = s.client();
    auto health = c->Get("/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    EXPECT_EQ(health->body, "ok\n");
    const httplib::Params fields = {{"cod", sent(write_code(1))}, {"uid", "1"}, {"val", "5"}, {"txt", "A;0"}};
    EXPECT_EQ(s.post("/setrec.php", fields), 404);
    EXPECT_EQ(s.post("/rec/v1/setrec.php", fields), 200);
    EXPECT_EQ(s.db_int("SELECT count(*) FROM best"), 4);
}

TEST(Reply, ServesRankingsFromTheCacheUntilANewBest) {
    std::atomic<int> tops{0};
    Server s(test_settings(),
             [&](const std::string& db) { return std::make_unique<CountingStore>(db, tops); });
    ASSERT_EQ(s.setrec(1, 1, 50, "Ann;0"), 200);
    struct Step {
        std::int64_t val;  // -1: no score before this getrec
        const char* txt;
        int queries;        // database queries the getrec costs
        const char* shown;  // the all-time section of its reply
    };
    const Step steps[] = {
        {-1, "", 4, "a,1\n50,Ann;0\n"},       // first look: one query per period
        {-1, "", 0, "a,1\n50,Ann;0\n"},       // cached
        {40, "Ann;0", 0, "a,1\n50,Ann;0\n"},  // not a best, same name: the cache stands
        {60, "Ann;0", 4, "a,1\n60,Ann;0\n"},  // new best in every period
        {60, "Bo;0", 4, "a,1\n60,Bo;0\n"},    // same score, new name: the cached lines would show the old one
    };
    for (const Step& st : steps) {
        if (st.val >= 0) {
            ASSERT_EQ(s.setrec(1, 1, st.val, st.txt), 200);
        }
        const int before = tops;
        const std::string reply = s.getrec(1);
        EXPECT_EQ(tops - before, st.queries) << st.val << " " << st.txt;
        EXPECT_TRUE(reply.ends_with(st.shown)) << reply;
    }
}

// With 100 players listed, a score that ranks below the last of them changes nothing shown: the lists and
// the finished reply stay. One that enters, or a listed player's, drops them.
TEST(Reply, AFullListIsDroppedOnlyByAScoreThatCanEnterIt) {
    std::atomic<int> tops{0};
    Server s(test_settings(),
             [&](const std::string& db) { return std::make_unique<CountingStore>(db, tops); });
    for (std::uint64_t uid = 1; uid <= 100; ++uid)
        ASSERT_EQ(s.setrec(1, uid, 100 + static_cast<std::int64_t>(uid), "P" + std::to_string(uid) + ";0"),
                  200);
    s.getrec(1, 100);  // every list loaded
    const std::string full = s.getrec(1, 100, "a");
    struct Step {
        const char* what;
        std::uint64_t uid;
        std::int64_t val;
        int queries;  // of the getrec that follows
        const char* last_line;
    } steps[] = {
        {"new player below the last", 500, 100, 0, "101,P1;0\n"},
        {"new player equal to the last, later", 501, 101, 0, "101,P1;0\n"},
        {"the unlisted player again, higher but still below", 500, 101, 0, "101,P1;0\n"},
        {"new player above the last", 502, 150, 4, "102,P2;0\n"},
        {"a listed player's new best", 50, 250, 4, "102,P2;0\n"},
    };
    EXPECT_EQ(full.substr(full.size() - 9), "101,P1;0\n");
    for (const Step& st : steps) {
        ASSERT_EQ(s.setrec(1, st.uid, st.val, "P" + std::to_string(st.uid) + ";0"), 200) << st.what;
        const int before = tops;
        const std::string reply = s.getrec(1);  // 20 of each period
        EXPECT_EQ(tops - before, st.queries) << st.what;
        const std::string all = s.getrec(1, 100, "a");
        EXPECT_TRUE(all.ends_with(st.last_line)) << st.what << "\n" << all.substr(all.size() - 40);
        EXPECT_EQ(all.rfind("ok\na,100\n", 0), 0u) << st.what;
    }
}

}  // namespace
}  // namespace rtest
