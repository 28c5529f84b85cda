// The shared state and its first values.
#include "app/GlobalVar.h"

#include "ads/Ads.h"
#include "app/Settings.h"
#include "app/Texts.h"
#include "app/mainScript.h"
#include "display/GO.h"
#include "games/GameRegistry.h"

// Defines the statics that the screens, games and services share, and brings them to their
// starting values. The definitions give plain first values; init() then fills the tables, empties
// the pointer arrays and hooks, and ends with the reset functions of the other classes. It assigns
// afresh instead of relying on the definitions, so it can run again for a restart. The deployment
// settings have to be loaded before it, as it copies the access codes out of them.
mainScript* GlobalVar::mainObj = nullptr;
float GlobalVar::GameWidth = 0, GlobalVar::GameHeight = 0;
// At 50 frames a second one frame lasts 1 / 50 = 0.02 s, so this and fps have to agree.
float GlobalVar::deltaTime = 0.02f;
float GlobalVar::fps = 50;
int32_t GlobalVar::_timeS = 0, GlobalVar::_timeMs = 0;
int32_t GlobalVar::gameSt = -1, GlobalVar::oldgSt = -1, GlobalVar::newgSt = -1, GlobalVar::timeSt = 0;
bool GlobalVar::gotoPlay = false;
int32_t GlobalVar::gameN = 0, GlobalVar::gameP = 0, GlobalVar::gameOver = 0, GlobalVar::gamePaused = 0,
        GlobalVar::gameOverTime = 0, GlobalVar::level = 1, GlobalVar::score = 0;
int32_t GlobalVar::adPlayTime = 0, GlobalVar::adPlayCnt = 0;
int32_t GlobalVar::gameFont = 0, GlobalVar::myFont = 0;
std::array<int32_t, 8> GlobalVar::langImg{};
std::array<int32_t, 4> GlobalVar::deviceImg{};
int32_t GlobalVar::btSoundImg = 0, GlobalVar::btMusicImg = 0, GlobalVar::gameIconsImg = 0,
        GlobalVar::ZOIconImg = 0, GlobalVar::btPlayImg = 0, GlobalVar::btRankImg = 0,
        GlobalVar::btBackImg = 0, GlobalVar::btPauseImg = 0, GlobalVar::accelerometerImg = 0;
GO *GlobalVar::bgDraw = nullptr, *GlobalVar::txtTitle = nullptr, *GlobalVar::btSound = nullptr,
   *GlobalVar::btMusic = nullptr, *GlobalVar::btLangBox = nullptr, *GlobalVar::btLang = nullptr,
   *GlobalVar::lblLang = nullptr, *GlobalVar::btZeph = nullptr, *GlobalVar::txtNick = nullptr;
std::array<GO*, 9> GlobalVar::LGame{};
std::array<GO*, 4> GlobalVar::txtIdea{};
std::array<GO*, 2> GlobalVar::lblZeph{};
std::array<GO*, 4> GlobalVar::txtHelp{};
GO *GlobalVar::btPlay = nullptr, *GlobalVar::lblPBest = nullptr, *GlobalVar::txtPBest = nullptr,
   *GlobalVar::lblWBest = nullptr, *GlobalVar::txtWBest = nullptr, *GlobalVar::btRank = nullptr,
   *GlobalVar::lblRank = nullptr;
std::array<GO*, 4> GlobalVar::btRankType{}, GlobalVar::txtRankType{};
std::array<GO*, 20> GlobalVar::RScore{}, GlobalVar::RNick{}, GlobalVar::RDevice{};
GO *GlobalVar::btBack = nullptr, *GlobalVar::btPause = nullptr, *GlobalVar::txtScore = nullptr,
   *GlobalVar::txtScore2 = nullptr, *GlobalVar::txtBest = nullptr, *GlobalVar::txtMsg = nullptr,
   *GlobalVar::accelImg = nullptr;
std::array<GO*, 2048> GlobalVar::GOgame{};
std::array<int32_t, 4> GlobalVar::wrCnt{};
std::array<std::array<int32_t, 20>, 4> GlobalVar::wrScore{};
std::array<std::array<std::string, 20>, 4> GlobalVar::wrName;  // no {}: clang 14 crashes evaluating it
std::array<std::array<int32_t, 20>, 4> GlobalVar::wrDev{};
std::array<int32_t, 256> GlobalVar::recSent{}, GlobalVar::recTime{};
std::array<std::string, 12> GlobalVar::codRecR{}, GlobalVar::codRecW{};
std::array<std::string, 12> GlobalVar::gameName{};
std::array<uint32_t, 15> GlobalVar::gameBackgroundColor{}, GlobalVar::gameTextColor{},
    GlobalVar::gamenuBestLblColor{}, GlobalVar::gamenuBestTxtColor{};
std::array<int32_t, 17> GlobalVar::gameOrd{};
funcDelegate1 GlobalVar::presGameM = nullptr, GlobalVar::closeGame = nullptr, GlobalVar::startGame = nullptr,
              GlobalVar::timerGame = nullptr;
funcDelegate2 GlobalVar::touchGame = nullptr;
funcDelegate3 GlobalVar::accelGame = nullptr;
funcDelegate4 GlobalVar::keybtGame = nullptr;
std::array<engine::AudioPlayer*, 2> GlobalVar::audios{};
int32_t GlobalVar::soundOn = 1, GlobalVar::musicOn = 1;
std::array<Clip, 9> GlobalVar::notaSnd{};
Clip GlobalVar::menuMusic, GlobalVar::but1Snd, GlobalVar::but2Snd, GlobalVar::recSnd, GlobalVar::GGoverSnd,
    GlobalVar::GGalarmSnd;
TextTable GlobalVar::gPor, GlobalVar::gEng, GlobalVar::gSpa, GlobalVar::gFre, GlobalVar::gGer,
    GlobalVar::gIta, GlobalVar::gEsp;
std::array<TextTable*, 7> GlobalVar::gLangs{};
std::array<std::string, 7> GlobalVar::langCode{}, GlobalVar::langName{};
// Statics in one source file are initialised in the order of their definitions, so this line has
// to stay below gEng, whose storage it points into.
const std::string* GlobalVar::gStr = GlobalVar::gEng.data();
std::string GlobalVar::zephorbitURL;
GlobalVar::GameData GlobalVar::gameData;

void GlobalVar::init() {
    // 1. access codes: entries 1 to 10 from the deployment's settings, 0 and 11 empty
    const auto& settings = AppSettings::get();
    for (int i = 0; i < 12; ++i) {
        // parseCodesFile stores codes under the game number, so the index carries over unshifted:
        // the codes of game 4 land in entry 4. These are copies, so settings parsed later do not
        // change them.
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
    // Only the pointers are dropped in this step; no object is deleted. Single pointers such as
    // bgDraw and btPlay are not among the members assigned in this function.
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
    // The four colour tables run in parallel, one index for one game: index 1 has background
    // 0x003300FF, text 0xFFFFFFFF, and 0xFFFFCCFF and 0x99FF99FF for the best-score label and
    // value. Entries 10 to 13 repeat one value, and 0 and 14 are zero, so a change of index must
    // be made in all four.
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
    // Maps a menu position to a game number: position 1 holds 6, and gameName[6] is "Dizov Azoz".
    // Numbers 1 to 15 appear once each, and the zeros at positions 0 and 16 stand for no game.
    gameOrd = {0, 6, 7, 4, 5, 1, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15, 0};

    // 5. play state, pool and hooks
    gameN = gameP = gameOver = gamePaused = gameOverTime = 0;
    txtHelp.fill(nullptr);
    GOgame.fill(nullptr);
    // Clears whatever the last game plugged in, so none of its functions stays reachable through a
    // hook after a restart.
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
    // gLangs, langCode and langName share one index and must keep the same order: index 1 is gEng,
    // "en" and "English". Mind the similar names: gSpa at index 2 is Spanish, while gEsp at index
    // 6 is Esperanto.
    gLangs = {&gPor, &gEng, &gSpa, &gFre, &gGer, &gIta, &gEsp};
    langCode = {"pt", "en", "es", "fr", "de", "it", "eo"};
    langName = {"Português", "English", "Español", "Français", "Deutsche", "Italiano", "Esperanto"};
    gStr = gEng.data();
    zephorbitURL = "market://details?id=game.zephorbit";

    // the persistent record's first values
    gameData = GameData{};
    // Has to follow the assignment above, which would overwrite it. The value 1 is the index of
    // English in gLangs and so matches the table gStr was just pointed at.
    gameData.LangN = 1;

    // Every other class with statics, so that a run started again begins where the first one began.
    GO::resetAll();
    Basic::reset();
    // Lets go of the held ad and also voids a load still under way, so an ad requested before the
    // restart cannot turn up after it.
    Ads::reset();
    mainScript::reset();
    GameRegistry::resetGames();
}
