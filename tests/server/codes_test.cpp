// The codes file: what parses, what is refused (naming the line), and the client's adjustment.
#include "server/codes.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace rtest {
namespace {

TEST(Codes, TheClientAdjustmentChangesBytes5And12Only) {
    EXPECT_EQ(records::adjust_code("ABCDEFGHIJKLMNOP"), "ABCDEEGHIJKLNNOP");
    EXPECT_EQ(records::adjust_code("zzzzz0zzzzzzzzzz"), "zzzzz/zzzzzz{zzz");
}

TEST(Codes, ParsesGamesAndRefusesMalformedLinesByNumber) {
    const std::string r1 = "AAAAAAAAAAAAAAA1", w1 = "BBBBBBBBBBBBBBB1", r2 = "AAAAAAAAAAAAAAA2";
    const auto codes = records::AccessCodes::parse("# header\n\n1 " + r1 + " " + w1 + "  # game one\n", "f");
    EXPECT_EQ(codes.games().size(), 1u);
    EXPECT_EQ(codes.game_for_read(records::adjust_code(r1)), 1);
    EXPECT_EQ(codes.game_for_write(records::adjust_code(w1)), 1);
    EXPECT_EQ(codes.game_for_read(r1), std::nullopt);
    EXPECT_EQ(codes.game_for_read(records::adjust_code(w1)), std::nullopt);

    const std::string good = "1 " + r1 + " " + w1 + "\n";
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {good + "2 " + r2 + "\n", "f line 2"},                   // a code missing
        {good + "2 " + r2 + " x " + w1 + "\n", "f line 2"},      // a field too many
        {"# c\n1 AAAA " + w1 + "\n", "f line 2"},                // short code
        {"1 AAAAAAAAAAAAAA-1 " + w1 + "\n", "f line 1"},         // not a letter or digit
        {"0 " + r1 + " " + w1 + "\n", "f line 1"},               // game 0
        {"11 " + r1 + " " + w1 + "\n", "f line 1"},              // past the game's ten
        {"x " + r1 + " " + w1 + "\n", "f line 1"},               // game not a number
        {good + "1 " + r2 + " CCCCCCCCCCCCCCC2\n", "f line 2"},  // game twice
        {good + "2 " + r2 + " " + r1 + "\n", "f line 2"},        // a code used twice
        {good + "2 " + r2 + " " + r2 + "\n", "f line 2"},        // read code as write code
        {"# nothing\n", "f: no game lines"},
    };
    for (const Case& c : cases) {
        try {
            records::AccessCodes::parse(c.text, "f");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace rtest
