// GO drawing: canvases filled rectangle by rectangle, one-colour rectangles and polygon outlines.
#include <algorithm>
#include <cstring>

#include "display/GO.h"
#include "display/MathUtil.h"
#include "engine/resources.h"

namespace {
// Takes the bytes from highest to lowest, the order Color4F packs them in: 0x11223344 becomes
// {0x11, 0x22, 0x33, 0x44}.
engine::Pixel toPixel(uint32_t c) {
    return engine::Pixel{static_cast<uint8_t>(c >> 24), static_cast<uint8_t>(c >> 16),
                         static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
}

// Rounded, ordered corners of a fill rectangle; `whole` when all defaults were given.
struct Corners {
    int x1, y1, x2, y2;
    bool whole;
};

// Rounding sends ties to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. The right and bottom
// corners are exclusive in the loops that use them, and nothing is clipped here.
Corners corners(float x1, float y1, float x2, float y2, int texW, int texH) {
    Corners c{MathUtil::round(x1), MathUtil::round(y1), MathUtil::round(x2), MathUtil::round(y2), false};
    if (c.x1 > c.x2) std::swap(c.x1, c.x2);
    if (c.y1 > c.y2) std::swap(c.y1, c.y2);
    if (c.x2 == -1 && c.y2 == -1) c = Corners{0, 0, texW, texH, true};
    return c;
}
}  // namespace

// ---- bounding box ---------------------------------------------------------------------------------

void GO::emptyBox() {
    // 9999 marks a box that holds nothing yet; growBox and scrollDraw2 recognise it by testing
    // against 9000.
    x = y = 9999;
    width = height = 0;
    w = h = 0;
}

// Expects ordered corners, as it does not sort them. x and y are the centre of the box: after
// emptyBox, (10,20)-(30,60) gives centre (20,40) and size 20 by 40; adding (0,50)-(20,80) then
// gives centre (15,50) and size 30 by 60.
void GO::growBox(float x1, float y1, float x2, float y2) {
    float left = x - width / 2, right = x + width / 2, top = y - height / 2, bottom = y + height / 2;
    if (x > 9000) {
        left = x1;
        right = x2;
    } else {
        left = std::min(left, x1);
        right = std::max(right, x2);
    }
    if (y > 9000) {
        top = y1;
        bottom = y2;
    } else {
        top = std::min(top, y1);
        bottom = std::max(bottom, y2);
    }
    width = right - left;
    x = (left + right) / 2;
    w = static_cast<int32_t>(static_cast<double>(width) + 0.5);
    height = bottom - top;
    y = (top + bottom) / 2;
    h = static_cast<int32_t>(static_cast<double>(height) + 0.5);
}

// ---- canvases -------------------------------------------------------------------------------------

void GO::createDraw2(float _z) {
    create(_z);
    drawt = engine::blankTexture(gameWidth, gameHeight);
    drawc = engine::rulesOnly() ? nullptr : drawt->row(0);
    sprRend->sprite = engine::makeSprite(drawt, 100.f);
    // Centred on the usable area; the canvas never moves afterwards.
    gameObj->localPosition.y = -static_cast<float>(dy) / 200.f;
    // A recreated object must not inherit row ranges from its former canvas. Ranges are half-open,
    // so equal ends mean empty.
    dirtyFirst_ = dirtyEnd_ = 0;
    inkFirst_ = inkEnd_ = 0;
    scrolled_ = false;
    drawUpdated = true;
    emptyBox();
}

void GO::prepareCanvas() {
    engine::keepSpareTextures(gameWidth, gameHeight, 2);
}

// Keeps one span covering all the written rows: marking 10 to 20 and then 100 to 110 leaves 10 to
// 110, so the untouched rows between are uploaded too.
void GO::markCanvasRows(int first, int end) {
    if (first >= end) return;
    if (dirtyFirst_ >= dirtyEnd_) {
        dirtyFirst_ = first;
        dirtyEnd_ = end;
    } else {
        dirtyFirst_ = std::min(dirtyFirst_, first);
        dirtyEnd_ = std::max(dirtyEnd_, end);
    }
}

void GO::updateDraw2() {
    if (drawUpdated || !drawt) return;
    // Logical row r is CPU row r of the texture, so the written rows go up as they are; a scroll sends
    // the rows it moved in with them.
    if (dirtyFirst_ < dirtyEnd_ || scrolled_) drawt->uploadRows(dirtyFirst_, dirtyEnd_);
    // Emptied only after the upload has read the range; the next write then starts a new span
    // instead of widening this one.
    dirtyFirst_ = dirtyEnd_ = 0;
    scrolled_ = false;
    drawUpdated = true;
}

void GO::scrollDraw2(int32_t rows) {
    if (!drawt || rows == 0) return;
    drawt->scrollRows(rows);
    const int H = drawt->height();
    // The row ranges travel with the pixels. With ink in rows 100 to 200, a scroll by -150 leaves
    // 0 to 50, and one by -250 clamps both ends to 0.
    auto shift = [&](int& first, int& end) {
        first = std::clamp(first + rows, 0, H);
        end = std::clamp(end + rows, 0, H);
        if (first >= end) first = end = 0;
    };
    shift(dirtyFirst_, dirtyEnd_);
    shift(inkFirst_, inkEnd_);
    // An empty box keeps its marker; shifting it up far enough would make growBox take it for a
    // real box.
    if (y <= 9000) y += static_cast<float>(rows);
    // Needed even when no row is marked, because updateDraw2 would otherwise see an empty range
    // and skip the upload.
    scrolled_ = true;
    drawUpdated = false;
}

void GO::fillRect(uint32_t _color, float x1, float y1, float x2, float y2, bool update) {
    if (!drawt) return;
    drawUpdated = false;
    if (engine::rulesOnly()) {  // pixels are only ever shown; the box is the caller's
        if (update) updateDraw2();
        return;
    }
    const int W = drawt->width(), H = drawt->height();
    Corners c = corners(x1, y1, x2, y2, W, H);
    if (!c.whole) {
        c.x1 = std::max(c.x1, 0);
        c.y1 = std::max(c.y1, 0);
    }
    c.x2 = std::min(c.x2, W);
    c.y2 = std::min(c.y2, H);
    // A rectangle wholly outside the canvas is empty after clipping, so it writes and marks
    // nothing.
    if (c.x1 < c.x2 && c.y1 < c.y2) {
        const engine::Pixel p = toPixel(_color);
        const size_t span = static_cast<size_t>(c.x2 - c.x1) * sizeof(engine::Pixel);
        engine::Pixel* first = drawt->row(c.y1) + c.x1;
        // Filling a struct pixel by pixel is not vectorised; memset and memcpy are, and games clear and
        // redraw whole canvases every frame.
        if (_color == 0 && c.x1 == 0 && c.x2 == W) {
            // Row by row: a scrolled canvas keeps its rows as a ring.
            for (int r = c.y1; r < c.y2; ++r) std::memset(static_cast<void*>(drawt->row(r)), 0, span);
        } else {
            // Only the first row is filled pixel by pixel; the others are copied from it.
            std::fill_n(first, c.x2 - c.x1, p);
            for (int r = c.y1 + 1; r < c.y2; ++r) std::memcpy(drawt->row(r) + c.x1, first, span);
        }
        markCanvasRows(c.y1, c.y2);
        // Colour 0 adds no ink, but it does not shrink the range either: only clearDraw2, a scroll
        // or a new canvas does that.
        if (_color != 0) markInkRows(c.y1, c.y2);
    }
    if (update) updateDraw2();
}

void GO::markInkRows(int first, int end) {
    if (first >= end) return;
    inkFirst_ = inkFirst_ < inkEnd_ ? std::min(inkFirst_, first) : first;
    // Taking the maximum also works for an empty range because emptying always sets both ends to
    // 0; a stale end would stretch the new range.
    inkEnd_ = std::max(inkEnd_, end);
}

// Colours are read row by row from the top left of the rectangle. When they run out, the remaining
// pixels keep their content. The bounding box is not touched.
void GO::TextureFill(const std::vector<uint32_t>& _colors, float x1, float y1, float x2, float y2,
                     bool update) {
    if (!drawt) return;
    if (!engine::rulesOnly()) {
        const int W = drawt->width(), H = drawt->height();
        const Corners c = corners(x1, y1, x2, y2, W, H);
        size_t j = 0;
        for (int r = c.y1; r < c.y2; ++r) {
            // j also advances over pixels outside the canvas, so the colours stay aligned: with x1
            // at -2, the first two of each row are skipped.
            for (int col = c.x1; col < c.x2; ++col, ++j) {
                if (j >= _colors.size()) break;
                if (col >= 0 && col < W && r >= 0 && r < H) drawt->at(col, r) = toPixel(_colors[j]);
            }
        }
        markCanvasRows(std::max(c.y1, 0), std::min(c.y2, H));
        markInkRows(std::max(c.y1, 0), std::min(c.y2, H));
    }
    drawUpdated = false;
    if (update) updateDraw2();
}

// The box grows by the unclipped rectangle, and before the fill, so it is kept even when no pixels
// are written.
void GO::drawSolidRect2(float x1, float y1, float x2, float y2, uint32_t _color, bool update) {
    growBox(x1, y1, x2, y2);
    fillRect(_color, x1, y1, x2, y2, update);
}

void GO::clearDraw2(bool update) {
    // Every row outside the ink is transparent already: games clear and redraw each frame, so only what
    // was drawn since the last clear is cleared and sent again.
    if (drawt) {
        if (inkFirst_ < inkEnd_)
            fillRect(0, 0, static_cast<float>(inkFirst_), static_cast<float>(drawt->width()),
                     static_cast<float>(inkEnd_), false);
        // Reset after the fill, which has marked the same rows for upload; the erased pixels still
        // reach the screen with the next updateDraw2.
        inkFirst_ = inkEnd_ = 0;
        drawUpdated = false;
        if (update) updateDraw2();
    }
    emptyBox();
}

// Forgets only the box, so the next rectangle starts a new one; the current sprite stays.
void GO::clearDraw() {
    emptyBox();
}

// ---- solid rectangles -----------------------------------------------------------------------------

void GO::FillTexture(engine::Texture& texture, uint32_t _color) {
    texture.fill(toPixel(_color));
    texture.upload();
}

void GO::createSolidRect(float x1, float y1, float x2, float y2, uint32_t _color) {
    create(kAutoDepth);
    // Without this, growBox would stretch the rectangle to include the position the object already
    // has.
    emptyBox();
    drawSolidRect(x1, y1, x2, y2, _color, KEEP);
}

// The new texture covers the whole accumulated box, not just this rectangle, so earlier rectangles
// take the new colour as well. Call clearDraw first to replace instead of extend.
void GO::drawSolidRect(float x1, float y1, float x2, float y2, uint32_t _color, int st) {
    growBox(x1, y1, x2, y2);
    if (sprRend) {
        auto tex = std::make_shared<engine::Texture>(MathUtil::round(width), MathUtil::round(height));
        FillTexture(*tex, _color);
        sprRend->sprite = engine::makeSprite(tex, 100.f);
    }
    setPosition();
    setVisible(st);
}

void GO::colorSolidRect(uint32_t _color) {
    // Passing the box's own corners leaves its extent as it is and only rebuilds the texture.
    drawSolidRect(x - width / 2, y - height / 2, x + width / 2, y + height / 2, _color, KEEP);
}

void GO::createDraw(float, float _z) {
    create(_z);
    emptyBox();
}

// ---- polygon outlines -----------------------------------------------------------------------------

void GO::drawRegPoly(float xc, float yc, float radius, float angle, int nSides, uint32_t _color, float thick,
                     float sx, float sy) {
    drawRegPoly2(xc, yc, radius, angle, nSides, _color, thick, sx, sy);
}

// Lengths are divided by 100 for the scene. A radius of 50 with thickness 4 puts the points at
// 0.48, and half the line width of 0.04 brings the outer edge to 0.5.
void GO::drawRegPoly2(float xc, float yc, float radius, float, int nSides, uint32_t _color, float thick,
                      float, float) {
    if (!gameObj) return;
    float cx = xc, cy = yc;
    convertPosition(cx, cy);
    engine::LineRenderer* lr = gameObj->lineRenderer();
    if (!lr) lr = gameObj->addLineRenderer();
    lr->width = thick / 100.f;
    lr->color = UIntToColor(_color);
    lr->points.clear();
    // The old points are already cleared, so zero sides erases the outline.
    if (nSides <= 0) return;
    // The outer edge of the line lies on the radius; the last point closes the outline.
    const float r = radius / 100.f - (thick / 100.f) / 2.f;
    const float z = gameObj->localPosition.z;
    lr->points.reserve(static_cast<size_t>(nSides) + 1);
    // Runs to nSides inclusive: four sides give five points, the fifth a full turn from the first.
    for (int k = 0; k <= nSides; ++k) {
        const float a = (6.2831855f / static_cast<float>(nSides)) * static_cast<float>(k);
        lr->points.push_back(engine::Vec3{cx + r * MathUtil::cos(a), cy + r * MathUtil::sin(a), z});
    }
}
