// Access codes: each game has a read code (getrec) and a write code (setrec), read from the codes file.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace records {

inline constexpr std::size_t kCodeLength = 16;
inline constexpr int kMaxGame = 255;

struct GameCodes {
    std::string read;   // as stored in the file
    std::string write;  // as stored in the file
};

class AccessCodes {
  public:
    // Parses the file format: "<game> <read code> <write code>" per line, '#' starts a comment.
    // Throws std::runtime_error naming the file and line on anything malformed.
    static AccessCodes parse(const std::string& text, const std::string& origin);
    static AccessCodes load(const std::string& path);

    // The game whose code, as the client sends it, is `sent`; nullopt for an unknown code.
    std::optional<int> game_for_read(const std::string& sent) const;
    std::optional<int> game_for_write(const std::string& sent) const;

    const std::map<int, GameCodes>& games() const { return games_; }

  private:
    std::map<int, GameCodes> games_;
    std::map<std::string, int> read_wire_;   // adjusted code -> game
    std::map<std::string, int> write_wire_;  // adjusted code -> game
};

// The client never sends a code as stored: it adds 1 to byte 12 and subtracts 1 from byte 5.
std::string adjust_code(const std::string& stored);

// Writes a fresh codes file with random codes for games 1 to 10, mode 0600. Returns false (and leaves the
// file alone) when it already exists; throws on any other failure.
bool make_codes_file(const std::string& path);

}  // namespace records
