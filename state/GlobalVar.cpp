// The shared state. Its first values are set by GlobalVar::init (main/StaticInit.cpp).
#include "state/GlobalVar.h"

// Gives storage and starting values to the statics that the rest of the app reads and writes
// directly. Nothing here guards or announces a change, so a module sees whatever another wrote
// last. Numbers and pointers start at plain values, and the screen objects at null until something
// creates them. The language tables start without their texts, which Texts::fillTables supplies.
mainScript* GlobalVar::mainObj = nullptr;
float GlobalVar::GameWidth = 0, GlobalVar::GameHeight = 0;
// This and fps state one rate twice: 1 / 50 = 0.02 s, which is also Basic::FMS, 20 ms. Change one
// and the others must follow.
float GlobalVar::deltaTime = 0.02f;
float GlobalVar::fps = 50;
int32_t GlobalVar::_timeS = 0, GlobalVar::_timeMs = 0;
// The three state codes start at -1, which is Basic::GS_NULL, so no screen counts as current,
// previous or requested yet.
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
std::vector<GO*> GlobalVar::LGame;
std::array<GO*, 4> GlobalVar::txtIdea{};
std::array<GO*, 2> GlobalVar::lblZeph{};
std::array<GO*, 4> GlobalVar::txtHelp{};
GO *GlobalVar::btPlay = nullptr, *GlobalVar::lblPBest = nullptr, *GlobalVar::txtPBest = nullptr,
   *GlobalVar::lblWBest = nullptr, *GlobalVar::txtWBest = nullptr, *GlobalVar::btRank = nullptr,
   *GlobalVar::lblRank = nullptr;
std::array<GO*, 4> GlobalVar::btRankType{}, GlobalVar::txtRankType{};
std::array<GO*, 20> GlobalVar::RScore{}, GlobalVar::RNick{}, GlobalVar::RDevice{};
GO *GlobalVar::txtOwnPlace = nullptr, *GlobalVar::ownRow = nullptr;
GO *GlobalVar::btBack = nullptr, *GlobalVar::btPause = nullptr, *GlobalVar::txtScore = nullptr,
   *GlobalVar::txtScore2 = nullptr, *GlobalVar::txtBest = nullptr, *GlobalVar::txtMsg = nullptr,
   *GlobalVar::accelImg = nullptr;
std::array<GO*, 2048> GlobalVar::GOgame{};
// The first index of these tables is one of four lists, the second a row in it. The 20 repeats
// RANKN and the length of RScore, RNick and RDevice, so they have to change together.
std::array<int32_t, 4> GlobalVar::wrCnt{};
std::array<std::array<int32_t, 20>, 4> GlobalVar::wrScore{};
std::array<std::array<std::string, 20>, 4> GlobalVar::wrName;  // no {}: clang 14 crashes evaluating it
std::array<std::array<int32_t, 20>, 4> GlobalVar::wrDev{};
std::array<int32_t, 256> GlobalVar::recSent{}, GlobalVar::recTime{};
// Twelve entries, the same length as AppSettings::readCodes and writeCodes.
std::array<std::string, 12> GlobalVar::codRecR{}, GlobalVar::codRecW{};
int32_t GlobalVar::LISTV = 0;
// Places count from 1, so once filled it needs LISTV + 1 entries for gameOrd[LISTV] to exist.
std::vector<int32_t> GlobalVar::gameOrd;
// Null outside a game, so test it before using its hooks.
const GameRow* GlobalVar::currentGame = nullptr;
std::array<int64_t, 4> GlobalVar::ownPlace{}, GlobalVar::ownRanked{};
std::string GlobalVar::ownLink;
std::array<engine::AudioPlayer*, 2> GlobalVar::audios{};
int32_t GlobalVar::soundOn = 1, GlobalVar::musicOn = 1;
std::array<Clip, 9> GlobalVar::notaSnd{};
std::array<Clip, 2> GlobalVar::FDTicTacSnd{};
Clip GlobalVar::menuMusic, GlobalVar::but1Snd, GlobalVar::but2Snd, GlobalVar::recSnd, GlobalVar::GGoverSnd,
    GlobalVar::GGalarmSnd;
Language GlobalVar::gPor, GlobalVar::gEng, GlobalVar::gSpa, GlobalVar::gFre, GlobalVar::gGer, GlobalVar::gIta,
    GlobalVar::gEsp;
std::array<Language*, 7> GlobalVar::gLangs{};
// Points at the first text of gEng, which is defined above in this same file.
// Texts::currentLanguage recognises the language by this address, so it must be the start of one
// of the tables in gLangs, not a copy.
const std::string* GlobalVar::gStr = GlobalVar::gEng.table.data();
std::string GlobalVar::zephorbitURL;
// Starts from the defaults in the struct, so LangN is 1, English, and GameVersion is 0, not the
// constant 66. The fields up to LangN take 4 + 4 + 8 + 32 + 512 + 1 = 561 bytes, the save size
// named in UnsentScores.h.
GlobalVar::GameData GlobalVar::gameData;
