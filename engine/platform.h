// What differs between the desktop and the browser: one implementation of these per platform, chosen by
// the build (platform_desktop.cpp or platform_web.cpp), so the frame driver stays the same for both.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/types.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Window;

namespace engine::detail {

// Called once SDL's video is up: the browser registers its sensor, visibility and gesture listeners.
void platformStart();
// Language code of the system (at least two letters, any case).
std::string platformLanguage();
// Persistent directory for the app's files; empty when the platform has none.
std::string platformDataDir();
// A stable identifier of this installation; empty when the platform has none.
std::string platformDeviceId();
// The device code the world ranking shows for this platform (0 Android, 1 iPhone, 2 the web).
int platformRankingDevice();
// Whether the window may be resized by the user (the browser keeps the canvas size and scales it).
bool platformResizableWindow();
// Acceleration in g from a platform sensor outside SDL; false when there is none.
bool platformAcceleration(Vec3& out);
// The text field opened (rect in render pixels from the top-left) or closed: the browser puts a hidden
// input there, so that a phone shows its keyboard and any input method can type.
void platformTextInput(bool open, const RectI& rect);
// Text typed and Backspace presses that came from outside SDL since the last call.
void platformTakeTyped(std::string& text, int& backspaces);
// The language the app now shows (ISO 639-1): the browser names it on the page for screen readers and
// for its own texts.
void platformInterfaceLanguage(const std::string& code);
// The colour the frame is cleared with changed (0xRRGGBB): the browser paints the page around the canvas.
void platformBackground(uint32_t rgb);
// After every frame's present: the browser hands a frame drawn by platformSoftwareRenderer to the canvas
// and copies changed files of the data directory to its storage.
void platformFrameDone();
// Where SDL would draw with its software renderer: one of the platform's own, or null for SDL's. The
// page's: SDL's draws into a surface of the canvas's byte order, onto which every blit of the engine's
// ARGB textures swaps channels pixel by pixel, and then copies the whole surface in JavaScript; this
// one draws into a surface of the desktop's format (the blits' fast paths) and hands only the rows
// that changed to the canvas.
SDL_Renderer* platformSoftwareRenderer(SDL_Window* window);
// The surface that renderer draws into (null without one).
SDL_Surface* platformScreenSurface();
// Paints the whole output of renderer r one colour, as SDL_RenderClear would: the page's fills its screen
// in one native call where SDL's wasm fill goes a pixel at a time. False where SDL must clear.
bool platformClear(SDL_Renderer* r, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
// Runs step() once per frame until it returns false. On the desktop this returns when the run ends;
// in the browser it does not return (main()'s stack stays) and the animation frames drive step().
// describe() gives the state line of the script command `print`; the page may ask for it too.
void platformRunFrames(std::function<bool()> step, std::function<std::string()> describe);

}  // namespace engine::detail
