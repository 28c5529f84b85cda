// Untrusted input: every refusal answers 4xx and stores nothing; names cannot break the reply; rate limits.
#include "catalog/games.h"
#include "harness.h"
#include "raw_client.h"
#include "server/forms.h"
#include "server/names.h"

namespace rtest {
namespace {

TEST(Refusals, EveryBadRequestIsRefusedAndStoresNothing) {
    Server s;
    const httplib::Params good_set = {
        {"cod", sent(write_code(1))}, {"uid", "5"}, {"val", "10"}, {"txt", "Ann;0"}};
    const httplib::Params good_get = {{"cod", sent(read_code(1))}, {"qty", "20"}, {"typ", "dwma"}};
    auto with = [](httplib::Params p, const std::string& k, const std::string& v) {
        p.erase(k);
        p.emplace(k, v);
        return p;
    };
    auto without = [](httplib::Params p, const std::string& k) {
        p.erase(k);
        return p;
    };
    struct Case {
        const char* what;
        const char* path;
        httplib::Params fields;
        int status;
    };
    const Case cases[] = {
        {"unknown code", "/setrec.php", with(good_set, "cod", "ZZZZZZZZZZZZZZZZ"), 403},
        {"read code used to write", "/setrec.php", with(good_set, "cod", sent(read_code(1))), 403},
        {"code not adjusted", "/setrec.php", with(good_set, "cod", write_code(1)), 403},
        {"missing cod", "/setrec.php", without(good_set, "cod"), 403},
        {"missing uid", "/setrec.php", without(good_set, "uid"), 400},
        {"missing val", "/setrec.php", without(good_set, "val"), 400},
        {"missing txt", "/setrec.php", without(good_set, "txt"), 400},
        {"val twice", "/setrec.php",
         [&] {
             auto p = good_set;
             p.emplace("val", "99");
             return p;
         }(),
         400},
        {"non-numeric val", "/setrec.php", with(good_set, "val", "12a"), 400},
        {"val with exponent", "/setrec.php", with(good_set, "val", "1e3"), 400},
        {"val with a space", "/setrec.php", with(good_set, "val", " 5"), 400},
        {"negative val", "/setrec.php", with(good_set, "val", "-5"), 400},
        {"val above int32", "/setrec.php", with(good_set, "val", "2147483648"), 400},
        {"non-numeric uid", "/setrec.php", with(good_set, "uid", "abc"), 400},
        {"uid 0", "/setrec.php", with(good_set, "uid", "0"), 400},
        {"uid above uint64", "/setrec.php", with(good_set, "uid", "18446744073709551616"), 400},
        {"txt without device", "/setrec.php", with(good_set, "txt", "Ann"), 400},
        {"non-numeric device", "/setrec.php", with(good_set, "txt", "Ann;x"), 400},
        {"negative device", "/setrec.php", with(good_set, "txt", "Ann;-1"), 400},
        {"device too large", "/setrec.php", with(good_set, "txt", "Ann;100"), 400},
        {"body over 4 KiB", "/setrec.php", with(good_set, "txt", std::string(5000, 'a') + ";0"), 413},
        {"getrec unknown code", "/getrec.php", with(good_get, "cod", "ZZZZZZZZZZZZZZZZ"), 403},
        {"getrec with write code", "/getrec.php", with(good_get, "cod", sent(write_code(1))), 403},
        {"getrec code not adjusted", "/getrec.php", with(good_get, "cod", read_code(1)), 403},
        {"qty 0", "/getrec.php", with(good_get, "qty", "0"), 400},
        {"qty 101", "/getrec.php", with(good_get, "qty", "101"), 400},
        {"qty non-numeric", "/getrec.php", with(good_get, "qty", "ten"), 400},
        {"missing qty", "/getrec.php", without(good_get, "qty"), 400},
        {"unknown period letter", "/getrec.php", with(good_get, "typ", "dwx"), 400},
        {"empty typ", "/getrec.php", with(good_get, "typ", ""), 400},
        {"period twice", "/getrec.php", with(good_get, "typ", "dd"), 400},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.post(c.path, c.fields), c.status) << c.what;
        EXPECT_EQ(s.rows(), 0) << c.what;
    }
    // Not a form at all.
    auto r = s.client()->Post("/setrec.php", "cod=x&uid=5&val=10&txt=A%3B0", "text/plain");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 415);
    EXPECT_EQ(s.rows(), 0);
    // The same requests made good are accepted, so the refusals above were about the one bad field.
    EXPECT_EQ(s.post("/getrec.php", good_get), 200);
    EXPECT_EQ(s.post("/setrec.php", good_set), 200);
    EXPECT_EQ(s.rows(), 5);
}

// RFC 9112: differing Content-Length values leave the body's end unknown. Fields come from the body only,
// so codes never end up in the access logs of anything in between.
TEST(Refusals, FramingAndWhereTheFieldsComeFrom) {
    Server s;
    const std::string body = "cod=" + sent(write_code(1)) + "&uid=5&val=10&txt=Ann%3B0";
    const std::string query = "?cod=" + sent(write_code(1)) + "&uid=6&val=99&txt=Query%3B0";
    const std::string type = "Content-Type: application/x-www-form-urlencoded\r\n";
    const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        int status;
    } cases[] = {
        {"two different lengths",
         "POST /setrec.php HTTP/1.1\r\nHost: x\r\n" + type + length +
             "Content-Length: " + std::to_string(body.size() + 1) + "\r\n\r\n" + body,
         400},
        {"one length in a list of two",
         "POST /setrec.php HTTP/1.1\r\nHost: x\r\n" + type +
             "Content-Length: " + std::to_string(body.size()) + ", 3\r\n\r\n" + body,
         400},
        {"fields only in the query",
         "POST /setrec.php" + query + " HTTP/1.1\r\nHost: x\r\n" + type + "Content-Length: 0\r\n\r\n", 403},
        {"the same length twice",
         "POST /setrec.php HTTP/1.1\r\nHost: x\r\n" + type + length + length + "\r\n" + body, 200},
        {"fields in both: the body's count",
         "POST /setrec.php" + query + " HTTP/1.1\r\nHost: x\r\n" + type + length + "\r\n" + body, 200},
    };
    for (const Case& c : cases) {
        const int fd = connect_from(s.port());
        ASSERT_TRUE(send_all(fd, c.bytes));
        EXPECT_EQ(status_of(read_reply(fd)), c.status) << c.what;
        close(fd);
    }
    EXPECT_EQ(s.getrec(1, 20, "a"), "ok\na,1\n10,Ann;0\n");
    EXPECT_EQ(s.db_int("SELECT count(*) FROM player"), 1);
}

TEST(Refusals, AScoreAboveTheGamesHighestIsRefused) {
    // The test codes open games 1 to 3; the whole table is held to its figures below.
    Server s;
    const struct {
        int game;
        std::int64_t highest;
    } games[] = {{1, 256}, {2, 32}, {3, 11200}};
    for (const auto& g : games) {
        EXPECT_EQ(s.setrec(g.game, 1, g.highest, "Top;0"), 200) << g.game;
        EXPECT_EQ(s.setrec(g.game, 2, g.highest + 1, "Forged;0"), 400) << g.game;
        EXPECT_EQ(s.setrec(g.game, 3, 2147483647, "Forged;0"), 400) << g.game;
    }
    EXPECT_EQ(s.db_int("SELECT count(*) FROM player"), 3);
    EXPECT_EQ(s.db_int("SELECT count(*) FROM player WHERE name = 'Forged'"), 0);
    const std::int32_t table[] = {256, 32, 11200, 1023, 21000, 64, 1800, 1023, 3600};
    for (int game = 1; game <= 9; ++game) EXPECT_EQ(catalog::max_score(game), table[game - 1]) << game;
    for (int game : {0, 10, 11, -1}) EXPECT_EQ(catalog::max_score(game), -1) << game;  // no bound: none taken
    // Where the score grows with time the bound is an hour of the fastest play, so a round the replay
    // takes (at most its game's longest) is never refused for its score.
    for (int game : {3, 7, 9}) EXPECT_LE(catalog::game(game).longestRoundSeconds, 3600) << game;

    // Game 10 has codes (the game's table holds ten) but no game: not even a 0 is taken.
    const auto codes = records::AccessCodes::parse("10 ReadCodeForTen01 WriteCodeForTen1\n", "codes");
    for (const char* val : {"0", "1", "2000000000"}) {
        const auto form = records::check_setrec(
            {{"cod", records::adjust_code("WriteCodeForTen1")}, {"uid", "5"}, {"val", val}, {"txt", "Z;0"}},
            codes);
        const auto* no = std::get_if<records::Refusal>(&form);
        ASSERT_NE(no, nullptr) << val;
        EXPECT_EQ(no->status, 400) << val;
    }
}

TEST(Refusals, NamesAreCleanedSoTheyCannotBreakTheReply) {
    Server s;
    const std::string e_acute = "\xC3\xA9";
    std::string twenty_e, sixteen_e, fifteen_e;
    for (int i = 0; i < 20; ++i) twenty_e += e_acute;
    for (int i = 0; i < 16; ++i) sixteen_e += e_acute;
    for (int i = 0; i < 15; ++i) fifteen_e += e_acute;
    struct Case {
        std::string txt, name;
    };
    const Case cases[] = {
        {"Ann\nBob;0", "AnnBob"},
        {"Ann\r\n2,x;0", "Ann2x"},
        {"a,b;c;0", "abc"},
        {"x\xE2\x80\xA8y\xE2\x80\xA9z;0", "xyz"},  // U+2028, U+2029
        {"\xE2\x80\xAE"
         "evil;0",
         "evil"},                                            // U+202E right-to-left override
        {"\xE2\x81\xA6iso\xE2\x81\xA9;0", "iso"},            // U+2066 ... U+2069 isolate
        {"ok\xFF\xFE!;0", "ok!"},                            // bytes that are never UTF-8
        {"\xC0\xAFz;0", "z"},                                // overlong '/'
        {"\xED\xA0\x80s;0", "s"},                            // a surrogate
        {"t\xC3;0", "t"},                                    // a cut sequence
        {"\x7F\xC2\x85tab\tbed;0", "tabbed"},                // DEL, U+0085, tab
        {twenty_e + ";0", sixteen_e},                        // 40 bytes cut to 32
        {"a" + twenty_e + ";0", "a" + fifteen_e},            // 41 bytes: cut at 31, never inside a character
        {"\xF0\x9F\x98\x80 Joy;1", "\xF0\x9F\x98\x80 Joy"},  // emoji kept
        {"  Bo b  ;2", "Bo b"},
        {";0", ""},  // the game's default name, below
        {"\n\xE2\x80\xAE,;0", ""},
    };
    const int n = static_cast<int>(std::size(cases));
    for (int i = 0; i < n; ++i) ASSERT_EQ(s.setrec(1, 100 + i, 250 - i, cases[i].txt), 200) << i;
    std::string expected = "a," + std::to_string(n) + "\n";
    for (int i = 0; i < n; ++i) {
        const char dev = cases[i].txt.back();
        const std::string name = cases[i].name.empty() ? records::default_name(100 + i) : cases[i].name;
        expected += std::to_string(250 - i) + "," + name + ";" + dev + "\n";
    }
    EXPECT_EQ(s.getrec(1, 100, "a"), "ok\n" + expected);
}

TEST(Refusals, RateLimitsAnswer429AndRefillWithTime) {
    records::Settings st = test_settings();
    st.rate_uid_per_minute = 3;
    st.rate_addr_per_minute = 6;
    Server s(st);
    struct Step {
        std::int64_t advance_ms;
        std::uint64_t uid;
        std::int64_t val;
        int status;
    };
    const Step steps[] = {
        {0, 1, 10, 200},     {0, 1, 11, 200},
        {0, 1, 12, 200},     {0, 1, 13, 429},  // the player's three a minute are used
        {0, 2, 20, 200},     {0, 2, 21, 200},  // the address's sixth request
        {0, 3, 30, 429},                       // the address is out too
        {60000, 1, 14, 200},                   // a minute later both buckets are full again
    };
    for (const Step& x : steps) {
        s.now += x.advance_ms;
        EXPECT_EQ(s.setrec(1, x.uid, x.val, "P;0"), x.status) << x.uid << " " << x.val;
    }
    EXPECT_EQ(s.db_int("SELECT count(*) FROM best WHERE val IN (13, 30)"), 0);
    EXPECT_EQ(s.db_int("SELECT max(val) FROM best WHERE uid = 1"), 14);
    EXPECT_EQ(s.db_int("SELECT count(*) FROM player"), 2);
}

}  // namespace
}  // namespace rtest
