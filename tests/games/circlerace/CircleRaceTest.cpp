// Rules of "Vavo Zir": lap times and ball sizes per pedal, the hand-back between two fingers and keys,
// the enemy schedule, collision distances, the near-miss whoosh, the lap flag and the pause.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "games/circlerace/CircleRace.h"
#include "games/circlerace/CircleRaceState.h"
#include "support/AppRun.h"

namespace {
using CR = CircleRace;
using G = GlobalVar;

class CircleRaceRules : public ::testing::Test {
  protected:
    void SetUp() override {
        app = std::make_unique<AppRun>();
        app->frames(2);
        app->enterGameMenu(7);
        app->play();
        ASSERT_EQ(G::gameSt, Basic::GS_GAME);
        ASSERT_EQ(G::gameOver, 0);
        G::fps = 50;
    }

    static int shots() { return G::audios[0]->oneShotsStarted(); }
    static bool pedalOn(const GO* p) { return p->color == CR::CPEDALLON; }
    // The point of angle a on a track, as the game places its balls.
    static void onTrack(float a, float cx, float cy, float& x, float& y) {
        x = cx + (CR::state.CIRC1R - 3) * std::cos(a);
        y = cy - (CR::state.CIRC1R - 3) * std::sin(a);
    }
    static float ballEnemyDist(float a, float b) {
        float x1, y1, x2, y2;
        onTrack(a, CR::state.CIRC1X, CR::state.CIRC1Y, x1, y1);
        onTrack(b, CR::state.CIRC2X, CR::state.CIRC2Y, x2, y2);
        return std::hypot(x1 - x2, y1 - y2);
    }
    // The lower track's angle of the right-hand crossing: the two running circles meet half-way between
    // the centres.
    static float crossB() {
        return std::asin((CR::state.CIRC2Y - CR::state.CIRC1Y) / 2 / (CR::state.CIRC1R - 3));
    }
    // The enemy angle past the right-hand crossing at which it is `d` away from a ball at angle a.
    static float enemyAngleAt(float a, float d) {
        float lo = crossB(), hi = crossB() + 1.2f;  // the distance grows along this arc
        for (int i = 0; i < 60; ++i) {
            const float mid = (lo + hi) / 2;
            (ballEnemyDist(a, mid) < d ? lo : hi) = mid;
        }
        return (lo + hi) / 2;
    }
    static float crossA() { return CR::TWO_PI - crossB(); }  // the ball at the right-hand crossing

    std::unique_ptr<AppRun> app;
};

struct PedalCase {
    const char* name;
    int pressX;  // -1: no pedal
    int lapFrames;
    float ballWidth;
};

TEST_F(CircleRaceRules, LapTimeAndBallSizeFollowThePedal) {
    const PedalCase cases[] = {
        {"none", -1, 250, 48},
        {"brake", 60, 625, 60},
        {"accelerator", 420, 100, 36},
    };
    for (const PedalCase& c : cases) {
        SCOPED_TRACE(c.name);
        CR::crPedalOff();
        if (c.pressX >= 0) CR::touchCircleRace(c.pressX, 900, Basic::TAP_BEGAN);
        EXPECT_FLOAT_EQ(CR::state.crMyBall->width, c.ballWidth);
        CR::state.crEnemN = 0;
        G::score = 200;  // past every join lap: no enemy comes
        CR::state.crMyBall->spx = 0;
        int frames = 0;
        while (G::score == 200 && frames < 2000) {
            CR::timerCircleRace();
            ++frames;
            const float d = std::hypot(CR::state.crMyBall->x - CR::state.CIRC1X,
                                       CR::state.crMyBall->y - CR::state.CIRC1Y);
            ASSERT_NEAR(d, CR::state.CIRC1R - 3, 0.01f) << "off the track at frame " << frames;
        }
        EXPECT_NEAR(frames, c.lapFrames, 1);
        EXPECT_EQ(G::txtScore->label->text(), "201");
    }
}

TEST_F(CircleRaceRules, ReleasingTheOnlyPedalReturnsToNormalAtOnce) {
    CR::touchCircleRace(60, 900, Basic::TAP_BEGAN);
    ASSERT_FLOAT_EQ(CR::state.crSpeed, CR::SPEED1);
    CR::touchCircleRace(60, 900, Basic::TAP_ENDED);
    EXPECT_FLOAT_EQ(CR::state.crSpeed, CR::SPEED2);
    EXPECT_FLOAT_EQ(CR::state.crMyBall->width, 48);
    EXPECT_EQ(CR::state.crPedalL->imgn, 0);
    EXPECT_EQ(CR::state.crPedalL->color, CR::CPEDALLOFF);
}

// One step of real input (script lines played in one frame) and the state it must leave.
struct HandBackStep {
    const char* input;
    float speed;
    int leftFlag, rightFlag;
    bool leftLit, rightLit;
};

void playSteps(AppRun& app, const std::vector<HandBackStep>& steps) {
    for (const HandBackStep& s : steps) {
        SCOPED_TRACE(s.input);
        app.script(s.input);
        app.frames(1);
        EXPECT_FLOAT_EQ(CR::state.crSpeed, s.speed);
        EXPECT_EQ(CR::state.crPedalL->imgn, s.leftFlag);
        EXPECT_EQ(CR::state.crPedalR->imgn, s.rightFlag);
        EXPECT_EQ(CR::state.crPedalL->color == CR::CPEDALLON, s.leftLit);
        EXPECT_EQ(CR::state.crPedalR->color == CR::CPEDALRON, s.rightLit);
        const float w = s.speed == CR::SPEED1 ? 60.f : s.speed == CR::SPEED3 ? 36.f : 48.f;
        EXPECT_FLOAT_EQ(CR::state.crMyBall->width, w);
    }
}

TEST_F(CircleRaceRules, TwoFingersTheLastPressedRulesAndReleaseHandsBack) {
    playSteps(*app, {
                        // two touches in one frame: the second (right) wins
                        {"down 60 900\ndown 420 900\n", CR::SPEED3, 1, 1, false, true},
                        {"up 420 900\n", CR::SPEED1, 1, 0, true, false},
                        {"up 60 900\n", CR::SPEED2, 0, 0, false, false},
                        {"down 420 900\ndown 60 900\n", CR::SPEED1, 1, 1, true, false},
                        {"up 60 900\n", CR::SPEED3, 0, 1, false, true},
                        {"up 420 900\n", CR::SPEED2, 0, 0, false, false},
                    });
}

TEST_F(CircleRaceRules, AReleaseOnTheFreeHalfKeepsTheHeldPedal) {
    playSteps(*app, {
                        {"down 60 900\n", CR::SPEED1, 1, 0, true, false},
                        {"up 400 500\n", CR::SPEED1, 1, 0, true, false},
                    });
}

TEST_F(CircleRaceRules, KeysArePedals) {
    playSteps(*app, {
                        {"key d down\n", CR::SPEED3, 0, 1, false, true},      // right arrow group
                        {"key a down\n", CR::SPEED1, 1, 1, true, false},      // left group, pressed last
                        {"key a up\n", CR::SPEED3, 0, 1, false, true},        // back to the one held
                        {"key d up\n", CR::SPEED2, 0, 0, false, false},       //
                        {"key space down\n", CR::SPEED3, 0, 1, false, true},  // BUT_1: right
                        {"key space up\n", CR::SPEED2, 0, 0, false, false},   //
                        {"key z down\n", CR::SPEED1, 1, 0, true, false},      // BUT_2: left
                        {"key z up\n", CR::SPEED2, 0, 0, false, false},       //
                        {"key up down\n", CR::SPEED3, 0, 1, false, true},     // BUT_UP: right
                        {"key up up\n", CR::SPEED2, 0, 0, false, false},      //
                        {"key s down\n", CR::SPEED1, 1, 0, true, false},      // BUT_DOWN: left
                        {"key s up\n", CR::SPEED2, 0, 0, false, false},
                    });
}

TEST_F(CircleRaceRules, EnemiesJoinAtTheScheduledLaps) {
    const std::vector<int> joins = {1, 3, 8, 17, 31, 51, 78, 113};
    int expected = 0;
    for (int lap = 1; lap <= 130; ++lap) {
        // Just before the finish line: the rightmost point is far from every point of the lower track.
        CR::state.crMyBall->spx = CR::TWO_PI - 0.0001f;
        CR::timerCircleRace();
        ASSERT_EQ(G::gameOver, 0);
        ASSERT_EQ(G::score, lap);
        if (expected < 8 && joins[expected] == lap) {
            GO* e = CR::state.crEnem[expected];
            EXPECT_TRUE(e->visible) << "enemy " << expected;
            EXPECT_GE(e->spy, 0.006702064f);
            EXPECT_LT(e->spy, 0.006702064f + 0.03518584f);
            EXPECT_GE(e->spx, 0.f);
            EXPECT_LT(e->spx, CR::TWO_PI + e->spy);
            ++expected;
        }
        ASSERT_EQ(CR::state.crEnemN, expected) << "after lap " << lap;
    }
    EXPECT_EQ(CR::state.crEnemN, 8);
    // Each enemy has its own speed.
    for (int i = 1; i < 8; ++i) EXPECT_NE(CR::state.crEnem[i]->spy, CR::state.crEnem[0]->spy);
}

TEST_F(CircleRaceRules, CollisionDistanceDependsOnThePedal) {
    struct Case {
        const char* name;
        int pressX;
        float distance;
    };
    const Case cases[] = {{"brake", 60, 52}, {"none", -1, 46}, {"accelerator", 420, 40}};
    for (const Case& c : cases) {
        for (const float off : {-0.3f, 0.3f}) {
            SCOPED_TRACE(std::string(c.name) + (off < 0 ? " inside" : " outside"));
            G::gameOver = 0;
            G::btPause->setVisible(true);
            CR::crPedalOff();
            if (c.pressX >= 0) CR::touchCircleRace(c.pressX, 900, Basic::TAP_BEGAN);
            CR::state.crEnemN = 1;
            GO* e = CR::state.crEnem[0];
            e->spy = 0;
            e->spx = enemyAngleAt(crossA(), c.distance + off);
            CR::state.crMyBall->spx = crossA() - CR::state.crSpeed;  // the step brings it onto the crossing
            CR::timerCircleRace();
            ASSERT_NEAR(CR::state.crMyBall->dist(*e), c.distance + off, 0.02f);
            EXPECT_EQ(G::gameOver, off < 0 ? 1 : 0);
        }
    }
}

TEST_F(CircleRaceRules, GameOverPutsPlayOnThePauseButton) {
    const int before = shots();
    CR::state.crEnemN = 1;
    CR::state.crEnem[0]->spy = 0;
    CR::state.crEnem[0]->spx = enemyAngleAt(crossA(), 10);
    CR::state.crMyBall->spx = crossA() - CR::state.crSpeed;
    CR::timerCircleRace();
    ASSERT_EQ(G::gameOver, 1);
    EXPECT_EQ(shots(), before + 1);  // the game-over sound
    EXPECT_FALSE(G::btPause->visible);
    EXPECT_TRUE(G::btPlay->visible);
    EXPECT_TRUE(G::btPlay->enabled);
    EXPECT_FLOAT_EQ(G::btPlay->x, G::btPause->x);
    EXPECT_FLOAT_EQ(G::btPlay->y, G::btPause->y);
    EXPECT_EQ(CR::state.crPedalL->color, CR::CPEDALLOFF);
    // Touches do nothing now; Play starts a new round.
    CR::touchCircleRace(60, 900, Basic::TAP_BEGAN);
    EXPECT_EQ(CR::state.crPedalL->imgn, 0);
    app->tap(G::btPlay->x, G::btPlay->y);
    app->frames(1);
    EXPECT_EQ(G::gameOver, 0);
    EXPECT_EQ(CR::state.crEnemN, 0);
    EXPECT_TRUE(G::btPause->visible);
}

TEST_F(CircleRaceRules, NearMissWhooshesOnceBetween200And300Ms) {
    // Only the whoosh may sound in this test.
    CR::state.CRNewLapSnd = nullptr;
    CR::state.CRGoverSnd = nullptr;
    G::recSnd = nullptr;
    CR::state.crEnemN = 1;
    GO* e = CR::state.crEnem[0];
    e->spy = 0;
    const int32_t t0 = 50000;
    CR::state.crNearTime = 0;
    // ms after t0 at which the enemy comes within the near distance (46 + 16) without touching.
    const std::vector<int> nearAt = {0, 500, 1200};
    std::vector<int> whooshAt;
    for (int t = 0; t <= 1600; t += 20) {
        G::_timeMs = t0 + t;
        bool near = false;
        for (int n : nearAt) near = near || n == t;
        e->spx = near ? enemyAngleAt(crossA(), 46 + 8) : 3.0f;  // 3.0: the far side of the lower track
        CR::state.crMyBall->spx = crossA() - CR::state.crSpeed;
        const int before = shots();
        CR::timerCircleRace();
        ASSERT_EQ(G::gameOver, 0);
        if (shots() != before) whooshAt.push_back(t);
    }
    // The near miss at 500 ms comes within 1000 ms of the first and plays nothing.
    EXPECT_EQ(whooshAt, (std::vector<int>{200, 1400}));
}

TEST_F(CircleRaceRules, NoWhooshWhenTheBallDoesNotSurvive) {
    CR::state.CRGoverSnd = nullptr;
    CR::state.crEnemN = 1;
    GO* e = CR::state.crEnem[0];
    e->spy = 0;
    CR::state.crNearTime = 0;
    const int before = shots();
    for (int t = 0; t <= 400; t += 20) {
        G::_timeMs = 50000 + t;
        e->spx = enemyAngleAt(crossA(), t < 100 ? 54 : 20);  // near, then a crash at 100 ms
        CR::state.crMyBall->spx = crossA() - CR::state.crSpeed;
        CR::timerCircleRace();
    }
    EXPECT_EQ(G::gameOver, 1);
    EXPECT_EQ(shots(), before);
}

TEST_F(CircleRaceRules, LapFlagFadesToAThirdWithinHalfASecond) {
    CR::state.crEnemN = 0;
    CR::state.crMyBall->spx = CR::TWO_PI - 0.0001f;
    CR::timerCircleRace();
    ASSERT_EQ(G::score, 1);
    EXPECT_FLOAT_EQ(CR::state.crFlag->alpha, 1.f);
    CR::state.crEnemN = 0;  // the first enemy stays out of the way
    float last = 1;
    for (int i = 0; i < 24; ++i) {
        CR::timerCircleRace();
        EXPECT_LT(CR::state.crFlag->alpha, last);
        last = CR::state.crFlag->alpha;
    }
    EXPECT_GT(last, 0.3f);
    CR::timerCircleRace();
    CR::timerCircleRace();
    EXPECT_FLOAT_EQ(CR::state.crFlag->alpha, 0.3f);
}

TEST_F(CircleRaceRules, PauseButtonFreezesTheRoundWithPlayAsAMarker) {
    const float px = G::btPause->x, py = G::btPause->y;
    EXPECT_NEAR(px, CR::state.CIRC2X, 0.01);
    EXPECT_NEAR(py, (CR::state.CIRC1Y + CR::state.CIRC1R + CR::state.CIRC2Y + CR::state.CIRC2R) / 2, 0.01);
    app->tap(px, py);
    ASSERT_EQ(G::gamePaused, 1);
    EXPECT_FALSE(G::btPause->visible);
    EXPECT_TRUE(G::btPlay->visible);
    EXPECT_FALSE(G::btPlay->enabled);
    EXPECT_FLOAT_EQ(G::btPlay->x, px);

    const float angle = CR::state.crMyBall->spx;
    app->frames(20);
    EXPECT_EQ(CR::state.crMyBall->spx, angle);
    app->key("d");  // neither starts a round nor presses a pedal
    app->script("down 60 900\n");
    app->frames(1);
    EXPECT_FLOAT_EQ(CR::state.crSpeed, CR::SPEED2);
    EXPECT_EQ(G::gameSt, Basic::GS_GAME);
    EXPECT_EQ(G::gamePaused, 1);
    app->script("up 60 900\n");
    app->frames(1);

    app->tap(px, py);
    EXPECT_EQ(G::gamePaused, 0);
    EXPECT_TRUE(G::btPause->visible);
    EXPECT_FALSE(G::btPlay->visible);
    app->frames(5);
    EXPECT_GT(CR::state.crMyBall->spx, angle);
}

TEST_F(CircleRaceRules, APedalReleasedDuringThePauseDoesNotStayPressed) {
    const float px = G::btPause->x, py = G::btPause->y;
    app->script("down 60 900\n");
    app->frames(1);
    ASSERT_FLOAT_EQ(CR::state.crSpeed, CR::SPEED1);
    app->tap(px, py);
    ASSERT_EQ(G::gamePaused, 1);
    app->script("up 60 900\n");
    app->frames(1);
    app->tap(px, py);
    ASSERT_EQ(G::gamePaused, 0);
    EXPECT_FLOAT_EQ(CR::state.crSpeed, CR::SPEED2);
    EXPECT_EQ(CR::state.crPedalL->imgn, 0);
    EXPECT_FLOAT_EQ(CR::state.crMyBall->width, 48);
}

}  // namespace
