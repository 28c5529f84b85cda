// CPU textures and their renderer copies. The renderer copy always shows the pixels as they were at
// the last upload: with a live renderer rows go straight to the SDL texture, otherwise into a shadow
// buffer from which the SDL texture is made at its first draw. Both keep the rows in the stored order of
// the CPU buffer (a ring that scrolls by moving its origin), with the origin of the last upload.
#include "engine/texture.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "engine/device.h"
#include "engine/internal.h"
#include "engine/resources.h"

namespace engine {

namespace {
// The rows of both ranges [first, end) and [otherFirst, otherEnd) in one; an empty range adds none.
void coverRows(int& first, int& end, int otherFirst, int otherEnd) {
    if (otherFirst >= otherEnd) return;
    if (first < end) {
        first = std::min(first, otherFirst);
        end = std::max(end, otherEnd);
    } else {
        first = otherFirst;
        end = otherEnd;
    }
}
}  // namespace

Texture::Texture(int width, int height)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      pixels_(rulesOnly() ? 0 : static_cast<size_t>(width_) * height_),
      gpu_(std::make_unique<Gpu>()) {}

Texture::Texture(int width, int height, std::vector<Pixel> pixels)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      pixels_(std::move(pixels)),
      gpu_(std::make_unique<Gpu>()) {
    pixels_.resize(static_cast<size_t>(width_) * height_);
}

namespace {
std::vector<std::weak_ptr<Texture>>& arrivingPictures() {
    static auto* v = new std::vector<std::weak_ptr<Texture>>;  // outlives static users
    return *v;
}
}  // namespace

std::shared_ptr<Texture> Texture::arriving(int width, int height, std::function<bool()> ready,
                                           std::function<bool(std::vector<Pixel>&)> arrive,
                                           std::string file) {
    auto t = std::make_shared<Texture>(1, 1);
    t->width_ = std::max(width, 1);
    t->height_ = std::max(height, 1);
    std::vector<Pixel>().swap(t->pixels_);
    t->arrived_ = std::move(ready);
    t->arriving_ = std::move(arrive);
    t->file_ = std::move(file);
    if (!rulesOnly()) arrivingPictures().push_back(t);  // there, no frame ever takes them in
    return t;
}

void takeArrivedPictures() {
    auto& v = arrivingPictures();
    if (v.empty()) return;
    std::erase_if(v, [](const std::weak_ptr<Texture>& w) {
        const TexturePtr t = w.lock();
        if (!t || !t->pixelsArriving()) return true;
        if (t->arrived_ && !t->arrived_()) return false;
        t->takeArrivedPixels();
        return true;
    });
}

void Texture::settle(bool keepPixels) const {
    const auto arrive = std::move(arriving_);
    arriving_ = nullptr;
    std::vector<Pixel> px;
    if (!arrive(px) || px.size() != static_cast<size_t>(width_) * height_) {
        log("picture " + file_ + ": it cannot be decoded");
        px.assign(static_cast<size_t>(width_) * height_, Pixel{});
    }
    pixels_ = std::move(px);
    // What loading the picture would have done, had its pixels been there.
    auto* self = const_cast<Texture*>(this);
    self->upload();
    if (!keepPixels) self->keepOnRendererOnly(file_);
}

Texture::~Texture() {
    gpu_->copies.clear();
    if (gpu_->tex && gpu_->generation == detail::rendererGeneration()) SDL_DestroyTexture(gpu_->tex);
}

void Texture::fill(Pixel p) {
    arriving_ = nullptr;  // every pixel is given here
    if (rulesOnly()) {
        std::vector<Pixel>().swap(pixels_);
        return;
    }
    if (pixels_.empty()) pixels_.resize(static_cast<size_t>(width_) * height_);
    std::fill(pixels_.begin(), pixels_.end(), p);
}

void Texture::keepOnRendererOnly(std::string file) {
    const Gpu& g = *gpu_;
    if (!g.uploaded || !g.tex || g.generation != detail::rendererGeneration() ||
        !detail::softwareRenderer() || scrolledFirst_ < scrolledEnd_)
        return;
    file_ = std::move(file);
    std::vector<Pixel>().swap(pixels_);
}

void Texture::restorePixels() const {
    if (arriving_) {
        settle(true);  // read or written: the pixels stay
        return;
    }
    const Gpu& g = *gpu_;
    pixels_.assign(static_cast<size_t>(width_) * height_, Pixel{});
    if (rulesOnly()) return;
    void* p = nullptr;
    int pitch = 0;
    if (g.tex && g.generation == detail::rendererGeneration() &&
        SDL_LockTexture(g.tex, nullptr, &p, &pitch) == 0) {
        // The renderer keeps the rows in the stored order of the last upload, the one they were let go in.
        for (int y = 0; y < height_; ++y) {
            const auto* src = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(p) +
                                                                static_cast<size_t>(y) * pitch);
            Pixel* dst = pixels_.data() + static_cast<size_t>(y) * width_;
            for (int x = 0; x < width_; ++x) {
                const uint32_t v = src[x];
                dst[x] = Pixel{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                               static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 24)};
            }
        }
        SDL_UnlockTexture(g.tex);
        return;
    }
    std::vector<Pixel> decoded;
    if (!file_.empty() && detail::decodePicture(file_, width_, height_, decoded) && origin_ == 0)
        pixels_ = std::move(decoded);
    else
        log("picture " + file_ + ": its pixels are lost");
}

void Texture::scrollRows(int rows) {
    if (rows == 0 || rulesOnly()) return;
    if (pixels_.empty()) restorePixels();
    if (rows >= height_ || rows <= -height_) {
        std::fill(pixels_.begin(), pixels_.end(), Pixel{});
        scrolledFirst_ = 0;
        scrolledEnd_ = height_;
        return;
    }
    origin_ = ((origin_ - rows) % height_ + height_) % height_;
    const int first = rows > 0 ? 0 : height_ + rows, end = rows > 0 ? rows : height_;
    for (int y = first; y < end; ++y) std::memset(static_cast<void*>(row(y)), 0, sizeof(Pixel) * width_);
    // Rows moved in by an earlier scroll move along with the picture.
    if (scrolledFirst_ < scrolledEnd_) {
        scrolledFirst_ = std::clamp(scrolledFirst_ + rows, 0, height_);
        scrolledEnd_ = std::clamp(scrolledEnd_ + rows, 0, height_);
    }
    coverRows(scrolledFirst_, scrolledEnd_, first, end);
}

void Texture::upload() {
    uploadRows(0, height_);
}

void Texture::uploadRows(int firstRow, int endRow) {
    ++uploads_;
    if (rulesOnly()) return;  // no renderer, now or later
    if (pixels_.empty()) restorePixels();
    firstRow = std::clamp(firstRow, 0, height_);
    endRow = std::clamp(endRow, firstRow, height_);
    coverRows(firstRow, endRow, scrolledFirst_, scrolledEnd_);
    scrolledFirst_ = scrolledEnd_ = 0;
    Gpu& g = *gpu_;
    g.origin = origin_;
    g.copies.setOrigin(origin_);
    const int first = storedRow(firstRow % height_), n = endRow - firstRow;
    if (n == 0 || first + n <= height_) {
        uploadStored(first, first + n);
    } else {
        uploadStored(first, height_);
        uploadStored(0, first + n - height_);
    }
}

void Texture::uploadStored(int firstRow, int endRow) {
    Gpu& g = *gpu_;
    const bool live = g.tex && g.generation == detail::rendererGeneration();
    // Make the SDL texture now: it starts from the shadow (earlier uploads) or transparent.
    if (!live && detail::renderer()) detail::textureFor(*this);
    const bool stale = g.tex && !live && !detail::renderer();
    g.uploaded = true;
    if (endRow == firstRow) return;
    const auto stored = [&](int y) { return pixels_.data() + static_cast<size_t>(y) * width_; };
    if (g.tex && g.generation == detail::rendererGeneration()) {
        SDL_Rect r{0, firstRow, width_, endRow - firstRow};
        if (detail::softwareUnitScale()) {
            // The lock hands out the texture's own pixels: rows that did not change are left alone, and
            // only the changed ones reach the copies made for drawing.
            void* p = nullptr;
            int pitch = 0;
            if (SDL_LockTexture(g.tex, &r, &p, &pitch) == 0) {
                int lo = endRow, hi = firstRow;
                for (int y = firstRow; y < endRow; ++y) {
                    auto* d = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(p) +
                                                          static_cast<size_t>(y - firstRow) * pitch);
                    if (detail::convertRow(stored(y), d, width_)) {
                        lo = std::min(lo, y);
                        hi = y + 1;
                    }
                }
                SDL_UnlockTexture(g.tex);
                g.copies.touchStoredRows(lo, hi, height_);
                return;
            }
        }
        std::vector<uint32_t> argb(static_cast<size_t>(width_) * (endRow - firstRow));
        for (int y = firstRow; y < endRow; ++y)
            detail::convertRow(stored(y), argb.data() + static_cast<size_t>(y - firstRow) * width_, width_);
        SDL_UpdateTexture(g.tex, &r, argb.data(), width_ * 4);
        g.copies.touchStoredRows(firstRow, endRow, height_);
        return;
    }
    if (g.shadow.size() != pixels_.size()) {
        // After a renderer went away its copy is lost; the CPU buffer is the best stand-in.
        g.shadow.assign(pixels_.size(), 0);
        if (stale)
            for (int y = 0; y < height_; ++y)
                detail::convertRow(stored(y), g.shadow.data() + static_cast<size_t>(y) * width_, width_);
    }
    for (int y = firstRow; y < endRow; ++y)
        detail::convertRow(stored(y), g.shadow.data() + static_cast<size_t>(y) * width_, width_);
}

void Texture::setFilterNearest(bool nearest) {
    nearest_ = nearest;
    if (gpu_->tex && gpu_->generation == detail::rendererGeneration())
        SDL_SetTextureScaleMode(gpu_->tex, nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
}

void Texture::makeBlank() {
    std::fill(pixels_.begin(), pixels_.end(), Pixel{});
    origin_ = 0;
    scrolledFirst_ = scrolledEnd_ = 0;
    uploads_ = 0;
    nearest_ = true;
    file_.clear();
    Gpu& g = *gpu_;
    g.copies.clear();
    g.origin = 0;
    g.copies.setOrigin(0);
    void* p = nullptr;
    int pitch = 0;
    const bool live = g.tex && g.generation == detail::rendererGeneration();
    if (live && detail::softwareRenderer() && SDL_LockTexture(g.tex, nullptr, &p, &pitch) == 0) {
        std::memset(p, 0, static_cast<size_t>(pitch) * height_);
        SDL_UnlockTexture(g.tex);
        SDL_SetTextureScaleMode(g.tex, SDL_ScaleModeNearest);
        g.uploaded = true;
        ++uploads_;
        return;
    }
    if (!live) {
        g.tex = nullptr;  // gone with its renderer
        std::vector<uint32_t>().swap(g.shadow);
        g.uploaded = false;
        uploadRows(0, 0);
    } else {
        upload();  // a renderer whose copy cannot be cleared in place
    }
}

namespace {
constexpr size_t kSpareTextures = 4;
std::vector<TexturePtr>& spareTextures() {
    static auto* v = new std::vector<TexturePtr>;  // outlives static users
    return *v;
}
struct SpareWish {
    int width = 0, height = 0;
    size_t count = 0;
};
SpareWish g_spareWish;

// Where a new spare goes: a free place, or one held by a texture of another size that nobody uses.
TexturePtr* placeForSpare(int width, int height) {
    auto& spare = spareTextures();
    if (spare.size() < kSpareTextures) return &spare.emplace_back();
    for (TexturePtr& s : spare)
        if (s.use_count() == 1 && (s->width() != width || s->height() != height)) return &s;
    return nullptr;
}

// A new texture is transparent and so is its renderer copy: the upload only makes that copy.
TexturePtr newBlank(int width, int height) {
    auto t = std::make_shared<Texture>(width, height);
    t->uploadRows(0, 0);
    return t;
}
}  // namespace

TexturePtr blankTexture(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (rulesOnly()) return newBlank(width, height);  // no memory to touch ahead
    auto& spare = spareTextures();
    for (const TexturePtr& t : spare)
        if (t.use_count() == 1 && t->width() == width && t->height() == height) {
            if (!t->pristine_) t->makeBlank();
            t->pristine_ = false;
            return t;
        }
    auto t = newBlank(width, height);
    if (TexturePtr* place = placeForSpare(width, height)) *place = t;
    return t;
}

void keepSpareTextures(int width, int height, int count) {
    g_spareWish = {std::max(width, 1), std::max(height, 1), static_cast<size_t>(std::max(count, 0))};
}

namespace detail {
bool makeSpareAhead() {
    const SpareWish& w = g_spareWish;
    if (w.count == 0 || !renderer()) return false;
    const auto& spare = spareTextures();
    const auto have = static_cast<size_t>(std::count_if(spare.begin(), spare.end(), [&](const TexturePtr& t) {
        return t->width() == w.width && t->height() == w.height;
    }));
    if (have >= w.count) return false;
    TexturePtr* place = placeForSpare(w.width, w.height);
    if (!place) return false;
    *place = newBlank(w.width, w.height);
    (*place)->pristine_ = true;
    return true;
}
}  // namespace detail

SpritePtr makeSprite(const TexturePtr& texture, float pixelsPerUnit) {
    auto s = std::make_shared<Sprite>();
    s->texture = texture;
    if (texture) s->rect = RectI{0, 0, texture->width(), texture->height()};
    s->pixelsPerUnit = pixelsPerUnit;
    return s;
}

namespace detail {

SDL_Texture* textureFor(Texture& t) {
    SDL_Renderer* r = renderer();
    Texture::Gpu& g = *t.gpu();
    if (!r) return nullptr;
    t.takeArrivedPixels();  // makes the SDL texture
    if (g.tex && g.generation == rendererGeneration()) return g.tex;
    if (!t.pixelsKept()) (void)t.row(0);  // back from the file: the renderer that kept them is gone
    // The software renderer's own format, so that its blits need no conversion.
    g.tex =
        SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, t.width(), t.height());
    g.generation = rendererGeneration();
    g.copies.clear();
    if (!g.tex) return nullptr;
    SDL_SetTextureBlendMode(g.tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(g.tex, t.filterNearest() ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    const int pitch = t.width() * 4;
    const size_t n = static_cast<size_t>(t.width()) * t.height();
    if (g.shadow.size() == n) {
        SDL_UpdateTexture(g.tex, nullptr, g.shadow.data(), pitch);
        std::vector<uint32_t>().swap(g.shadow);
    } else if (g.uploaded) {
        // A renderer came and went since the upload; the CPU buffer is the best copy left.
        std::vector<uint32_t> argb(n);
        for (int y = 0; y < t.height(); ++y)
            convertRow(t.row(y), argb.data() + static_cast<size_t>(t.storedRow(y)) * t.width(), t.width());
        SDL_UpdateTexture(g.tex, nullptr, argb.data(), pitch);
        g.origin = t.storedRow(0);
        g.copies.setOrigin(g.origin);
    } else if (!detail::softwareRenderer()) {
        // SDL's software renderer starts a texture transparent; others may not.
        std::vector<uint32_t> clear(n);
        SDL_UpdateTexture(g.tex, nullptr, clear.data(), pitch);
    }
    return g.tex;
}

}  // namespace detail
}  // namespace engine
