// What every fuzz target shares: a broken invariant aborts, so libFuzzer keeps the input as a crash.
#pragma once

#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

inline void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// glibc's own decoder refuses overlongs, surrogates and code points past U+10FFFF.
inline bool validUtf8(const std::string& s) {
    static iconv_t cd = iconv_open("UTF-32LE", "UTF-8");
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(s.data());
    std::size_t inLeft = s.size();
    std::string out(s.size() * 4 + 4, '\0');
    char* o = out.data();
    std::size_t outLeft = out.size();
    return iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0;
}

}  // namespace fuzz
