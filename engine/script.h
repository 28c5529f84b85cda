// Input scripts: recorded input replayed through the real input path, one command per line.
//   wait N | down X Y | move X Y | up X Y | tap X Y | mouse down|up|move X Y [button]
//   key NAME down|up | tilt X Y Z | shot FILE.png | print | text STRING | enter | quit
// Coordinates are the app's logical units; the app supplies the mapping to pixels. Every number is
// finite and at most 1e6 in size, so that mapping never overflows.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/input.h"

namespace engine {

enum class ScriptOp {
    Wait,
    Down,
    Move,
    Up,
    Tap,
    MouseDown,
    MouseUp,
    MouseMove,
    KeyDown,
    KeyUp,
    Tilt,
    Shot,
    Print,
    Text,
    Enter,
    Quit
};

struct ScriptCommand {
    ScriptOp op = ScriptOp::Wait;
    int line = 0;  // 1-based line in the file
    float x = 0, y = 0, z = 0;
    int count = 0;  // wait frames, mouse button
    Key key = Key::Space;
    std::string text;  // shot file, typed text
};

struct ScriptError {
    int line = 0;
    std::string message;  // names the line, e.g. "script line 3: unknown command 'jump'"
};

// Parses a whole script; on the first bad line returns the error instead.
std::vector<ScriptCommand> parseScript(const std::string& text, std::optional<ScriptError>* error);
std::optional<Key> keyFromName(const std::string& name);

}  // namespace engine
