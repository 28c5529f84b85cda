// Address parsing with inet_pton, so every spelling of one address ("::1", "0:0::1") keys alike.
#include "client_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace records {
namespace {

// Reduces addresses to one spelling, makes the key that stands for a client, and finds the client
// behind trusted proxies. canonical_address is the base of it all: address_key and TrustedProxies
// compare or cut only what it returns. The functions keep no state apart from the proxy list,
// which is fixed on construction.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<std::string> canonical_address(std::string_view text) {
    text = trim(text);
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    // INET6_ADDRSTRLEN counts the closing zero, so a text this long can't be an address.
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
    const std::string s(text);
    char out[INET6_ADDRSTRLEN];
    in_addr v4{};
    if (inet_pton(AF_INET, s.c_str(), &v4) == 1) return std::string(inet_ntop(AF_INET, &v4, out, sizeof out));
    in6_addr v6{};
    if (inet_pton(AF_INET6, s.c_str(), &v6) != 1) return std::nullopt;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        std::memcpy(&v4, &v6.s6_addr[12], 4);
        return std::string(inet_ntop(AF_INET, &v4, out, sizeof out));
    }
    return std::string(inet_ntop(AF_INET6, &v6, out, sizeof out));
}

std::string address_key(std::string_view address) {
    const auto canonical = canonical_address(address);
    if (!canonical) return std::string(address);
    in6_addr v6{};
    if (inet_pton(AF_INET6, canonical->c_str(), &v6) != 1) return *canonical;  // IPv4
    // Keeps the first 64 bits, so a whole /64 shares one key: 1:2:3:4:5:6:7:8 gives
    // "1:2:3:4::/64".
    std::memset(&v6.s6_addr[8], 0, 8);
    char out[INET6_ADDRSTRLEN];
    return std::string(inet_ntop(AF_INET6, &v6, out, sizeof out)) + "/64";
}

TrustedProxies::TrustedProxies(const std::vector<std::string>& addresses) {
    for (const std::string& a : addresses) {
        const auto canonical = canonical_address(a);
        if (!canonical) throw std::invalid_argument("not an IP address: '" + a + "'");
        addresses_.push_back(*canonical);
    }
}

bool TrustedProxies::contains(std::string_view address) const {
    if (addresses_.empty()) return false;
    const auto canonical = canonical_address(address);
    return canonical && std::find(addresses_.begin(), addresses_.end(), *canonical) != addresses_.end();
}

// Reads the list from the right and returns the first address that isn't a trusted proxy. With "A,
// B, P" and only P and the peer trusted, the result is B; A is not read, since the client may have
// sent it itself.
std::string TrustedProxies::client(std::string_view peer, std::string_view forwarded_for) const {
    const std::string fallback = canonical_address(peer).value_or(std::string(peer));
    if (!contains(peer)) return fallback;
    // Each proxy appends the address it received from, so the entries right of the client are proxies.
    while (!forwarded_for.empty()) {
        const auto comma = forwarded_for.rfind(',');
        const std::string_view entry =
            comma == std::string_view::npos ? forwarded_for : forwarded_for.substr(comma + 1);
        forwarded_for = comma == std::string_view::npos ? std::string_view() : forwarded_for.substr(0, comma);
        const auto canonical = canonical_address(entry);
        // An empty or malformed entry ends the search with the peer's address.
        if (!canonical) return fallback;
        if (!contains(*canonical)) return *canonical;
    }
    return fallback;
}

}  // namespace records
