// "Raro Diz" on common phone screens: the score, the label below it (balls left, then the running points,
// however long a flight) and Play after the game lie beside the field, never on it.
#include <string>

#include "games/bestway/BestWay.h"
#include "games/bestway/BestWayState.h"
#include "support/AppRun.h"

namespace {

using BW = BestWay;
using G = GlobalVar;

struct Screen {
    int w, h;
};

class BestWayScreens : public ::testing::TestWithParam<Screen> {
  protected:
    void SetUp() override {
        app = std::make_unique<AppRun>(std::string(), 1, GetParam().w, GetParam().h);
        app->frames(2);
        app->enterGameMenu(5);
        app->play();
        ASSERT_EQ(G::gameSt, Basic::GS_GAME);
    }
    // Pixel rows (top-left origin) of a logical y.
    int row(float y) const {
        mainScript convert;
        return engine::device().screenHeight - 1 - static_cast<int>(convert.logicalToPixel(0, y).y);
    }
    // The first and last pixel rows where `o` alone draws (everything else of the screen hidden).
    std::pair<int, int> inkRows(GO* o) {
        std::vector<GO*> shown;
        for (GO* g : {G::txtScore, G::txtBest, G::txtMsg, G::btPlay, G::btBack, BW::state.bwField,
                      BW::state.bwBase, BW::state.bwMyBall, BW::state.bwWay, BW::state.bwTxtSco})
            if (g->isVisible() && g != o) shown.push_back(g);
        for (GO* g : BW::state.bwOppos)
            if (g->isVisible()) shown.push_back(g);
        for (GO* g : shown) g->setVisible(false);
        app->frames(1);
        const engine::Pixel bg = app->runtime().readPixel(0, 0);
        int lo = -1, hi = -1;
        for (int y = 0; y < engine::device().screenHeight; ++y)
            for (int x = 0; x < engine::device().screenWidth; x += 2) {
                const engine::Pixel p = app->runtime().readPixel(x, y);
                if (p.r == bg.r && p.g == bg.g && p.b == bg.b) continue;
                if (lo < 0) lo = y;
                hi = y;
                break;
            }
        for (GO* g : shown) g->setVisible(true);
        return {lo, hi};
    }
    std::unique_ptr<AppRun> app;
};

TEST_P(BestWayScreens, NoLabelLiesOnTheField) {
    const int fieldTop = row(static_cast<float>(BW::state.FIELDY1)),
              fieldBottom = row(static_cast<float>(BW::state.FIELDY2));
    EXPECT_GE(BW::state.FIELDY2 - BW::state.FIELDY1, 400) << "the field keeps room to play";
    for (GO* label : {G::txtScore, BW::state.bwTxtSco, G::txtBest}) {
        const auto [lo, hi] = inkRows(label);
        ASSERT_GE(lo, 0) << label->label->text();
        EXPECT_LT(hi, fieldTop) << label->label->text();
    }
    // A flight that goes on and on: its running points drift down, but stop short of the field.
    for (GO* o : BW::state.bwOppos) o->setPosition(-1000, -1000);
    BW::state.bwMyBall->spx = BW::state.bwMyBall->spy = 0;
    BW::state.bwMyBall->setPosition(240, static_cast<float>(BW::state.FIELDY1 + BW::state.FIELDY2) / 2);
    G::gamePaused = 0;
    for (int f = 0; f < 600; ++f) BW::timerBestWay();
    EXPECT_EQ(BW::state.bwTxtSco->label->text(), std::to_string(600));
    EXPECT_LT(inkRows(BW::state.bwTxtSco).second, fieldTop);
    // After the last ball: Play in the band below the field.
    BW::bwGameOver();
    const auto [playTop, playBottom] = inkRows(G::btPlay);
    EXPECT_GT(playTop, fieldBottom);
    EXPECT_LT(playBottom, engine::device().screenHeight);
}

std::string screenName(const ::testing::TestParamInfo<Screen>& info) {
    return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
}

// 480 x 800 and up: 16:9 and 5:3 phones, the 3:4 of 600 x 800, the default, and a tall 20:9 phone.
INSTANTIATE_TEST_SUITE_P(Phones, BestWayScreens,
                         ::testing::Values(Screen{480, 800}, Screen{480, 854}, Screen{600, 800},
                                           Screen{720, 1280}, Screen{450, 975}, Screen{1080, 2400}),
                         screenName);

}  // namespace
