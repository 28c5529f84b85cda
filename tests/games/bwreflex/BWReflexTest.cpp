// Rules of "RI Voravo" through its hooks, on the headless app: speed law, catch line, frame-rate scaling,
// notes, input phases, game over and the delayed Play button.
#include <filesystem>
#include <map>
#include <vector>

#include "display/GO.h"
#include "engine/audio.h"
#include "games/bwreflex/BWReflex.h"
#include "games/bwreflex/BWReflexState.h"
#include "state/Basic.h"
#include "state/GlobalVar.h"
#include "support/AppRun.h"

namespace {

using B = BWReflex;
using G = GlobalVar;

class BWReflexTest : public ::testing::Test {
  protected:
    void SetUp() override {
        app.frames(3);
        app.enterGameMenu(3);
        app.play();
        ASSERT_EQ(G::gameSt, Basic::GS_GAME);
        ASSERT_EQ(G::gameOver, 0);
    }
    static GO* block() {
        for (GO* b : B::state.bwrBlock)
            if (b->isVisible()) return b;
        return nullptr;
    }
    // One frame of play through the hooks, switching the base first when the block needs it.
    static void playFrame() {
        if (GO* b = block(); b && b->imgn != B::state.brwColor)
            Game::hooks().touchGame(240, 500, Basic::TAP_BEGAN);
        Game::hooks().timerGame();
    }
    // The base's colour as drawn: the texel of its one-colour texture.
    static uint32_t baseColor() {
        const engine::Pixel p = B::state.bwrBase->sprRend->sprite->texture->at(0, 0);
        return static_cast<uint32_t>(p.r) << 24 | static_cast<uint32_t>(p.g) << 16 |
               static_cast<uint32_t>(p.b) << 8 | p.a;
    }
    static int shots() { return G::audios[0]->oneShotsStarted(); }
    // The lower-edge line the block must pass: one unit below the base's top edge.
    static float catchLine() { return B::state.bwrBase->y - static_cast<float>(B::state.BASEH / 2) + 1; }
    AppRun app;
};

TEST_F(BWReflexTest, BaseAndBlocksAreBuiltFromThePool) {
    EXPECT_EQ(B::state.BASEH, 171);  // round(1026 / 6)
    EXPECT_EQ(B::state.bwrBase, G::GOgame[0]);
    for (int i = 0; i < B::MAXBLOCKS; ++i) {
        EXPECT_EQ(B::state.bwrBlock[i], G::GOgame[1 + i]);
        EXPECT_EQ(B::state.bwrBlock[i]->group, 5);
        EXPECT_FLOAT_EQ(B::state.bwrBlock[i]->width, 80);
        EXPECT_FLOAT_EQ(B::state.bwrBlock[i]->height, 80);
    }
    // Full width, from H - BASEH to one unit past the bottom.
    EXPECT_FLOAT_EQ(B::state.bwrBase->x - B::state.bwrBase->width / 2, 0);
    EXPECT_FLOAT_EQ(B::state.bwrBase->x + B::state.bwrBase->width / 2, 481);
    EXPECT_FLOAT_EQ(B::state.bwrBase->y - B::state.bwrBase->height / 2, 1026 - 171);
    EXPECT_FLOAT_EQ(B::state.bwrBase->y + B::state.bwrBase->height / 2, 1027);
    EXPECT_TRUE(B::state.bwrBase->isVisible());
}

TEST_F(BWReflexTest, StartPlacesScoresMessageAndTheFirstBlock) {
    EXPECT_FLOAT_EQ(G::txtScore->x, 120);
    EXPECT_FLOAT_EQ(G::txtScore->y, 1026.f / 3);
    EXPECT_FLOAT_EQ(G::txtScore2->x, 360);
    EXPECT_TRUE(G::txtScore2->isVisible());
    EXPECT_EQ(G::txtBest->color, Basic::C_WHITE);
    EXPECT_FLOAT_EQ(G::txtMsg->x, B::state.bwrBase->x);
    EXPECT_FLOAT_EQ(G::txtMsg->y, B::state.bwrBase->y);
    EXPECT_TRUE(G::txtMsg->isVisible());
    EXPECT_DOUBLE_EQ(B::state.bwrSpeed, 4.0);
    EXPECT_DOUBLE_EQ(B::state.bwrMult, 0.07);
    GO* b = block();
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(b->x, 240);
    // The app already ran a frame or two of the round; the block started with its lower edge at y = 0.
    EXPECT_LT(b->y, 0);
    const uint32_t c = b->imgn == 1 ? Basic::C_WHITE : Basic::C_BLACK;
    EXPECT_EQ(b->color, c);
    EXPECT_EQ(G::txtScore->color, c);
    EXPECT_EQ(G::txtScore2->color, c);
    EXPECT_EQ(G::txtMsg->color, c);
}

TEST_F(BWReflexTest, SpeedAfterNCatches) {
    const std::map<int, double> expected = {{1, 4.28},   {5, 5.48},   {10, 7.11},
                                            {20, 10.58}, {50, 19.02}, {100, 24.04}};
    std::map<int, double> seen;
    for (int f = 0; f < 20000 && G::score < 100; ++f) {
        const int before = G::score;
        playFrame();
        ASSERT_EQ(G::gameOver, 0);
        if (G::score != before) seen[G::score] = B::state.bwrSpeed;
    }
    ASSERT_EQ(G::score, 100);
    for (auto [n, v] : expected) EXPECT_NEAR(seen[n], v, 0.005) << "after " << n << " catches";
    EXPECT_LT(B::state.bwrSpeed, 25.05);
}

TEST_F(BWReflexTest, BlockReachesTheBaseOnlyPastTheCatchLine) {
    EXPECT_FLOAT_EQ(catchLine(), 857);  // base top 855: the lower edge must be 2 units inside
    GO* b = block();
    ASSERT_NE(b, nullptr);
    const float y0 = b->y;
    Game::hooks().timerGame();
    const float step = b->y - y0;
    struct Case {
        float lowerEdgeAfterMove;
        bool reached;
    };
    for (const Case c : {Case{856.75f, false}, Case{857.f, false}, Case{857.25f, true}, Case{880.f, true}}) {
        B::state.brwColor = b->imgn;  // a catch, so the round goes on
        B::brwSetColor();
        const int before = G::score;
        b->setPosition(b->x, c.lowerEdgeAfterMove - 40 - step);
        Game::hooks().timerGame();
        EXPECT_EQ(G::score - before, c.reached ? 1 : 0) << c.lowerEdgeAfterMove;
        b = block();
        ASSERT_NE(b, nullptr);
    }
}

TEST_F(BWReflexTest, FallIsScaledByTheFrameRate) {
    GO* b = block();
    ASSERT_NE(b, nullptr);
    auto stepAt = [&](float fps) {
        G::fps = fps;
        const float y0 = b->y;
        Game::hooks().timerGame();
        return b->y - y0;
    };
    const float at50 = stepAt(50);
    EXPECT_NEAR(at50, (1026 - 171) * 4.f / 400, 1e-3);
    for (float fps : {30.f, 100.f, 240.f}) EXPECT_NEAR(stepAt(fps), at50 * 50 / fps, 1e-3) << fps;
}

TEST_F(BWReflexTest, EachCatchPlaysTheNextNoteOfTheScale) {
    // Only the note under test is loaded, so a one-shot on channel 0 means exactly that note sounded.
    const auto notes = G::notaSnd;
    struct Case {
        int note;
        std::vector<int> ringsAtCatch;
    };
    for (const Case& c : {Case{1, {1, 9}}, Case{8, {8}}, Case{3, {3, 11}}}) {
        Game::setGameSt(Basic::GS_GAME);  // a fresh round at score 0
        for (int k = 1; k <= 8; ++k) G::notaSnd[k] = k == c.note ? notes[k] : nullptr;
        std::vector<int> rang;
        for (int f = 0; f < 5000 && G::score < 12; ++f) {
            const int before = G::score, n0 = shots();
            playFrame();
            if (G::score != before && shots() != n0) rang.push_back(G::score);
        }
        EXPECT_EQ(rang, c.ringsAtCatch) << "note " << c.note;
    }
    G::notaSnd = notes;
}

TEST_F(BWReflexTest, OnlyTouchDownAndKeyPressSwitchTheBase) {
    struct Case {
        bool key;
        int32_t phase;
        bool switches;
    };
    const Case cases[] = {{false, Basic::TAP_BEGAN, true},
                          {false, Basic::TAP_MOVED, false},
                          {false, Basic::TAP_ENDED, false},
                          {true, Basic::BUT_PRESSED, true},
                          {true, Basic::BUT_RELEASED, false}};
    for (const Case& c : cases) {
        const int32_t before = B::state.brwColor;
        if (c.key)
            Game::hooks().keybtGame(Basic::BUT_UP, c.phase);
        else
            Game::hooks().touchGame(17, 900, c.phase);
        EXPECT_EQ(B::state.brwColor != before, c.switches) << c.key << " " << c.phase;
        EXPECT_EQ(baseColor(), B::state.brwColor == 1 ? Basic::C_WHITE : Basic::C_BLACK);
    }
    G::gamePaused = 1;
    const int32_t before = B::state.brwColor;
    Game::hooks().touchGame(17, 900, Basic::TAP_BEGAN);
    EXPECT_EQ(B::state.brwColor, before);
}

TEST_F(BWReflexTest, MissEndsTheRoundAndPlayAppearsAfterOnePointTwoSeconds) {
    G::gameData.pbest[3] = 0;
    const auto notes = G::notaSnd;
    G::notaSnd.fill(nullptr);  // only the game-over sound can count as a one-shot now
    // One catch first, so the score beats the best of 0.
    for (int f = 0; f < 2000 && G::score < 1; ++f) playFrame();
    ASSERT_EQ(G::score, 1);
    GO* b = block();
    ASSERT_NE(b, nullptr);
    B::state.brwColor = b->imgn ^ 1;
    B::brwSetColor();
    const int n0 = shots();
    for (int f = 0; f < 2000 && !G::gameOver; ++f) app.frames(1);
    ASSERT_EQ(G::gameOver, 1);
    EXPECT_EQ(shots() - n0, 1);
    EXPECT_FALSE(G::txtMsg->isVisible());
    EXPECT_TRUE(b->isVisible());  // the missed block stays where it is
    const float yAtMiss = b->y;
    EXPECT_EQ(G::gameData.pbest[3], 1);
    EXPECT_EQ(G::txtBest->label->text(), "1");
    engine::finishWrites();
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(app.dataDir()) / "game.dat"));
    EXPECT_EQ(G::gameOverTime, G::_timeMs);
    const int32_t colorAtMiss = B::state.brwColor;

    // A tap in the first 1.2 s neither switches the base nor starts a round.
    app.tap(240, 500);
    EXPECT_EQ(B::state.brwColor, colorAtMiss);
    EXPECT_FALSE(G::btPlay->isVisible());
    while (G::_timeMs <= G::gameOverTime + 1200) {
        EXPECT_FALSE(G::btPlay->isVisible()) << G::_timeMs - G::gameOverTime;
        app.frames(1);
    }
    app.frames(1);
    EXPECT_TRUE(G::btPlay->isVisible());
    EXPECT_FLOAT_EQ(b->y, yAtMiss);
    G::notaSnd = notes;

    // Any key now starts the next round, on the base colour the last one ended with.
    app.key("x");
    app.frames(1);
    EXPECT_EQ(G::gameOver, 0);
    EXPECT_EQ(G::score, 0);
    EXPECT_EQ(B::state.brwColor, colorAtMiss);
    EXPECT_EQ(baseColor(), colorAtMiss == 1 ? Basic::C_WHITE : Basic::C_BLACK);
    EXPECT_FALSE(G::btPlay->isVisible());
}

TEST_F(BWReflexTest, AScoreEqualToTheBestIsNeitherStoredNorSaved) {
    const auto file = std::filesystem::path(app.dataDir()) / "game.dat";
    ASSERT_FALSE(std::filesystem::exists(file));
    G::gameData.pbest[3] = 5;
    G::txtBest->setText(5);
    GO* b = block();
    ASSERT_NE(b, nullptr);
    G::score = 5;
    B::state.brwColor = b->imgn ^ 1;
    B::brwSetColor();
    for (int f = 0; f < 2000 && !G::gameOver; ++f) Game::hooks().timerGame();
    ASSERT_EQ(G::gameOver, 1);
    EXPECT_EQ(G::gameData.pbest[3], 5);
    EXPECT_EQ(G::txtBest->label->text(), "5");
    engine::finishWrites();
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(BWReflexTest, HelpLinesArePairedInBlackAndWhite) {
    app.tap(G::btBack->x, G::btBack->y);
    ASSERT_EQ(G::gameSt, Basic::GS_GAMENU);
    const uint32_t expected[4] = {Basic::C_BLACK, Basic::C_BLACK, Basic::C_WHITE, Basic::C_WHITE};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(G::txtHelp[i]->color, expected[i]) << i;
    }
    EXPECT_EQ(Game::hooks().presGameM, &B::presBWReflex);
    EXPECT_EQ(Game::hooks().closeGame, nullptr);
    EXPECT_EQ(Game::hooks().accelGame, nullptr);
}

}  // namespace
