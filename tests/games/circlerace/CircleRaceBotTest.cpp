// A bot plays "Vavo Zir" through the real input path: it looks ahead and picks the pedal that takes the ball
// through the crossings while no enemy is there, for at least ten laps; then the best must be in game.dat.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "games/circlerace/CircleRace.h"
#include "support/AppRun.h"

namespace {
using CR = CircleRace;
using G = GlobalVar;

enum Pedal { kBrake, kNone, kAccel };
constexpr float kPedalX[3] = {60, -1, 420};

float speedOf(Pedal p) {
    return p == kBrake ? CR::SPEED1 : p == kAccel ? CR::SPEED3 : CR::SPEED2;
}
float radiusOf(Pedal p) {
    return p == kBrake ? CR::MYBALLR1 : p == kAccel ? CR::MYBALLR3 : CR::MYBALLR2;
}

// A plan holds `first` for `switchAt` frames, then `then`. Returns the frame of the first contact
// (closer than the crash distance plus `margin`), or horizon + 1.
int firstContact(Pedal first, int switchAt, Pedal then, int horizon, float margin) {
    float a = CR::crMyBall->spx;
    std::vector<float> b, s;
    for (int i = 0; i < CR::crEnemN; ++i) {
        b.push_back(CR::crEnem[i]->spx);
        s.push_back(CR::crEnem[i]->spy);
    }
    const float r = CR::CIRC1R - 3;
    for (int t = 1; t <= horizon; ++t) {
        const Pedal p = t <= switchAt ? first : then;
        a += speedOf(p);
        const float bx = CR::CIRC1X + r * std::cos(a), by = CR::CIRC1Y - r * std::sin(a);
        for (size_t i = 0; i < b.size(); ++i) {
            b[i] += s[i];
            const float ex = CR::CIRC2X + r * std::cos(b[i]), ey = CR::CIRC2Y - r * std::sin(b[i]);
            if (std::hypot(bx - ex, by - ey) <= radiusOf(p) + CR::ENEMR - 2 + margin) return t;
        }
    }
    return horizon + 1;
}

// The pedal to hold next frame: the first step of the plan that stays clear longest.
Pedal choose(bool seekCrash) {
    constexpr int kHorizon = 150;
    Pedal best = kNone;
    int bestT = seekCrash ? kHorizon + 2 : -1;
    for (Pedal p1 : {kAccel, kNone, kBrake})
        for (int k : {10, 30, 60, kHorizon})
            for (Pedal p2 : {kAccel, kNone, kBrake}) {
                if (seekCrash && k != kHorizon) continue;
                const int t = firstContact(p1, k, p2, kHorizon, seekCrash ? -6.f : 5.f);
                if (seekCrash ? t < bestT : t > bestT) {
                    bestT = t;
                    best = p1;
                }
            }
    return best;
}

std::string pedalInput(Pedal from, Pedal to) {
    const float y = G::GameHeight - 140;
    std::string s;
    if (from != kNone) s += "up " + std::to_string(kPedalX[from]) + " " + std::to_string(y) + "\n";
    if (to != kNone) s += "down " + std::to_string(kPedalX[to]) + " " + std::to_string(y) + "\n";
    return s;
}

// How many enemies are within `d` of one of the two crossings.
int enemiesNearCrossings(float d) {
    const float r = CR::CIRC1R - 3;
    const float cy = (CR::CIRC1Y + CR::CIRC2Y) / 2;
    const float cx = std::sqrt(r * r - (cy - CR::CIRC1Y) * (cy - CR::CIRC1Y));
    int n = 0;
    for (int i = 0; i < CR::crEnemN; ++i) {
        const GO* e = CR::crEnem[i];
        if (std::hypot(e->x - (CR::CIRC1X - cx), e->y - cy) < d ||
            std::hypot(e->x - (CR::CIRC1X + cx), e->y - cy) < d)
            ++n;
    }
    return n;
}

int32_t savedBest(const std::string& dir, int game) {
    std::ifstream f(std::filesystem::path(dir) / "game.dat", std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (bytes.size() != 561) return -1;
    const size_t o = 48 + 4 * static_cast<size_t>(game);
    return static_cast<int32_t>(bytes[o] | bytes[o + 1] << 8 | bytes[o + 2] << 16 |
                                static_cast<uint32_t>(bytes[o + 3]) << 24);
}

TEST(CircleRaceBot, PassesTheCrossingsForTenLapsAndKeepsTheBest) {
    const std::string shots = "/tmp/vomble-shots";
    std::filesystem::create_directories(shots);
    AppRun app;
    app.frames(2);
    app.enterGameMenu(7);
    app.play();
    ASSERT_EQ(G::gameSt, Basic::GS_GAME);
    ASSERT_EQ(G::gameOver, 0);
    EXPECT_TRUE(app.shot(shots + "/circlerace-start.png"));

    Pedal held = kNone;
    bool crossingShot = false;
    int brakes = 0, accels = 0;
    for (int frame = 0; frame < 20000 && G::gameOver == 0; ++frame) {
        const bool done = G::score >= 12;
        const Pedal p = choose(done);
        if (p != held) app.script(pedalInput(held, p));
        held = p;
        brakes += p == kBrake;
        accels += p == kAccel;
        app.frames(1);
        if (!crossingShot && CR::crEnemN >= 2 && enemiesNearCrossings(40) >= 2) {
            crossingShot = app.shot(shots + "/circlerace-crossing.png");
        }
        if (!done) {
            ASSERT_EQ(G::gameOver, 0) << "crashed at lap " << G::score;
        }
    }
    ASSERT_EQ(G::gameOver, 1) << "the round never ended";
    EXPECT_TRUE(app.shot(shots + "/circlerace-over.png"));
    const int32_t laps = G::score;
    EXPECT_GE(laps, 10);
    EXPECT_GT(brakes, 0);  // the bot used both pedals to get through
    EXPECT_GT(accels, 0);
    EXPECT_EQ(CR::crEnemN,
              std::count_if(CR::crNewPos.begin(), CR::crNewPos.end(), [&](int32_t l) { return l <= laps; }));
    EXPECT_TRUE(crossingShot);
    EXPECT_EQ(G::gameData.pbest[7], laps);
    EXPECT_EQ(savedBest(app.dataDir(), 7), laps);
    EXPECT_TRUE(G::btPlay->visible);
}

}  // namespace
