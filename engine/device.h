// Device information, clocks and the debug log.
#pragma once

#include <functional>
#include <string>

#include "engine/types.h"

namespace engine {

struct DeviceInfo {
    int screenWidth = 450, screenHeight = 975;  // pixels: the app's column of the screen (useScreenColumn)
    int fullWidth = 0;                          // the whole screen's width when wider than the column
    RectI safeArea{0, 0, 450, 975};             // pixels, origin bottom-left
    std::string uniqueId;                       // empty: the platform has none
    std::string systemLanguage = "en";          // ISO 639-1 code, lower case
    std::string dataDir;                        // persistent, ends without '/'
    int rankingDevice = 0;                      // the world ranking's device code: 0 Android, 1 iPhone, 2 web
    bool headless = false;
};

const DeviceInfo& device();
DeviceInfo& mutableDevice();  // frame driver and tests

// The width of the whole screen in pixels (the window, or the page's canvas).
int fullScreenWidth();
// The app draws in a centred column `width` pixels wide of the whole screen (all of it by default); either
// side shows the clear colour, and touches there land on the column's edge. device().screenWidth and
// the safe area follow the column.
void useScreenColumn(int width);

// The language the app shows now (ISO 639-1), for the platform's own texts and screen readers.
void setInterfaceLanguage(const std::string& code);

// Opens a URL with the platform; false when it cannot.
bool openURL(const std::string& url);

// The debug log (stderr / platform log). Tests may add a sink that sees every line.
void log(const std::string& line);
void setLogSink(std::function<void(const std::string&)> sink);

// Gives the memory the program freed back to the system where the platform keeps it (glibc's heap):
// called when a screen that held much of it has gone, so that the resident size does not creep up with
// play.
void releaseUnusedMemory();

// Frame clock. With a fixed frame duration every frame lasts exactly that long on the app clock,
// so runs are reproducible; otherwise the real duration of the previous frame.
struct FrameClock {
    double deltaTime = 0.02;  // seconds, the previous frame
    double appTime = 0.0;     // seconds since start on the app clock
    long long frame = 0;      // frames completed
};
const FrameClock& clock();
FrameClock& mutableClock();  // frame driver and tests

// Platform frame settings asked for by the app at creation.
void setTargetFrameRate(int fps);
void setVSync(bool on);
void setTouchesAsMouse(bool on);

}  // namespace engine
