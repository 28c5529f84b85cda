// The advertising SDK seen by the app. Every callback and event runs on the main thread, during a frame.
// The shipped "house" SDK shows a full-screen interstitial for the maker's other game with a close control;
// "none" never loads; "fail" fails to load or to show (tests). Delays run on the app clock.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Interstitial {
  public:
    virtual ~Interstitial() = default;
    virtual bool canShow() const = 0;
    virtual void show() = 0;
    virtual void destroy() = 0;
    virtual bool onScreen() const = 0;
    std::function<void()> onClosed;
    std::function<void(const std::string& error)> onFailedToShow;
};

class AdsSdk {
  public:
    virtual ~AdsSdk() = default;
    virtual void initialize(std::function<void()> done) = 0;
    // Answers later with an advertisement or an error (exactly one is set).
    virtual void loadInterstitial(
        const std::string& adUnitId, const std::vector<std::string>& keywords,
        std::function<void(std::shared_ptr<Interstitial>, const std::string& error)> done) = 0;
};

enum class AdsKind { House, None, Fail };

struct AdsOptions {
    AdsKind kind = AdsKind::House;
    double loadDelaySeconds = 1.0;  // app clock
    std::string promotedIconPath = "images/ZOIcon512";
    std::string promotedTitle;
    std::string fontPath = "fonts/verdanab";
};

// The process's SDK (created on first use with the options last set).
void setAdsOptions(const AdsOptions& options);
AdsSdk& adsSdk();
// Frame driver: advances delays, draws a shown interstitial over the frame and takes the input of
// frames in which one is on screen (the app sees no input then).
void updateAds();
bool adOnScreen();

}  // namespace engine
