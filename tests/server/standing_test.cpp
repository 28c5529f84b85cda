// A player's own place: getrank, every page of a board, links to a fixed day and to the player's own row.
// No reply or page names another player's uid.
#include <algorithm>
#include <regex>

#include "harness.h"
#include "server/player_links.h"

namespace rtest {
namespace {

// At 9.0e18 these uids fit a signed 64-bit integer and have 19 digits. Adding a small i leaves the
// first ten digits, 9000000000, unchanged, so one search for those ten covers every player of a
// test.
constexpr std::uint64_t kUid = 9000000000000000000;  // uids of the tests' players: kUid + i
// Shared by the server under test and by the PlayerLinks built directly in the last test. That
// test also shows that a secret as brief as "short" is thrown out by the constructor.
const std::string kSecret = "an example secret for sealed links, long enough";

records::Settings with_links() {
    records::Settings st = test_settings();
    st.link_secret = kSecret;
    return st;
}

// The reply body, or "HTTP <status>".
std::string getrank(const Server& s, int game, std::uint64_t uid, const std::string& typ = "dwma") {
    // The code goes through sent() first, because the server answers 403 to a read code posted as
    // it is; the table of refusals below has that case.
    auto r = s.client()->Post(
        "/getrank.php",
        httplib::Params{{"cod", sent(read_code(game))}, {"uid", std::to_string(uid)}, {"typ", typ}});
    if (!r) return "no reply";
    return r->status == 200 ? r->body : "HTTP " + std::to_string(r->status);
}

// Gives the text between "t," and the end of its line, or "" if the reply has no such line. For
// "ok\na,1,1,10\nt,XYZ\n" the match is at 11, the token starts at 14 and the newline is at 17, so
// 17 - 11 - 3 = 3 characters are taken. The leading newline in the search ties the match to the
// start of a line.
std::string token_of(const std::string& reply) {
    const auto at = reply.find("\nt,");
    return at == std::string::npos ? "" : reply.substr(at + 3, reply.find('\n', at + 3) - at - 3);
}

std::size_t count(const std::string& hay, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
}

TEST(Standing, GetrankTellsEachPlayerTheirOwnPlaceInEachPeriodAndNothingOfOthers) {
    Server s(with_links());
    // Yesterday player 0 scored 90; today players 1-4, with a tie of 50 that the earlier score wins.
    s.now = kNoon - kDay;
    // 14 May lies in the same week and month as 15 May, so this score counts for w, m and a but
    // not for d.
    ASSERT_EQ(s.setrec(1, kUid, 90, "Yesterday;0"), 200);
    struct Score {
        int player;
        int val;
    };
    // The clock moves on with the player number, so the two scores of 50 have different times and
    // player 1 comes before player 3. Today's order is 2, 1, 3, 4; in the longer periods player
    // 0's 90 pushes each of them down by one.
    for (const Score& sc : {Score{1, 50}, Score{2, 70}, Score{3, 50}, Score{4, 10}}) {
        s.now = kNoon + sc.player;
        ASSERT_EQ(s.setrec(1, kUid + sc.player, sc.val, "P" + std::to_string(sc.player) + ";1"), 200);
    }
    // Taken before any getrank call, to compare with the same request once they are done.
    const std::string before = s.getrec(1);
    struct Case {
        int player;
        const char* typ;
        const char* lines;  // the reply without its token line
    };
    // A line reads period, place, number of players, own score. Player 4 is last of today's four,
    // and fifth of five once yesterday's 90 counts. Without a score in the period, place and score
    // are 0 but the number of players is still given.
    const Case cases[] = {
        {0, "dwma", "ok\nd,0,4,0\nw,1,5,90\nm,1,5,90\na,1,5,90\n"},  // no score today: nothing of today
        {2, "ad", "ok\na,2,5,70\nd,1,4,70\n"},                       // in the order asked
        {1, "d", "ok\nd,2,4,50\n"},                                  // the tie goes to the earlier score
        {3, "d", "ok\nd,3,4,50\n"},
        {4, "wa", "ok\nw,5,5,10\na,5,5,10\n"},
        {77, "da", "ok\nd,0,4,0\na,0,5,0\n"},  // a player without any score
    };
    for (const Case& c : cases) {
        const std::string reply = getrank(s, 1, kUid + c.player, c.typ);
        const std::string token = token_of(reply);
        // No period letter is t, so the first "t," begins the token line and the part before it
        // keeps its final newline. Without a token line the whole reply would be compared and
        // could still match; the length check on the token catches that.
        EXPECT_EQ(reply.substr(0, reply.find("t,")), c.lines) << c.player;
        EXPECT_EQ(token.size(), 62u) << reply;
        // Only numbers of the player's own: no uid at all, not even the asking player's.
        for (int other = 0; other < 5; ++other)
            EXPECT_EQ(reply.find(std::to_string(kUid + other)), std::string::npos) << reply;
    }
    // rfind with position 0 tests for a prefix. Game 2 has no scores at all, yet the reply still
    // carries a token line.
    EXPECT_EQ(getrank(s, 2, kUid + 2, "a").rfind("ok\na,0,0,0\nt,", 0), 0u);  // games apart
    EXPECT_EQ(s.getrec(1), before);                                           // getrec is as it was

    struct Refused {
        httplib::Params fields;
        int status;
    };
    // A wrong code gives 403, a bad or missing field 400. 18446744073709551616 is 2^64, one more
    // than a 64-bit uid can hold; "dd" asks for the same period twice.
    const Refused refused[] = {
        {{{"cod", sent(write_code(1))}, {"uid", "5"}, {"typ", "d"}}, 403},  // a write code
        {{{"cod", read_code(1)}, {"uid", "5"}, {"typ", "d"}}, 403},         // sent unadjusted
        {{{"cod", sent(read_code(1))}, {"typ", "d"}}, 400},
        {{{"cod", sent(read_code(1))}, {"uid", "0"}, {"typ", "d"}}, 400},
        {{{"cod", sent(read_code(1))}, {"uid", "18446744073709551616"}, {"typ", "d"}}, 400},
        {{{"cod", sent(read_code(1))}, {"uid", "5"}, {"typ", "dd"}}, 400},
        {{{"cod", sent(read_code(1))}, {"uid", "5"}, {"typ", "x"}}, 400},
        {{{"cod", sent(read_code(1))}, {"uid", "5"}}, 400},
    };
    for (const Refused& r : refused) EXPECT_EQ(s.post("/getrank.php", r.fields), r.status);
    // The same path with a body that is no form is refused by its content type.
    auto json = s.client()->Post("/getrank.php", "{}", "application/json");
    ASSERT_TRUE(json);
    EXPECT_EQ(json->status, 415);

    // Without a secret there are no links.
    Server plain;
    ASSERT_EQ(plain.setrec(1, 5, 10, "A;0"), 200);
    // The whole reply is compared, so a token line would fail here.
    EXPECT_EQ(getrank(plain, 1, 5, "a"), "ok\na,1,1,10\n");
}

TEST(Standing, EveryPageOfABoardInFiftiesWithPlacesAndLinksBothWays) {
    Server s;
    // Scores fall by one per player, so there are no ties and places follow from i alone. 120 rows
    // make pages of 50, 50 and 20.
    for (int i = 0; i < 120; ++i)
        ASSERT_EQ(s.setrec(3, kUid + static_cast<std::uint64_t>(i), 1000 - i, "P" + std::to_string(i) + ";0"),
                  200);
    auto c = s.client();
    struct Case {
        const char* path;
        int first, rows;   // the first place shown, rows shown
        const char* prev;  // link to the page before, or ""
        const char* next;
    };
    // The closing quote in page 2's prev shows that the link to the first page has no page
    // parameter. A page past the end is still a 200, with a link back. All scores are from today,
    // so p=d pages just as p=a does.
    const Case cases[] = {
        {"/ranking/3?p=a", 1, 50, "", "/ranking/3?p=a&amp;page=2"},
        {"/ranking/3?p=a&page=2", 51, 50, "/ranking/3?p=a\"", "/ranking/3?p=a&amp;page=3"},
        {"/ranking/3?p=a&page=3", 101, 20, "/ranking/3?p=a&amp;page=2", ""},
        {"/ranking/3?p=d&page=3", 101, 20, "/ranking/3?p=d&amp;page=2", ""},
        {"/ranking/3?p=a&page=4", 0, 0, "/ranking/3?p=a&amp;page=3", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        auto r = c->Get(k.path);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(count(r->body, "<td class=\"rank\">"), static_cast<std::size_t>(k.rows));
        if (k.rows) {
            // Place n holds player n - 1, whose score is 1001 - n.
            const std::string first = std::to_string(k.first);
            // Page 3, for example, must have place 101 with score 900 and name P100 in one row.
            EXPECT_NE(r->body.find("<td class=\"rank\">" + first + "</td><td class=\"score\">" +
                                   std::to_string(1001 - k.first) + "</td><td class=\"name\">P" +
                                   std::to_string(k.first - 1) + "</td>"),
                      std::string::npos);
        } else {
            EXPECT_NE(r->body.find("no scores this far down"), std::string::npos);
        }
        // With an empty prev the search text is the start of any such link, so it must be absent.
        EXPECT_EQ(r->body.find("rel=\"prev\" href=\"" + std::string(k.prev)) != std::string::npos,
                  *k.prev != 0);
        if (*k.prev == 0) {
            EXPECT_EQ(r->body.find("rel=\"prev\""), std::string::npos);
        }
        // With an empty next the closing quote makes this look for an empty href, which a real
        // link would not match. The bare search for rel="next" below is what proves that there is
        // no link.
        EXPECT_EQ(r->body.find("rel=\"next\" href=\"" + std::string(k.next) + "\"") != std::string::npos,
                  *k.next != 0);
        if (*k.next == 0) {
            EXPECT_EQ(r->body.find("rel=\"next\""), std::string::npos);
        }
        EXPECT_EQ(r->body.find(std::to_string(kUid).substr(0, 10)), std::string::npos);  // no uid
    }
    // Zero, a non-number, an empty value and a repeated parameter are refused rather than read as
    // page 1.
    for (const char* bad :
         {"/ranking/3?page=0", "/ranking/3?page=x", "/ranking/3?page=", "/ranking/3?page=1&page=2"})
        EXPECT_EQ(c->Get(bad)->status, 400) << bad;
}

TEST(Standing, TodaysBoardNamesItsDayAndTheLinkKeepsToThatDay) {
    Server s;
    ASSERT_EQ(s.setrec(3, kUid, 40, "Ann;0"), 200);
    auto c = s.client();
    auto today = c->Get("/ranking/3?p=d");
    ASSERT_TRUE(today);
    EXPECT_NE(today->body.find("<caption>Today, 2024-05-15</caption>"), std::string::npos);
    EXPECT_NE(today->body.find("Link to this board: <a href=\"/ranking/3?p=d&amp;on=2024-05-15\">"),
              std::string::npos);
    struct Case {
        std::int64_t now;
        const char* path;
        int status;
        const char* shows;
    };
    // The rows at kNoon come first, so the clock never runs backwards. A day still to come is 404
    // and a day gone by is 410, while 400 is for dates that cannot be read, such as 30 February,
    // and for a day given with the all-time board.
    const Case cases[] = {
        {kNoon, "/ranking/3?p=d&on=2024-05-15", 200, "<caption>Today, 2024-05-15</caption>"},
        {kNoon, "/ranking/3?on=2024-05-15", 200, ">Ann<"},  // a day without p is a day board
        {kNoon, "/ranking/3?p=w&on=2024-05-15", 200, "<caption>This week, from 2024-05-13</caption>"},
        {kNoon, "/ranking/3?p=m&on=2024-05-01", 200, "<caption>This month, 2024-05</caption>"},
        {kNoon, "/ranking/3?p=d&on=2024-05-16", 404, ""},  // not begun
        {kNoon + kDay, "/ranking/3?p=d&on=2024-05-15", 410, "Day 2024-05-15: this board has been pruned"},
        {kNoon + kDay, "/ranking/3?p=d", 200, "Today, 2024-05-16: no scores yet."},
        {kNoon + kDay, "/ranking/3?p=w&on=2024-05-15", 200, ">Ann<"},  // the week still runs
        {kNoon + kDay, "/ranking/3?p=d&on=2024-02-30", 400, ""},
        {kNoon + kDay, "/ranking/3?p=d&on=15.05.2024", 400, ""},
        {kNoon + kDay, "/ranking/3?p=a&on=2024-05-15", 400, ""},
    };
    for (const Case& k : cases) {
        s.now = k.now;
        auto r = c->Get(k.path);
        ASSERT_TRUE(r) << k.path;
        EXPECT_EQ(r->status, k.status) << k.path;
        // An empty text is found in any body, so rows with "" rest on their status alone.
        EXPECT_NE(r->body.find(k.shows), std::string::npos) << k.path;
    }
}

TEST(Standing, AnOwnRowLinkOpensThePageOfThatRowWithoutAUidInIt) {
    Server s(with_links());
    // Player i holds place i + 1, so player 54 is at place 55, on the second page of fifty. The
    // links below name no page: the server has to find it from the token.
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(s.setrec(3, kUid + static_cast<std::uint64_t>(i), 500 - i, "P" + std::to_string(i) + ";0"),
                  200);
    // Gives game 2 a board with a row, so the token of game 3 is tried on a board that has scores.
    ASSERT_EQ(s.setrec(2, kUid + 1, 5, "Other;0"), 200);
    const std::string token = token_of(getrank(s, 3, kUid + 54, "a"));  // place 55
    ASSERT_EQ(token.size(), 62u);
    EXPECT_EQ(token.find(std::to_string(kUid + 54)), std::string::npos);
    std::string tampered = token;
    // Picks a letter that differs from the one there, so the token is changed whatever it held.
    tampered[20] = tampered[20] == 'A' ? 'B' : 'A';
    auto c = s.client();
    struct Case {
        std::int64_t now;
        std::string path;
        const char* mine;  // the marked row's start, or "" for none
        const char* note;
    };
    // A token that does not open is no error: the board still comes with 200, with a note and no
    // marked row. The last row asks at exactly the lifetime after kNoon, when the link has already
    // run out.
    const Case cases[] = {
        {kNoon, "/ranking/3?p=a&me=" + token, "<tr class=\"mine\" id=\"mine\"><td class=\"rank\">55</td>",
         ""},
        {kNoon, "/ranking/3?p=w&me=" + token, "<td class=\"rank\">55</td>", ""},  // any period of the game
        {kNoon, "/ranking/3?p=a&me=" + tampered, "", "This link to your place has expired"},
        {kNoon, "/ranking/2?p=a&me=" + token, "", "This link to your place has expired"},  // another game
        {kNoon + records::kLinkLifetimeMs, "/ranking/3?p=a&me=" + token, "", "has expired"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        s.now = k.now;
        auto r = c->Get(k.path.c_str());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        // Asked of every case, also where the token was refused, since a page for one player must
        // not be kept by a cache and shown to others.
        EXPECT_EQ(r->get_header_value("Cache-Control"), "private, no-store");
        EXPECT_EQ(count(r->body, "class=\"mine\""), *k.mine ? 1u : 0u);
        if (*k.mine) {
            EXPECT_NE(r->body.find(k.mine), std::string::npos);
        }
        if (*k.note) {
            EXPECT_NE(r->body.find(k.note), std::string::npos);
        }
        EXPECT_EQ(r->body.find(std::to_string(kUid).substr(0, 10)), std::string::npos);
    }
}

TEST(Standing, SealedLinksOpenOnlyUnchangedInTheirGameAndInTime) {
    const records::PlayerLinks links(kSecret);
    const std::string t = links.seal(4, 123456789, kNoon);
    // The last millisecond in which the link opens. One later, at kNoon + kLinkLifetimeMs, it is
    // refused below, so the end of the lifetime is exclusive.
    const auto h = links.open(t, 4, kNoon + records::kLinkLifetimeMs - 1);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->uid, 123456789u);
    EXPECT_NE(links.seal(4, 123456789, kNoon), t);  // a fresh nonce each time
    EXPECT_FALSE(links.open(t, 5, kNoon));
    EXPECT_FALSE(links.open(t, 4, kNoon + records::kLinkLifetimeMs));
    // A single added character in the secret is enough to make the link useless.
    EXPECT_FALSE(records::PlayerLinks(kSecret + "x").open(t, 4, kNoon));
    // Changes one character at a time, so no part of the token, nonce included, can be altered
    // unnoticed.
    for (std::size_t i = 0; i + 1 < t.size(); ++i) {  // the last character's low bits carry nothing
        std::string changed = t;
        changed[i] = changed[i] == 'A' ? 'B' : 'A';
        EXPECT_FALSE(links.open(changed, 4, kNoon)) << i;
    }
    // Nothing, one character too few, one too many, and the right length in characters that no
    // token uses. Each must come back empty rather than throw.
    for (const std::string& bad : {std::string(), t.substr(1), t + "A", std::string(62, '!')})
        EXPECT_FALSE(links.open(bad, 4, kNoon)) << bad;
    EXPECT_THROW(records::PlayerLinks("short"), std::invalid_argument);
}

}  // namespace
}  // namespace rtest
