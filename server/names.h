// Player names as they may appear in a ranking reply.
#pragma once

#include <string>
#include <string_view>

namespace records {

inline constexpr std::size_t kMaxNameBytes = 32;

// Makes a name safe for the line-based reply: valid UTF-8 only (invalid bytes are dropped); no control
// characters, line or paragraph separators, bidirectional controls, ',' or ';'; spaces trimmed at both ends;
// at most 32 bytes, cut at a whole character. Nothing left becomes "User".
std::string clean_name(std::string_view raw);

}  // namespace records
