// The game menu: the chosen game's name on its colours, two pairs of help lines, the personal best, the
// world record once the record server has answered, Ranking, Play, Back and the language selector.
#include <string>

#include "display/GO.h"
#include "machine/Game.h"
#include "screens/Menu.h"
#include "screens/Rank.h"
#include "state/Basic.h"
#include "state/GlobalVar.h"
#include "state/Texts.h"

namespace {
using G = GlobalVar;
}  // namespace

void Game::presGamenu() {
    const int32_t n = G::gameN;
    const uint32_t textColor = catalog::game(n).text;

    G::gameOver = 1;
    G::gamePaused = 1;
    Basic::soundStopAll();
    Basic::musicStop(0);

    // The playing screen's labels lie in front of the game's objects in the next round.
    for (GO* o : {G::txtScore, G::txtScore2, G::txtBest, G::txtMsg}) o->setZ(1);
    G::txtMsg->setAlpha(1);

    // White, as on the dark screens, wherever that stands out; on pale screens (white, cream, light grey,
    // pale green) white would all but vanish, and the game's own text colour takes its place.
    const uint32_t control = Basic::controlColor(catalog::game(n).background, textColor);
    G::btBack->setZ(-1);
    G::btBack->setColor(control);
    G::btPlay->setPosition(G::GameWidth * 0.5f, G::GameHeight - 48 - 24, GO::SHOW);
    G::btPlay->setZ(-1);
    G::btPlay->setColor(control);
    G::btPlay->enabled = true;
    G::btPause->setAlpha(1);
    G::btPause->setVisible(false);

    GO::setBgColor(catalog::game(n).background);
    G::bgDraw->setVisible(false);

    G::txtTitle->setText(catalog::game(n).name, GO::SHOW);
    G::txtTitle->setColor(textColor);
    G::txtMsg->setColor(textColor);
    for (GO* line : G::txtHelp) {
        line->setColor(textColor);
        line->setFontSize(27);
        line->setZ(0);
    }
    setHelpPosition();
    setHelpMessages();

    if (Game::hooks().presGameM) Game::hooks().presGameM();

    G::lblPBest->setColor(catalog::game(n).bestLabel);
    G::lblWBest->setColor(catalog::game(n).bestLabel);
    G::txtPBest->setColor(catalog::game(n).bestText);
    G::txtWBest->setColor(catalog::game(n).bestText);
    G::lblPBest->setVisible(true);
    G::txtPBest->setText(G::gameData.pbest[n], GO::SHOW);

    if (G::oldgSt == Basic::GS_RANK) {
        showHighScores(n);
    } else {
        G::btRank->enabled = false;
        G::btRank->setAlpha(0.5f);
        G::lblRank->setAlpha(0.5f);
        Basic::askRecords(n);
    }

    G::btRank->setPosition(G::lblWBest->x, (G::lblPBest->y + G::txtHelp[3]->y) * 0.5f, GO::SHOW);
    G::lblRank->setPosition(G::btRank->x, G::btRank->y + static_cast<float>(G::btRank->h / 2) + 16 - 3,
                            GO::SHOW);
    G::lblRank->setColor(textColor);
    G::lblRank->setAlpha();  // the caption stays as dim as the button until records arrive

    Menu::setLanguage();
    G::btBack->setVisible(true);
}

void Game::setHelpPosition() {
    const float H = G::GameHeight;
    G::txtHelp[0]->setY(G::txtTitle->y + H / 10);
    G::txtHelp[1]->setY(G::txtHelp[0]->y + H / 24);
    G::txtHelp[2]->setY(G::txtHelp[1]->y + H / 12);
    G::txtHelp[3]->setY(G::txtHelp[2]->y + H / 24);
}

void Game::prepareHelp(int32_t n) {
    if (n < 1 || n > 9) return;
    for (int i = 0; i < 4; ++i) {
        GO* line = G::txtHelp[i];
        if (line->isVisible()) continue;  // shown: not to be changed here
        line->setColor(catalog::game(n).text);
        line->setFontSize(27);
        line->setText(Texts::helpText(n, i), GO::KEEP);
        line->renderAhead();
    }
}

void Game::setHelpMessages() {
    for (int i = 0; i < 4; ++i) {
        const std::string& s = Texts::helpText(G::gameN, i);
        G::txtHelp[i]->setText(s, s.empty() ? GO::HIDE : GO::SHOW);
    }
}

void Game::showHighScores(int32_t gn) {
    if (gn != G::gameN) return;  // a late answer for a game no longer chosen
    const int32_t p = Rank::selectRank();
    if (G::wrCnt[p] < 1) return;
    if (G::newgSt == Basic::GS_GAMENU) {
        G::lblWBest->setText(G::gStr[STR::WORLDBEST] + "." + G::gStr[STR::RANKTYPE0 + p], GO::SHOW);
        G::txtWBest->setText(G::wrScore[p][0], GO::SHOW);
        G::btRank->enabled = true;
        G::btRank->setAlpha(1);
        G::lblRank->setAlpha(1);
    } else if (G::newgSt == Basic::GS_RANK) {
        Rank::setRank(p);
    }
}
