// Interstitials between rounds, through the real house and failing ads SDKs on the fixed frame clock:
// when one is due, how it holds the start of play, and how it is replaced.
#include "ads/Ads.h"
#include "engine/ads.h"
#include "support/AppRun.h"

namespace {

using G = GlobalVar;

class AdPacingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        app = std::make_unique<AppRun>();
        app->frames(2);
    }
    // Switches the SDK and loads afresh, as the start-up does; the load answers after one second.
    void useAds(engine::AdsKind kind) {
        engine::AdsOptions o;
        o.kind = kind;
        o.loadDelaySeconds = 1.0;
        engine::setAdsOptions(o);
        Ads::LoadInterstitialAd();
        app->frames(55);
    }
    void openGameMenu() {
        G::gameN = 9;  // the screen alone, no game hooks
        Game::setGameSt(Basic::GS_GAMENU);
        app->frames(1);
    }
    void pressPlay() { app->tap(G::btPlay->x, G::btPlay->y); }
    void back() { app->tap(G::btBack->x, G::btBack->y); }
    static void advanceSeconds(double s) { engine::mutableClock().appTime += s; }
    std::unique_ptr<AppRun> app;
};

}  // namespace

TEST_F(AdPacingTest, DueAfter150SecondsAndTwoStartsAndHoldsThePlayUntilClosed) {
    useAds(engine::AdsKind::House);
    ASSERT_TRUE(Ads::interstitialAd);
    openGameMenu();

    advanceSeconds(200);
    pressPlay();  // the first start never shows one
    EXPECT_FALSE(Ads::adShown);
    EXPECT_EQ(G::adPlayCnt, 1);
    app->frames(1);
    EXPECT_EQ(G::gameSt, Basic::GS_GAME);

    back();
    pressPlay();  // second start, 150 s passed: shown
    EXPECT_TRUE(Ads::adShown);
    EXPECT_TRUE(engine::adOnScreen());
    EXPECT_EQ(G::adPlayCnt, 0);
    EXPECT_EQ(G::adPlayTime, G::_timeS);
    app->frames(10);
    EXPECT_EQ(G::gameSt, Basic::GS_GAMENU);  // the start waits
    EXPECT_TRUE(G::gotoPlay);

    app->key("escape");  // the interstitial's own close
    EXPECT_FALSE(Ads::adShown);
    EXPECT_FALSE(engine::adOnScreen());
    app->frames(1);
    EXPECT_EQ(G::gameSt, Basic::GS_GAME);
    app->frames(55);
    EXPECT_TRUE(Ads::interstitialAd);  // the next one is loaded

    // Two more starts right away: not due again before another 150 s.
    back();
    pressPlay();
    back();
    pressPlay();
    EXPECT_FALSE(Ads::adShown);
    EXPECT_EQ(G::adPlayCnt, 2);
}

TEST_F(AdPacingTest, BeforeTheTimeEveryStartCountsButNoneShows) {
    useAds(engine::AdsKind::House);
    openGameMenu();
    for (int i = 1; i <= 4; ++i) {
        pressPlay();
        app->frames(1);
        EXPECT_EQ(G::gameSt, Basic::GS_GAME);
        back();
        EXPECT_EQ(G::adPlayCnt, i);
    }
    EXPECT_FALSE(Ads::adShown);
}

TEST_F(AdPacingTest, AReleaseWhileShownDisposesOfItAndLoadsTheNext) {
    useAds(engine::AdsKind::House);
    openGameMenu();
    advanceSeconds(200);
    G::adPlayCnt = 1;
    pressPlay();
    ASSERT_TRUE(Ads::adShown);
    const auto shown = Ads::interstitialAd;

    // The platform gave the screen back without a closed event; the next release reaches the app.
    Game::LMBfalse(0, 500);
    EXPECT_FALSE(Ads::adShown);
    EXPECT_FALSE(engine::adOnScreen());
    EXPECT_FALSE(shown->canShow());  // destroyed
    app->frames(1);
    EXPECT_EQ(G::gameSt, Basic::GS_GAME);
    app->frames(55);
    ASSERT_TRUE(Ads::interstitialAd);
    EXPECT_NE(Ads::interstitialAd, shown);
}

TEST_F(AdPacingTest, AFailedLoadStartsPlayAtOnceAndStillResetsTheCount) {
    useAds(engine::AdsKind::Fail);
    EXPECT_FALSE(Ads::interstitialAd);
    openGameMenu();
    advanceSeconds(200);
    pressPlay();
    back();
    pressPlay();  // due, nothing to show
    EXPECT_FALSE(Ads::adShown);
    EXPECT_EQ(G::adPlayCnt, 0);
    EXPECT_EQ(G::adPlayTime, G::_timeS);
    app->frames(1);
    EXPECT_EQ(G::gameSt, Basic::GS_GAME);
}
