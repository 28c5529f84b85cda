// Links that open the ranking page at a player's own row without the uid in them: the uid, its game and
// an expiry, sealed (AES-256-GCM) under a key from the server's secret file. Only a server holding the
// secret can read one or make one; a link that was changed, or has expired, reads as nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace records {

inline constexpr std::int64_t kLinkLifetimeMs = 15 * 60 * 1000;

struct LinkHolder {
    int game = 0;
    std::uint64_t uid = 0;
};

class PlayerLinks {
  public:
    // `secret`: the secret file's bytes, at least 32. Several servers given the same file read each
    // other's links.
    explicit PlayerLinks(std::string_view secret);
    // base64url without padding, 62 characters.
    std::string seal(int game, std::uint64_t uid, std::int64_t now_ms) const;
    std::optional<LinkHolder> open(std::string_view token, int game, std::int64_t now_ms) const;

  private:
    unsigned char key_[32];
};

// Reads a secret file: at least 32 bytes, readable by its owner only. Throws std::runtime_error naming
// the file, never its content.
std::string read_link_secret(const std::string& path);

}  // namespace records
