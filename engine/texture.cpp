// CPU textures and their renderer copies. The renderer copy always shows the pixels as they were at
// the last upload: with a live renderer rows go straight to the SDL texture, otherwise into a shadow
// buffer from which the SDL texture is made at its first draw.
#include "engine/texture.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "engine/internal.h"

namespace engine {

Texture::Texture(int width, int height)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      pixels_(static_cast<size_t>(width_) * height_),
      gpu_(std::make_unique<Gpu>()) {}

Texture::~Texture() {
    if (gpu_->tex && gpu_->generation == detail::rendererGeneration()) SDL_DestroyTexture(gpu_->tex);
}

void Texture::fill(Pixel p) {
    std::fill(pixels_.begin(), pixels_.end(), p);
}

void Texture::upload() {
    uploadRows(0, height_);
}

void Texture::uploadRows(int firstRow, int endRow) {
    firstRow = std::clamp(firstRow, 0, height_);
    endRow = std::clamp(endRow, firstRow, height_);
    ++uploads_;
    Gpu& g = *gpu_;
    const bool live = g.tex && g.generation == detail::rendererGeneration();
    // Make the SDL texture now: it starts from the shadow (earlier uploads) or transparent.
    if (!live && detail::renderer()) detail::textureFor(*this);
    const bool stale = g.tex && !live && !detail::renderer();
    g.uploaded = true;
    if (endRow == firstRow) return;
    if (g.tex && g.generation == detail::rendererGeneration()) {
        SDL_Rect r{0, firstRow, width_, endRow - firstRow};
        SDL_UpdateTexture(g.tex, &r, row(firstRow), width_ * static_cast<int>(sizeof(Pixel)));
        return;
    }
    if (g.shadow.size() != pixels_.size()) {
        // After a renderer went away its copy is lost; the CPU buffer is the best stand-in.
        if (stale)
            g.shadow = pixels_;
        else
            g.shadow.assign(pixels_.size(), Pixel{});
    }
    std::memcpy(g.shadow.data() + static_cast<size_t>(firstRow) * width_, row(firstRow),
                static_cast<size_t>(endRow - firstRow) * width_ * sizeof(Pixel));
}

void Texture::setFilterNearest(bool nearest) {
    nearest_ = nearest;
    if (gpu_->tex && gpu_->generation == detail::rendererGeneration())
        SDL_SetTextureScaleMode(gpu_->tex, nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
}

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
    if (g.tex && g.generation == rendererGeneration()) return g.tex;
    g.tex = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, t.width(), t.height());
    g.generation = rendererGeneration();
    if (!g.tex) return nullptr;
    SDL_SetTextureBlendMode(g.tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(g.tex, t.filterNearest() ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    const int pitch = t.width() * static_cast<int>(sizeof(Pixel));
    if (g.shadow.size() == static_cast<size_t>(t.width()) * t.height()) {
        SDL_UpdateTexture(g.tex, nullptr, g.shadow.data(), pitch);
        std::vector<Pixel>().swap(g.shadow);
    } else if (g.uploaded) {
        // A renderer came and went since the upload; the CPU buffer is the best copy left.
        SDL_UpdateTexture(g.tex, nullptr, t.row(0), pitch);
    } else {
        std::vector<Pixel> clear(static_cast<size_t>(t.width()) * t.height());
        SDL_UpdateTexture(g.tex, nullptr, clear.data(), pitch);
    }
    return g.tex;
}

}  // namespace detail
}  // namespace engine
