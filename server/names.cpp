// Name cleaning. Decoding is glibc's (mbrtoc32 under the C.UTF-8 locale); we only choose what to keep.
#include "names.h"

#include <locale.h>

#include <cuchar>
#include <stdexcept>

namespace records {
namespace {

bool keep(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;       // C0, DEL, C1
    if (c == ',' || c == ';') return false;                       // field separators of the reply
    if (c == 0x2028 || c == 0x2029) return false;                 // line and paragraph separators
    if (c >= 0x202A && c <= 0x202E) return false;                 // embeddings and overrides
    if (c >= 0x2066 && c <= 0x2069) return false;                 // isolates
    if (c == 0x200E || c == 0x200F || c == 0x061C) return false;  // direction marks
    if (c == 0xFEFF) return false;                                // byte order mark
    return c <= 0x10FFFF;  // glibc still decodes the old 5- and 6-byte forms
}

// Per-thread decoding in UTF-8 whatever the process locale is; created once per thread.
class Utf8Locale {
  public:
    Utf8Locale() : loc_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {
        if (!loc_) throw std::runtime_error("the C.UTF-8 locale is missing");
    }
    ~Utf8Locale() { freelocale(loc_); }
    locale_t get() const { return loc_; }

  private:
    locale_t loc_;
};

}  // namespace

std::string clean_name(std::string_view raw) {
    thread_local Utf8Locale utf8;
    const locale_t previous = uselocale(utf8.get());
    std::string out;
    std::mbstate_t state{};
    std::size_t i = 0;
    while (i < raw.size()) {
        char32_t c = 0;
        const std::size_t n = std::mbrtoc32(&c, raw.data() + i, raw.size() - i, &state);
        if (n == 0 || n > raw.size() - i) {  // NUL, invalid or truncated sequence: drop one byte, resync
            state = std::mbstate_t{};
            ++i;
            continue;
        }
        if (keep(c) && !(c == ' ' && out.empty())) {
            if (out.size() + n > kMaxNameBytes) break;
            out.append(raw.substr(i, n));
        }
        i += n;
    }
    uselocale(previous);
    out.erase(out.find_last_not_of(' ') + 1);
    return out.empty() ? "User" : out;
}

}  // namespace records
