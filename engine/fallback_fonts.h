// The fonts that text falls back on, character by character, where a label's own font has no glyph:
// names typed in any script (CJK, Thai, Devanagari, Arabic, Hebrew, ...). The chain holds descriptions
// only; a font file is opened the first time a text needs one of its characters, at the sizes needed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Font;

struct CodeRange {
    char32_t first, last;  // both included
};

struct FallbackFont {
    // A resource path under the asset root without extension ("fonts/fallback/NotoSansThai-Bold"), or
    // an absolute file name.
    std::string path;
    // The characters it is tried for, so that no file is opened for characters it cannot have; within
    // them the font's own character map decides.
    std::vector<CodeRange> covers;
    // A face without a bold cut, drawn emboldened so that it matches bold text.
    bool embolden = false;
};

// Replaces the chain; tried in order after a text's own font. Texts are laid out again.
void setFallbackFonts(std::vector<FallbackFont> chain);
const std::vector<FallbackFont>& fallbackFonts();

// A platform whose font files arrive later (the browser downloads them on demand) is told once per
// path when a text needs a fallback whose file is not there yet; such characters show without it
// until fallbackFontsChanged() is called, after which every text is laid out again on its next draw.
// The width in scene units of one line of text at a font size (as TextMesh::setFontSize takes it), as
// the current view draws it, fallbacks included.
float measureText(const std::shared_ptr<Font>& font, float fontSize, const std::string& utf8);
// The height in scene units of a line of the font at that size (its ascent and descent).
float measureLineHeight(const std::shared_ptr<Font>& font, float fontSize);

void setMissingFallbackHandler(std::function<void(const std::string& path)> handler);
void fallbackFontsChanged();

}  // namespace engine
