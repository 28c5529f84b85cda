// The ads SDKs on the app clock: house loads after its delay, shows over the frame, takes the input
// and closes on its close control; none never answers; fail answers with an error.
#include "engine/ads.h"

#include <gtest/gtest.h>

#include "engine/internal.h"
#include "engine_test_util.h"

using namespace engine;
using namespace enginetest;

namespace {

std::vector<ScriptCommand> script(const std::string& text) {
    std::optional<ScriptError> err;
    auto cmds = parseScript(text, &err);
    EXPECT_FALSE(err);
    return cmds;
}

struct AdRun {
    std::shared_ptr<Interstitial> ad;
    std::string error;
    int answers = 0;
    double answeredAt = -1;
    int closed = 0;
    bool inited = false;
};

// Runs `frames` frames; frame 1 initialises and loads; a loaded ad is shown at once when `show`.
AdRun runAds(AdsKind kind, int frames, bool show, const std::string& scriptText, RecordingApp& app) {
    AdsOptions o;
    o.kind = kind;
    o.loadDelaySeconds = 1.0;
    setAdsOptions(o);
    RunConfig cfg = headlessConfig();
    cfg.frames = frames;
    cfg.script = script(scriptText);
    Runtime rt(cfg);
    EXPECT_TRUE(rt.ok());
    AdRun r;
    app.frame = [&] {
        if (app.frames == 1) {
            adsSdk().initialize([&] { r.inited = true; });
            adsSdk().loadInterstitial("unit", {"game"},
                                      [&](std::shared_ptr<Interstitial> ad, const std::string& e) {
                                          ++r.answers;
                                          r.answeredAt = engine::clock().appTime;
                                          r.ad = ad;
                                          r.error = e;
                                          if (ad) ad->onClosed = [&] { ++r.closed; };
                                      });
        }
        if (show && r.ad && r.ad->canShow()) r.ad->show();
    };
    rt.run(app);
    return r;
}

TEST(EngineAds, HouseLoadsAfterItsDelayShowsAndClosesOnItsControl) {
    RecordingApp app;
    // Frame 60 taps beside the close control, frame 64 on it (released in frame 65).
    AdRun r = runAds(AdsKind::House, 70, true, "wait 60\ntap 10 100\nwait 4\ntap 80 20\n", app);
    EXPECT_TRUE(r.inited);
    ASSERT_EQ(r.answers, 1);
    ASSERT_TRUE(r.ad);
    EXPECT_TRUE(r.error.empty());
    // Asked at 0.02 s, answered in the first frame at or after 1.02 s.
    EXPECT_GE(r.answeredAt, 1.02 - 1e-9);
    EXPECT_LT(r.answeredAt, 1.02 + 0.02 + 1e-9);
    EXPECT_EQ(r.closed, 1);
    EXPECT_FALSE(r.ad->onScreen());
    EXPECT_FALSE(adOnScreen());
    // The ad took the taps: the app saw none of them.
    for (int f = 60; f <= 65; ++f) EXPECT_TRUE(app.inputs[f].touches.empty()) << f;
}

TEST(EngineAds, HouseInterstitialCoversTheFrameAndEscapeCloses) {
    RecordingApp app;
    AdsOptions o;
    o.loadDelaySeconds = 0;
    setAdsOptions(o);
    RunConfig cfg = headlessConfig();
    cfg.script = script("wait 5\nkey escape down\nwait 2\n");
    Runtime rt(cfg);
    ASSERT_TRUE(rt.ok());
    Scene::get().clear();
    Scene::get().mainCamera().background = Color{1, 1, 1, 1};
    std::shared_ptr<Interstitial> ad;
    int closed = 0;
    std::vector<bool> onScreen;
    app.frame = [&] {
        if (app.frames == 1)
            adsSdk().loadInterstitial("u", {}, [&](std::shared_ptr<Interstitial> a, const std::string&) {
                ad = a;
                ad->onClosed = [&] { ++closed; };
                ad->show();
            });
        onScreen.push_back(adOnScreen());
        if (app.frames == 4) {
            const Pixel p = rt.readPixel(5, 100);  // last frame: the dark interstitial over the white scene
            EXPECT_LT(p.r + p.g + p.b, 150);
            const Pixel x = rt.readPixel(79, 19);  // inside the close control
            EXPECT_GT(x.r + x.g + x.b, 150);
        }
    };
    rt.start(app);
    while (rt.step()) {
    }
    EXPECT_EQ(closed, 1);
    ASSERT_GE(onScreen.size(), 7u);
    EXPECT_TRUE(onScreen[3]);
    EXPECT_FALSE(onScreen.back());
}

TEST(EngineAds, NoneNeverAnswers) {
    RecordingApp app;
    AdRun r = runAds(AdsKind::None, 200, false, "", app);
    EXPECT_EQ(r.answers, 0);
}

TEST(EngineAds, FailAnswersWithAnErrorAfterTheDelay) {
    RecordingApp app;
    AdRun r = runAds(AdsKind::Fail, 100, false, "", app);
    EXPECT_EQ(r.answers, 1);
    EXPECT_FALSE(r.ad);
    EXPECT_FALSE(r.error.empty());
    EXPECT_GE(r.answeredAt, 1.02 - 1e-9);
}

TEST(EngineAds, FailingInterstitialReportsItCannotShow) {
    auto ad = detail::makeFailingInterstitial();
    std::string error;
    ad->onFailedToShow = [&](const std::string& e) { error = e; };
    ad->show();
    EXPECT_TRUE(error.empty());  // reported during a frame, not from inside show()
    EXPECT_FALSE(adOnScreen());
    updateAds();
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(ad->onScreen());
}

}  // namespace
