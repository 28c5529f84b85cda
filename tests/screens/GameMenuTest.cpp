// The game menu in the booted app, built without any game's hooks: colours of the game table, help lines
// in every language, best scores, the world-record caption, Ranking, Play, Back and the selector.
#include <string>

#include "display/MathUtil.h"
#include "games/GameTable.h"
#include "support/AppRun.h"

namespace {

using G = GlobalVar;

std::string text(const GO* g) {
    return g->label ? g->label->text() : "<no label>";
}

float labelAlpha(const GO* g) {
    return g->label->color().a;
}

class GameMenuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        app = std::make_unique<AppRun>();
        app->frames(2);
    }
    // The game menu of game n as its screen draws it, with no game hooks registered.
    void open(int32_t n) {
        G::gameN = n;
        Game::setGameSt(Basic::GS_GAMENU);
        app->frames(1);
    }
    static void records(int p, int32_t best) {
        G::wrCnt[p] = 1;
        G::wrScore[p][0] = best;
    }
    std::unique_ptr<AppRun> app;
};

}  // namespace

TEST_F(GameMenuTest, EachGameGetsItsColoursTitleHelpAndButtons) {
    for (const int32_t n : GameTable::numbersWithCode()) {
        SCOPED_TRACE(n);
        G::gameData.pbest[n] = 10 * n;
        open(n);
        const uint32_t tc = catalog::game(n).text;
        EXPECT_EQ(G::gameOver, 1);
        EXPECT_EQ(G::gamePaused, 1);
        EXPECT_EQ(GO::bgColor, catalog::game(n).background);
        EXPECT_FALSE(G::bgDraw->isVisible());
        EXPECT_EQ(text(G::txtTitle), catalog::game(n).name);
        EXPECT_TRUE(G::txtTitle->isVisible());
        EXPECT_EQ(G::txtTitle->color, tc);

        // Two pairs of lines under the title, each line hidden when its text is empty.
        const float H = G::GameHeight;
        EXPECT_FLOAT_EQ(G::txtHelp[0]->y, G::txtTitle->y + H / 10);
        EXPECT_FLOAT_EQ(G::txtHelp[1]->y, G::txtHelp[0]->y + H / 24);
        EXPECT_FLOAT_EQ(G::txtHelp[2]->y, G::txtHelp[1]->y + H / 12);
        EXPECT_FLOAT_EQ(G::txtHelp[3]->y, G::txtHelp[2]->y + H / 24);
        for (int i = 0; i < 4; ++i) {
            const std::string s = catalog::game(n).help[LANG::EN][static_cast<size_t>(i)];
            EXPECT_EQ(text(G::txtHelp[i]), s);
            EXPECT_EQ(G::txtHelp[i]->isVisible(), !s.empty()) << i;
            EXPECT_EQ(G::txtHelp[i]->color, tc);
            EXPECT_FLOAT_EQ(G::txtHelp[i]->label->fontSize(), 2.7f);
        }

        EXPECT_EQ(text(G::lblPBest), "Your Best");
        EXPECT_EQ(G::lblPBest->color, catalog::game(n).bestLabel);
        EXPECT_EQ(text(G::txtPBest), std::to_string(10 * n));
        EXPECT_EQ(G::txtPBest->color, catalog::game(n).bestText);
        EXPECT_TRUE(G::txtPBest->isVisible());
        EXPECT_FALSE(G::lblWBest->isVisible());
        EXPECT_FALSE(G::txtWBest->isVisible());

        // Ranking waits at half alpha; the selector sits level with it, under the personal best.
        EXPECT_FALSE(G::btRank->enabled);
        EXPECT_FLOAT_EQ(G::btRank->alpha, 0.5f);
        EXPECT_FLOAT_EQ(labelAlpha(G::lblRank), 0.5f);
        EXPECT_FLOAT_EQ(G::btRank->x, G::lblWBest->x);
        EXPECT_FLOAT_EQ(G::btRank->y, (G::lblPBest->y + G::txtHelp[3]->y) * 0.5f);
        EXPECT_FLOAT_EQ(G::lblRank->y, G::btRank->y + G::btRank->h / 2 + 13);
        EXPECT_FLOAT_EQ(G::btLang->x, static_cast<float>(MathUtil::round(G::lblPBest->x)));
        EXPECT_FLOAT_EQ(G::btLang->y, static_cast<float>(MathUtil::round(G::btRank->y)));
        EXPECT_EQ(G::lblLang->color, tc);

        EXPECT_FLOAT_EQ(G::btPlay->x, 240);
        EXPECT_FLOAT_EQ(G::btPlay->y, H - 72);
        EXPECT_TRUE(G::btPlay->isVisible() && G::btPlay->enabled);
        EXPECT_TRUE(G::btBack->isVisible());
        EXPECT_FALSE(G::btPause->isVisible());
        EXPECT_FALSE(G::audios[0]->isPlaying());  // the menu music stops
        Game::setGameSt(Basic::GS_MENU);
    }
}

TEST_F(GameMenuTest, HelpLinesFollowTheLanguage) {
    open(1);
    for (int step = 0; step < 7; ++step) {
        app->tap(G::btLang->x, G::btLang->y);
        const int lang = G::gameData.LangN;
        const TextTable& t = G::gLangs[lang]->table;
        EXPECT_EQ(text(G::lblPBest), t[STR::LOCALBEST]);
        for (const int32_t n : GameTable::numbersWithCode()) {
            G::gameN = n;
            Game::setHelpMessages();
            for (int i = 0; i < 4; ++i) {
                const std::string s =
                    catalog::game(n).help[static_cast<size_t>(lang)][static_cast<size_t>(i)];
                EXPECT_EQ(text(G::txtHelp[i]), s) << lang << " " << n << " " << i;
                EXPECT_EQ(G::txtHelp[i]->isVisible(), !s.empty()) << lang << " " << n << " " << i;
            }
        }
        G::gameN = 1;
    }
}

TEST_F(GameMenuTest, WorldRecordCaptionNamesThePeriodShown) {
    struct Case {
        int32_t best;
        int32_t day, week, month, all;  // 0: no entries
        uint8_t lang;
        std::string caption;
        int32_t value;
    } cases[] = {
        {50, 40, 45, 60, 70, LANG::EN, "Record.Month", 60},
        {30, 40, 45, 60, 70, LANG::EN, "Record.Day", 40},
        {42, 40, 45, 60, 70, LANG::ES, "Récord.Semana", 45},
        {100, 40, 45, 60, 70, LANG::EN, "Record.All", 70},
        {100, 40, 45, 60, 90, LANG::FR, "Record.Tout", 90},
        {5, 0, 0, 0, 70, LANG::DE, "Rekord.Alle", 70},  // empty periods fall through to all time
        {5, 0, 0, 0, 0, LANG::EN, "", 0},               // nothing known: stays hidden
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        G::gameData.LangN = c.lang;
        G::gameData.pbest[4] = c.best;
        open(4);
        const int32_t tops[4] = {c.day, c.week, c.month, c.all};
        for (int p = 0; p < 4; ++p) {
            G::wrCnt[p] = 0;
            if (tops[p]) records(p, tops[p]);
        }
        Game::showHighScores(4);
        EXPECT_EQ(G::lblWBest->isVisible(), !c.caption.empty());
        EXPECT_EQ(G::txtWBest->isVisible(), !c.caption.empty());
        EXPECT_EQ(G::btRank->enabled, !c.caption.empty());
        if (!c.caption.empty()) {
            EXPECT_EQ(text(G::lblWBest), c.caption);
            EXPECT_EQ(text(G::txtWBest), std::to_string(c.value));
            EXPECT_FLOAT_EQ(G::btRank->alpha, 1);
            EXPECT_FLOAT_EQ(labelAlpha(G::lblRank), 1);
        }
        Game::setGameSt(Basic::GS_MENU);
    }
}

TEST_F(GameMenuTest, RecordsForAnotherGameOrAnotherScreenChangeNothing) {
    open(4);
    records(1, 99);
    Game::showHighScores(5);  // late answer for a game no longer chosen
    EXPECT_FALSE(G::lblWBest->isVisible());
    Game::setGameSt(Basic::GS_GAME);
    Game::showHighScores(4);
    EXPECT_FALSE(G::lblWBest->isVisible());
    EXPECT_FALSE(G::btRank->enabled);
}

TEST_F(GameMenuTest, ALanguageChangeRetranslatesTheCaptionWithoutAskingAgain) {
    open(4);
    records(1, 45);
    Game::showHighScores(4);
    ASSERT_EQ(text(G::lblWBest), "Record.Week");
    app->tap(G::btLang->x, G::btLang->y);  // English -> Spanish
    EXPECT_EQ(text(G::lblWBest), "Récord.Semana");
    EXPECT_EQ(text(G::txtWBest), "45");
    EXPECT_EQ(G::wrCnt[1], 1);  // a new request would have cleared the counts
    EXPECT_EQ(text(G::txtHelp[0]), catalog::game(4).help[LANG::ES][0]);
}

TEST_F(GameMenuTest, BackFromTheRankingShowsTheRecordAtOnce) {
    open(4);
    records(3, 70);
    Game::showHighScores(4);
    app->tap(G::btRank->x, G::btRank->y);
    ASSERT_EQ(G::gameSt, Basic::GS_RANK);
    app->tap(G::btBack->x, G::btBack->y);
    EXPECT_EQ(G::gameSt, Basic::GS_GAMENU);
    EXPECT_TRUE(G::lblWBest->isVisible());
    EXPECT_EQ(text(G::lblWBest), "Record.All");
    EXPECT_TRUE(G::btRank->enabled);
    EXPECT_EQ(G::wrCnt[3], 1);
}

TEST_F(GameMenuTest, RankingIsInertUntilRecordsArrive) {
    open(4);
    app->tap(G::btRank->x, G::btRank->y);
    EXPECT_EQ(G::gameSt, Basic::GS_GAMENU);
}

TEST_F(GameMenuTest, PlayAndBackWithoutGameHooks) {
    open(9);
    app->play();
    EXPECT_EQ(G::gameSt, Basic::GS_GAME);
    EXPECT_EQ(G::gameOver, 0);
    app->tap(G::btBack->x, G::btBack->y);
    EXPECT_EQ(G::gameSt, Basic::GS_GAMENU);
    app->tap(G::btBack->x, G::btBack->y);
    EXPECT_EQ(G::gameSt, Basic::GS_MENU);
    EXPECT_EQ(G::gameN, 0);
}

namespace {

TEST_F(GameMenuTest, PlayAndBackStandOutFromEveryGamesBackground) {
    // White where it stands out 3:1 (the dark screens keep their look); on the pale screens the game's
    // text colour. Read from the drawn frame: the middle of Play and of Back against the background.
    for (const int32_t n : GameTable::numbersWithCode()) {
        SCOPED_TRACE(n);
        open(n);
        const uint32_t bg = catalog::game(n).background;
        const bool whiteWorks = Basic::contrastRatio(Basic::C_WHITE, bg) >= 3;
        for (GO* control : {G::btPlay, G::btBack}) {
            EXPECT_GE(Basic::contrastRatio(control->color, bg), 3.f);
            if (whiteWorks) {
                EXPECT_EQ(control->color, Basic::C_WHITE);
            }
            // The darkest (or, on a dark screen, the brightest) pixel inside the control, as drawn.
            mainScript convert;
            const engine::Vec2 p = convert.logicalToPixel(control->x, control->y);
            const int cx = static_cast<int>(p.x),
                      cy = engine::device().screenHeight - 1 - static_cast<int>(p.y);
            float best = 1;
            for (int dy = -12; dy <= 12; ++dy)
                for (int dx = -12; dx <= 12; ++dx) {
                    const engine::Pixel q = app->runtime().readPixel(cx + dx, cy + dy);
                    const uint32_t c =
                        (uint32_t{q.r} << 24) | (uint32_t{q.g} << 16) | (uint32_t{q.b} << 8) | 255u;
                    best = std::max(best, Basic::contrastRatio(c, bg));
                }
            EXPECT_GE(best, 3.f) << (control == G::btPlay ? "Play" : "Back");
        }
        Game::setGameSt(Basic::GS_MENU);
    }
    // The colours themselves: black on white 21:1, white on the dark green well above 3:1.
    EXPECT_NEAR(Basic::contrastRatio(Basic::C_BLACK, Basic::C_WHITE), 21.f, 0.01f);
    EXPECT_NEAR(Basic::contrastRatio(0x003B00FF, 0x003300FF), 1.2f, 0.1f);
}

}  // namespace
