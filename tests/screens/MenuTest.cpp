// The main menu in the booted app: list order and layout, switches, language selector, nickname line,
// blinking captions and the promoted game.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/MathUtil.h"
#include "games/GameTable.h"
#include "screens/Menu.h"
#include "support/AppRun.h"

namespace {

using G = GlobalVar;

// An object without a label yields a marker string, so a text check on it fails with a readable
// message instead of dereferencing null.
std::string text(const GO* g) {
    return g->label ? g->label->text() : "<no label>";
}

// Compares the sprite in use with the one stored in GO::jsImage at that index; an object without a
// sprite renderer counts as not showing it.
bool shows(const GO* g, int32_t img) {
    return g->sprRend && g->sprRend->sprite == GO::jsImage[img];
}

// The pending save must be finished before the file is read, or the old bytes could come back. The
// language is the last of the 561 bytes. A missing file or one of another size gives 255, which
// matches no language number the tests expect.
uint8_t savedLanguage(const AppRun& app) {
    engine::finishWrites();
    std::ifstream in(std::filesystem::path(app.dataDir()) / "game.dat", std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return b.size() == 561 ? static_cast<uint8_t>(b[560]) : 255;
}

class MenuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        app = std::make_unique<AppRun>();
        app->frames(2);
    }
    // Frames until the app clock is `ms` since the main menu was entered.
    void until(int32_t ms) {
        while (G::_timeMs - G::timeSt < ms) app->frames(1);
    }
    std::unique_ptr<AppRun> app;
};

}  // namespace

TEST_F(MenuTest, GameSixLeadsAndEveryOtherGameAppearsOnce) {
    // Only the first two places are fixed. The rest may come in a different order on each call, so
    // the check is repeated and the list is sorted before it is compared.
    for (int run = 0; run < 20; ++run) {
        Menu::setGameOrd();
        EXPECT_EQ(G::gameOrd[0], 0);
        EXPECT_EQ(G::gameOrd[1], 6);
        // Place 0 is skipped because it holds no game. Sorting keeps duplicates, so a game listed
        // twice fails as surely as one left out.
        std::vector<int32_t> rest(G::gameOrd.begin() + 1, G::gameOrd.end());
        std::sort(rest.begin(), rest.end());
        // A place for each game with code, none for "Diroza Zoviv".
        EXPECT_EQ(rest, GameTable::numbersWithCode());
    }
}

TEST_F(MenuTest, ScreenLayout) {
    // Five columns 96 units apart starting at 48, then a second row of four: icon 7 is in column
    // 2, so its x is 48 + 2 * 96 = 240.
    const float xs[9] = {48, 144, 240, 336, 432, 48, 144, 240, 336};
    for (int i = 0; i < 9; ++i) {
        EXPECT_FLOAT_EQ(G::LGame[i]->x, xs[i]) << i;
        EXPECT_FLOAT_EQ(G::LGame[i]->y, i < 5 ? 176 : 272) << i;
        EXPECT_TRUE(G::LGame[i]->isVisible()) << i;
    }
    EXPECT_EQ(text(G::txtTitle), "Vomble");
    EXPECT_EQ(GO::bgColor, 0x0088FFFFu);
    EXPECT_TRUE(G::bgDraw->isVisible());
    // The image after the base index is the "on" look and the base index itself is "off", for both
    // switches.
    EXPECT_TRUE(shows(G::btMusic, G::btMusicImg + 1));
    EXPECT_TRUE(shows(G::btSound, G::btSoundImg + 1));
    EXPECT_FLOAT_EQ(G::btMusic->x, 40);
    EXPECT_FLOAT_EQ(G::btSound->x, 440);
    // Selector half-way between the second icon row and the first idea line.
    const float ideaY = G::GameHeight * 0.5f + 140;
    EXPECT_FLOAT_EQ(G::txtIdea[0]->y, ideaY);
    EXPECT_FLOAT_EQ(G::btLang->x, 120);
    // With a height of 1000 units, ideaY would be 640 and the selector would sit at (312 + 632) /
    // 2 = 472.
    EXPECT_FLOAT_EQ(G::btLang->y, static_cast<float>(MathUtil::round((272 + 40 + ideaY - 8) * 0.5f)));
    EXPECT_FLOAT_EQ(G::lblLang->y, G::btLang->y + 45);
    EXPECT_FLOAT_EQ(G::btZeph->x, 360);
    EXPECT_FLOAT_EQ(G::btZeph->y, G::btLang->y + 4);
    EXPECT_FLOAT_EQ(G::lblZeph[0]->y, G::btZeph->y - 55);
    EXPECT_FLOAT_EQ(G::lblZeph[1]->y, G::btZeph->y + 55);
    EXPECT_EQ(text(G::lblZeph[0]), "Download");
    EXPECT_EQ(text(G::lblZeph[1]), "New Game");
    EXPECT_TRUE(G::audios[0]->isPlaying());  // the menu music
}

TEST_F(MenuTest, FlagCyclesSavesAndRetranslatesAtOnce) {
    // Eight taps for seven languages: the list wraps from 6 to 0, passes English (1) and goes one
    // further, so a wrong wrap can't go unnoticed.
    const int expected[8] = {2, 3, 4, 5, 6, 0, 1, 2};  // from English
    for (int lang : expected) {
        app->tap(G::btLang->x, G::btLang->y);
        EXPECT_EQ(G::gameData.LangN, lang);
        EXPECT_EQ(savedLanguage(*app), lang);
        const TextTable& t = G::gLangs[lang]->table;
        // This compares addresses, not contents: gStr must point into the table of the new
        // language itself.
        EXPECT_EQ(G::gStr, t.data());
        EXPECT_EQ(text(G::txtNick), t[STR::ENTERNICK]);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(text(G::txtIdea[k]), t[STR::SENDIDEA0 + k]);
        EXPECT_EQ(text(G::lblLang), G::gLangs[lang]->name);
        EXPECT_TRUE(shows(G::btLang, G::langImg[lang]));
    }
}

TEST_F(MenuTest, ANicknameStaysWhenTheLanguageChanges) {
    const std::string nick = "Bob";
    std::copy(nick.begin(), nick.end(), G::gameData.nick.begin());
    Game::setGameSt(Basic::GS_MENU);
    app->tap(G::btLang->x, G::btLang->y);
    EXPECT_EQ(text(G::txtNick), "Bob");
}

TEST_F(MenuTest, SoundSwitchIgnoresTapsForTheFirst1200Ms) {
    // Entering the menu again restarts the time that the guard is measured from, so both taps
    // below fall within it.
    Game::setGameSt(Basic::GS_MENU);
    app->tap(G::btSound->x, G::btSound->y);
    app->tap(G::btMusic->x, G::btMusic->y);  // the music switch has no guard
    EXPECT_EQ(G::soundOn, 1);
    EXPECT_EQ(G::musicOn, 0);
    // The base image is back and the music has stopped, which shows that taps do arrive at this
    // moment and that the sound switch alone ignored its own.
    EXPECT_TRUE(shows(G::btMusic, G::btMusicImg));
    EXPECT_FALSE(G::audios[0]->isPlaying());

    until(1200);
    app->tap(G::btSound->x, G::btSound->y);
    EXPECT_EQ(G::soundOn, 0);
    EXPECT_TRUE(shows(G::btSound, G::btSoundImg));
    EXPECT_FLOAT_EQ(G::btSound->width, 48);
    app->tap(G::btMusic->x, G::btMusic->y);
    EXPECT_EQ(G::musicOn, 1);
    EXPECT_TRUE(G::audios[0]->isPlaying());
}

TEST_F(MenuTest, PromptAndCaptionsBlinkInTheSecondHalfOfEachSecond) {
    // The expected state comes from the app clock, not from a frame count: at 1730 ms the
    // remainder is 730 and the texts show, at 2100 ms it is 100 and they are hidden.
    for (int f = 0; f < 60; ++f) {
        app->frames(1);
        const bool second = G::_timeMs % 1000 >= 500;
        EXPECT_EQ(G::txtNick->isVisible(), second) << G::_timeMs;
        EXPECT_EQ(G::lblZeph[0]->isVisible(), second) << G::_timeMs;
        EXPECT_EQ(G::lblZeph[1]->isVisible(), second) << G::_timeMs;
    }
    // One non-zero first byte is enough to count as a nickname. After the menu is entered again
    // the line must stay visible in both halves of the second.
    G::gameData.nick[0] = 'Z';
    Game::setGameSt(Basic::GS_MENU);
    for (int f = 0; f < 60; ++f) {
        app->frames(1);
        EXPECT_TRUE(G::txtNick->isVisible()) << G::_timeMs;
    }
}

TEST_F(MenuTest, IconsOpenTheirGameMenu) {
    // The first icon, the last of the upper row and the last of the lower row, so both rows and
    // their ends are covered.
    for (int i : {0, 4, 8}) {
        app->tap(G::LGame[i]->x, G::LGame[i]->y);
        EXPECT_EQ(G::gameSt, Basic::GS_GAMENU) << i;
        // gameP is the place in the list counted from 1, while gameN is the number of the game
        // found at that place. Back in the main menu gameN is 0, meaning no game is chosen.
        EXPECT_EQ(G::gameP, i + 1);
        EXPECT_EQ(G::gameN, G::gameOrd[i + 1]);
        app->tap(G::btBack->x, G::btBack->y);
        EXPECT_EQ(G::gameSt, Basic::GS_MENU);
        EXPECT_EQ(G::gameN, 0);
    }
}

TEST_F(MenuTest, NicknameLineOpensTheNicknameScreen) {
    app->tap(G::txtNick->x, G::txtNick->y);
    EXPECT_EQ(G::gameSt, Basic::GS_NICK);
}

// Where the platform cannot open the store link (here: no link at all), the tap is logged and ignored.
// A real link is not tapped here: on a desktop it would open a browser.
TEST_F(MenuTest, APromotedGameLinkThePlatformCannotOpenIsLoggedAndIgnored) {
    std::vector<std::string> lines;
    // The sink holds a reference to the local vector, so it is removed before the test ends; a
    // later log line would otherwise write to a destroyed object.
    engine::setLogSink([&](const std::string& l) { lines.push_back(l); });
    G::zephorbitURL.clear();
    app->tap(G::btZeph->x, G::btZeph->y);
    engine::setLogSink(nullptr);
    EXPECT_EQ(G::gameSt, Basic::GS_MENU);
    EXPECT_EQ(G::gameN, 0);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "cannot open "), 1);
}
