// Deployment settings and the access-codes file shared with the record server.
#include "app/Settings.h"

#include <cctype>
#include <sstream>

// Holds the one settings object of the app and fills its access codes from text. parseCodesFile
// splits each line into a game number and two codes, checks them and collects them in local
// arrays. They replace the codes in `into` only once the whole text has passed; on an error it
// returns false with the line and reason, leaving `into` as it was.
AppSettings& AppSettings::get() {
    static AppSettings settings;
    return settings;
}

namespace {
bool validCode(const std::string& c) {
    if (c.size() != 16) return false;
    for (char ch : c)
        if (!std::isalnum(static_cast<unsigned char>(ch))) return false;
    return true;
}
}  // namespace

bool parseCodesFile(const std::string& text, AppSettings& into, std::string& error) {
    std::array<std::string, 12> read{}, write{};
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream fields(line);
        std::string game, r, w, extra;
        if (!(fields >> game)) continue;  // blank or comment
        const auto bad = [&](const std::string& why) {
            error = "codes file line " + std::to_string(lineNo) + ": " + why;
            return false;
        };
        if (!(fields >> r >> w) || (fields >> extra))
            return bad("expected '<game> <read code> <write code>'");
        int n = 0;
        for (char ch : game) {
            // The limit stops long numbers before int can overflow: "10000" reaches 1000 after
            // four digits and is refused at the fifth.
            if (!std::isdigit(static_cast<unsigned char>(ch)) || n > 100)
                return bad("game number '" + game + "'");
            n = n * 10 + (ch - '0');
        }
        if (n < 1 || n > 10) return bad("game number " + game + " outside 1 to 10");
        if (!validCode(r) || !validCode(w)) return bad("codes must be 16 ASCII letters or digits");
        // A game listed twice keeps the codes of its last line.
        read[n] = r;
        write[n] = w;
    }
    into.readCodes = read;
    into.writeCodes = write;
    return true;
}
