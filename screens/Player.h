// Player: the nickname entry over the engine's text-input field.
#pragma once

#include <cstdint>
#include <string>

struct Player {
    static void setPlayer(int32_t gs);
    static void setPNick();
    static void EndEdit(const std::string& input);
    static void finishPlayer();
};
