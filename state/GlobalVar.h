// GlobalVar: every variable that more than one part of the app shares, and the player's persistent record.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/types.h"
#include "paths/AssetPaths.h"
#include "state/Basic.h"

class GO;
struct mainScript;
namespace engine {
class AudioPlayer;
}

using funcDelegate1 = void (*)();
using funcDelegate2 = void (*)(int32_t tx, int32_t ty, int32_t ttype);
using funcDelegate3 = void (*)(engine::Vec3 acc);
using funcDelegate4 = void (*)(int32_t k, int32_t ktype);

// The hooks of one game, as its row in the games' table lists them; an empty one is skipped.
struct GameHooks {
    funcDelegate1 presGameM = nullptr, closeGame = nullptr, startGame = nullptr, timerGame = nullptr;
    funcDelegate2 touchGame = nullptr;
    funcDelegate3 accelGame = nullptr;
    funcDelegate4 keybtGame = nullptr;
};

// Text ids: the index into a language table. (The last member is called NULL in the texts' own naming;
// NULL is a C++ macro, so it is STRNULL here.)
namespace STR {
enum : int32_t {
    USEREMPTY,
    ENTERNICK,
    SENDIDEA0,
    SENDIDEA1,
    SENDIDEA2,
    RANKTYPE0,
    RANKTYPE1,
    RANKTYPE2,
    RANKTYPE3,
    LOCALBEST,
    WORLDBEST,
    PAUSE,
    RESUME,
    TOUCHSTART,
    WHITE,
    BLACK,
    DIFBLOCK,
    BALLS,
    LASTBALL,
    GAME1HELP4,
    GAME1HELP5,
    GAME1HELP6,
    GAME1HELP7,
    GAME1HELP0,
    GAME1HELP1,
    GAME1HELP2,
    GAME1HELP3,
    GAME2HELP0,
    GAME2HELP1,
    GAME2HELP2,
    GAME2HELP3,
    GAME3HELP0,
    GAME3HELP1,
    GAME3HELP2,
    GAME3HELP3,
    GAME4HELP0,
    GAME4HELP1,
    GAME4HELP2,
    GAME4HELP3,
    GAME5HELP0,
    GAME5HELP1,
    GAME5HELP2,
    GAME5HELP3,
    GAME6HELP0,
    GAME6HELP1,
    GAME6HELP2,
    GAME6HELP3,
    STRNULL
};
// The help lines of games 7 to 9 have no names in the texts' own enumeration; they follow it, the first on
// STRNULL's entry. Entries 59 to 62 are empty in every language.
inline constexpr int32_t GAME7HELP0 = STRNULL, GAME7HELP1 = 48, GAME7HELP2 = 49, GAME7HELP3 = 50;
inline constexpr int32_t GAME8HELP0 = 51, GAME8HELP1 = 52, GAME8HELP2 = 53, GAME8HELP3 = 54;
inline constexpr int32_t GAME9HELP0 = 55, GAME9HELP1 = 56, GAME9HELP2 = 57, GAME9HELP3 = 58;
inline constexpr int32_t EMPTY0 = 59, EMPTY1 = 60, EMPTY2 = 61, EMPTY3 = 62;
}  // namespace STR

namespace LANG {
enum : int32_t { PT, EN, ES, FR, DE, IT, EO };
}

using TextTable = std::array<std::string, 64>;

struct GlobalVar {
    // ---- constants ----------------------------------------------------------------------------------
    static constexpr int32_t GameVersion = 66;
    static constexpr const char* gameFontName = kFontVerdanab;
    static constexpr const char* myFontName = kFontMyfont;
    static constexpr float gFSi = 30.0f;
    static constexpr int32_t RANKN = 20;
    static constexpr int32_t LISTV = 9;
    static constexpr int32_t gLangQ = 7;
    static constexpr int32_t gLangDefault = 1;

    // ---- scene and screen ---------------------------------------------------------------------------
    static mainScript* mainObj;
    static float GameWidth, GameHeight;

    // ---- clocks -------------------------------------------------------------------------------------
    static float deltaTime;
    static float fps;
    static int32_t _timeS;
    static int32_t _timeMs;

    // ---- state of play ------------------------------------------------------------------------------
    static int32_t gameSt, oldgSt, newgSt, timeSt;
    static bool gotoPlay;
    static int32_t gameN, gameP, gameOver, gamePaused, gameOverTime, level, score;
    static int32_t adPlayTime, adPlayCnt;

    // ---- fonts and image indices --------------------------------------------------------------------
    static int32_t gameFont, myFont;
    static std::array<int32_t, 8> langImg;
    static std::array<int32_t, 4> deviceImg;
    static int32_t btSoundImg, btMusicImg, gameIconsImg, ZOIconImg, btPlayImg, btRankImg, btBackImg,
        btPauseImg, accelerometerImg;

    // ---- shared screen objects ----------------------------------------------------------------------
    static GO *bgDraw, *txtTitle, *btSound, *btMusic, *btLangBox, *btLang, *lblLang, *btZeph, *txtNick;
    static std::array<GO*, 9> LGame;
    static std::array<GO*, 4> txtIdea;
    static std::array<GO*, 2> lblZeph;
    static std::array<GO*, 4> txtHelp;
    static GO *btPlay, *lblPBest, *txtPBest, *lblWBest, *txtWBest, *btRank, *lblRank;
    static std::array<GO*, 4> btRankType, txtRankType;
    static std::array<GO*, 20> RScore, RNick, RDevice;
    static GO *btBack, *btPause, *txtScore, *txtScore2, *txtBest, *txtMsg, *accelImg;
    static std::array<GO*, 2048> GOgame;

    // ---- world records ------------------------------------------------------------------------------
    static std::array<int32_t, 4> wrCnt;
    static std::array<std::array<int32_t, 20>, 4> wrScore;
    static std::array<std::array<std::string, 20>, 4> wrName;
    static std::array<std::array<int32_t, 20>, 4> wrDev;
    static std::array<int32_t, 256> recSent, recTime;
    static std::array<std::string, 12> codRecR, codRecW;

    // ---- game table (filled from the games' own table, games/GameTable.cpp) --------------------------
    static std::array<std::string, 12> gameName;
    static std::array<uint32_t, 15> gameBackgroundColor, gameTextColor, gamenuBestLblColor,
        gamenuBestTxtColor;
    static std::array<int32_t, 17> gameOrd;
    static std::array<std::array<int32_t, 4>, 15> gameHelp;  // text ids of each game's four help lines

    // ---- hooks of the current game ------------------------------------------------------------------
    static funcDelegate1 presGameM, closeGame, startGame, timerGame;
    static funcDelegate2 touchGame;
    static funcDelegate3 accelGame;
    static funcDelegate4 keybtGame;

    // ---- sound --------------------------------------------------------------------------------------
    static std::array<engine::AudioPlayer*, 2> audios;
    static int32_t soundOn, musicOn;
    static std::array<Clip, 9> notaSnd;
    static Clip menuMusic, but1Snd, but2Snd, recSnd, GGoverSnd, GGalarmSnd;

    // ---- texts --------------------------------------------------------------------------------------
    static TextTable gPor, gEng, gSpa, gFre, gGer, gIta, gEsp;
    static std::array<TextTable*, 7> gLangs;
    static std::array<std::string, 7> langCode, langName;
    static const std::string* gStr;  // the current table: gStr[id]
    static std::string zephorbitURL;

    // ---- the persistent record ----------------------------------------------------------------------
    struct GameData {
        int32_t GameVersion = 0;
        uint32_t CS = 0;
        uint64_t uid = 0;
        std::array<uint8_t, 32> nick{};
        std::array<int32_t, 128> pbest{};
        uint8_t LangN = 1;
        uint8_t available_1 = 0, available_2 = 0, available_3 = 0;
        std::array<uint8_t, 1024> reserved{};
    };
    static GameData gameData;

    // The static initialisation of the app: these fields and the statics of every other class (display
    // registry, services, ads, frame loop, the nine games) get their first values. Start-up runs it once;
    // tests run it again so that each case starts from the first values.
    static void init();
};
