// Input script parser: one command per line, '#' starts a comment line.
#include "engine/script.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace engine {

namespace {

// Turns script text into a vector of commands, or into one error and an empty vector. parseScript
// splits the text into lines, skips blank and comment lines, and hands the rest to parseLine with
// a fresh command that already carries its line number. parseLine picks the command by its first
// word, checks the arguments, converts numbers through parseFloat and parseInt, and returns a
// message that is empty on success. Key names are resolved through the table below, which
// keyFromName also serves to outside callers.
struct KeyName {
    const char* name;
    Key key;
};
constexpr KeyName kKeys[] = {
    {"space", Key::Space}, {"x", Key::X},           {"lalt", Key::LAlt}, {"lctrl", Key::LCtrl},
    {"lgui", Key::LGui},   {"lshift", Key::LShift}, {"z", Key::Z},       {"c", Key::C},
    {"up", Key::Up},       {"left", Key::Left},     {"down", Key::Down}, {"right", Key::Right},
    {"w", Key::W},         {"a", Key::A},           {"s", Key::S},       {"d", Key::D},
    {"kp8", Key::KP8},     {"kp4", Key::KP4},       {"kp2", Key::KP2},   {"kp6", Key::KP6},
    {"kp5", Key::KP5},     {"escape", Key::Escape},
};

// The app turns coordinates into whole pixels, so a number must stay far inside int: no inf, no 1e22.
constexpr float kMaxMagnitude = 1e6f;

// Accepts a string only if the whole of it is one number: "12px" fails because end stops at the
// 'p'. *out is left untouched on failure.
bool parseFloat(const std::string& s, float* out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const float v = std::strtof(s.c_str(), &end);
    // errno was cleared above because strtof sets it on a range error but does not reset it on
    // success. The comparison is negated so that NaN, which compares false with everything, is
    // refused too.
    if (errno != 0 || end != s.c_str() + s.size() || !(std::fabs(v) <= kMaxMagnitude)) return false;
    *out = v;
    return true;
}

bool parseInt(const std::string& s, int* out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    // Negative values are refused, and the upper bound keeps the cast to int lossless where long
    // is wider.
    if (errno != 0 || end != s.c_str() + s.size() || v < 0 || v > 1000000000L) return false;
    *out = static_cast<int>(v);
    return true;
}

// Parses one non-empty, non-comment line; returns an error message or empty.
std::string parseLine(const std::string& line, ScriptCommand* c) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    // Handled before the split into words, which would lose runs of spaces inside the text.
    if (cmd == "text") {
        // The rest of the line, after one separating space, kept verbatim.
        const size_t at = line.find("text") + 4;
        c->op = ScriptOp::Text;
        // With two spaces after the command, "text  hi" gives at = 4 and the text " hi". A bare
        // "text" is valid and gives an empty string.
        c->text = at < line.size() ? line.substr(at + 1) : std::string();
        return {};
    }
    std::vector<std::string> a;
    for (std::string t; in >> t;) a.push_back(t);
    // Reads X and Y from index from and requires them to be the last arguments. from is 0 for "tap
    // 3 4" and 1 for mouse commands, whose a[0] is the action.
    auto xy = [&](size_t from, ScriptOp op) -> std::string {
        if (a.size() != from + 2) return "'" + cmd + "' needs X Y";
        if (!parseFloat(a[from], &c->x) || !parseFloat(a[from + 1], &c->y))
            return "'" + cmd + "' needs numbers X Y";
        c->op = op;
        return {};
    };
    if (cmd == "wait") {
        c->op = ScriptOp::Wait;
        if (a.size() != 1 || !parseInt(a[0], &c->count)) return "'wait' needs a whole number of frames";
        return {};
    }
    if (cmd == "down") return xy(0, ScriptOp::Down);
    if (cmd == "move") return xy(0, ScriptOp::Move);
    if (cmd == "up") return xy(0, ScriptOp::Up);
    if (cmd == "tap") return xy(0, ScriptOp::Tap);
    if (cmd == "mouse") {
        if (a.empty()) return "'mouse' needs down, up or move";
        ScriptOp op;
        if (a[0] == "down")
            op = ScriptOp::MouseDown;
        else if (a[0] == "up")
            op = ScriptOp::MouseUp;
        else if (a[0] == "move")
            op = ScriptOp::MouseMove;
        else
            return "'mouse' needs down, up or move, not '" + a[0] + "'";
        c->count = 0;
        // The optional button is taken off the end so that xy sees its usual count: "mouse down 10
        // 20 2" sets count to 2, then leaves down, 10, 20.
        if (a.size() == 4) {
            if (!parseInt(a[3], &c->count) || c->count > 2) return "mouse button must be 0, 1 or 2";
            a.pop_back();
        }
        return xy(1, op);
    }
    if (cmd == "key") {
        if (a.size() != 2) return "'key' needs NAME down|up";
        auto k = keyFromName(a[0]);
        if (!k) return "unknown key '" + a[0] + "'";
        c->key = *k;
        if (a[1] == "down")
            c->op = ScriptOp::KeyDown;
        else if (a[1] == "up")
            c->op = ScriptOp::KeyUp;
        else
            return "'key' needs down or up, not '" + a[1] + "'";
        return {};
    }
    if (cmd == "tilt") {
        if (a.size() != 3 || !parseFloat(a[0], &c->x) || !parseFloat(a[1], &c->y) || !parseFloat(a[2], &c->z))
            return "'tilt' needs numbers X Y Z";
        c->op = ScriptOp::Tilt;
        return {};
    }
    if (cmd == "shot") {
        if (a.size() != 1) return "'shot' needs one file name";
        c->op = ScriptOp::Shot;
        c->text = a[0];
        return {};
    }
    auto bare = [&](ScriptOp op) -> std::string {
        if (!a.empty()) return "'" + cmd + "' takes no arguments";
        c->op = op;
        return {};
    };
    if (cmd == "print") return bare(ScriptOp::Print);
    if (cmd == "enter") return bare(ScriptOp::Enter);
    if (cmd == "quit") return bare(ScriptOp::Quit);
    return "unknown command '" + cmd + "'";
}

}  // namespace

// The match is exact and case-sensitive, so "Space" gives nullopt.
std::optional<Key> keyFromName(const std::string& name) {
    for (const auto& k : kKeys)
        if (name == k.name) return k.key;
    return std::nullopt;
}

std::vector<ScriptCommand> parseScript(const std::string& text, std::optional<ScriptError>* error) {
    std::vector<ScriptCommand> out;
    // Cleared first so that a caller can tell an empty script from a failed one, since both return
    // an empty vector.
    if (error) error->reset();
    std::istringstream in(text);
    std::string line;
    // n advances on skipped lines too, so reported numbers match the file.
    for (int n = 1; std::getline(in, line); ++n) {
        // Files with CRLF endings leave a '\r' here, which a text command would otherwise keep as
        // typed input.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        ScriptCommand c;
        c.line = n;
        const std::string msg = parseLine(line.substr(first), &c);
        if (!msg.empty()) {
            if (error) *error = ScriptError{n, "script line " + std::to_string(n) + ": " + msg};
            return {};
        }
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace engine
