// Device information, the frame clock, the debug log and platform frame settings.
#include "engine/device.h"

#include <SDL.h>

#include <mutex>

#include "engine/input.h"
#include "engine/internal.h"
#include "engine/platform.h"

namespace engine {

namespace {
DeviceInfo g_device;
FrameClock g_clock;
InputState g_input;
std::function<void(const std::string&)> g_logSink;
std::mutex g_logMutex;  // the save writer logs from its own thread
int g_targetFps = -1;
bool g_vsync = false;
bool g_touchesAsMouse = true;
}  // namespace

const DeviceInfo& device() {
    return g_device;
}
DeviceInfo& mutableDevice() {
    return g_device;
}
const FrameClock& clock() {
    return g_clock;
}
FrameClock& mutableClock() {
    return g_clock;
}
const InputState& input() {
    return g_input;
}
InputState& mutableInput() {
    return g_input;
}

void setInterfaceLanguage(const std::string& code) {
    detail::platformInterfaceLanguage(code);
}

bool openURL(const std::string& url) {
    return !url.empty() && SDL_OpenURL(url.c_str()) == 0;
}

void log(const std::string& line) {
    SDL_Log("%s", line.c_str());
    std::lock_guard lock(g_logMutex);
    if (g_logSink) g_logSink(line);
}

void setLogSink(std::function<void(const std::string&)> sink) {
    std::lock_guard lock(g_logMutex);
    g_logSink = std::move(sink);
}

void setTargetFrameRate(int fps) {
    g_targetFps = fps;
}

void setVSync(bool on) {
    g_vsync = on;
    // Before a renderer exists the hint decides; afterwards the renderer is switched directly.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, on ? "1" : "0");
    if (SDL_Renderer* r = detail::renderer()) SDL_RenderSetVSync(r, on ? 1 : 0);
}

void setTouchesAsMouse(bool on) {
    g_touchesAsMouse = on;
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, on ? "1" : "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
}

namespace detail {
int targetFrameRate() {
    return g_targetFps;
}
bool vsyncWanted() {
    return g_vsync;
}
bool touchesAsMouse() {
    return g_touchesAsMouse;
}
}  // namespace detail

}  // namespace engine
