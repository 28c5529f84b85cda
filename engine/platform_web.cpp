// The browser side of the platform layer: frames on the animation frame, the language and a stored
// device id from the page, tilt from DeviceMotion (with the permission iOS asks for on the first tap),
// sound unlocked by the first gesture, pause while the page is hidden, and the data directory copied to
// IndexedDB after every save (storage_web.cpp).
#include <SDL.h>
#include <SDL_mixer.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/device.h"
#include "engine/fallback_fonts.h"
#include "engine/internal.h"
#include "engine/platform.h"
#include "engine/text_input.h"

// ---- page side ----
// What only the page can do lives in vomble-page.js (Module.vomble); these call it.

// clang-format off
EM_JS(char*, vomble_web_language, (), { return stringToNewUTF8(Module.vomble.language()); });
EM_JS(char*, vomble_web_device_id, (), { return stringToNewUTF8(Module.vomble.deviceId()); });
EM_JS(void, vomble_web_install_gestures, (), { Module.vomble.installGestures(); });
EM_JS(int, vomble_web_motion_inverted, (), { return Module.vomble.motionInverted() ? 1 : 0; });
EM_JS(void, vomble_web_fetch_font, (const char* path), { Module.vomble.fetchFont(UTF8ToString(path)); });
EM_JS(void, vomble_web_text_input, (int open, int x, int y, int w, int h), { Module.vomble.textInput(open, x, y, w, h); });
EM_JS(void, vomble_web_interface_language, (const char* code), { Module.vomble.interfaceLanguage(UTF8ToString(code)); });
EM_JS(void, vomble_web_background, (int rgb), { Module.vomble.background(rgb); });
EM_JS(void, vomble_web_first_frame, (), { Module.vomble.frame(); });
EM_JS(void, vomble_web_ended, (int code), { Module.vomble.ended(code); });
// The canvas's 2D context, if it can have one (not once WebGL took it).
EM_JS(int, vomble_web_canvas_2d, (), {
  var ctx = Module['canvas'] && Module['canvas'].getContext('2d', { alpha: false });
  if (!ctx) return 0;
  Module.vombleCanvas2d = ctx;
  return 1;
});
// The rectangle x, y, rw x rh of the w x h RGBA frame at `pixels` onto the canvas, read in place from the
// wasm memory (a new view after the memory grew).
EM_JS(void, vomble_web_put_rect, (const void* pixels, int w, int h, int x, int y, int rw, int rh), {
  var f = Module.vombleFrame;
  if (!f || f.ptr !== pixels || f.image.data.buffer !== HEAPU8.buffer) {
    f = Module.vombleFrame = { ptr: pixels, image: new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, w * h * 4), w, h) };
  }
  Module.vombleCanvas2d.putImageData(f.image, 0, 0, x, y, rw, rh);
});
// The ranges of 32-bit words [at, end), n pairs at `ranges`, set to `value`: native fills, where a wasm
// loop stores a word at a time.
EM_JS(void, vomble_web_fill, (const int* ranges, int n, uint32_t value), {
  for (var i = 0; i < n; ++i) HEAPU32.fill(value, HEAP32[(ranges >> 2) + 2 * i], HEAP32[(ranges >> 2) + 2 * i + 1]);
});
// clang-format on

namespace engine::detail {

namespace {

std::string g_typed;
int g_backspaces = 0;
bool g_motionSeen = false;
Vec3 g_motion;
bool g_motionInverted = false;
std::function<bool()> g_step;
std::function<std::string()> g_describe;
bool g_hidden = false;

// The software renderer's own screen (ARGB8888, the engine's textures' format: opaque copies are a
// memcpy, blends take SDL's same-masks path) and the canvas's RGBA copy of it.
SDL_Surface* g_screen = nullptr;
SDL_Renderer* g_screenRenderer = nullptr;
std::vector<uint32_t> g_canvasPixels;
std::vector<uint32_t> g_lastScreen;  // the screen as last put, to find the rows that changed
// Where the screen was not the colour of the frame's clear when last put: per row the columns [from, to)
// outside of which every pixel is that colour, so that the next clear of that colour fills only these.
struct Ink {
    bool known = false;  // from, to hold for the screen as last put, against `spanColour`
    uint32_t spanColour = 0;
    bool cleared = false;  // since the last put, platformClear filled the screen with `colour`
    uint32_t colour = 0;
    std::vector<int> from, to;
};
Ink g_ink;
bool g_fullClears = false;  // VOMBLE_FULL_CLEARS: every clear fills the whole screen (for comparisons)
std::vector<int> g_fills;   // word ranges for vomble_web_fill

// ARGB8888 to the canvas's RGBA bytes (R and B swapped), opaque.
inline uint32_t rgbaOf(uint32_t p) {
    return 0xFF000000u | (p & 0x00FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
}

// One row of the screen against the row as last put, sixteen pixels at a time (the step wasm runs
// fastest); the pixels that changed go into the RGBA copy (R and B swapped, alpha opaque). The columns
// [from, to) that changed, empty for none; with Inked, also those [inkFrom, inkTo) outside of which the
// row is all `clear`, given what they were (outside them an unchanged pixel is still `clear`).
template <bool Inked>
void takeRow(const uint32_t* src, uint32_t* last, uint32_t* dst, int w, uint32_t clear, int& from, int& to,
             int& inkFrom, int& inkTo) {
    constexpr int kStep = 16;
    const uint64_t clear2 = static_cast<uint64_t>(clear) << 32 | clear;
    const int wasFrom = inkFrom, wasTo = inkTo;
    from = inkFrom = w;
    to = inkTo = 0;
    int x = 0;
    for (; x + kStep <= w; x += kStep) {
        uint64_t now[kStep / 2], was[kStep / 2];
        std::memcpy(now, src + x, sizeof now);
        std::memcpy(was, last + x, sizeof was);
        uint64_t diff = 0, ink = 0;
        for (int k = 0; k < kStep / 2; ++k) diff |= now[k] ^ was[k];
        if (Inked && (diff != 0 || (x + kStep > wasFrom && x < wasTo))) {
            for (int k = 0; k < kStep / 2; ++k) ink |= now[k] ^ clear2;
            if (ink != 0) {
                inkFrom = std::min(inkFrom, x);
                inkTo = x + kStep;
            }
        }
        if (diff == 0) continue;
        std::memcpy(last + x, now, sizeof now);
        for (int i = 0; i < kStep; ++i) dst[x + i] = rgbaOf(src[x + i]);
        from = std::min(from, x);
        to = x + kStep;
    }
    for (; x < w; ++x) {
        if (Inked && src[x] != clear) {
            inkFrom = std::min(inkFrom, x);
            inkTo = x + 1;
        }
        if (src[x] == last[x]) continue;
        last[x] = src[x];
        dst[x] = rgbaOf(src[x]);
        from = std::min(from, x);
        to = x + 1;
    }
}

// Rows with changes this many rows apart or closer go to the canvas in one rectangle: a put costs
// about what this many unchanged rows cost to put along.
constexpr int kPutGap = 32;

// The screen's changed pixels into the RGBA copy, and rectangles round them to the canvas: a menu that
// stands still costs a comparison of its rows, a few things moving apart cost their own rectangles, not
// the rows between them.
void putScreen() {
    if (!g_screen) return;
    const int w = g_screen->w, h = g_screen->h;
    RectI open;  // the rectangle being gathered (h 0: none)
    // After a clear the screen is mostly its colour: where it is not is worth knowing for the next one.
    const bool inked = g_ink.cleared;
    if (!g_ink.known || g_ink.spanColour != g_ink.colour || g_ink.from.size() != static_cast<size_t>(h)) {
        // Nothing known of the last frame: every pixel is looked at.
        g_ink.from.assign(static_cast<size_t>(h), 0);
        g_ink.to.assign(static_cast<size_t>(h), w);
    }
    g_ink.cleared = false;
    const auto put = [&] {
        if (open.h > 0) vomble_web_put_rect(g_canvasPixels.data(), w, h, open.x, open.y, open.w, open.h);
        open = RectI{};
    };
    for (int y = 0; y < h; ++y) {
        const auto* src = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(g_screen->pixels) +
                                                            static_cast<size_t>(y) * g_screen->pitch);
        const size_t at = static_cast<size_t>(y) * w;
        int from = 0, to = 0;
        int& inkFrom = g_ink.from[static_cast<size_t>(y)];
        int& inkTo = g_ink.to[static_cast<size_t>(y)];
        if (inked) {
            takeRow<true>(src, g_lastScreen.data() + at, g_canvasPixels.data() + at, w, g_ink.colour, from,
                          to, inkFrom, inkTo);
        } else {
            takeRow<false>(src, g_lastScreen.data() + at, g_canvasPixels.data() + at, w, 0, from, to, inkFrom,
                           inkTo);
        }
        if (from >= to) continue;
        if (open.h > 0 && y - (open.y + open.h) >= kPutGap) put();
        if (open.h == 0) {
            open = RectI{from, y, to - from, 1};
            continue;
        }
        const int x0 = std::min(open.x, from), x1 = std::max(open.x + open.w, to);
        open = RectI{x0, open.y, x1 - x0, y + 1 - open.y};
    }
    put();
    g_ink.known = inked;
    g_ink.spanColour = g_ink.colour;
}

EM_BOOL onMotion(int, const EmscriptenDeviceMotionEvent* e, void*) {
    // This emscripten never fills supportedFields; a missing reading arrives as NaN or zeros.
    const double x = e->accelerationIncludingGravityX, y = e->accelerationIncludingGravityY,
                 z = e->accelerationIncludingGravityZ;
    // Desktops without a sensor may still fire the event, with nothing in it.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || (x == 0 && y == 0 && z == 0))
        return EM_FALSE;
    // m/s² with gravity, as on Android: the app wants g with a face-up phone reading (0, 0, -1).
    constexpr double kG = 9.80665;
    const double s = g_motionInverted ? 1.0 / kG : -1.0 / kG;
    g_motion = Vec3{static_cast<float>(x * s), static_cast<float>(y * s), static_cast<float>(z * s)};
    g_motionSeen = true;
    return EM_FALSE;
}

// Leaving the page is leaving the app: no frames and no sound until it is shown again. The first frame
// afterwards measures the whole pause, which the app clamps as it does after a phone's pause.
EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    if (e->hidden == g_hidden) return EM_FALSE;
    g_hidden = e->hidden;
    if (g_hidden) {
        emscripten_pause_main_loop();
        if (SDL_WasInit(SDL_INIT_AUDIO)) {
            Mix_Pause(-1);
            SDL_PauseAudio(1);
        }
    } else {
        if (SDL_WasInit(SDL_INIT_AUDIO)) {
            SDL_PauseAudio(0);
            Mix_Resume(-1);
        }
        emscripten_resume_main_loop();
    }
    return EM_FALSE;
}

// How long each frame's work took (ms), for the benchmark against the desktop build (bench/web_bench.mjs).
std::vector<float> g_costs;

void frame() {
    const double t0 = emscripten_get_now();
    const bool more = g_step && g_step();
    if (g_costs.size() < 1000000) g_costs.push_back(static_cast<float>(emscripten_get_now() - t0));
    if (more) return;
    emscripten_cancel_main_loop();
    g_step = nullptr;
    vomble_web_ended(0);
}

}  // namespace

void platformStart() {
    g_motionInverted = vomble_web_motion_inverted() != 0;
    emscripten_set_devicemotion_callback(nullptr, EM_FALSE, onMotion);
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, onVisibility);
    vomble_web_install_gestures();
    setMissingFallbackHandler([](const std::string& path) { vomble_web_fetch_font(path.c_str()); });
}

std::string platformLanguage() {
    char* s = vomble_web_language();
    std::string lang = s ? s : "en";
    free(s);
    return lang.size() >= 2 ? lang.substr(0, 2) : "en";
}

std::string platformDataDir() {
    return "/data";
}

std::string platformDeviceId() {
    char* s = vomble_web_device_id();
    std::string id = s ? s : "";
    free(s);
    return id;
}

int platformRankingDevice() {
    return 2;
}

bool platformResizableWindow() {
    return false;
}

bool platformAcceleration(Vec3& out) {
    if (!g_motionSeen) return false;
    out = g_motion;
    return true;
}

void platformInterfaceLanguage(const std::string& code) {
    vomble_web_interface_language(code.c_str());
}

void platformBackground(uint32_t rgb) {
    vomble_web_background(static_cast<int>(rgb));
}

void platformTextInput(bool open, const RectI& r) {
    // The page places its input on the whole canvas, of which the app may use a column.
    vomble_web_text_input(open ? 1 : 0, r.x + screenColumnX(), r.y, r.w, r.h);
}

void platformTakeTyped(std::string& text, int& backspaces) {
    text += g_typed;
    g_typed.clear();
    // One Backspace a frame, as a key would give; the rest wait.
    if (g_backspaces > 0) {
        backspaces = 1;
        --g_backspaces;
    }
}

// SDL maps the mouse and fingers to the logical size only for a renderer of a window; for the one of the
// screen surface this does it the same way, before the events reach the queue.
int toLogical(void* data, SDL_Event* e) {
    auto* r = static_cast<SDL_Renderer*>(data);
    SDL_Window* window =
        SDL_GetWindowFromID(e->type == SDL_MOUSEMOTION ? e->motion.windowID : e->button.windowID);
    int ww = 0, wh = 0, lw = 0, lh = 0;
    SDL_RenderGetLogicalSize(r, &lw, &lh);
    if (!g_screen || lw <= 0 || lh <= 0) return 1;
    // Window units to the surface's pixels, then to logical pixels (the viewport is in logical ones).
    float sx = 1, sy = 1;
    SDL_RenderGetScale(r, &sx, &sy);
    SDL_Rect vp;
    SDL_RenderGetViewport(r, &vp);
    if (sx <= 0 || sy <= 0) return 1;
    const auto logical = [&](float x, float y, float& lx, float& ly) {
        lx = x * g_screen->w / std::max(ww, 1) / sx - vp.x;
        ly = y * g_screen->h / std::max(wh, 1) / sy - vp.y;
    };
    float lx = 0, ly = 0;
    switch (e->type) {
        case SDL_MOUSEMOTION:
            if (!window) return 1;
            SDL_GetWindowSize(window, &ww, &wh);
            logical(static_cast<float>(e->motion.x), static_cast<float>(e->motion.y), lx, ly);
            e->motion.x = static_cast<int>(lx);
            e->motion.y = static_cast<int>(ly);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (!window) return 1;
            SDL_GetWindowSize(window, &ww, &wh);
            logical(static_cast<float>(e->button.x), static_cast<float>(e->button.y), lx, ly);
            e->button.x = static_cast<int>(lx);
            e->button.y = static_cast<int>(ly);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            // Fractions of the window; the same fractions of the logical viewport, clamped to its edges.
            ww = g_screen->w;
            wh = g_screen->h;
            logical(e->tfinger.x * ww, e->tfinger.y * wh, lx, ly);
            e->tfinger.x = std::clamp(lx / lw, 0.f, 1.f);
            e->tfinger.y = std::clamp(ly / lh, 0.f, 1.f);
            e->tfinger.dx = e->tfinger.dx * ww / sx / lw;
            e->tfinger.dy = e->tfinger.dy * wh / sy / lh;
            break;
        }
        default:
            break;
    }
    return 1;
}

SDL_Renderer* platformSoftwareRenderer(SDL_Window* window) {
    if (g_screen || !vomble_web_canvas_2d()) return nullptr;
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window, &w, &h);
    g_screen = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = g_screen ? SDL_CreateSoftwareRenderer(g_screen) : nullptr;
    if (!r) {
        SDL_FreeSurface(g_screen);
        g_screen = nullptr;
        return nullptr;
    }
    g_canvasPixels.assign(static_cast<size_t>(w) * h, 0);
    g_lastScreen.assign(static_cast<size_t>(w) * h, 1);  // no pixel is 1 with its alpha 0: all rows go first
    SDL_AddEventWatch(toLogical, r);
    g_screenRenderer = r;
    g_fullClears = SDL_getenv("VOMBLE_FULL_CLEARS") != nullptr;
    return r;
}

SDL_Surface* platformScreenSurface() {
    return g_screen;
}

bool platformClear(SDL_Renderer* r, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    if (!g_screen || r != g_screenRenderer || SDL_GetRenderTarget(r)) return false;
    SDL_RenderFlush(r);  // whatever SDL still holds queued goes first
    // SDL's clear: the whole surface, whatever the clip and viewport. Where the screen is that colour
    // already (as last put, and nothing drawn since) it is left as it is.
    const Uint32 c = SDL_MapRGBA(g_screen->format, red, green, blue, alpha);
    const bool partly = g_ink.known && g_ink.spanColour == c && !g_ink.cleared && !g_fullClears;
    const int pitch = g_screen->pitch / 4,
              base = static_cast<int>(reinterpret_cast<uintptr_t>(g_screen->pixels) / 4);
    g_fills.clear();
    for (int y = 0; y < g_screen->h; ++y) {
        const int from = partly ? g_ink.from[static_cast<size_t>(y)] : 0;
        const int to = partly ? g_ink.to[static_cast<size_t>(y)] : g_screen->w;
        if (from >= to) continue;
        const int at = base + y * pitch + from, end = base + y * pitch + to;
        if (!g_fills.empty() && g_fills.back() == at) {
            g_fills.back() = end;
        } else {
            g_fills.push_back(at);
            g_fills.push_back(end);
        }
    }
    vomble_web_fill(g_fills.data(), static_cast<int>(g_fills.size() / 2), c);
    g_ink.cleared = true;
    g_ink.colour = c;
    return true;
}

void platformFrameDone() {
    putScreen();
    static bool first = true;
    if (first) {
        first = false;
        vomble_web_first_frame();
    }
}

void platformRunFrames(std::function<bool()> step, std::function<std::string()> describe) {
    g_step = std::move(step);
    g_describe = std::move(describe);
    // Unwinds to the browser; main()'s stack stays in place for the frames that follow.
    emscripten_set_main_loop(frame, 0, 1);
}

}  // namespace engine::detail

// What the page's hidden input received: text, or (text null) one Backspace.
extern "C" EMSCRIPTEN_KEEPALIVE void vomble_web_typed(const char* text) {
    if (text)
        engine::detail::g_typed += text;
    else
        ++engine::detail::g_backspaces;
}

// What the page's input method is composing (empty when it ends), shown in the field until it commits.
extern "C" EMSCRIPTEN_KEEPALIVE void vomble_web_composition(const char* text) {
    engine::setTextFieldComposition(text ? text : "");
}

// The open field's text and composition, joined by a unit separator (tests of the page).
extern "C" EMSCRIPTEN_KEEPALIVE const char* vomble_web_field() {
    static std::string both;
    both = engine::textFieldOpen() ? engine::textFieldText() + '\x1f' + engine::textFieldComposition() : "";
    return both.c_str();
}

// The frame costs so far: their number, and where they are.
extern "C" EMSCRIPTEN_KEEPALIVE int vomble_web_frame_count() {
    return static_cast<int>(engine::detail::g_costs.size());
}
extern "C" EMSCRIPTEN_KEEPALIVE const float* vomble_web_frame_costs() {
    return engine::detail::g_costs.data();
}

// The software renderer's screen as it stands: its pixels (ARGB8888), width, height and pitch, all 0
// without one. Tests of the page hold it against the canvas.
extern "C" EMSCRIPTEN_KEEPALIVE const int32_t* vomble_web_screen() {
    static int32_t at[4];
    const SDL_Surface* s = engine::detail::g_screen;
    at[0] = s ? static_cast<int32_t>(reinterpret_cast<uintptr_t>(s->pixels)) : 0;
    at[1] = s ? s->w : 0;
    at[2] = s ? s->h : 0;
    at[3] = s ? s->pitch : 0;
    return at;
}

// A fallback font the page fetched is in the file system now: texts are laid out again.
extern "C" EMSCRIPTEN_KEEPALIVE void vomble_web_font_arrived() {
    engine::fallbackFontsChanged();
}

// The state line of `print`, for the page (window.vombleState() in tests and by hand in the console).
extern "C" EMSCRIPTEN_KEEPALIVE const char* vomble_web_state() {
    static std::string line;
    line = engine::detail::g_describe ? engine::detail::g_describe() : std::string();
    return line.c_str();
}
