// Rules of "Vevido Dezored" through its hooks, on the booted app: throw times, gravity, drag and walls,
// the bounce window, bounces and colours per level, loss and replay, the fanfare delay, ad pacing and the
// last level.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "games/masterjuggler/MasterJuggler.h"
#include "games/masterjuggler/MasterJugglerState.h"
#include "support/AppRun.h"
#include "support/SavedGame.h"

namespace {

using MJ = MasterJuggler;

// Boots the app as far as the game's level screen, then drives the rules by calling the touch and
// timer hooks directly, so that a test decides exactly how many game frames pass and can set
// balls, clock and level in between. Most of what it reads and writes is static state of the game
// and of GlobalVar, so a test sets up whatever it depends on.
class MasterJugglerRules : public ::testing::Test {
  protected:
    // Play leads to the level screen, where the game is still paused and waits for a touch-down;
    // the tests begin from there.
    void SetUp() override {
        app = std::make_unique<AppRun>();
        app->frames(2);
        app->enterGameMenu(2);
        app->play();
        ASSERT_EQ(GlobalVar::gameSt, Basic::GS_GAME);
        ASSERT_EQ(GlobalVar::gamePaused, 1);
        ASSERT_EQ(GlobalVar::level, 1);
        // At 50 fps one timer call is exactly one frame unit (50 / fps = 1), so expected speeds
        // and positions need no scaling.
        GlobalVar::fps = 50;
    }

    // Starts a level as a player would, by a touch-down on the level screen. The ad counter is
    // cleared first, because from level 4 on a due ad would swallow this touch and leave the game
    // paused. The touch also resets the balls and gameOver, so a test must place its own balls
    // after this call, not before.
    static void startLevel(int32_t level) {
        GlobalVar::level = level;
        GlobalVar::gamePaused = 1;
        GlobalVar::adPlayCnt = 0;
        MJ::touchMasterJuggler(240, 500, Basic::TAP_BEGAN);
        ASSERT_EQ(GlobalVar::gamePaused, 0);
    }

    // One frame of the game clock (20 ms) through the timer hook.
    static void frame() {
        // The clock has to advance along with the timer, since the delay before the fanfare is
        // measured in _timeMs and not in frames.
        GlobalVar::_timeMs += 20;
        MJ::timerMasterJuggler();
    }

    // A keeper that always stands under the falling ball nearest to the bar, moving by touch.
    static void keep() {
        // Balls that have made all their 3 * mj bounces need no catching, and rising ones cannot
        // be caught. Since y grows downwards, the largest y is the ball that reaches the bar
        // first. One more than 40 below the bar is given up, so that it does not hold the bar back
        // from the others.
        const GO* target = nullptr;
        for (int i = 0; i < MJ::state.nb; ++i) {
            const GO* b = MJ::state.ball[i];
            if (b->isVisible() && b->spy > 0 && b->imgn < 3 * MJ::state.mj && b->y < MJ::state.bar->y + 40 &&
                (!target || b->y > target->y))
                target = b;
        }
        if (target) MJ::touchMasterJuggler(static_cast<int32_t>(target->x), 700, Basic::TAP_MOVED);
    }

    // Only `keepClip` sounds; every other clip of the game is emptied, so one-shot counts name a sound.
    static void onlySound(Clip keepClip) {
        // The looping drum roll MJrufLoopSnd is not in this list, so it still plays on channel 1.
        // The clips stay emptied afterwards: a test that wants another sound later must put it
        // back itself.
        for (Clip* c :
             {&MJ::state.MJthrowSnd, &MJ::state.MJbumpSnd, &MJ::state.MJbump2Snd, &MJ::state.MJlostSnd,
              &MJ::state.MJtadaSnd, &MJ::state.MJwinSnd, &MJ::state.MJrufEndSnd})
            if (*c != keepClip) *c = nullptr;
        GlobalVar::recSnd = nullptr;
    }
    // A running total that is not reset between levels, so tests compare it with a value taken
    // earlier.
    static int shots0() { return GlobalVar::audios[0]->oneShotsStarted(); }
    static std::string text(const GO* label) { return label->label ? label->label->text() : std::string(); }

    std::unique_ptr<AppRun> app;
};

// With a height of 900, for example, BASEH is 150, BARY is 900 - 150 - 36 = 714 and GHEIGHTF is
// (810 - 36 - 150) / 350 = 1.783. GHEIGHTF is thus the way from a tenth of the height down to the
// bar, split into 350 units.
TEST_F(MasterJugglerRules, LayoutFollowsTheScreen) {
    const float H = GlobalVar::GameHeight;
    EXPECT_FLOAT_EQ(MJ::state.BASEH, H / 6);
    EXPECT_FLOAT_EQ(MJ::state.BARY, H - H / 6 - H / 25);
    EXPECT_FLOAT_EQ(MJ::state.GHEIGHTF, (H * 9 / 10 - H / 25 - H / 6) / 350);
    EXPECT_FLOAT_EQ(MJ::state.bar->y, MJ::state.BARY);
    EXPECT_FLOAT_EQ(MJ::state.barup->y, MJ::state.BARY);
    EXPECT_TRUE(MJ::state.bar->isVisible() && MJ::state.barup->isVisible() && MJ::state.mjbase->isVisible());
    EXPECT_EQ(text(GlobalVar::txtMsg), "Touch to start");
    EXPECT_EQ(text(GlobalVar::txtScore), "1");
    // The ground strip is drawn and uploaded.
    EXPECT_TRUE(MJ::state.mjbase->drawUpdated);
    const engine::Pixel p = MJ::state.mjbase->drawt->at(10, static_cast<int>(H) - 5);
    EXPECT_EQ(p.r, 0x4C);
    EXPECT_EQ(p.g, 0x66);
}

TEST_F(MasterJugglerRules, ThrowTimesPerLevel) {
    struct Case {
        int32_t level;
        std::vector<int> frames;  // frame after the level's start at which each ball leaves
    };
    // The balls are spread over 100 frames after a lead of 10: ball k leaves at 10 + k * 100 /
    // level, rounded. On level 7 the third ball (k = 2) gives 10 + 28.57, so frame 39.
    const Case cases[] = {{1, {10}},
                          {2, {10, 60}},
                          {3, {10, 43, 77}},
                          {4, {10, 35, 60, 85}},
                          {5, {10, 30, 50, 70, 90}},
                          {7, {10, 24, 39, 53, 67, 81, 96}}};
    for (const Case& c : cases) {
        startLevel(c.level);
        std::vector<int> seen;
        // 130 frames reach well past the last throw in the table, so comparing the whole list also
        // shows that no surplus ball follows.
        for (int f = 1; f <= 130; ++f) {
            const int before = MJ::state.nb;
            frame();
            ASSERT_LE(MJ::state.nb - before, 1) << "one ball per frame";
            if (MJ::state.nb > before) {
                seen.push_back(f);
                const GO* b = MJ::state.ball[MJ::state.nb - 1];
                EXPECT_EQ(b->color, Basic::C_LRED);
                EXPECT_EQ(b->imgn, 0);
                // Thrown at 12 units up, and this frame's gravity already applied.
                EXPECT_NEAR(b->spy, -12 * MJ::state.gheightf + 0.2f * MJ::state.gheightf, 1e-4);
                // The ball starts 45 below the bar line and has already moved once by its new
                // speed.
                EXPECT_NEAR(b->y, MJ::state.BARY + 45 + b->spy, 1e-3);
                EXPECT_FLOAT_EQ(b->x, MJ::state.bar->x);
            }
        }
        EXPECT_EQ(seen, c.frames) << "level " << c.level;
    }
    // The function gives the offset without the lead of 10 frames: 31 * 100 / 32 = 96.875, rounded
    // to 97.
    EXPECT_EQ(MJ::mjThrowFrame(32, 31), 97);
}

TEST_F(MasterJugglerRules, GravityDragAndTheSideWalls) {
    struct Case {
        float fps, x, spx;
        float ex, espx;
    };
    const float W = GlobalVar::GameWidth;
    // In the third row drag turns -3 into -2.94, which would carry the ball from 16 to 13.06. It
    // is put back at the limit of 15 and leaves with -2.94 * -2.5 = 7.35. The last row rests
    // exactly on the limit and must not be pushed.
    const Case cases[] = {
        {50, 200, 3, 200 + 3 * 0.98f, 3 * 0.98f},          // drag 1 - 1/fps, then the move
        {100, 200, 3, 200 + 0.5f * 3 * 0.99f, 3 * 0.99f},  // half a frame unit at 100 fps
        {50, 16, -3, 15, -3 * 0.98f * -2.5f},              // the wall sends it back 2.5 times faster
        {50, W - 16, 3, W - 15, 3 * 0.98f * -2.5f},
        {50, 15, 0, 15, 0},
    };
    for (const Case& c : cases) {
        startLevel(1);
        GlobalVar::fps = c.fps;
        // Level 1 has a single ball, so counting it as thrown keeps the timer from launching it
        // over the values set below.
        MJ::state.nb = 1;  // no throw in the way
        GO* b = MJ::state.ball[0];
        b->setVisible(true);
        b->imgn = 0;
        b->setPosition(c.x, 300);
        b->spx = c.spx;
        // A rising ball high above the bar can neither bounce nor be lost during the frame.
        b->spy = -5;
        const float a = 50 / c.fps;
        frame();
        EXPECT_NEAR(b->spx, c.espx, 1e-4) << c.x << " " << c.spx;
        EXPECT_NEAR(b->x, c.ex, 1e-3) << c.x << " " << c.spx;
        EXPECT_NEAR(b->spy, -5 + a * MJ::state.gheightf * 0.2f, 1e-5);
        // The order matters here: gravity changes the speed first, and the move then uses the new
        // speed.
        EXPECT_NEAR(b->y, 300 + a * (-5 + a * MJ::state.gheightf * 0.2f), 1e-3);
        GlobalVar::fps = 50;
    }
}

TEST_F(MasterJugglerRules, BounceWindow) {
    struct Case {
        float dx, dy, spy;  // place relative to the bar's top edge centre, after the frame's move
        bool over;          // gameOver set: a ball has been lost
        bool bounces;
    };
    const float win = 20 * MJ::state.GHEIGHTF;
    // Sideways the ball must be less than 60 from the bar's centre, so 59.5 bounces and 60 does
    // not. Vertically the window reaches 20 * GHEIGHTF to both sides of the bar's line, tested
    // half a unit inside and outside.
    const Case cases[] = {
        {0, 0, 20, false, true},           {59, 0, 20, false, true},
        {-59.5f, 0, 20, false, true},      {60, 0, 20, false, false},
        {0, win - 0.5f, 20, false, true},  {0, -win + 0.5f, 20, false, true},
        {0, win + 0.5f, 20, false, false}, {0, -win - 0.5f, 0.2f, false, false},
        {0, 0, -3, false, false},  // rising balls pass through
        {0, 0, 20, true, false},
    };
    for (const Case& c : cases) {
        startLevel(1);
        MJ::state.nb = 1;
        // Set after startLevel, because the touch that starts a level clears gameOver.
        GlobalVar::gameOver = c.over ? 1 : 0;
        GO* b = MJ::state.ball[0];
        b->setVisible(true);
        b->imgn = 0;
        b->spx = 0;
        const float g = MJ::state.gheightf * 0.2f;
        b->spy = c.spy - g;  // gravity brings it to c.spy
        // The start is moved back by one frame's travel, so the ball stands at the offset dx, dy
        // when the bounce is tested.
        b->setPosition(MJ::state.bar->x + c.dx, MJ::state.bar->y + c.dy - c.spy);
        frame();
        EXPECT_EQ(b->imgn == 1, c.bounces) << c.dx << " " << c.dy << " " << c.spy;
        if (c.bounces) {
            // The speed is turned round and gets one more step of gravity upwards: falling at 20,
            // it leaves at -20 - 0.2 * gheightf.
            EXPECT_NEAR(b->spy, -0.2f * MJ::state.gheightf - c.spy, 1e-4);
            // The place of impact steers the ball: a tenth of its distance from the bar's centre,
            // with the distance off by -1, 0 or 1. At dx = 59 the sideways speed may therefore be
            // 5.8, 5.9 or 6.0, and any of these passes.
            const std::set<float> sideways = {(c.dx - 1) / 10, c.dx / 10, (c.dx + 1) / 10};
            bool ok = false;
            for (float s : sideways) ok = ok || std::fabs(b->spx - s) < 1e-4;
            EXPECT_TRUE(ok) << b->spx;
            EXPECT_EQ(MJ::state.barup->imgn, 2);
            // The compressed top springs back after six frames.
            for (int f = 0; f < 5; ++f) frame();
            EXPECT_EQ(MJ::state.barup->imgn, 2);
            EXPECT_LT(MJ::state.barup->height, GlobalVar::GameHeight / 50 - 9);
            frame();
            EXPECT_EQ(MJ::state.barup->imgn, 1);
            EXPECT_EQ(MJ::state.barup->h, static_cast<int>(GlobalVar::GameHeight / 50 + 0.5f));
        }
    }
}

TEST_F(MasterJugglerRules, BouncesAndColoursPerLevelThenTheLevelIsWon) {
    struct Case {
        int32_t level;
        int bounces;  // per ball
        int yellowAt, greenAt;
    };
    // A ball needs three bounces per step of mj, and mj follows the level up to 3, hence 9 bounces
    // on level 3 and on level 5 alike. Yellow comes after the first third and green after the
    // second.
    const Case cases[] = {{1, 3, 1, 2}, {2, 6, 2, 4}, {3, 9, 3, 6}, {5, 9, 3, 6}};
    for (const Case& c : cases) {
        // One below the level played, so that winning it sets a new best and saves it.
        GlobalVar::gameData.pbest[2] = c.level - 1;
        startLevel(c.level);
        std::vector<int> last(MJ::MAXBALLS, 0);
        int frames = 0;
        for (; frames < 3000 && GlobalVar::gamePaused == 0; ++frames) {
            keep();
            frame();
            for (int i = 0; i < MJ::state.nb; ++i) {
                const GO* b = MJ::state.ball[i];
                // The bounce count may grow by one per frame at most; a jump would mean a bounce
                // counted twice. Between the colour changes the expected colour is the ball's own,
                // so there the step in the count is what gets tested.
                if (b->imgn == last[i]) continue;
                ASSERT_EQ(b->imgn, last[i] + 1);
                last[i] = b->imgn;
                const uint32_t want = b->imgn == c.yellowAt  ? Basic::C_LYELLOW
                                      : b->imgn == c.greenAt ? Basic::C_LGREEN
                                      : b->imgn == c.bounces ? MJ::MJ_DONECOLOR
                                                             : b->color;
                EXPECT_EQ(b->color, want) << "level " << c.level << " ball " << i << " bounce " << b->imgn;
            }
        }
        ASSERT_EQ(GlobalVar::gamePaused, 1) << "level " << c.level;
        // bl counts lost balls, so a won level ends with none.
        EXPECT_EQ(MJ::state.bl, 0);
        EXPECT_EQ(MJ::state.nb, c.level);
        for (int i = 0; i < c.level; ++i) EXPECT_EQ(last[i], c.bounces) << "ball " << i;
        EXPECT_EQ(GlobalVar::level, c.level + 1);
        EXPECT_EQ(GlobalVar::gameData.pbest[2], c.level);
        EXPECT_EQ(savedBest(app->dataDir(), 2), c.level);
        EXPECT_EQ(text(GlobalVar::txtScore), std::to_string(c.level + 1));
        EXPECT_TRUE(GlobalVar::txtMsg->isVisible());
        EXPECT_FLOAT_EQ(MJ::state.bar->x, GlobalVar::GameWidth / 2);
    }
}

TEST_F(MasterJugglerRules, BounceSoundTurnsWhenTheLastBallNearsItsEnd) {
    // bump while the most recently thrown ball has fewer than 3 mj - 2 bounces, bump2 afterwards.
    struct Case {
        int32_t level;
        bool bump2;
        int count;
    };
    // The newest ball is judged by its bounces before the current one. On level 2 (mj = 2, limit
    // 4) the two balls take turns: both make four bounces with bump, 8 in all, and the remaining
    // two each sound bump2, 4 in all.
    const Case cases[] = {{1, false, 1}, {1, true, 2}, {2, false, 8}, {2, true, 4}};
    const Clip bump = MJ::state.MJbumpSnd, bump2 = MJ::state.MJbump2Snd;
    for (const Case& c : cases) {
        // The previous case emptied one of these two clips, so both are put back before the next
        // choice.
        MJ::state.MJbumpSnd = bump;
        MJ::state.MJbump2Snd = bump2;
        onlySound(c.bump2 ? bump2 : bump);
        startLevel(c.level);
        const int before = shots0();
        for (int f = 0; f < 3000 && GlobalVar::gamePaused == 0; ++f) {
            keep();
            frame();
        }
        ASSERT_EQ(GlobalVar::level, c.level + 1);
        EXPECT_EQ(shots0() - before, c.count) << "level " << c.level << (c.bump2 ? " bump2" : " bump");
    }
}

TEST_F(MasterJugglerRules, ABestAboveTheLevelWonStays) {
    GlobalVar::gameData.pbest[2] = 7;
    // -1 means that no best has been saved yet; setting pbest in memory does not write it.
    ASSERT_EQ(savedBest(app->dataDir(), 2), -1);
    startLevel(1);
    for (int f = 0; f < 1000 && GlobalVar::gamePaused == 0; ++f) {
        keep();
        frame();
    }
    ASSERT_EQ(GlobalVar::level, 2);
    EXPECT_EQ(GlobalVar::gameData.pbest[2], 7);
    EXPECT_EQ(text(GlobalVar::txtBest), "7");
    EXPECT_EQ(savedBest(app->dataDir(), 2), -1) << "saved only when the best is beaten";
}

TEST_F(MasterJugglerRules, DrumRollAndTheFanfareSixHundredMsAfterTheFinalBounce) {
    // Keeping one clip in both fields makes the fanfare count as two one-shots in the same frame,
    // which the loop below expects.
    onlySound(MJ::state.MJtadaSnd);            // tada
    MJ::state.MJwinSnd = MJ::state.MJtadaSnd;  // and the applause, counted alike
    engine::AudioPlayer* ch1 = GlobalVar::audios[1];
    startLevel(2);
    int finalAt = -1, rollStartedAt = -1, rollStoppedAt = -1, fanfareAt = -1, frames = 0;
    for (; frames < 3000 && GlobalVar::gamePaused == 0; ++frames) {
        keep();
        const int before = shots0();
        // Read before the frame, to show that the roll starts in the very frame in which the first
        // ball goes from 4 to 5 of its 6 bounces.
        const int imgn0 = MJ::state.ball[0]->imgn;
        frame();
        if (rollStartedAt < 0 && ch1->isPlaying()) {
            rollStartedAt = frames;
            EXPECT_EQ(ch1->clip(), MJ::state.MJrufLoopSnd);
            EXPECT_EQ(imgn0, 4);  // the second-to-last bounce of the first ball
            EXPECT_EQ(MJ::state.ball[0]->imgn, 5);
        }
        if (rollStartedAt >= 0 && rollStoppedAt < 0 && !ch1->isPlaying()) {
            rollStoppedAt = frames;
            EXPECT_EQ(MJ::state.ball[1]->imgn, 6);  // the final bounce of the last ball
            EXPECT_EQ(MJ::state.soundWinTime, GlobalVar::_timeMs);
            finalAt = GlobalVar::_timeMs;
        }
        if (shots0() > before) {
            EXPECT_EQ(shots0() - before, 2);
            fanfareAt = GlobalVar::_timeMs;
        }
    }
    ASSERT_GE(rollStartedAt, 0);
    ASSERT_GE(rollStoppedAt, 0);
    ASSERT_GE(fanfareAt, 0);
    // 600 ms are 30 frames of 20 ms. The level must stay unpaused at least that long after the
    // final bounce, or the loop would end before the fanfare.
    EXPECT_EQ(fanfareAt - finalAt, 600);
    EXPECT_EQ(MJ::state.soundWinTime, 0);
    EXPECT_EQ(GlobalVar::level, 3);
}

// The first lost ball sets gameOver but does not end the level: the timer runs on until all three
// balls are down, and only then does the game pause and offer the level again.
TEST_F(MasterJugglerRules, ALostBallFailsTheLevelAndTheSameLevelIsOfferedAgain) {
    onlySound(MJ::state.MJlostSnd);
    GlobalVar::gameData.pbest[2] = 2;
    startLevel(3);
    // Keep the first ball going for a few bounces, then step aside.
    int frames = 0;
    for (; frames < 1000 && (MJ::state.nb == 0 || MJ::state.ball[0]->imgn < 4); ++frames) {
        keep();
        frame();
    }
    ASSERT_EQ(MJ::state.nb, 3);
    const int lostSounds = shots0();
    // At 470 the bar stands at the right edge and covers just the balls beyond x = 410, so one in
    // the middle of the screen falls past it.
    MJ::touchMasterJuggler(470, 700, Basic::TAP_MOVED);
    for (; frames < 3000 && GlobalVar::gameOver == 0 && GlobalVar::gamePaused == 0; ++frames) frame();
    ASSERT_EQ(GlobalVar::gameOver, 1);
    EXPECT_EQ(MJ::state.bl, 1);
    EXPECT_EQ(shots0() - lostSounds, 1);
    EXPECT_FALSE(GlobalVar::audios[1]->isPlaying());
    for (int i = 0; i < MJ::state.nb; ++i) {
        EXPECT_EQ(MJ::state.ball[i]->color, MJ::MJ_DONECOLOR);
        if (MJ::state.ball[i]->isVisible()) {
            EXPECT_FLOAT_EQ(MJ::state.ball[i]->alpha, 1);
        }
    }
    // While the balls fall nothing bounces and the bar ignores the finger.
    MJ::touchMasterJuggler(240, 700, Basic::TAP_MOVED);
    EXPECT_FLOAT_EQ(MJ::state.bar->x, 470);
    // The bar is placed directly because touches no longer move it. This separates the two rules:
    // the bar ignores the finger, and a ball does not bounce even with the bar below it.
    MJ::state.bar->setX(
        MJ::state.ball[MJ::state.nb - 1]->x);  // even a bar right under a ball does not catch it
    std::vector<int> bounces;
    for (int i = 0; i < MJ::state.nb; ++i) bounces.push_back(MJ::state.ball[i]->imgn);
    for (; frames < 3000 && GlobalVar::gamePaused == 0; ++frames) {
        frame();
        for (int i = 0; i < MJ::state.nb; ++i) ASSERT_EQ(MJ::state.ball[i]->imgn, bounces[i]) << "ball " << i;
    }
    ASSERT_EQ(GlobalVar::gamePaused, 1);
    EXPECT_EQ(MJ::state.bl, 3);
    EXPECT_EQ(shots0() - lostSounds, 1);  // once per level
    EXPECT_EQ(GlobalVar::level, 3);
    EXPECT_EQ(GlobalVar::gameData.pbest[2], 2);
    EXPECT_EQ(text(GlobalVar::txtScore), "3");
    EXPECT_EQ(text(GlobalVar::txtMsg), "Touch to start");
    EXPECT_TRUE(GlobalVar::txtMsg->isVisible());
    // The next touch-down plays the same level afresh.
    MJ::touchMasterJuggler(240, 700, Basic::TAP_BEGAN);
    EXPECT_EQ(GlobalVar::gamePaused, 0);
    EXPECT_EQ(GlobalVar::gameOver, 0);
    EXPECT_EQ(MJ::state.nb, 0);
    EXPECT_EQ(MJ::state.bl, 0);
    EXPECT_EQ(MJ::state.mj, 3);
}

// An ad is due on the fourth counted start if at least 30 s have passed since the last one. With
// the last ad at 100 s, a start at 130 s brings one, while at 129 s the count just goes on to 4.
// Showing the ad sets the count back to 0, which is why the next touch-down starts the level.
TEST_F(MasterJugglerRules, ALevelStartFromLevelFourMayBringAnAdInstead) {
    struct Case {
        int32_t level, cnt, timeS, adTime;
        bool starts;
        int32_t cntAfter;
    };
    const Case cases[] = {
        {3, 10, 1000, 0, true, 10},  // below level 4 nothing is counted
        {4, 2, 1000, 0, true, 3},    // counted, not yet due
        {4, 3, 20, 0, true, 4},      // fourth start but less than 30 s since the last ad
        {4, 3, 100, 0, false, 0},    // due: the touch only brings the ad
        {9, 3, 130, 100, false, 0}, {9, 3, 129, 100, true, 4},
    };
    for (const Case& c : cases) {
        // The state is set by hand because startLevel would clear the counter under test.
        GlobalVar::level = c.level;
        GlobalVar::gamePaused = 1;
        GlobalVar::adPlayCnt = c.cnt;
        GlobalVar::_timeS = c.timeS;
        GlobalVar::adPlayTime = c.adTime;
        MJ::touchMasterJuggler(100, 700, Basic::TAP_MOVED);  // only a touch-down starts
        EXPECT_EQ(GlobalVar::gamePaused, 1);
        MJ::touchMasterJuggler(100, 700, Basic::TAP_BEGAN);
        EXPECT_EQ(GlobalVar::gamePaused == 0, c.starts) << c.level << " " << c.cnt << " " << c.timeS;
        EXPECT_EQ(GlobalVar::adPlayCnt, c.cntAfter);
        if (!c.starts) {
            MJ::touchMasterJuggler(100, 700, Basic::TAP_BEGAN);
            EXPECT_EQ(GlobalVar::gamePaused, 0) << "the following touch-down starts the level";
        }
    }
}

TEST_F(MasterJugglerRules, TheLastLevelStaysOnOfferOnceWon) {
    // Nine bounces are the full count for mj = 3, and an alpha this low is gone after one frame.
    // The single frame below therefore ends the level without 32 balls having to be juggled.
    GlobalVar::gameData.pbest[2] = 31;
    startLevel(32);
    // The level's end: all 32 balls thrown and done, the last one about to fade out.
    for (int i = 0; i < MJ::MAXBALLS; ++i) {
        GO* b = MJ::state.ball[i];
        b->setVisible(true);
        b->imgn = 9;
        b->setAlpha(0.005f);
        b->setPosition(240, 300);
        b->spy = -10;
    }
    MJ::state.nb = MJ::MAXBALLS;
    frame();
    ASSERT_EQ(GlobalVar::gamePaused, 1);
    EXPECT_EQ(GlobalVar::gameData.pbest[2], 32);
    // After a win the level normally goes up by one; here it stays, since there are no more than
    // MAXBALLS balls to throw.
    EXPECT_EQ(GlobalVar::level, 32);
    EXPECT_EQ(text(GlobalVar::txtScore), "32");
    // Played again it throws its 32 balls and no more.
    MJ::touchMasterJuggler(240, 700, Basic::TAP_BEGAN);
    ASSERT_EQ(GlobalVar::gamePaused, 0);
    // The last ball leaves about frame 10 + 97 = 107, so 150 frames leave room for a surplus throw
    // to show up.
    for (int f = 0; f < 150; ++f) frame();
    EXPECT_EQ(MJ::state.nb, MJ::MAXBALLS);
}

TEST_F(MasterJugglerRules, TheBarFollowsTheFingerAndHelpLinesAreColoured) {
    MJ::touchMasterJuggler(100, 300, Basic::TAP_MOVED);  // also on the level screen
    EXPECT_FLOAT_EQ(MJ::state.bar->x, 100);
    EXPECT_FLOAT_EQ(MJ::state.barup->x, 100);
    startLevel(1);
    // The end of a touch moves the bar too, and the finger's height of 300 has no effect: the bar
    // keeps to its line.
    MJ::touchMasterJuggler(400, 300, Basic::TAP_ENDED);
    EXPECT_FLOAT_EQ(MJ::state.bar->x, 400);
    EXPECT_FLOAT_EQ(MJ::state.bar->y, MJ::state.BARY);
    // This tap goes through the app's own input path, since leaving for the game menu is not done
    // by the game's hooks called above.
    app->tap(GlobalVar::btBack->x, GlobalVar::btBack->y);
    ASSERT_EQ(GlobalVar::gameSt, Basic::GS_GAMENU);
    EXPECT_EQ(GlobalVar::txtHelp[0]->color, Basic::C_RED);
    EXPECT_EQ(GlobalVar::txtHelp[1]->color, Basic::C_RED);
    EXPECT_EQ(GlobalVar::txtHelp[2]->color, Basic::C_LBLUE);
    EXPECT_EQ(GlobalVar::txtHelp[3]->color, Basic::C_LBLUE);
}

}  // namespace
