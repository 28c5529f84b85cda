// Fuzzes the input-script parser: any text either becomes commands the runtime can play or is refused with
// a message naming one of its lines.
#include <cmath>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

#include "engine/script.h"
#include "fuzz_check.h"

using fuzz::require;

namespace {

// The runtime maps script coordinates to whole pixels, so a playable one is finite and far inside int.
bool playable(float v) {
    // A float beyond the range of int has no defined conversion to it. At 1e6 a coordinate can
    // still be scaled about 2000 times before it passes 2^31.
    return std::isfinite(v) && std::fabs(v) <= 1e6f;
}

// Counts as std::getline splits: a final line feed starts no further line, so "a\n\nb\n" gives 3.
// An empty text gives 0, which leaves no line number that an error or a command could pass with.
int countLines(const std::string& text) {
    std::istringstream in(text);
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using engine::ScriptOp;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::optional<engine::ScriptError> err;
    const auto cmds = engine::parseScript(text, &err);
    const int lines = countLines(text);
    // The second parse takes the path without an error pointer; only the number of commands is
    // compared, not their contents.
    require(engine::parseScript(text, nullptr).size() == cmds.size(), "the error pointer changes the result");

    if (err) {
        require(cmds.empty(), "commands returned with an error");
        require(err->line >= 1 && err->line <= lines, "error names a line the text does not have");
        require(err->message.rfind("script line " + std::to_string(err->line) + ": ", 0) == 0,
                "error message does not start with its line");
        return 0;
    }
    int previous = 0;
    for (const engine::ScriptCommand& c : cmds) {
        // Strictly greater, from 0, means lines count from 1 and each gives at most one command: 1
        // then 4 passes, 2 then 2 aborts.
        require(c.line > previous && c.line <= lines, "command lines out of order or past the end");
        previous = c.line;
        switch (c.op) {
            case ScriptOp::Wait:
                require(c.count >= 0, "negative wait");
                break;
            case ScriptOp::MouseDown:
            case ScriptOp::MouseUp:
            case ScriptOp::MouseMove:
                // For the mouse commands count holds the button, and the position is then checked
                // with the touch commands below.
                require(c.count >= 0 && c.count <= 2, "mouse button outside 0-2");
                [[fallthrough]];
            case ScriptOp::Down:
            case ScriptOp::Move:
            case ScriptOp::Up:
            case ScriptOp::Tap:
                require(playable(c.x) && playable(c.y), "coordinate the runtime cannot map to pixels");
                break;
            case ScriptOp::Tilt:
                require(playable(c.x) && playable(c.y) && playable(c.z), "tilt not a usable number");
                break;
            case ScriptOp::KeyDown:
            case ScriptOp::KeyUp:
                require(static_cast<int>(c.key) >= 0 &&
                            static_cast<int>(c.key) < static_cast<int>(engine::Key::Count),
                        "key outside the key table");
                break;
            case ScriptOp::Shot:
                require(!c.text.empty(), "shot without a file");
                break;
            case ScriptOp::Text:
                require(c.text.find('\n') == std::string::npos, "typed text spans lines");
                break;
            // Other commands have had only their line number checked, above the switch.
            default:
                break;
        }
    }
    return 0;
}
