// Player names as they may appear in a ranking reply.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace records {

inline constexpr std::size_t kMaxNameBytes = 32;
inline constexpr std::size_t kMaxMarksPerCharacter = 3;  // Hebrew points and Thai tones need up to three

// Makes a name safe for the line-based reply and for the board: invalid UTF-8 bytes are dropped; so are
// control characters, line and paragraph separators, every bidirectional control, ',' and ';', and
// whatever draws nothing or could be drawn as anything (format and default-ignorable characters, the
// blank Braille pattern, unassigned code points, noncharacters, private use, tag characters). What is
// left is put in NFC, so one name has one spelling; a character keeps at most kMaxMarksPerCharacter
// combining marks; every space becomes U+0020, runs of them one, trimmed at both ends; the result is cut
// to 32 bytes before the first whole character (with its marks) that does not fit. May return "".
std::string clean_name(std::string_view raw);

// The name the game gives a player without a nickname: "User" and the uid's last five digits.
std::string default_name(std::uint64_t uid);

}  // namespace records
