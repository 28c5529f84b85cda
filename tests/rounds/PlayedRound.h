// A bot's round of one game, played in the live game (headless, drawn) from Play to its first score
// report, with the record the game made of it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "services/Rounds.h"
#include "soak/SoakBots.h"
#include "support/AppRun.h"

namespace {

using G = GlobalVar;

struct Played {
    std::vector<uint8_t> record;
    int32_t score = 0;
};

// Plays game n from Play until its first score report: well for `loseAfter` frames, then to lose.
Played playRound(int n, int loseAfter, int secondRound, int32_t best, int width = 450, int height = 975) {
    AppRun app({}, 11 + static_cast<uint64_t>(n), width, height);
    app.frames(3);
    G::gameData.pbest[static_cast<size_t>(n)] = best;
    app.enterGameMenu(n);
    auto bot = soak::makeBot(n, 5);
    Played p;
    for (int round = 0; round <= secondRound; ++round) {
        if (round == 0) {
            app.play();
        } else {  // Play again after the result, as a player does
            for (int i = 0; i < 40 && !(G::btPlay->isVisible() && G::btPlay->enabled); ++i) app.frames(1);
            app.tap(G::btPlay->x, G::btPlay->y);
            app.frames(1);
        }
        const uint32_t before = Rounds::reportsSeen;
        for (int f = 0; f < 3000 && Rounds::reportsSeen == before; ++f) {
            if (const std::string s = bot->act(f > loseAfter); !s.empty()) app.script(s);
            app.frames(1);
        }
        EXPECT_GT(Rounds::reportsSeen, before) << "game " << n << " reported no score";
    }
    p.record = Rounds::finishedRound(n);
    p.score = Rounds::finishedScore(n);
    return p;
}

}  // namespace
