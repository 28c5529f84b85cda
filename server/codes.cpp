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

#include "codes/access_codes.h"

namespace records {
namespace {

std::optional<int> lookup(const std::map<std::string, int>& m, const std::string& sent) {
    auto it = m.find(sent);
    if (it == m.end()) return std::nullopt;
    return it->second;
}

}  // namespace

std::string adjust_code(const std::string& stored) {
    return access_codes::adjust(stored);
}

// Read by the parser the game uses too, so both accept and refuse the same files.
AccessCodes AccessCodes::parse(const std::string& text, const std::string& origin) {
    std::vector<access_codes::Line> lines;
    access_codes::Refusal refused;
    if (!access_codes::parse(text, lines, refused)) {
        if (refused.line == 0) throw std::runtime_error(origin + ": " + refused.why);
        throw std::runtime_error(origin + " line " + std::to_string(refused.line) + ": " + refused.why);
    }
    AccessCodes codes;
    for (const auto& l : lines) {
        codes.games_[l.game] = GameCodes{l.read, l.write};
        // Keyed by the adjusted form, so a request's code is looked up as it arrives and never
        // shifted back. With separate maps, a lookup for writing never consults the read codes.
        codes.read_wire_[adjust_code(l.read)] = l.game;
        codes.write_wire_[adjust_code(l.write)] = l.game;
    }
    return codes;
}

AccessCodes AccessCodes::load(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error(path + ": cannot read: " + std::strerror(errno));
    std::ostringstream text;
    // An empty file inserts nothing and sets the stream's failbit; text.str() is still the empty
    // string, which parse then judges.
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
        // Dropped bytes can leave fewer than 16 characters from one draw of 32, so the loop draws
        // again until the code is full.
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
    // mkstemp writes the chosen suffix into tmp itself, so link and unlink use the real name. The
    // file sits beside the target because a hard link cannot cross file systems.
    int fd = mkstemp(tmp.data());
    if (fd < 0) throw std::runtime_error(path + ": cannot create: " + std::strerror(errno));
    // The mode is set before any code is written, a short write counts as failure, and fsync comes
    // before the link.
    bool ok = fchmod(fd, 0600) == 0 &&
              write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
    // close stands first so the descriptor is released even when an earlier step failed.
    ok = close(fd) == 0 && ok;
    if (!ok) {
        unlink(tmp.c_str());
        throw std::runtime_error(path + ": cannot write");
    }
    int rc = link(tmp.c_str(), path.c_str());
    // Saved at once, because unlink may overwrite errno.
    int err = errno;
    unlink(tmp.c_str());
    if (rc == 0) return true;
    if (err == EEXIST) return false;
    throw std::runtime_error(path + ": " + std::strerror(err));
}

}  // namespace records
