// The browser side of the platform layer: frames on the animation frame, the language and a stored
// device id from the page, tilt from DeviceMotion (with the permission iOS asks for on the first tap),
// sound unlocked by the first gesture, pause while the page is hidden, and the data directory copied to
// IndexedDB after every change.
#include <SDL.h>
#include <SDL_mixer.h>
#include <dirent.h>
#include <emscripten.h>
#include <emscripten/html5.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <map>
#include <string>

#include "engine/device.h"
#include "engine/platform.h"

// ---- page side ----

// The page (vomble-page.js) mounts the data directory before main() and tells whether it persists.
EM_JS(int, vomble_web_storage_persists, (),
      { return (Module.vomble && Module.vomble.storagePersists) ? 1 : 0; });

EM_JS(char*, vomble_web_language, (), {
    var lang = (navigator.languages && navigator.languages[0]) || navigator.language || "en";
    return stringToNewUTF8(String(lang));
});

// A random id kept in localStorage; a fresh one per page load where storage is blocked.
EM_JS(char*, vomble_web_device_id, (), {
    var id = null;
    try {
        id = window.localStorage.getItem("vomble.deviceId");
    } catch (e) {
    }
    if (!id || ! / ^[0 - 9a - f] {
          32
        } $ /.test(id)) {
        var bytes = new Uint8Array(16);
        crypto.getRandomValues(bytes);
        id = Array.prototype.map
                 .call(
                     bytes, function(b) { return (b + 0x100).toString(16).slice(1); })
                 .join("");
        try {
            window.localStorage.setItem("vomble.deviceId", id);
        } catch (e) {
        }
    }
    return stringToNewUTF8(id);
});

// Gestures: the first one resumes the audio context (browsers start it suspended) and, where the page
// must ask (iOS Safari), asks for the motion sensors. Both only work inside a user gesture.
EM_JS(void, vomble_web_install_gestures, (), {
    var done = false;
    function unlock() {
        var sdl = Module.SDL2;
        if (sdl&& sdl.audioContext&& sdl.audioContext.state != = "running") {
            sdl.audioContext.resume();
            // iOS only starts output once a sound was started inside the gesture.
            try {
                var src = sdl.audioContext.createBufferSource();
                src.buffer = sdl.audioContext.createBuffer(1, 1, 22050);
                src.connect(sdl.audioContext.destination);
                src.start(0);
            } catch (e) {
            }
        }
        if (!done&& typeof DeviceMotionEvent != = "undefined" && typeof DeviceMotionEvent.requestPermission ==
            = "function") {
            done = true;
            DeviceMotionEvent.requestPermission().catch(function(){});
        }
    }
    [ "touchend", "pointerup", "click", "keydown" ].forEach(
        function(type) { window.addEventListener(type, unlock, {capture : true, passive : true}); });
});

// iOS Safari reports accelerationIncludingGravity with the opposite sign of the W3C definition that
// Chrome and Firefox follow.
EM_JS(int, vomble_web_motion_inverted, (), {
    return / iPad | iPhone | iPod /.test(navigator.userAgent) ||
                   (navigator.platform == = "MacIntel" && navigator.maxTouchPoints > 1)
               ? 1
               : 0;
});

EM_JS(void, vomble_web_sync_storage, (), {
    if (Module.vomble && Module.vomble.persist) Module.vomble.persist();
});

EM_JS(void, vomble_web_first_frame, (), {
    if (Module.vomble && Module.vomble.frame) Module.vomble.frame();
});

EM_JS(void, vomble_web_ended, (int code), {
    if (Module.vomble && Module.vomble.ended) Module.vomble.ended(code);
});

// The libc of this emscripten has getentropy() but no getrandom(); both read crypto.getRandomValues.
extern "C" ssize_t getrandom(void* buf, size_t len, unsigned) {
    size_t done = 0;
    while (done < len) {
        const size_t n = len - done < 256 ? len - done : 256;
        if (getentropy(static_cast<char*>(buf) + done, n) != 0) return done ? static_cast<ssize_t>(done) : -1;
        done += n;
    }
    return static_cast<ssize_t>(done);
}

namespace engine::detail {

namespace {

bool g_motionSeen = false;
Vec3 g_motion;
bool g_motionInverted = false;
std::function<bool()> g_step;
std::function<std::string()> g_describe;
bool g_hidden = false;

EM_BOOL onMotion(int, const EmscriptenDeviceMotionEvent* e, void*) {
    if (!(e->supportedFields & EMSCRIPTEN_DEVICE_MOTION_EVENT_SUPPORTS_ACCELERATION_INCLUDING_GRAVITY))
        return EM_FALSE;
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

void frame() {
    if (g_step && g_step()) return;
    emscripten_cancel_main_loop();
    g_step = nullptr;
    vomble_web_ended(0);
}

// Files of the data directory with their change stamps, to see after a frame whether a save happened.
using Stamps = std::map<std::string, std::pair<long long, long long>>;
Stamps g_stamps;
bool g_stampsTaken = false;

Stamps takeStamps(const std::string& dir) {
    Stamps s;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            struct stat st {};
            if (stat((dir + "/" + name).c_str(), &st) == 0)
                s[name] = {static_cast<long long>(st.st_ino),
                           static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
        }
        closedir(d);
    }
    return s;
}

}  // namespace

void platformStart() {
    g_motionInverted = vomble_web_motion_inverted() != 0;
    emscripten_set_devicemotion_callback(nullptr, EM_FALSE, onMotion);
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, onVisibility);
    vomble_web_install_gestures();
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

bool platformResizableWindow() {
    return false;
}

bool platformAcceleration(Vec3& out) {
    if (!g_motionSeen) return false;
    out = g_motion;
    return true;
}

void platformFrameDone() {
    static bool first = true;
    if (first) {
        first = false;
        vomble_web_first_frame();
    }
    if (!vomble_web_storage_persists()) return;
    const std::string& dir = device().dataDir;
    if (dir.empty()) return;
    Stamps now = takeStamps(dir);
    if (!g_stampsTaken) {
        g_stampsTaken = true;
        g_stamps = std::move(now);
        return;
    }
    if (now == g_stamps) return;
    g_stamps = std::move(now);
    vomble_web_sync_storage();
}

void platformRunFrames(std::function<bool()> step, std::function<std::string()> describe) {
    g_step = std::move(step);
    g_describe = std::move(describe);
    // Unwinds to the browser; main()'s stack stays in place for the frames that follow.
    emscripten_set_main_loop(frame, 0, 1);
}

}  // namespace engine::detail

// The state line of `print`, for the page (window.vombleState() in tests and by hand in the console).
extern "C" EMSCRIPTEN_KEEPALIVE const char* vomble_web_state() {
    static std::string line;
    line = engine::detail::g_describe ? engine::detail::g_describe() : std::string();
    return line.c_str();
}
