// Base64url without padding (RFC 4648, section 5): how a round's record travels in a form field and in a
// reply line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace records {

std::string base64url_encode(std::string_view bytes);
// nullopt for any character outside the alphabet, padding, or a length no encoding has.
std::optional<std::string> base64url_decode(std::string_view text);

}  // namespace records
