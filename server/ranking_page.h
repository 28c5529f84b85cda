// The world ranking of one game as a web page: pure functions from ranking data to HTML, so the page is
// built from the very entries getrec serves and nothing in a name can become markup.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "games.h"
#include "periods.h"
#include "store.h"

namespace records {

inline constexpr int kPageRows = 20;  // as many rows as the game's ranking screen

struct RankingPage {
    int game = 0;
    GameLook look;
    Period period = kAll;
    std::vector<RankEntry> entries;  // of `period`, best first; the first kPageRows are shown
    std::string base = "/";          // the path the page's own links start with
};

std::string render_ranking_page(const RankingPage& page);

// Text as HTML text or attribute value: & < > " ' become character references.
std::string escape_html(std::string_view text);

// The period the page opens on, chosen as the game's ranking screen chooses it: the shortest of day, week
// and month whose record is above the player's best, else all time. A visitor of the page has no best.
Period first_period(const std::array<std::vector<RankEntry>, kPeriodCount>& lists, std::int64_t best = 0);

// The page's own link to a game's board in one period: base + "ranking/<game>?p=<letter>".
std::string ranking_link(const std::string& base, int game, Period period);

}  // namespace records
