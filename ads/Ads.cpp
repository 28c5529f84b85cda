// Interstitial advertisements over the engine's ads SDK.
#include "ads/Ads.h"

#include "engine/ads.h"
#include "state/Settings.h"

// Keeps one interstitial going round a loop: a load stores the ad, ShowAd puts it up, and the
// handlers set on it start the next load when it closes or fails to show. InitializeAds has to
// come first, because loads pass on the unit id it copies from the settings.
std::string Ads::_adUnitId;
std::shared_ptr<engine::Interstitial> Ads::interstitialAd;
bool Ads::adShown = false;

namespace {
// A load answered after a newer load started belongs to an ad nobody holds any more.
int loadGeneration = 0;
}  // namespace

void Ads::InitializeAds() {
    _adUnitId = AppSettings::get().adUnitId;
    engine::adsSdk().initialize([] {});
}

void Ads::LoadInterstitialAd() {
    if (interstitialAd) {
        interstitialAd->destroy();
        interstitialAd.reset();
    }
    adShown = false;
    // If load 2 starts while load 1 is still pending, the counter stands at 2 and the answer
    // carrying 1 is dropped.
    const int generation = ++loadGeneration;
    engine::adsSdk().loadInterstitial(
        _adUnitId, {"game"},
        [generation](std::shared_ptr<engine::Interstitial> ad, const std::string& error) {
            if (generation != loadGeneration || !ad || !error.empty()) return;
            interstitialAd = ad;
            RegisterReloadHandler(ad);
        });
}

void Ads::ShowAd() {
    if (interstitialAd && interstitialAd->canShow()) {
        adShown = true;
        interstitialAd->show();
    }
}

void Ads::DestroyAd() {
    if (interstitialAd && adShown) LoadInterstitialAd();
}

void Ads::RegisterReloadHandler(const std::shared_ptr<engine::Interstitial>& ad) {
    ad->onClosed = [] { LoadInterstitialAd(); };
    ad->onFailedToShow = [](const std::string&) { LoadInterstitialAd(); };
}

void Ads::reset() {
    interstitialAd.reset();
    adShown = false;
    ++loadGeneration;
}
