// A bot plays "Vavo Zir" through the real input path: it looks ahead and picks the pedal that takes the ball
// through the crossings while no enemy is there, for at least ten laps; then the best must be in game.dat.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "games/circlerace/CircleRace.h"
#include "games/circlerace/CircleRaceState.h"
#include "support/AppRun.h"
#include "support/SavedGame.h"
#include "support/bots/CircleRaceBot.h"

namespace {
using CR = CircleRace;
using G = GlobalVar;

using bots::kAccel;
using bots::kBrake;
using bots::kNone;
using bots::Pedal;

// How many enemies are within `d` of one of the two crossings.
int enemiesNearCrossings(float d) {
    const float r = CR::state.CIRC1R - 3;
    const float cy = (CR::state.CIRC1Y + CR::state.CIRC2Y) / 2;
    const float cx = std::sqrt(r * r - (cy - CR::state.CIRC1Y) * (cy - CR::state.CIRC1Y));
    int n = 0;
    for (int i = 0; i < CR::state.crEnemN; ++i) {
        const GO* e = CR::state.crEnem[i];
        if (std::hypot(e->x - (CR::state.CIRC1X - cx), e->y - cy) < d ||
            std::hypot(e->x - (CR::state.CIRC1X + cx), e->y - cy) < d)
            ++n;
    }
    return n;
}

TEST(CircleRaceBot, PassesTheCrossingsForTenLapsAndKeepsTheBest) {
    const std::string shots = "/tmp/vomble-shots";
    std::filesystem::create_directories(shots);
    AppRun app;
    app.frames(2);
    app.enterGameMenu(7);
    app.play();
    ASSERT_EQ(G::gameSt, Basic::GS_GAME);
    ASSERT_EQ(G::gameOver, 0);
    EXPECT_TRUE(app.shot(shots + "/circlerace-start.png"));

    Pedal held = kNone;
    bool crossingShot = false;
    int brakes = 0, accels = 0;
    for (int frame = 0; frame < 20000 && G::gameOver == 0; ++frame) {
        const bool done = G::score >= 12;
        const Pedal p = bots::choosePedal(done);
        if (p != held) app.script(bots::pedalInput(held, p));
        held = p;
        brakes += p == kBrake;
        accels += p == kAccel;
        app.frames(1);
        if (!crossingShot && CR::state.crEnemN >= 2 && enemiesNearCrossings(40) >= 2) {
            crossingShot = app.shot(shots + "/circlerace-crossing.png");
        }
        if (!done) {
            ASSERT_EQ(G::gameOver, 0) << "crashed at lap " << G::score;
        }
    }
    ASSERT_EQ(G::gameOver, 1) << "the round never ended";
    EXPECT_TRUE(app.shot(shots + "/circlerace-over.png"));
    const int32_t laps = G::score;
    EXPECT_GE(laps, 10);
    EXPECT_GT(brakes, 0);  // the bot used both pedals to get through
    EXPECT_GT(accels, 0);
    EXPECT_EQ(CR::state.crEnemN,
              std::count_if(CR::crNewPos.begin(), CR::crNewPos.end(), [&](int32_t l) { return l <= laps; }));
    EXPECT_TRUE(crossingShot);
    EXPECT_EQ(G::gameData.pbest[7], laps);
    EXPECT_EQ(savedBest(app.dataDir(), 7), laps);
    EXPECT_TRUE(G::btPlay->visible);
}

}  // namespace
