// The game menu screen: what entering it means for the state machine. Its objects come with the screens.
#include "app/Game.h"
#include "app/GlobalVar.h"
#include "display/GO.h"

void Game::presGamenu() {
    GlobalVar::gameOver = 1;
    GlobalVar::gamePaused = 1;
    Basic::soundStopAll();
    Basic::musicStop(0);
    if (GlobalVar::presGameM) GlobalVar::presGameM();
    if (GlobalVar::oldgSt != Basic::GS_RANK) Basic::askRecords(GlobalVar::gameN);
}

void Game::showHighScores(int32_t) {}
void Game::setHelpMessages() {}
