// Ads SDK (first version: nothing loads).
#include "engine/ads.h"

#include "engine/internal.h"

namespace engine {
namespace {
AdsOptions g_options;
class NoAds : public AdsSdk {
  public:
    void initialize(std::function<void()>) override {}
    void loadInterstitial(const std::string&, const std::vector<std::string>&,
                          std::function<void(std::shared_ptr<Interstitial>, const std::string&)>) override {}
};
}  // namespace
void setAdsOptions(const AdsOptions& options) {
    g_options = options;
}
AdsSdk& adsSdk() {
    static NoAds sdk;
    return sdk;
}
void updateAds() {}
bool adOnScreen() {
    return false;
}
namespace detail {
void drawAds() {}
}  // namespace detail
}  // namespace engine
