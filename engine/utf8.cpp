// UTF-8 text on utfcpp: the library decides what is well formed; this file only walks the text one
// character (or one ill-formed subpart) at a time.
#include "engine/utf8.h"

#include <utf8.h>

#include <algorithm>
#include <iterator>

namespace engine::utf8 {

namespace {

// One step through the text: a character, or an ill-formed subpart (whole = false).
struct Unit {
    size_t bytes = 0;
    bool whole = false;
    char32_t cp = 0xFFFD;
};

// The length of sequence that a lead byte announces (1 for a byte that cannot lead one).
size_t announced(unsigned char lead) {
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

Unit unitAt(std::string_view s) {
    const size_t len = announced(static_cast<unsigned char>(s[0]));
    if (len <= s.size() && ::utf8::is_valid(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(len))) {
        auto it = s.begin();
        return Unit{len, true, static_cast<char32_t>(::utf8::unchecked::next(it))};
    }
    // A start is still a possible character when continuation bytes can complete it into one.
    size_t k = 1;
    for (size_t m = 2; m < len && m <= s.size(); ++m) {
        char probe[4];
        std::copy_n(s.data(), m, probe);
        std::fill(probe + m, probe + len, '\x80');
        if (!::utf8::is_valid(probe, probe + len)) break;
        k = m;
    }
    return Unit{k, false, 0xFFFD};
}

// Calls f(unit, offset) for each unit in order while f returns true.
template <typename F>
void walk(std::string_view s, F f) {
    for (size_t at = 0; at < s.size();) {
        const Unit u = unitAt(s.substr(at));
        if (!f(u, at)) return;
        at += u.bytes;
    }
}

}  // namespace

std::string sanitize(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    walk(bytes, [&](const Unit& u, size_t at) {
        if (u.whole)
            out.append(bytes.substr(at, u.bytes));
        else
            append(0xFFFD, out);
        return true;
    });
    return out;
}

std::u32string decode(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    walk(bytes, [&](const Unit& u, size_t) {
        out.push_back(u.cp);
        return true;
    });
    return out;
}

void append(char32_t cp, std::string& out) {
    ::utf8::append(static_cast<uint32_t>(cp), std::back_inserter(out));
}

size_t length(std::string_view text) {
    size_t n = 0;
    walk(text, [&](const Unit&, size_t) {
        ++n;
        return true;
    });
    return n;
}

size_t utf16Length(std::string_view text) {
    size_t n = 0;
    walk(text, [&](const Unit& u, size_t) {
        n += u.cp > 0xFFFF ? 2 : 1;
        return true;
    });
    return n;
}

size_t fitBytes(std::string_view text, size_t maxBytes) {
    size_t fit = 0;
    walk(text, [&](const Unit& u, size_t at) {
        if (at + u.bytes > maxBytes) return false;
        fit = at + u.bytes;
        return true;
    });
    return fit;
}

std::string_view firstChars(std::string_view text, size_t n) {
    size_t end = 0, count = 0;
    walk(text, [&](const Unit& u, size_t at) {
        if (count == n) return false;
        ++count;
        end = at + u.bytes;
        return true;
    });
    return text.substr(0, end);
}

void popBack(std::string& text) {
    size_t last = 0;
    walk(text, [&](const Unit&, size_t at) {
        last = at;
        return true;
    });
    text.erase(last);
}

}  // namespace engine::utf8
