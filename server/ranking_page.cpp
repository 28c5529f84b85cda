// One small self-contained page: inline style, inline SVG icons, no script at all. It reads well from a
// narrow phone to a desktop: one column at most 36em wide, the name column wraps anywhere.
#include "ranking_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "catalog/games.h"

namespace records {

// A row without a number or a name counts as unknown: the page then shows "Game 7", say, in
// GameLook's default colours, rather than failing.
GameLook game_look(int game) {
    const catalog::Game& row = catalog::game(game);
    if (row.number == 0 || *row.name == '\0') {
        GameLook other;
        other.name = "Game " + std::to_string(game);
        return other;
    }
    // Filled by position, so the order here must follow GameLook's fields.
    return {row.name, row.background, row.text, row.bestLabel, row.bestText};
}
namespace {

// The period buttons of the game's ranking screen carry these captions; the page's headings the longer
// names.
constexpr const char* kCaption[kPeriodCount] = {"Day", "Week", "Mon", "All"};
// Indexed by Period, like the captions, so both must keep the enum's order.
constexpr const char* kHeading[kPeriodCount] = {"Today", "This week", "This month", "All time"};

// Colours are 0xRRGGBBAA; the shift drops the alpha, so 0x335500FF becomes #335500. The buffer
// holds exactly the hash, six digits and the terminator.
std::string css_colour(std::uint32_t rgba) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%06X", rgba >> 8);
    return buf;
}

// WCAG relative luminance and contrast ratio of two RGBA colours.
double luminance(std::uint32_t rgba) {
    // Undoes the sRGB curve for one channel. The mask keeps the lowest byte, so the caller shifts
    // the wanted channel down and leaves the higher ones in place.
    auto channel = [](std::uint32_t v) {
        const double c = static_cast<double>(v & 0xFF) / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1: white gives 1 and black 0. Alpha plays no part.
    return 0.2126 * channel(rgba >> 24) + 0.7152 * channel(rgba >> 16) + 0.0722 * channel(rgba >> 8);
}
// The order of the arguments does not matter. The result runs from 1 for equal luminance to 21 for
// black and white (1.05 / 0.05).
double contrast(std::uint32_t a, std::uint32_t b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The game's title colour where it reads on its background, else black or white, whichever reads better.
std::uint32_t readable_on(std::uint32_t colour, std::uint32_t background) {
    // 3.0 is the WCAG minimum for large text.
    if (contrast(colour, background) >= 3.0) return colour;
    // On mid grey (0x808080FF, luminance about 0.216) black reaches about 5.3 and white about 3.9,
    // so black is taken. A tie goes to black as well.
    return contrast(0x000000FF, background) >= contrast(0xFFFFFFFF, background) ? 0x000000FF : 0xFFFFFFFF;
}

// Device code to icon: 0 Android, 1 iPhone, anything else the web, as on the ranking screen. The list sits
// on a light card, so the web icon is dark grey where the game draws it white.
struct Device {
    // The id of a symbol in kIcons; a name missing there would leave the row's icon blank.
    const char* symbol;
    const char* label;
    const char* colour;
};
Device device(int code) {
    if (code == 0) return {"d0", "Android", "#335500"};
    if (code == 1) return {"d1", "iPhone", "#000000"};
    return {"d2", "Web", "#555555"};
}

// Each shape is defined once in an SVG of no size, and the rows refer to it by id. The shapes draw
// in currentColor, so the colour set on a row's icon decides how they look; only the eyes of d0
// are fixed white.
constexpr const char* kIcons =
    R"(<svg width="0" height="0" style="position:absolute" aria-hidden="true">)"
    R"(<symbol id="d0" viewBox="0 0 24 24"><path d="M3 19a9 9 0 0 1 18 0z"/>)"
    R"(<path d="M7 9.5 5 6M17 9.5 19 6" stroke="currentColor" stroke-width="1.6"/>)"
    R"(<circle cx="8.5" cy="15" r="1.2" fill="#fff"/><circle cx="15.5" cy="15" r="1.2" )"
    R"(fill="#fff"/></symbol>)"
    R"(<symbol id="d1" viewBox="0 0 24 24"><rect x="6" y="2" width="12" height="20" )"
    R"(rx="2.5" fill="none" stroke="currentColor" stroke-width="2"/>)"
    R"(<circle cx="12" cy="18.4" r="1.1"/></symbol>)"
    R"(<symbol id="d2" viewBox="0 0 24 24"><g fill="none" stroke="currentColor" )"
    R"(stroke-width="1.8"><circle cx="12" cy="12" r="9"/><ellipse cx="12" cy="12" )"
    R"(rx="4" ry="9"/><path d="M3 12h18"/></g></symbol></svg>)";

}  // namespace

// Both kinds of quote are escaped too, so the result fits inside an attribute as well as in text.
// Apply it exactly once: a second pass would turn the ampersands of the first into visible
// entities.
std::string escape_html(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Picks the shortest period whose leader is still ahead of `best`, and all time when there is
// none. With best 500 and leaders at 400 today, 500 this week and 900 this month, it returns the
// month: a tie is not ahead. Empty lists are passed over. The lists must be sorted best first,
// since only the front entry is looked at.
Period first_period(const std::array<std::vector<RankEntry>, kPeriodCount>& lists, std::int64_t best) {
    for (Period p : {kDay, kWeek, kMonth}) {
        if (!lists[p].empty() && best < lists[p].front().val) return p;
    }
    return kAll;
}

// Returns a plain URL whose parameters are joined by bare ampersands, so it must go through
// escape_html before it enters the page. `base` is put directly in front of "ranking/" and so has
// to bring its own trailing slash. Page 1 is left out, which gives the first page a single
// spelling.
std::string ranking_link(const std::string& base, int game, Period period, std::optional<std::int64_t> on,
                         std::int64_t page) {
    std::string link = base + "ranking/" + std::to_string(game) + "?p=" + period_letter(period);
    if (on) link += "&on=" + day_text(*on);
    if (page > 1) link += "&page=" + std::to_string(page);
    return link;
}

namespace {

// "Today, 2026-12-31", "Week of 2026-12-28", "This month, 2026-12", "All time".
std::string instance_heading(const RankingPage& page) {
    // Without a first day there is no instance to name, and the plain heading serves. All time
    // must come this way, because the switch below treats everything but day and week as a month.
    if (!page.first_day) return kHeading[page.period];
    const std::string day = day_text(*page.first_day);
    switch (page.period) {
        case kDay:
            return (page.running ? "Today, " : "Day ") + day;
        case kWeek:
            return (page.running ? "This week, from " : "Week from ") + day;
        default:
            // The first seven characters of the date are year and month: 2026-12-01 becomes
            // 2026-12.
            return (page.running ? "This month, " : "Month ") + day.substr(0, 7);
    }
}

}  // namespace

// Builds the whole reply in one string, top to bottom, from what `page` holds; it loads nothing
// itself. Names, the note, round ids and links are escaped on the way in. The heading is not, as
// it consists of fixed words and a formatted date.
std::string render_ranking_page(const RankingPage& page) {
    const GameLook& look = page.look;
    const std::string name = escape_html(look.name);
    const std::string heading = instance_heading(page);
    // The shared link names the instance, so it shows the same board tomorrow.
    const std::optional<std::int64_t> on = page.named || page.period != kAll ? page.first_day : std::nullopt;
    // Escaped here once and then used below both as the link's target and as its visible text.
    const std::string self = escape_html(ranking_link(page.base, page.game, page.period, on, page.number));

    std::string h;
    // A starting size to spare early regrowth, not a limit.
    h.reserve(6000);
    h += "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    h += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    h += "<title>" + name + " \u00b7 world ranking \u00b7 " + heading + "</title>\n";
    h += "<meta property=\"og:title\" content=\"" + name + " \u00b7 world ranking\">\n";
    h += "<meta property=\"og:description\" content=\"" + heading + ": the best scores of " + name + "\">\n";
    // Only the body's two colours come from the game; buttons and card have fixed ones, so they
    // stay readable on any background. The pager is a nav element too, so the "nav a" rules reach
    // it and ".pages a" overrides some of them. The class names must match those written further
    // down.
    h += "<style>\n"
         "*{box-sizing:border-box}\n"
         "body{margin:0;font:16px/1.45 system-ui,-apple-system,\"Segoe UI\",Roboto,sans-serif;background:" +
         css_colour(look.background) + ";color:" + css_colour(readable_on(look.title, look.background)) +
         "}\n"
         "main{max-width:36em;margin:0 auto;padding:1em .75em 2em}\n"
         "h1{font-size:1.7em;line-height:1.15;margin:.3em 0 .1em;overflow-wrap:anywhere}\n"
         "h1+p{margin:0 0 1em;opacity:.85}\n"
         "nav{display:flex;gap:.4em}\n"
         "nav a{flex:1;text-align:center;padding:.7em 0;border-radius:.4em;background:#333;color:#fff;"
         "text-decoration:none;font-weight:600}\n"
         "nav a[aria-current]{background:#808080}\n"
         ".card{margin-top:.8em;background:#fff;color:#111;border-radius:.5em;padding:.3em .6em;"
         "box-shadow:0 1px 4px rgba(0,0,0,.3)}\n"
         "table{width:100%;border-collapse:collapse}\n"
         "caption{text-align:left;font-weight:600;padding:.5em 0}\n"
         "th{text-align:left;font-size:.8em;color:#555;font-weight:600;padding:.2em .3em}\n"
         "td{padding:.45em .3em;border-top:1px solid #e4e4e4;vertical-align:middle}\n"
         "td.rank{width:2.2em;color:#666;font-variant-numeric:tabular-nums}\n"
         "td.score{width:1%;text-align:right;font-weight:700;font-variant-numeric:tabular-nums;"
         "white-space:nowrap;padding-right:.8em}\n"
         "td.name{overflow-wrap:anywhere}\n"
         "a.watch{margin-left:.5em;font-size:.85em;color:#06c}\n"
         "td.device{width:2em}\n"
         "svg.icon{width:1.5em;height:1.5em;display:block;fill:currentColor}\n"
         ".empty{padding:1em 0;color:#555}\n"
         ".share{margin-top:1.2em;font-size:.9em;overflow-wrap:anywhere}\n"
         ".share a{color:inherit}\n"
         "tr.mine td{background:#fff3b0;font-weight:700}\n"
         ".pages{display:flex;justify-content:space-between;gap:.5em;margin-top:.8em}\n"
         ".pages a{padding:.5em .9em;border-radius:.4em;background:#333;color:#fff;text-decoration:none}\n"
         ".note{margin:.6em 0 0}\n"
         "</style>\n</head>\n<body>\n";
    h += kIcons;
    h += "\n<main>\n<h1>" + name + "</h1>\n<p>World ranking</p>\n<nav aria-label=\"Period\">\n";
    // These links carry neither a day nor a page number, so changing the period leaves a past
    // instance and starts again at the first page. aria-current also selects the highlighted
    // style.
    for (int p = 0; p < kPeriodCount; ++p) {
        const auto period = static_cast<Period>(p);
        h += "<a href=\"" + escape_html(ranking_link(page.base, page.game, period)) + "\" title=\"" +
             kHeading[p] + "\"" + (period == page.period ? " aria-current=\"page\"" : "") + ">" +
             kCaption[p] + "</a>\n";
    }
    h += "</nav>\n";
    if (!page.note.empty()) h += "<p class=\"note\">" + escape_html(page.note) + "</p>\n";
    h += "<div class=\"card\">\n";
    // Entries beyond kPageRows are ignored. They do not imply a next page either: has_next alone
    // decides that.
    const std::size_t rows = std::min<std::size_t>(page.entries.size(), kPageRows);
    // Tested before the row count, since a pruned board with no entries would otherwise claim that
    // there are no scores yet.
    if (page.pruned) {
        h += "<p class=\"empty\">" + heading +
             ": this board has been pruned; only the running day, week and month are kept.</p>\n";
    } else if (rows == 0) {
        h += "<p class=\"empty\">" + heading +
             (page.number > 1 ? ": no scores this far down.</p>\n" : ": no scores yet.</p>\n");
    } else {
        h += "<table>\n<caption>" + heading +
             "</caption>\n<thead><tr><th>#</th><th>Score</th><th>Name</th><th><span "
             "title=\"Device\">Dev.</span></th></tr></thead>\n<tbody>\n";
        for (std::size_t i = 0; i < rows; ++i) {
            // `rounds` runs parallel to `entries` by index, but may be shorter or hold empty ids;
            // such rows get no watch link.
            const RankEntry& e = page.entries[i];
            const Device d = device(e.device);
            // A verified score can be watched: the browser build plays its record.
            const std::string watch =
                i < page.rounds.size() && !page.rounds[i].empty()
                    ? " <a class=\"watch\" href=\"/?watch=" + escape_html(page.rounds[i]) + "\">watch</a>"
                    : "";
            // The uid is compared here but not written out; the page shows just a marked row,
            // whose id lets a link ending in #mine scroll to it.
            const bool mine = page.mine && *page.mine == e.uid;
            // The explicit std::string is needed: without it the first + would try to add two
            // character pointers, which does not compile.
            h += std::string(mine ? "<tr class=\"mine\" id=\"mine\">" : "<tr>") + "<td class=\"rank\">" +
                 std::to_string(first_place(page.number) + static_cast<std::int64_t>(i)) +
                 "</td><td class=\"score\">" + std::to_string(e.val) + "</td><td class=\"name\">" +
                 escape_html(e.name) + watch +
                 "</td><td class=\"device\"><svg class=\"icon\" role=\"img\" aria-label=\"" + d.label +
                 "\" style=\"color:" + d.colour + "\"><title>" + d.label + "</title><use href=\"#" +
                 d.symbol + "\"/></svg></td></tr>\n";
        }
        h += "</tbody>\n</table>\n";
    }
    h += "</div>\n";
    if (page.number > 1 || page.has_next) {
        h += "<nav class=\"pages\" aria-label=\"Pages\">";
        // Unlike the share link, the pager keeps the day only when the request named one, so
        // paging through the running board does not pin it to a date.
        const std::optional<std::int64_t> keep = page.named ? page.first_day : std::nullopt;
        // A range ends one before the following page begins. If pages 1 to 4 began at 1, 51, 101
        // and 151, page 2 would offer places 1–50 and 101–150. The next range is that of a full
        // page, even if fewer scores exist.
        h += page.number > 1
                 ? "<a rel=\"prev\" href=\"" +
                       escape_html(ranking_link(page.base, page.game, page.period, keep, page.number - 1)) +
                       "\">\u2190 Places " + std::to_string(first_place(page.number - 1)) + "\u2013" +
                       std::to_string(first_place(page.number) - 1) + "</a>"
                 : "<span></span>";
        if (page.has_next)
            h += "<a rel=\"next\" href=\"" +
                 escape_html(ranking_link(page.base, page.game, page.period, keep, page.number + 1)) +
                 "\">Places " + std::to_string(first_place(page.number + 1)) + "\u2013" +
                 std::to_string(first_place(page.number + 2) - 1) + " \u2192</a>";
        h += "</nav>\n";
    }
    h += "<p class=\"share\">Link to this board: <a href=\"" + self + "\">" + self + "</a></p>\n";
    h += "</main>\n</body>\n</html>\n";
    return h;
}

}  // namespace records
