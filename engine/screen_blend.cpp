// Translucent pictures onto the screen of SDL's software renderer. SDL's x86 blit of an ARGB8888 pixel with
// its own alpha (SDL_blit_A.c, the MMX one) works a pixel at a time; the same operations on 16-bit lanes,
// four pixels at a time, give the same bytes in a fraction of the time. SDL picks its blit by the formats
// and the processor, so the arithmetic here is used only once one blit of a test pattern (every alpha, many
// colours) through SDL has given exactly its bytes; elsewhere SDL blits as ever.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/internal.h"

namespace engine {

namespace {

bool g_allowed = true;
uint64_t g_drawn = 0;
uint64_t g_checkedGeneration = 0;
uint32_t g_checkedFormat = 0;
bool g_exact = false;

// One pixel: transparent keeps the screen, opaque replaces it, anything else mixes each byte as
// (s * a >> 8) + (d * (255 - a) >> 8), the alpha byte with 255 in place of a.
inline uint32_t blendPixel(uint32_t s, uint32_t d) {
    const uint32_t a = s >> 24;
    if (a == 0) return d;
    if (a == 255) return s;
    uint32_t out = 0;
    for (int k = 0; k < 32; k += 8) {
        const uint32_t sa = k == 24 ? 255 : a;
        const uint32_t v = (((s >> k) & 255) * sa >> 8) + (((d >> k) & 255) * (255 - a) >> 8);
        out |= std::min(v, 255u) << k;
    }
    return out;
}

#if defined(__SSE2__) && defined(__x86_64__)
// The same on eight pixels at once, where the processor has AVX2 (its shuffles and packs work within each
// half, as the four-pixel steps do); returns how many pixels it did.
__attribute__((target("avx2"))) inline __m256i mix8(__m256i s, __m256i d, __m256i alphaLane, __m256i low) {
    const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF);
    const __m256i sp = _mm256_srli_epi16(_mm256_mullo_epi16(s, _mm256_or_si256(a, alphaLane)), 8);
    const __m256i dp = _mm256_srli_epi16(_mm256_mullo_epi16(d, _mm256_xor_si256(a, low)), 8);
    return _mm256_add_epi16(sp, dp);
}

__attribute__((target("avx2"))) int blendRow8(const uint32_t* src, uint32_t* dst, int n) {
    const __m256i zero = _mm256_setzero_si256(), low = _mm256_set1_epi16(0x00FF);
    const __m256i alphaLane = _mm256_setr_epi16(0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF);
    const __m256i full = _mm256_set1_epi32(255);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i alpha = _mm256_srli_epi32(s, 24);
        const __m256i clear = _mm256_cmpeq_epi32(alpha, zero), opaque = _mm256_cmpeq_epi32(alpha, full);
        if (_mm256_movemask_epi8(clear) == -1) continue;
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        const __m256i mixed = _mm256_packus_epi16(
            mix8(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), alphaLane, low),
            mix8(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), alphaLane, low));
        const __m256i out =
            _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(clear, d), _mm256_and_si256(opaque, s)),
                            _mm256_andnot_si256(_mm256_or_si256(clear, opaque), mixed));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), out);
    }
    return i;
}
// Asked before any other constructor may have run: the processor model is read here first.
const bool g_avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
#endif

void blendRow(const uint32_t* src, uint32_t* dst, int n) {
    int i = 0;
#if defined(__SSE2__) && defined(__x86_64__)
    if (g_avx2) i = blendRow8(src, dst, n);
#endif
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), low = _mm_set1_epi16(0x00FF);
    const __m128i alphaLane = _mm_setr_epi16(0, 0, 0, 0xFF, 0, 0, 0, 0xFF), full = _mm_set1_epi32(255);
    auto half = [&](__m128i s, __m128i d) {
        const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
        const __m128i sp = _mm_srli_epi16(_mm_mullo_epi16(s, _mm_or_si128(a, alphaLane)), 8);
        const __m128i dp = _mm_srli_epi16(_mm_mullo_epi16(d, _mm_xor_si128(a, low)), 8);
        return _mm_add_epi16(sp, dp);
    };
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i alpha = _mm_srli_epi32(s, 24);
        const __m128i clear = _mm_cmpeq_epi32(alpha, zero), opaque = _mm_cmpeq_epi32(alpha, full);
        if (_mm_movemask_epi8(clear) == 0xFFFF) continue;
        const __m128i mixed = _mm_packus_epi16(half(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero)),
                                               half(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero)));
        const __m128i out = _mm_or_si128(_mm_or_si128(_mm_and_si128(clear, d), _mm_and_si128(opaque, s)),
                                         _mm_andnot_si128(_mm_or_si128(clear, opaque), mixed));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
    }
#endif
    for (; i < n; ++i) dst[i] = blendPixel(src[i], dst[i]);
}

// Blits a pattern of every alpha and many colours through SDL onto a surface of the screen's format, and
// compares its bytes with blendRow's.
bool sameAsSDL(uint32_t format) {
    constexpr int w = 256, h = 24;
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format);
    bool same = src && dst && !SDL_MUSTLOCK(src) && !SDL_MUSTLOCK(dst) && dst->format->BytesPerPixel == 4;
    if (same) {
        uint32_t seed = 12345;
        auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
        std::vector<uint32_t> s(static_cast<size_t>(w) * h), d(s.size());
        for (size_t i = 0; i < s.size(); ++i) {
            s[i] = (next() & 0x00FFFFFFu) | static_cast<uint32_t>(i % 256) << 24;
            d[i] = next();
        }
        for (int y = 0; y < h; ++y) {
            std::memcpy(static_cast<uint8_t*>(src->pixels) + y * src->pitch, s.data() + y * w, 4 * w);
            std::memcpy(static_cast<uint8_t*>(dst->pixels) + y * dst->pitch, d.data() + y * w, 4 * w);
        }
        SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
        same = SDL_BlitSurface(src, nullptr, dst, nullptr) == 0;
        for (int y = 0; y < h && same; ++y) {
            blendRow(s.data() + y * w, d.data() + y * w, w);
            same = std::memcmp(static_cast<uint8_t*>(dst->pixels) + y * dst->pitch, d.data() + y * w,
                               4 * w) == 0;
        }
    }
    if (src) SDL_FreeSurface(src);
    if (dst) SDL_FreeSurface(dst);
    return same;
}

}  // namespace

namespace detail {

bool screenBlendsExact(SDL_Surface* screen) {
    if (!g_allowed || !screen) return false;
    if (g_checkedGeneration != rendererGeneration() || g_checkedFormat != screen->format->format) {
        g_checkedGeneration = rendererGeneration();
        g_checkedFormat = screen->format->format;
        g_exact = sameAsSDL(g_checkedFormat);
    }
    return g_exact;
}

void blendRowOntoScreen(const uint32_t* src, uint32_t* dst, int n) {
    blendRow(src, dst, n);
    ++g_drawn;
}

bool blendOntoScreen(SDL_Texture* tex, const RectI& src, int x, int y) {
    SDL_Renderer* r = renderer();
    if (!tex || !r || !g_allowed) return false;
    SDL_Surface* screen = screenSurface(r);
    if (!screen) return false;
    SDL_BlendMode blend;
    Uint8 cr = 0, cg = 0, cb = 0, ca = 0;
    if (SDL_GetTextureBlendMode(tex, &blend) != 0 || blend != SDL_BLENDMODE_BLEND ||
        SDL_GetTextureColorMod(tex, &cr, &cg, &cb) != 0 || SDL_GetTextureAlphaMod(tex, &ca) != 0 ||
        (cr & cg & cb & ca) != 255)
        return false;
    if (!screenBlendsExact(screen)) return false;
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + src.w, screen->w), y1 = std::min(y + src.h, screen->h);
    if (x0 >= x1 || y0 >= y1) return true;
    void* p = nullptr;
    int pitch = 0;
    // The software renderer's lock hands out the texture's own pixels, so they can be read.
    if (SDL_LockTexture(tex, nullptr, &p, &pitch) != 0) return false;
    SDL_RenderFlush(r);  // whatever SDL still holds queued goes first
    for (int row = y0; row < y1; ++row) {
        const auto* s = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(p) +
                                                          static_cast<size_t>(src.y + row - y) * pitch) +
                        src.x + (x0 - x);
        auto* d = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(screen->pixels) +
                                              static_cast<size_t>(row) * screen->pitch) +
                  x0;
        blendRow(s, d, x1 - x0);
    }
    SDL_UnlockTexture(tex);
    ++g_drawn;
    return true;
}

void allowScreenBlends(bool on) {
    g_allowed = on;
}

uint64_t screenBlendsDrawn() {
    return g_drawn;
}

}  // namespace detail
}  // namespace engine
