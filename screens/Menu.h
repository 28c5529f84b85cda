// Menu: the main menu with the game grid, the sound, music and language switches and the promoted game.
#pragma once

#include <cstdint>

struct Menu {
    static constexpr int32_t FIRST_GAME = 6;  // "Dizov Azoz" leads the game list

    static void presMenu();
    static void setLanguage();
    static void changeLanguage();
    static void mClick(int32_t x, int32_t y);
    static void mPress(int32_t x, int32_t y);
    static void menuTimer();
    static void playMenuMusic();
    static void setGameOrd();
    static void setGamesList();
};
