// Lines of text in any script: each character goes to the text's own font or, where that has no glyph,
// to the first fallback font that has one; the pieces are shaped by SDL2_ttf (HarfBuzz) with their
// script and direction, put in visual order (right-to-left runs of Arabic and Hebrew), and drawn on one
// baseline. A text that its own font covers and that has no right-to-left character is drawn as before,
// in one call.
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string_view>

#include "engine/device.h"
#include "engine/fallback_fonts.h"
#include "engine/internal.h"
#include "engine/scene.h"
#include "engine/utf8.h"

namespace engine {

namespace {

// ---- the chain ----

struct ChainEntry {
    FallbackFont desc;
    std::string file;  // resolved; empty while missing
    bool looked = false;
    std::map<int, TTF_Font*> sizes;
};

struct Chain {
    std::vector<ChainEntry> entries;
    std::vector<FallbackFont> descs;
    std::function<void(const std::string&)> onMissing;
    std::set<std::string> reportedMissing;
    uint64_t generation = 1;
};

Chain& chain() {
    static auto* c = new Chain;  // outlives static objects whose texts may still be drawn
    return *c;
}

void closeSizes(ChainEntry& e) {
    if (TTF_WasInit())
        for (auto& [px, f] : e.sizes)
            if (f) TTF_CloseFont(f);
    e.sizes.clear();
}

bool covers(const FallbackFont& f, char32_t cp) {
    for (const CodeRange& r : f.covers)
        if (cp >= r.first && cp <= r.last) return true;
    return false;
}

// The entry's font at a pixel size, opened on first need; null while its file is missing.
TTF_Font* entryFont(ChainEntry& e, int pixels) {
    if (!e.looked) {
        e.looked = true;
        const std::string& p = e.desc.path;
        if (!p.empty() && p[0] == '/') {
            if (SDL_RWops* rw = SDL_RWFromFile(p.c_str(), "rb")) {
                SDL_RWclose(rw);
                e.file = p;
            }
        } else {
            static const char* const exts[] = {".ttf", ".otf", nullptr};
            e.file = resolve(p, exts);
        }
        if (e.file.empty()) {
            Chain& c = chain();
            if (c.reportedMissing.insert(p).second && c.onMissing) c.onMissing(p);
        }
    }
    if (e.file.empty()) return nullptr;
    auto it = e.sizes.find(pixels);
    if (it != e.sizes.end()) return it->second;
    if (!TTF_WasInit() && TTF_Init() != 0) return nullptr;
    TTF_Font* f = TTF_OpenFont(e.file.c_str(), pixels);
    if (!f) log("font " + e.file + ": " + TTF_GetError());
    if (f && e.desc.embolden) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
    if (f) TTF_SetFontHinting(f, TTF_HINTING_NONE);
    e.sizes[pixels] = f;
    return f;
}

// ---- characters ----

std::u32string decode(const std::string& s) {
    return utf8::decode(s);
}

void encode(char32_t cp, std::string& out) {
    utf8::append(cp, out);
}

bool isRtl(char32_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
           (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF);
}
bool isDigit(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9);
}
// Spaces, punctuation and symbols of the common blocks: they take the direction of their neighbours.
bool isNeutral(char32_t c) {
    if (c < 0x80) return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
    return (c >= 0x00A0 && c <= 0x00BF) || c == 0x00D7 || c == 0x00F7 || (c >= 0x2000 && c <= 0x2BFF) ||
           (c >= 0x3000 && c <= 0x303F) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF01 && c <= 0xFF0F);
}
// Marks and joiners that belong to the character before them and must be shaped with it.
bool attaches(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x200B && c <= 0x200D) || (c >= 0xFE00 && c <= 0xFE0F) ||
           (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xE0100 && c <= 0xE01EF);
}

// The ISO 15924 tag HarfBuzz shapes a character with; empty for characters of no particular script.
const char* scriptOf(char32_t c) {
    struct Block {
        char32_t first, last;
        const char* tag;
    };
    static const Block blocks[] = {
        {0x0041, 0x024F, "Latn"},   {0x0370, 0x03FF, "Grek"}, {0x0400, 0x052F, "Cyrl"},
        {0x0530, 0x058F, "Armn"},   {0x0590, 0x05FF, "Hebr"}, {0x0600, 0x06FF, "Arab"},
        {0x0750, 0x077F, "Arab"},   {0x08A0, 0x08FF, "Arab"}, {0x0900, 0x097F, "Deva"},
        {0x0980, 0x09FF, "Beng"},   {0x0A00, 0x0A7F, "Guru"}, {0x0A80, 0x0AFF, "Gujr"},
        {0x0B00, 0x0B7F, "Orya"},   {0x0B80, 0x0BFF, "Taml"}, {0x0C00, 0x0C7F, "Telu"},
        {0x0C80, 0x0CFF, "Knda"},   {0x0D00, 0x0D7F, "Mlym"}, {0x0D80, 0x0DFF, "Sinh"},
        {0x0E00, 0x0E7F, "Thai"},   {0x0E80, 0x0EFF, "Laoo"}, {0x1000, 0x109F, "Mymr"},
        {0x10A0, 0x10FF, "Geor"},   {0x1100, 0x11FF, "Hang"}, {0x1200, 0x139F, "Ethi"},
        {0x1780, 0x17FF, "Khmr"},   {0x1E00, 0x1EFF, "Latn"}, {0x1F00, 0x1FFF, "Grek"},
        {0x3040, 0x309F, "Hira"},   {0x30A0, 0x30FF, "Kana"}, {0x3130, 0x318F, "Hang"},
        {0x3400, 0x4DBF, "Hani"},   {0x4E00, 0x9FFF, "Hani"}, {0xA960, 0xA97F, "Hang"},
        {0xAC00, 0xD7FF, "Hang"},   {0xF900, 0xFAFF, "Hani"}, {0xFB1D, 0xFB4F, "Hebr"},
        {0xFB50, 0xFDFF, "Arab"},   {0xFE70, 0xFEFF, "Arab"}, {0xFF66, 0xFF9F, "Kana"},
        {0x20000, 0x3FFFF, "Hani"},
    };
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
        (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7))
        return "Latn";
    for (const Block& b : blocks)
        if (c >= b.first && c <= b.last) return isNeutral(c) ? "" : b.tag;
    return "";
}

// ---- runs ----

struct Run {
    size_t begin, end;  // code points [begin, end)
    int font;           // -1 the text's own font, else the chain entry
    int level;          // bidi level: even left to right, odd right to left
    const char* script;
};

struct Laid {
    std::u32string cps;
    std::vector<Run> runs;  // in visual order
    bool simple = true;     // one run in the own font, left to right: one plain TTF call
};

TTF_Font* runFont(TTF_Font* own, int font, int pixels) {
    return font < 0 ? own : entryFont(chain().entries[static_cast<size_t>(font)], pixels);
}

// The font of each character: the own font where it has the glyph, else the first fallback that has it.
std::vector<int> chooseFonts(TTF_Font* own, const std::u32string& cps, int pixels) {
    Chain& c = chain();
    std::vector<int> font(cps.size(), -1);
    for (size_t i = 0; i < cps.size(); ++i) {
        const char32_t cp = cps[i];
        if (i > 0 && attaches(cp)) {
            font[i] = font[i - 1];
            continue;
        }
        if (TTF_GlyphIsProvided32(own, cp)) continue;
        for (size_t k = 0; k < c.entries.size(); ++k) {
            if (!covers(c.entries[k].desc, cp)) continue;
            TTF_Font* f = entryFont(c.entries[k], pixels);
            if (f && TTF_GlyphIsProvided32(f, cp)) {
                font[i] = static_cast<int>(k);
                break;
            }
        }
    }
    return font;
}

// Bidi levels, a small form of the Unicode algorithm that names need: the paragraph takes the direction
// of its first strong character; neutrals between two of the same direction take it, others the
// paragraph's; digits stay left to right inside right-to-left text.
std::vector<int> bidiLevels(const std::u32string& cps) {
    enum Kind { L, R, EN, N };
    std::vector<Kind> kind(cps.size());
    int para = 0;
    bool found = false;
    for (size_t i = 0; i < cps.size(); ++i) {
        const char32_t c = cps[i];
        kind[i] = isRtl(c) && !isDigit(c) ? R : isDigit(c) ? EN : (isNeutral(c) || attaches(c)) ? N : L;
        if (!found && (kind[i] == L || kind[i] == R)) {
            para = kind[i] == R ? 1 : 0;
            found = true;
        }
    }
    std::vector<int> level(cps.size(), para);
    // Digits after right-to-left letters read as part of that text (level 2 inside level 1) and count as
    // right to left for the neutrals around them; after left-to-right letters they are left to right.
    std::vector<int> dir(cps.size(), para);
    Kind lastStrong = para ? R : L;
    for (size_t i = 0; i < cps.size(); ++i) {
        if (kind[i] == L || kind[i] == R) lastStrong = kind[i];
        if (kind[i] == L) level[i] = para ? 2 : 0;
        if (kind[i] == R) level[i] = 1;
        if (kind[i] == EN) level[i] = lastStrong == R ? 2 : para ? 2 : 0;
        if (kind[i] != N) dir[i] = (kind[i] == R || (kind[i] == EN && lastStrong == R)) ? 1 : 0;
    }
    // Neutrals (and marks, which follow their base) between strong characters.
    for (size_t i = 0; i < cps.size();) {
        if (kind[i] != N) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < cps.size() && kind[j] == N) ++j;
        const int before = i > 0 ? dir[i - 1] : para;
        const int after = j < cps.size() ? dir[j] : para;
        const int d = before == after ? before : para;
        for (size_t k = i; k < j; ++k) {
            if (attaches(cps[k]) && k > 0) {
                level[k] = level[k - 1];
                continue;
            }
            level[k] = d == 1 ? 1 : (para ? 2 : 0);
        }
        i = j;
    }
    return level;
}

Laid layout(TTF_Font* own, const std::string& utf8, int pixels) {
    Laid l;
    l.cps = decode(utf8);
    const std::vector<int> font = chooseFonts(own, l.cps, pixels);
    bool rtl = false, fallback = false;
    for (size_t i = 0; i < l.cps.size(); ++i) {
        rtl = rtl || isRtl(l.cps[i]);
        fallback = fallback || font[i] >= 0;
    }
    if (!rtl && !fallback) {
        l.runs.push_back({0, l.cps.size(), -1, 0, ""});
        return l;
    }
    l.simple = false;
    const std::vector<int> level = bidiLevels(l.cps);
    // Characters of no script shape with the script before them (or after, at the start).
    std::vector<const char*> script(l.cps.size(), "");
    const char* last = "";
    for (size_t i = 0; i < l.cps.size(); ++i) {
        script[i] = scriptOf(l.cps[i]);
        if (!*script[i]) script[i] = last;
        last = script[i];
    }
    for (size_t i = l.cps.size(); i-- > 0;)
        if (!*script[i] && i + 1 < l.cps.size()) script[i] = script[i + 1];
    std::vector<Run> logical;
    for (size_t i = 0; i < l.cps.size(); ++i) {
        if (!logical.empty() && logical.back().font == font[i] && logical.back().level == level[i] &&
            std::string_view(logical.back().script) == script[i]) {
            logical.back().end = i + 1;
        } else {
            logical.push_back({i, i + 1, font[i], level[i], script[i]});
        }
    }
    // Visual order: from the highest level down to the lowest odd one, reverse every stretch of runs at
    // that level or above.
    int maxLevel = 0;
    for (const Run& r : logical) maxLevel = std::max(maxLevel, r.level);
    for (int lv = maxLevel; lv >= 1; --lv) {
        for (size_t i = 0; i < logical.size();) {
            if (logical[i].level < lv) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < logical.size() && logical[j].level >= lv) ++j;
            std::reverse(logical.begin() + static_cast<long>(i), logical.begin() + static_cast<long>(j));
            i = j;
        }
    }
    l.runs = std::move(logical);
    return l;
}

// The text of a run as the font is asked to draw it. Without HarfBuzz, a right-to-left run is put in
// visual order here.
std::string runText(TTF_Font* f, const Laid& l, const Run& r) {
    const bool rtl = (r.level & 1) != 0;
    const bool shaped = TTF_SetFontDirection(f, rtl ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR) == 0;
    if (*r.script) TTF_SetFontScriptName(f, r.script);
    std::string s;
    if (rtl && !shaped) {
        for (size_t i = r.end; i-- > r.begin;) encode(l.cps[i], s);
    } else {
        for (size_t i = r.begin; i < r.end; ++i) encode(l.cps[i], s);
    }
    return s;
}

// Back to SDL2_ttf's defaults, which a plain text relies on.
void resetShaping(TTF_Font* f) {
    TTF_SetFontDirection(f, TTF_DIRECTION_LTR);
    TTF_SetFontScriptName(f, "Zzzz");
}

// A run whose font is missing is drawn in the own font (boxes for what it lacks).
TTF_Font* fontOfRun(TTF_Font* own, const Run& r, int pixels) {
    TTF_Font* f = runFont(own, r.font, pixels);
    return f ? f : own;
}

}  // namespace

// ---- the chain's interface ----

void setFallbackFonts(std::vector<FallbackFont> descs) {
    Chain& c = chain();
    for (ChainEntry& e : c.entries) closeSizes(e);
    c.entries.clear();
    for (const FallbackFont& d : descs) c.entries.push_back(ChainEntry{d, {}, false, {}});
    c.descs = std::move(descs);
    c.reportedMissing.clear();
    ++c.generation;
}

const std::vector<FallbackFont>& fallbackFonts() {
    return chain().descs;
}

void setMissingFallbackHandler(std::function<void(const std::string& path)> handler) {
    chain().onMissing = std::move(handler);
}

void fallbackFontsChanged() {
    Chain& c = chain();
    for (ChainEntry& e : c.entries)
        if (e.file.empty()) e.looked = false;  // look for missing files again
    c.reportedMissing.clear();
    ++c.generation;
}

namespace detail {

float pixelsPerUnit() {
    const float ortho = Scene::get().mainCamera().orthographicSize;
    return ortho > 0 ? static_cast<float>(screenHeight()) / (2.f * ortho) : 100.f;
}

uint64_t textLayoutGeneration() {
    return chain().generation;
}

SDL_Surface* renderTextSurface(_TTF_Font* own, int pixels, const std::string& utf8) {
    if (!own || utf8.empty()) return nullptr;
    const SDL_Color white{255, 255, 255, 255};
    const Laid l = layout(own, utf8, pixels);
    if (l.simple) return TTF_RenderUTF8_Blended(own, utf8.c_str(), white);

    struct Piece {
        SDL_Surface* s;
        int ascent;
    };
    std::vector<Piece> pieces;
    int width = 0, ascent = TTF_FontAscent(own), descent = -TTF_FontDescent(own);
    for (const Run& r : l.runs) {
        TTF_Font* f = fontOfRun(own, r, pixels);
        const std::string s = runText(f, l, r);
        SDL_Surface* piece = TTF_RenderUTF8_Blended(f, s.c_str(), white);
        resetShaping(f);
        if (!piece) continue;
        pieces.push_back({piece, TTF_FontAscent(f)});
        width += piece->w;
        ascent = std::max(ascent, TTF_FontAscent(f));
        descent = std::max(descent, piece->h - TTF_FontAscent(f));
    }
    SDL_Surface* out =
        width > 0 ? SDL_CreateRGBSurfaceWithFormat(0, width, ascent + descent, 32, SDL_PIXELFORMAT_ARGB8888)
                  : nullptr;
    if (out) {
        // White with no coverage, so that blending the white pieces keeps every edge pixel white.
        SDL_FillRect(out, nullptr, SDL_MapRGBA(out->format, 255, 255, 255, 0));
        int x = 0;
        for (const Piece& p : pieces) {
            SDL_SetSurfaceBlendMode(p.s, SDL_BLENDMODE_BLEND);
            SDL_Rect dst{x, ascent - p.ascent, p.s->w, p.s->h};
            SDL_BlitSurface(p.s, nullptr, out, &dst);
            x += p.s->w;
        }
    }
    for (const Piece& p : pieces) SDL_FreeSurface(p.s);
    return out;
}

int textWidthPixels(_TTF_Font* own, int pixels, const std::string& utf8) {
    if (!own || utf8.empty()) return 0;
    const Laid l = layout(own, utf8, pixels);
    int width = 0;
    for (const Run& r : l.runs) {
        TTF_Font* f = l.simple ? own : fontOfRun(own, r, pixels);
        const std::string s = l.simple ? utf8 : runText(f, l, r);
        int w = 0, h = 0;
        if (TTF_SizeUTF8(f, s.c_str(), &w, &h) == 0) width += w;
        if (!l.simple) resetShaping(f);
    }
    return width;
}

std::string cutWithEllipsis(_TTF_Font* own, int pixels, const std::string& utf8, int maxPixels) {
    if (textWidthPixels(own, pixels, utf8) <= maxPixels) return utf8;
    const std::u32string cps = decode(utf8);
    auto prefix = [&](size_t n) {
        // Never part a mark or joiner from the character it belongs to.
        while (n > 0 && n < cps.size() && attaches(cps[n])) --n;
        std::string s;
        for (size_t i = 0; i < n; ++i) encode(cps[i], s);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s + "\u2026";
    };
    size_t lo = 0, hi = cps.size();  // the longest prefix that fits lies in [lo, hi)
    while (lo + 1 < hi) {
        const size_t mid = (lo + hi) / 2;
        if (textWidthPixels(own, pixels, prefix(mid)) <= maxPixels)
            lo = mid;
        else
            hi = mid;
    }
    return prefix(lo);
}

}  // namespace detail

float measureText(const FontPtr& font, float fontSize, const std::string& utf8) {
    if (!font || utf8.empty()) return 0;
    const float ppu = detail::pixelsPerUnit();
    const int pixels = std::max(1, static_cast<int>(std::lround(fontSize / 10.f * ppu)));
    return static_cast<float>(detail::textWidthPixels(detail::fontAt(*font, pixels), pixels, utf8)) / ppu;
}

float measureLineHeight(const FontPtr& font, float fontSize) {
    if (!font) return 0;
    const float ppu = detail::pixelsPerUnit();
    const int pixels = std::max(1, static_cast<int>(std::lround(fontSize / 10.f * ppu)));
    _TTF_Font* f = detail::fontAt(*font, pixels);
    return f ? static_cast<float>(TTF_FontHeight(f)) / ppu : 0.f;
}

}  // namespace engine
