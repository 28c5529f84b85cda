// The one URL encoding of the game: form bodies on every platform and the values the test driver prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/http.h"

namespace engine {

// RFC 3986 unreserved characters stay, every other byte becomes %XX (what libcurl's escape makes).
std::string percentEncode(std::string_view s);

// Base64 with the URL's alphabet ('-' and '_') and no padding: bytes as a form value that percent-encoding
// leaves as it is.
std::string base64Url(const uint8_t* bytes, size_t n);

// name=value pairs joined by '&', both sides percent-encoded, in their order.
std::string encodeForm(const FormFields& fields);

}  // namespace engine
