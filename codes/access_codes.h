// The access-codes file that the game and the record server both read, and the adjustment the client
// makes to a code before sending it: one parser and one adjustment, linked by both.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace access_codes {

inline constexpr std::size_t kCodeLength = 16;
// Game numbers the file may name: the game keeps codes for games 1 to 10.
inline constexpr int kMaxGame = 10;

// One line of the file: "<game number> <read code> <write code>", codes as stored.
struct Line {
    int game = 0;
    std::string read, write;
    int line = 0;  // where it stands in the file, counted from 1
};

// Why the file was refused, and on which line (counted from 1; 0 for the file as a whole).
struct Refusal {
    int line = 0;
    std::string why;
};

// Parses the whole file: blank lines and everything from '#' on are skipped. A line that does not have
// exactly three fields, a game number outside 1 to kMaxGame, a code that is not kCodeLength ASCII letters
// and digits, a game named a second time, or a code that appears a second time anywhere in the file (a
// read code equal to its write code included: a code must open one door only) refuses the file, and so
// does a file without a single game line: false, with `refused` set and `lines` untouched.
bool parse(std::string_view text, std::vector<Line>& lines, Refusal& refused);

// kCodeLength ASCII letters and digits.
bool is_code(std::string_view s);

// The code as the client sends it: byte 12 raised by one and byte 5 lowered by one. A code too short to
// have a byte 12 is returned as it is.
std::string adjust(std::string_view stored);

}  // namespace access_codes
