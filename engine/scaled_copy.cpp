// Copies of textures at the size they are drawn, tint baked in, for SDL's software renderer. Its scaled
// and tinted blits run generic per-pixel code; an unscaled, untinted ARGB8888 blit onto the RGB888 window
// takes its fast path, a fully opaque band can be copied without blending and a transparent one skipped.
// Sampling is SDL's own (the centre of each destination pixel), so the pixels drawn stay the same.
// A texture drawn at its own size and untinted is drawn in the same bands straight from its own rows.
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "engine/internal.h"

namespace engine {

struct ScaledCopy {
    SDL_Texture* tex = nullptr;  // w x h, ARGB8888, streaming
    uint64_t generation = 0;
    SDL_Texture* source = nullptr;
    RectI src;
    int w = 0, h = 0;
    uint32_t mod = 0;
    uint64_t lastUse = 0;
    bool built = false;
    int origin = 0;                    // the source's origin it was built from
    int dirtyFirst = 0, dirtyEnd = 0;  // source rows (from the picture's top) to copy again
    std::vector<InkRow> ink;           // per row
    std::vector<int> xmap, ymap;
    struct Run {
        int dst, src, len;
    };
    std::vector<Run> runs;  // stretches of xmap that step one source pixel at a time
    ~ScaledCopy() {
        if (tex && generation == detail::rendererGeneration()) SDL_DestroyTexture(tex);
    }
};

ScaledCopies::ScaledCopies() = default;
ScaledCopies::~ScaledCopies() = default;

void ScaledCopies::clear() {
    list.clear();
    sourceInk.clear();
    inkDirtyFirst = inkDirtyEnd = 0;
}

namespace {
void widen(int& first, int& end, int f, int e) {
    if (f >= e) return;
    if (first >= end) {
        first = f;
        end = e;
    } else {
        first = std::min(first, f);
        end = std::max(end, e);
    }
}
}  // namespace

void ScaledCopies::touchStoredRows(int first, int end, int height) {
    if (first >= end) return;
    widen(inkDirtyFirst, inkDirtyEnd, first, end);
    // Copies sample rows counted from the picture's top.
    int top = first - origin;
    if (top < 0) top += height;
    int topEnd = top + (end - first);
    if (topEnd > height) top = 0, topEnd = height;  // wrapped round: all of them
    for (auto& c : list) widen(c->dirtyFirst, c->dirtyEnd, top, topEnd);
}

void ScaledCopies::setOrigin(int storedTop) {
    origin = storedTop;
}

namespace {

uint64_t g_useClock = 0;
constexpr size_t kMaxCopies = 12;  // per source; a sheet of icons needs one per icon shown
constexpr int kMaxSide = 4096;

// SDL's nearest-neighbour sampling: 16.16 steps starting half a step in.
void sampleMap(int srcLen, int dstLen, int offset, std::vector<int>& map) {
    map.resize(static_cast<size_t>(dstLen));
    const Uint32 inc = (static_cast<Uint32>(srcLen) << 16) / static_cast<Uint32>(dstLen);
    Uint32 pos = inc / 2;
    for (int i = 0; i < dstLen; ++i, pos += inc)
        map[static_cast<size_t>(i)] = offset + static_cast<int>(pos >> 16);
}

// Vectorised even at -O2: these loops run over whole screens.
#if defined(__GNUC__) && !defined(__clang__)
#define VOMBLE_VECTORISE __attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic")))
#else
#define VOMBLE_VECTORISE
#endif

VOMBLE_VECTORISE uint32_t alphaAnd(const uint32_t* __restrict d, int n) {
    uint32_t all = 0xFFFFFFFFu;
    for (int i = 0; i < n; ++i) all &= d[i];
    return all >> 24;
}

VOMBLE_VECTORISE bool allEqual(const uint32_t* __restrict d, int n, uint32_t v) {
    uint32_t diff = 0;
    for (int i = 0; i < n; ++i) diff |= d[i] ^ v;
    return diff == 0;
}

// Where a row has ink, whether all of it is opaque, and whether it is one colour.
VOMBLE_VECTORISE InkRow classifyRow(const uint32_t* __restrict d, int n) {
    uint32_t all = 0xFFFFFFFFu, any = 0;
    for (int i = 0; i < n; ++i) {
        all &= d[i];
        any |= d[i];
    }
    if ((any >> 24) == 0) return {};
    if ((all >> 24) == 0xFF) return {InkRow::Opaque, 0, n};
    int from = 0, to = n;
    while ((d[from] >> 24) == 0) ++from;
    while ((d[to - 1] >> 24) == 0) --to;
    if (alphaAnd(d + from, to - from) == 0xFF) return {InkRow::Opaque, from, to};
    InkRow r{InkRow::Blended, from, to};
    if (allEqual(d + from, to - from, d[from])) r.solid = true, r.colour = d[from];
    return r;
}

// ---- bands ----

struct Band {
    int row, rows;  // stored rows of the texture
    int screenRow;  // where the first one is drawn
    InkRow ink;
};

// A band is drawn by one blit; merging two neighbours into one blended band pays when the blit it saves
// costs more than blending the pixels the merge adds. Costs in tenths of a nanosecond, measured on SDL's
// software renderer (2.26, x86-64): a blit's setup, a copied pixel, a blended pixel (0.7 transparent to
// 2.7 half-transparent).
// A solid band costs about what a copy does (blendSolid).
constexpr long kBlitCost = 600, kCopyCost = 5, kBlendCost = 15, kSolidCost = 5;

long bandCost(const Band& b) {
    const long area = static_cast<long>(b.rows) * (b.ink.to - b.ink.from);
    return kBlitCost + area * (b.ink.kind == InkRow::Opaque ? kCopyCost
                               : b.ink.solid                ? kSolidCost
                                                            : kBlendCost);
}

// Adds stored rows [first, end) of ink, cut to columns [x0, x1), drawn from screen row `screenRow` on, in
// bands of one kind and span; transparent rows are left out.
void addBands(const InkRow* ink, int first, int end, int x0, int x1, int screenRow, std::vector<Band>& out) {
    for (int j = first; j < end; ++j) {
        InkRow r = ink[j];
        r.from = std::max(r.from, x0);
        r.to = std::min(r.to, x1);
        if (r.kind == InkRow::Empty || r.from >= r.to) continue;
        const int at = screenRow + (j - first);
        if (!out.empty()) {
            Band& last = out.back();
            if (last.row + last.rows == j && last.screenRow + last.rows == at) {
                if (last.ink.sameBand(r)) {
                    ++last.rows;
                    continue;
                }
                const Band next{j, 1, at, r};
                const Band merged{
                    last.row,
                    last.rows + 1,
                    last.screenRow,
                    {InkRow::Blended, std::min(last.ink.from, r.from), std::max(last.ink.to, r.to)}};
                if (bandCost(merged) < bandCost(last) + bandCost(next)) {
                    last = merged;
                    continue;
                }
            }
        }
        out.push_back({j, 1, at, r});
    }
}

// The rectangle of the screen that the bands' first run of opaque rows, column col0 drawn at screen
// column x, paints opaquely (the columns all of its rows share), or an empty one.
RectI opaqueCover(const std::vector<Band>& bands, int col0, int x) {
    RectI cover;
    int from = 0, to = 0, bottom = 0;
    for (const Band& b : bands) {
        if (b.ink.kind != InkRow::Opaque) {
            if (cover.h > 0) break;
            continue;
        }
        if (cover.h > 0 && b.screenRow != bottom) break;
        from = cover.h > 0 ? std::max(from, b.ink.from) : b.ink.from;
        to = cover.h > 0 ? std::min(to, b.ink.to) : b.ink.to;
        if (from >= to) break;
        if (cover.h == 0) cover.y = b.screenRow;
        bottom = b.screenRow + b.rows;
        cover = RectI{x + from - col0, cover.y, to - from, bottom - cover.y};
    }
    return cover;
}

void drawBands(SDL_Texture* tex, const std::vector<Band>& bands, int col0, int x) {
    SDL_Renderer* r = detail::renderer();
    detail::clearIfPending(opaqueCover(bands, col0, x));
    for (const Band& b : bands) {
        SDL_SetTextureBlendMode(tex, b.ink.kind == InkRow::Opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        const SDL_Rect s{b.ink.from, b.row, b.ink.to - b.ink.from, b.rows};
        const SDL_Rect d{x + b.ink.from - col0, b.screenRow, s.w, s.h};
        if (b.ink.solid && detail::blendSolid(tex, b.ink.colour, RectI{d.x, d.y, d.w, d.h})) continue;
        if (b.ink.kind == InkRow::Blended &&
            detail::blendOntoScreen(tex, RectI{s.x, s.y, s.w, s.h}, d.x, d.y))
            continue;
        SDL_RenderCopy(r, tex, &s, &d);
    }
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
}

// Classifies the stale stored rows of the source, whose pixels p (pitch bytes a row) are locked.
void refreshSourceInk(ScaledCopies& copies, const void* p, int pitch, int texW, int texH) {
    if (copies.sourceInk.size() != static_cast<size_t>(texH)) {
        copies.sourceInk.assign(static_cast<size_t>(texH), InkRow{});
        copies.inkDirtyFirst = 0;
        copies.inkDirtyEnd = texH;
    }
    const int end = std::min(copies.inkDirtyEnd, texH);
    for (int y = std::max(copies.inkDirtyFirst, 0); y < end; ++y)
        copies.sourceInk[static_cast<size_t>(y)] =
            classifyRow(reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(p) +
                                                          static_cast<size_t>(y) * pitch),
                        texW);
    copies.inkDirtyFirst = copies.inkDirtyEnd = 0;
}

bool sourceInkStale(const ScaledCopies& copies, int texH) {
    return copies.sourceInk.size() != static_cast<size_t>(texH) || copies.inkDirtyFirst < copies.inkDirtyEnd;
}

std::vector<Band> g_bands;  // reused: drawing makes no allocation

void makeRuns(const std::vector<int>& xmap, std::vector<ScaledCopy::Run>& runs) {
    runs.clear();
    const int w = static_cast<int>(xmap.size());
    for (int i = 0; i < w;) {
        int n = 1;
        while (i + n < w && xmap[static_cast<size_t>(i + n)] == xmap[static_cast<size_t>(i)] + n) ++n;
        runs.push_back({i, xmap[static_cast<size_t>(i)], n});
        i += n;
    }
}

// SDL's modulation: each channel times its factor, divided by 255.
inline uint32_t tinted(uint32_t v, uint32_t mod) {
    const uint32_t a = (v >> 24) * (mod & 255) / 255, r = ((v >> 16) & 255) * (mod >> 24) / 255,
                   g = ((v >> 8) & 255) * ((mod >> 16) & 255) / 255, b = (v & 255) * ((mod >> 8) & 255) / 255;
    return a << 24 | r << 16 | g << 8 | b;
}

uint32_t packMod(const uint8_t m[4]) {
    return static_cast<uint32_t>(m[0]) << 24 | static_cast<uint32_t>(m[1]) << 16 |
           static_cast<uint32_t>(m[2]) << 8 | m[3];
}

// Brings destination rows whose source row lies in [first, end) over again; false on an SDL failure.
bool rebuild(ScaledCopies& copies, ScaledCopy& c, int first, int end, int texW, int texH) {
    int j0 = 0;
    while (j0 < c.h && c.ymap[static_cast<size_t>(j0)] < first) ++j0;
    int j1 = j0;
    while (j1 < c.h && c.ymap[static_cast<size_t>(j1)] < end) ++j1;
    if (j0 >= j1) return true;
    void* sp = nullptr;
    int spitch = 0;
    // The software renderer's lock hands out the texture's own pixels, so they can be read.
    if (SDL_LockTexture(c.source, nullptr, &sp, &spitch) != 0) return false;
    refreshSourceInk(copies, sp, spitch, texW, texH);
    void* dp = nullptr;
    int dpitch = 0;
    SDL_Rect rows{0, j0, c.w, j1 - j0};
    if (SDL_LockTexture(c.tex, &rows, &dp, &dpitch) != 0) {
        SDL_UnlockTexture(c.source);
        return false;
    }
    const bool tint = c.mod != 0xFFFFFFFFu;
    const int* xmap = c.xmap.data();
    for (int j = j0; j < j1; ++j) {
        int stored = c.ymap[static_cast<size_t>(j)] + c.origin;
        if (stored >= texH) stored -= texH;
        auto* d =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(dp) + static_cast<size_t>(j - j0) * dpitch);
        InkRow& ink = c.ink[static_cast<size_t>(j)];
        // A row that stays empty: scrolled pictures bring many of them.
        if (ink.kind == InkRow::Empty && copies.sourceInk[static_cast<size_t>(stored)].kind == InkRow::Empty)
            continue;
        if (j > j0 && c.ymap[static_cast<size_t>(j)] == c.ymap[static_cast<size_t>(j - 1)]) {
            // Enlarged: the same source row again.
            std::memcpy(d, reinterpret_cast<const uint8_t*>(d) - dpitch, static_cast<size_t>(c.w) * 4);
            ink = c.ink[static_cast<size_t>(j - 1)];
            continue;
        }
        if (copies.sourceInk[static_cast<size_t>(stored)].kind == InkRow::Empty) {
            std::memset(d, 0, static_cast<size_t>(c.w) * 4);
            ink = InkRow{};
            continue;
        }
        const auto* s = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(sp) +
                                                          static_cast<size_t>(stored) * spitch);
        if (!tint) {
            for (const ScaledCopy::Run& run : c.runs)
                std::memcpy(d + run.dst, s + run.src, static_cast<size_t>(run.len) * 4);
        } else {
            for (int i = 0; i < c.w; ++i) d[i] = tinted(s[xmap[i]], c.mod);
        }
        ink = classifyRow(d, c.w);
    }
    SDL_UnlockTexture(c.tex);
    SDL_UnlockTexture(c.source);
    return true;
}

// ---- large pictures straight onto the screen ----

// A copy at the drawn size costs as much memory as the part of the screen it covers (10 MB for a whole
// 1080 x 2400 screen, one for each canvas and backdrop a game shows). A picture enlarged over an eighth of
// the screen or more is therefore sampled row by row straight onto the screen, with the copy's own sampling,
// tint and blend, where the screen's format and SDL's blend allow it to give the same bytes. One made
// smaller keeps its copy, smaller than itself and quicker to draw than sampling it again every frame.

struct DirectScratch {
    std::vector<int> xmap, ymap;
    std::vector<ScaledCopy::Run> runs;
    std::vector<uint32_t> row;
};
DirectScratch g_direct;  // reused: drawing makes no allocation once it has grown

VOMBLE_VECTORISE void gather(const uint32_t* __restrict s, const int* __restrict map, uint32_t* __restrict d,
                             int lo, int hi) {
    for (int i = lo; i < hi; ++i) d[i] = s[map[i]];
}

// The destination columns [lo, hi) whose samples fall in source columns [from, to) (the map rises).
void columnsOf(const std::vector<int>& xmap, int from, int to, int& lo, int& hi) {
    lo = static_cast<int>(std::lower_bound(xmap.begin(), xmap.end(), from) - xmap.begin());
    hi = static_cast<int>(std::lower_bound(xmap.begin(), xmap.end(), to) - xmap.begin());
}

bool drawDirect(ScaledCopies& copies, SDL_Texture* tex, const RectI& src, const RectI& dst, uint32_t mod) {
    SDL_Renderer* r = detail::renderer();
    SDL_Surface* screen = detail::screenSurface(r);
    // The screen keeps red, green and blue where the picture has them and no alpha of its own, so that an
    // opaque pixel copied shows as SDL's copy of it shows.
    if (!screen || screen->format->Amask != 0 || screen->format->Rmask != 0x00FF0000u ||
        screen->format->Gmask != 0x0000FF00u || screen->format->Bmask != 0x000000FFu ||
        !detail::screenBlendsExact(screen))
        return false;
    int texW = 0, texH = 0;
    if (SDL_QueryTexture(tex, nullptr, nullptr, &texW, &texH) != 0) return false;
    if (src.x < 0 || src.y < 0 || src.x + src.w > texW || src.y + src.h > texH) return false;
    const int W = screen->w, H = screen->h;
    const int j0 = std::max(0, -dst.y), j1 = std::min(dst.h, H - dst.y);
    const int i0 = std::max(0, -dst.x), i1 = std::min(dst.w, W - dst.x);
    void* p = nullptr;
    int pitch = 0;
    // The software renderer's lock hands out the texture's own pixels, so they can be read.
    if (SDL_LockTexture(tex, nullptr, &p, &pitch) != 0) return false;
    if (sourceInkStale(copies, texH)) refreshSourceInk(copies, p, pitch, texW, texH);
    DirectScratch& k = g_direct;
    sampleMap(src.w, dst.w, src.x, k.xmap);
    sampleMap(src.h, dst.h, src.y, k.ymap);
    const bool tint = mod != 0xFFFFFFFFu;
    makeRuns(k.xmap, k.runs);
    // Long runs (a picture made a little smaller) go by memcpy, short ones (enlarged) pixel by pixel.
    const bool byRuns = k.runs.size() * 8 <= k.xmap.size();
    k.row.resize(static_cast<size_t>(dst.w));
    const auto storedRow = [&](int j) {
        const int stored = k.ymap[static_cast<size_t>(j)] + copies.origin;
        return stored >= texH ? stored - texH : stored;
    };
    const bool opaqueTint = (mod & 255) == 255;
    // Whether every screen pixel gets an opaque one: then the frame's clear may be left out.
    bool covers = dst.y + j0 == 0 && dst.y + j1 == H && dst.x + i0 == 0 && dst.x + i1 == W && opaqueTint;
    for (int j = j0; covers && j < j1; ++j) {
        const InkRow& ink = copies.sourceInk[static_cast<size_t>(storedRow(j))];
        int lo = 0, hi = 0;
        columnsOf(k.xmap, ink.from, ink.to, lo, hi);
        covers = ink.kind == InkRow::Opaque && lo <= i0 && hi >= i1;
    }
    detail::clearIfPending(covers);
    SDL_RenderFlush(r);  // whatever SDL still holds queued goes first
    // Source row `stored`, columns [lo, hi) of the drawn size, sampled into d.
    const auto sample = [&](int stored, uint32_t* d, int lo, int hi) {
        const auto* s = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(p) +
                                                          static_cast<size_t>(stored) * pitch);
        if (!tint && byRuns) {
            for (const ScaledCopy::Run& run : k.runs) {
                const int a = std::max(run.dst, lo), b = std::min(run.dst + run.len, hi);
                if (a < b) std::memcpy(d + a, s + run.src + (a - run.dst), static_cast<size_t>(b - a) * 4);
            }
        } else if (!tint) {
            gather(s, k.xmap.data(), d, lo, hi);
        } else {
            for (int i = lo; i < hi; ++i) d[i] = tinted(s[k.xmap[static_cast<size_t>(i)]], mod);
        }
    };
    // What k.row holds (blended rows), and the last opaque row drawn, which an enlarged picture repeats.
    int sampled = -1, sampledLo = 0, sampledHi = 0;
    int copied = -1, copiedLo = 0, copiedHi = 0;
    const uint32_t* copiedRow = nullptr;
    for (int j = j0; j < j1; ++j) {
        const int stored = storedRow(j);
        const InkRow& ink = copies.sourceInk[static_cast<size_t>(stored)];
        if (ink.kind == InkRow::Empty) continue;
        int lo = 0, hi = 0;
        columnsOf(k.xmap, ink.from, ink.to, lo, hi);
        lo = std::max(lo, i0);
        hi = std::min(hi, i1);
        if (lo >= hi) continue;
        auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(screen->pixels) +
                                                static_cast<size_t>(dst.y + j) * screen->pitch) +
                    dst.x;
        if (ink.kind == InkRow::Opaque && opaqueTint) {
            // Sampled straight into the screen, or repeated from the row above.
            if (stored == copied && lo == copiedLo && hi == copiedHi)
                std::memcpy(out + lo, copiedRow + lo, static_cast<size_t>(hi - lo) * 4);
            else
                sample(stored, out, lo, hi);
            copied = stored;
            copiedLo = lo;
            copiedHi = hi;
            copiedRow = out;
            continue;
        }
        copied = -1;
        if (stored != sampled || lo < sampledLo || hi > sampledHi) {
            sample(stored, k.row.data(), lo, hi);
            sampled = stored;
            sampledLo = lo;
            sampledHi = hi;
        }
        detail::blendRowOntoScreen(k.row.data() + lo, out + lo, hi - lo);
    }
    SDL_UnlockTexture(tex);
    return true;
}

}  // namespace

namespace detail {

bool drawnWithoutCopy(const RectI& src, const RectI& dst) {
    const long screen = static_cast<long>(screenWidth()) * screenHeight(),
               area = static_cast<long>(dst.w) * dst.h;
    return area > static_cast<long>(src.w) * src.h && area * 8 >= screen;
}

ScaledCopy* preparedCopy(ScaledCopies& copies, SDL_Texture* tex, const RectI& src, const RectI& dst,
                         const uint8_t mod[4]) {
    SDL_Renderer* r = renderer();
    if (!tex || !r || !softwareUnitScale()) return nullptr;
    if (dst.w <= 0 || dst.h <= 0 || src.w <= 0 || src.h <= 0 || dst.w > kMaxSide || dst.h > kMaxSide)
        return nullptr;
    const uint32_t key = packMod(mod);
    const uint64_t gen = rendererGeneration();
    ScaledCopy* c = nullptr;
    for (auto& e : copies.list)
        if (e->source == tex && e->generation == gen && e->w == dst.w && e->h == dst.h && e->mod == key &&
            e->src.x == src.x && e->src.y == src.y && e->src.w == src.w && e->src.h == src.h)
            c = e.get();
    if (!c) {
        if (copies.list.size() < kMaxCopies) {
            copies.list.push_back(std::make_unique<ScaledCopy>());
            c = copies.list.back().get();
        } else {
            // The least recently drawn one goes; its SDL texture stays when the size is the same.
            c = std::min_element(copies.list.begin(), copies.list.end(), [](const auto& a, const auto& b) {
                    return a->lastUse < b->lastUse;
                })->get();
        }
        if (c->tex && (c->generation != gen || c->w != dst.w || c->h != dst.h)) {
            if (c->generation == gen) SDL_DestroyTexture(c->tex);
            c->tex = nullptr;
        }
        c->source = tex;
        c->src = src;
        c->w = dst.w;
        c->h = dst.h;
        c->mod = key;
        c->built = false;
        sampleMap(src.w, dst.w, src.x, c->xmap);
        sampleMap(src.h, dst.h, src.y, c->ymap);
        makeRuns(c->xmap, c->runs);
        // Unknown until built: a reused SDL texture still holds another picture.
        c->ink.assign(static_cast<size_t>(dst.h), InkRow{InkRow::Blended, 0, dst.w});
    }
    if (!c->tex) {
        c->tex = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, dst.w, dst.h);
        c->generation = gen;
        c->built = false;
        if (!c->tex) return nullptr;
    }
    int texW = 0, texH = 0;
    if (SDL_QueryTexture(tex, nullptr, nullptr, &texW, &texH) != 0) return nullptr;
    if (src.x < 0 || src.y < 0 || src.x + src.w > texW || src.y + src.h > texH) return nullptr;
    if (c->origin != copies.origin) {
        c->origin = copies.origin;
        c->built = false;
    }
    if (!c->built) {
        c->dirtyFirst = src.y;
        c->dirtyEnd = src.y + src.h;
    }
    if (c->dirtyFirst < c->dirtyEnd) {
        if (!rebuild(copies, *c, c->dirtyFirst, c->dirtyEnd, texW, texH)) return nullptr;
        c->dirtyFirst = c->dirtyEnd = 0;
        c->built = true;
    }
    c->lastUse = ++g_useClock;

    return c;
}

SDL_Texture* scaledCopyTexture(ScaledCopies& copies, SDL_Texture* tex, const RectI& src, const RectI& dst,
                               const uint8_t mod[4]) {
    ScaledCopy* c = preparedCopy(copies, tex, src, dst, mod);
    if (!c) return nullptr;
    SDL_SetTextureBlendMode(c->tex, SDL_BLENDMODE_BLEND);
    return c->tex;
}

bool drawScaledCopy(ScaledCopies& copies, SDL_Texture* tex, const RectI& src, const RectI& dst,
                    const uint8_t mod[4]) {
    if (tex && renderer() && softwareUnitScale() && dst.w > 0 && dst.h > 0 && src.w > 0 && src.h > 0 &&
        drawnWithoutCopy(src, dst) && drawDirect(copies, tex, src, dst, packMod(mod)))
        return true;
    ScaledCopy* c = preparedCopy(copies, tex, src, dst, mod);
    if (!c) return false;
    // Bands of rows of one kind: transparent ones are skipped, opaque ones copied without blending.
    const int first = std::max(0, -dst.y), end = std::min(dst.h, screenHeight() - dst.y);
    if (first >= end) return true;
    g_bands.clear();
    addBands(c->ink.data(), first, end, 0, dst.w, dst.y + first, g_bands);
    drawBands(c->tex, g_bands, 0, dst.x);
    return true;
}

bool drawUnscaled(ScaledCopies& copies, SDL_Texture* tex, const RectI& src, int dstX, int dstY) {
    if (!tex || !renderer() || !softwareUnitScale() || src.w <= 0 || src.h <= 0) return false;
    int texW = 0, texH = 0;
    if (SDL_QueryTexture(tex, nullptr, nullptr, &texW, &texH) != 0) return false;
    if (src.x < 0 || src.y < 0 || src.x + src.w > texW || src.y + src.h > texH) return false;
    if (sourceInkStale(copies, texH)) {
        void* p = nullptr;
        int pitch = 0;
        // The software renderer's lock hands out the texture's own pixels, so they can be read.
        if (SDL_LockTexture(tex, nullptr, &p, &pitch) != 0) return false;
        refreshSourceInk(copies, p, pitch, texW, texH);
        SDL_UnlockTexture(tex);
    }
    // The rows on the screen, counted from the picture's top; stored from the origin on, round the end.
    const int first = src.y + std::max(0, -dstY), end = src.y + std::min(src.h, screenHeight() - dstY);
    if (first >= end) return true;
    g_bands.clear();
    int stored = first + copies.origin;
    if (stored >= texH) stored -= texH;
    const int straight = std::min(end - first, texH - stored);
    addBands(copies.sourceInk.data(), stored, stored + straight, src.x, src.x + src.w, dstY + first - src.y,
             g_bands);
    if (straight < end - first)
        addBands(copies.sourceInk.data(), 0, end - first - straight, src.x, src.x + src.w,
                 dstY + first - src.y + straight, g_bands);
    drawBands(tex, g_bands, src.x, dstX);
    return true;
}

// A full canvas row by row every frame is common.
VOMBLE_VECTORISE bool convertRow(const Pixel* __restrict src, uint32_t* __restrict dst, int n) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(src);
    uint32_t diff = 0;
    for (int i = 0; i < n; ++i) {
        uint32_t v;
        std::memcpy(&v, bytes + 4 * static_cast<size_t>(i), 4);
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
        // Bytes R G B A read as a little-endian word: swap R and B to get A R G B.
        const uint32_t argb = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
#else
        const uint32_t argb = (v >> 8) | (v << 24);
#endif
        diff |= dst[i] ^ argb;
        dst[i] = argb;
    }
    return diff != 0;
}

}  // namespace detail
}  // namespace engine
