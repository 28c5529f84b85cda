// The one URL encoding of the game: form bodies on every platform and the values the test driver prints.
#pragma once

#include <string>
#include <string_view>

#include "engine/http.h"

namespace engine {

// RFC 3986 unreserved characters stay, every other byte becomes %XX (what libcurl's escape makes).
std::string percentEncode(std::string_view s);

// name=value pairs joined by '&', both sides percent-encoded, in their order.
std::string encodeForm(const FormFields& fields);

}  // namespace engine
