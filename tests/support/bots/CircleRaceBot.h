// A player of "Vavo Zir" who looks ahead: it follows the ball and the enemies along their tracks for every
// short plan of pedals and picks the pedal whose plan stays clear longest (or, to crash, shortest).
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "display/GO.h"
#include "games/circlerace/CircleRace.h"
#include "games/circlerace/CircleRaceState.h"
#include "state/GlobalVar.h"

namespace bots {

enum Pedal { kBrake, kNone, kAccel };
inline constexpr float kPedalX[3] = {60, -1, 420};

inline float pedalSpeed(Pedal p) {
    using CR = CircleRace;
    return p == kBrake ? CR::SPEED1 : p == kAccel ? CR::SPEED3 : CR::SPEED2;
}
inline float pedalRadius(Pedal p) {
    using CR = CircleRace;
    return p == kBrake ? CR::MYBALLR1 : p == kAccel ? CR::MYBALLR3 : CR::MYBALLR2;
}

// A plan holds `first` for `switchAt` frames, then `then`. Returns the frame of the first contact
// (closer than the crash distance plus `margin`), or horizon + 1.
inline int firstContact(Pedal first, int switchAt, Pedal then, int horizon, float margin) {
    using CR = CircleRace;
    float a = CR::state.crMyBall->spx;
    std::vector<float> b, s;
    for (int i = 0; i < CR::state.crEnemN; ++i) {
        b.push_back(CR::state.crEnem[i]->spx);
        s.push_back(CR::state.crEnem[i]->spy);
    }
    const float r = CR::state.CIRC1R - 3;
    for (int t = 1; t <= horizon; ++t) {
        const Pedal p = t <= switchAt ? first : then;
        a += pedalSpeed(p);
        const float bx = CR::state.CIRC1X + r * std::cos(a), by = CR::state.CIRC1Y - r * std::sin(a);
        for (size_t i = 0; i < b.size(); ++i) {
            b[i] += s[i];
            const float ex = CR::state.CIRC2X + r * std::cos(b[i]),
                        ey = CR::state.CIRC2Y - r * std::sin(b[i]);
            if (std::hypot(bx - ex, by - ey) <= pedalRadius(p) + CR::ENEMR - 2 + margin) return t;
        }
    }
    return horizon + 1;
}

// The pedal to hold next frame: the first step of the plan that stays clear longest.
inline Pedal choosePedal(bool seekCrash) {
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

// Script lines that lift the finger off one pedal and put it on the other.
inline std::string pedalInput(Pedal from, Pedal to) {
    const float y = GlobalVar::GameHeight - 140;
    std::string s;
    if (from != kNone) s += "up " + std::to_string(kPedalX[from]) + " " + std::to_string(y) + "\n";
    if (to != kNone) s += "down " + std::to_string(kPedalX[to]) + " " + std::to_string(y) + "\n";
    return s;
}

}  // namespace bots
