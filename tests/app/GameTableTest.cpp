// The games' table: what it gives the per-game tables of GlobalVar, and the hooks each game has while it is
// chosen, set once its init function has run and all cleared when the player leaves it.
#include <vector>

#include "games/GameTable.h"
#include "state/Texts.h"
#include "support/AppRun.h"

namespace {
using G = GlobalVar;
}  // namespace

TEST(GameTable, NumbersWithoutAGameHaveEmptyOrPlaceholderRows) {
    AppRun app;
    for (int32_t n : {0, 14}) {
        EXPECT_EQ(G::gameBackgroundColor[n], 0x00000000u) << n;
        EXPECT_EQ(G::gamenuBestTxtColor[n], 0x00000000u) << n;
    }
    EXPECT_EQ(G::gameName[0], "");
    EXPECT_EQ(G::gameName[10], "Diroza Zoviv");
    for (int32_t n = 10; n <= 13; ++n) {
        EXPECT_EQ(G::gameTextColor[n], 0xFF00FFFFu) << n;
        EXPECT_EQ(G::gamenuBestLblColor[n], 0xFF00FFFFu) << n;
    }
    EXPECT_EQ(Game::initGame[0], nullptr);
    EXPECT_EQ(Game::initGame[10], nullptr);
    EXPECT_EQ(Texts::helpText(10, 0), "");
    EXPECT_EQ(Texts::helpText(12, 3), "");
    EXPECT_EQ(Texts::helpText(99, 0), "");  // out of range: empty, never past the table
    EXPECT_EQ(G::gameName[5], "Raro Diz");
    EXPECT_EQ(G::gameBackgroundColor[6], 0xFEE1AEFFu);
    EXPECT_EQ(Texts::helpText(7, 0), "Use the pedals to Accelerate");
    EXPECT_EQ(Texts::helpText(9, 3), "Olwen Brask");
}

TEST(GameTable, EachGameHasItsHooksWhileChosenAndNoneAfterwards) {
    // presGameM, closeGame, startGame, timerGame, touchGame, accelGame, keybtGame
    const bool expected[10][7] = {{},
                                  {1, 1, 1, 1, 1, 1, 0},
                                  {1, 1, 1, 1, 1, 0, 0},
                                  {1, 0, 1, 1, 1, 0, 1},
                                  {1, 0, 1, 1, 1, 0, 0},
                                  {0, 0, 1, 1, 1, 0, 0},
                                  {0, 0, 1, 1, 1, 0, 1},
                                  {1, 0, 1, 1, 1, 0, 1},
                                  {1, 0, 1, 1, 1, 0, 1},
                                  {0, 0, 1, 1, 1, 0, 0}};
    AppRun app;
    app.frames(2);
    const auto hooks = [] {
        return std::vector<bool>{G::presGameM != nullptr, G::closeGame != nullptr, G::startGame != nullptr,
                                 G::timerGame != nullptr, G::touchGame != nullptr, G::accelGame != nullptr,
                                 G::keybtGame != nullptr};
    };
    for (int32_t n = 1; n <= 9; ++n) {
        app.enterGameMenu(n);
        ASSERT_EQ(G::gameSt, Basic::GS_GAMENU) << n;
        EXPECT_EQ(hooks(), std::vector<bool>(expected[n], expected[n] + 7)) << "game " << n;
        EXPECT_EQ(G::touchGame, GameTable::rows()[n].hooks.touchGame) << n;
        app.tap(G::btBack->x, G::btBack->y);
        ASSERT_EQ(G::gameSt, Basic::GS_MENU) << n;
        EXPECT_EQ(hooks(), std::vector<bool>(7, false)) << "game " << n;
        EXPECT_EQ(G::gameN, 0);
    }
}
