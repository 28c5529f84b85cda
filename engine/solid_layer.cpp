// Layers of one colour (a dimmed backdrop, a plain panel) on SDL's software renderer. SDL blends such a
// layer pixel by pixel like any picture, about 4 ns a pixel: 2 ms for a full screen. Under one colour every
// byte of the screen goes through the same function of its own value, so the screen's bytes are changed
// here directly, sixteen at a time. The function is SDL's own: the colour is blitted once, as the renderer
// would blit it, onto a strip holding every byte value, and the fast arithmetic is used only when it gives
// the strip's bytes exactly. Where it does not (another SDL, another screen format), SDL draws as ever.
#include <SDL.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/internal.h"
#include "engine/platform.h"

namespace engine {

namespace {

// One byte of the screen under the layer, v -> out, per byte of the pixel: SDL's blits come in two
// forms, (v * mul + add) >> 8 (its shifted blends) and add + v * mul / 255 (its generic ones).
struct Rule {
    bool divide = false;
    std::array<uint16_t, 4> mul{}, add{};
};

struct Layer {
    uint64_t generation = 0;
    uint32_t format = 0;
    uint32_t colour = 0, mod = 0;
    int blend = 0;
    bool exact = false;  // the rule gives SDL's bytes; otherwise SDL draws this layer
    Rule rule;
    uint64_t lastUse = 0;
};

bool g_allowed = true;
uint64_t g_drawn = 0;

constexpr size_t kMaxLayers = 8;
std::array<Layer, kMaxLayers> g_layers;
uint64_t g_layerClock = 0;

typedef uint8_t Bytes16 __attribute__((vector_size(16)));
typedef uint16_t Words16 __attribute__((vector_size(32)));

template <bool Divide>
void applyRule(uint8_t* p, size_t n, const Rule& r) {
    Words16 mul, add;
    for (int i = 0; i < 16; ++i) {
        mul[i] = r.mul[static_cast<size_t>(i % 4)];
        add[i] = r.add[static_cast<size_t>(i % 4)];
    }
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        Bytes16 b;
        std::memcpy(&b, p + i, 16);
        Words16 x = __builtin_convertvector(b, Words16) * mul;
        if constexpr (Divide) {
            x = add + ((x + 1 + (x >> 8)) >> 8);  // x / 255 for every x up to 255 * 255
        } else {
            x = (x + add) >> 8;
        }
        b = __builtin_convertvector(x, Bytes16);
        std::memcpy(p + i, &b, 16);
    }
    for (; i < n; ++i) {
        const unsigned k = i % 4, x = p[i] * r.mul[k];
        p[i] = static_cast<uint8_t>(Divide ? r.add[k] + x / 255 : (x + r.add[k]) >> 8);
    }
}

#if defined(__SSE2__) && defined(__x86_64__)
// The same on 32 bytes at once, where the processor has AVX2.
__attribute__((target("avx2"))) size_t applyWholeAdd32(uint8_t* p, size_t n, const short m[4],
                                                       const char k[4]) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i mul = _mm256_setr_epi16(m[0], m[1], m[2], m[3], m[0], m[1], m[2], m[3], m[0], m[1], m[2],
                                          m[3], m[0], m[1], m[2], m[3]);
    const __m256i add = _mm256_set1_epi32(
        static_cast<int>(static_cast<uint8_t>(k[0]) | static_cast<uint32_t>(static_cast<uint8_t>(k[1])) << 8 |
                         static_cast<uint32_t>(static_cast<uint8_t>(k[2])) << 16 |
                         static_cast<uint32_t>(static_cast<uint8_t>(k[3])) << 24));
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i lo = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, b), mul);
        const __m256i hi = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, b), mul);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i),
                            _mm256_add_epi8(_mm256_packus_epi16(lo, hi), add));
    }
    return i;
}
// Asked before any other constructor may have run: the processor model is read here first.
const bool g_avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
#endif

#if defined(__SSE2__)
// The shifted rule whose add is a whole byte (SDL's x86 blend): out = add / 256 + ((v << 8) * mul >> 16),
// in fewer steps.
bool applyWholeAdd(uint8_t* p, size_t n, const Rule& r) {
    for (const uint16_t a : r.add)
        if (a % 256 != 0) return false;
    const auto m = [&](size_t k) { return static_cast<short>(r.mul[k]); };
    const auto k = [&](size_t b) { return static_cast<char>(r.add[b % 4] >> 8); };
    const __m128i zero = _mm_setzero_si128(),
                  mul = _mm_setr_epi16(m(0), m(1), m(2), m(3), m(0), m(1), m(2), m(3));
    const __m128i add = _mm_setr_epi8(k(0), k(1), k(2), k(3), k(0), k(1), k(2), k(3), k(0), k(1), k(2), k(3),
                                      k(0), k(1), k(2), k(3));
    size_t i = 0;
#if defined(__x86_64__)
    if (g_avx2) {
        const short ms[4] = {m(0), m(1), m(2), m(3)};
        const char ks[4] = {k(0), k(1), k(2), k(3)};
        i = applyWholeAdd32(p, n, ms, ks);
    }
#endif
    for (; i + 16 <= n; i += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i lo = _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, b), mul);
        const __m128i hi = _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, b), mul);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_add_epi8(_mm_packus_epi16(lo, hi), add));
    }
    for (; i < n; ++i) p[i] = static_cast<uint8_t>((p[i] * r.mul[i % 4] + r.add[i % 4]) >> 8);
    return true;
}
#endif

void apply(uint8_t* p, size_t n, const Rule& r) {
#if defined(__SSE2__)
    if (!r.divide && applyWholeAdd(p, n, r)) return;
#endif
    if (r.divide) {
        applyRule<true>(p, n, r);
    } else {
        applyRule<false>(p, n, r);
    }
}

// The rule of one byte from its table out[v], or false when neither form fits.
bool fitByte(const uint8_t* out, bool divide, uint16_t& mul, uint16_t& add) {
    if (divide) {
        mul = static_cast<uint16_t>(out[255] - out[0]);
        add = out[0];
        for (unsigned v = 0; v < 256; ++v)
            if (add + v * mul / 255 != out[v]) return false;
        return true;
    }
    // (v * mul + add) >> 8 == out[v]: add lies in [256 out[0], 256 out[0] + 255], and v = 255 leaves at most
    // three muls.
    const long span = 256L * (out[255] - out[0]);
    for (long m = std::max(0L, (span - 255 + 254) / 255); m <= std::min(256L, (span + 255) / 255); ++m) {
        long lo = 256L * out[0], hi = lo + 255;
        for (long v = 1; v < 256 && lo <= hi; ++v) {
            lo = std::max(lo, 256L * out[v] - v * m);
            hi = std::min(hi, 256L * out[v] + 255 - v * m);
        }
        if (lo <= hi && lo >= 0 && 255L * m + lo < 65536) {
            mul = static_cast<uint16_t>(m);
            add = static_cast<uint16_t>(lo);
            return true;
        }
    }
    return false;
}

// Blits the colour as SDL's renderer would, onto two rows of every byte value (in the second the bytes of a
// pixel differ), and finds the rule that gives the same bytes; false when there is none.
bool probe(Layer& l) {
    constexpr int n = 256;
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, n, 2, 32, l.format);
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, n, 2, 32, SDL_PIXELFORMAT_ARGB8888);
    bool ok = dst && src && !SDL_MUSTLOCK(dst) && !SDL_MUSTLOCK(src) && dst->format->BytesPerPixel == 4;
    std::array<uint8_t, 2 * n * 4> before{}, after{};
    if (ok) {
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < 4; ++k) {
                before[static_cast<size_t>(4 * i + k)] = static_cast<uint8_t>(i);
                before[static_cast<size_t>(4 * (n + i) + k)] = static_cast<uint8_t>(i * (2 * k + 3) + 17 * k);
            }
        for (int y = 0; y < 2; ++y)
            std::memcpy(static_cast<uint8_t*>(dst->pixels) + y * dst->pitch, before.data() + 4 * n * y,
                        4 * n);
        SDL_FillRect(src, nullptr, l.colour);
        SDL_SetSurfaceBlendMode(src, static_cast<SDL_BlendMode>(l.blend));
        SDL_SetSurfaceColorMod(src, static_cast<Uint8>(l.mod >> 24), static_cast<Uint8>(l.mod >> 16),
                               static_cast<Uint8>(l.mod >> 8));
        SDL_SetSurfaceAlphaMod(src, static_cast<Uint8>(l.mod));
        ok = SDL_BlitSurface(src, nullptr, dst, nullptr) == 0;
    }
    if (ok) {
        for (int y = 0; y < 2; ++y)
            std::memcpy(after.data() + 4 * n * y, static_cast<uint8_t*>(dst->pixels) + y * dst->pitch, 4 * n);
        ok = false;
        for (const bool divide : {false, true}) {
            Rule r;
            r.divide = divide;
            bool fits = true;
            for (size_t k = 0; k < 4 && fits; ++k) {
                std::array<uint8_t, n> table{};
                for (size_t v = 0; v < n; ++v) table[v] = after[4 * v + k];
                fits = fitByte(table.data(), divide, r.mul[k], r.add[k]);
            }
            if (!fits) continue;
            // The fast arithmetic itself on both rows, against SDL's bytes.
            std::array<uint8_t, 2 * n* 4> mine = before;
            apply(mine.data(), mine.size(), r);
            if (mine == after) {
                l.rule = r;
                ok = true;
                break;
            }
        }
    }
    if (dst) SDL_FreeSurface(dst);
    if (src) SDL_FreeSurface(src);
    return ok;
}

const Layer* layerFor(uint32_t format, uint32_t colour, uint32_t mod, int blend) {
    const uint64_t gen = detail::rendererGeneration();
    Layer* l = nullptr;
    for (Layer& e : g_layers)
        if (e.lastUse && e.generation == gen && e.format == format && e.colour == colour && e.mod == mod &&
            e.blend == blend)
            l = &e;
    if (!l) {
        l = &*std::min_element(g_layers.begin(), g_layers.end(),
                               [](const Layer& a, const Layer& b) { return a.lastUse < b.lastUse; });
        *l = Layer{gen, format, colour, mod, blend, false, {}, 0};
        l->exact = probe(*l);
    }
    l->lastUse = ++g_layerClock;
    return l;
}

}  // namespace

namespace detail {

// The surface the software renderer draws on, when it draws at unit scale straight onto the whole window,
// so that a rectangle drawn is the same rectangle of the surface.
SDL_Surface* screenSurface(SDL_Renderer* r) {
    if (!softwareUnitScale() || SDL_GetRenderTarget(r) || SDL_RenderIsClipEnabled(r)) return nullptr;
    SDL_Window* w = SDL_RenderGetWindow(r);
    SDL_Surface* s = w ? SDL_GetWindowSurface(w) : platformScreenSurface();
    if (!s || SDL_MUSTLOCK(s) || s->format->BytesPerPixel != 4) return nullptr;
    int ow = 0, oh = 0;
    SDL_Rect vp;
    SDL_RenderGetViewport(r, &vp);
    if (SDL_GetRendererOutputSize(r, &ow, &oh) != 0 || ow != s->w || oh != s->h || vp.x != 0 || vp.y != 0 ||
        vp.w != ow || vp.h != oh)
        return nullptr;
    return s;
}

bool blendSolid(SDL_Texture* tex, uint32_t argb, const RectI& area) {
    SDL_Renderer* r = renderer();
    if (!tex || !r || !g_allowed) return false;
    SDL_Surface* s = screenSurface(r);
    if (!s) return false;
    SDL_BlendMode blend;
    Uint8 cr = 255, cg = 255, cb = 255, ca = 255;
    if (SDL_GetTextureBlendMode(tex, &blend) != 0 || SDL_GetTextureColorMod(tex, &cr, &cg, &cb) != 0 ||
        SDL_GetTextureAlphaMod(tex, &ca) != 0)
        return false;
    const uint32_t mod = static_cast<uint32_t>(cr) << 24 | static_cast<uint32_t>(cg) << 16 |
                         static_cast<uint32_t>(cb) << 8 | ca;
    const int x0 = std::max(area.x, 0), y0 = std::max(area.y, 0);
    const int x1 = std::min(area.x + area.w, s->w), y1 = std::min(area.y + area.h, s->h);
    const Layer* l = layerFor(s->format->format, argb, mod, blend);
    if (!l->exact) return false;
    if (x0 >= x1 || y0 >= y1) return true;
    // Whatever SDL still holds queued goes first.
    SDL_RenderFlush(r);
    for (int y = y0; y < y1; ++y)
        apply(static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch +
                  4 * static_cast<size_t>(x0),
              4 * static_cast<size_t>(x1 - x0), l->rule);
    ++g_drawn;
    return true;
}

void allowSolidLayers(bool on) {
    g_allowed = on;
}

uint64_t solidLayersDrawn() {
    return g_drawn;
}

}  // namespace detail
}  // namespace engine
