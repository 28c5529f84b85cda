// Period boundaries in UTC: midnight, Sunday to Monday, month and year ends, before 1970.
#include "server/periods.h"

#include "harness.h"

namespace rtest {
namespace {

using records::period_keys;

// The first test calls period_keys on two instants at a time, mostly one millisecond apart, and
// compares the day, week and month keys. The second moves the server's clock by hand and reads all
// four lists through getrec, so it shows the same boundaries as a player would see them. Its steps
// build on each other and must stay in time order.
constexpr std::int64_t kMs = 1;
// UTC midnights, milliseconds since 1970.
constexpr std::int64_t kThu16May2024 = 1715817600000;
constexpr std::int64_t kMon20May2024 = 1716163200000;
// A Saturday, so the month changes here while the week runs on.
constexpr std::int64_t kSat1Jun2024 = 1717200000000;
constexpr std::int64_t kWed1Jan2025 = 1735689600000;

TEST(Periods, KeysChangeExactlyAtTheirUtcBoundaries) {
    struct Case {
        const char* what;
        std::int64_t a, b;
        bool same_day, same_week, same_month;
    };
    // The year-end row joins Tuesday and Wednesday of one week, so a week key must not depend on
    // the calendar year. The last row starts at a negative time: division that rounds toward zero
    // would put 23:00 on 31 December 1969 into day 0 as well.
    const Case cases[] = {
        {"Wednesday to Thursday midnight", kThu16May2024 - kMs, kThu16May2024, false, true, true},
        {"Sunday to Monday midnight", kMon20May2024 - kMs, kMon20May2024, false, false, true},
        {"Monday 00:00 to Sunday 23:59:59.999", kMon20May2024, kMon20May2024 + 7 * kDay - kMs, false, true,
         true},
        {"one day, start to end", kThu16May2024, kThu16May2024 + kDay - kMs, true, true, true},
        {"May to June on a Friday night", kSat1Jun2024 - kMs, kSat1Jun2024, false, true, false},
        {"year end inside one ISO week", kWed1Jan2025 - kMs, kWed1Jan2025, false, true, false},
        {"1969 to 1970 inside one week", -kHour, 0, false, true, false},
    };
    for (const Case& c : cases) {
        const auto ka = period_keys(c.a), kb = period_keys(c.b);
        EXPECT_EQ(ka[records::kDay] == kb[records::kDay], c.same_day) << c.what;
        EXPECT_EQ(ka[records::kWeek] == kb[records::kWeek], c.same_week) << c.what;
        EXPECT_EQ(ka[records::kMonth] == kb[records::kMonth], c.same_month) << c.what;
        // The all-time key never changes, whatever the two instants are.
        EXPECT_EQ(ka[records::kAll], kb[records::kAll]) << c.what;
    }
    // Anchors: 1970-01-01 is day 0 of a week that began on Monday 1969-12-29.
    EXPECT_EQ(period_keys(0), (records::PeriodKeys{0, -3, 1970 * 12, 0}));
}

TEST(Periods, EachViewKeepsThePlayersBestOfItsOwnPeriod) {
    Server s;
    struct Step {
        std::int64_t at;
        std::uint64_t uid;  // 0: only look
        std::int64_t val;
        const char* reply;
    };
    // A's 50 from Sunday leaves the day and week lists at Monday midnight. A's 20 on 31 May then
    // leads the new day and week, but cannot replace the 50 in the month and all-time lists. On 1
    // June the day and month are empty while the week still shows 20.
    const Step steps[] = {
        {kMon20May2024 - kMs, 1, 50, "ok\nd,1\n50,A;0\nw,1\n50,A;0\nm,1\n50,A;0\na,1\n50,A;0\n"},
        {kMon20May2024, 0, 0, "ok\nd,0\nw,0\nm,1\n50,A;0\na,1\n50,A;0\n"},
        {kMon20May2024, 2, 30, "ok\nd,1\n30,B;0\nw,1\n30,B;0\nm,2\n50,A;0\n30,B;0\na,2\n50,A;0\n30,B;0\n"},
        {kSat1Jun2024 - kMs, 1, 20,
         "ok\nd,1\n20,A;0\nw,1\n20,A;0\nm,2\n50,A;0\n30,B;0\na,2\n50,A;0\n30,B;0\n"},
        {kSat1Jun2024, 0, 0, "ok\nd,0\nw,1\n20,A;0\nm,0\na,2\n50,A;0\n30,B;0\n"},
    };
    for (const Step& st : steps) {
        // Set before both calls, so the score is stored and read at the same instant.
        s.now = st.at;
        if (st.uid) {
            ASSERT_EQ(s.setrec(1, st.uid, st.val, st.uid == 1 ? "A;0" : "B;0"), 200);
        }
        EXPECT_EQ(s.getrec(1), st.reply) << "at " << st.at;
    }
}

}  // namespace
}  // namespace rtest
