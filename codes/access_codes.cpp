// Parsing of the access-codes file and the client's adjustment of a code.
#include "codes/access_codes.h"

#include <set>
#include <sstream>

namespace access_codes {

namespace {

// Plain range checks keep the answer independent of the locale, and the unsigned parameter makes
// bytes above 127 fail all three ranges.
bool is_alnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Decimal digits only, and at most three of them: no sign, no blank, nothing that overflows.
bool parse_game(const std::string& s, int& game) {
    // The length limit keeps n at 999 or less, so the sum below cannot overflow. Leading zeros
    // pass: "007" gives 7.
    if (s.empty() || s.size() > 3) return false;
    int n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > kMaxGame) return false;
    game = n;
    return true;
}

}  // namespace

bool is_code(std::string_view s) {
    if (s.size() != kCodeLength) return false;
    for (unsigned char c : s)
        if (!is_alnum(c)) return false;
    return true;
}

std::string adjust(std::string_view stored) {
    std::string s(stored);
    // Index 12 is the higher of the two, so this one check covers both. The result need not pass
    // is_code any more ('z' becomes '{', '0' becomes '/'), so codes are checked as stored, before
    // the adjustment.
    if (s.size() > 12) {
        s[12] = static_cast<char>(static_cast<unsigned char>(s[12]) + 1);
        s[5] = static_cast<char>(static_cast<unsigned char>(s[5]) - 1);
    }
    return s;
}

bool parse(std::string_view text, std::vector<Line>& lines, Refusal& refused) {
    std::vector<Line> parsed;
    std::set<int> seen;
    std::set<std::string> codes;
    std::istringstream in{std::string(text)};
    std::string line;
    int line_no = 0;
    // Holds line_no by reference, so a refusal names the line being read at that moment; returning
    // false lets each check end the parse in one statement.
    const auto refuse = [&](std::string why) {
        refused = Refusal{line_no, std::move(why)};
        return false;
    };
    while (std::getline(in, line)) {
        ++line_no;
        // Cut before splitting, so a remark after the third field does not count as a fourth.
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream fields(line);
        std::vector<std::string> f;
        // Splitting on whitespace also swallows the '\r' of files with Windows line ends.
        for (std::string w; fields >> w;) f.push_back(w);
        if (f.empty()) continue;
        if (f.size() != 3) return refuse("expected '<game number> <read code> <write code>'");
        int game = 0;
        if (!parse_game(f[0], game))
            return refuse("game number must be 1 to " + std::to_string(kMaxGame) + ", got '" + f[0] + "'");
        if (!is_code(f[1]) || !is_code(f[2]))
            return refuse("codes must be " + std::to_string(kCodeLength) + " ASCII letters and digits");
        if (!seen.insert(game).second) return refuse("game " + f[0] + " appears twice");
        // The adjustment is one to one, so codes equal as stored are equal as sent.
        if (f[1] == f[2] || !codes.insert(f[1]).second || !codes.insert(f[2]).second)
            return refuse("a code is used more than once");
        parsed.push_back(Line{game, f[1], f[2], line_no});
    }
    if (parsed.empty()) {
        refused = Refusal{0, "no game lines"};
        return false;
    }
    // Replaces whatever the caller's vector held, and only once every line has passed.
    lines = std::move(parsed);
    return true;
}

}  // namespace access_codes
