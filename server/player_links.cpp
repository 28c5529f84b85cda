/*
 * Turns a game, a uid and an expiry into a short token that fits in a URL, and back again, with no
 * state beyond the key. seal() packs the three fields, encrypts them and spells out nonce,
 * ciphertext and tag as text; open() undoes those steps in reverse and judges the fields last.
 * Both depend on the same byte layout, so a change on one side must be matched on the other, and
 * links already handed out then stop opening. read_link_secret() supplies bytes fit for the
 * constructor, which keeps just a hash of them.
 */
#include "player_links.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sys/stat.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace records {
namespace {

constexpr std::size_t kNonce = 12, kTag = 16, kPlain = 2 + 8 + 8;  // game, uid, expiry
// 12 + 18 + 16 = 46 bytes: nonce, then ciphertext, then tag. GCM ciphertext is as long as its
// plaintext, so there is no padding to allow for.
constexpr std::size_t kSealed = kNonce + kPlain + kTag;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string base64url(const unsigned char* data, std::size_t n) {
    std::string out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < n; ++i) {
        acc = (acc << 8) | data[i];
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(kAlphabet[(acc >> bits) & 63]);
        }
    }
    // 46 bytes are 368 bits: 61 characters carry 366 of them, and the last two go out in a 62nd,
    // filled up with zeros on the right.
    if (bits > 0) out.push_back(kAlphabet[(acc << (6 - bits)) & 63]);
    return out;
}

std::optional<std::array<unsigned char, kSealed>> from_base64url(std::string_view text) {
    // (46 * 8 + 5) / 6 rounds up to 62, the one length seal() produces.
    if (text.size() != (kSealed * 8 + 5) / 6) return std::nullopt;
    std::array<unsigned char, kSealed> out{};
    std::size_t n = 0;
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        const char* at = std::strchr(kAlphabet, c);
        // strchr also finds the terminator, so a zero byte would otherwise pass as index 64.
        if (!at || c == '\0') return std::nullopt;
        acc = (acc << 6) | static_cast<std::uint32_t>(at - kAlphabet);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            if (n == kSealed) return std::nullopt;
            out[n++] = static_cast<unsigned char>(acc >> bits);
        }
    }
    if (n != kSealed) return std::nullopt;
    return out;
}

// Big-endian at a fixed width; bits of v above that width are dropped.
void put(unsigned char* at, std::uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, v >>= 8) at[i] = static_cast<unsigned char>(v);
}
std::uint64_t get(const unsigned char* at, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | at[i];
    return v;
}

using Cipher = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

}  // namespace

PlayerLinks::PlayerLinks(std::string_view secret) {
    if (secret.size() < 32) throw std::invalid_argument("a link secret needs at least 32 bytes");
    // A key of its own for links, should the secret ever serve something else too.
    std::string material = "vomble-records player links\n";
    material.append(secret);
    // SHA-256 gives exactly the 32 bytes AES-256 needs, whatever the secret's length.
    SHA256(reinterpret_cast<const unsigned char*>(material.data()), material.size(), key_);
    OPENSSL_cleanse(material.data(), material.size());
}

std::string PlayerLinks::seal(int game, std::uint64_t uid, std::int64_t now_ms) const {
    std::array<unsigned char, kSealed> out{};
    unsigned char plain[kPlain];
    put(plain, static_cast<std::uint64_t>(game), 2);
    put(plain + 2, uid, 8);
    put(plain + 10, static_cast<std::uint64_t>(now_ms + kLinkLifetimeMs), 8);
    // A nonce repeated under one key breaks GCM, so each link draws a fresh one or is not made. 12
    // bytes is the default IV length for GCM in OpenSSL, hence no call to set it.
    if (RAND_bytes(out.data(), kNonce) != 1) throw std::runtime_error("no random bytes for a link");
    Cipher ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0, more = 0;
    // The tag can be fetched only after the final call.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key_, out.data()) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out.data() + kNonce, &len, plain, kPlain) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out.data() + kNonce + len, &more) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTag, out.data() + kNonce + kPlain) != 1)
        throw std::runtime_error("a link could not be sealed");
    return base64url(out.data(), out.size());
}

std::optional<LinkHolder> PlayerLinks::open(std::string_view token, int game, std::int64_t now_ms) const {
    auto sealed = from_base64url(token);
    if (!sealed) return std::nullopt;
    unsigned char plain[kPlain + 16];
    Cipher ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0, more = 0;
    // The final call is what checks the tag, so the tag is set before it, and plain must not be
    // read until it has succeeded.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key_, sealed->data()) != 1 ||
        EVP_DecryptUpdate(ctx.get(), plain, &len, sealed->data() + kNonce, kPlain) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTag, sealed->data() + kNonce + kPlain) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), plain + len, &more) != 1)
        return std::nullopt;
    LinkHolder h;
    h.game = static_cast<int>(get(plain, 2));
    h.uid = get(plain + 2, 8);
    const auto expires = static_cast<std::int64_t>(get(plain + 10, 8));
    // The expiry instant is already too late: a link sealed at 1000000 ms opens at 1899999 but not
    // at 1900000.
    if (h.game != game || now_ms >= expires || h.uid == 0) return std::nullopt;
    return h;
}

std::string read_link_secret(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) throw std::runtime_error(path + ": cannot read the link secret");
    // Any permission bit for group or others refuses the file: 0600 passes, 0640 does not.
    if (st.st_mode & 077)
        throw std::runtime_error(path + ": the link secret must be readable by its owner only (chmod 600)");
    std::ifstream in(path, std::ios::binary);
    std::string secret((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Catches a file that stat() could see but this process could not open.
    if (!in.good() && !in.eof()) throw std::runtime_error(path + ": cannot read the link secret");
    while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r')) secret.pop_back();
    // Counted after trailing line ends are gone, so a newline left by an editor neither changes
    // the key nor helps reach 32.
    if (secret.size() < 32) throw std::runtime_error(path + ": the link secret needs at least 32 bytes");
    return secret;
}

}  // namespace records
