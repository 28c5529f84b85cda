// Ads: at most one loaded interstitial, shown when the state machine says one is due, replaced by the
// next load as soon as a shown one is closed, fails to show or is disposed of.
#pragma once

#include <memory>
#include <string>

namespace engine {
class Interstitial;
}

struct Ads {
    static std::string _adUnitId;
    static std::shared_ptr<engine::Interstitial> interstitialAd;
    static bool adShown;

    static void InitializeAds();
    static void LoadInterstitialAd();
    static void ShowAd();
    static void DestroyAd();
    static void RegisterReloadHandler(const std::shared_ptr<engine::Interstitial>& ad);

    static void reset();  // tests
};
