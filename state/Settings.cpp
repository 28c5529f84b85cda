// Deployment settings and the access-codes file shared with the record server.
#include "state/Settings.h"

#include <vector>

#include "codes/access_codes.h"

// Keeps the one shared AppSettings, built on the first call of get and handed out by reference so
// that a change reaches every caller, and fills the access codes of a given AppSettings from text.
AppSettings& AppSettings::get() {
    static AppSettings settings;
    return settings;
}

bool parseCodesFile(const std::string& text, AppSettings& into, std::string& error) {
    std::vector<access_codes::Line> lines;
    access_codes::Refusal refused;
    if (!access_codes::parse(text, lines, refused)) {
        error = refused.line == 0 ? "codes file: " + refused.why
                                  : "codes file line " + std::to_string(refused.line) + ": " + refused.why;
        return false;
    }
    // Collected aside and assigned only after a full parse: a refused text leaves the old codes
    // alone, and a game missing from an accepted one ends up with empty codes.
    std::array<std::string, 12> read{}, write{};
    for (const auto& l : lines) {
        read[static_cast<size_t>(l.game)] = l.read;
        write[static_cast<size_t>(l.game)] = l.write;
    }
    into.readCodes = read;
    into.writeCodes = write;
    return true;
}
