// Name cleaning. Character properties and NFC come from ICU, the Unicode tables of the system; we only
// choose what to keep.
#include "names.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace records {
namespace {

// Joiners and variation selectors draw nothing themselves but shape what they stand beside (emoji
// sequences, Persian and Indic words); they are kept after a visible character only.
bool is_joiner(UChar32 c) {
    return c == 0x200C || c == 0x200D;
}
bool is_variation_selector(UChar32 c) {
    return c == 0xFE0E || c == 0xFE0F;
}

bool is_mark(UChar32 c) {
    const auto t = u_charType(c);
    return t == U_NON_SPACING_MARK || t == U_ENCLOSING_MARK || t == U_COMBINING_SPACING_MARK;
}

// Never shown in a name: what breaks the reply (controls, line and paragraph separators, ',' and ';'),
// what reorders the text around it (every bidirectional control is a format character), what draws
// nothing (format characters, default-ignorable ones such as U+3164, the blank Braille pattern),
// unassigned code points and noncharacters, private use, and the tag characters.
bool drop(UChar32 c) {
    if (c == ',' || c == ';') return true;
    if (is_joiner(c) || is_variation_selector(c)) return false;
    if (c == 0x2800) return true;  // Braille pattern blank: a letter-like blank
    if (u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return true;
    switch (u_charType(c)) {
        case U_UNASSIGNED:  // noncharacters too
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_PRIVATE_USE_CHAR:
        case U_SURROGATE:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
            return true;
        default:
            return false;
    }
}

void append_utf8(std::string& out, UChar32 c) {
    char buf[U8_MAX_LENGTH];
    std::int32_t n = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<std::uint8_t*>(buf), n, U8_MAX_LENGTH, c, error);
    if (!error) out.append(buf, static_cast<std::size_t>(n));
}

std::vector<UChar> nfc(const std::vector<UChar>& in) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* norm = unorm2_getNFCInstance(&status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU has no NFC data");
    std::vector<UChar> out(in.size() * 3 + 8);
    const auto n = unorm2_normalize(norm, in.data(), static_cast<std::int32_t>(in.size()), out.data(),
                                    static_cast<std::int32_t>(out.size()), &status);
    if (U_FAILURE(status)) throw std::runtime_error("cannot normalise a name");
    out.resize(static_cast<std::size_t>(n));
    return out;
}

}  // namespace

std::string clean_name(std::string_view raw) {
    // Decoded (invalid bytes dropped) and filtered before NFC, so nothing dropped can keep two
    // characters from composing.
    std::vector<UChar> units;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(raw.data());
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(raw.size(), 1 << 16));
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0 || drop(c)) continue;
        // Every kind of space is a plain one.
        if (u_charType(c) == U_SPACE_SEPARATOR) c = ' ';
        UChar pair[2];
        std::int32_t n = 0;
        U16_APPEND_UNSAFE(pair, n, c);
        units.insert(units.end(), pair, pair + n);
    }
    const std::vector<UChar> composed = nfc(units);

    // Whole clusters (a visible character with its marks, and what joiners bind to it) are kept or cut
    // together; spaces are trimmed and runs of them made one.
    std::string out, cluster;
    bool cut = false;
    const auto flush = [&] {
        if (out.size() + cluster.size() > kMaxNameBytes) cut = true;
        if (!cut) out += cluster;
        cluster.clear();
    };
    int marks = 0;
    bool attachable = false;  // a mark or a joiner may follow: the last character kept draws something
    bool joined = false;      // the cluster ends in a joiner, which binds the next character to it
    const auto drop_trailing_joiner = [&] {
        if (joined) cluster.resize(cluster.size() - 3);  // U+200C and U+200D are three bytes
        joined = false;
    };
    const auto n = static_cast<std::int32_t>(composed.size());
    for (std::int32_t i = 0; i < n && !cut;) {
        UChar32 c = 0;
        U16_NEXT(composed.data(), i, n, c);
        if (c == ' ') {
            drop_trailing_joiner();
            flush();
            if (!out.empty() && out.back() != ' ') cluster.push_back(' ');
            attachable = false;
            continue;
        }
        if (is_mark(c) || is_variation_selector(c)) {
            // Nothing to attach to, or more than a script needs: the marks of "Z" and fifteen accents
            // would draw into the row above.
            if (!attachable || ++marks > static_cast<int>(kMaxMarksPerCharacter)) continue;
            append_utf8(cluster, c);
            continue;
        }
        if (is_joiner(c)) {
            if (!attachable) continue;
            append_utf8(cluster, c);
            attachable = false;
            joined = true;
            continue;
        }
        if (!joined) flush();
        joined = false;
        append_utf8(cluster, c);
        attachable = true;
        marks = 0;
    }
    drop_trailing_joiner();
    if (cluster != " ") flush();
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string default_name(std::uint64_t uid) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "User%05u", static_cast<unsigned>(uid % 100000));
    return buf;
}

}  // namespace records
