// GO images: the numbered image table, natural and stretched sizes, pieces of a sheet, flip.
#include <cstdio>
#include <cstdlib>

#include "display/GO.h"
#include "engine/device.h"
#include "engine/resources.h"

// Fills a shared table of sprites and shows its entries, or pieces of them, on objects.
// loadImages() returns the slot of the first image of a run, and that number is what setImage()
// and setImageR() take. imageNum is the next free slot, and the path index lets a repeated request
// reuse slots. Size is settled before the final position in each of these setters.
std::vector<engine::SpritePtr> GO::jsImage(1024);
int32_t GO::imageNum = 0;
std::unordered_map<std::string, int32_t> GO::imageIndexByPath;

namespace {
// The number of a sheet path, at least two digits ("7" -> "07").
std::string twoDigits(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%02d", n < 0 ? "-" : "", std::abs(n));
    return buf;
}

const engine::Sprite* spriteOf(int32_t n) {
    if (n < 0 || n >= static_cast<int32_t>(GO::jsImage.size())) return nullptr;
    return GO::jsImage[n].get();
}
}  // namespace

int32_t GO::loadImages(const std::string& imagename, int qty0, int i) {
    const int32_t first = imageNum;
    if (qty0 <= 0) return first;
    // A single image uses the name as given. A run of 3 from i = 9 named "a" reads "a09", "a10"
    // and "a11".
    auto pathOf = [&](int k) { return qty0 == 1 ? imagename : imagename + twoDigits(i + k); };

    // A run already loaded at consecutive slots is handed out again instead of taking new slots.
    if (auto it = imageIndexByPath.find(pathOf(0)); it != imageIndexByPath.end()) {
        bool same = true;
        for (int k = 1; k < qty0 && same; ++k) {
            auto jt = imageIndexByPath.find(pathOf(k));
            same = jt != imageIndexByPath.end() && jt->second == it->second + k;
        }
        if (same) return it->second;
    }

    for (int k = 0; k < qty0; ++k) {
        const std::string path = pathOf(k);
        // imageNum grows by one at a time, so one doubling is enough.
        if (imageNum >= static_cast<int32_t>(jsImage.size())) jsImage.resize(jsImage.size() * 2);
        engine::SpritePtr sp;
        if (engine::TexturePtr tex = engine::loadTexture(path)) sp = engine::makeSprite(tex, 100.f);
        if (sp)
            imageIndexByPath.emplace(path, imageNum);
        else
            engine::log("File " + imagename + " does not exist !!!");
        // A failed load still takes its slot, left null, so the later images of the run keep their
        // expected numbers. It is not indexed, so a later request tries the file again.
        jsImage[imageNum] = std::move(sp);
        ++imageNum;
    }
    return first;
}

void GO::setImage(int32_t _imgn, float _w, float _h) {
    if (!sprRend) return;
    const engine::Sprite* sp = spriteOf(_imgn);
    // A number outside the table, or an empty slot, clears the sprite instead of keeping the old
    // picture.
    sprRend->sprite = sp ? jsImage[_imgn] : nullptr;
    if (sp && sp->texture) sp->texture->setFilterNearest(true);
    if (_w > 0) {
        width = _w;
        height = _h;
        setSize();
    } else {
        updateSize();
    }
}

void GO::updateSize() {
    if (gameObj && sprRend && sprRend->sprite) {
        const auto& r = sprRend->sprite->rect;
        // Natural size is the sprite's pixels times the object's scale: 64 pixels at scale 0.5
        // give a width of 32. Without a sprite the old size stays.
        width = gameObj->localScale.x * static_cast<float>(r.w);
        height = gameObj->localScale.y * static_cast<float>(r.h);
    }
    setPosition();
}

void GO::setImage(int32_t _imgn, float _x, float _y, float _w, float _h, float) {
    setImage(_imgn, _w, _h);
    x = _x;
    y = _y;
    setPosition();
}

void GO::setImageR(int32_t _imgn, float _w, float _h, float _x, float _y, float) {
    create(kAutoDepth);
    setImage(_imgn, _w, _h);
    x = _x;
    y = _y;
    setPosition();
}

void GO::setImageR(int32_t _imgn, int x0, int y0, int w0, int h0, float _width, float _height, float _x,
                   float _y, float _alpha) {
    if (!sprRend) return;
    const engine::Sprite* src = spriteOf(_imgn);
    if (!src || !src->texture) return;
    // The app counts rows from the top of the sheet, the texture rectangle from its bottom.
    auto piece = std::make_shared<engine::Sprite>();
    piece->texture = src->texture;
    // On a sheet 256 high with its rect at y = 0, a piece with y0 = 32 and h0 = 64 starts at 256 -
    // 32 - 64 = 160 from the bottom. The piece is a new sprite sharing the texture, so the table
    // entry stays unchanged.
    piece->rect = engine::RectI{src->rect.x + x0, src->rect.y + src->rect.h - y0 - h0, w0, h0};
    piece->pixelsPerUnit = 100.f;
    sprRend->sprite = std::move(piece);
    width = _width;
    height = _height;
    setSize();
    x = _x;
    y = _y;
    setPosition();
    // An alpha of 1 leaves the object's present opacity alone.
    if (_alpha < 0.999999f) setAlpha(_alpha);
}

void GO::setFlipY(bool st) {
    if (sprRend) sprRend->flipY = st;
}
