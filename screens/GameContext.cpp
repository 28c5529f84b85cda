// GameContext's fields are GlobalVar's own, seen through references; its calls are the state machine's.
#include "screens/GameContext.h"

#include "machine/Game.h"
#include "state/GlobalVar.h"
#include "state/Texts.h"

namespace {
using G = GlobalVar;
}  // namespace

// The types must match GlobalVar's exactly: a const reference to a field of another arithmetic
// type would bind to a converted copy made at startup and never follow the field again.
const float& GameContext::GameWidth = G::GameWidth;
const float& GameContext::GameHeight = G::GameHeight;
const float& GameContext::fps = G::fps;
const int32_t& GameContext::_timeMs = G::_timeMs;

const int32_t& GameContext::gameN = G::gameN;
int32_t& GameContext::score = G::score;
int32_t& GameContext::level = G::level;
int32_t& GameContext::gameOver = G::gameOver;
int32_t& GameContext::gamePaused = G::gamePaused;
int32_t& GameContext::gameOverTime = G::gameOverTime;
// This is the array inside gameData, so a write changes the data to be saved, but the write itself
// saves nothing.
std::array<int32_t, 128>& GameContext::pbest = G::gameData.pbest;
const uint8_t& GameContext::LangN = G::gameData.LangN;

const std::array<GO*, 2048>& GameContext::GOgame = G::GOgame;
// Refers to the pointer itself, so a later assignment in GlobalVar is seen here; a game can change
// the object but not repoint it.
GO* const& GameContext::txtTitle = G::txtTitle;
GO* const& GameContext::btPlay = G::btPlay;
GO* const& GameContext::btBack = G::btBack;
GO* const& GameContext::btPause = G::btPause;
GO* const& GameContext::txtScore = G::txtScore;
GO* const& GameContext::txtScore2 = G::txtScore2;
GO* const& GameContext::txtBest = G::txtBest;
GO* const& GameContext::txtMsg = G::txtMsg;
GO* const& GameContext::accelImg = G::accelImg;
const std::array<GO*, 4>& GameContext::txtHelp = G::txtHelp;
const int32_t& GameContext::gameFont = G::gameFont;

const std::array<Clip, 9>& GameContext::notaSnd = G::notaSnd;
Clip& GameContext::GGoverSnd = G::GGoverSnd;
Clip& GameContext::GGalarmSnd = G::GGalarmSnd;
const std::array<Clip, 2>& GameContext::FDTicTacSnd = G::FDTicTacSnd;

std::string GameContext::text(int32_t id) {
    // gameN is read at each call, so the same id follows the chosen game.
    return Texts::gameText(G::gameN, id);
}

void GameContext::doGameOver() {
    Game::doGameOver();
}

bool GameContext::checkNewRecord(int32_t sco, int32_t min) {
    return Game::checkNewRecord(sco, min);
}

bool GameContext::CheckShowAd(int32_t adPlayTimeShow, int32_t adPlayCntShow) {
    return Game::CheckShowAd(adPlayTimeShow, adPlayCntShow);
}

void GameContext::setHelpPosition() {
    // Stacks the help lines down from txtTitle's current y, so move the title first; at height 720
    // they sit 72, 102, 162 and 192 below it.
    Game::setHelpPosition();
}
