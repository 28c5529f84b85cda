// The world ranking of one game as a web page: pure functions from ranking data to HTML, so the page is
// built from the very entries getrec serves and nothing in a name can become markup.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "periods.h"
#include "store.h"

namespace records {

inline constexpr int kPageRows = 50;  // rows of one page of a board

// A game's name and the colours of its ranking screen, from its row of the games (catalog/games.h).
struct GameLook {
    std::string name;
    std::uint32_t background = 0x333333FF;  // RGBA
    std::uint32_t title = 0xFFFFFFFF;       // the game's name
    std::uint32_t names = 0xFFFFFFFF;       // player names
    std::uint32_t scores = 0xFFFFFFFF;      // scores
};

// Each game of the catalogue as the app names and colours it; any other number gets "Game N" in neutral
// colours.
GameLook game_look(int game);

struct RankingPage {
    int game = 0;
    GameLook look;
    Period period = kAll;
    std::vector<RankEntry> entries;  // of `period` from place first_place on; the first kPageRows are shown
    std::string base = "/";          // the path the page's own links start with
    std::int64_t number = 1;         // the page of the board: places (number - 1) * kPageRows + 1 on
    bool has_next = false;           // a later page holds more
    // The instance shown: its first day for a day, week or month (nullopt: all time), whether it is the
    // running one, and whether the address named it (then the page's links keep naming it).
    std::optional<std::int64_t> first_day;
    bool running = true;
    bool named = false;
    bool pruned = false;                // a past instance: its rows are gone
    std::optional<std::uint64_t> mine;  // the uid of the row to mark as the visitor's own; never shown
    std::string note;                   // a line above the board, plain text
    std::vector<std::string> rounds;    // beside entries: the id of a verified score's record, or ""
};

std::string render_ranking_page(const RankingPage& page);

// Text as HTML text or attribute value: & < > " ' become character references.
std::string escape_html(std::string_view text);

// The period the page opens on, chosen as the game's ranking screen chooses it: the shortest of day, week
// and month whose record is above the player's best, else all time. A visitor of the page has no best.
Period first_period(const std::array<std::vector<RankEntry>, kPeriodCount>& lists, std::int64_t best = 0);

// The page's own link to a game's board in one period: base + "ranking/<game>?p=<letter>", then
// "&on=YYYY-MM-DD" for an instance named by its first day and "&page=N" past the first page.
std::string ranking_link(const std::string& base, int game, Period period,
                         std::optional<std::int64_t> on = std::nullopt, std::int64_t page = 1);

// The place of the first row of a page.
inline std::int64_t first_place(std::int64_t page) {
    return (page - 1) * kPageRows + 1;
}

}  // namespace records
