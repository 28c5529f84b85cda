// Field checks of setrec and getrec, in the order the handlers always made them: code first, then the
// numbers, then the text.
#include "forms.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <string_view>

#include "catalog/games.h"
#include "names.h"
#include "records_server.h"
#include "rounds/round_record.h"

namespace records {
namespace {

// The one value of a form field; nullopt when it is missing or given twice.
std::optional<std::string> field(const FormFields& fields, const char* name) {
    // parse_form has already merged exact repeats, so a count of two means conflicting values:
    // uid=5&uid=5 gives 5, uid=5&uid=6 gives nullopt.
    if (fields.count(name) != 1) return std::nullopt;
    return fields.find(name)->second;
}

// Plain decimal digits only: no sign, no spaces, no exponent.
template <typename T>
std::optional<T> parse_number(const std::string& s, T lo, T hi) {
    // 20 digits is the length of the largest 64-bit value, 18446744073709551615. Leading zeros
    // pass, so "007" is 7.
    if (s.empty() || s.size() > 20 ||
        !std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    T v{};
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // A number too big for T comes back as an error from from_chars, not wrapped, so it is refused
    // like one outside lo to hi.
    if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
    return v;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A '%' not followed by two hex digits stays as it is.
std::string decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '+') {
            // Both digits must lie inside the text: "%41" has i + 2 = 2 < 3 and is decoded, while
            // a final "%4" is copied as it stands.
            out.push_back(' ');
        } else if (c == '%' && i + 2 < s.size() && hex_digit(s[i + 1]) >= 0 && hex_digit(s[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, 'A'. The output is not scanned again, so "%2541"
            // becomes "%41" and stops there.
            out.push_back(static_cast<char>(hex_digit(s[i + 1]) * 16 + hex_digit(s[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

namespace {

// typ: period letters, each at most once, in the order the reply gives them.
std::variant<std::vector<Period>, Refusal> periods_of(const FormFields& fields) {
    const auto typ = field(fields, "typ");
    if (!typ || typ->empty() || typ->size() > kPeriodCount)
        return Refusal{400, "typ must name periods d, w, m, a"};
    std::vector<Period> periods;
    for (char c : *typ) {
        const auto p = period_from_letter(c);
        // The list so far serves as the duplicate check, so "dwd" is refused at its third letter,
        // while "wd" keeps w before d.
        if (!p || std::find(periods.begin(), periods.end(), *p) != periods.end())
            return Refusal{400, "typ must name each of the periods d, w, m, a at most once"};
        periods.push_back(*p);
    }
    return periods;
}

std::optional<std::uint64_t> uid_of(const FormFields& fields) {
    const auto text = field(fields, "uid");
    // The lower bound of 1 makes uid 0 a refusal, the same as a missing or overflowing one.
    return text ? parse_number<std::uint64_t>(*text, 1, UINT64_MAX) : std::nullopt;
}

}  // namespace

FormFields parse_form(std::string_view body) {
    FormFields fields;
    while (!body.empty()) {
        const std::size_t amp = body.find('&');
        const std::string_view pair = body.substr(0, amp);
        body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
        const std::size_t eq = pair.find('=');
        // Skips the empty pairs of "a=1&&b=2" and a nameless "=x". A bare "x" has no '=' and is
        // kept with an empty value.
        if (pair.empty() || eq == 0) continue;
        // Decoding comes after the splitting, so an encoded separator stays in its value:
        // "txt=a%26b" is one field holding "a&b".
        std::string name = decode(pair.substr(0, eq));
        std::string value = eq == std::string_view::npos ? std::string() : decode(pair.substr(eq + 1));
        bool repeat = false;
        // Compared after decoding, so "a=%41" and "a=A" count as the same pair. Different values
        // under one name are both kept, for field() to refuse.
        for (auto [it, end] = fields.equal_range(name); it != end; ++it)
            repeat = repeat || it->second == value;
        if (!repeat) fields.emplace(std::move(name), std::move(value));
    }
    return fields;
}

// The first failed check decides the reply, so an unknown write code gets 403 whatever else is
// wrong. The game found from the code is needed later for its score limit.
std::variant<ScoreForm, Refusal> check_setrec(const FormFields& fields, const AccessCodes& codes) {
    const auto cod = field(fields, "cod");
    const auto game = cod ? codes.game_for_write(*cod) : std::nullopt;
    if (!game) return Refusal{403, "unknown access code"};
    const auto uid = uid_of(fields);
    if (!uid) return Refusal{400, "uid must be a positive integer"};
    const auto val_text = field(fields, "val");
    const auto val = val_text ? parse_number<std::int32_t>(*val_text, 0, kMaxVal) : std::nullopt;
    if (!val) return Refusal{400, "val must be an integer from 0 to " + std::to_string(kMaxVal)};
    const std::int32_t highest = catalog::max_score(*game);
    // A negative maximum marks a game without scores; without this test the next one would blame
    // the value instead.
    if (highest < 0) return Refusal{400, "game " + std::to_string(*game) + " takes no scores"};
    if (*val > highest)
        return Refusal{400, "val above the highest score of game " + std::to_string(*game) + ", " +
                                std::to_string(highest)};
    const auto txt = field(fields, "txt");
    // The device follows the last ';'; a ';' in the name itself is dropped by the cleaning below.
    const auto semi = txt ? txt->rfind(';') : std::string::npos;
    // A missing txt also arrives here as npos, so both cases get the same reply.
    if (semi == std::string::npos) return Refusal{400, "txt must be name;device"};
    const auto device = parse_number<int>(txt->substr(semi + 1), 0, kMaxDevice);
    // The length is checked too because parse_number accepts leading zeros: in "Ann;007" semi is 3
    // and 7 - 3 - 1 = 3 digits, which is refused although the number is 7.
    if (!device || txt->size() - semi - 1 > 2)
        return Refusal{400, "device must be 0 to " + std::to_string(kMaxDevice)};

    ScoreForm f;
    f.game = *game;
    f.uid = *uid;
    f.val = *val;
    f.name = clean_name(std::string_view(*txt).substr(0, semi));
    if (f.name.empty()) f.name = default_name(f.uid);
    f.device = *device;
    // Leaving the field out is fine and keeps f.round empty; once present it must be valid, so an
    // empty, conflicting or undecodable round refuses the whole score.
    if (fields.count("round")) {
        const auto text = field(fields, "round");
        std::vector<std::uint8_t> bytes;
        if (!text || text->empty() || !round_record::from_base64url(*text, bytes))
            return Refusal{400, "round must be the record in base64url"};
        f.round.assign(bytes.begin(), bytes.end());
    }
    return f;
}

std::variant<RankingForm, Refusal> check_getrec(const FormFields& fields, const AccessCodes& codes) {
    const auto cod = field(fields, "cod");
    // Only the read codes are searched here, and the game comes from the code alone, not from a
    // field of its own.
    const auto game = cod ? codes.game_for_read(*cod) : std::nullopt;
    if (!game) return Refusal{403, "unknown access code"};
    const auto qty_text = field(fields, "qty");
    const auto qty = qty_text ? parse_number<int>(*qty_text, 1, kMaxQty) : std::nullopt;
    if (!qty) return Refusal{400, "qty must be 1 to " + std::to_string(kMaxQty)};
    auto periods = periods_of(fields);
    if (const auto* no = std::get_if<Refusal>(&periods)) return *no;
    RankingForm f;
    f.game = *game;
    f.qty = *qty;
    f.periods = std::move(std::get<std::vector<Period>>(periods));
    return f;
}

std::variant<StandingForm, Refusal> check_getrank(const FormFields& fields, const AccessCodes& codes) {
    // The read code, the periods and the answers to them as for getrec; the uid as for setrec.
    const auto cod = field(fields, "cod");
    if (!cod || !codes.game_for_read(*cod)) return Refusal{403, "unknown access code"};
    const auto uid = uid_of(fields);
    if (!uid) return Refusal{400, "uid must be a positive integer"};
    FormFields as_getrec = fields;
    // check_getrec insists on a qty, which a standing does not use. Any sent values are removed
    // first, since one left beside the "1" would make the field ambiguous and refuse the request.
    as_getrec.erase("qty");
    as_getrec.emplace("qty", "1");
    auto ranking = check_getrec(as_getrec, codes);
    if (const auto* no = std::get_if<Refusal>(&ranking)) return *no;
    auto& r = std::get<RankingForm>(ranking);
    // The placeholder qty is dropped here; game and periods come from the getrec check, the uid
    // from this one.
    return StandingForm{r.game, *uid, std::move(r.periods)};
}

}  // namespace records
