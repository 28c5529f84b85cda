// "Vudi Di" played through the real input path: a bot tilts the device with `tilt` commands, the mouse
// steers through the frame loop's substitute, the help overlay comes and goes; screenshots on the way.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "games/grabgreen/GrabGreen.h"
#include "games/grabgreen/GrabGreenState.h"
#include "support/AppRun.h"
#include "support/SavedGame.h"

namespace {

using GG = GrabGreen;

std::string shotPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("vomble-grabgreen-" + name + ".png")).string();
}

// A player who looks ahead: for each candidate tilt it follows every note and virus along its straight
// path (field speed plus half-speed drift along its heading) and scores the closest approach to a block.
class TiltBot {
  public:
    enum class Goal { Collect, Crash };

    // Tilt (x, y) for a face-up device; the field then moves by (8x, -8y) per frame.
    struct Tilt {
        float x, y;
    };

    Tilt choose(Goal goal, float maxTilt) const {
        Tilt best{0, 0};
        double bestCost = std::numeric_limits<double>::max();
        const float mags[] = {maxTilt * 0.35f, maxTilt * 0.7f, maxTilt};
        std::vector<Tilt> cands{{0, 0}};
        for (float m : mags)
            for (int k = 0; k < 16; ++k)
                cands.push_back({m * std::cos(k * 0.3926991f), m * std::sin(k * 0.3926991f)});
        for (const Tilt& t : cands) {
            const double c = cost(goal, t);
            if (c < bestCost) {
                bestCost = c;
                best = t;
            }
        }
        return best;
    }

  private:
    static constexpr float kHorizon = 60;

    // Closest approach of o moving with the field (vx, vy) to any block: distance and frame.
    static void approach(const GO* o, float vx, float vy, double& dist, double& when) {
        const float s = std::sqrt(vx * vx + vy * vy);
        const float th = o->rotation * 3.1415927f / 180;
        const float ux = vx + 0.5f * s * std::cos(th), uy = vy + 0.5f * s * std::sin(th);
        dist = std::numeric_limits<double>::max();
        when = 0;
        for (int j = 0; j < GG::state.blockn; ++j) {
            const float px = o->x - GG::state.block[j]->x, py = o->y - GG::state.block[j]->y;
            const float uu = ux * ux + uy * uy;
            float t = uu > 0 ? -(px * ux + py * uy) / uu : 0;
            t = std::fmax(0.f, std::fmin(kHorizon, t));
            const double d = std::hypot(px + ux * t, py + uy * t);
            if (d < dist) {
                dist = d;
                when = t;
            }
        }
    }

    static double cost(Goal goal, Tilt t) {
        const float vx = 8 * t.x, vy = -8 * t.y;
        double virusDist = std::numeric_limits<double>::max(), virusWhen = 0;
        for (const GO* r : GG::state.red) {
            double d, w;
            approach(r, vx, vy, d, w);
            if (d < virusDist) {
                virusDist = d;
                virusWhen = w;
            }
        }
        if (goal == Goal::Crash) return virusDist < 20 ? virusWhen : 100 + virusDist;
        double noteCost = std::numeric_limits<double>::max();
        for (const GO* g : GG::state.green) {
            double d, w;
            approach(g, vx, vy, d, w);
            noteCost = std::fmin(noteCost, d < 20 ? w : 100 + d);
        }
        double danger = 0;
        if (virusDist < 42)
            danger = 10000 - 100 * virusDist;
        else if (virusDist < 90)
            danger = (90 - virusDist) * 4;
        return noteCost + danger;
    }
};

class GrabGreenPlay : public ::testing::Test {
  protected:
    void enterAndPlay(AppRun& app) {
        app.frames(2);
        app.script("tilt 0 0 -1\n");
        app.enterGameMenu(1);
        app.play();
        ASSERT_EQ(GlobalVar::gameSt, Basic::GS_GAME);
        ASSERT_EQ(GlobalVar::gameOver, 0);
    }
    static void tilt(AppRun& app, float x, float y, float z = -1) {
        app.script("tilt " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + "\n");
    }
};

TEST_F(GrabGreenPlay, BotCollectsSixBlocksAvoidingVirusesThenSteersIntoOne) {
    AppRun app;
    enterAndPlay(app);
    const TiltBot bot;
    bool blinkShot = false;
    int frames = 0;
    // The help overlay is for beginners: staying within 0.3 g while the cluster is small keeps it away.
    for (; frames < 20000 && GG::state.blockn < 6 && GlobalVar::gameOver == 0; ++frames) {
        const float maxTilt = GG::state.blockn <= GG::GG_HELPBLOCKS ? 0.28f : 0.45f;
        const TiltBot::Tilt t = bot.choose(TiltBot::Goal::Collect, maxTilt);
        tilt(app, t.x, t.y);
        app.frames(1);
        ASSERT_FALSE(GG::ggHelpShowing()) << "frame " << frames;
        if (!blinkShot)
            for (const GO* r : GG::state.red)
                if ((r->imgn & GG::GG_ALARM) && r->color == Basic::C_WHITE) {
                    EXPECT_TRUE(GlobalVar::audios[1]->isPlaying());
                    EXPECT_EQ(GlobalVar::audios[1]->clip(), GlobalVar::GGalarmSnd);
                    ASSERT_TRUE(app.shot(shotPath("blink")));
                    blinkShot = true;
                    break;
                }
    }
    ASSERT_EQ(GlobalVar::gameOver, 0) << "a virus hit the cluster at " << GG::state.blockn << " blocks";
    ASSERT_GE(GG::state.blockn, 6) << "after " << frames << " frames";
    EXPECT_EQ(GlobalVar::txtScore->label->text(), std::to_string(GG::state.blockn));
    ASSERT_TRUE(app.shot(shotPath("cluster")));

    const int32_t blocks = GG::state.blockn;
    for (frames = 0; frames < 6000 && GlobalVar::gameOver == 0; ++frames) {
        const TiltBot::Tilt t = bot.choose(TiltBot::Goal::Crash, 0.45f);
        tilt(app, t.x, t.y);
        app.frames(1);
    }
    ASSERT_EQ(GlobalVar::gameOver, 1);
    EXPECT_GE(GlobalVar::score, 6);
    EXPECT_GE(GlobalVar::score, blocks);
    EXPECT_EQ(GlobalVar::score, GG::state.blockn);
    EXPECT_EQ(GlobalVar::gameData.pbest[1], GlobalVar::score);
    EXPECT_EQ(GlobalVar::txtMsg->label->text(), "Game Over");
    EXPECT_TRUE(GlobalVar::btPlay->isVisible());
    EXPECT_FALSE(GlobalVar::audios[1]->isPlaying());
    EXPECT_EQ(savedBest(app.dataDir(), 1), GlobalVar::score);
    ASSERT_TRUE(app.shot(shotPath("over")));
    // The virus that hit keeps blinking over the end screen.
    const GO* killer = nullptr;
    for (const GO* r : GG::state.red)
        if (r->imgn & GG::GG_ALARM) killer = r;
    ASSERT_NE(killer, nullptr);
    for (int i = 0; i < 40 && killer->color != Basic::C_WHITE; ++i) app.frames(1);
    EXPECT_EQ(killer->color, Basic::C_WHITE);
    if (!blinkShot) {
        ASSERT_TRUE(app.shot(shotPath("blink")));
    }

    // The field stands still after the end; Play starts a fresh round with one block.
    const int32_t finalScore = GlobalVar::score;
    const float x = GG::state.green[0]->x;
    app.frames(5);
    EXPECT_FLOAT_EQ(GG::state.green[0]->x, x);
    app.tap(GlobalVar::btPlay->x, GlobalVar::btPlay->y);
    app.frames(1);
    EXPECT_EQ(GlobalVar::gameOver, 0);
    EXPECT_EQ(GG::state.blockn, 1);
    EXPECT_EQ(GlobalVar::txtBest->label->text(), std::to_string(finalScore));
}

TEST_F(GrabGreenPlay, HelpOverlayComesWithAStrongTiltAndGoesWhenLevelled) {
    AppRun app;
    enterAndPlay(app);
    ASSERT_EQ(GlobalVar::gameData.pbest[1], 0);
    tilt(app, 0.1f, 0.35f);
    app.frames(2);
    ASSERT_TRUE(GG::ggHelpShowing());
    EXPECT_TRUE(GlobalVar::accelImg->isVisible());
    ASSERT_TRUE(app.shot(shotPath("help")));
    // The dark green field is darkened to nearly black; the yellow help text stays bright.
    const engine::Pixel field = app.runtime().readPixel(20, 700);
    EXPECT_LT(field.g, 12);
    // A tap does not pause while the help shows.
    app.tap(100, 900);
    EXPECT_EQ(GlobalVar::gamePaused, 0);
    tilt(app, 0.19f, 0.25f);
    app.frames(2);
    EXPECT_TRUE(GG::ggHelpShowing());
    tilt(app, 0.05f, -0.1f);
    app.frames(1);
    EXPECT_FALSE(GG::ggHelpShowing());
    EXPECT_FALSE(GlobalVar::accelImg->isVisible());
    const engine::Pixel after = app.runtime().readPixel(20, 700);
    EXPECT_GT(after.g, 40);  // 0x33 green again
}

TEST_F(GrabGreenPlay, WithoutASensorTheMouseSteers) {
    AppRun app;
    GlobalVar::gameData.pbest[1] = 10;  // no help overlay in the way
    enterAndPlay(app);
    GlobalVar::gameData.pbest[1] = 10;
    // All zeros is what a desktop without an accelerometer reports.
    app.script("tilt 0 0 0\nmouse move 480 " + std::to_string(GlobalVar::GameHeight * 0.5f) + "\n");
    app.frames(2);
    EXPECT_NEAR(GG::state.blocki->spx, 2.0f, 0.03f);  // right edge: 0.25 g
    EXPECT_NEAR(GG::state.blocki->spy, 0.0f, 0.03f);
    const float x = GG::state.red[0]->x;
    app.frames(1);
    EXPECT_NE(GG::state.red[0]->x, x);
    // A quarter down the usable area: the field runs up.
    app.script("mouse move 240 " + std::to_string(GlobalVar::GameHeight * 0.25f) + "\n");
    app.frames(2);
    EXPECT_NEAR(GG::state.blocki->spx, 0.0f, 0.03f);
    EXPECT_NEAR(GG::state.blocki->spy, -8 * GlobalVar::GameHeight * 0.25f / (GlobalVar::GameWidth * 2),
                0.03f);
    app.script("tilt 0.1 0.1 1\n");  // a sensor reading takes over again (to 1/1024 g)
    app.frames(1);
    EXPECT_NEAR(GG::state.blocki->spx, -8 * 102 / 1024.f, 1e-4);
}

TEST_F(GrabGreenPlay, GameMenuScreenshot) {
    AppRun app;
    app.frames(2);
    app.enterGameMenu(1);
    app.frames(2);
    ASSERT_TRUE(app.shot(shotPath("menu")));
    EXPECT_TRUE(GG::state.green[7]->isVisible());
}

}  // namespace
