// The ads SDKs: "house" shows a full-screen interstitial for the maker's other game; "none" never
// answers a load; "fail" answers every load with an error. Delays run on the app clock, and every
// answer and event is delivered from updateAds(), on the main thread.
#include "engine/ads.h"

#include <SDL.h>

#include <algorithm>

#include "engine/device.h"
#include "engine/input.h"
#include "engine/internal.h"
#include "engine/resources.h"

namespace engine {

namespace {

// Queues initialisation and load requests and works them off in update(): initialisation callbacks
// first, then loads that are due, then the close control, then the events of the ads. A loaded ad
// belongs to its caller, and the SDK keeps only a weak reference. show() puts an ad that can be
// shown into g_shown, which update() checks for closing input and draw() paints from. show() and
// close() only raise flags, which deliver() later turns into handler calls.
AdsOptions g_options;

// The pointer below owns nothing; close(), destroy() and the destructor clear it, so it cannot
// outlive its ad.
class HouseInterstitial;
HouseInterstitial* g_shown = nullptr;  // the interstitial on screen, if any

// An ad can be shown once, as shown_ is never reset. It must be held by a shared_ptr, because
// deliver() calls shared_from_this().
class HouseInterstitial : public Interstitial, public std::enable_shared_from_this<HouseInterstitial> {
  public:
    explicit HouseInterstitial(bool failing) : failing_(failing) {}
    ~HouseInterstitial() override {
        if (g_shown == this) g_shown = nullptr;
    }
    // True for a failing ad as well; its failure comes out only after show().
    bool canShow() const override { return !destroyed_ && !shown_; }
    void show() override {
        if (destroyed_ || shown_) return;
        shown_ = true;
        if (failing_) {
            failPending_ = true;  // reported from the next updateAds
            return;
        }
        // One ad at most is on screen, so the earlier one gives way.
        if (g_shown && g_shown != this) g_shown->onScreen_ = false;
        onScreen_ = true;
        g_shown = this;
    }
    // Takes the ad down at once and, unlike close(), raises no flag for onClosed.
    void destroy() override {
        destroyed_ = true;
        onScreen_ = false;
        if (g_shown == this) g_shown = nullptr;
    }
    bool onScreen() const override { return onScreen_; }

    // Leaves the screen; onClosed goes out from the same updateAds.
    void close() {
        onScreen_ = false;
        if (g_shown == this) g_shown = nullptr;
        closePending_ = true;
    }
    void deliver() {
        auto keep = shared_from_this();  // a handler may drop the last outside reference
        if (failPending_) {
            // The flag drops before the handler runs, so the same failure is not reported twice.
            failPending_ = false;
            if (onFailedToShow) onFailedToShow("the advertisement cannot be shown");
        }
        if (closePending_) {
            closePending_ = false;
            if (onClosed) onClosed();
        }
    }
    bool pending() const { return failPending_ || closePending_; }

  private:
    bool failing_;
    bool destroyed_ = false, shown_ = false, onScreen_ = false;
    bool failPending_ = false, closePending_ = false;
};

// The kind is stored with the request, so changing the options while a load waits does not change
// its answer. A load asked for at 12.0 with a delay of 1.5 is due at 13.5.
struct PendingLoad {
    double due;
    AdsKind kind;
    std::function<void(std::shared_ptr<Interstitial>, const std::string&)> done;
};

class HouseSdk : public AdsSdk {
  public:
    void initialize(std::function<void()> done) override {
        if (done) inits_.push_back(std::move(done));
    }
    void loadInterstitial(
        const std::string&, const std::vector<std::string>&,
        std::function<void(std::shared_ptr<Interstitial>, const std::string&)> done) override {
        if (g_options.kind == AdsKind::None) return;  // never answers
        loads_.push_back({clock().appTime + g_options.loadDelaySeconds, g_options.kind, std::move(done)});
    }

    void update();
    void draw();
    void track(const std::shared_ptr<HouseInterstitial>& ad) { made_.push_back(ad); }

  private:
    std::vector<std::function<void()>> inits_;
    std::vector<PendingLoad> loads_;
    // Weak references let an ad die as soon as its users drop it; update() sweeps out the expired
    // ones.
    std::vector<std::weak_ptr<HouseInterstitial>> made_;
    TexturePtr icon_;
    std::string iconPath_;
    FontPtr font_;
    std::string fontPath_;
    SDL_Texture* title_ = nullptr;
    SDL_Texture* cross_ = nullptr;
    uint64_t textGeneration_ = 0;
    int titleW_ = 0, titleH_ = 0, crossW_ = 0, crossH_ = 0;
    std::string titleText_;
};

HouseSdk& sdk() {
    static HouseSdk s;
    return s;
}

// The close control: a square in the top-right corner, in top-left pixels.
SDL_Rect closeRect() {
    const int w = detail::screenWidth(), h = detail::screenHeight();
    // On a 720 by 1280 screen the side is 90 and the margin 30, so the square starts at (600, 30).
    // Drawing and hit testing share this rectangle.
    const int side = std::max(24, std::min(w, h) / 8);
    const int margin = side / 3;
    return SDL_Rect{w - side - margin, margin, side, side};
}

bool inRect(const SDL_Rect& r, float x, float yTop) {
    return x >= r.x && x < r.x + r.w && yTop >= r.y && yTop < r.y + r.h;
}

void HouseSdk::update() {
    // The list is moved out first, since a callback may call initialize() again; that request then
    // waits for the next update instead of disturbing this loop.
    auto inits = std::move(inits_);
    inits_.clear();
    for (auto& f : inits) f();

    const double now = clock().appTime;
    // Due loads leave loads_ before any callback runs, as a callback may ask for another load.
    // Even with no delay, that one is answered in a later update.
    std::vector<PendingLoad> due;
    for (size_t i = 0; i < loads_.size();) {
        if (loads_[i].due <= now) {
            due.push_back(std::move(loads_[i]));
            loads_.erase(loads_.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
    for (auto& l : due) {
        if (!l.done) continue;
        if (l.kind == AdsKind::Fail) {
            l.done(nullptr, "no advertisement available");
        } else {
            auto ad = std::make_shared<HouseInterstitial>(false);
            // Tracked before it is handed over, so its later events can be found and delivered.
            track(ad);
            l.done(ad, std::string());
        }
    }

    // Closing: a tap or click released on the close control, or Escape.
    if (g_shown) {
        const InputState& in = input();
        const SDL_Rect r = closeRect();
        bool close = in.pressed(Key::Escape);
        // Touch and mouse heights are flipped into the top-left pixels that closeRect() uses.
        for (const Touch& t : in.touches)
            if (t.phase == TouchPhase::Ended && inRect(r, t.x, detail::flipY(t.y))) close = true;
        if (in.mouseReleased[0] && inRect(r, in.mouse.x, detail::flipY(in.mouse.y))) close = true;
        if (close) g_shown->close();
    }
    std::erase_if(made_, [](const std::weak_ptr<HouseInterstitial>& w) { return w.expired(); });
    // A handler may create and track another ad, which could reallocate made_, so the loop walks a
    // copy.
    auto made = made_;
    for (auto& w : made)
        if (auto ad = w.lock(); ad && ad->pending()) ad->deliver();
}

void HouseSdk::draw() {
    SDL_Renderer* r = detail::renderer();
    if (!r || !g_shown) return;
    const int w = detail::screenWidth(), h = detail::screenHeight();
    // Blending is off so the background fully covers the game, then on again for the icon and text
    // with their transparent parts.
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r, 16, 18, 28, 255);
    SDL_RenderFillRect(r, nullptr);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);

    if (iconPath_ != g_options.promotedIconPath) {
        // The path is noted before loading, so a file that fails to load is not tried again every
        // frame.
        iconPath_ = g_options.promotedIconPath;
        icon_ = loadTexture(iconPath_);
    }
    // On 720 by 1280 the side is 432, the icon's top is at 640 - 288 = 352 and the title's at 640
    // + 216 = 856.
    const int side = std::min(w, h) * 3 / 5;
    if (icon_) {
        if (SDL_Texture* t = detail::textureFor(*icon_)) {
            // SDL keeps these modifiers on a texture between draws, so they are set back to
            // neutral for this copy.
            SDL_SetTextureColorMod(t, 255, 255, 255);
            SDL_SetTextureAlphaMod(t, 255);
            SDL_Rect dst{(w - side) / 2, h / 2 - side * 2 / 3, side, side};
            SDL_RenderCopy(r, t, nullptr, &dst);
        }
    }
    // Title and the "X" of the close control, rendered when they change.
    const SDL_Rect cr = closeRect();
    if (fontPath_ != g_options.fontPath) {
        fontPath_ = g_options.fontPath;
        font_ = loadFont(fontPath_);
        textGeneration_ = 0;
    }
    if (font_ && (textGeneration_ != detail::rendererGeneration() || titleText_ != g_options.promotedTitle)) {
        // SDL frees textures together with their renderer, so handles from an earlier generation
        // must not be destroyed again.
        if (textGeneration_ == detail::rendererGeneration()) {
            if (title_) SDL_DestroyTexture(title_);
            if (cross_) SDL_DestroyTexture(cross_);
        }
        titleText_ = g_options.promotedTitle;
        title_ = detail::renderWhiteText(*font_, std::max(12, w / 14), titleText_, &titleW_, &titleH_);
        cross_ = detail::renderWhiteText(*font_, std::max(10, cr.h * 2 / 3), "X", &crossW_, &crossH_);
        textGeneration_ = detail::rendererGeneration();
    }
    if (title_) {
        SDL_Rect dst{(w - titleW_) / 2, h / 2 + side / 2, titleW_, titleH_};
        SDL_RenderCopy(r, title_, nullptr, &dst);
    }
    SDL_SetRenderDrawColor(r, 90, 90, 100, 255);
    SDL_RenderFillRect(r, &cr);
    SDL_SetRenderDrawColor(r, 255, 255, 255, 255);
    SDL_RenderDrawRect(r, &cr);
    if (cross_) {
        SDL_Rect dst{cr.x + (cr.w - crossW_) / 2, cr.y + (cr.h - crossH_) / 2, crossW_, crossH_};
        SDL_RenderCopy(r, cross_, nullptr, &dst);
    } else {
        // Without a rendered "X", two diagonals stand in, inset 4 pixels from the edge pixels on
        // each side.
        SDL_RenderDrawLine(r, cr.x + 4, cr.y + 4, cr.x + cr.w - 5, cr.y + cr.h - 5);
        SDL_RenderDrawLine(r, cr.x + cr.w - 5, cr.y + 4, cr.x + 4, cr.y + cr.h - 5);
    }
}

}  // namespace

void setAdsOptions(const AdsOptions& options) {
    // The new kind and delay apply to loads requested from now on; the icon, font and title are
    // picked up at the next draw.
    g_options = options;
}

AdsSdk& adsSdk() {
    return sdk();
}

void updateAds() {
    sdk().update();
}

bool adOnScreen() {
    return g_shown != nullptr;
}

namespace detail {
void drawAds() {
    sdk().draw();
}
std::shared_ptr<Interstitial> makeFailingInterstitial() {
    auto ad = std::make_shared<HouseInterstitial>(true);
    // Only a weak reference is kept, so the caller must hold the ad until its failure has been
    // delivered.
    sdk().track(ad);
    return ad;
}
}  // namespace detail

}  // namespace engine
