// The frame driver: SDL start-up, window, renderer, event pump, input scripts and the frame loop.
#include "engine/runtime.h"

#include <SDL.h>
#if defined(__EMSCRIPTEN__)
#include <SDL_image.h>
#else
#include <png.h>
#endif
#include <SDL_ttf.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>
#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "engine/ads.h"
#include "engine/async.h"
#include "engine/device.h"
#include "engine/http.h"
#include "engine/input.h"
#include "engine/internal.h"
#include "engine/platform.h"
#include "engine/resources.h"
#include "engine/storage.h"
#include "engine/text_input.h"

namespace engine {

namespace {
Runtime* g_current = nullptr;
int g_screenW = 0, g_screenH = 0;
int g_fullW = 0;  // the whole screen; g_screenW is the app's column of it

// Keys without an engine counterpart give nullopt, which makes the event pump drop the event. Both
// Enter keys share one Key, so the app can't tell them apart.
std::optional<Key> mapKey(SDL_Keycode k) {
    switch (k) {
        case SDLK_SPACE:
            return Key::Space;
        case SDLK_x:
            return Key::X;
        case SDLK_LALT:
            return Key::LAlt;
        case SDLK_LCTRL:
            return Key::LCtrl;
        case SDLK_LGUI:
            return Key::LGui;
        case SDLK_LSHIFT:
            return Key::LShift;
        case SDLK_z:
            return Key::Z;
        case SDLK_c:
            return Key::C;
        case SDLK_UP:
            return Key::Up;
        case SDLK_LEFT:
            return Key::Left;
        case SDLK_DOWN:
            return Key::Down;
        case SDLK_RIGHT:
            return Key::Right;
        case SDLK_w:
            return Key::W;
        case SDLK_a:
            return Key::A;
        case SDLK_s:
            return Key::S;
        case SDLK_d:
            return Key::D;
        case SDLK_KP_8:
            return Key::KP8;
        case SDLK_KP_4:
            return Key::KP4;
        case SDLK_KP_2:
            return Key::KP2;
        case SDLK_KP_6:
            return Key::KP6;
        case SDLK_KP_5:
            return Key::KP5;
        case SDLK_ESCAPE:
            return Key::Escape;
        case SDLK_AC_BACK:
            return Key::Escape;  // Android's back button
        case SDLK_RETURN:
            return Key::Return;
        case SDLK_KP_ENTER:
            return Key::Return;
        case SDLK_BACKSPACE:
            return Key::Backspace;
        case SDLK_F11:
            return Key::F11;
        default:
            return std::nullopt;
    }
}

// The engine's order is left, right, middle, unlike SDL's numbering, where middle comes before
// right. The table in postMouseButton is the inverse and must change together with this one.
int mouseIndex(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        default:
            return -1;
    }
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// bytes above 127 are where char is signed.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

double quantisedStep(double seconds) {
    return std::nearbyint(seconds * 1e6) / 1e6;
}

// Empties what belongs to a single frame. The mouse position and the acceleration are left alone,
// because they hold until something new is reported.
void clearFrameInput(InputState& in) {
    in.touches.clear();
    std::fill(std::begin(in.mousePressed), std::end(in.mousePressed), false);
    std::fill(std::begin(in.mouseReleased), std::end(in.mouseReleased), false);
    std::fill(std::begin(in.keyPressed), std::end(in.keyPressed), false);
    std::fill(std::begin(in.keyReleased), std::end(in.keyReleased), false);
    in.mouseButtons.clear();
    in.typedText.clear();
    in.quitRequested = false;
}
}  // namespace

namespace detail {
// Without a window system SDL falls back to its invisible drivers; a windowed run would play unseen.
// Only a driver asked for by name (SDL_VIDEODRIVER) may be one of them.
bool windowSystemFound() {
    const char* driver = SDL_GetCurrentVideoDriver();
    // SDL names no driver until its video part is initialised, so this must be called after
    // SDL_Init.
    if (!driver) return false;
    const std::string d = driver;
    if (d != "offscreen" && d != "dummy") return true;
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    return asked && d == asked;
}

int screenWidth() {
    return g_screenW > 0 ? g_screenW : device().screenWidth;
}
int screenHeight() {
    return g_screenH > 0 ? g_screenH : device().screenHeight;
}
int screenColumnX() {
    return g_fullW > g_screenW ? (g_fullW - g_screenW) / 2 : 0;
}
}  // namespace detail

int fullScreenWidth() {
    const DeviceInfo& d = device();
    return d.fullWidth > 0 ? d.fullWidth : d.screenWidth;
}

void useScreenColumn(int width) {
    const int full = fullScreenWidth();
    width = std::clamp(width, 1, full);
    DeviceInfo& d = mutableDevice();
    d.screenWidth = width;
    d.fullWidth = width < full ? full : 0;
    d.safeArea.x = 0;
    d.safeArea.w = width;
    // A device simulated by a test on another screen leaves the window as it is.
    SDL_Renderer* r = detail::renderer();
    if (!r || full != g_fullW || d.screenHeight != g_screenH) return;
    g_screenW = width;
    // SDL centres the logical size in the output and clears the bars with the rest of the frame.
    SDL_RenderSetLogicalSize(r, width, g_screenH);
}

struct Runtime::Impl {
    RunConfig cfg;
    bool ok = false;
    bool noDisplay = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Sensor* accel = nullptr;
    App* app = nullptr;
    bool quit = false;
    bool fullscreen = false;
    int exitCode = 0;
    std::function<void(const std::string&)> printSink;
    Uint64 lastFrameStart = 0;
    double stepCarry = 0;               // measured time not yet given to a frame (the steps are rounded)
    std::map<long long, Vec2> fingers;  // held fingers, for Stationary reports

    // Script playback.
    size_t pc = 0;
    // First frame on which the next script command may run, set by Wait.
    long long resumeFrame = 0;
    // A Tap has sent its press and still owes the release, which the next runScript call sends at
    // tapUpPos.
    bool tapUpPending = false;
    Vec2 tapUpPos;
    bool scriptFingerHeld = false;
    Vec2 scriptFingerPos;
    bool scriptQuit = false;
    // Once a script sets a tilt, it replaces the sensor for the rest of the run.
    std::optional<Vec3> tilt;
    // Files asked for by Shot commands; step() writes them once the frame is drawn, then empties
    // the list.
    std::vector<std::string> shots;

    void pumpEvents(InputState& in);
    void runScript(InputState& in);
    // Besides the last command being read, a pending tap release and a trailing Wait must be over,
    // or a run would end in the middle of a gesture.
    bool scriptDone() const {
        return pc >= cfg.script.size() && !tapUpPending && clock().frame >= resumeFrame;
    }
    void print(const std::string& line) {
        if (printSink) {
            printSink(line);
        } else {
            // Flushed line by line so that a program reading through a pipe gets each line at
            // once.
            std::cout << line << '\n' << std::flush;
        }
    }
};

void releaseUnusedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

namespace {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
// A fresh page costs more to fault in than to fill (~0.6 ms a megabyte here): the first frame's pictures,
// canvases and textures are allocated from a part of the heap faulted in ahead, in huge pages where the
// system gives them, by a thread of its own while SDL starts. The app's start waits for it (heapWarmed),
// so that its blocks are all taken from that part and none lies beside it, unused, at the peak.
std::atomic<uintptr_t> g_warmFirst{0}, g_warmEnd{0};
std::thread g_warmer;
size_t g_screenBytes = 0;
constexpr uintptr_t kHugePage = uintptr_t{2} << 20;

void warmHeap(size_t screenBytes) {
    static std::once_flag once;
    std::call_once(once, [screenBytes] {
        g_screenBytes = screenBytes;
        const size_t bytes = (size_t{20} << 20) + screenBytes * 3 / 2;
        // Blocks up to 32 MB from the heap, as glibc's own threshold would allow after a few frees, and
        // the warmed part kept when freed until the start is over (settleHeap).
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, static_cast<int>(bytes + (size_t{1} << 20)));
        g_warmer = std::thread([bytes] {
            auto* p = static_cast<char*>(std::malloc(bytes));
            if (!p) return;
            const uintptr_t first = (reinterpret_cast<uintptr_t>(p) + kHugePage - 1) & ~(kHugePage - 1);
            const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kHugePage - 1);
            if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
            const long page = sysconf(_SC_PAGESIZE);
            for (size_t i = 0; i < bytes; i += static_cast<size_t>(page > 0 ? page : 4096))
                static_cast<volatile char*>(p)[i] = 0;
            std::free(p);
            if (end > first) {
                g_warmFirst = first;
                g_warmEnd = end;
            }
        });
    });
}
// Before the first picture is made: the start's blocks then all come from the warmed part.
void heapWarmed() {
    if (g_warmer.joinable()) g_warmer.join();
}
#else
void warmHeap(size_t) {}
void heapWarmed() {}
#endif
}  // namespace

namespace detail {
void settleHeap() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    static bool settled = false;
    if (settled || g_screenBytes == 0) return;
    settled = true;
    // From here on glibc's own rule, as it would have raised its thresholds by now (a block is mapped
    // when bigger than the biggest one freed, about a full-screen canvas, and the heap keeps twice that
    // free); what is left of the warmed part is given back.
    const size_t mapped = std::max(g_screenBytes + (size_t{1} << 20), size_t{3} << 20);
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(mapped));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(mapped * 2));
    if (const uintptr_t first = g_warmFirst.exchange(0))
        madvise(reinterpret_cast<void*>(first), g_warmEnd - first, MADV_NOHUGEPAGE);
    malloc_trim(0);
#endif
}
}  // namespace detail

Runtime::Runtime(const RunConfig& cfg) : impl_(std::make_unique<Impl>()) {
#if defined(__GLIBC__)
    // One heap for every thread: the picture, sound and HTTP workers allocate little, and each arena of
    // its own would keep megabytes of its freed memory for good.
    mallopt(M_ARENA_MAX, 1);
#endif
    Impl& m = *impl_;
    m.cfg = cfg;
    m.cfg.width = std::max(cfg.width, 1);
    m.cfg.height = std::max(cfg.height, 1);
    warmHeap(static_cast<size_t>(m.cfg.width) * static_cast<size_t>(m.cfg.height) * 4);
    if (cfg.headless) {
        // Override: a normal hint loses against an SDL_VIDEODRIVER set in the environment.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    }
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, detail::vsyncWanted() ? "1" : "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, detail::touchesAsMouse() ? "1" : "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    detail::closeAudio();  // reopened below with this run's driver

    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        log(std::string("SDL_Init: ") + SDL_GetError());
        return;
    }
    if (!cfg.headless && !detail::windowSystemFound()) {
        m.noDisplay = true;
        log("no display found: neither DISPLAY nor WAYLAND_DISPLAY names one");
        return;
    }
    if (SDL_InitSubSystem(SDL_INIT_SENSOR) == 0) {
        for (int i = 0; i < SDL_NumSensors() && !m.accel; ++i)
            if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) m.accel = SDL_SensorOpen(i);
    }
#if defined(__EMSCRIPTEN__)
    IMG_Init(IMG_INIT_PNG);
#endif
    if (!TTF_WasInit()) TTF_Init();

    // Device.
    DeviceInfo& d = mutableDevice();
    d.headless = cfg.headless;
    d.screenWidth = m.cfg.width;
    d.screenHeight = m.cfg.height;
    d.fullWidth = 0;
#ifdef __ANDROID__
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0) {
        d.screenWidth = m.cfg.width = mode.w;
        d.screenHeight = m.cfg.height = mode.h;
    }
#endif
    const int top = cfg.safeTop >= 0 ? std::min(cfg.safeTop, d.screenHeight) : d.screenHeight;
    d.safeArea = RectI{0, 0, d.screenWidth, top};
    d.systemLanguage = lower(cfg.lang.empty() ? detail::platformLanguage() : cfg.lang);
    if (d.systemLanguage.size() > 2) d.systemLanguage.resize(2);
    if (d.systemLanguage.empty()) d.systemLanguage = "en";
    d.uniqueId = cfg.deviceId.empty() ? detail::platformDeviceId() : cfg.deviceId;
    d.rankingDevice = detail::platformRankingDevice();
    if (!cfg.dataDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(cfg.dataDir, ec);
        d.dataDir = cfg.dataDir;
    } else {
        d.dataDir = detail::platformDataDir();
    }
    while (d.dataDir.size() > 1 && d.dataDir.back() == '/') d.dataDir.pop_back();
    if (!cfg.assetRoot.empty()) setAssetRoot(cfg.assetRoot);

    // Window and renderer; the configured size stays the logical render size, letterboxed.
    Uint32 flags = cfg.headless || !detail::platformResizableWindow() ? 0 : SDL_WINDOW_RESIZABLE;
    m.window = SDL_CreateWindow(cfg.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                m.cfg.width, m.cfg.height, flags);
    if (!m.window) {
        log(std::string("SDL_CreateWindow: ") + SDL_GetError());
        return;
    }
    if (!cfg.headless) m.renderer = SDL_CreateRenderer(m.window, -1, SDL_RENDERER_ACCELERATED);
    SDL_RendererInfo info;
    if (m.renderer && SDL_GetRendererInfo(m.renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE)) {
        // SDL's software renderer chosen by name (SDL_RENDER_DRIVER): the platform's own may do better.
        if (SDL_Renderer* own = detail::platformSoftwareRenderer(m.window)) {
            SDL_DestroyRenderer(m.renderer);
            m.renderer = own;
        }
    }
    if (!m.renderer) m.renderer = detail::platformSoftwareRenderer(m.window);
    if (!m.renderer) m.renderer = SDL_CreateRenderer(m.window, -1, SDL_RENDERER_SOFTWARE);
    if (!m.renderer) {
        log(std::string("SDL_CreateRenderer: ") + SDL_GetError());
        return;
    }
    SDL_RenderSetLogicalSize(m.renderer, m.cfg.width, m.cfg.height);
    g_fullW = g_screenW = m.cfg.width;
    g_screenH = m.cfg.height;
    detail::setRenderer(m.renderer);
    // The mixer is opened at its first use; a failure leaves every player silent. Its library loads beside
    // the rest of the start from here, after SDL's own libraries (the loader takes one library at a time),
    // and after the start's threads are made: making a thread waits while the loader works.
    detail::startPictureWorkers();
    detail::prepareAudio();
    detail::platformStart();

    FrameClock& c = mutableClock();
    c = FrameClock{};
    c.deltaTime = cfg.fixedDt > 0 ? cfg.fixedDt : 1.0 / 60;
    mutableInput() = InputState{};
    m.ok = true;
    g_current = this;
}

Runtime::~Runtime() {
    heapWarmed();
    Impl& m = *impl_;
    if (g_current == this) g_current = nullptr;
    finishWrites();  // a save made just before quitting is on the disk when the process ends
    closeTextField();
    detail::setRenderer(nullptr);
    if (m.renderer) SDL_DestroyRenderer(m.renderer);
    if (m.window) SDL_DestroyWindow(m.window);
    if (m.accel) SDL_SensorClose(m.accel);
    detail::closeAudio();
    g_fullW = g_screenW = g_screenH = 0;
    SDL_Quit();
    if (m.cfg.headless) {
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    }
}

bool Runtime::ok() const {
    return impl_->ok;
}
bool Runtime::noDisplay() const {
    return impl_->noDisplay;
}
// An empty function switches the output back to stdout.
void Runtime::setPrintSink(std::function<void(const std::string&)> sink) {
    impl_->printSink = std::move(sink);
}
int Runtime::exitCode() const {
    return impl_->exitCode;
}

void Runtime::start(App& app) {
    heapWarmed();
    impl_->app = &app;
    impl_->lastFrameStart = SDL_GetPerformanceCounter();
    app.onCreate();
    app.onStart();
}

void Runtime::Impl::pumpEvents(InputState& in) {
    std::map<long long, bool> reported;
    SDL_Event e;
    const float h = static_cast<float>(cfg.height);
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                in.quitRequested = true;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) in.quitRequested = true;
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                if (e.key.repeat) break;
                auto k = mapKey(e.key.keysym.sym);
                if (!k) break;
                const int i = static_cast<int>(*k);
                if (e.type == SDL_KEYDOWN) {
                    in.keyPressed[i] = true;
                    if (*k == Key::F11 && !cfg.headless) {
                        fullscreen = !fullscreen;
                        SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
                    }
                } else {
                    in.keyReleased[i] = true;
                }
                break;
            }
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID && !detail::touchesAsMouse()) break;
                in.mouse = Vec2{static_cast<float>(e.motion.x), h - 1.f - static_cast<float>(e.motion.y)};
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                if (e.button.which == SDL_TOUCH_MOUSEID && !detail::touchesAsMouse()) break;
                const Vec2 pos{static_cast<float>(e.button.x), h - 1.f - static_cast<float>(e.button.y)};
                in.mouse = pos;
                const int b = mouseIndex(e.button.button);
                if (b >= 0) in.mouseButton(b, e.type == SDL_MOUSEBUTTONDOWN, pos);
                break;
            }
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                // SDL's renderer has already made the finger's place a fraction of its logical viewport
                // (clamped to its edges): logical render pixels, origin bottom-left.
                const float lx = e.tfinger.x * static_cast<float>(detail::screenWidth());
                const float ly = e.tfinger.y * h;
                const Vec2 pos{lx, h - 1.f - ly};
                const long long id = static_cast<long long>(e.tfinger.fingerId);
                reported[id] = true;
                if (e.type == SDL_FINGERMOTION) {
                    // Several moves of one finger in a frame become one report at the last place.
                    auto it = std::find_if(in.touches.rbegin(), in.touches.rend(), [id](const Touch& t) {
                        return t.id == id && (t.phase == TouchPhase::Moved || t.phase == TouchPhase::Began);
                    });
                    if (it != in.touches.rend()) {
                        it->x = pos.x;
                        it->y = pos.y;
                    } else {
                        in.touches.push_back({pos.x, pos.y, TouchPhase::Moved, id});
                    }
                    fingers[id] = pos;
                } else if (e.type == SDL_FINGERDOWN) {
                    in.touches.push_back({pos.x, pos.y, TouchPhase::Began, id});
                    fingers[id] = pos;
                } else {
                    in.touches.push_back({pos.x, pos.y, TouchPhase::Ended, id});
                    fingers.erase(id);
                }
                break;
            }
            case SDL_TEXTINPUT:
                in.typedText += e.text.text;
                break;
            case SDL_TEXTEDITING:
                setTextFieldComposition(e.edit.text);
                break;
            default:
                break;
        }
    }
    for (const auto& [id, pos] : fingers)
        if (!reported.count(id)) in.touches.push_back({pos.x, pos.y, TouchPhase::Stationary, id});
    int backspaces = 0;
    detail::platformTakeTyped(in.typedText, backspaces);
    if (backspaces > 0) in.keyPressed[static_cast<int>(Key::Backspace)] = true;
}

// Plays commands into the same input that the real events went into, so the app handles both
// alike. All commands up to a Wait, a Quit or the end of the script take effect in one frame.
void Runtime::Impl::runScript(InputState& in) {
    constexpr long long kScriptFinger = 1000001;  // one finger id for every script touch
    bool touched = false;
    // The release owed by a Tap comes one frame later: a tap on frame 5 gives Began on 5 and Ended
    // on 6. It is sent before new commands are read.
    if (tapUpPending) {
        in.touches.push_back({tapUpPos.x, tapUpPos.y, TouchPhase::Ended, kScriptFinger});
        tapUpPending = false;
        touched = true;
    }
    const long long frame = clock().frame;
    while (!scriptQuit && frame >= resumeFrame && pc < cfg.script.size()) {
        const ScriptCommand c = cfg.script[pc++];  // a copy: commands may be appended meanwhile
        const Vec2 p = app ? app->logicalToPixel(c.x, c.y) : Vec2{c.x, c.y};
        switch (c.op) {
            case ScriptOp::Wait:
                // This also ends the loop: a Wait of 3 read on frame 10 sets 13, so the next
                // command runs on frame 13. A Wait of 0 goes straight on.
                resumeFrame = frame + c.count;
                break;
            case ScriptOp::Down:
                in.touches.push_back({p.x, p.y, TouchPhase::Began, kScriptFinger});
                scriptFingerHeld = touched = true;
                scriptFingerPos = p;
                break;
            case ScriptOp::Move:
                in.touches.push_back({p.x, p.y, TouchPhase::Moved, kScriptFinger});
                scriptFingerPos = p;
                touched = true;
                break;
            case ScriptOp::Up:
                in.touches.push_back({p.x, p.y, TouchPhase::Ended, kScriptFinger});
                scriptFingerHeld = false;
                touched = true;
                break;
            case ScriptOp::Tap:
                in.touches.push_back({p.x, p.y, TouchPhase::Began, kScriptFinger});
                tapUpPending = touched = true;
                tapUpPos = p;
                break;
            case ScriptOp::MouseDown:
                // For the mouse commands count carries the button index.
                in.mouseButton(c.count, true, p);
                break;
            case ScriptOp::MouseUp:
                in.mouseButton(c.count, false, p);
                break;
            case ScriptOp::MouseMove:
                in.mouse = p;
                break;
            case ScriptOp::KeyDown:
                in.keyPressed[static_cast<int>(c.key)] = true;
                break;
            case ScriptOp::KeyUp:
                in.keyReleased[static_cast<int>(c.key)] = true;
                break;
            case ScriptOp::Tilt:
                // Uses the raw values, not p, because a tilt is no point on the screen.
                tilt = Vec3{c.x, c.y, c.z};
                break;
            case ScriptOp::Shot:
                shots.push_back(c.text);
                break;
            case ScriptOp::Print:
                // Runs before onFrame, so the line describes the app as the previous frame left
                // it.
                print(app ? app->describeState() : std::string());
                break;
            case ScriptOp::Text:
                in.typedText += c.text;
                break;
            case ScriptOp::Enter:
                in.keyPressed[static_cast<int>(Key::Return)] = true;
                break;
            case ScriptOp::Quit:
                // Stops reading commands only; step() still completes this frame before it quits.
                scriptQuit = true;
                break;
        }
    }
    // Mirrors what pumpEvents does for real fingers: a held script finger without an event of its
    // own this frame is reported as resting.
    if (scriptFingerHeld && !touched)
        in.touches.push_back({scriptFingerPos.x, scriptFingerPos.y, TouchPhase::Stationary, kScriptFinger});
}

bool Runtime::step() {
    Impl& m = *impl_;
    if (m.quit || !m.ok) return false;
    if (!m.app) return false;

    // Frame clock.
    const Uint64 now = SDL_GetPerformanceCounter();
    FrameClock& clk = mutableClock();
    if (m.cfg.fixedDt > 0) {
        // Whole microseconds: a recorded round holds exactly the steps the game ran on.
        clk.deltaTime = quantisedStep(clk.deltaTime = m.cfg.fixedDt);
    } else if (clk.frame > 0) {
        // Measured steps in tenths of a millisecond, the rest carried to the next frame so the clock
        // keeps time: a display's steps then differ by a unit or two, which a round's record keeps small.
        const double measured =
            static_cast<double>(now - m.lastFrameStart) / static_cast<double>(SDL_GetPerformanceFrequency());
        const double step = std::max(0.0, std::nearbyint((measured + m.stepCarry) * 1e4)) / 1e4;
        m.stepCarry += measured - step;
        clk.deltaTime = step;
    } else {
        clk.deltaTime = quantisedStep(clk.deltaTime);
    }
    m.lastFrameStart = now;
    clk.appTime += clk.deltaTime;

    // Input of this frame.
    InputState& in = mutableInput();
    clearFrameInput(in);
    m.pumpEvents(in);
    m.runScript(in);
    if (m.tilt) {
        in.acceleration = *m.tilt;
    } else if (m.accel) {
        float data[3] = {0, 0, 0};
        // SDL gives m/s² with gravity; the app expects g with a face-up phone reading (0, 0, -1).
        if (SDL_SensorGetData(m.accel, data, 3) == 0) {
            constexpr float kG = 9.80665f;
            in.acceleration = Vec3{-data[0] / kG, -data[1] / kG, -data[2] / kG};
        }
    } else if (!detail::platformAcceleration(in.acceleration)) {
        in.acceleration = Vec3{};
    }
    const bool quitAsked = in.quitRequested;

    // A shown interstitial takes the input: the app sees no events this frame.
    const InputState raw = in;
    detail::withholdTakenGesture(in);
    if (adOnScreen()) {
        InputState empty;
        empty.mouse = in.mouse;
        empty.acceleration = in.acceleration;
        in = empty;
    }
    m.app->onFrame();
    detail::audioFrame();
    runTasks();
    pollHttp();
    in = raw;  // the overlays read the frame's real input
    updateAds();
    updateTextField();

    detail::drawScene();
    detail::drawAds();
    detail::drawTextField();
    for (const std::string& f : m.shots)
        if (!screenshot(f)) log("shot " + f + ": " + SDL_GetError());
    m.shots.clear();
    SDL_RenderPresent(m.renderer);
    ++clk.frame;
    detail::platformFrameDone();
    // After the present, so that the first frame reaches the screen before it; not on the way out.
    if (!quitAsked && !m.scriptQuit) detail::workAhead();

    if (m.cfg.maxFps > 0) {
        const double budget = 1.0 / m.cfg.maxFps;
        const double spent = static_cast<double>(SDL_GetPerformanceCounter() - now) /
                             static_cast<double>(SDL_GetPerformanceFrequency());
        if (spent < budget) SDL_Delay(static_cast<Uint32>((budget - spent) * 1000.0));
    }

    if (quitAsked || m.scriptQuit) m.quit = true;
    if (m.cfg.frames > 0 && clk.frame >= m.cfg.frames) m.quit = true;
    if (m.cfg.headless && m.cfg.frames <= 0 && !m.cfg.script.empty() && m.scriptDone()) m.quit = true;
    return !m.quit;
}

// Gives 1 when start-up failed. Otherwise the platform drives step() through a callback, with a
// second callback that reads the app's state.
int Runtime::run(App& app) {
    if (!ok()) return 1;
    start(app);
    detail::platformRunFrames([this] { return step(); }, [&app] { return app.describeState(); });
    return impl_->exitCode;
}

bool Runtime::screenshot(const std::string& file) {
    SDL_Renderer* r = impl_->renderer;
    if (!r) return false;
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(r, &w, &h);
    SDL_Rect vp;
    SDL_RenderGetViewport(r, &vp);
    float sx = 1, sy = 1;
    SDL_RenderGetScale(r, &sx, &sy);
    w = std::min(w, static_cast<int>(vp.w * sx + 0.5f));
    h = std::min(h, static_cast<int>(vp.h * sy + 0.5f));
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return false;
    bool ok = SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGBA32, s->pixels, s->pitch) == 0;
#if defined(__EMSCRIPTEN__)
    if (ok) ok = IMG_SavePNG(s, file.c_str()) == 0;
#else
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(s->w);
    image.height = static_cast<png_uint_32>(s->h);
    image.format = PNG_FORMAT_RGBA;
    if (ok) ok = png_image_write_to_file(&image, file.c_str(), 0, s->pixels, s->pitch, nullptr) != 0;
    if (!ok) SDL_SetError("%s", image.message[0] ? image.message : "the picture was not written");
#endif
    SDL_FreeSurface(s);
    return ok;
}

Pixel Runtime::readPixel(int x, int y) {
    Pixel p;
    SDL_Renderer* r = impl_->renderer;
    if (!r || x < 0 || y < 0 || x >= detail::screenWidth() || y >= impl_->cfg.height) return p;
    // Pixels of the app's column (what screenshots show), read from the whole output.
    SDL_Rect rect{x + detail::screenColumnX(), y, 1, 1};
    SDL_RenderReadPixels(r, &rect, SDL_PIXELFORMAT_RGBA32, &p, 4);
    return p;
}

Runtime* currentRuntime() {
    return g_current;
}

void exitProcess(int code) {
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool checked = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
    constexpr bool checked = true;
#else
    constexpr bool checked = false;
#endif
#else
    constexpr bool checked = false;
#endif
#if defined(__EMSCRIPTEN__)
    (void)code;
    (void)checked;
#else
    if (checked) return;
    finishWrites();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(code);
#endif
}

bool postMouseButton(int button, bool down, int x, int y) {
    if (!g_current || button < 0 || button > 2) return false;
    static const Uint8 sdlButton[3] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    // Ties the event to the runtime's window, so that SDL converts its position to logical pixels
    // as for a real click.
    e.button.windowID = SDL_GetWindowID(g_current->impl_->window);
    // Any id other than SDL_TOUCH_MOUSEID will do; the pump may drop events that carry that one.
    e.button.which = 0;
    e.button.button = sdlButton[button];
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    // SDL returns 1 when the event was queued, 0 when a filter dropped it and a negative value on
    // failure.
    return SDL_PushEvent(&e) == 1;
}

}  // namespace engine

namespace engine {

// May be called while runScript is playing, for instance from the print sink: the loop checks the
// script's size again for each command, so additions can still run in the same frame.
void Runtime::enqueueScript(const std::vector<ScriptCommand>& commands) {
    impl_->cfg.script.insert(impl_->cfg.script.end(), commands.begin(), commands.end());
}

// The whole text is parsed before anything is appended, so a bad last line doesn't leave the
// earlier ones in the script.
bool Runtime::enqueueScript(const std::string& text) {
    std::optional<ScriptError> error;
    auto commands = parseScript(text, &error);
    if (error) return false;
    enqueueScript(commands);
    return true;
}

}  // namespace engine
