// Faults the fuzzers found in the request checks, kept as tests of the whole server.
#include "harness.h"

namespace rtest {
namespace {

// fuzz/server_forms: "uid=05" passed the checks as player 5 but was rate-limited as another player.
TEST(FuzzFound, LeadingZerosInUidCannotDodgeThePlayersRateLimit) {
    records::Settings st = test_settings();
    st.rate_uid_per_minute = 3;
    Server s(st);
    const char* spellings[] = {"5", "05", "005", "0005", "00000000000000000005"};
    const int expected[] = {200, 200, 200, 429, 429};
    for (std::size_t i = 0; i < std::size(spellings); ++i) {
        const int status = s.post("/setrec.php", {{"cod", sent(write_code(1))},
                                                  {"uid", spellings[i]},
                                                  {"val", std::to_string(10 + i)},
                                                  {"txt", "P;0"}});
        EXPECT_EQ(status, expected[i]) << spellings[i];
    }
    EXPECT_EQ(s.db_int("SELECT count(*) FROM player"), 1);
    EXPECT_EQ(s.db_int("SELECT max(val) FROM best WHERE uid = 5"), 12);
}

}  // namespace
}  // namespace rtest
