// The input script parser: accepted lines and refused lines with the line named.
#include "engine/script.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// Puts one line at a time between known lines, runs parseScript on the text and checks what comes
// back. A good line must give one command with each field as listed and no error; a bad one must
// give an error naming its line and no commands. The last test checks the key names through
// keyFromName directly.
TEST(EngineScriptParse, GoodLines) {
    struct Case {
        const char* line;
        ScriptOp op;
        float x, y, z;
        // Holds the number after wait, or the optional last number of a mouse line: "mouse up 7 8
        // 1" gives 1, and leaving it out gives 0.
        int count;
        // Commands without a key are expected to hold Key::Space, so the kp5, escape and lgui rows
        // are the ones that show the name is really read.
        Key key;
        const char* text;
    } cases[] = {
        {"wait 5", ScriptOp::Wait, 0, 0, 0, 5, Key::Space, ""},
        {"wait 0", ScriptOp::Wait, 0, 0, 0, 0, Key::Space, ""},
        {"down 10 20", ScriptOp::Down, 10, 20, 0, 0, Key::Space, ""},
        {"  move 1.5 -2", ScriptOp::Move, 1.5f, -2, 0, 0, Key::Space, ""},
        {"up 3 4", ScriptOp::Up, 3, 4, 0, 0, Key::Space, ""},
        {"tap 240 500", ScriptOp::Tap, 240, 500, 0, 0, Key::Space, ""},
        {"mouse down 7 8", ScriptOp::MouseDown, 7, 8, 0, 0, Key::Space, ""},
        {"mouse up 7 8 1", ScriptOp::MouseUp, 7, 8, 0, 1, Key::Space, ""},
        {"mouse move 9 10 2", ScriptOp::MouseMove, 9, 10, 0, 2, Key::Space, ""},
        {"key space down", ScriptOp::KeyDown, 0, 0, 0, 0, Key::Space, ""},
        {"key kp5 up", ScriptOp::KeyUp, 0, 0, 0, 0, Key::KP5, ""},
        {"key escape down", ScriptOp::KeyDown, 0, 0, 0, 0, Key::Escape, ""},
        {"key lgui down", ScriptOp::KeyDown, 0, 0, 0, 0, Key::LGui, ""},
        {"tilt 0.25 0 -1", ScriptOp::Tilt, 0.25f, 0, -1, 0, Key::Space, ""},
        {"shot out/a.png", ScriptOp::Shot, 0, 0, 0, 0, Key::Space, "out/a.png"},
        {"print", ScriptOp::Print, 0, 0, 0, 0, Key::Space, ""},
        {"text Zoë  # not a comment", ScriptOp::Text, 0, 0, 0, 0, Key::Space, "Zoë  # not a comment"},
        {"text", ScriptOp::Text, 0, 0, 0, 0, Key::Space, ""},
        {"enter", ScriptOp::Enter, 0, 0, 0, 0, Key::Space, ""},
        {"quit\r", ScriptOp::Quit, 0, 0, 0, 0, Key::Space, ""},
    };
    for (const auto& c : cases) {
        std::optional<ScriptError> err;
        auto cmds = parseScript(std::string("# header\n\n") + c.line + "\n", &err);
        // The streamed message is evaluated only when the assertion fails, so err is not
        // dereferenced while empty.
        ASSERT_FALSE(err) << c.line << ": " << err->message;
        ASSERT_EQ(cmds.size(), 1u) << c.line;
        const ScriptCommand& s = cmds[0];
        EXPECT_EQ(s.op, c.op) << c.line;
        EXPECT_EQ(s.line, 3) << c.line;
        EXPECT_FLOAT_EQ(s.x, c.x) << c.line;
        EXPECT_FLOAT_EQ(s.y, c.y) << c.line;
        EXPECT_FLOAT_EQ(s.z, c.z) << c.line;
        EXPECT_EQ(s.count, c.count) << c.line;
        EXPECT_EQ(s.key, c.key) << c.line;
        EXPECT_EQ(s.text, c.text) << c.line;
    }
}

TEST(EngineScriptParse, BadLinesNameTheirLine) {
    // Covers missing, extra and malformed arguments as well as unknown words. Some sit right
    // beside accepted forms: "mouse up 1 2 3" fails though a last number of 1 or 2 parses
    // elsewhere, and "Tap" fails on its capital.
    const char* bad[] = {
        "jump 1 2",     "wait",      "wait x",         "wait -1",        "wait 1.5",       "tap 1",
        "tap 1 2 3",    "down a b",  "mouse",          "mouse drag 1 2", "mouse up 1 2 3", "mouse up 1",
        "key f1 down",  "key space", "key space hold", "tilt 1 2",       "tilt 1 2 z",     "shot",
        "shot a.png b", "print now", "enter 1",        "quit please",    "Tap 1 2",
    };
    for (const char* line : bad) {
        std::optional<ScriptError> err;
        // The bad line is the fourth, after a command, a comment and another command.
        auto cmds = parseScript(std::string("wait 1\n# c\ntap 1 2\n") + line + "\nquit\n", &err);
        ASSERT_TRUE(err) << line;
        EXPECT_EQ(err->line, 4) << line;
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(err->message.rfind("script line 4: ", 0), 0u) << err->message;
        // Parsing is all or nothing: the valid wait and tap before the bad line are dropped too.
        EXPECT_TRUE(cmds.empty()) << line;
    }
}

TEST(EngineScriptParse, KeyNamesOfTheKeyboardTable) {
    const char* names[] = {"space", "x",    "lalt", "lctrl", "lgui", "lshift", "z", "c",
                           "up",    "left", "down", "right", "w",    "a",      "s", "d",
                           "kp8",   "kp4",  "kp2",  "kp6",   "kp5",  "escape"};
    for (const char* n : names) EXPECT_TRUE(keyFromName(n)) << n;
    EXPECT_FALSE(keyFromName("Space"));
    // Key::Return exists, but no key line can name it; scripts have the separate enter command.
    EXPECT_FALSE(keyFromName("return"));
}

}  // namespace
