// Game numbers 1 to 9; 0 and 10 have no game.
#include "games/GameRegistry.h"

#include "games/animals/Animals.h"
#include "games/bestway/BestWay.h"
#include "games/bwreflex/BWReflex.h"
#include "games/circlerace/CircleRace.h"
#include "games/finddiffsq/FindDiffSq.h"
#include "games/grabgreen/GrabGreen.h"
#include "games/knifedart/KnifeDart.h"
#include "games/masterjuggler/MasterJuggler.h"
#include "games/stack2d/Stack2D.h"

// Builds the start functions and clears the state of the nine games, with the position in the
// array serving as the game number: GrabGreen is 1 and Animals is 9. Slots 0 and 10 are null, so a
// caller tests the entry before calling it. The order has to match the rows of GameTable.
std::array<funcDelegate1, 11> GameRegistry::initFunctions() {
    return {nullptr,
            &GrabGreen::initGrabGreen,
            &MasterJuggler::initMasterJuggler,
            &BWReflex::initBWReflex,
            &FindDiffSq::initFindDiffSq,
            &BestWay::initBestWay,
            &KnifeDart::initKnifeDart,
            &CircleRace::initCircleRace,
            &Stack2D::initStack2D,
            &Animals::initAnimals,
            nullptr};
}

void GameRegistry::resetGames() {
    GrabGreen::reset();
    MasterJuggler::reset();
    BWReflex::reset();
    FindDiffSq::reset();
    BestWay::reset();
    KnifeDart::reset();
    CircleRace::reset();
    Stack2D::reset();
    Animals::reset();
}
