// The browser side of the platform layer: frames on the animation frame, the language and a stored
// device id from the page, tilt from DeviceMotion (with the permission iOS asks for on the first tap),
// sound unlocked by the first gesture, pause while the page is hidden, and the data directory copied to
// IndexedDB after every save (storage_web.cpp).
#include <SDL.h>
#include <SDL_mixer.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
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

void platformFrameDone() {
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
