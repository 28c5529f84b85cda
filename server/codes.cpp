// Codes file parsing and generation.
#include "codes.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace records {
namespace {

bool is_code(const std::string& s) {
    if (s.size() != kCodeLength) return false;
    for (unsigned char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

std::optional<int> parse_game(const std::string& s) {
    if (s.empty() || s.size() > 3) return std::nullopt;
    int n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > kMaxGame) return std::nullopt;
    return n;
}

std::optional<int> lookup(const std::map<std::string, int>& m, const std::string& sent) {
    auto it = m.find(sent);
    if (it == m.end()) return std::nullopt;
    return it->second;
}

}  // namespace

std::string adjust_code(const std::string& stored) {
    std::string s = stored;
    if (s.size() > 12) {
        s[12] = static_cast<char>(static_cast<unsigned char>(s[12]) + 1);
        s[5] = static_cast<char>(static_cast<unsigned char>(s[5]) - 1);
    }
    return s;
}

AccessCodes AccessCodes::parse(const std::string& text, const std::string& origin) {
    AccessCodes codes;
    std::istringstream in(text);
    std::string line;
    int line_no = 0;
    auto fail = [&](const std::string& why) {
        throw std::runtime_error(origin + " line " + std::to_string(line_no) + ": " + why);
    };
    while (std::getline(in, line)) {
        ++line_no;
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;) f.push_back(w);
        if (f.empty()) continue;
        if (f.size() != 3) fail("expected '<game number> <read code> <write code>'");
        auto game = parse_game(f[0]);
        if (!game) fail("game number must be 1 to " + std::to_string(kMaxGame) + ", got '" + f[0] + "'");
        if (!is_code(f[1]) || !is_code(f[2])) fail("codes must be 16 ASCII letters and digits");
        if (codes.games_.count(*game)) fail("game " + f[0] + " appears twice");
        // A code that opens two doors would make the game (or the direction) of a request ambiguous.
        const std::string r = adjust_code(f[1]), w = adjust_code(f[2]);
        if (f[1] == f[2] || codes.read_wire_.count(r) || codes.read_wire_.count(w) ||
            codes.write_wire_.count(r) || codes.write_wire_.count(w)) {
            fail("a code is used more than once");
        }
        codes.games_[*game] = GameCodes{f[1], f[2]};
        codes.read_wire_[r] = *game;
        codes.write_wire_[w] = *game;
    }
    if (codes.games_.empty()) throw std::runtime_error(origin + ": no game lines");
    return codes;
}

AccessCodes AccessCodes::load(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error(path + ": cannot read: " + std::strerror(errno));
    std::ostringstream text;
    text << f.rdbuf();
    return parse(text.str(), path);
}

std::optional<int> AccessCodes::game_for_read(const std::string& sent) const {
    return lookup(read_wire_, sent);
}
std::optional<int> AccessCodes::game_for_write(const std::string& sent) const {
    return lookup(write_wire_, sent);
}

bool make_codes_file(const std::string& path) {
    static constexpr char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    auto random_code = [] {
        std::string code;
        while (code.size() < kCodeLength) {
            unsigned char buf[32];
            if (RAND_bytes(buf, sizeof buf) != 1) throw std::runtime_error("no random bytes from OpenSSL");
            for (unsigned char b : buf) {
                // 248 = 4 * 62: dropping the rest keeps every character equally likely.
                if (b < 248 && code.size() < kCodeLength) code.push_back(alphabet[b % 62]);
            }
        }
        return code;
    };
    std::string text = "# vomble-records access codes: <game number> <read code> <write code>\n";
    for (int g = 1; g <= 10; ++g)
        text += std::to_string(g) + " " + random_code() + " " + random_code() + "\n";

    // Written beside the target and linked into place, so the file appears whole or not at all and an
    // existing file is never replaced.
    std::string tmp = path + ".tmpXXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) throw std::runtime_error(path + ": cannot create: " + std::strerror(errno));
    bool ok = fchmod(fd, 0600) == 0 &&
              write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok) {
        unlink(tmp.c_str());
        throw std::runtime_error(path + ": cannot write");
    }
    int rc = link(tmp.c_str(), path.c_str());
    int err = errno;
    unlink(tmp.c_str());
    if (rc == 0) return true;
    if (err == EEXIST) return false;
    throw std::runtime_error(path + ": " + std::strerror(err));
}

}  // namespace records
