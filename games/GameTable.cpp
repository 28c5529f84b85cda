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

using namespace STR;

// Read as RGBA, the first is black with zero alpha, thus fully transparent, and the second is
// opaque magenta, which stands out if it ever reaches the screen.
constexpr uint32_t kNone = 0x00000000, kPlaceholder = 0xFF00FFFF;  // no game; a game that has no code

// Builds a row that has a name and colours but nothing to run. The init and reset pointers and the
// help ids keep the defaults of GameEntry, so whoever walks the table must test those two pointers
// for null before calling them.
GameEntry noGame(const char* name, uint32_t color) {
    GameEntry e;
    // The row keeps the pointer and does not copy the text, so the name has to live as long as the
    // table. String literals do.
    e.name = name;
    // One colour fills all four roles: row 10 gets magenta for background, title, captions and
    // scores alike.
    e.backgroundColor = e.textColor = e.bestLabelColor = e.bestTextColor = color;
    return e;
}

}  // namespace

// The position in the array is the game number, so a row inserted in the middle renumbers the
// games after it, and the list in GameRegistry::initFunctions has to follow. Animals also uses its
// number 9 as a literal index for its text colour. The size is fixed at 15: one row too many does
// not compile, while one too few silently leaves a default row at the end. Hooks are positional
// too, and a null holds the place of a hook a game does not use: BWReflex has null second and
// sixth, for closeGame and accelGame.
const std::array<GameEntry, 15>& GameTable::rows() {
    // Hooks in the order presGameM, closeGame, startGame, timerGame, touchGame, accelGame, keybtGame.
    static const std::array<GameEntry, 15> table = {
        noGame("", kNone),
        GameEntry{"Vudi Di",
                  0x003300FF,
                  0xFFFFFFFF,
                  0xFFFFCCFF,
                  0x99FF99FF,
                  {GAME1HELP0, GAME1HELP1, GAME1HELP2, GAME1HELP3},
                  GrabGreen::initGrabGreen,
                  {GrabGreen::presGrabGreen, GrabGreen::closeGrabGreen, GrabGreen::startGrabGreen,
                   GrabGreen::timerGrabGreen, GrabGreen::touchGrabGreen, GrabGreen::accelGrabGreen, nullptr},
                  GrabGreen::reset},
        GameEntry{"Vevido Dezored",
                  0xC4CCCCFF,
                  0x000000FF,
                  0x000000FF,
                  0x000000FF,
                  {GAME2HELP0, GAME2HELP1, GAME2HELP2, GAME2HELP3},
                  MasterJuggler::initMasterJuggler,
                  {MasterJuggler::presMasterJuggler, MasterJuggler::closeMasterJuggler,
                   MasterJuggler::startMasterJuggler, MasterJuggler::timerMasterJuggler,
                   MasterJuggler::touchMasterJuggler, nullptr, nullptr},
                  MasterJuggler::reset},
        GameEntry{"RI Voravo",
                  0x808080FF,
                  0x00FFFFFF,
                  0x000000FF,
                  0x000000FF,
                  {GAME3HELP0, GAME3HELP1, GAME3HELP2, GAME3HELP3},
                  BWReflex::initBWReflex,
                  {BWReflex::presBWReflex, nullptr, BWReflex::startBWReflex, BWReflex::timerBWReflex,
                   BWReflex::touchBWReflex, nullptr, BWReflex::keybtBWReflex},
                  BWReflex::reset},
        GameEntry{"Z Idevuzido Darad",
                  0xE6E6E6FF,
                  0x000000FF,
                  0x000000FF,
                  0x000000FF,
                  {GAME4HELP0, GAME4HELP1, GAME4HELP2, GAME4HELP3},
                  FindDiffSq::initFindDiffSq,
                  {FindDiffSq::presFindDiffSq, nullptr, FindDiffSq::startFindDiffSq,
                   FindDiffSq::timerFindDiffSq, FindDiffSq::touchFindDiffSq, nullptr, nullptr},
                  FindDiffSq::reset},
        GameEntry{"Raro Diz",
                  0xFFFFFFFF,
                  0x000000FF,
                  0x000000FF,
                  0x000000FF,
                  {GAME5HELP0, GAME5HELP1, GAME5HELP2, GAME5HELP3},
                  BestWay::initBestWay,
                  {nullptr, nullptr, BestWay::startBestWay, BestWay::timerBestWay, BestWay::touchBestWay,
                   nullptr, nullptr},
                  BestWay::reset},
        GameEntry{"Dizov Azoz",
                  0xFEE1AEFF,
                  0x281A00FF,
                  0x3D2701FF,
                  0x281A00FF,
                  {GAME6HELP0, GAME6HELP1, GAME6HELP2, GAME6HELP3},
                  KnifeDart::initKnifeDart,
                  {nullptr, nullptr, KnifeDart::startKnifeDart, KnifeDart::timerKnifeDart,
                   KnifeDart::touchKnifeDart, nullptr, KnifeDart::keybtKnifeDart},
                  KnifeDart::reset},
        GameEntry{
            "Vavo Zir",
            0x000000FF,
            0xFF00FFFF,
            0xCC00CCFF,
            0xFF00FFFF,
            {GAME7HELP0, GAME7HELP1, GAME7HELP2, GAME7HELP3},
            CircleRace::initCircleRace,
            {CircleRace::presCircleRace, nullptr, CircleRace::startCircleRace, CircleRace::timerCircleRace,
             CircleRace::touchCircleRace, nullptr, CircleRace::keybtCircleRace},
            CircleRace::reset},
        GameEntry{"Vuzod Idarido",
                  0xCC3300FF,
                  0x602000FF,
                  0x602000FF,
                  0x000000FF,
                  {GAME8HELP0, GAME8HELP1, GAME8HELP2, GAME8HELP3},
                  Stack2D::initStack2D,
                  {Stack2D::presStack2D, nullptr, Stack2D::startStack2D, Stack2D::timerStack2D,
                   Stack2D::touchStack2D, nullptr, Stack2D::keybtStack2D},
                  Stack2D::reset},
        GameEntry{"Dizi Vedered",
                  0xCCFFCCFF,
                  0x000000FF,
                  0x000000FF,
                  0x006600FF,
                  {GAME9HELP0, GAME9HELP1, GAME9HELP2, GAME9HELP3},
                  Animals::initAnimals,
                  {nullptr, nullptr, Animals::startAnimals, Animals::timerAnimals, Animals::touchAnimals,
                   nullptr, nullptr},
                  Animals::reset},
        noGame("Diroza Zoviv", kPlaceholder),
        noGame("", kPlaceholder),
        noGame("", kPlaceholder),
        noGame("", kPlaceholder),
        noGame("", kNone),
    };
    // The table is a local static, built on the first call, so code that runs during static
    // initialisation in another source gets complete rows whatever the order of initialisation.
    // The reference stays valid for the rest of the run, and being const it cannot be used to
    // change a row.
    return table;
}
