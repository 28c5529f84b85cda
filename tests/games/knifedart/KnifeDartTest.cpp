// "Dizov Azoz": the throw, sticking, the turning disc, the collision window, the record chime, the end of
// a round (also with all 64 spikes in), and a bot playing through the real input path.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/MathUtil.h"
#include "engine/audio.h"
#include "games/knifedart/KnifeDart.h"
#include "games/knifedart/KnifeDartState.h"
#include "support/AppRun.h"
#include "support/SavedGame.h"

namespace {

using KD = KnifeDart;
using G = GlobalVar;
constexpr double kPi = 3.14159265358979;

int sounds() {
    return G::audios[0]->oneShotsStarted();
}

GO& spike(int i) {
    return *KD::state.kdKnife[static_cast<size_t>(i)];
}

// Spike i stuck with its centre at angle a (radians, counterclockwise from the right) around the disc.
void stickAt(int i, double a) {
    spike(i).setColor(catalog::game(6).text, true);  // as it was when it waited at the bottom
    spike(i).setRotationR(static_cast<float>(a - kPi));
    spike(i).setPosition(KD::state.TARGETX + 152 * static_cast<float>(std::cos(a)),
                         KD::state.TARGETY - 152 * static_cast<float>(std::sin(a)));
}

class KnifeDartTest : public ::testing::Test {
  protected:
    void SetUp() override {
        app = std::make_unique<AppRun>();
        app->frames(2);
        app->enterGameMenu(6);
        app->play();
        ASSERT_EQ(G::gameSt, Basic::GS_GAME);
        ASSERT_EQ(G::gamePaused, 0);
    }

    // Frames of the game's own timer only, until the score changes or the round ends.
    static int flyUntilDone(int limit = 100) {
        const int before = G::score;
        for (int f = 1; f <= limit; ++f) {
            KD::timerKnifeDart();
            if (G::score != before || G::gameOver) return f;
        }
        return -1;
    }

    std::unique_ptr<AppRun> app;
};

TEST_F(KnifeDartTest, LayoutFollowsTheScreen) {
    const float W = G::GameWidth, H = G::GameHeight;
    EXPECT_FLOAT_EQ(KD::state.TARGETX, W / 2);
    EXPECT_FLOAT_EQ(KD::state.TARGETY, H / 2 - 60);
    EXPECT_FLOAT_EQ(KD::state.TARGETDN, H / 2 + 60);
    EXPECT_FLOAT_EQ(KD::state.KNIFEY, H - 80);
    EXPECT_FLOAT_EQ(KD::state.KNIFESPD * 10, (H - 80 - 32) - (H / 2 + 60));
    EXPECT_TRUE(KD::state.kdTarget->isVisible());
    EXPECT_EQ(KD::state.kdTarget->width, 240);
    EXPECT_EQ(KD::state.kdTarget->color, catalog::game(6).text);
    // The first spike waits upright at the bottom.
    EXPECT_TRUE(spike(0).isVisible());
    EXPECT_FLOAT_EQ(spike(0).x, KD::state.KNIFEX);
    EXPECT_FLOAT_EQ(spike(0).y, KD::state.KNIFEY);
    EXPECT_NEAR(spike(0).getRotationR(), kPi / 2, 1e-6);
}

TEST_F(KnifeDartTest, AThrowSticksOnTheTenthFrameWithItsTipEightUnitsIn) {
    const int before = sounds();
    KD::touchKnifeDart(0, 0, Basic::TAP_BEGAN);
    EXPECT_EQ(sounds(), before + 1);
    EXPECT_FLOAT_EQ(spike(0).spy, -KD::state.KNIFESPD);
    EXPECT_EQ(flyUntilDone(), 10);
    EXPECT_EQ(G::score, 1);
    EXPECT_EQ(G::txtScore->label->text(), "1");
    EXPECT_NEAR(spike(0).y - 40, KD::state.TARGETDN - KD::KNIFEDY, 1e-3);
    EXPECT_EQ(spike(0).spy, 0);
    // The next spike is ready at the bottom.
    EXPECT_TRUE(spike(1).isVisible());
    EXPECT_FLOAT_EQ(spike(1).y, KD::state.KNIFEY);
}

TEST_F(KnifeDartTest, StuckSpikesRideTheCircleAQuarterTurnPerSecondPointingAtTheCentre) {
    KD::touchKnifeDart(0, 0, Basic::TAP_BEGAN);
    ASSERT_EQ(flyUntilDone(), 10);
    struct Case {
        int frames;  // after sticking
        float x, y;  // expected centre, from the disc's centre
    } cases[] = {{1, 152 * std::sin(kPi / 100), 152 * std::cos(kPi / 100)},
                 {49, 152, 0},     // at the right edge one second after sticking at the bottom
                 {50, 0, -152},    // and at the top one second later
                 {400, 0, -152}};  // and there again after eight seconds more
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        for (int f = 0; f < c.frames; ++f) KD::timerKnifeDart();
        EXPECT_NEAR(spike(0).x - KD::state.TARGETX, c.x, 1e-2);
        EXPECT_NEAR(spike(0).y - KD::state.TARGETY, c.y, 1e-2);
        // The tip, half a length from the centre along the spike's own direction, lies 8 inside the rim.
        const double a = spike(0).getRotationR();
        EXPECT_GT(a, 0);  // kept within one turn however long it rides
        EXPECT_LE(a, 2 * kPi + 1e-6);
        const double tipX = spike(0).x + 40 * std::cos(a) - KD::state.TARGETX;
        const double tipY = -(spike(0).y - 40 * std::sin(a) - KD::state.TARGETY);
        EXPECT_NEAR(std::hypot(tipX, tipY), KD::TARGETR - KD::KNIFEDY, 1e-2);
    }
}

TEST_F(KnifeDartTest, OnlySpikesWithinAboutThreeDegreesOfTheLowestPointBlock) {
    // |152 sin d| < 8 holds for d below asin(8 / 152) = 3.02 degrees.
    struct Case {
        double deg;
        bool blocks;
    } cases[] = {{0, true},   {2.9, true},  {-2.9, true}, {3.1, false}, {-3.1, false},
                 {10, false}, {-45, false}, {90, false},  {180, false}};
    G::score = 1;
    for (const Case& c : cases) {
        stickAt(0, 3 * kPi / 2 + c.deg * kPi / 180);
        EXPECT_EQ(KD::kdBlocks(0), c.blocks) << c.deg;
    }
}

TEST_F(KnifeDartTest, AThrowIntoAStuckSpikeEndsTheRound) {
    // Stuck spikes are tested in flight frames 9 and 10, after 8 and 9 turns of 1.8 degrees.
    struct Case {
        double degAtThrow;  // offset from the lowest point when the throw starts
        bool ends;
    } cases[] = {
        {-8 * 1.8, true}, {-9 * 1.8, true}, {-8 * 1.8 + 4, false}, {-9 * 1.8 - 4, false}, {-100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degAtThrow);
        app.reset();  // one app at a time
        app = std::make_unique<AppRun>();
        app->frames(2);
        app->enterGameMenu(6);
        app->play();
        G::score = 1;
        stickAt(0, 3 * kPi / 2 + c.degAtThrow * kPi / 180);
        KD::kdNewKnife();
        const int before = sounds();
        KD::touchKnifeDart(0, 0, Basic::TAP_BEGAN);
        flyUntilDone();
        EXPECT_EQ(G::gameOver, c.ends ? 1 : 0);
        EXPECT_EQ(G::score, c.ends ? 1 : 2);
        EXPECT_EQ(spike(1).color, c.ends ? KD::KD_HITCOLOR : catalog::game(6).text);
        EXPECT_EQ(sounds(), before + (c.ends ? 2 : 1));  // the throw, then the game-over sound
        if (!c.ends) continue;
        EXPECT_EQ(G::txtMsg->label->text(), "Game Over");
        EXPECT_TRUE(G::txtMsg->isVisible());
        EXPECT_FLOAT_EQ(G::txtMsg->y, (KD::state.TARGETDN + 80 + G::btPlay->y) / 2 - 16);
        EXPECT_FALSE(G::btPlay->isVisible());
    }
}

TEST_F(KnifeDartTest, InputOtherThanAFreshTouchOrKeyPressDoesNotThrow) {
    struct Case {
        const char* what;
        bool key;
        int32_t type;
        bool throws;
    } cases[] = {{"touch began", false, Basic::TAP_BEGAN, true},
                 {"touch moved", false, Basic::TAP_MOVED, false},
                 {"touch ended", false, Basic::TAP_ENDED, false},
                 {"key pressed", true, Basic::BUT_PRESSED, true},
                 {"key released", true, Basic::BUT_RELEASED, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        spike(G::score).spy = 0;
        if (c.key)
            KD::keybtKnifeDart(Basic::BUT_1, c.type);
        else
            KD::touchKnifeDart(100, 100, c.type);
        EXPECT_EQ(spike(G::score).spy != 0, c.throws);
    }
    // A second touch while the spike flies changes nothing.
    spike(0).spy = 0;
    KD::touchKnifeDart(0, 0, Basic::TAP_BEGAN);
    KD::timerKnifeDart();
    const int before = sounds();
    const float y = spike(0).y;
    KD::touchKnifeDart(0, 0, Basic::TAP_BEGAN);
    EXPECT_EQ(sounds(), before);
    EXPECT_FLOAT_EQ(spike(0).spy, -KD::state.KNIFESPD);
    EXPECT_FLOAT_EQ(spike(0).y, y);
}

TEST_F(KnifeDartTest, TheRecordChimeSoundsOncePerRoundFromTen) {
    struct Case {
        int32_t best;
        int32_t chimeAt;
    } cases[] = {{12, 13}, {3, 10}, {10, 11}, {0, 10}, {20, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("best " + std::to_string(c.best));
        app.reset();
        app = std::make_unique<AppRun>();
        app->frames(2);
        app->enterGameMenu(6);
        app->play();
        G::gameData.pbest[6] = c.best;
        std::vector<int32_t> chimes;
        for (int n = 1; n <= 14; ++n) {
            KD::touchKnifeDart(0, 0, Basic::TAP_BEGAN);
            for (int f = 0; f < 9; ++f) KD::timerKnifeDart();
            const int before = sounds();
            KD::timerKnifeDart();  // the frame it sticks in: nothing else sounds here
            ASSERT_EQ(G::score, n);
            if (sounds() > before) chimes.push_back(n);
            KD::timerKnifeDart();  // one more turn keeps the spikes 18 degrees apart
        }
        EXPECT_EQ(chimes, c.chimeAt < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{c.chimeAt});
    }
}

TEST_F(KnifeDartTest, TheSixtyFourthSpikeEndsTheRoundWithTheDiscFull) {
    // 63 spikes evenly around the disc, leaving a gap of 17 degrees where the lowest point will be when
    // the last one arrives (10 turns of 1.8 degrees from now: one frame of waiting, nine of flight).
    G::gameData.pbest[6] = 63;
    G::score = 63;
    const double gap = -9.5 * 1.8;
    for (int i = 0; i < 63; ++i) stickAt(i, 3 * kPi / 2 + (gap + 8.5 + i * (343.0 / 62)) * kPi / 180);
    KD::kdNewKnife();
    app->frames(1);
    const int before = sounds();
    app->key("space");
    app->frames(12);
    EXPECT_EQ(G::score, 64);
    EXPECT_EQ(G::gameOver, 1);
    EXPECT_EQ(G::txtScore->label->text(), "64");
    EXPECT_EQ(spike(63).color, catalog::game(6).text);  // not a hit
    EXPECT_EQ(sounds(), before + 2);                    // the throw and the record chime; no game-over sound
    EXPECT_EQ(G::gameData.pbest[6], 64);
    EXPECT_EQ(savedBest(app->dataDir(), 6), 64);
    EXPECT_EQ(G::txtMsg->label->text(), "Game Over");
    EXPECT_FALSE(G::btPlay->isVisible());
    std::filesystem::create_directories("/tmp/vomble-shots");
    ASSERT_TRUE(app->shot("/tmp/vomble-shots/knifedart_full.png"));
    // The disc has stopped; more input does nothing.
    const float x = spike(0).x;
    app->tap(10, 10);
    app->frames(5);
    EXPECT_EQ(spike(0).x, x);
    EXPECT_EQ(G::score, 64);
}

// ---- a bot on the real input path ----

// Whether stuck spike i will be near the entry point when a spike thrown now arrives, seen as a player
// sees it: where it will be after k1 to k2 more turns, within `near` units of the spike's path.
bool nearEntry(int i, int k1, int k2, double near) {
    for (int k = k1; k <= k2; ++k) {
        const double a = spike(i).getRotationR() + k * kPi / 100 + kPi;
        const double x = KD::state.TARGETX + 152 * std::cos(a), y = KD::state.TARGETY - 152 * std::sin(a);
        if (y > KD::state.TARGETDN && std::fabs(x - KD::state.KNIFEX) < near) return true;
    }
    return false;
}

// The arriving spike is tested after 8 and 9 turns; the safe side allows a frame either way.
bool entryClear() {
    for (int i = 0; i < G::score; ++i)
        if (nearEntry(i, 7, 10, 8)) return false;
    return true;
}

bool entryBlocked() {
    for (int i = 0; i < G::score; ++i)
        if (nearEntry(i, 8, 8, 6) || nearEntry(i, 9, 9, 6)) return true;
    return false;
}

TEST(KnifeDartPlay, ABotReachesTwentyThenThrowsIntoASpike) {
    AppRun app;
    app.frames(2);
    app.enterGameMenu(6);
    app.play();
    std::filesystem::create_directories("/tmp/vomble-shots");
    const auto flying = [] { return std::fabs(spike(G::score).spy) > 0.001f; };
    int frame = 0;
    for (; frame < 3000 && G::score < 20 && !G::gameOver; ++frame) {
        if (!flying() && entryClear()) app.key(frame % 2 ? "space" : "up");
        app.frames(1);
    }
    ASSERT_FALSE(G::gameOver);
    ASSERT_GE(G::score, 20);
    ASSERT_TRUE(app.shot("/tmp/vomble-shots/knifedart_twenty.png"));

    // Now on purpose into a spike.
    const int reached = G::score;
    for (; frame < 6000 && !G::gameOver; ++frame) {
        if (!flying() && entryBlocked()) app.tap(240, 700);
        app.frames(1);
    }
    ASSERT_EQ(G::gameOver, 1);
    EXPECT_EQ(G::score, reached);
    EXPECT_EQ(spike(G::score).color, KD::KD_HITCOLOR);
    EXPECT_EQ(G::gameData.pbest[6], reached);
    EXPECT_EQ(savedBest(app.dataDir(), 6), reached);
    ASSERT_TRUE(app.shot("/tmp/vomble-shots/knifedart_over.png"));

    // Play stays hidden for 1.2 s; taps and keys meanwhile start nothing.
    const int32_t over = G::gameOverTime;
    for (int k = 0; k < 100 && G::_timeMs <= over + 1100; ++k) {
        EXPECT_FALSE(G::btPlay->isVisible());
        app.tap(G::btPlay->x, G::btPlay->y);
        app.key("space");
        EXPECT_EQ(G::gameOver, 1);
        EXPECT_EQ(G::score, reached);
    }
    app.frames(10);
    EXPECT_TRUE(G::btPlay->isVisible());
    app.key("space");
    app.frames(2);
    EXPECT_EQ(G::gameOver, 0);
    EXPECT_EQ(G::score, 0);
    EXPECT_FALSE(spike(1).isVisible());
    EXPECT_TRUE(spike(0).isVisible());
}

}  // namespace
