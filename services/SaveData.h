// Where the save file lives: its name and the directory read when the persistent one has no valid file.
#pragma once

#include <string>

struct SaveData {
    static constexpr const char* fileName = "game.dat";
    static constexpr size_t fileSize = 561;
    static std::string fallbackDir;  // the device's private files directory; tests point it elsewhere
};
