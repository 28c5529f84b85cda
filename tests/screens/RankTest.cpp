// The ranking screen in the booted app: first period, rows cut to the entries and the screen, device
// icons and their colours, period buttons with their click.
#include <string>

#include "engine/http.h"
#include "screens/Rank.h"
#include "support/AppRun.h"

namespace {

using G = GlobalVar;

// Each test starts in the menu of game 4, which is why the personal best and the colours are read
// at index 4. The tests write the records straight into the global arrays, then enter the ranking
// or call Rank directly.
class RankTest : public ::testing::Test {
  protected:
    void SetUp() override {
        app = std::make_unique<AppRun>();
        app->frames(2);
        app->enterGameMenu(4);
    }

    // Period p holds n entries, scores top, top - 1, ...
    static void fill(int p, int n, int32_t top, int32_t dev = 0) {
        // Entry 0 gets the highest score and so serves as the record of the period. The name
        // carries both period and index, such as "P1n0", so a row shown from the wrong period is
        // caught by its text. Entries from n on keep what they held before; only the count hides
        // them.
        G::wrCnt[p] = n;
        for (int k = 0; k < n; ++k) {
            G::wrScore[p][k] = top - k;
            G::wrName[p][k] = "P" + std::to_string(p) + "n" + std::to_string(k);
            G::wrDev[p][k] = dev;
        }
    }
    static std::string text(const GO* g) { return g->label ? g->label->text() : "<no label>"; }
    // Takes the first pixel of the button's texture for the whole button and packs it as red,
    // green, blue, alpha from the top byte down, the layout of the colour constants it is compared
    // with.
    static uint32_t buttonColor(int i) {
        const auto& sp = G::btRankType[i]->sprRend->sprite;
        const engine::Pixel px = sp->texture->row(0)[0];
        return (uint32_t{px.r} << 24) | (uint32_t{px.g} << 16) | (uint32_t{px.b} << 8) | px.a;
    }
    // Returns the one lit button, 0 to 3. The other results are failures: -1 for none lit, -2 for
    // more than one, and -3 for a colour that is neither on nor off. Once sel is -2 a further lit
    // button leaves it at -2.
    static int selectedButton() {
        int sel = -1;
        for (int i = 0; i < 4; ++i) {
            const uint32_t c = buttonColor(i);
            if (c == Basic::BTON_COLOR)
                sel = sel == -1 ? i : -2;
            else if (c != Basic::BTOFF_COLOR)
                return -3;
        }
        return sel;
    }
    static int filledRows() {
        int n = 0;
        for (int j = 0; j < G::RANKN; ++j) n += G::RNick[j]->isVisible();
        return n;
    }
    // A running total over the life of the app, so tests compare the values before and after a
    // tap.
    static int clicks() { return G::audios[0]->oneShotsStarted(); }

    std::unique_ptr<AppRun> app;
};

TEST_F(RankTest, OpensOnTheFirstPeriodWithOneRowPerEntry) {
    // With a best of 50, the day's 40 is not above it but the week's 60 is, so period 1 opens
    // although the all-time list also holds higher scores. The records must be in place before the
    // state changes, because entering the screen picks the period and fills the rows.
    G::gameData.pbest[4] = 50;
    fill(0, 3, 40);  // day record below the best
    fill(1, 7, 60);  // week record above it
    fill(3, 20, 900);
    Game::setGameSt(Basic::GS_RANK);
    EXPECT_EQ(G::gameSt, Basic::GS_RANK);
    EXPECT_EQ(selectedButton(), 1);
    for (int j = 0; j < G::RANKN; ++j) {
        SCOPED_TRACE(j);
        const bool filled = j < 7;
        EXPECT_EQ(G::RScore[j]->isVisible(), filled);
        EXPECT_EQ(G::RNick[j]->isVisible(), filled);
        EXPECT_EQ(G::RDevice[j]->isVisible(), filled);
        EXPECT_EQ(text(G::RScore[j]), filled ? std::to_string(60 - j) : "");
        EXPECT_EQ(text(G::RNick[j]), filled ? "P1n" + std::to_string(j) : "");
        if (filled) {
            EXPECT_EQ(G::RScore[j]->color, catalog::game(4).bestText);
            EXPECT_EQ(G::RNick[j]->color, catalog::game(4).bestLabel);
        }
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(G::btRankType[i]->isVisible());
        EXPECT_TRUE(G::txtRankType[i]->isVisible());
    }
    EXPECT_TRUE(G::btBack->isVisible());
}

// Periods run from 0, the day, through week and month to 3, all time, which is also the fallback
// when none qualifies. In the first case 40 and 45 are not above 50 and 60 is, giving 2.
TEST_F(RankTest, TheFirstPeriodIsTheShortestWhoseRecordIsAboveTheBest) {
    const struct {
        int32_t best;
        std::array<int32_t, 4> cnt, record;
        int32_t expect;
    } cases[] = {
        {50, {1, 1, 1, 1}, {40, 45, 60, 99}, 2}, {50, {1, 1, 1, 1}, {51, 60, 70, 80}, 0},
        {90, {1, 1, 1, 1}, {40, 45, 60, 80}, 3},  // above the all-time record too: still all time
        {50, {0, 0, 0, 0}, {99, 99, 99, 99}, 3},  // empty periods never qualify
        {50, {0, 1, 0, 1}, {99, 50, 99, 99}, 3},  // equal to the record does not qualify
        {0, {0, 0, 1, 1}, {0, 0, 1, 9}, 2},
    };
    for (const auto& c : cases) {
        G::gameData.pbest[4] = c.best;
        G::wrCnt = c.cnt;
        // Only entry 0 is written, since the choice depends on the record alone. It is written for
        // empty periods too, so a leftover 99 with a count of 0 must be passed over.
        for (int p = 0; p < 4; ++p) G::wrScore[p][0] = c.record[p];
        EXPECT_EQ(Rank::selectRank(), c.expect) << "best " << c.best;
    }
}

TEST_F(RankTest, RowsBelowAShortScreenStayEmpty) {
    fill(3, 20, 500);
    Game::setGameSt(Basic::GS_RANK);
    EXPECT_EQ(filledRows(), 20);  // 1026 units high: all twenty fit
    G::GameHeight = 640;
    // The rows were already filled for the taller screen, so the list is set again after the
    // height changes. Row 16 held the score 484 until then, and its text must be cleared as well
    // as hidden.
    Rank::setRank(3);
    EXPECT_EQ(filledRows(), 16);  // rows up to y 608
    EXPECT_TRUE(G::RNick[15]->isVisible());
    EXPECT_FALSE(G::RNick[16]->isVisible());
    EXPECT_EQ(text(G::RScore[16]), "");
}

TEST_F(RankTest, DeviceIconsAndTheirColoursFollowTheBackground) {
    const uint32_t dark = 0x003300FF, light = 0xE6E6E6FF, cream = 0xFEE1AEFF;
    const struct {
        uint32_t bg;
        int32_t dev;
        int icon;
        uint32_t color;
    } cases[] = {
        {dark, 0, 0, 0x97C024FF},
        {dark, 1, 1, Basic::C_WHITE},
        {dark, 2, 2, Basic::C_WHITE},
        {dark, 5, 2, Basic::C_WHITE},
        {light, 0, 0, 0x335500FF},
        {light, 1, 1, Basic::C_BLACK},
        // The web's globe is white where that reaches 3:1, black on a pale ranking.
        {light, 2, 2, Basic::C_BLACK},
        {light, 5, 2, Basic::C_BLACK},
        {light, -1, 2, Basic::C_BLACK},
        {cream, 2, 2, Basic::C_BLACK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("bg " + std::to_string(c.bg) + " device " + std::to_string(c.dev));
        // The background has to be set before setRank, which chooses the icon colours to suit it.
        GO::setBgColor(c.bg);
        fill(2, 1, 10, c.dev);
        Rank::setRank(2);
        GO* d = G::RDevice[0];
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->imgn, G::deviceImg[c.icon]);
        ASSERT_NE(d->sprRend, nullptr);
        EXPECT_EQ(d->sprRend->sprite, GO::jsImage[G::deviceImg[c.icon]]);
        EXPECT_EQ(d->color, c.color);
        // Checks the contrast apart from the exact colours, so changing a colour in the table
        // above can't bring an icon below 3:1 unnoticed. By the WCAG formula, white on the light
        // background reaches only about 1.25:1, hence black there.
        EXPECT_GE(Basic::contrastRatio(d->color, c.bg), 3.f);
        EXPECT_FLOAT_EQ(d->width, 28);
        EXPECT_FLOAT_EQ(d->height, 28);
    }
}

TEST_F(RankTest, PeriodButtonsSwitchTheListWithAClick) {
    // Without a loaded click sound the counts below would say nothing about the buttons.
    ASSERT_NE(G::but1Snd, nullptr);
    fill(0, 2, 30);
    fill(1, 0, 0);
    fill(2, 5, 70);
    fill(3, 9, 90);
    // A best of 0 is below the day's 30, so the screen opens on period 0.
    G::gameData.pbest[4] = 0;
    Game::setGameSt(Basic::GS_RANK);
    ASSERT_EQ(selectedButton(), 0);
    const struct {
        int button;
        int rows;
    } taps[] = {{2, 5}, {1, 0}, {3, 9}, {3, 9}, {0, 2}};
    for (const auto& t : taps) {
        const int before = clicks();
        GO* b = G::btRankType[t.button];
        app->tap(b->x + 50, b->y + 30);  // inside the 10-unit margin, clear of Back
        EXPECT_EQ(G::gameSt, Basic::GS_RANK);
        EXPECT_EQ(selectedButton(), t.button);
        EXPECT_EQ(filledRows(), t.rows);
        EXPECT_EQ(clicks() - before, 1) << "button " << t.button;
    }
    const int before = clicks();
    app->tap(240, 500);  // on the list: nothing happens
    EXPECT_EQ(selectedButton(), 0);
    EXPECT_EQ(clicks(), before);
    app->tap(G::btRankType[1]->x, 116);  // just below the margin
    EXPECT_EQ(selectedButton(), 0);
    EXPECT_EQ(clicks(), before);
}

TEST_F(RankTest, BackReturnsToTheGameMenuKeepingTheRecords) {
    fill(3, 4, 44);
    Game::setGameSt(Basic::GS_RANK);
    app->tap(G::btBack->x, G::btBack->y);
    EXPECT_EQ(G::gameSt, Basic::GS_GAMENU);
    EXPECT_EQ(G::wrCnt[3], 4) << "no new request from the ranking screen's Back";
    EXPECT_EQ(engine::httpInFlight(), 0);
    for (int j = 0; j < G::RANKN; ++j) EXPECT_FALSE(G::RNick[j]->isVisible());
}

TEST_F(RankTest, FinishRankChangesNothing) {
    fill(1, 3, 10);
    Game::setGameSt(Basic::GS_RANK);
    // The count is taken from the screen rather than written as a number, so the test doesn't
    // depend on which period opened.
    const int rows = filledRows();
    Rank::finishRank();
    EXPECT_EQ(filledRows(), rows);
    EXPECT_EQ(G::gameSt, Basic::GS_RANK);
}

}  // namespace

namespace {

// Columns of ink (anything unlike the background at the middle of the row) of row j, in pixels.
std::pair<int, int> rowInk(AppRun& app, int j) {
    // One pixel near the screen corner gives the background colour, so the measurement relies on a
    // background that is the same along the whole row.
    const engine::Pixel bg = app.runtime().readPixel(2, 0);
    mainScript convert;
    const engine::Vec2 p = convert.logicalToPixel(0, G::RNick[j]->y);
    // logicalToPixel counts y from the bottom and readPixel from the top: on a screen 975 pixels
    // high, 700 becomes 975 - 1 - 700 = 274.
    const int y = engine::device().screenHeight - 1 - static_cast<int>(p.y);
    int lo = -1, hi = -1;
    for (int x = 0; x < engine::device().screenWidth; ++x)
        for (int dy = -6; dy <= 6; ++dy) {
            const engine::Pixel q = app.runtime().readPixel(x, y + dy);
            // Differences are summed over the three channels, so faint edge pixels are skipped: 20
            // + 20 + 19 = 59 is background, 60 is ink.
            if (std::abs(q.r - bg.r) + std::abs(q.g - bg.g) + std::abs(q.b - bg.b) < 60) continue;
            // Columns are scanned from left to right, so the first hit is the left edge and the
            // latest one the right edge. A row without ink returns -1 for both.
            if (lo < 0) lo = x;
            hi = x;
        }
    return {lo, hi};
}

TEST_F(RankTest, ALongNameEndsInAnEllipsisShortOfItsScore) {
    // A full 16-character nickname in Latin, CJK and Arabic letters beside a five-digit score; a short
    // name stays whole.
    const std::string names[] = {"MMMMMMMMMMMMMMMM", "中文名字很长很长很长很长很长很长很", "محمدمحمدمحمدمحمد",
                                 "Ana"};
    G::wrCnt[3] = 4;
    for (int k = 0; k < 4; ++k) {
        G::wrScore[3][k] = 12345 - k;
        G::wrName[3][k] = names[k];
        G::wrDev[3][k] = 2;
    }
    Game::setGameSt(Basic::GS_RANK);
    // Positions are in game units but ink is measured in pixels. With 450 pixels for 480 units the
    // factor would be 0.9375, and a gap of 4 units 3.75 pixels.
    const float toPixels = static_cast<float>(engine::device().screenWidth) / G::GameWidth;
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(names[k]);
        // The name alone (score and icon hidden), then the score alone.
        G::RScore[k]->setVisible(false);
        G::RDevice[k]->setVisible(false);
        // A change of visibility reaches the pixels only once a frame has been drawn, so each
        // measurement follows its own frame.
        app->frames(1);
        const auto [nameLo, nameHi] = rowInk(*app, k);
        G::RScore[k]->setVisible(true);
        G::RNick[k]->setVisible(false);
        app->frames(1);
        const auto [scoreLo, scoreHi] = rowInk(*app, k);
        G::RNick[k]->setVisible(true);
        // A row without ink gives -1, which would pass the "less than" check below, so the test
        // stops here instead.
        ASSERT_GE(nameLo, 0);
        ASSERT_GE(scoreLo, 0);
        EXPECT_LT(nameHi, scoreLo - 4 * toPixels) << "the name runs into the score";
        EXPECT_GT(scoreHi, 420 * toPixels);  // the score column kept its place
        EXPECT_NEAR(nameLo, 60 * toPixels, 6);
        if (k == 3) {
            // The ink of "Ana" must be about as wide as its full text; the few pixels of tolerance
            // cover the blank space at the sides of the letters.
            EXPECT_NEAR(nameHi - nameLo, G::RNick[k]->textWidth() * toPixels, 4);  // whole
        } else {
            EXPECT_GT(nameHi - nameLo, 200 * toPixels);  // cut, not shrunk away
        }
    }
}

}  // namespace
