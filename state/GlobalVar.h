// GlobalVar: every variable that more than one part of the app shares, and the player's persistent record.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "catalog/games.h"
#include "engine/types.h"
#include "paths/AssetPaths.h"
#include "state/Basic.h"
#include "state/GameRow.h"
#include "state/Texts.h"

class GO;
struct mainScript;
namespace engine {
class AudioPlayer;
}

struct GlobalVar {
    // ---- constants ----------------------------------------------------------------------------------
    static constexpr int32_t GameVersion = 66;
    static constexpr const char* gameFontName = kFontVerdanab;
    static constexpr const char* myFontName = kFontMyfont;
    static constexpr float gFSi = 30.0f;
    static constexpr int32_t RANKN = 20;
    static int32_t LISTV;  // the games on the main menu: those of the games' table that have code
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
    static std::vector<GO*> LGame;  // the main menu's icons, LISTV of them
    static std::array<GO*, 4> txtIdea;
    static std::array<GO*, 2> lblZeph;
    static std::array<GO*, 4> txtHelp;
    static GO *btPlay, *lblPBest, *txtPBest, *lblWBest, *txtWBest, *btRank, *lblRank;
    static std::array<GO*, 4> btRankType, txtRankType;
    static std::array<GO*, 20> RScore, RNick, RDevice;
    static GO *txtOwnPlace, *ownRow;  // the player's place below the list, the band behind the own row
    static GO *btBack, *btPause, *txtScore, *txtScore2, *txtBest, *txtMsg, *accelImg;
    static std::array<GO*, 2048> GOgame;

    // ---- world records ------------------------------------------------------------------------------
    static std::array<int32_t, 4> wrCnt;
    static std::array<std::array<int32_t, 20>, 4> wrScore;
    static std::array<std::array<std::string, 20>, 4> wrName;
    static std::array<std::array<int32_t, 20>, 4> wrDev;
    static std::array<int32_t, 256> recSent, recTime;
    static std::array<std::string, 12> codRecR, codRecW;
    // The player's own place in each period (getrank) and how many are ranked there; 0: no score there,
    // or not known. ownLink: the server's sealed token for a link to the player's row; empty: none.
    static std::array<int64_t, 4> ownPlace, ownRanked;
    static std::string ownLink;

    // ---- the games ----------------------------------------------------------------------------------
    static std::vector<int32_t>
        gameOrd;  // the main menu's order: gameOrd[p] is the game at place p (1 to LISTV)
    // The row of the current game while its hooks are live (from its init to leaving it), else null.
    static const GameRow* currentGame;

    // ---- sound --------------------------------------------------------------------------------------
    static std::array<engine::AudioPlayer*, 2> audios;
    static int32_t soundOn, musicOn;
    static std::array<Clip, 9> notaSnd;
    static Clip menuMusic, but1Snd, but2Snd, recSnd, GGoverSnd, GGalarmSnd;
    static std::array<Clip, 2> FDTicTacSnd;  // the countdown's tick and tock, of every game that counts down

    // ---- texts --------------------------------------------------------------------------------------
    static Language gPor, gEng, gSpa, gFre, gGer, gIta, gEsp;
    static std::array<Language*, 7> gLangs;  // by language number
    static const std::string* gStr;          // the current table: gStr[id]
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
