// The input of one frame. Pointer positions are in screen pixels with the origin at the BOTTOM-left.
#pragma once

#include <string>
#include <vector>

#include "engine/types.h"

namespace engine {

enum class Key {
    Space,
    X,
    LAlt,
    LCtrl,
    LGui,
    LShift,
    Z,
    C,
    Up,
    Left,
    Down,
    Right,
    W,
    A,
    S,
    D,
    KP8,
    KP4,
    KP2,
    KP6,
    KP5,
    Escape,
    Return,
    Backspace,
    F11,
    Count
};

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    float x = 0, y = 0;  // pixels, origin bottom-left
    TouchPhase phase = TouchPhase::Began;
    long long id = 0;
};

// One press or release of a mouse button, where it happened.
struct MouseButtonEvent {
    int button = 0;  // 0 left, 1 right, 2 middle
    bool down = true;
    Vec2 pos;  // pixels, origin bottom-left
};

struct InputState {
    std::vector<Touch> touches;  // in the platform's order
    Vec2 mouse{-1, -1};          // pixels, origin bottom-left
    bool mousePressed[3] = {};   // went down this frame (0 left, 1 right, 2 middle)
    bool mouseReleased[3] = {};  // went up this frame
    bool mouseHeld[3] = {};
    // Every press and release of this frame in arrival order: a click whose press and release come in
    // one frame (a trackpad tap, X11 test tools) needs both, press first.
    std::vector<MouseButtonEvent> mouseButtons;
    bool keyPressed[static_cast<int>(Key::Count)] = {};
    bool keyReleased[static_cast<int>(Key::Count)] = {};
    Vec3 acceleration;      // in g; all zeros without a sensor
    std::string typedText;  // UTF-8 text typed this frame (text-input overlay)
    bool quitRequested = false;

    bool pressed(Key k) const { return keyPressed[static_cast<int>(k)]; }
    // Records a press or release of button b (0 to 2) at pos: the flags, the held state and the event.
    void mouseButton(int b, bool down, Vec2 pos) {
        mouse = pos;
        if (b < 0 || b > 2) return;
        (down ? mousePressed : mouseReleased)[b] = true;
        mouseHeld[b] = down;
        mouseButtons.push_back({b, down, pos});
    }
    bool released(Key k) const { return keyReleased[static_cast<int>(k)]; }
};

// The snapshot of the current frame, filled by the frame driver before the app's frame runs.
const InputState& input();
InputState& mutableInput();  // frame driver, scripts and tests

}  // namespace engine
