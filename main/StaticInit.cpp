// The static initialisation of the whole app: GlobalVar's first values, those of every other class with
// statics, and the wiring of the layers above the state machine into it. It sits above every layer
// because it reaches all of them; start-up runs it once, tests again before each case.
#include "ads/Ads.h"
#include "display/GO.h"
#include "games/GameTable.h"
#include "machine/Game.h"
#include "main/mainScript.h"
#include "screens/Menu.h"
#include "screens/Player.h"
#include "screens/Rank.h"
#include "services/Rounds.h"
#include "state/GlobalVar.h"
#include "state/Settings.h"
#include "state/Texts.h"

void GlobalVar::init() {
    // 1. access codes: entries 1 to 10 from the deployment's settings, 0 and 11 empty
    const auto& settings = AppSettings::get();
    for (int i = 0; i < 12; ++i) {
        codRecR[i] = (i >= 1 && i <= 10) ? settings.readCodes[i] : std::string();
        codRecW[i] = (i >= 1 && i <= 10) ? settings.writeCodes[i] : std::string();
    }

    // 2. clocks and state
    _timeS = _timeMs = 0;
    gameSt = oldgSt = newgSt = Basic::GS_NULL;
    timeSt = 0;
    gotoPlay = false;
    adPlayTime = adPlayCnt = 0;

    // 3. empty arrays
    langImg.fill(0);
    deviceImg.fill(0);
    lblZeph.fill(nullptr);
    txtIdea.fill(nullptr);
    btRankType.fill(nullptr);
    txtRankType.fill(nullptr);
    RScore.fill(nullptr);
    RNick.fill(nullptr);
    RDevice.fill(nullptr);
    for (int p = 0; p < 4; ++p) {
        wrScore[p].fill(0);
        wrDev[p].fill(0);
        wrName[p].fill(std::string());
    }
    wrCnt.fill(0);
    recSent.fill(0);
    recTime.fill(0);
    LGame.fill(nullptr);

    // 4. the game table, from the games' own
    const auto& games = GameTable::rows();
    for (size_t n = 0; n < games.size(); ++n) {
        const GameEntry& g = games[n];
        if (n < gameName.size()) gameName[n] = g.name;
        gameBackgroundColor[n] = g.backgroundColor;
        gameTextColor[n] = g.textColor;
        gamenuBestLblColor[n] = g.bestLabelColor;
        gamenuBestTxtColor[n] = g.bestTextColor;
        gameHelp[n] = g.help;
    }
    gameOrd = {0, 6, 7, 4, 5, 1, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15, 0};

    // 5. play state, pool and hooks
    gameN = gameP = gameOver = gamePaused = gameOverTime = 0;
    txtHelp.fill(nullptr);
    GOgame.fill(nullptr);
    presGameM = closeGame = startGame = timerGame = nullptr;
    touchGame = nullptr;
    accelGame = nullptr;
    keybtGame = nullptr;
    level = 1;
    score = 0;

    // 6. sound: the two players of the scene
    audios = {nullptr, nullptr};
    soundOn = musicOn = 1;
    notaSnd.fill(nullptr);

    // 7. texts
    Texts::fillTables();
    gLangs = {&gPor, &gEng, &gSpa, &gFre, &gGer, &gIta, &gEsp};
    langCode = {"pt", "en", "es", "fr", "de", "it", "eo"};
    langName = {"Português", "English", "Español", "Français", "Deutsche", "Italiano", "Esperanto"};
    gStr = gEng.data();
    zephorbitURL = "market://details?id=game.zephorbit";

    // the persistent record's first values
    gameData = GameData{};
    gameData.LangN = 1;

    // Every other class with statics, so that a run started again begins where the first one began.
    GO::resetAll();
    Basic::reset();
    Ads::reset();
    Rounds::reset();
    mainScript::reset();
    for (const GameEntry& g : games)
        if (g.reset) g.reset();

    // ---- wiring: the layers above the state machine and the services plug into them ----
    GO::blinkClock = &_timeMs;
    Basic::drawGameOrder = Menu::setGameOrd;
    Basic::recordsArrived = Game::showHighScores;
    Game::screens = {};
    Game::screens[Basic::GS_MENU] = {Menu::presMenu, Menu::mClick, nullptr, Menu::mPress};
    Game::screens[Basic::GS_GAMENU] = {Game::presGamenu, nullptr, nullptr};
    Game::screens[Basic::GS_GAME] = {Game::presGame, nullptr, nullptr};
    Game::screens[Basic::GS_RANK] = {Rank::presRank, Rank::rPress, nullptr};
    Game::screens[Basic::GS_NICK] = {[] { Player::setPlayer(Basic::GS_NICK); }, nullptr,
                                     Player::finishPlayer};
    Game::languageTap = Menu::changeLanguage;
    for (size_t n = 0; n < Game::initGame.size(); ++n) {
        Game::initGame[n] = games[n].init;
        Game::gameHooks[n] = games[n].hooks;
        Game::rulesVersion[n] = games[n].rulesVersion;
    }
}
