// Resources found by path without extension under the asset root: pictures, sounds, fonts.
#include "engine/resources.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <cstring>
#include <filesystem>

#include "engine/device.h"
#include "engine/internal.h"

namespace engine {

namespace {
std::string g_root = "assets";

bool isFile(const std::string& f) {
    std::error_code ec;
    return std::filesystem::is_regular_file(f, ec);
}

// Duration of a WAV file read without the mixer (the mixer converts to the device format only when open).
double wavSeconds(const std::string& file) {
    SDL_AudioSpec spec;
    Uint8* buf = nullptr;
    Uint32 len = 0;
    if (!SDL_LoadWAV(file.c_str(), &spec, &buf, &len)) return 0;
    SDL_FreeWAV(buf);
    const int frameBytes = SDL_AUDIO_BITSIZE(spec.format) / 8 * spec.channels;
    return frameBytes > 0 && spec.freq > 0 ? static_cast<double>(len) / frameBytes / spec.freq : 0;
}
}  // namespace

void setAssetRoot(const std::string& dir) {
    g_root = dir;
    while (g_root.size() > 1 && g_root.back() == '/') g_root.pop_back();
}

const std::string& assetRoot() {
    return g_root;
}

std::string resolve(const std::string& path, const char* const* extensions) {
    const std::string base = g_root.empty() ? path : g_root + "/" + path;
    for (const char* const* e = extensions; e && *e; ++e)
        if (isFile(base + *e)) return base + *e;
    return {};
}

TexturePtr loadTexture(const std::string& path) {
    static const char* const exts[] = {".png", ".svg", nullptr};
    const std::string file = resolve(path, exts);
    if (file.empty()) return nullptr;
    SDL_Surface* loaded = IMG_Load(file.c_str());
    if (!loaded) return nullptr;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) return nullptr;
    auto tex = std::make_shared<Texture>(rgba->w, rgba->h);
    SDL_LockSurface(rgba);
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(tex->row(y),
                    static_cast<const Uint8*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch,
                    static_cast<size_t>(rgba->w) * sizeof(Pixel));
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    tex->upload();
    return tex;
}

ClipPtr loadClip(const std::string& path) {
    static const char* const exts[] = {".wav", ".ogg", nullptr};
    const std::string file = resolve(path, exts);
    if (file.empty()) return nullptr;
    auto impl = std::make_unique<AudioClip::Impl>();
    impl->file = file;
    if (file.size() > 4 && file.compare(file.size() - 4, 4, ".wav") == 0) impl->seconds = wavSeconds(file);
    auto clip = std::make_shared<AudioClip>(std::move(impl));
    // Decode now when the mixer is up, so that the first play does not stall a frame.
    if (detail::audioReady()) detail::chunkOf(*clip);
    return clip;
}

FontPtr loadFont(const std::string& path) {
    static const char* const exts[] = {".ttf", ".otf", nullptr};
    const std::string file = resolve(path, exts);
    if (file.empty()) return nullptr;
    return std::make_shared<Font>(file);
}

// ---------------------------------------------------------------- AudioClip

AudioClip::AudioClip(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AudioClip::~AudioClip() = default;
double AudioClip::seconds() const {
    return impl_ ? impl_->seconds : 0;
}

// ---------------------------------------------------------------- Font

Font::~Font() = default;

Font::Sizes* Font::sizes() {
    if (!sizes_) sizes_ = std::make_unique<Sizes>();
    return sizes_.get();
}

Font::Sizes::~Sizes() {
    if (TTF_WasInit())
        for (auto& [px, f] : fonts)
            if (f) TTF_CloseFont(f);
}

namespace detail {

TTF_Font* fontAt(Font& f, int pixels) {
    if (!TTF_WasInit() && TTF_Init() != 0) return nullptr;
    auto& fonts = f.sizes()->fonts;
    auto it = fonts.find(pixels);
    if (it != fonts.end()) return it->second;
    TTF_Font* font = TTF_OpenFont(f.file().c_str(), pixels);
    if (!font) log("font " + f.file() + ": " + TTF_GetError());
    fonts[pixels] = font;  // a failure is remembered too, so it is logged once
    return font;
}

}  // namespace detail
}  // namespace engine
