// Draws the scene with SDL's 2D renderer: sprites, text meshes and line renderers, back to front.
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "engine/internal.h"
#include "engine/platform.h"
#include "engine/scene.h"

namespace engine {

namespace {
SDL_Renderer* g_renderer = nullptr;
uint64_t g_generation = 1;
int g_customBlend = -1;   // -1 unknown, 0 no, 1 premultiplied blend mode supported
bool g_software = false;  // SDL's software renderer
bool g_clearPending = false;

Uint8 channel(float v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f));
}

struct View {
    float w, h, ppu;  // screen size, pixels per scene unit
    float px(float x) const { return w * 0.5f + x * ppu; }
    float py(float y) const { return h * 0.5f - y * ppu; }
};

View currentView() {
    View v;
    v.w = static_cast<float>(detail::screenWidth());
    v.h = static_cast<float>(detail::screenHeight());
    const float ortho = Scene::get().mainCamera().orthographicSize;
    v.ppu = ortho > 0 ? v.h / (2.f * ortho) : 100.f;
    return v;
}

void applyColor(SDL_Texture* tex, const Color& c) {
    SDL_SetTextureColorMod(tex, channel(c.r), channel(c.g), channel(c.b));
    SDL_SetTextureAlphaMod(tex, channel(c.a));
}

bool offscreen(const SDL_FRect& d, const View& v) {
    return d.x >= v.w || d.y >= v.h || d.x + d.w <= 0 || d.y + d.h <= 0;
}

// An unrotated draw on SDL's software renderer goes in bands of rows: at its own size and untinted
// straight from the texture, otherwise through a copy at the drawn size with the tint baked in. The
// integer rectangle is the one SDL itself would use (truncated).
bool copyDraw(ScaledCopies& copies, SDL_Texture* tex, const SDL_Rect& src, const SDL_FRect& dst,
              const Color& c) {
    if (!g_software) return false;
    const RectI d{static_cast<int>(dst.x), static_cast<int>(dst.y), static_cast<int>(dst.w),
                  static_cast<int>(dst.h)};
    const uint8_t mod[4] = {channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
    const bool tinted = mod[0] != 255 || mod[1] != 255 || mod[2] != 255 || mod[3] != 255;
    const RectI s{src.x, src.y, src.w, src.h};
    if (!tinted && d.w == src.w && d.h == src.h) return detail::drawUnscaled(copies, tex, s, d.x, d.y);
    return detail::drawScaledCopy(copies, tex, s, d, mod);
}
// The copy a copyDraw of the same arguments will draw from, made without drawing.
void prepareCopy(ScaledCopies& copies, SDL_Texture* tex, const SDL_Rect& src, const SDL_FRect& dst,
                 const Color& c) {
    if (!g_software) return;
    const RectI d{static_cast<int>(dst.x), static_cast<int>(dst.y), static_cast<int>(dst.w),
                  static_cast<int>(dst.h)};
    const uint8_t mod[4] = {channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
    const bool tinted = mod[0] != 255 || mod[1] != 255 || mod[2] != 255 || mod[3] != 255;
    if ((tinted || d.w != src.w || d.h != src.h) &&
        !detail::drawnWithoutCopy(RectI{src.x, src.y, src.w, src.h}, d))
        detail::scaledCopyTexture(copies, tex, RectI{src.x, src.y, src.w, src.h}, d, mod);
}
// Rectangle src (rows from the picture's top) of a texture whose rows are stored from row `origin` on,
// round the end, drawn into dst rotated by `angle` degrees clockwise about dst's centre and flipped: a
// scrolled texture goes in two pieces, each placed where its rows fall in the whole.
void copyStored(SDL_Texture* tex, const SDL_Rect& src, const SDL_FRect& dst, int origin, int texH,
                double angle, int flip) {
    const auto f = static_cast<SDL_RendererFlip>(flip);
    int stored = src.y + origin;
    if (stored >= texH) stored -= texH;
    const int straight = std::min(src.h, texH - stored);
    if (origin == 0 || straight == src.h) {
        const SDL_Rect s{src.x, stored, src.w, src.h};
        if (angle == 0 && flip == SDL_FLIP_NONE) {
            SDL_RenderCopyF(g_renderer, tex, &s, &dst);
        } else {
            SDL_RenderCopyExF(g_renderer, tex, &s, &dst, angle, nullptr, f);
        }
        return;
    }
    const float perRow = dst.h / static_cast<float>(src.h);
    const int offsets[2] = {0, straight}, rows[2] = {straight, src.h - straight}, from[2] = {stored, 0};
    for (int i = 0; i < 2; ++i) {
        const int above = (flip & SDL_FLIP_VERTICAL) ? src.h - offsets[i] - rows[i] : offsets[i];
        const SDL_Rect s{src.x, from[i], src.w, rows[i]};
        const SDL_FRect d{dst.x, dst.y + above * perRow, dst.w, rows[i] * perRow};
        const SDL_FPoint centre{dst.w * 0.5f, dst.h * 0.5f - above * perRow};
        SDL_RenderCopyExF(g_renderer, tex, &s, &d, angle, &centre, f);
    }
}

// The copy at the drawn size and tint, for SDL to rotate or flip.
SDL_Texture* copyFor(ScaledCopies& copies, SDL_Texture* tex, const SDL_Rect& src, const SDL_FRect& dst,
                     const Color& c) {
    const RectI d{static_cast<int>(dst.x), static_cast<int>(dst.y), static_cast<int>(dst.w),
                  static_cast<int>(dst.h)};
    const uint8_t mod[4] = {channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
    return detail::scaledCopyTexture(copies, tex, RectI{src.x, src.y, src.w, src.h}, d, mod);
}
}  // namespace

// Friend of TextMesh: decides when the glyph texture must be rendered again.
class Renderer {
  public:
    static void sprite(const SceneObject& o, const View& v);
    // draw false: only what its first draw would make, the glyph texture and the copy drawn from.
    static void text(const SceneObject& o, const View& v, bool draw = true);
    // Brings the glyph texture up to date for the object as it stands, drawn or not.
    static void prepareText(const SceneObject& o, const View& v);
    static bool wantsAhead(const TextMesh& tm) { return tm.ahead_; }
    static void doneAhead(TextMesh& tm) { tm.ahead_ = false; }
    static void line(const SceneObject& o, const View& v);
};

void Renderer::sprite(const SceneObject& o, const View& v) {
    const SpriteRenderer& sr = *o.spriteRenderer();
    if (!sr.sprite || !sr.sprite->texture || sr.color.a <= 0.f) return;
    const Sprite& sp = *sr.sprite;
    Texture& t = *sp.texture;
    if (sp.rect.w <= 0 || sp.rect.h <= 0) return;
    SDL_Texture* tex = detail::textureFor(t);
    if (!tex) return;
    const Vec3 wp = o.worldPosition();
    const Vec2 ws = o.worldScale();
    const float ppt = v.ppu / (sp.pixelsPerUnit > 0 ? sp.pixelsPerUnit : 100.f);
    const float w = sp.rect.w * ppt * ws.x, h = sp.rect.h * ppt * ws.y;
    const float cx = v.px(wp.x), cy = v.py(wp.y);
    SDL_FRect dst{cx - std::fabs(w) * 0.5f, cy - std::fabs(h) * 0.5f, std::fabs(w), std::fabs(h)};
    const float rot = o.worldRotation();
    if (rot == 0.f && offscreen(dst, v)) return;
    // Texture rectangles count rows from the bottom; SDL counts from the top.
    SDL_Rect src{sp.rect.x, t.height() - sp.rect.y - sp.rect.h, sp.rect.w, sp.rect.h};
    int flip = SDL_FLIP_NONE;
    if (w < 0) flip |= SDL_FLIP_HORIZONTAL;
    if ((h < 0) != sr.flipY) flip |= SDL_FLIP_VERTICAL;
    if (rot == 0.f && flip == SDL_FLIP_NONE && copyDraw(t.gpu()->copies, tex, src, dst, sr.color)) return;
    detail::clearIfPending(false);
    const int origin = t.gpu()->origin;
    if (rot == 0.f && flip == SDL_FLIP_NONE) {
        applyColor(tex, sr.color);
        copyStored(tex, src, dst, origin, t.height(), 0, flip);
        return;
    }
    // Scene rotation is counterclockwise, SDL's is clockwise. SDL's software renderer scales and tints
    // before it rotates; a copy already at the size, tint baked in, spares it both.
    if (SDL_Texture* copy = g_software ? copyFor(t.gpu()->copies, tex, src, dst, sr.color) : nullptr) {
        SDL_SetTextureColorMod(copy, 255, 255, 255);
        SDL_SetTextureAlphaMod(copy, 255);
        SDL_RenderCopyExF(g_renderer, copy, nullptr, &dst, -rot, nullptr,
                          static_cast<SDL_RendererFlip>(flip));
        return;
    }
    applyColor(tex, sr.color);
    copyStored(tex, src, dst, origin, t.height(), -rot, flip);
}

// The room of a text in pixels of its glyph texture (before the object's scale), or 0 for no limit.
int textRoom(const TextMesh& tm, float cx, float rectW, float sx, const View& v) {
    float room = tm.maxWidth() > 0 ? tm.maxWidth() * v.ppu * sx : 0.f;
    const float m = tm.screenMargin() * v.ppu;
    if (m >= 0) {
        float onScreen = 0;
        if (tm.align() == TextAlign::Center && cx > m && cx < v.w - m)
            onScreen = 2 * std::min(cx - m, v.w - m - cx);
        const float x0 = cx - rectW * 0.5f, x1 = cx + rectW * 0.5f;
        if (tm.align() == TextAlign::Left && x0 >= 0 && x0 < v.w - m) onScreen = v.w - m - std::max(x0, m);
        if (tm.align() == TextAlign::Right && x1 > m && x1 <= v.w) onScreen = std::min(x1, v.w - m) - m;
        if (onScreen > 0) room = room > 0 ? std::min(room, onScreen) : onScreen;
    }
    return room > 0 ? std::max(1, static_cast<int>(room / std::max(sx, 1e-6f))) : 0;
}

void Renderer::prepareText(const SceneObject& o, const View& v) {
    TextMesh& tm = *o.textMesh();
    TextMesh::Cache& c = *tm.cache();
    const int pixels = std::max(1, static_cast<int>(std::lround(tm.fontSize() / 10.f * v.ppu)));
    const Vec3 wp = o.worldPosition();
    const Vec2 ws = o.worldScale();
    const float sx = std::fabs(ws.x);
    const float cx = v.px(wp.x);
    const float rectW = tm.rectWidth() * v.ppu * sx;
    // What is drawn: the text at its size, or made to fit its room.
    const int room = o.worldRotation() == 0.f ? textRoom(tm, cx, rectW, sx, v) : 0;
    const uint64_t layout = detail::textLayoutGeneration();
    if (tm.dirty_ || c.fitIn != tm.text() || c.fitInPixels != pixels || c.fitRoom != room ||
        c.fitLayout != layout) {
        c.fitIn = tm.text();
        c.fitInPixels = pixels;
        c.fitRoom = room;
        c.fitLayout = layout;
        c.fitText = tm.text();
        c.fitPixels = pixels;
        _TTF_Font* f = tm.font() ? detail::fontAt(*tm.font(), pixels) : nullptr;
        // No glyph is wider than about an em and a quarter, so a short text needs no measuring.
        const bool mayOverflow =
            room > 0 && f && static_cast<double>(tm.text().size()) * pixels * 1.25 > room;
        const int natural = mayOverflow ? detail::textWidthPixels(f, pixels, tm.text()) : 0;
        if (natural > room && tm.overflow() == TextOverflow::Ellipsis) {
            c.fitText = detail::cutWithEllipsis(f, pixels, tm.text(), room);
        } else if (natural > room) {
            int p = std::max(1, pixels * room / natural);
            while (p > 1 && detail::textWidthPixels(detail::fontAt(*tm.font(), p), p, tm.text()) > room) --p;
            c.fitPixels = p;
        }
    }
    const bool stale = c.tex && c.generation != detail::rendererGeneration();
    if (tm.dirty_ || stale || c.pixels != c.fitPixels || c.text != c.fitText || c.layout != layout ||
        c.font != tm.font().get()) {
        c.copies.clear();
        if (c.tex && !stale) SDL_DestroyTexture(c.tex);
        c.tex = nullptr;
        c.w = c.h = 0;
        if (tm.font() && !c.fitText.empty()) {
            c.tex = detail::renderWhiteText(*tm.font(), c.fitPixels, c.fitText, &c.w, &c.h);
            tm.noteRendered();
        }
        c.generation = detail::rendererGeneration();
        c.font = tm.font().get();
        c.text = c.fitText;
        c.pixels = c.fitPixels;
        c.layout = layout;
        tm.dirty_ = false;
    }
}

void Renderer::text(const SceneObject& o, const View& v, bool draw) {
    prepareText(o, v);
    TextMesh& tm = *o.textMesh();
    TextMesh::Cache& c = *tm.cache();
    const Vec3 wp = o.worldPosition();
    const Vec2 ws = o.worldScale();
    const float sx = std::fabs(ws.x), sy = std::fabs(ws.y);
    const float cx = v.px(wp.x), cy = v.py(wp.y);
    const float rectW = tm.rectWidth() * v.ppu * sx;
    if (!c.tex || tm.color().a <= 0.f) return;
    const float tw = c.w * sx, th = c.h * sy;
    float x0 = cx - tw * 0.5f;
    if (tm.align() == TextAlign::Left) x0 = cx - rectW * 0.5f;
    if (tm.align() == TextAlign::Right) x0 = cx + rectW * 0.5f - tw;
    SDL_FRect dst{x0, cy - th * 0.5f, tw, th};
    const float rot = o.worldRotation();
    if (rot == 0.f && offscreen(dst, v)) return;
    if (!draw) {
        if (rot == 0.f) prepareCopy(c.copies, c.tex, SDL_Rect{0, 0, c.w, c.h}, dst, tm.color());
        return;
    }
    if (rot == 0.f && copyDraw(c.copies, c.tex, SDL_Rect{0, 0, c.w, c.h}, dst, tm.color())) return;
    detail::clearIfPending(false);
    applyColor(c.tex, tm.color());
    if (rot == 0.f) {
        SDL_RenderCopyF(g_renderer, c.tex, nullptr, &dst);
    } else {
        SDL_FPoint centre{cx - dst.x, cy - dst.y};
        SDL_RenderCopyExF(g_renderer, c.tex, nullptr, &dst, -rot, &centre, SDL_FLIP_NONE);
    }
}

void Renderer::line(const SceneObject& o, const View& v) {
    const LineRenderer& lr = *o.lineRenderer();
    if (lr.points.size() < 2 || lr.width <= 0 || lr.color.a <= 0) return;
    // Screen points without consecutive duplicates.
    std::vector<SDL_FPoint> p;
    p.reserve(lr.points.size());
    for (const Vec3& q : lr.points) {
        SDL_FPoint s{v.px(q.x), v.py(q.y)};
        if (p.empty() || std::hypot(s.x - p.back().x, s.y - p.back().y) > 1e-3f) p.push_back(s);
    }
    bool closed = false;
    if (p.size() > 2 && std::hypot(p.front().x - p.back().x, p.front().y - p.back().y) < 1e-2f) {
        p.pop_back();
        closed = true;
    }
    const size_t n = p.size();
    if (n < 2) return;
    const float half = std::max(lr.width * v.ppu * 0.5f, 0.5f);
    auto dir = [&](size_t a, size_t b) {
        float dx = p[b].x - p[a].x, dy = p[b].y - p[a].y;
        const float len = std::hypot(dx, dy);
        return SDL_FPoint{dx / len, dy / len};
    };
    // Miter joins: one pair of vertices per point, so segments meet without gaps or double blending.
    if (g_customBlend < 0) {
        const SDL_BlendMode premul = SDL_ComposeCustomBlendMode(
            SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
            SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
        g_customBlend = SDL_SetRenderDrawBlendMode(g_renderer, premul) == 0 ? 1 : 0;
    }
    SDL_Color col;
    if (g_customBlend == 1) {
        // Premultiplied colours with (ONE, ONE_MINUS_SRC_ALPHA).
        col = {channel(lr.color.r * lr.color.a), channel(lr.color.g * lr.color.a),
               channel(lr.color.b * lr.color.a), channel(lr.color.a)};
        SDL_SetRenderDrawBlendMode(
            g_renderer,
            SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA,
                                       SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ONE,
                                       SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD));
    } else {
        // The software renderer has no custom modes; straight-alpha blending gives the same colours.
        col = {channel(lr.color.r), channel(lr.color.g), channel(lr.color.b), channel(lr.color.a)};
        SDL_SetRenderDrawBlendMode(g_renderer, SDL_BLENDMODE_BLEND);
    }
    detail::clearIfPending(false);
    std::vector<SDL_Vertex> verts;
    verts.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        const bool hasPrev = closed || i > 0, hasNext = closed || i + 1 < n;
        SDL_FPoint d0{}, d1{};
        if (hasPrev) d0 = dir((i + n - 1) % n, i);
        if (hasNext) d1 = dir(i, (i + 1) % n);
        if (!hasPrev) d0 = d1;
        if (!hasNext) d1 = d0;
        const SDL_FPoint n0{-d0.y, d0.x}, n1{-d1.y, d1.x};
        SDL_FPoint m{n0.x + n1.x, n0.y + n1.y};
        const float ml = std::hypot(m.x, m.y);
        if (ml < 1e-4f) {
            m = n0;
        } else {
            m = {m.x / ml, m.y / ml};
        }
        const float len = half / std::max(m.x * n0.x + m.y * n0.y, 0.25f);
        verts.push_back({{p[i].x + m.x * len, p[i].y + m.y * len}, col, {0, 0}});
        verts.push_back({{p[i].x - m.x * len, p[i].y - m.y * len}, col, {0, 0}});
    }
    std::vector<int> idx;
    const size_t segs = closed ? n : n - 1;
    idx.reserve(segs * 6);
    for (size_t i = 0; i < segs; ++i) {
        const int a = static_cast<int>(2 * i), b = static_cast<int>(2 * ((i + 1) % n));
        idx.insert(idx.end(), {a, a + 1, b, a + 1, b + 1, b});
    }
    SDL_RenderGeometry(g_renderer, nullptr, verts.data(), static_cast<int>(verts.size()), idx.data(),
                       static_cast<int>(idx.size()));
    SDL_SetRenderDrawBlendMode(g_renderer, SDL_BLENDMODE_BLEND);
}

namespace detail {

SDL_Renderer* renderer() {
    return g_renderer;
}

bool softwareRenderer() {
    return g_renderer && g_software;
}

bool softwareUnitScale() {
    if (!g_renderer || !g_software) return false;
    float sx = 1, sy = 1;
    SDL_RenderGetScale(g_renderer, &sx, &sy);
    return sx == 1.f && sy == 1.f;
}
uint64_t rendererGeneration() {
    return g_generation;
}

void setRenderer(SDL_Renderer* r) {
    // Every SDL texture of the old renderer dies with it.
    if (r != g_renderer) ++g_generation;
    g_renderer = r;
    g_customBlend = -1;
    SDL_RendererInfo info;
    g_software = r && SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

SDL_Texture* renderWhiteText(Font& f, int pixels, const std::string& utf8, int* w, int* h) {
    *w = *h = 0;
    if (!g_renderer || utf8.empty()) return nullptr;
    TTF_Font* font = fontAt(f, pixels);
    if (!font) return nullptr;
    SDL_Surface* blended = renderTextSurface(font, pixels, utf8);
    if (!blended) return nullptr;
    // Streaming ARGB8888, so that copies at other sizes or tints can be made from it (software renderer).
    SDL_Surface* s = SDL_ConvertSurfaceFormat(blended, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(blended);
    if (!s) return nullptr;
    SDL_Texture* tex =
        SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, s->w, s->h);
    if (tex && SDL_UpdateTexture(tex, nullptr, s->pixels, s->pitch) != 0) {
        SDL_DestroyTexture(tex);
        tex = nullptr;
    }
    if (tex) {
        *w = s->w;
        *h = s->h;
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(tex, SDL_ScaleModeNearest);
    }
    SDL_FreeSurface(s);
    return tex;
}

void clearIfPending(bool opaqueCover) {
    clearIfPending(opaqueCover ? RectI{0, 0, screenWidth(), screenHeight()} : RectI{});
}

void clearIfPending(const RectI& opaque) {
    if (!g_clearPending) return;
    g_clearPending = false;
    const Color& bg = Scene::get().mainCamera().background;
    const int w = screenWidth(), h = screenHeight();
    const int x0 = std::max(opaque.x, 0), y0 = std::max(opaque.y, 0);
    const int x1 = std::min(opaque.x + opaque.w, w), y1 = std::min(opaque.y + opaque.h, h);
    if (x0 < x1 && y0 < y1) {
        if (x0 == 0 && y0 == 0 && x1 == w && y1 == h) return;
        // Put off only while the screen is the whole output (drawScene), so these are its pixels.
        const SDL_Rect around[4] = {
            {0, 0, w, y0}, {0, y1, w, h - y1}, {0, y0, x0, y1 - y0}, {x1, y0, w - x1, y1 - y0}};
        SDL_SetRenderDrawBlendMode(g_renderer, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(g_renderer, channel(bg.r), channel(bg.g), channel(bg.b), channel(bg.a));
        for (const SDL_Rect& r : around)
            if (r.w > 0 && r.h > 0) SDL_RenderFillRect(g_renderer, &r);
        SDL_SetRenderDrawBlendMode(g_renderer, SDL_BLENDMODE_BLEND);
        return;
    }
    if (platformClear(g_renderer, channel(bg.r), channel(bg.g), channel(bg.b), channel(bg.a))) return;
    SDL_SetRenderDrawBlendMode(g_renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(g_renderer, channel(bg.r), channel(bg.g), channel(bg.b), channel(bg.a));
    SDL_RenderClear(g_renderer);
    SDL_SetRenderDrawBlendMode(g_renderer, SDL_BLENDMODE_BLEND);
}

void drawScene() {
    if (!g_renderer) return;
    Scene& scene = Scene::get();
    const View v = currentView();
    // A clear paints the whole output, letterbox bars included: it may be left out only where the screen
    // is the whole output.
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(g_renderer, &ow, &oh);
    const bool whole = softwareUnitScale() && ow == screenWidth() && oh == screenHeight();
    // The page around the canvas wears the same colour, so that a letterboxed screen shows one colour.
    const Color& bg = scene.mainCamera().background;
    static uint32_t shownBg = 0xffffffffu;
    const uint32_t rgb = static_cast<uint32_t>(channel(bg.r)) << 16 | channel(bg.g) << 8 | channel(bg.b);
    if (rgb != shownBg) {
        shownBg = rgb;
        platformBackground(rgb);
    }
    g_clearPending = true;
    if (!whole) clearIfPending(false);
    scene.forEachDrawable([&](const SceneObject& o) {
        if (o.spriteRenderer()) Renderer::sprite(o, v);
        if (o.textMesh()) Renderer::text(o, v);
        if (o.lineRenderer()) Renderer::line(o, v);
    });
    clearIfPending(false);
    takeArrivedPictures();
    // Texts asked to be rendered ahead, before they are first shown.
    if (TextMesh::aheadPending() > 0)
        scene.forEachObject([&](SceneObject& o) {
            TextMesh* tm = o.textMesh();
            if (!tm || !Renderer::wantsAhead(*tm)) return;
            Renderer::text(o, v, false);
            Renderer::doneAhead(*tm);
            TextMesh::noteAheadDone();
        });
}

}  // namespace detail
}  // namespace engine
