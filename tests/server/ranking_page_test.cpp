// The ranking page as a pure function: escaping, the period it opens on, rows, icons, links, colours.
#include "server/ranking_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace rtest {
namespace {

using records::RankEntry;
using records::RankingPage;

// The tests fill a RankingPage by hand, render it and search the resulting HTML as plain text,
// with no server or database involved. page_with supplies a usual page for game 3, which a test
// can still change before rendering. The choice of the opening period is tested separately, on
// bare lists of entries.
std::string lower(std::string s) {
    // Names contain UTF-8 bytes above 127, which are negative where char is signed, and tolower is
    // undefined for such values. Hence the unsigned char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The search goes on one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t count(const std::string& hay, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
}

// The look is taken from the same game number as the page, so title and colours belong together.
// The base path keeps its default unless a test sets it.
RankingPage page_with(std::vector<RankEntry> entries, records::Period period = records::kWeek) {
    RankingPage p;
    p.game = 3;
    p.look = records::game_look(3);
    p.period = period;
    p.entries = std::move(entries);
    return p;
}

TEST(RankingPage, EveryNameIsTextNeverMarkup) {
    // The ampersand of an entity in the input is escaped as well, so "&amp;" appears on the page
    // as it was typed and not as a bare "&".
    EXPECT_EQ(records::escape_html(R"(<a href="x" onclick='y'>&amp;</a>)"),
              "&lt;a href=&quot;x&quot; onclick=&#39;y&#39;&gt;&amp;amp;&lt;/a&gt;");
    const std::string names[] = {"<script>alert(1)</script>",
                                 "<img src=x onerror=alert(1)>",
                                 "\"><svg onload=alert(1)>",
                                 "</td></tr></table><h1>x",
                                 "'-alert(1)-'",
                                 "&lt;b&gt;",
                                 "Zoë 🎮"};
    std::vector<RankEntry> entries;
    for (const auto& n : names) entries.push_back({10, n, 0});
    const std::string html = records::render_ranking_page(page_with(entries));
    for (const auto& n : names) {
        // A name without special characters is the same before and after escaping, so its raw form
        // has to be on the page.
        if (n.find_first_of("<>&\"'") != std::string::npos) {
            EXPECT_EQ(html.find(n), std::string::npos) << n;
        }
        EXPECT_NE(html.find("<td class=\"name\">" + records::escape_html(n) + "</td>"), std::string::npos)
            << n;
    }
    // Tags are matched without regard to case in HTML, so the search runs on a lower-case copy.
    const std::string l = lower(html);
    EXPECT_EQ(l.find("<script"), std::string::npos);
    EXPECT_EQ(l.find("<img"), std::string::npos);
    EXPECT_EQ(count(l, "<svg onload"), 0u);
    EXPECT_EQ(count(html, "<tr>"), 1u + std::size(names));  // the head row and one per name
}

TEST(RankingPage, OpensOnTheShortestPeriodWhoseRecordIsAboveTheBest) {
    // A negative record gives an empty list, while 0 gives a real entry. The two differ: an empty
    // list has no record to compare at all.
    auto list = [](std::int32_t record) {
        return record < 0 ? std::vector<RankEntry>{} : std::vector<RankEntry>{{record, "R", 0}};
    };
    struct Case {
        std::int32_t day, week, month;  // the record of each, -1: no entries
        std::int64_t best;
        records::Period shown;
    };
    const Case cases[] = {
        {40, 45, 60, 50, records::kMonth},  // best 50 beats the day and week records only
        {40, 45, 60, 70, records::kAll},    // beats them all
        {-1, -1, 60, 0, records::kMonth},   // empty day and week
        {5, 7, 9, 0, records::kDay},        // a visitor without a best sees today
        {-1, -1, -1, 0, records::kAll},     // nothing yet
        {0, 0, 0, 0, records::kAll},        // records of 0 are not above a best of 0
    };
    for (const Case& c : cases) {
        // The order is day, week, month, all time. The last list has a record of 100 in each case,
        // above every best in the table.
        const std::array<std::vector<RankEntry>, records::kPeriodCount> lists = {list(c.day), list(c.week),
                                                                                 list(c.month), list(100)};
        EXPECT_EQ(records::first_period(lists, c.best), c.shown) << c.day << " " << c.week << " " << c.month;
    }
}

TEST(RankingPage, ShowsFiftyRowsWithRankScoreNameAndDeviceAndLinksEveryPeriod) {
    // Five entries more than the page shows. Scores fall from 1000 by one per row, so rank 50 has
    // 1000 - 49 = 951. The device codes repeat as 0, 1, 5, which gives 17, 17 and 16 icons in the
    // first 50 rows.
    std::vector<RankEntry> entries;
    for (int i = 0; i < 55; ++i)
        entries.push_back({1000 - i, "P" + std::to_string(i), i % 3 == 2 ? 5 : i % 3});
    RankingPage p = page_with(entries);
    p.base = "/rec/";
    const std::string html = records::render_ranking_page(p);
    EXPECT_EQ(count(html, "<td class=\"rank\">"), 50u);
    EXPECT_NE(html.find("<td class=\"rank\">1</td><td class=\"score\">1000</td><td class=\"name\">P0</td>"),
              std::string::npos);
    EXPECT_NE(html.find("<td class=\"rank\">50</td><td class=\"score\">951</td>"), std::string::npos);
    // Numbering starts at P0, so P50 is the 51st entry and the first to be cut off.
    EXPECT_EQ(html.find(">P50<"), std::string::npos);
    // Code 0 Android, 1 iPhone, anything from 2 (here 5) the web.
    EXPECT_EQ(count(html, "aria-label=\"Android\""), 17u);
    EXPECT_EQ(count(html, "aria-label=\"iPhone\""), 17u);
    EXPECT_EQ(count(html, "aria-label=\"Web\""), 16u);
    EXPECT_NE(html.find("<title>RI Voravo \u00b7 world ranking \u00b7 This week</title>"), std::string::npos);
    for (const char* link : {"/rec/ranking/3?p=d\"", "/rec/ranking/3?p=m\"", "/rec/ranking/3?p=a\""})
        EXPECT_NE(html.find(std::string("href=\"") + link), std::string::npos) << link;
    // The period on show keeps its link but is marked as current, which the other three are not.
    EXPECT_NE(html.find("href=\"/rec/ranking/3?p=w\" title=\"This week\" aria-current=\"page\">Week</a>"),
              std::string::npos);
    EXPECT_NE(html.find("Link to this board: <a href=\"/rec/ranking/3?p=w\">"), std::string::npos);
    EXPECT_NE(html.find("name=\"viewport\""), std::string::npos);

    const std::string empty = records::render_ranking_page(page_with({}, records::kDay));
    EXPECT_NE(empty.find("Today: no scores yet."), std::string::npos);
    // An empty board shows the message in place of a table, not above a table without rows.
    EXPECT_EQ(empty.find("<table>"), std::string::npos);
}

TEST(RankingPage, UsesTheGamesColoursWhereTheyReadAndBlackOrWhiteWhereTheyWouldNot) {
    // Cuts out the body rule alone, so a colour used elsewhere in the style sheet cannot satisfy a
    // check. If the rule were missing, substr would throw and the test would fail.
    auto body_style = [](int game) {
        RankingPage p;
        p.game = game;
        p.look = records::game_look(game);
        const std::string html = records::render_ranking_page(p);
        const auto at = html.find("body{");
        return html.substr(at, html.find('}', at) - at);
    };
    EXPECT_NE(body_style(1).find("background:#003300;color:#FFFFFF"), std::string::npos);
    EXPECT_NE(body_style(7).find("background:#000000;color:#FF00FF"), std::string::npos);
    // Magenta on magenta: the title falls back to the colour that reads.
    EXPECT_NE(body_style(10).find("background:#FF00FF;color:#000000"), std::string::npos);
    // An unknown game number still gets a usable look, with a name made from the number.
    EXPECT_EQ(records::game_look(42).name, "Game 42");
}

}  // namespace
}  // namespace rtest
