// The access-codes file: what one parser accepts and refuses, and that the game and the record server,
// which both read the file through it, agree on every file.
#include "codes/access_codes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/codes.h"
#include "state/Settings.h"

namespace {

// Four different codes of 16 characters each, so a case repeats a code only where the repeat
// itself is under test.
const std::string r1 = "AAAAAAAAAAAAAAA1", w1 = "BBBBBBBBBBBBBBB1";
const std::string r2 = "AAAAAAAAAAAAAAA2", w2 = "BBBBBBBBBBBBBBB2";
const std::string good = "1 " + r1 + " " + w1 + "\n";

struct Case {
    const char* what;
    std::string text;
    // Lines count from 1 and include comments and blank lines: the short code stands below one
    // comment, so its case expects 2.
    int refusedLine;  // 0: accepted; -1: refused as a whole
};

// Both table tests walk this one list, so a case added here is checked against the parser, the
// game and the server. An accepted case must begin with game 1 holding r1 and w1, because the
// tests look for exactly those values.
const std::vector<Case>& cases() {
    static const std::vector<Case> c = {
        {"one game", good, 0},
        {"comments and blank lines", "# codes\n\n" + good + "   # trailing\n2 " + r2 + " " + w2 + " # two\n",
         0},
        {"a code missing", good + "2 " + r2 + "\n", 2},
        {"a field too many", good + "2 " + r2 + " " + w2 + " x\n", 2},
        {"a short code", "# c\n1 AAAA " + w1 + "\n", 2},
        {"not a letter or digit", "1 AAAAAAAAAAAAAA-1 " + w1 + "\n", 1},
        {"game 0", "0 " + r1 + " " + w1 + "\n", 1},
        {"a sign", "+1 " + r1 + " " + w1 + "\n", 1},
        {"game not a number", "x " + r1 + " " + w1 + "\n", 1},
        {"four digits", "0001 " + r1 + " " + w1 + "\n", 1},
        {"a game named twice", good + "2 " + r2 + " " + w2 + "\n1 CCCCCCCCCCCCCCC3 DDDDDDDDDDDDDDD3\n", 3},
        {"game 10, the last the game keeps", good + "10 " + r2 + " " + w2 + "\n", 0},
        {"game 11", good + "11 " + r2 + " " + w2 + "\n", 2},
        {"the read code as the write code", good + "2 " + r2 + " " + r2 + "\n", 2},
        {"a code of another game", good + "2 " + r2 + " " + r1 + "\n", 2},
        {"no game at all", "# nothing\n\n", -1},
    };
    return c;
}

}  // namespace

TEST(AccessCodes, ParsesTheLinesAndRefusesTheFirstBadOneByNumber) {
    for (const Case& c : cases()) {
        // The result starts with a marker line. A refused file must leave it alone (size still 1),
        // while an accepted one must replace it, since lines[0].game has to be 1 and not 9.
        std::vector<access_codes::Line> lines = {{9, "kept", "kept", 9}};
        access_codes::Refusal refused;
        const bool ok = access_codes::parse(c.text, lines, refused);
        EXPECT_EQ(ok, c.refusedLine == 0) << c.what;
        if (ok) {
            ASSERT_FALSE(lines.empty()) << c.what;
            EXPECT_EQ(lines[0].game, 1) << c.what;
            EXPECT_EQ(lines[0].read, r1) << c.what;
            EXPECT_EQ(lines[0].write, w1) << c.what;
        } else {
            EXPECT_EQ(refused.line, std::max(0, c.refusedLine)) << c.what;
            EXPECT_FALSE(refused.why.empty()) << c.what;
            EXPECT_EQ(lines.size(), 1u) << c.what << ": a refused file changed the result";
        }
    }
    std::vector<access_codes::Line> lines;
    access_codes::Refusal refused;
    // The blank first line yields no entry but still counts, so the entry at index 0 carries line
    // number 2.
    EXPECT_TRUE(access_codes::parse("\n10 " + r1 + " " + w1 + "\n", lines, refused));
    EXPECT_EQ(lines.at(0).line, 2);
}

// Bytes count from 0: F at 5 becomes E and M at 12 becomes N. The change is plain byte arithmetic,
// so '0' turns into '/' and 'z' into '{', outside letters and digits. The five-character text
// comes back unchanged.
TEST(AccessCodes, TheClientRaisesByte12AndLowersByte5) {
    EXPECT_EQ(access_codes::adjust("ABCDEFGHIJKLMNOP"), "ABCDEEGHIJKLNNOP");
    EXPECT_EQ(access_codes::adjust("zzzzz0zzzzzzzzzz"), "zzzzz/zzzzzz{zzz");
    EXPECT_EQ(access_codes::adjust("short"), "short");
}

// The game (--records-config) and the server (--codes) read the same file the same way.
TEST(AccessCodes, TheGameAndTheServerAcceptAndRefuseTheSameFiles) {
    for (const Case& c : cases()) {
        AppSettings settings;
        std::string gameError;
        const bool game = parseCodesFile(c.text, settings, gameError);
        std::string serverError;
        // The server's parser reports a refusal by throwing, the game's by returning false. Only
        // std::runtime_error counts as a refusal here; another exception type would fail the test.
        bool server = true;
        try {
            records::AccessCodes::parse(c.text, "codes file");
        } catch (const std::runtime_error& e) {
            server = false;
            serverError = e.what();
        }
        EXPECT_EQ(game, server) << c.what << ": game '" << gameError << "', server '" << serverError << "'";
        // For -1 neither branch runs: there is no line number to look for, so only the agreement
        // above is checked.
        if (c.refusedLine == 0) {
            EXPECT_TRUE(game) << c.what;
            EXPECT_EQ(settings.readCodes[1], r1) << c.what;
            EXPECT_EQ(settings.writeCodes[1], w1) << c.what;
        } else if (c.refusedLine > 0) {
            const std::string line = "line " + std::to_string(c.refusedLine) + ":";
            EXPECT_NE(gameError.find(line), std::string::npos) << c.what << ": " << gameError;
            EXPECT_NE(serverError.find(line), std::string::npos) << c.what << ": " << serverError;
        }
    }
}
