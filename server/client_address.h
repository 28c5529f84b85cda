// Who a request comes from, for limits: the TCP peer, or the client a trusted reverse proxy names in
// X-Forwarded-For. IPv6 clients are keyed by their /64, which one subscriber usually holds whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace records {

// The canonical text of an IPv4 or IPv6 address (IPv4-mapped IPv6 becomes IPv4); nullopt for anything else.
std::optional<std::string> canonical_address(std::string_view text);

// The key a limit counts under: the IPv4 address, or the /64 of an IPv6 one ("2001:db8:1:2::/64").
// Text that is no address is its own key.
std::string address_key(std::string_view address);

class TrustedProxies {
  public:
    TrustedProxies() = default;
    // Throws std::invalid_argument naming an entry that is no IP address.
    explicit TrustedProxies(const std::vector<std::string>& addresses);

    bool contains(std::string_view address) const;
    bool empty() const { return addresses_.empty(); }

    // The client's address: the peer itself unless it is a trusted proxy; then the right-most entry of
    // X-Forwarded-For (all its headers, in order, joined with ',') that is not a trusted proxy. A list that
    // is missing, ends in garbage or holds only proxies leaves the peer.
    std::string client(std::string_view peer, std::string_view forwarded_for) const;

  private:
    std::vector<std::string> addresses_;  // canonical
};

}  // namespace records
