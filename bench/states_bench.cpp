// Frame cost of every screen and of every game in a heavy state, headless at 450 x 975 on the fixed frame
// clock: the app's own work (mainScript::onFrameStatic) and the whole frame with drawing (Runtime::step),
// each as the median and the worst frame. Heavy states are reached through the games' own state.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "bench/bench_app.h"
#include "games/animals/Animals.h"
#include "games/animals/AnimalsState.h"
#include "games/bestway/BestWay.h"
#include "games/bestway/BestWayState.h"
#include "games/bwreflex/BWReflex.h"
#include "games/bwreflex/BWReflexState.h"
#include "games/circlerace/CircleRace.h"
#include "games/circlerace/CircleRaceState.h"
#include "games/finddiffsq/FindDiffSq.h"
#include "games/finddiffsq/FindDiffSqState.h"
#include "games/grabgreen/GrabGreen.h"
#include "games/grabgreen/GrabGreenState.h"
#include "games/knifedart/KnifeDart.h"
#include "games/knifedart/KnifeDartState.h"
#include "games/masterjuggler/MasterJuggler.h"
#include "games/masterjuggler/MasterJugglerState.h"
#include "games/stack2d/Stack2D.h"
#include "games/stack2d/Stack2DState.h"
#include "state/Basic.h"

namespace {

using bench::HeadlessApp;
using G = GlobalVar;
constexpr int kFrames = 400;

HeadlessApp& app() {
    return HeadlessApp::get();
}

// ---- screens ----------------------------------------------------------------------------------------

void BM_ScreenMainMenu(benchmark::State& state) {
    bench::measureState(state, "BM_ScreenMainMenu", [] { app().toMainMenu(); });
}
BENCHMARK(BM_ScreenMainMenu)->Iterations(kFrames)->Repetitions(1)->Unit(benchmark::kMicrosecond);

void BM_ScreenGameMenu(benchmark::State& state) {
    bench::measureState(state, "BM_ScreenGameMenu", [] { app().enterGameMenu(1); });
}
BENCHMARK(BM_ScreenGameMenu)->Iterations(kFrames)->Repetitions(1)->Unit(benchmark::kMicrosecond);

void BM_ScreenRanking(benchmark::State& state) {
    bench::measureState(state, "BM_ScreenRanking", [] {
        app().enterGameMenu(1);
        Game::setGameSt(Basic::GS_RANK);
        app().frames(2);
    });
}
BENCHMARK(BM_ScreenRanking)->Iterations(kFrames)->Repetitions(1)->Unit(benchmark::kMicrosecond);

void BM_ScreenNickname(benchmark::State& state) {
    bench::measureState(state, "BM_ScreenNickname", [] {
        app().toMainMenu();
        Game::setGameSt(Basic::GS_NICK);
        app().frames(2);
    });
}
BENCHMARK(BM_ScreenNickname)->Iterations(kFrames)->Repetitions(1)->Unit(benchmark::kMicrosecond);

// ---- games ------------------------------------------------------------------------------------------

// A new round of the game already entered.
void newRound() {
    Game::setGameSt(Basic::GS_GAME);
    app().frames(1);
}

// "Vudi Di": a cluster of 15 blocks, 8 notes and 16 viruses drifting with a tilt.
void grabGreenState() {
    using GG = GrabGreen;
    // A player past the help, tilting gently.
    G::gameData.pbest[1] = std::max(G::gameData.pbest[1], GG::GG_HELPBEST);
    app().runtime().enqueueScript(std::string("tilt 0.15 0.1 -1\n"));
    newRound();
    if (GG::ggHelpShowing()) GG::ggHideHelp();
    const GO* b0 = GG::state.block[0];
    for (int k = 1; k < 15; ++k) {
        GO* g = GG::state.green[0];
        const float a = static_cast<float>(k) * 0.9f, r = 12.f + 4.f * static_cast<float>(k);
        g->setPosition(b0->x + r * std::cos(a), b0->y + r * std::sin(a));
        GG::GGcopyBlock(0);
        ++GG::state.blockn;
        GG::newGreen(0);
    }
    app().frames(1);
}
void BM_GameVudiDi15Blocks(benchmark::State& state) {
    bench::measureState(
        state, "BM_GameVudiDi15Blocks",
        [] {
            app().enterGameMenu(1);
            grabGreenState();
        },
        [] {
            using GG = GrabGreen;
            if (G::gameOver || GG::state.blockn > 24) grabGreenState();
            // A virus about to touch the cluster goes elsewhere: the round (and the state) lasts.
            for (int i = 0; i < GG::REDN; ++i)
                for (int j = 0; j < GG::state.blockn; ++j)
                    if (GG::state.red[i]->dist(*GG::state.block[j]) < GG::REDW + 8) GG::newRed(i);
        });
}
BENCHMARK(BM_GameVudiDi15Blocks)->Iterations(kFrames)->Repetitions(1)->Unit(benchmark::kMicrosecond);

// "Vudi Di" as a beginner sees it first: tilted far, the help over the field (its 90 % black layer).
void BM_GameVudiDiHelp(benchmark::State& state) {
    using GG = GrabGreen;
    auto enter = [] {
        G::gameData.pbest[1] = 0;
        app().runtime().enqueueScript(std::string("tilt 0.6 0.4 -1\n"));
        newRound();
        app().frames(2);
    };
    bench::measureState(
        state, "BM_GameVudiDiHelp",
        [&] {
            app().enterGameMenu(1);
            enter();
        },
        [&] {
            if (G::gameOver || !GG::ggHelpShowing()) enter();
        });
}
BENCHMARK(BM_GameVudiDiHelp)->Iterations(kFrames)->Repetitions(1)->Unit(benchmark::kMicrosecond);

// "Vevido Dezored": level 8, a bot keeps the trampoline under the lowest falling ball.
void jugglerLevel() {
    using MJ = MasterJuggler;
    newRound();
    G::level = 8;
    MJ::initLevel();
    for (int i = 0; i < 110; ++i) {
        float x = G::GameWidth / 2, lowest = -1e9f;
        for (int k = 0; k < MJ::state.nb; ++k) {
            const GO* b = MJ::state.ball[k];
            if (b->isVisible() && b->spy > 0 && b->y > lowest) lowest = b->y, x = b->x;
        }
        MJ::state.bar->setX(x);
        MJ::state.barup->setX(x);
        app().frames(1);
    }
}
void BM_GameVevidoDezored8Balls(benchmark::State& state) {
    using MJ = MasterJuggler;
    bench::measureState(
        state, "BM_GameVevidoDezored8Balls",
        [] {
            app().enterGameMenu(2);
            jugglerLevel();
        },
        [] {
            float x = MJ::state.bar->x, lowest = -1e9f;
            for (int k = 0; k < MJ::state.nb; ++k) {
                const GO* b = MJ::state.ball[k];
                if (b->isVisible() && b->spy > 0 && b->y > lowest) lowest = b->y, x = b->x;
            }
            MJ::state.bar->setX(x);
            MJ::state.barup->setX(x);
            if (G::gameOver || G::gamePaused) jugglerLevel();
        });
}
BENCHMARK(BM_GameVevidoDezored8Balls)->Iterations(kFrames)->Repetitions(1)->Unit(benchmark::kMicrosecond);

// "RI Voravo": a bot switches the base to the colour of the falling block.
void BM_GameRIVoravoMidRound(benchmark::State& state) {
    using BW = BWReflex;
    auto bot = [] {
        if (G::gameOver) {
            newRound();
            return;
        }
        const GO* lowest = nullptr;
        for (const GO* b : BW::state.bwrBlock)
            if (b->isVisible() && (!lowest || b->y > lowest->y)) lowest = b;
        if (lowest && lowest->imgn != BW::state.brwColor) BW::touchBWReflex(0, 0, Basic::TAP_BEGAN);
    };
    bench::measureState(
        state, "BM_GameRIVoravoMidRound",
        [&] {
            app().enterGameMenu(3);
            newRound();
            for (int i = 0; i < 100; ++i) {
                bot();
                app().frames(1);
            }
        },
        bot);
}
BENCHMARK(BM_GameRIVoravoMidRound)->Iterations(kFrames)->Repetitions(1)->Unit(benchmark::kMicrosecond);

// "Z Idevuzido Darad": the level of 36 tiles (a 6 x 6 grid) with its countdown running.
void gridState() {
    newRound();
    G::score = 34;
    FindDiffSq::state.fdTime = G::_timeMs;
    FindDiffSq::fdInitLevel();
    app().frames(1);
}
void BM_GameZIdevuzidoDarad6x6(benchmark::State& state) {
    bench::measureState(
        state, "BM_GameZIdevuzidoDarad6x6",
        [] {
            app().enterGameMenu(4);
            gridState();
        },
        [] {
            if (G::gameOver || FindDiffSq::state.fdTime + 30000 - G::_timeMs < 11000) gridState();
        });
}
BENCHMARK(BM_GameZIdevuzidoDarad6x6)->Iterations(kFrames)->Repetitions(1)->Unit(benchmark::kMicrosecond);

// "Raro Diz": a shot at 20 degrees bouncing between the side walls, its trail 200 frames long; the
// obstacles stand aside so that the flight lasts.
void flightState() {
    using BW = BestWay;
    BW::state.bwNBalls = BW::NBALLS;
    BW::state.bwFinOppo = 0;
    BW::state.bwWay->clearDraw2();
    for (GO* o : BW::state.bwOppos) o->setPosition(-1000, -1000);
    const float th = -20.f * 3.1415927f / 180.f;
    BW::state.bwMyBall->setPosition(static_cast<float>(BW::state.BASEX) + BW::BASER * std::cos(th),
                                    static_cast<float>(BW::state.BASEY) + BW::BASER * std::sin(th));
    BW::state.bwMyBall->spx = BW::BALLSPD * std::cos(th);
    BW::state.bwMyBall->spy = BW::BALLSPD * std::sin(th);
    G::gamePaused = 0;
    app().frames(200);
}
void BM_GameRaroDizLongTrail(benchmark::State& state) {
    bench::measureState(
        state, "BM_GameRaroDizLongTrail",
        [] {
            app().enterGameMenu(5);
            newRound();
            flightState();
        },
        [] {
            if (G::gameOver) newRound();
            if (G::gameOver || G::gamePaused) flightState();
        });
}
BENCHMARK(BM_GameRaroDizLongTrail)->Iterations(kFrames)->Repetitions(1)->Unit(benchmark::kMicrosecond);

// "Dizov Azoz": 40 spikes stuck in the turning disc, the next one waiting.
void spikesState() {
    using KD = KnifeDart;
    newRound();
    for (int i = 0; i < 40; ++i) {
        G::score = i;
        KD::kdNewKnife();
        GO* k = KD::state.kdKnife[static_cast<size_t>(i)];
        const float angle = 6.2831855f * static_cast<float>(i) / 40.f;
        k->setRotationR(angle);
        const float a = angle + 3.1415927f;
        k->setPosition(KD::state.TARGETX + KD::KD_STUCKR * std::cos(a),
                       KD::state.TARGETY - KD::KD_STUCKR * std::sin(a));
    }
    G::score = 40;
    KD::kdNewKnife();
    app().frames(1);
}
void BM_GameDizovAzoz40Spikes(benchmark::State& state) {
    bench::measureState(
        state, "BM_GameDizovAzoz40Spikes",
        [] {
            app().enterGameMenu(6);
            spikesState();
        },
        [] {
            if (G::gameOver) spikesState();
        });
}
BENCHMARK(BM_GameDizovAzoz40Spikes)->Iterations(kFrames)->Repetitions(1)->Unit(benchmark::kMicrosecond);

// "Vavo Zir": all 8 enemies on the lower track.
void raceState() {
    newRound();
    while (CircleRace::state.crEnemN < CircleRace::CRMAXENEM) CircleRace::crNewEnem();
    app().frames(1);
}
void BM_GameVavoZir8Enemies(benchmark::State& state) {
    bench::measureState(
        state, "BM_GameVavoZir8Enemies",
        [] {
            app().enterGameMenu(7);
            raceState();
        },
        [] {
            using CR = CircleRace;
            if (G::gameOver) raceState();
            // An enemy about to meet the ball jumps to the far side of its track: the round lasts.
            for (int i = 0; i < CR::state.crEnemN; ++i)
                if (CR::state.crMyBall->colidCircle(*CR::state.crEnem[static_cast<size_t>(i)], 30))
                    CR::state.crEnem[static_cast<size_t>(i)]->spx += CR::TWO_PI / 2;
        });
}
BENCHMARK(BM_GameVavoZir8Enemies)->Iterations(kFrames)->Repetitions(1)->Unit(benchmark::kMicrosecond);

// "Vuzod Idarido": a fresh round, floor 0 and the bar sliding; it is never dropped.
void BM_GameVuzodIdaridoFresh(benchmark::State& state) {
    bench::measureState(
        state, "BM_GameVuzodIdaridoFresh",
        [] {
            app().enterGameMenu(8);
            newRound();
        },
        [] {
            if (G::gameOver) newRound();
        });
}
BENCHMARK(BM_GameVuzodIdaridoFresh)->Iterations(kFrames)->Repetitions(1)->Unit(benchmark::kMicrosecond);

// "Vuzod Idarido": a tower of 200 floors scrolling down, the bar sliding above it.
void towerState() {
    using S2 = Stack2D;
    newRound();
    G::score = 200;
    for (int k = 0; k <= 200; ++k) {
        S2::state.s2BasesX[k] = static_cast<int32_t>(S2::state.S2_BASEX) + (k % 7) - 3;
        S2::state.s2BasesW[k] = static_cast<int32_t>(S2::state.S2_BASEW) - (k % 5);
        for (int j = 0; j < 3; ++j)
            S2::state.s2Window[4 * k + j] = (k + j) % 2 ? S2::state.s2BasesX[k] + 10 + 40 * j : 0;
    }
    S2::state.s2BaseY = G::GameHeight - 10 * S2::state.S2_BASEH;
    S2::state.s2BaseYmove = S2::state.s2BaseY - 300;
    // The canvas as 200 landings would have left it.
    S2::state.s2Base->clearDraw2();
    S2::state.s2DrawnY = S2::state.s2BaseYmove;
    S2::s2DrawTower(200, S2::state.s2DrawnY, 0, static_cast<float>(GO::gameHeight));
    app().frames(1);
}
void BM_GameVuzodIdarido200Floors(benchmark::State& state) {
    using S2 = Stack2D;
    bench::measureState(
        state, "BM_GameVuzodIdarido200Floors",
        [] {
            app().enterGameMenu(8);
            towerState();
        },
        [] {
            if (G::gameOver) towerState();
            if (S2::state.s2BaseYmove >= S2::state.s2BaseY - 1)
                S2::state.s2BaseYmove = S2::state.s2BaseY - 300;
        });
}
BENCHMARK(BM_GameVuzodIdarido200Floors)->Iterations(kFrames)->Repetitions(1)->Unit(benchmark::kMicrosecond);

// "Dizi Vedered": the set of 31 animals (15 pairs and the single), its time bar running.
void animalsState() {
    newRound();
    G::score = 15;
    Animals::arInitLevel();
    app().frames(1);
}
void BM_GameDiziVedered31Animals(benchmark::State& state) {
    bench::measureState(
        state, "BM_GameDiziVedered31Animals",
        [] {
            app().enterGameMenu(9);
            animalsState();
        },
        [] {
            if (G::gameOver || Animals::state.arTime - G::_timeMs + 60000 < 2000) animalsState();
        });
}
BENCHMARK(BM_GameDiziVedered31Animals)->Iterations(kFrames)->Repetitions(1)->Unit(benchmark::kMicrosecond);

}  // namespace
