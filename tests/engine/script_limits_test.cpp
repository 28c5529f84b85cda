// Numbers in input scripts that the app could not turn into pixels are refused (found by fuzz/script).
#include <gtest/gtest.h>

#include "engine/script.h"

namespace {

TEST(EngineScriptLimits, NumbersTheAppCannotMapToPixelsAreRefusedNamingTheLine) {
    const char* refused[] = {
        "tap 1e22 0",  // the fuzzer's input: finite, but its pixel overflows int
        "tap inf 0",         "down 0 -inf",       "move 1000001 0", "mouse down 0 -1e7",
        "mouse up 1e30 0 1", "tilt 0 infinity 0", "tilt 0 0 1e10",  "up 0 3.5e38",
    };
    for (const char* line : refused) {
        std::optional<engine::ScriptError> err;
        const auto cmds = engine::parseScript(std::string("wait 1\n") + line + "\n", &err);
        ASSERT_TRUE(err) << line;
        EXPECT_EQ(err->line, 2) << line;
        EXPECT_EQ(err->message.rfind("script line 2: ", 0), 0u) << err->message;
        EXPECT_TRUE(cmds.empty()) << line;
    }
}

TEST(EngineScriptLimits, NumbersUpToAMillionStillParse) {
    std::optional<engine::ScriptError> err;
    const auto cmds = engine::parseScript("tap 1000000 -1000000\ntilt -1e6 0.5 1e-30\n", &err);
    ASSERT_FALSE(err) << err->message;
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(cmds[0].x, 1e6f);
    EXPECT_EQ(cmds[0].y, -1e6f);
    EXPECT_EQ(cmds[1].x, -1e6f);
    EXPECT_FLOAT_EQ(cmds[1].z, 1e-30f);
}

}  // namespace
