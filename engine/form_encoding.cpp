/*
 * Joins form fields into one string, escaping names and values separately so that a raw '&' or '='
 * in the result is always a separator.
 */
#include "engine/form_encoding.h"

namespace engine {

std::string percentEncode(std::string_view s) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size() * 3);
    for (const char ch : s) {
        // Where char is signed, bytes from 0x80 up would otherwise index hex negatively.
        const auto c = static_cast<unsigned char>(ch);
        // Not isalnum: its answer follows the locale, and the encoding must not.
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += ch;
        } else {
            out += '%';
            // High nibble first: 0xC3 gives %C3.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string encodeForm(const FormFields& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        // Even an empty pair adds '=', so only the first field finds body empty.
        if (!body.empty()) body += '&';
        body += percentEncode(name);
        body += '=';
        body += percentEncode(value);
    }
    return body;
}

}  // namespace engine
