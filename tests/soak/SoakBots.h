// One bot per game for the soak run. Each plays through the real input path: act() queues the script
// lines of the next frame and never steps the app itself, so the driver times every frame. With `lose`
// set a bot plays to lose, so rounds end and start again.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "display/GO.h"
#include "games/bestway/BestWay.h"
#include "games/bestway/BestWayState.h"
#include "games/grabgreen/GrabGreen.h"
#include "games/grabgreen/GrabGreenState.h"
#include "games/knifedart/KnifeDart.h"
#include "games/knifedart/KnifeDartState.h"
#include "games/masterjuggler/MasterJuggler.h"
#include "state/GlobalVar.h"
#include "support/AppRun.h"
#include "support/bots/AnimalsBot.h"
#include "support/bots/BWReflexBot.h"
#include "support/bots/CircleRaceBot.h"
#include "support/bots/FindDiffSqBot.h"
#include "support/bots/MasterJugglerBot.h"
#include "support/bots/Stack2DBot.h"

namespace soak {

using G = GlobalVar;

inline std::string tapLine(float x, float y) {
    return "tap " + std::to_string(x) + " " + std::to_string(y) + "\n";
}

class Bot {
  public:
    virtual ~Bot() = default;
    // The script lines for the next frame ("" for none).
    virtual std::string act(bool lose) = 0;
    // Lifts every finger the bot holds down (before Back).
    virtual std::string release() { return {}; }
    // Whether the round is over (won or lost) and the game waits for the player.
    virtual bool roundOver() const { return G::gameOver != 0; }

  protected:
    int cooldown_ = 0;  // frames until the bot may tap again (a tap is down, then up a frame later)
    bool ready(int wait) {
        if (cooldown_ > 0) {
            --cooldown_;
            return false;
        }
        cooldown_ = wait;
        return true;
    }
};

// ---- 1: tilts the field to collect notes and avoid viruses (idea of the game's own bot) -----------

class GrabGreenBot : public Bot {
  public:
    std::string act(bool lose) override {
        using GG = GrabGreen;
        if (++tick_ % 3 != 0) return {};  // a new tilt every third frame is plenty for a player
        // Beginners tilting past the help threshold get the help overlay instead of play.
        const bool beginner = G::gameData.pbest[1] < GG::GG_HELPBEST && GG::state.blockn <= GG::GG_HELPBLOCKS;
        const float maxTilt = beginner ? 0.28f : 0.45f;
        if (lose) return towardVirus(maxTilt);
        float bx = 0, by = 0;
        double bestCost = std::numeric_limits<double>::max();
        for (int m = 0; m <= 3; ++m)
            for (int k = 0; k < (m == 0 ? 1 : 16); ++k) {
                const float mag = maxTilt * static_cast<float>(m) / 3;
                const float tx = mag * std::cos(k * 0.3926991f), ty = mag * std::sin(k * 0.3926991f);
                const double c = cost(8 * tx, -8 * ty);
                if (c < bestCost) {
                    bestCost = c;
                    bx = tx;
                    by = ty;
                }
            }
        return "tilt " + std::to_string(bx) + " " + std::to_string(by) + " -1\n";
    }

  private:
    // The field carries every virus by (8x, -8y) a frame: tilt so the nearest one runs into the cluster.
    static std::string towardVirus(float m) {
        using GG = GrabGreen;
        const GO* b = GG::state.blocki;
        const GO* near = nullptr;
        for (const GO* r : GG::state.red)
            if (!near || r->dist(*b) < near->dist(*b)) near = r;
        const float dx = b->x - near->x, dy = b->y - near->y, d = std::hypot(dx, dy);
        if (d < 1) return {};
        return "tilt " + std::to_string(m * dx / d) + " " + std::to_string(-m * dy / d) + " -1\n";
    }
    // Closest approach of o, moving with the field (vx, vy) and drifting along its heading, to a block.
    static double approach(const GO* o, float vx, float vy, double& when) {
        using GG = GrabGreen;
        const float s = std::sqrt(vx * vx + vy * vy);
        const float th = o->rotation * 3.1415927f / 180;
        const float ux = vx + 0.5f * s * std::cos(th), uy = vy + 0.5f * s * std::sin(th);
        double dist = std::numeric_limits<double>::max();
        for (int j = 0; j < GG::state.blockn; ++j) {
            const float px = o->x - GG::state.block[j]->x, py = o->y - GG::state.block[j]->y;
            const float uu = ux * ux + uy * uy;
            const float t = std::fmax(0.f, std::fmin(60.f, uu > 0 ? -(px * ux + py * uy) / uu : 0));
            const double d = std::hypot(px + ux * t, py + uy * t);
            if (d < dist) {
                dist = d;
                when = t;
            }
        }
        return dist;
    }
    static double cost(float vx, float vy) {
        double virus = std::numeric_limits<double>::max(), w = 0;
        for (const GO* r : GrabGreen::state.red) virus = std::fmin(virus, approach(r, vx, vy, w));
        double note = std::numeric_limits<double>::max();
        for (const GO* g : GrabGreen::state.green) {
            const double d = approach(g, vx, vy, w);
            note = std::fmin(note, d < 20 ? w : 100 + d);
        }
        const double danger = virus < 42 ? 10000 - 100 * virus : virus < 90 ? (90 - virus) * 4 : 0;
        return note + danger;
    }
    int tick_ = 0;
};

// ---- 2: a finger slides the trampoline under the next ball (idea of the game's own bot) -----------

class MasterJugglerBot : public Bot {
  public:
    std::string act(bool lose) override {
        if (G::gamePaused) {  // the level screen: lift, then touch to start
            down_ = !down_;
            return down_ ? "down 240 700\n" : "up 240 700\n";
        }
        if (!down_) {
            down_ = true;
            return "down 240 700\n";
        }
        return "move " + std::to_string(lose ? bots::mjAwayX() : bots::mjLandingX()) + " 700\n";
    }
    // A level ends on its level screen, won or lost.
    bool roundOver() const override { return G::gamePaused != 0; }
    std::string release() override {
        if (!down_) return {};
        down_ = false;
        return "up 240 700\n";
    }

  private:
    bool down_ = false;
};

// ---- 3: switches the base when the falling block has the other colour ------------------------------

class BWReflexBot : public Bot {
  public:
    std::string act(bool lose) override {
        GO* b = bots::bwrFallingBlock();
        if (!b || (b->imgn != BWReflex::state.brwColor) == lose || !ready(1)) return {};
        // Taps and both kinds of keys switch the base.
        switch (++n_ % 3) {
            case 0:
                return tapLine(240, 500);
            case 1:
                return "key z down\nwait 1\nkey z up\n";
            default:
                return "key left down\nwait 1\nkey left up\n";
        }
    }

  private:
    int n_ = 0;
};

// ---- 4: taps the odd tile in the lower board -----------------------------------------------------

class FindDiffSqBot : public Bot {
  public:
    std::string act(bool lose) override {
        using F = FindDiffSq;
        if (G::gameOver || !ready(6)) return {};
        int cell = bots::findOddCell();
        if (cell < 0) return {};
        if (lose) cell = (cell + 1) % F::state.fdNSq;
        const float x = 16 + F::state.fdRectw * (static_cast<float>(cell % F::state.fdNCo) + 0.5f);
        const float y =
            F::state.FD_Y2 + F::state.fdRecth * (static_cast<float>(cell / F::state.fdNCo) + 0.5f);
        return tapLine(x, y);
    }
};

// ---- 5: aims at the best bounce the game's own shot table finds ----------------------------------

class BestWayBot : public Bot {
  public:
    explicit BestWayBot(uint64_t seed) : rnd_(seed) {}
    std::string act(bool lose) override {
        using BW = BestWay;
        if (G::gameOver || !G::gamePaused || BW::state.bwFinOppo != 0 || !ready(25)) return {};
        int deg = std::uniform_int_distribution<int>(BW::BW_ANGLE_MIN, BW::BW_ANGLE_MAX)(rnd_);
        if (!lose) {
            int best = 0;
            for (int d = BW::BW_ANGLE_MIN; d <= BW::BW_ANGLE_MAX; ++d)
                if (const int v = BW::bwShotValue(d); v > best) {
                    best = v;
                    deg = d;
                }
        }
        const float th = static_cast<float>(deg) * 3.1415927f / 180;
        return tapLine(static_cast<float>(BW::state.BASEX) + 250 * std::cos(th),
                       static_cast<float>(BW::state.BASEY) + 250 * std::sin(th));
    }

  private:
    std::mt19937_64 rnd_;
};

// ---- 6: throws when no spike in the disc will be at the bottom on arrival --------------------------

class KnifeDartBot : public Bot {
  public:
    std::string act(bool lose) override {
        using KD = KnifeDart;
        if (G::gameOver || G::gamePaused || G::score >= KD::MAX_KNIVES) return {};
        if (KD::state.kdKnife[static_cast<size_t>(G::score)]->spy != 0) return {};  // one in the air
        if (!lose && !clear()) return {};
        if (!ready(2)) return {};
        return ++n_ % 2 ? tapLine(240, 800) : "key space down\nwait 1\nkey space up\n";
    }

  private:
    // A thrown spike arrives within about ten frames; a stuck one blocks near the bottom.
    static bool clear() {
        using KD = KnifeDart;
        constexpr float kTwoPi = 6.2831853f, kWindow = 0.08f;
        for (int32_t i = 0; i < G::score; ++i) {
            const float r = KD::state.kdKnife[static_cast<size_t>(i)]->getRotationR();
            for (int t = 0; t <= 14; ++t) {
                float d = std::fmod(r + static_cast<float>(t) * KD::TARGETSPD - kTwoPi / 4, kTwoPi);
                if (d < 0) d += kTwoPi;
                if (d < kWindow || d > kTwoPi - kWindow) return false;
            }
        }
        return true;
    }
    int n_ = 0;
};

// ---- 7: picks the pedal whose plan passes the crossings clear ------------------------------------

class CircleRaceBot : public Bot {
  public:
    std::string act(bool lose) override {
        if (G::gameOver || G::gamePaused) return release();
        const bots::Pedal p = bots::choosePedal(lose);
        if (p == held_) return {};
        std::string s = bots::pedalInput(held_, p);
        held_ = p;
        return s;
    }
    std::string release() override {
        std::string s = bots::pedalInput(held_, bots::kNone);
        held_ = bots::kNone;
        return s;
    }

  private:
    bots::Pedal held_ = bots::kNone;
};

// ---- 8: drops the bar over the tower, now and then a little off ----------------------------------

class Stack2DBot : public Bot {
  public:
    std::string act(bool lose) override {
        using S2 = Stack2D;
        if (G::gameOver || !bots::stackBarSliding()) return {};
        const GO* b = S2::state.s2Bar;
        bool drop;
        if (lose) {
            drop = b->x <= 0.5f || b->x >= G::GameWidth - b->width - 0.5f;
        } else {
            const float aim = G::score % 4 == 3 ? (b->spx > 0 ? -5.f : 5.f) : 0.f;
            drop = std::fabs(b->x - (S2::state.s2BaseX + aim)) < 1;
        }
        return drop && ready(2) ? tapLine(240, 600) : std::string();
    }
};

// ---- 9: taps the animal without a twin ---------------------------------------------------------

class AnimalsBot : public Bot {
  public:
    std::string act(bool lose) override {
        using A = Animals;
        if (G::gameOver || !ready(8)) return {};
        GO* lone = bots::loneAnimal();
        if (!lone) return {};
        if (lose) {
            for (int k = 0; k < 2 * A::state.arNdup; ++k)
                if (A::state.arAnim[k]->dist(*lone) > static_cast<float>(A::state.arMinDist) + 2)
                    return tapLine(A::state.arAnim[k]->x, A::state.arAnim[k]->y);
            return {};
        }
        return tapLine(lone->x, lone->y);
    }
};

inline std::unique_ptr<Bot> makeBot(int game, uint64_t seed) {
    switch (game) {
        case 1:
            return std::make_unique<GrabGreenBot>();
        case 2:
            return std::make_unique<MasterJugglerBot>();
        case 3:
            return std::make_unique<BWReflexBot>();
        case 4:
            return std::make_unique<FindDiffSqBot>();
        case 5:
            return std::make_unique<BestWayBot>(seed);
        case 6:
            return std::make_unique<KnifeDartBot>();
        case 7:
            return std::make_unique<CircleRaceBot>();
        case 8:
            return std::make_unique<Stack2DBot>();
        case 9:
            return std::make_unique<AnimalsBot>();
        default:
            return nullptr;
    }
}

}  // namespace soak
