// One single-line text field drawn over the frame (SDL text input, which opens the on-screen keyboard
// on phones). Editing ends on Enter or when focus is lost (a tap outside the field).
#pragma once

#include <functional>
#include <string>

#include "engine/types.h"

namespace engine {

struct TextFieldOptions {
    RectI rect;  // pixels, origin top-left of the screen
    std::string initialText;
    std::string placeholder;
    int maxChars = 16;  // code points
    int maxBytes = 0;   // UTF-8 bytes the text may take (0: any): the field stops taking characters there
    std::string fontPath = "fonts/verdanab";
    float fontPixels = 22.f;
    Color background{1, 1, 1, 1};
    Color textColor{0, 0, 0, 1};
    Color placeholderColor{0.5f, 0.5f, 0.5f, 1};
    int margin = 10;  // pixels on every side
};

void openTextField(const TextFieldOptions& options, std::function<void(const std::string&)> onEndEdit);
void closeTextField();  // removes the field without reporting an end of editing
bool textFieldOpen();
const std::string& textFieldText();
// What an input method is composing, shown after the text until it commits (then it arrives as typed
// text) or is given up (empty).
void setTextFieldComposition(const std::string& utf8);
const std::string& textFieldComposition();
// Frame driver: applies this frame's typed text, Backspace, Enter and taps; draws the field.
void updateTextField();

}  // namespace engine
