// "Dizi Vedered" played through the real input path by a bot that counts the animals on screen and taps
// the one without a twin; it reaches 15, then taps a twin on purpose.
#include <filesystem>
#include <fstream>
#include <optional>

#include "display/GO.h"
#include "games/animals/Animals.h"
#include "games/animals/AnimalsState.h"
#include "state/GlobalVar.h"
#include "support/AppRun.h"
#include "support/SavedGame.h"
#include "support/bots/AnimalsBot.h"

namespace {

using A = Animals;
using G = GlobalVar;

TEST(AnimalsScenario, BotReachesFifteenThenTapsATwin) {
    const std::string shots = (std::filesystem::temp_directory_path() / "vomble-shots").string();
    std::filesystem::create_directories(shots);
    AppRun app;
    app.frames(3);
    app.enterGameMenu(9);
    app.play();
    ASSERT_EQ(G::gameSt, Basic::GS_GAME);
    app.frames(5);
    EXPECT_TRUE(app.shot(shots + "/animals-start.png"));

    for (int k = 0; k < 100 && G::score < 15 && !G::gameOver; ++k) {
        GO* lone = bots::loneAnimal();
        ASSERT_NE(lone, nullptr);
        ASSERT_EQ(lone, A::state.arAnim[2 * A::state.arNdup]);
        if (G::score == 14) {
            app.frames(100);  // two seconds of the bar gone
            EXPECT_TRUE(app.shot(shots + "/animals-high.png"));
        }
        const int before = G::score;
        app.tap(lone->x, lone->y);
        ASSERT_EQ(G::score, before + 1);
        app.frames(10);
    }
    ASSERT_EQ(G::score, 15);
    ASSERT_EQ(G::gameOver, 0);
    EXPECT_EQ(2 * A::state.arNdup + 1, 31);

    // Lose on purpose: a twin that lies farther than the tap radius from the lone animal.
    GO* lone = bots::loneAnimal();
    GO* twin = nullptr;
    for (int k = 0; k < 2 * A::state.arNdup && !twin; ++k)
        if (A::state.arAnim[k]->dist(*lone) > A::state.arMinDist + 2) twin = A::state.arAnim[k];
    ASSERT_NE(twin, nullptr);
    app.tap(twin->x, twin->y);
    ASSERT_EQ(G::gameOver, 1);
    EXPECT_EQ(G::score, 15);
    EXPECT_EQ(G::gameSt, Basic::GS_GAME);
    EXPECT_EQ(lone->color, Basic::C_LRED);
    EXPECT_TRUE(G::btPlay->isVisible());
    EXPECT_EQ(G::gameData.pbest[9], 15);
    EXPECT_EQ(savedBest(app.dataDir(), 9), 15);
    app.frames(2);
    EXPECT_TRUE(app.shot(shots + "/animals-over.png"));

    // Play again: three animals, no time limit.
    app.tap(G::btPlay->x, G::btPlay->y);
    app.frames(1);
    EXPECT_EQ(G::gameOver, 0);
    EXPECT_EQ(G::score, 0);
    EXPECT_EQ(A::state.arNdup, 1);
    EXPECT_EQ(A::state.arTime, 0);
}

}  // namespace
