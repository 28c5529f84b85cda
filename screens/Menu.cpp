// Main menu. The screen itself comes with the screens; until then it only shows the background.
#include "screens/Menu.h"

#include "app/GlobalVar.h"

void Menu::presMenu() {}
void Menu::setLanguage() {
    GlobalVar::gStr = GlobalVar::gLangs[GlobalVar::gameData.LangN]->data();
}
void Menu::changeLanguage() {}
void Menu::mClick(int32_t, int32_t) {}
void Menu::menuTimer() {}
void Menu::playMenuMusic() {}
void Menu::setGameOrd() {}
void Menu::setGamesList() {}
