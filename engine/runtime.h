// The frame driver: SDL start-up, window and renderer, the event pump, input scripts and the frame loop.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/script.h"
#include "engine/types.h"

namespace engine {

// What the engine calls. The app is the one scene behaviour.
class App {
  public:
    virtual ~App() = default;
    virtual void onCreate() {}
    virtual void onStart() = 0;
    virtual void onFrame() = 0;
    // One line "key=value ..." for the script command `print`.
    virtual std::string describeState() { return {}; }
    // Maps a logical point of the app to screen pixels (origin bottom-left) for scripts.
    virtual Vec2 logicalToPixel(float x, float y) { return {x, y}; }
};

struct RunConfig {
    bool headless = false;
    int width = 450, height = 975;  // screen (headless: simulated device) in pixels
    int safeTop = -1;               // top of the safe area in pixels from the bottom; -1: whole screen
    std::string lang;               // simulated system language; empty: the platform's
    std::string deviceId;           // simulated device identifier; empty: the platform's (none on desktop)
    std::string dataDir;            // empty: the platform's persistent directory
    std::string assetRoot;
    double fixedDt = 0;     // > 0: every frame lasts exactly this long on the app clock
    long long frames = -1;  // > 0: quit after this many frames
    std::vector<ScriptCommand> script;
    int maxFps = 0;  // 0: uncapped
    std::string title = "Vomble";
};

// Owns SDL for its lifetime. run() drives frames until quit; tests may instead call start() and step().
class Runtime {
  public:
    explicit Runtime(const RunConfig& cfg);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // False when SDL or the window could not start (the reason is logged).
    bool ok() const;
    // Whether it failed because no window system was found (a windowed run only).
    bool noDisplay() const;

    void start(App& app);  // onCreate, onStart
    bool step();           // one frame; false once the app should quit
    int run(App& app);     // start, then frames until quit; the process exit code

    // Script output (`print` lines) goes to stdout unless redirected.
    void setPrintSink(std::function<void(const std::string&)> sink);
    int exitCode() const;

    // Saves the last drawn frame as PNG; false on failure.
    bool screenshot(const std::string& file);
    // Reads one pixel of the last drawn frame (x, y from the TOP-left), for tests.
    Pixel readPixel(int x, int y);

    // Appends commands to the script being played, as if they were its next lines (bots in tests).
    void enqueueScript(const std::vector<ScriptCommand>& commands);
    // Parses and appends script text; false (and nothing appended) when a line is malformed.
    bool enqueueScript(const std::string& text);

    struct Impl;

  private:
    friend bool postMouseButton(int, bool, int, int);
    std::unique_ptr<Impl> impl_;
};

// The running instance, or null.
Runtime* currentRuntime();

// Ends the process with `code` once what was saved is on the disk and the output is flushed. Threads,
// the window, the audio device and the heap are left to the system: undoing them one by one costs
// tens of milliseconds at every exit (closing the audio device alone waits for its thread's next
// buffer). A build with sanitizers returns instead, so that the ordinary teardown runs and the leak
// check still sees every allocation; so does the browser, whose page never exits.
void exitProcess(int code);

// Puts a mouse button press or release into the platform's event queue, as the window system delivers
// one (button 0 left, 1 right, 2 middle; x, y in window pixels from the top-left); the next frame's
// event pump reads it. For tests of the real input path. False without a running instance.
bool postMouseButton(int button, bool down, int x, int y);

}  // namespace engine
