// The nine games by number, in the order of their game numbers.
#include "games/GameTable.h"

#include "games/animals/Animals.h"
#include "games/bestway/BestWay.h"
#include "games/bwreflex/BWReflex.h"
#include "games/circlerace/CircleRace.h"
#include "games/finddiffsq/FindDiffSq.h"
#include "games/grabgreen/GrabGreen.h"
#include "games/knifedart/KnifeDart.h"
#include "games/masterjuggler/MasterJuggler.h"
#include "games/stack2d/Stack2D.h"

namespace {

// A row's position equals its number, so a game can be looked up by indexing; rows 0 and 10 hold
// only their number to keep that true. Each row ties a game's init function, its hooks and its
// reset together. Games 1 to 9 all give start, timer and touch hooks, while the others appear only
// where a game has them: closeGame in 1 and 2, accelGame in 1. A hook left out keeps the default
// of its member, and designators must follow the order in which the members are declared. Being
// constexpr, the table is ready before any static initialisation that runs code.
constexpr GameRow kRows[] = {
    {.number = 0},
    {.number = 1,
     .init = GrabGreen::initGrabGreen,
     .hooks = {.presGameM = GrabGreen::presGrabGreen,
               .closeGame = GrabGreen::closeGrabGreen,
               .startGame = GrabGreen::startGrabGreen,
               .timerGame = GrabGreen::timerGrabGreen,
               .touchGame = GrabGreen::touchGrabGreen,
               .accelGame = GrabGreen::accelGrabGreen},
     .reset = GrabGreen::reset},
    {.number = 2,
     .init = MasterJuggler::initMasterJuggler,
     .hooks = {.presGameM = MasterJuggler::presMasterJuggler,
               .closeGame = MasterJuggler::closeMasterJuggler,
               .startGame = MasterJuggler::startMasterJuggler,
               .timerGame = MasterJuggler::timerMasterJuggler,
               .touchGame = MasterJuggler::touchMasterJuggler},
     .reset = MasterJuggler::reset},
    {.number = 3,
     .init = BWReflex::initBWReflex,
     .hooks = {.presGameM = BWReflex::presBWReflex,
               .startGame = BWReflex::startBWReflex,
               .timerGame = BWReflex::timerBWReflex,
               .touchGame = BWReflex::touchBWReflex,
               .keybtGame = BWReflex::keybtBWReflex},
     .reset = BWReflex::reset},
    {.number = 4,
     .init = FindDiffSq::initFindDiffSq,
     .hooks = {.presGameM = FindDiffSq::presFindDiffSq,
               .startGame = FindDiffSq::startFindDiffSq,
               .timerGame = FindDiffSq::timerFindDiffSq,
               .touchGame = FindDiffSq::touchFindDiffSq},
     .reset = FindDiffSq::reset},
    {.number = 5,
     .init = BestWay::initBestWay,
     .hooks = {.startGame = BestWay::startBestWay,
               .timerGame = BestWay::timerBestWay,
               .touchGame = BestWay::touchBestWay},
     .reset = BestWay::reset},
    {.number = 6,
     .init = KnifeDart::initKnifeDart,
     .hooks = {.startGame = KnifeDart::startKnifeDart,
               .timerGame = KnifeDart::timerKnifeDart,
               .touchGame = KnifeDart::touchKnifeDart,
               .keybtGame = KnifeDart::keybtKnifeDart},
     .reset = KnifeDart::reset},
    {.number = 7,
     .init = CircleRace::initCircleRace,
     .hooks = {.presGameM = CircleRace::presCircleRace,
               .startGame = CircleRace::startCircleRace,
               .timerGame = CircleRace::timerCircleRace,
               .touchGame = CircleRace::touchCircleRace,
               .keybtGame = CircleRace::keybtCircleRace},
     .reset = CircleRace::reset},
    {.number = 8,
     .init = Stack2D::initStack2D,
     .hooks = {.presGameM = Stack2D::presStack2D,
               .startGame = Stack2D::startStack2D,
               .timerGame = Stack2D::timerStack2D,
               .touchGame = Stack2D::touchStack2D,
               .keybtGame = Stack2D::keybtStack2D},
     .reset = Stack2D::reset},
    {.number = 9,
     .init = Animals::initAnimals,
     .hooks = {.startGame = Animals::startAnimals,
               .timerGame = Animals::timerAnimals,
               .touchGame = Animals::touchAnimals},
     .reset = Animals::reset},
    {.number = 10},  // "Diroza Zoviv": no code yet
};

}  // namespace

// Gives a view of the table itself, not a copy; it stays valid for the whole run because the array
// has static storage. The span takes its length from the array, here 11, so an added row needs no
// count changed.
std::span<const GameRow> GameTable::rows() {
    return kRows;
}

// Builds a new vector on each call, in table order, so the numbers rise as long as the rows do.
// With the present rows it holds 1 to 9.
std::vector<int32_t> GameTable::numbersWithCode() {
    std::vector<int32_t> numbers;
    // Having an init function is what marks a game as having code, whatever its other members
    // hold. Filling in init for row 10 would therefore list that game with no change here.
    for (const GameRow& g : kRows)
        if (g.init) numbers.push_back(g.number);
    return numbers;
}
