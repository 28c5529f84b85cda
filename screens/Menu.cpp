// The main menu: title, the nine game icons, sound and music switches, the language selector (shared with
// the game menu), the nickname line, the idea lines and the promoted game.
#include "screens/Menu.h"

#include <algorithm>

#include "display/GO.h"
#include "display/MathUtil.h"
#include "engine/device.h"
#include "machine/Game.h"
#include "state/Basic.h"
#include "state/GlobalVar.h"

namespace {

using G = GlobalVar;

// Lays out the main menu, answers its taps and blink timer, and runs the language selector that
// the game menu shows too. presMenu places the objects and leaves the language part to
// setLanguage, which picks the selector's place from newgSt and then refreshes the texts on
// screen. A tap on an icon becomes a game number through gameOrd, so setGameOrd has to fill that
// table before mClick reads it. State is shared through GlobalVar.
constexpr uint32_t kMenuBg = 0x0088FFFF;
constexpr int32_t kSoundGuardMs = 1200;  // Back of the other screens lies on the sound switch

bool hasNick() {
    return G::gameData.nick[0] != 0;
}

std::string nickText() {
    return Basic::BytesToString(G::gameData.nick.data(), G::gameData.nick.size());
}

bool hit(const GO* o, int32_t x, int32_t y, float dw, float dh) {
    return o && o->isOver(static_cast<float>(x), static_cast<float>(y), dw, dh);
}

// The table index of the current language; a value no table has falls back to English.
int32_t langIndex() {
    // The bound is tested first because it guards the access to gLangs; a null table within the
    // bound also falls back.
    const int32_t n = G::gameData.LangN;
    return n < G::gLangQ && G::gLangs[n] ? n : G::gLangDefault;
}

}  // namespace

// ---- presentation ----

void Menu::presMenu() {
    GO::setGroupVisible(Basic::GROUP_MENU, true);
    GO::setBgColor(kMenuBg);
    Basic::bgGradient(0, 170, 255, 0, 136, 255);

    G::txtTitle->setText("Vomble");
    G::txtTitle->setColor(Basic::C_WHITE);

    G::btMusic->setImage(G::btMusicImg + G::musicOn, 48, 48);
    G::btMusic->setPosition(40, 40);
    G::btSound->setImage(G::btSoundImg + G::soundOn, 48, 48);
    G::btSound->setPosition(G::GameWidth - 40, 40);

    G::txtNick->setText(hasNick() ? nickText() : G::gStr[STR::ENTERNICK]);

    setGamesList();
    setLanguage();
    playMenuMusic();

    // Uses the y that setLanguage has just given btLang, so this block must stay below that call.
    G::btZeph->setPosition(G::GameWidth * 3 / 4, G::btLang->y + 4);
    const float half = static_cast<float>(G::btZeph->h / 2);
    G::lblZeph[0]->setPosition(G::btZeph->x, G::btZeph->y - half - 15);
    G::lblZeph[0]->setText("Download");
    G::lblZeph[1]->setPosition(G::btZeph->x, G::btZeph->y + half + 15);
    G::lblZeph[1]->setText("New Game");
    // These blink in after half a second; rendered now, their first showing is no slower than the rest.
    G::lblZeph[0]->renderAhead();
    G::lblZeph[1]->renderAhead();
    G::txtNick->renderAhead();
}

// FIRST_GAME leads the list; the other games, numbered 1 to LISTV, follow in a fresh order.
void Menu::setGameOrd() {
    auto& ord = G::gameOrd;
    ord.assign(static_cast<size_t>(G::LISTV) + 1, 0);
    ord[1] = FIRST_GAME;
    for (int p = 2; p <= G::LISTV; ++p) {
        int32_t g;
        do g = Basic::RandI(1, G::LISTV);
        while (std::find(ord.begin() + 1, ord.begin() + p, g) != ord.begin() + p);
        ord[p] = g;
    }
}

void Menu::setGamesList() {
    const int32_t half = G::LGame[0]->w / 2;
    for (int i = 0; i < G::LISTV; ++i) {
        G::LGame[i]->setPosition(static_cast<float>((i % 5) * 96 + half + 8),
                                 static_cast<float>((i / 5) * 96 + 176));
        G::LGame[i]->setVisible(true);
    }
}

// ---- language ----

void Menu::setLanguage() {
    const bool gameMenu = G::newgSt == Basic::GS_GAMENU;
    int32_t x, y;
    if (gameMenu) {
        x = MathUtil::round(G::lblPBest->x);
        y = MathUtil::round(G::btRank->y);
    } else {
        x = MathUtil::round(G::GameWidth * 0.25f);
        y = MathUtil::round((G::LGame[5]->y + static_cast<float>(G::LGame[5]->h / 2) + G::txtIdea[0]->y - 8) *
                            0.5f);
    }
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y);

    G::btLangBox->clearDraw();
    const uint32_t box = GO::getBgColorBright() < 0.5f ? Basic::F_PWHITE(0.5f) : Basic::F_PBLACK(0.5f);
    G::btLangBox->drawSolidRect(fx - 45, fy - 31, fx + 45, fy + 31, box, GO::SHOW);
    G::btLang->setPosition(fx, fy, GO::SHOW);
    G::lblLang->setPosition(fx, fy + 28 + 17, GO::SHOW);

    const int32_t lang = langIndex();
    G::gStr = G::gLangs[lang]->table.data();
    engine::setInterfaceLanguage(G::gLangs[lang]->code);
    G::btLang->setImage(G::langImg[lang], 84, 56);
    G::lblLang->setText(G::gLangs[lang]->name);

    if (G::newgSt == Basic::GS_MENU) {
        G::lblLang->setColor(Basic::C_WHITE);
        if (!hasNick()) G::txtNick->setText(G::gStr[STR::ENTERNICK]);
        for (int k = 0; k < 3; ++k) G::txtIdea[k]->setText(G::gStr[STR::SENDIDEA0 + k]);
    } else if (gameMenu) {
        G::lblLang->setColor(catalog::game(G::gameN).text);
        Game::setHelpMessages();
        G::lblPBest->setText(G::gStr[STR::LOCALBEST]);
        if (G::lblWBest->isVisible()) Game::showHighScores(G::gameN);
    }
}

void Menu::changeLanguage() {
    Basic::soundPlay(G::but1Snd, 0.7, 0);
    auto& lang = G::gameData.LangN;
    do {
        lang = static_cast<uint8_t>(lang + 1);
        if (lang >= G::gLangQ) lang = 0;
    } while (!G::gLangs[lang] || G::gLangs[lang]->table[0].empty());
    Basic::saveData();
    setLanguage();
}

// ---- input and timer ----

void Menu::mClick(int32_t x, int32_t y) {
    if (G::gameSt != Basic::GS_MENU) return;
    if (hit(G::btSound, x, y, 10, 10)) {
        if (G::_timeMs - G::timeSt >= kSoundGuardMs) {
            G::soundOn = 1 - G::soundOn;
            G::btSound->setImage(G::btSoundImg + G::soundOn);
        }
        return;
    }
    if (hit(G::btMusic, x, y, 10, 10)) {
        G::musicOn = 1 - G::musicOn;
        G::btMusic->setImage(G::btMusicImg + G::musicOn);
        playMenuMusic();
        return;
    }
    if (hit(G::txtNick, x, y, 0, 10)) {
        Game::setGameSt(Basic::GS_NICK);
        return;
    }
    for (int i = 0; i < G::LISTV; ++i) {
        if (!hit(G::LGame[i], x, y, 5, 5)) continue;
        G::gameP = i + 1;
        G::gameN = G::gameOrd[i + 1];
        Game::gameOn();
        Game::setGameSt(Basic::GS_GAMENU);
        return;
    }
    if (hit(G::btZeph, x, y, 5, 5) && !engine::openURL(G::zephorbitURL))
        engine::log("cannot open " + G::zephorbitURL);
}

// A finger on a game's icon: the release that picks it comes a few frames later, and the frame that shows
// its game menu would otherwise render its help lines too.
void Menu::mPress(int32_t x, int32_t y) {
    if (G::gameSt != Basic::GS_MENU) return;
    for (int i = 0; i < 9; ++i)
        if (hit(G::LGame[i], x, y, 5, 5)) {
            Game::prepareHelp(G::gameOrd[i + 1]);
            return;
        }
}

void Menu::menuTimer() {
    if (G::gameSt != Basic::GS_MENU) return;
    // True in the later half of each second: 1700 ms leaves 700 and shows the lines, 2200 ms
    // leaves 200 and hides them.
    const bool second = G::_timeMs % 1000 >= 500;
    if (!hasNick()) G::txtNick->setVisible(second);
    G::lblZeph[0]->setVisible(second);
    G::lblZeph[1]->setVisible(second);
}

void Menu::playMenuMusic() {
    if (G::musicOn == 1)
        Basic::musicPlay(G::menuMusic, 0.1, true, 0);
    else
        Basic::musicStop(0);
}
