// Rules of "Dizi Vedered" through its hooks, on the headless app: set sizes and times per score, pairs and
// the single animal, placement with shrinking distance, tap judging, time bar, ticking, record chime.
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "display/GO.h"
#include "engine/audio.h"
#include "games/animals/Animals.h"
#include "games/animals/AnimalsState.h"
#include "state/GlobalVar.h"
#include "support/AppRun.h"

namespace {

using A = Animals;
using G = GlobalVar;

class AnimalsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        app.frames(3);
        app.enterGameMenu(9);
        app.play();
        ASSERT_EQ(G::gameSt, Basic::GS_GAME);
        ASSERT_EQ(G::gameOver, 0);
    }
    static GO* single() { return A::state.arAnim[2 * A::state.arNdup]; }
    static int visibleAnimals() {
        return static_cast<int>(std::count_if(A::state.arAnim.begin(), A::state.arAnim.end(),
                                              [](GO* a) { return a->isVisible(); }));
    }
    static void deal(int score) {
        G::score = score;
        A::arInitLevel();
    }
    static void tapAt(float x, float y) {
        Game::hooks().touchGame(static_cast<int>(x), static_cast<int>(y), Basic::TAP_ENDED);
    }
    static int shots() { return G::audios[0]->oneShotsStarted(); }
    // Silences every sound but the one given (one-shots then count exactly that sound).
    void onlySound(const Clip& keep) {
        for (auto& c : A::state.arAnimSnd) c = c == keep ? c : nullptr;
        for (auto& c : G::FDTicTacSnd) c = c == keep ? c : nullptr;
        A::state.arGoverSnd = A::state.arGoverSnd == keep ? keep : nullptr;
        G::recSnd = G::recSnd == keep ? keep : nullptr;
    }
    static void checkPlacement() {
        const int d = A::state.arMinDist;
        for (int k = 0; k <= 2 * A::state.arNdup; ++k) {
            GO* a = A::state.arAnim[k];
            EXPECT_FLOAT_EQ(a->width, static_cast<float>(d - 4));
            EXPECT_FLOAT_EQ(a->height, static_cast<float>(d - 4));
            EXPECT_GE(a->x, d / 2);
            EXPECT_LE(a->x, 480 - d / 2);
            EXPECT_GE(a->y, static_cast<int>(G::txtScore->y + d / 2));
            EXPECT_LE(a->y, G::GameHeight - 24 - d / 2);
            for (int j = 0; j < k; ++j) EXPECT_GE(a->dist(*A::state.arAnim[j]), d) << j << " " << k;
        }
    }
    AppRun app;
};

TEST_F(AnimalsTest, SetSizesAndTimesPerScore) {
    struct Case {
        int score, animals, seconds;  // seconds 0: no limit
    };
    const Case cases[] = {{0, 3, 0},    {1, 5, 60},   {2, 7, 60},   {13, 29, 60},
                          {14, 31, 60}, {15, 31, 60}, {16, 31, 59}, {20, 31, 55},
                          {40, 31, 35}, {62, 31, 13}, {63, 31, 12}, {200, 31, 12}};
    for (const Case& c : cases) {
        deal(c.score);
        EXPECT_EQ(2 * A::state.arNdup + 1, c.animals) << c.score;
        EXPECT_EQ(visibleAnimals(), c.animals) << c.score;
        if (c.seconds == 0)
            EXPECT_EQ(A::state.arTime, 0);
        else
            EXPECT_EQ(A::state.arTime + 60000 - G::_timeMs, c.seconds * 1000) << c.score;
        // Distinct animals; every paired one twice, the single one once, all as black silhouettes.
        std::map<int, int> count;
        for (int k = 0; k <= 2 * A::state.arNdup; ++k) {
            GO* a = A::state.arAnim[k];
            EXPECT_EQ(a->imgn, A::state.arHasPair[k / 2]);
            EXPECT_EQ(a->color, Basic::C_BLACK);
            ++count[a->imgn];
        }
        EXPECT_EQ(static_cast<int>(count.size()), A::state.arNdup + 1);
        for (auto [animal, n] : count) EXPECT_EQ(n, animal == single()->imgn ? 1 : 2) << animal;
        for (int k = 0; k <= A::state.arNdup; ++k) {
            EXPECT_GE(A::state.arHasPair[k], 0);
            EXPECT_LT(A::state.arHasPair[k], 16);
        }
        checkPlacement();
    }
}

TEST_F(AnimalsTest, NoAnimalCoversTheScore) {
    // The score label has no box, so its line's height is what the animals keep clear of: over many
    // deals of every size, no animal's top edge reaches into the score's band.
    const float band = G::txtScore->y + G::txtScore->textHeight() / 2;
    EXPECT_GT(G::txtScore->textHeight(), 60.f);  // a size-60 line, stretched by 1 / 0.9
    float highest = G::GameHeight;
    for (int round = 0; round < 60; ++round) {
        deal(round % 16);
        for (int k = 0; k <= 2 * A::state.arNdup; ++k)
            highest = std::min(highest, A::state.arAnim[k]->y - A::state.arAnim[k]->height / 2);
    }
    EXPECT_GE(highest, band);
    EXPECT_LT(highest, band + 20);  // and the animals still use the room just below it
}

TEST_F(AnimalsTest, CrowdedSetsMoveCloserAndShrink) {
    deal(14);
    EXPECT_EQ(A::state.arMinDist, 80);  // 31 animals fit the full screen at the starting distance
    // On a shorter screen they do not: the distance drops in steps of 2 until a whole pass succeeds.
    const float H = G::GameHeight;
    G::GameHeight = 600;
    deal(14);
    G::GameHeight = H;
    EXPECT_LT(A::state.arMinDist, 80);
    EXPECT_EQ((80 - A::state.arMinDist) % 2, 0);
    for (int k = 0; k <= 30; ++k) {
        EXPECT_FLOAT_EQ(A::state.arAnim[k]->width, static_cast<float>(A::state.arMinDist - 4));
        EXPECT_LE(A::state.arAnim[k]->y, 600 - 24 - A::state.arMinDist / 2);
        for (int j = 0; j < k; ++j)
            EXPECT_GE(A::state.arAnim[k]->dist(*A::state.arAnim[j]), A::state.arMinDist);
    }
}

TEST_F(AnimalsTest, PlacementReportsFailureWhenNoSpotIsFarEnough) {
    deal(0);
    A::state.arMinDist = 2000;  // no two centres on the screen are that far apart
    EXPECT_FALSE(A::arAnimRandPos(0));
    EXPECT_TRUE(A::arAnimRandPos(1));
}

TEST_F(AnimalsTest, TapsAreJudgedByDistanceSingleAnimalFirst) {
    struct Case {
        float singleX, pairedX;  // all on y = 400; the other twin far away
        float tapX;
        int score;  // after the tap
        bool over;
    };
    const Case cases[] = {
        {100, 300, 180, 1, false},  // exactly arMinDist from the single animal: right
        {100, 300, 181, 0, false},  // just outside the single one, 119 from the twin: nothing
        {100, 300, 221, 0, true},   // closer than arMinDist to a twin
        {100, 350, 270, 0, false},  // exactly arMinDist from a twin: nothing
        {200, 260, 230, 1, false},  // near both: the single animal wins
    };
    for (const Case& c : cases) {
        Game::setGameSt(Basic::GS_GAME);
        ASSERT_EQ(A::state.arNdup, 1);
        A::state.arAnim[0]->setPosition(c.pairedX, 400);
        A::state.arAnim[1]->setPosition(440, 900);
        single()->setPosition(c.singleX, 400);
        tapAt(c.tapX, 400);
        EXPECT_EQ(G::score, c.score) << c.tapX;
        EXPECT_EQ(G::gameOver, c.over ? 1 : 0) << c.tapX;
    }
}

TEST_F(AnimalsTest, OnlyReleasesCountAndNotAfterTheGameIsOver) {
    for (int32_t phase : {Basic::TAP_BEGAN, Basic::TAP_MOVED}) {
        Game::hooks().touchGame(static_cast<int>(single()->x), static_cast<int>(single()->y), phase);
        EXPECT_EQ(G::score, 0);
    }
    A::arGameOver();
    tapAt(single()->x, single()->y);
    EXPECT_EQ(G::score, 0);
}

TEST_F(AnimalsTest, RightTapPlaysThatAnimalAndDealsATimedSet) {
    EXPECT_EQ(A::state.arTime, 0);
    app.frames(100);  // untimed: no bar
    EXPECT_EQ(A::state.arTimeBar->drawt->at(100, static_cast<int>(G::GameHeight) - 16).a, 0);
    onlySound(A::state.arAnimSnd[single()->imgn]);
    const int n0 = shots();
    tapAt(single()->x, single()->y);
    EXPECT_EQ(shots() - n0, 1);
    EXPECT_EQ(G::score, 1);
    EXPECT_EQ(G::txtScore->label->text(), "1");
    EXPECT_EQ(visibleAnimals(), 5);
    app.frames(1);
    // A full bar: from x = 8 to (W - 16) x left / 60 s, in dark green.
    const int y = static_cast<int>(G::GameHeight) - 16;
    const float end = 464.f * static_cast<float>(A::state.arTime - G::_timeMs + 60000) / 60000;
    const engine::Pixel in = A::state.arTimeBar->drawt->at(static_cast<int>(end) - 1, y);
    EXPECT_EQ(in.g, 0x66);
    EXPECT_EQ(in.a, 255);
    EXPECT_EQ(A::state.arTimeBar->drawt->at(static_cast<int>(end) + 1, y).a, 0);
    EXPECT_EQ(A::state.arTimeBar->drawt->at(7, y).a, 0);
}

TEST_F(AnimalsTest, ShortenedSetTicksInItsLastTenSecondsAndTimesOut) {
    G::gameData.pbest[9] = 100;
    deal(62);
    onlySound(G::FDTicTacSnd[0]);  // tic only: alternating ticks make one-shots 1000 ms apart
    tapAt(single()->x, single()->y);
    ASSERT_EQ(G::score, 63);
    const int start = A::state.arTime;
    EXPECT_EQ(start + 60000 - G::_timeMs, 12000);
    std::vector<int> tics;
    int frames = 0;
    for (; frames < 2000 && !G::gameOver; ++frames) {
        const int n0 = shots();
        app.frames(1);
        if (shots() != n0) tics.push_back(G::_timeMs);
    }
    ASSERT_EQ(G::gameOver, 1);
    const int left = start + 60000 - G::_timeMs;
    EXPECT_LT(left, 0);
    EXPECT_GE(left + 20, 0);  // the first frame past the end
    ASSERT_GE(tics.size(), 9u);
    EXPECT_LE(start + 60000 - tics.front(), 9999);
    EXPECT_GT(start + 60000 - (tics.front() - 20), 9999);
    for (size_t k = 1; k < tics.size(); ++k) EXPECT_EQ(tics[k] - tics[k - 1], 1000);
    // The answer in red, the bar gone, Play at once.
    EXPECT_EQ(single()->color, Basic::C_LRED);
    EXPECT_TRUE(G::btPlay->isVisible());
    EXPECT_EQ(A::state.arTimeBar->drawt->at(20, static_cast<int>(G::GameHeight) - 16).a, 0);
}

TEST_F(AnimalsTest, RecordChimeOncePerRound) {
    struct Case {
        int best;
        std::vector<int> chimesAt;
    };
    const Case cases[] = {{0, {8}}, {3, {8}}, {7, {8}}, {8, {9}}, {10, {11}}};
    const Clip bell = G::recSnd;
    for (const Case& c : cases) {
        Game::setGameSt(Basic::GS_GAME);
        G::recSnd = bell;
        onlySound(bell);
        G::gameData.pbest[9] = c.best;
        std::vector<int> at;
        while (G::score < 12) {
            const int n0 = shots();
            tapAt(single()->x, single()->y);
            if (shots() != n0) at.push_back(G::score);
        }
        EXPECT_EQ(at, c.chimesAt) << "best " << c.best;
    }
}

TEST_F(AnimalsTest, WrongTapEndsTheRoundWithTheCommonGameOver) {
    G::gameData.pbest[9] = 0;
    tapAt(single()->x, single()->y);
    tapAt(single()->x, single()->y);
    ASSERT_EQ(G::score, 2);
    onlySound(A::state.arGoverSnd);
    const int n0 = shots();
    tapAt(A::state.arAnim[0]->x, A::state.arAnim[0]->y);
    EXPECT_EQ(G::gameOver, 1);
    EXPECT_EQ(shots() - n0, 1);
    EXPECT_EQ(single()->color, Basic::C_LRED);
    EXPECT_EQ(A::state.arAnim[0]->color, Basic::C_BLACK);
    EXPECT_EQ(G::gameData.pbest[9], 2);
    EXPECT_EQ(G::txtBest->label->text(), "2");
    EXPECT_TRUE(G::btPlay->isVisible());
    // The timer stands still after the end.
    const int left = A::state.arTime - G::_timeMs;
    app.frames(10);
    EXPECT_EQ(A::state.arTime - G::_timeMs, left - 200);
    EXPECT_EQ(G::gameOver, 1);
}

TEST_F(AnimalsTest, ADeadlineThatLandsOnZeroKeepsItsLimit) {
    G::_timeMs = 5000;  // a set at score 20 dealt 5 s after start would compute a start of 0
    deal(20);
    EXPECT_NE(A::state.arTime, 0);
    EXPECT_EQ(A::state.arTime + 60000 - G::_timeMs, 54999);
}

TEST_F(AnimalsTest, StartPlacesTheScoreAndRegistersOnlyThreeHooks) {
    EXPECT_FLOAT_EQ(G::txtScore->x, 240);
    EXPECT_FLOAT_EQ(G::txtScore->y, G::GameHeight / 12);
    EXPECT_EQ(G::txtScore->color, catalog::game(9).text);
    EXPECT_TRUE(A::state.arTimeBar->isVisible());
    EXPECT_EQ(Game::hooks().presGameM, nullptr);
    EXPECT_EQ(Game::hooks().keybtGame, nullptr);
    EXPECT_EQ(Game::hooks().accelGame, nullptr);
    EXPECT_EQ(Game::hooks().closeGame, nullptr);
    EXPECT_EQ(A::state.arTimeBar, G::GOgame[0]);
    for (int k = 0; k < 32; ++k) EXPECT_EQ(A::state.arAnim[k], G::GOgame[1 + k]);
}

TEST_F(AnimalsTest, ImagesAreLoadedOnTheFirstEntryOnly) {
    const int32_t before = GO::imageNum;
    const auto images = A::state.arAnimImg;
    app.tap(G::btBack->x, G::btBack->y);
    app.tap(G::btBack->x, G::btBack->y);
    ASSERT_EQ(G::gameSt, Basic::GS_MENU);
    app.enterGameMenu(9);
    EXPECT_EQ(GO::imageNum, before);
    EXPECT_EQ(A::state.arAnimImg, images);
    EXPECT_EQ(A::state.firstTime, 0);
    std::set<int32_t> distinct(images.begin(), images.end());
    EXPECT_EQ(distinct.size(), 16u);
}

}  // namespace
