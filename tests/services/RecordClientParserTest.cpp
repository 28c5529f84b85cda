// Parsing of the ranking reply: the well-formed grammar and replies that break it.
#include <string>
#include <vector>

#include "support/AppFixture.h"

namespace {

// Feeds literal ranking replies to Basic::getRecords and compares the shared GlobalVar tables
// wrCnt, wrScore, wrName and wrDev with expected values. The tables are indexed first by period, 0
// to 3 for the headers d, w, m and a, and then by rank. The first test runs a list of replies,
// each against tables freshly filled with marker values. The second parses two replies in a row
// with no reset between them, which shows what a slot keeps from the earlier reply.
class RecordClientParserTest : public AppFixture {};

// One expected table slot: p is the period and k the rank within it, both counted from 0.
struct Entry {
    int p, k;
    int32_t score;
    std::string name;
    int32_t dev;
};

// entries names only the slots to compare, so a case that keeps 20 rows can check just the last
// one.
struct Case {
    const char* what;
    std::string reply;
    std::array<int32_t, 4> cnt;
    std::vector<Entry> entries;
};

std::string manyEntries(int n, int top) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += std::to_string(top - i) + ",P" + std::to_string(i) + ";" + std::to_string(i % 3) + "\n";
    return s;
}

TEST_F(RecordClientParserTest, RepliesFillTheTablesWithinTheirBounds) {
    // A name of "Old" with device 7 marks fields the parser left alone. The slot {3, 1, -1, "Old",
    // 7} shows that no second row was stored at all, while a line without exactly one ';' still
    // sets its score.
    const std::vector<Case> cases = {
        {"the example reply",
         "ok\nd,2\n57,PlayerA;0\n41,User04711;1\nw,1\n57,PlayerA;0\nm,0\na,3\n120,PlayerB;2\n98,PlayerA;0\n"
         "57,PlayerA;0\n",
         {2, 1, 0, 3},
         {{0, 0, 57, "PlayerA", 0},
          {0, 1, 41, "User04711", 1},
          {1, 0, 57, "PlayerA", 0},
          {3, 0, 120, "PlayerB", 2},
          {3, 2, 57, "PlayerA", 0}}},
        {"no final line feed", "ok\nd,0\nw,0\nm,0\na,1\n9,Z;1", {0, 0, 0, 1}, {{3, 0, 9, "Z", 1}}},
        {"a count above 20 keeps 20 and still finds the next header",
         "ok\nd,25\n" + manyEntries(25, 100) + "w,1\n5,X;1\nm,0\na,0\n",
         {20, 1, 0, 0},
         {{0, 19, 81, "P19", 1}, {1, 0, 5, "X", 1}}},
        {"fewer lines than announced", "ok\nd,3\n10,A;0\n9,B;1\n", {2, 0, 0, 0}, {{0, 1, 9, "B", 1}}},
        {"a huge count at the end of the reply",
         "ok\nd,0\nw,2147483647\n" + manyEntries(30, 50),
         {0, 20, 0, 0},
         {{1, 19, 31, "P19", 1}}},
        {"periods missing", "ok\nd,1\n10,A;0\nw,1\n9,B;0\n", {1, 1, 0, 0}, {{1, 0, 9, "B", 0}}},
        {"only line 0", "ok\n", {0, 0, 0, 0}, {}},
        {"an empty reply", "", {0, 0, 0, 0}, {}},
        {"a line without ';' keeps the slot's name and device",
         "ok\nd,1\n57,NoDevice\nw,0\nm,0\na,0\n",
         {1, 0, 0, 0},
         {{0, 0, 57, "Old", 7}}},
        {"two ';' keep the slot's name and device",
         "ok\nd,1\n5,a;b;0\nw,0\nm,0\na,0\n",
         {1, 0, 0, 0},
         {{0, 0, 5, "Old", 7}}},
        {"a line without a comma sets only the score",
         "ok\nd,1\n77\nw,0\nm,0\na,0\n",
         {1, 0, 0, 0},
         {{0, 0, 77, "Old", 7}}},
        {"unreadable and negative counts read as 0",
         "ok\nd,x\nw\nm,-3\na,1\n3,C;2\n",
         {0, 0, 0, 1},
         {{3, 0, 3, "C", 2}}},
        {"an unreadable score reads as 0",
         "ok\nd,1\nabc,A;1\nw,0\nm,0\na,0\n",
         {1, 0, 0, 0},
         {{0, 0, 0, "A", 1}}},
        {"carriage returns before the line feeds",
         "ok\r\nd,1\r\n12,A;1\r\nw,0\r\nm,0\r\na,0\r\n",
         {1, 0, 0, 0},
         {{0, 0, 12, "A", 1}}},
        {"text after the last period is ignored",
         "ok\nd,0\nw,0\nm,0\na,1\n4,D;0\nx,5\n1,E;0\n",
         {0, 0, 0, 1},
         {{3, 0, 4, "D", 0}, {3, 1, -1, "Old", 7}}},
        {"names keep '&', '=' and letters beyond ASCII",
         "ok\nd,1\n8,A&b=c é;0\nw,0\nm,0\na,0\n",
         {1, 0, 0, 0},
         {{0, 0, 8, "A&b=c é", 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GlobalVar::wrCnt = {5, 5, 5, 5};  // a reply replaces every count, also of periods it never reaches
        // The marker -1 differs from the 0 that an unreadable score gives, so an untouched slot
        // and a zeroed one can be told apart.
        for (auto& row : GlobalVar::wrScore) row.fill(-1);
        for (auto& row : GlobalVar::wrName) row.fill("Old");
        for (auto& row : GlobalVar::wrDev) row.fill(7);
        Basic::getRecords(c.reply);
        EXPECT_EQ(GlobalVar::wrCnt, c.cnt);
        for (const auto& e : c.entries) {
            EXPECT_EQ(GlobalVar::wrScore[e.p][e.k], e.score) << "period " << e.p << " entry " << e.k;
            EXPECT_EQ(GlobalVar::wrName[e.p][e.k], e.name) << "period " << e.p << " entry " << e.k;
            EXPECT_EQ(GlobalVar::wrDev[e.p][e.k], e.dev) << "period " << e.p << " entry " << e.k;
        }
    }
}

TEST_F(RecordClientParserTest, AnEntryWithoutDeviceKeepsTheNameOfTheEarlierReply) {
    Basic::getRecords("ok\nd,1\n50,Ann;1\nw,0\nm,0\na,0\n");
    Basic::getRecords("ok\nd,1\n60,Bob\nw,0\nm,0\na,0\n");
    EXPECT_EQ(GlobalVar::wrCnt[0], 1);
    EXPECT_EQ(GlobalVar::wrScore[0][0], 60);
    EXPECT_EQ(GlobalVar::wrName[0][0], "Ann");
    EXPECT_EQ(GlobalVar::wrDev[0][0], 1);
}

}  // namespace
