// The floor the benchmarks compare with: the least a frame of SDL's software renderer costs on the dummy
// video driver. Each frame clears, copies one full-screen streaming texture and presents.
// Usage: vomble_sdl_floor [WxH] [frames]; prints "floor WxH median_us M max_us X". With 0 frames it is
// the start-up floor instead: the window opened, one frame presented, "presented" printed at once, exit.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    int w = 480, h = 1040, frames = 400;
    if (argc > 1 && std::sscanf(argv[1], "%dx%d", &w, &h) != 2) return 2;
    if (argc > 2) frames = std::max(0, std::atoi(argv[2]));
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* win = SDL_CreateWindow("floor", 0, 0, w, h, 0);
    SDL_Renderer* r = win ? SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    SDL_Texture* tex =
        r ? SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h) : nullptr;
    if (!tex) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return 1;
    }
    std::vector<Uint32> pixels(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[static_cast<size_t>(y) * w + x] =
                0xFF000000u | static_cast<Uint32>(y * 255 / h) << 16 | static_cast<Uint32>(x * 255 / w);
    SDL_UpdateTexture(tex, nullptr, pixels.data(), w * 4);
    if (frames == 0) {
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        SDL_RenderCopy(r, tex, nullptr, nullptr);
        SDL_RenderPresent(r);
        std::printf("presented\n");
        std::fflush(stdout);
        SDL_DestroyTexture(tex);
        SDL_DestroyRenderer(r);
        SDL_DestroyWindow(win);
        SDL_Quit();
        return 0;
    }
    std::vector<double> us;
    us.reserve(static_cast<size_t>(frames));
    for (int i = 0; i < frames + 20; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        SDL_RenderCopy(r, tex, nullptr, nullptr);
        SDL_RenderPresent(r);
        const double d =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        if (i >= 20) us.push_back(d);  // the first frames warm the caches
    }
    std::sort(us.begin(), us.end());
    std::printf("floor %dx%d median_us %.1f max_us %.1f\n", w, h, us[us.size() / 2], us.back());
    SDL_DestroyTexture(tex);
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(win);
    SDL_Quit();
    return 0;
}
