// Resources found by path without extension under the asset root: pictures, sounds, fonts.
#include "engine/resources.h"

#include <SDL.h>
#if defined(__EMSCRIPTEN__)
#include <SDL_image.h>
#else
#include <dlfcn.h>
#include <png.h>
#endif
#if defined(__linux__)
#include <sched.h>
#endif
#include <SDL_ttf.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/device.h"
#include "engine/internal.h"

namespace engine {

namespace {
std::string g_root = "assets";
bool g_rulesOnly = false;

// A program of the rules alone starts the app again and again on the same few files: what a path
// resolves to, a picture's size, a sound's length and the fonts are kept for it (its asset folder does not
// change while it runs).
struct Known {
    std::map<std::string, std::string> files;  // by path and extensions
    std::map<std::string, std::optional<std::pair<int, int>>> sizes;
    std::map<std::string, double> seconds;
    std::map<std::string, FontPtr> fonts;
};
Known& known() {
    static auto* k = new Known;  // outlives static users
    return *k;
}

bool isFile(const std::string& f) {
    std::error_code ec;
    return std::filesystem::is_regular_file(f, ec);
}

// Duration of a WAV file from its header alone (the samples are decoded on the audio worker).
double readWavSeconds(const std::string& file) {
    SDL_RWops* f = SDL_RWFromFile(file.c_str(), "rb");
    if (!f) return 0;
    auto u32 = [](const Uint8* p) {
        return Uint32(p[0]) | Uint32(p[1]) << 8 | Uint32(p[2]) << 16 | Uint32(p[3]) << 24;
    };
    Uint8 head[12];
    double seconds = 0;
    Uint32 bytesPerSecond = 0;
    if (SDL_RWread(f, head, 1, 12) == 12 && std::memcmp(head, "RIFF", 4) == 0 &&
        std::memcmp(head + 8, "WAVE", 4) == 0) {
        Uint8 chunk[8];
        while (SDL_RWread(f, chunk, 1, 8) == 8) {
            const Uint32 size = u32(chunk + 4);
            if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
                Uint8 fmt[16];
                if (SDL_RWread(f, fmt, 1, 16) != 16) break;
                bytesPerSecond = u32(fmt + 8);
                if (SDL_RWseek(f, size - 16 + (size & 1), RW_SEEK_CUR) < 0) break;
            } else if (std::memcmp(chunk, "data", 4) == 0) {
                if (bytesPerSecond > 0) seconds = static_cast<double>(size) / bytesPerSecond;
                break;
            } else if (SDL_RWseek(f, size + (size & 1), RW_SEEK_CUR) < 0) {
                break;
            }
        }
    }
    SDL_RWclose(f);
    return seconds;
}

double wavSeconds(const std::string& file) {
    if (!g_rulesOnly) return readWavSeconds(file);
    auto [it, fresh] = known().seconds.try_emplace(file, 0.0);
    if (fresh) it->second = readWavSeconds(file);
    return it->second;
}

std::string findFile(const std::string& path, const char* const* extensions) {
    const std::string base = g_root.empty() ? path : g_root + "/" + path;
    for (const char* const* e = extensions; e && *e; ++e)
        if (isFile(base + *e)) return base + *e;
    return {};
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
    if (!g_rulesOnly) return findFile(path, extensions);
    std::string key = g_root + "\n" + path;
    for (const char* const* e = extensions; e && *e; ++e) key.append("\n").append(*e);
    auto [it, fresh] = known().files.try_emplace(key);
    if (fresh) it->second = findFile(path, extensions);
    return it->second;
}

namespace {

struct Decoded {
    int w = 0, h = 0;
    std::vector<Pixel> pixels;  // rows from the top
};

#if !defined(__EMSCRIPTEN__)
// A PNG straight into its pixels with libpng (which FreeType has loaded already): SDL_image and the six
// libraries of its other formats are opened only for a picture in another format (an SVG).
std::optional<Decoded> decodePng(const std::string& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    Decoded d;
    d.w = static_cast<int>(image.width);
    d.h = static_cast<int>(image.height);
    d.pixels.resize(static_cast<size_t>(d.w) * d.h);
    if (!png_image_finish_read(&image, nullptr, d.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return d;
}

// SDL_image's loader, opened on the first picture that is not a PNG; null when it cannot be.
using ImgLoad = SDL_Surface* (*)(const char*);
ImgLoad imageLoader() {
    static const ImgLoad load = [] {
        void* lib = dlopen("libSDL2_image-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            const char* e = dlerror();
            log(std::string("pictures: ") + (e ? e : "libSDL2_image-2.0.so.0 not found"));
            return ImgLoad{};
        }
        return reinterpret_cast<ImgLoad>(dlsym(lib, "IMG_Load"));
    }();
    return load;
}
#endif

// Thread-safe: the decoders and the surface conversion touch no shared state.
std::optional<Decoded> decodeFile(const std::string& file) {
#if defined(__EMSCRIPTEN__)
    SDL_Surface* loaded = IMG_Load(file.c_str());
#else
    if (file.size() > 4 && file.compare(file.size() - 4, 4, ".png") == 0) return decodePng(file);
    const ImgLoad load = imageLoader();
    SDL_Surface* loaded = load ? load(file.c_str()) : nullptr;
#endif
    if (!loaded) return std::nullopt;
    SDL_Surface* rgba = loaded;
    if (loaded->format->format != SDL_PIXELFORMAT_RGBA32) {
        rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(loaded);
        if (!rgba) return std::nullopt;
    }
    Decoded d;
    d.w = rgba->w;
    d.h = rgba->h;
    d.pixels.resize(static_cast<size_t>(d.w) * d.h);
    SDL_LockSurface(rgba);
    for (int y = 0; y < d.h; ++y)
        std::memcpy(d.pixels.data() + static_cast<size_t>(y) * d.w,
                    static_cast<const Uint8*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch,
                    static_cast<size_t>(d.w) * sizeof(Pixel));
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return d;
}

const char* const kImageExts[] = {".png", ".svg", nullptr};

// One picture to decode ahead. Whoever takes it first decodes it: a worker, or the load or first draw
// that needs it before a worker got to it (workers that start after the first frame may not have).
struct Job {
    std::string file;
    uintmax_t size = 0;
    std::atomic<bool> taken{false};
    std::promise<std::optional<Decoded>> promise;
    std::shared_future<std::optional<Decoded>> result = promise.get_future().share();
    void run() {
        if (!taken.exchange(true)) promise.set_value(decodeFile(file));
    }
    bool ready() const { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    // The decoded picture, taken out: the caller is its only user.
    std::optional<Decoded> take() {
        run();
        return std::move(const_cast<std::optional<Decoded>&>(result.get()));
    }
};
using JobPtr = std::shared_ptr<Job>;

// A list of pictures to decode ahead, taken by at most `limit` workers at once; a held one waits for the
// first frame.
struct Batch {
    std::vector<JobPtr> jobs;
    size_t next = 0;
    int limit = 1, active = 0;
    bool held = false;
    bool runnable() const { return !held && next < jobs.size() && active < limit; }
};

// The cores this process may run on.
unsigned usableCores() {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

// Pictures being decoded ahead, by resolved file, and those already decoded and taken in after a frame
// (takePictureAhead). The workers are started once, before anything loads a library on another thread:
// creating a thread waits while the dynamic loader is busy. At the end of the program the workers finish
// the picture they are on and leave the rest, so that an exit soon after the start does not wait for
// pictures nobody will see.
struct Prefetch {
    std::mutex mutex;
    std::condition_variable wake;
    std::map<std::string, JobPtr> byFile;
    std::map<std::string, TexturePtr> takenIn;
    std::deque<Batch> batches;
    bool stopping = false;
    std::vector<std::thread> workers;
    // Beside the thread that draws: one core of its own.
    const unsigned maxWorkers = std::max(1u, usableCores() - 1);

    void startWorkers(unsigned n) {
        while (workers.size() < std::min(n, maxWorkers)) workers.emplace_back([this] { work(); });
    }
    void work() {
        std::unique_lock lock(mutex);
        for (;;) {
            auto b = batches.end();
            wake.wait(lock, [&] {
                b = std::find_if(batches.begin(), batches.end(), [](const Batch& x) { return x.runnable(); });
                return stopping || b != batches.end();
            });
            if (stopping) return;
            const JobPtr job = b->jobs[b->next++];
            ++b->active;
            lock.unlock();
            job->run();
            lock.lock();
            // The deque may have grown meanwhile: find the batch again by its job.
            for (auto it = batches.begin(); it != batches.end(); ++it) {
                if (std::find(it->jobs.begin(), it->jobs.end(), job) == it->jobs.end()) continue;
                --it->active;
                if (it->active == 0 && it->next == it->jobs.size()) batches.erase(it);
                break;
            }
            wake.notify_all();
        }
    }
    ~Prefetch() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (std::thread& t : workers) t.join();
    }
};
Prefetch& prefetch() {
    static Prefetch p;
    return p;
}

}  // namespace

void setRulesOnly(bool on) {
    g_rulesOnly = on;
}

bool rulesOnly() {
    return g_rulesOnly;
}

void prefetchTextures(const std::vector<std::string>& paths, int threads, bool afterFirstFrame) {
    if (g_rulesOnly) return;  // nothing is decoded before its pixels are wanted
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    (void)paths;  // no threads in the page: each picture is decoded when it is loaded
    (void)threads;
    (void)afterFirstFrame;
    return;
#endif
#if defined(__EMSCRIPTEN__)
    IMG_Init(IMG_INIT_PNG);  // once, here: it is not safe to run from several threads
#endif
    Prefetch& p = prefetch();
    std::lock_guard lock(p.mutex);
    Batch batch;
    for (const std::string& path : paths) {
        const std::string file = resolve(path, kImageExts);
        if (file.empty() || p.byFile.count(file)) continue;
        std::error_code ec;
        const uintmax_t size = std::filesystem::file_size(file, ec);
        auto j = std::make_shared<Job>();
        j->file = file;
        j->size = ec ? 0 : size;
        batch.jobs.push_back(j);
        p.byFile.emplace(file, j);
    }
    if (batch.jobs.empty()) return;
    // The biggest first, so that no worker is left with a big one at the end.
    std::sort(batch.jobs.begin(), batch.jobs.end(),
              [](const JobPtr& a, const JobPtr& b) { return a->size > b->size; });
    batch.limit = std::max(threads, 1);
    batch.held = afterFirstFrame;
    p.startWorkers(static_cast<unsigned>(std::min<size_t>(batch.jobs.size(), batch.limit)));
    p.batches.push_back(std::move(batch));
    p.wake.notify_all();
}

namespace {

// The size a PNG file states in its header; false for anything else.
bool readPngSize(const std::string& file, int& w, int& h) {
    unsigned char b[24];
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return false;
    const bool read = std::fread(b, 1, sizeof b, f) == sizeof b;
    std::fclose(f);
    if (!read || std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) != 0 || std::memcmp(b + 12, "IHDR", 4) != 0)
        return false;
    auto be = [&](int at) {
        return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
               static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
    };
    if (be(16) == 0 || be(20) == 0 || be(16) > 16384 || be(20) > 16384) return false;
    w = static_cast<int>(be(16));
    h = static_cast<int>(be(20));
    return true;
}

bool pngSize(const std::string& file, int& w, int& h) {
    if (!g_rulesOnly) return readPngSize(file, w, h);
    auto [it, fresh] = known().sizes.try_emplace(file);
    if (fresh && readPngSize(file, w, h)) it->second = std::make_pair(w, h);
    if (!it->second) return false;
    std::tie(w, h) = *it->second;
    return true;
}

// A decoded picture as a texture on the renderer, its CPU copy let go.
TexturePtr shownPicture(Decoded& d, const std::string& file) {
    auto tex = std::make_shared<Texture>(d.w, d.h, std::move(d.pixels));
    tex->upload();
    tex->keepOnRendererOnly(file);  // pictures are only shown: one copy is enough
    return tex;
}

}  // namespace

namespace detail {
void startPictureWorkers() {
#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
    if (g_rulesOnly) return;
    constexpr unsigned kPictureWorkers = 4;  // the most one list of pictures is decoded by
    Prefetch& p = prefetch();
    std::lock_guard lock(p.mutex);
    p.startWorkers(kPictureWorkers);
#endif
}

void startLaterDecodes() {
    Prefetch& p = prefetch();
    std::lock_guard lock(p.mutex);
    bool any = false;
    for (Batch& b : p.batches) {
        any = any || b.held;
        b.held = false;
    }
    if (any) p.wake.notify_all();
}

bool takePictureAhead() {
    Prefetch& p = prefetch();
    std::unique_lock lock(p.mutex);
    for (auto it = p.byFile.begin(); it != p.byFile.end(); ++it) {
        if (!it->second->ready()) continue;
        const JobPtr job = it->second;
        p.byFile.erase(it);
        lock.unlock();
        std::optional<Decoded> d = job->take();
        TexturePtr tex = d ? shownPicture(*d, job->file) : nullptr;
        lock.lock();
        if (tex) p.takenIn.emplace(job->file, std::move(tex));
        return true;
    }
    return false;
}
}  // namespace detail

TexturePtr loadTexture(const std::string& path) {
    const std::string file = resolve(path, kImageExts);
    if (file.empty()) return nullptr;
    std::optional<Decoded> d;
    {
        Prefetch& p = prefetch();
        std::unique_lock lock(p.mutex);
        if (auto it = p.takenIn.find(file); it != p.takenIn.end()) {
            TexturePtr tex = std::move(it->second);
            p.takenIn.erase(it);
            return tex;
        }
        if (auto it = p.byFile.find(file); it != p.byFile.end()) {
            const JobPtr job = it->second;
            p.byFile.erase(it);
            lock.unlock();
            int w = 0, h = 0;
            // Still being decoded: the picture is taken in at its first draw, and the start goes on.
            if (!job->ready() && pngSize(file, w, h))
                return Texture::arriving(
                    w, h, [job] { return job->ready(); },
                    [job](std::vector<Pixel>& px) {
                        std::optional<Decoded> got = job->take();
                        if (!got) return false;
                        px = std::move(got->pixels);
                        return true;
                    },
                    file);
            d = job->take();
        }
    }
    int w = 0, h = 0;
    if (!d && g_rulesOnly && pngSize(file, w, h))
        return Texture::arriving(
            w, h, [] { return false; },
            [file](std::vector<Pixel>& px) {
                std::optional<Decoded> got = decodeFile(file);
                if (!got) return false;
                px = std::move(got->pixels);
                return true;
            },
            file);
    if (!d) d = decodeFile(file);
    if (!d) return nullptr;
    return shownPicture(*d, file);
}

ClipPtr loadClip(const std::string& path) {
    static const char* const exts[] = {".wav", ".ogg", nullptr};
    const std::string file = resolve(path, exts);
    if (file.empty()) return nullptr;
    auto impl = std::make_unique<AudioClip::Impl>();
    impl->file = file;
    if (file.size() > 4 && file.compare(file.size() - 4, 4, ".wav") == 0) impl->seconds = wavSeconds(file);
    auto clip = std::make_shared<AudioClip>(std::move(impl));
    // Decoded off the frame when the mixer is up, so that neither this call nor the first play stalls.
    detail::startDecode(*clip);
    return clip;
}

FontPtr loadFont(const std::string& path) {
    static const char* const exts[] = {".ttf", ".otf", nullptr};
    const std::string file = resolve(path, exts);
    if (file.empty()) return nullptr;
    if (!g_rulesOnly) return std::make_shared<Font>(file);
    FontPtr& f = known().fonts[file];  // the same metrics at every start: one font, opened once
    if (!f) f = std::make_shared<Font>(file);
    return f;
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
    if (font) TTF_SetFontHinting(font, TTF_HINTING_NONE);
    fonts[pixels] = font;  // a failure is remembered too, so it is logged once
    return font;
}

bool decodePicture(const std::string& file, int width, int height, std::vector<Pixel>& pixels) {
    std::optional<Decoded> d = decodeFile(file);
    if (!d || d->w != width || d->h != height) return false;
    pixels = std::move(d->pixels);
    return true;
}

}  // namespace detail
}  // namespace engine
