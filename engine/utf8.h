// UTF-8 text: the few measures, cuts and repairs that the engine and the app need, all on one library
// (utfcpp), so that every part agrees on what a character is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine::utf8 {

// Ill-formed bytes count as characters too: each maximal ill-formed subpart (the longest start of a
// sequence that could still have become a character, at least one byte) is one, as Unicode recommends
// for replacement. Well-formed text is unaffected by this rule.

// The text with every ill-formed subpart replaced by U+FFFD.
std::string sanitize(std::string_view bytes);
// Its characters as code points, an ill-formed subpart as U+FFFD.
std::u32string decode(std::string_view bytes);
// Appends one code point.
void append(char32_t cp, std::string& out);

// Characters in the text.
size_t length(std::string_view text);
// UTF-16 code units the text takes (two for a character outside the basic plane).
size_t utf16Length(std::string_view text);
// Bytes of the longest beginning that fits in maxBytes without splitting a character.
size_t fitBytes(std::string_view text, size_t maxBytes);
// The first n characters.
std::string_view firstChars(std::string_view text, size_t n);
// Removes the last character; nothing happens to an empty text.
void popBack(std::string& text);

}  // namespace engine::utf8
