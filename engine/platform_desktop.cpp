// The desktop (and Android) side of the platform layer: SDL's own locale and preference path, a plain
// frame loop.
#include <SDL.h>

#include <cstring>

#include "engine/platform.h"

namespace engine::detail {

void platformStart() {}

std::string platformLanguage() {
    std::string lang = "en";
    if (SDL_Locale* locales = SDL_GetPreferredLocales()) {
        if (locales[0].language && std::strlen(locales[0].language) >= 2) lang.assign(locales[0].language, 2);
        SDL_free(locales);
    }
    return lang;
}

std::string platformDataDir() {
    std::string dir;
    if (char* p = SDL_GetPrefPath("vomble", "vomble")) {
        dir = p;
        SDL_free(p);
    }
    return dir;
}

std::string platformDeviceId() {
    return {};
}

// The desktop build is the Android client's twin.
int platformRankingDevice() {
    return 0;
}

bool platformResizableWindow() {
    return true;
}

void platformInterfaceLanguage(const std::string&) {}

void platformBackground(uint32_t) {}

bool platformAcceleration(Vec3&) {
    return false;
}

void platformTextInput(bool, const RectI&) {}

void platformTakeTyped(std::string&, int&) {}

void platformFrameDone() {}

SDL_Renderer* platformSoftwareRenderer(SDL_Window*) {
    return nullptr;
}

SDL_Surface* platformScreenSurface() {
    return nullptr;
}

bool platformClear(SDL_Renderer*, uint8_t, uint8_t, uint8_t, uint8_t) {
    return false;
}

void platformRunFrames(std::function<bool()> step, std::function<std::string()>) {
    while (step()) {
    }
}

}  // namespace engine::detail
