// The games' tables (the catalogue's rows and their code): what each number holds, and the hooks each game
// has while it is chosen, set once its init function has run and all cleared when the player leaves it.
#include <algorithm>
#include <iterator>
#include <vector>

#include "games/GameTable.h"
#include "state/Texts.h"
#include "support/AppRun.h"

namespace {
using G = GlobalVar;
}  // namespace

TEST(GameTable, NumbersWithoutAGameHaveEmptyOrPlaceholderRows) {
    AppRun app;
    EXPECT_EQ(catalog::game(0).background, 0x00000000u);
    EXPECT_EQ(catalog::game(0).bestText, 0x00000000u);
    EXPECT_STREQ(catalog::game(0).name, "");
    EXPECT_STREQ(catalog::game(10).name, "Diroza Zoviv");
    EXPECT_EQ(catalog::game(10).text, 0xFF00FFFFu);
    EXPECT_EQ(catalog::game(10).bestLabel, 0xFF00FFFFu);
    EXPECT_EQ(catalog::game(10).maxScore, -1);  // no bound: the record server takes none of its scores
    EXPECT_STREQ(catalog::game(99).name, "");   // out of range: an empty row, never past the table
    EXPECT_EQ(Game::games[0].init, nullptr);
    EXPECT_EQ(Game::games[10].init, nullptr);
    EXPECT_EQ(Texts::helpText(10, 0), "");
    EXPECT_EQ(Texts::helpText(12, 3), "");
    EXPECT_EQ(Texts::helpText(99, 0), "");
    EXPECT_EQ(Texts::helpText(7, 4), "");
    EXPECT_STREQ(catalog::game(5).name, "Raro Diz");
    EXPECT_EQ(catalog::game(6).background, 0xFEE1AEFFu);
    EXPECT_EQ(Texts::helpText(7, 0), "Use the pedals to Accelerate");
    EXPECT_EQ(Texts::helpText(9, 3), "Olwen Brask");
}

// Each row sits at its number in both tables, the two agree on which numbers are games (code and a bound
// go together), and every game with code has a name, its help in every language and a place on the main
// menu.
TEST(GameTable, EveryGameWithCodeHasItsRowAndAPlaceOnTheMenu) {
    AppRun app;
    const auto rows = GameTable::rows();
    ASSERT_EQ(rows.size(), catalog::rows().size());
    int32_t withCode = 0;
    for (size_t n = 0; n < rows.size(); ++n) {
        EXPECT_EQ(rows[n].number, static_cast<int32_t>(n));
        EXPECT_EQ(catalog::rows()[n].number, static_cast<int32_t>(n));
        EXPECT_EQ(rows[n].init != nullptr, catalog::rows()[n].maxScore > 0) << n;
        if (!rows[n].init) continue;
        ++withCode;
        const catalog::Game& g = rows[n].info();
        EXPECT_STRNE(g.name, "") << n;
        EXPECT_GE(g.rulesVersion, 1) << n;
        for (const auto& lines : g.help) EXPECT_STRNE(lines[0], "") << n;
        EXPECT_NE(std::find(G::gameOrd.begin() + 1, G::gameOrd.end(), g.number), G::gameOrd.end()) << n;
    }
    EXPECT_EQ(GameTable::numbersWithCode().size(), static_cast<size_t>(withCode));
    EXPECT_EQ(G::LISTV, withCode);
    EXPECT_EQ(G::LGame.size(), static_cast<size_t>(withCode));
    EXPECT_EQ(G::gameOrd.size(), static_cast<size_t>(withCode) + 1);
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
        const GameHooks& h = Game::hooks();
        return std::vector<bool>{h.presGameM != nullptr, h.closeGame != nullptr, h.startGame != nullptr,
                                 h.timerGame != nullptr, h.touchGame != nullptr, h.accelGame != nullptr,
                                 h.keybtGame != nullptr};
    };
    for (const int32_t n : GameTable::numbersWithCode()) {
        ASSERT_LT(static_cast<size_t>(n), std::size(expected)) << "game " << n << " needs its line of hooks";
        app.enterGameMenu(n);
        ASSERT_EQ(G::gameSt, Basic::GS_GAMENU) << n;
        EXPECT_EQ(hooks(), std::vector<bool>(expected[n], expected[n] + 7)) << "game " << n;
        EXPECT_EQ(G::currentGame, &GameTable::rows()[static_cast<size_t>(n)]) << n;
        app.tap(G::btBack->x, G::btBack->y);
        ASSERT_EQ(G::gameSt, Basic::GS_MENU) << n;
        EXPECT_EQ(hooks(), std::vector<bool>(7, false)) << "game " << n;
        EXPECT_EQ(G::gameN, 0);
    }
}
