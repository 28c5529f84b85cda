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

namespace {

using G = GlobalVar;

// Entries 1 to 10 from the deployment's settings, 0 and 11 empty.
void readAccessCodes() {
    const auto& settings = AppSettings::get();
    for (int i = 0; i < 12; ++i) {
        G::codRecR[i] = (i >= 1 && i <= 10) ? settings.readCodes[i] : std::string();
        G::codRecW[i] = (i >= 1 && i <= 10) ? settings.writeCodes[i] : std::string();
    }
}

void resetClocksAndPlay() {
    G::_timeS = G::_timeMs = 0;
    G::gameSt = G::oldgSt = G::newgSt = Basic::GS_NULL;
    G::timeSt = 0;
    G::gotoPlay = false;
    G::adPlayTime = G::adPlayCnt = 0;
    G::gameN = G::gameP = G::gameOver = G::gamePaused = G::gameOverTime = 0;
    G::currentGame = nullptr;
    G::level = 1;
    G::score = 0;
}

// Before GO::resetAll lets the instances go: no pointer to one outlives it.
void emptyScreenObjects() {
    G::bgDraw = G::txtTitle = G::btSound = G::btMusic = G::btLangBox = G::btLang = G::lblLang = G::btZeph =
        G::txtNick = nullptr;
    G::btPlay = G::lblPBest = G::txtPBest = G::lblWBest = G::txtWBest = G::btRank = G::lblRank = nullptr;
    G::btBack = G::btPause = G::txtScore = G::txtScore2 = G::txtBest = G::txtMsg = G::accelImg = nullptr;
    G::langImg.fill(0);
    G::deviceImg.fill(0);
    G::lblZeph.fill(nullptr);
    G::txtIdea.fill(nullptr);
    G::btRankType.fill(nullptr);
    G::txtRankType.fill(nullptr);
    G::RScore.fill(nullptr);
    G::RNick.fill(nullptr);
    G::RDevice.fill(nullptr);
    G::txtOwnPlace = G::ownRow = nullptr;
    G::txtHelp.fill(nullptr);
    G::GOgame.fill(nullptr);
}

void emptyWorldRecords() {
    for (int p = 0; p < 4; ++p) {
        G::wrScore[p].fill(0);
        G::wrDev[p].fill(0);
        G::wrName[p].fill(std::string());
    }
    G::wrCnt.fill(0);
    G::ownPlace.fill(0);
    G::ownRanked.fill(0);
    G::ownLink.clear();
    G::recSent.fill(0);
    G::recTime.fill(0);
}

// The main menu lists every game of the table that has code, in a fresh order at each entry
// (Menu::setGameOrd); until then in the order of their numbers.
void listTheGames() {
    G::LISTV = 0;
    G::gameOrd = {0};
    for (const GameRow& g : GameTable::rows()) {
        if (!g.init) continue;
        ++G::LISTV;
        G::gameOrd.push_back(g.number);
    }
    G::LGame.assign(static_cast<size_t>(G::LISTV), nullptr);
}

void resetSound() {
    G::audios = {nullptr, nullptr};
    G::soundOn = G::musicOn = 1;
    G::notaSnd.fill(nullptr);
    G::FDTicTacSnd.fill(nullptr);
}

void fillTexts() {
    Texts::fillTables();
    G::gStr = G::gEng.table.data();
    G::zephorbitURL = "market://details?id=game.zephorbit";
}

// Every other class with statics, so that a run started again begins where the first one began.
void resetEveryOtherClass() {
    GO::resetAll();
    Basic::reset();
    Ads::reset();
    Rounds::reset();
    mainScript::reset();
    for (const GameRow& g : GameTable::rows())
        if (g.reset) g.reset();
}

// The layers above the state machine and the services plug into them.
void wireTheLayersAbove() {
    GO::blinkClock = &G::_timeMs;
    Basic::drawGameOrder = Menu::setGameOrd;
    Basic::recordsArrived = Game::showHighScores;
    Basic::standingArrived = Rank::showOwnPlace;
    Game::screens = {};
    Game::screens[Basic::GS_MENU] = {Menu::presMenu, Menu::mClick, nullptr, Menu::mPress};
    Game::screens[Basic::GS_GAMENU] = {Game::presGamenu, nullptr, nullptr};
    Game::screens[Basic::GS_GAME] = {Game::presGame, nullptr, nullptr};
    Game::screens[Basic::GS_RANK] = {Rank::presRank, Rank::rPress, nullptr};
    Game::screens[Basic::GS_NICK] = {[] { Player::setPlayer(Basic::GS_NICK); }, nullptr,
                                     Player::finishPlayer};
    Game::languageTap = Menu::changeLanguage;
    Game::games = GameTable::rows();
}

}  // namespace

void GlobalVar::init() {
    readAccessCodes();
    resetClocksAndPlay();
    emptyScreenObjects();
    emptyWorldRecords();
    listTheGames();
    resetSound();
    fillTexts();
    gameData = GameData{};
    gameData.LangN = LANG::EN;
    resetEveryOtherClass();
    wireTheLayersAbove();
}
