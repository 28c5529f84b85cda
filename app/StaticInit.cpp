// The static initialisation of the whole app: GlobalVar's first values, those of every other class with
// statics, and the wiring of the layers above the state machine into it. It sits above every layer
// because it reaches all of them; start-up runs it once, tests again before each case.
#include "ads/Ads.h"
#include "app/Game.h"
#include "app/GlobalVar.h"
#include "app/Settings.h"
#include "app/Texts.h"
#include "app/mainScript.h"
#include "display/GO.h"
#include "games/GameRegistry.h"
#include "screens/Menu.h"
#include "screens/Player.h"
#include "screens/Rank.h"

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

    // 4. the game table
    gameName = {"",           "Vudi Di",  "Vevido Dezored", "RI Voravo",    "Z Idevuzido Darad", "Raro Diz",
                "Dizov Azoz", "Vavo Zir", "Vuzod Idarido",  "Dizi Vedered", "Diroza Zoviv",      ""};
    gameBackgroundColor = {0x00000000, 0x003300FF, 0xC4CCCCFF, 0x808080FF, 0xE6E6E6FF,
                           0xFFFFFFFF, 0xFEE1AEFF, 0x000000FF, 0xCC3300FF, 0xCCFFCCFF,
                           0xFF00FFFF, 0xFF00FFFF, 0xFF00FFFF, 0xFF00FFFF, 0x00000000};
    gameTextColor = {0x00000000, 0xFFFFFFFF, 0x000000FF, 0x00FFFFFF, 0x000000FF,
                     0x000000FF, 0x281A00FF, 0xFF00FFFF, 0x602000FF, 0x000000FF,
                     0xFF00FFFF, 0xFF00FFFF, 0xFF00FFFF, 0xFF00FFFF, 0x00000000};
    gamenuBestLblColor = {0x00000000, 0xFFFFCCFF, 0x000000FF, 0x000000FF, 0x000000FF,
                          0x000000FF, 0x3D2701FF, 0xCC00CCFF, 0x602000FF, 0x000000FF,
                          0xFF00FFFF, 0xFF00FFFF, 0xFF00FFFF, 0xFF00FFFF, 0x00000000};
    gamenuBestTxtColor = {0x00000000, 0x99FF99FF, 0x000000FF, 0x000000FF, 0x000000FF,
                          0x000000FF, 0x281A00FF, 0xFF00FFFF, 0x000000FF, 0x006600FF,
                          0xFF00FFFF, 0xFF00FFFF, 0xFF00FFFF, 0xFF00FFFF, 0x00000000};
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
    mainScript::reset();
    GameRegistry::resetGames();

    // ---- wiring: the layers above the state machine and the services plug into them ----
    GO::blinkClock = &_timeMs;
    Basic::drawGameOrder = Menu::setGameOrd;
    Basic::recordsArrived = Game::showHighScores;
    Game::screens = {};
    Game::screens[Basic::GS_MENU] = {Menu::presMenu, Menu::mClick, nullptr};
    Game::screens[Basic::GS_GAMENU] = {Game::presGamenu, nullptr, nullptr};
    Game::screens[Basic::GS_GAME] = {Game::presGame, nullptr, nullptr};
    Game::screens[Basic::GS_RANK] = {Rank::presRank, Rank::rPress, nullptr};
    Game::screens[Basic::GS_NICK] = {[] { Player::setPlayer(Basic::GS_NICK); }, nullptr,
                                     Player::finishPlayer};
    Game::languageTap = Menu::changeLanguage;
    Game::initGame = GameRegistry::initFunctions();
}
