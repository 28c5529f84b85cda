// The soak run: bots play every game in turn, each for a stretch of simulated time, losing now and then
// so rounds start again, and leaving to the main menu and coming back a few times. The tables of objects
// and images must stay bounded, and the save file must be whole at the end. VOMBLE_SOAK_SECONDS sets the
// simulated seconds per game (default 8, the short run of the default suite; scripts/soak runs minutes).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "SoakBots.h"
#include "engine/scene.h"
#include "games/GameTable.h"
#include "machine/Game.h"
#include "services/SaveData.h"
#include "state/Basic.h"
#include "support/AppRun.h"

namespace {

using G = GlobalVar;
using Clock = std::chrono::steady_clock;

long procStatusKb(const char* key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    const std::string k = std::string(key) + ":";
    while (std::getline(f, line))
        if (line.rfind(k, 0) == 0) return std::strtol(line.c_str() + k.size(), nullptr, 10);
    return -1;
}

struct Range {
    int lo = INT_MAX, hi = INT_MIN;
    void add(int v) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
};

struct Figures {
    int game = 0, rounds = 0, best = 0;
    long long frames = 0;
    Range nobj, images, scene;
    double maxStepMs = 0, wallS = 0;
    long rssKb = 0, peakKb = 0;
};

class Soak {
  public:
    explicit Soak(AppRun& app) : app_(app) {}

    // One frame, timed, with the tables sampled.
    void step(Figures* f = nullptr) {
        const auto t0 = Clock::now();
        app_.frames(1);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (!f) return;
        ++f->frames;
        f->maxStepMs = std::max(f->maxStepMs, ms);
        f->nobj.add(GO::nobj);
        f->images.add(GO::imageNum);
        f->scene.add(static_cast<int>(engine::Scene::get().objectCount()));
    }
    void tap(const GO* o, Figures* f) {
        app_.script(soak::tapLine(o->x, o->y));
        step(f);
        step(f);
    }
    // Frames until pred holds; false if it never does within the bound.
    bool until(const std::function<bool()>& pred, int maxFrames, Figures* f = nullptr) {
        for (int i = 0; i < maxFrames && !pred(); ++i) step(f);
        return pred();
    }

    // From the main menu into game n's menu through its button, as a player does.
    bool enter(int n, Figures* f) {
        for (int p = 1; p <= G::LISTV; ++p)
            if (G::gameOrd[p] == n) tap(G::LGame[p - 1], f);
        return G::gameSt == Basic::GS_GAMENU && G::gameN == n;
    }

    // One stay in game n: Play, rounds for `frames` frames, a last deliberate loss, Back twice.
    void visit(int n, soak::Bot& bot, long long frames, std::mt19937_64& rnd, Figures& f) {
        tap(G::btPlay, &f);
        ASSERT_TRUE(until([] { return G::gameSt == Basic::GS_GAME; }, 10, &f)) << "game " << n;
        auto roundBudget = [&] {
            const long long lo = std::clamp(frames / 6, 40LL, 4000LL);
            return std::uniform_int_distribution<long long>(lo, lo * 5 / 2)(rnd);
        };
        long long inRound = 0, loseAfter = roundBudget();
        int overFor = 0, plays = 0;
        bool over = bot.roundOver();
        auto frame = [&](bool lose) {
            if (G::gameOver && G::btPlay->isVisible() && G::btPlay->enabled) {
                // A short look at the result, then Play again: by touch and by key in turn.
                if (++overFor > 25) {
                    app_.script(++plays % 2 ? soak::tapLine(G::btPlay->x, G::btPlay->y)
                                            : std::string("key space down\nwait 1\nkey space up\n"));
                    overFor = -5;
                }
            } else {
                overFor = 0;
                if (const std::string s = bot.act(lose); !s.empty()) app_.script(s);
            }
            step(&f);
            ++inRound;
            const bool nowOver = bot.roundOver() && G::gameSt == Basic::GS_GAME;
            if (nowOver && !over) {
                ++f.rounds;
                inRound = 0;
                loseAfter = roundBudget();
            }
            over = nowOver;
            f.best = std::max(f.best, G::score);
            if (std::getenv("VOMBLE_SOAK_TRACE") && f.frames % 50 == 0)
                std::printf("  frame %lld st %d over %d paused %d score %d level %d play %d lose %d\n",
                            f.frames, G::gameSt, G::gameOver, G::gamePaused, G::score, G::level,
                            G::btPlay->isVisible(), lose);
        };
        for (long long i = 0; i < frames; ++i) frame(inRound > loseAfter);
        // Leave on a finished round, so every best shown has been through the save.
        const int roundsBefore = f.rounds;
        for (int i = 0; i < 1500 && f.rounds == roundsBefore && !over; ++i) frame(true);
        if (const std::string s = bot.release(); !s.empty()) app_.script(s);
        step(&f);
        tap(G::btBack, &f);
        ASSERT_EQ(G::gameSt, Basic::GS_GAMENU) << "game " << n;
        tap(G::btBack, &f);
        ASSERT_EQ(G::gameSt, Basic::GS_MENU) << "game " << n;
    }

  private:
    AppRun& app_;
};

// VOMBLE_SOAK_GAMES picks some of the games ("2,7"), for looking into one.
bool gameChosen(int n) {
    const char* env = std::getenv("VOMBLE_SOAK_GAMES");
    if (!env || !*env) return true;
    const std::string list = std::string(",") + env + ",";
    return list.find("," + std::to_string(n) + ",") != std::string::npos;
}

double simulatedSecondsPerGame() {
    const char* env = std::getenv("VOMBLE_SOAK_SECONDS");
    const double s = env ? std::atof(env) : 8;
    return s > 0 ? s : 8;
}

TEST(Soak, NineGamesPlayedInTurnKeepTheTablesBoundedAndTheSaveFileWhole) {
    const double seconds = simulatedSecondsPerGame();
    const long long framesPerGame = static_cast<long long>(seconds / 0.02);
    const int kVisits = seconds >= 120 ? 4 : 2;  // entries into each game from the main menu
    AppRun app;
    Soak soak(app);
    ASSERT_TRUE(soak.until([] { return G::gameSt == Basic::GS_MENU; }, 500));
    soak.step();
    const int menuObjects = GO::nobj;
    const size_t menuScene = engine::Scene::get().objectCount();
    std::printf("soak: %.0f simulated s per game, %lld frames, %d visits; main menu nobj %d imageNum %d\n",
                seconds, framesPerGame, kVisits, menuObjects, GO::imageNum);

    std::mt19937_64 rnd(20240601);
    std::vector<Figures> all;
    for (const int n : GameTable::numbersWithCode()) {
        if (!gameChosen(n)) continue;
        Figures f;
        f.game = n;
        const auto t0 = Clock::now();
        auto bot = soak::makeBot(n, rnd());
        int imagesAtFirstMenu = -1;
        for (int v = 0; v < kVisits; ++v) {
            ASSERT_TRUE(soak.enter(n, &f)) << "game " << n << " visit " << v;
            // Entering again must load nothing new.
            if (imagesAtFirstMenu < 0) imagesAtFirstMenu = GO::imageNum;
            EXPECT_EQ(GO::imageNum, imagesAtFirstMenu) << "game " << n << " visit " << v;
            soak.visit(n, *bot, framesPerGame / kVisits, rnd, f);
            if (::testing::Test::HasFatalFailure()) return;
            // Back on the main menu, the game's objects are all gone again.
            EXPECT_EQ(GO::nobj, menuObjects) << "game " << n << " visit " << v;
            EXPECT_EQ(engine::Scene::get().objectCount(), menuScene) << "game " << n << " visit " << v;
        }
        f.wallS = std::chrono::duration<double>(Clock::now() - t0).count();
        f.rssKb = procStatusKb("VmRSS");
        f.peakKb = procStatusKb("VmHWM");
        std::printf(
            "soak game %d: rounds %d, frames %lld, best score %d (saved best %d), nobj %d..%d, "
            "imageNum %d..%d, scene objects %d..%d, longest frame %.1f ms, RSS %ld MB (peak %ld MB), "
            "wall %.1f s\n",
            n, f.rounds, f.frames, f.best, G::gameData.pbest[n], f.nobj.lo, f.nobj.hi, f.images.lo,
            f.images.hi, f.scene.lo, f.scene.hi, f.maxStepMs, f.rssKb / 1024, f.peakKb / 1024, f.wallS);
        std::fflush(stdout);
        // Rounds ended and Play started the next.
        EXPECT_GE(f.rounds, 2) << "game " << n;
        EXPECT_LT(f.nobj.hi, 2048) << "game " << n;
        EXPECT_LT(f.images.hi, 1024) << "game " << n;
        all.push_back(f);
    }

    // The save file is whole and holds what the app holds.
    const std::string file = app.dataDir() + "/" + SaveData::fileName;
    engine::finishWrites();
    EXPECT_EQ(std::filesystem::file_size(file), 561u);
    const GlobalVar::GameData inMemory = G::gameData;
    EXPECT_EQ(Basic::checkData(app.dataDir()), 0);
    for (const int n : GameTable::numbersWithCode())
        EXPECT_EQ(G::gameData.pbest[n], inMemory.pbest[n]) << "game " << n;
    EXPECT_EQ(G::gameData.uid, inMemory.uid);
    std::string bests;
    for (const int n : GameTable::numbersWithCode()) bests += " " + std::to_string(G::gameData.pbest[n]);
    std::printf(
        "soak end: nobj %d, imageNum %d, scene objects %zu, game.dat %ju bytes, bests%s, peak RSS %ld MB\n",
        GO::nobj, GO::imageNum, engine::Scene::get().objectCount(),
        static_cast<uintmax_t>(std::filesystem::file_size(file)), bests.c_str(),
        procStatusKb("VmHWM") / 1024);
}

}  // namespace
