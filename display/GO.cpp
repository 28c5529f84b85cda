// GO core: creation, registry, groups, position, depth, colour, visibility and the hit test.
#include "display/GO.h"

#include <cmath>
#include <memory>

#include "display/MathUtil.h"
#include "engine/resources.h"

int32_t GO::dy = 0;
int32_t GO::gameWidth = 640;
int32_t GO::gameHeight = 960;
uint32_t GO::bgColor = 0x000000FF;
engine::SceneObject* GO::miniScr = nullptr;
int32_t GO::MGScrWidth = 1;
int32_t GO::MGScrHeight = 1;
int32_t GO::nobj = 0;
// The first nobj entries are the registered objects, without gaps; loops over the registry
// dereference them unchecked.
std::vector<GO*> GO::obj(2048, nullptr);
int32_t GO::sgroup = 0;
double GO::present_z = 0.5;

// ---- creation -------------------------------------------------------------------------------------

void GO::create(float _z) {
    // The order matters: createObject clears sprRend, so the renderer is added after it, and
    // visibility and depth need gameObj. As setDefault0 clears `visible`, a new object starts
    // hidden.
    setDefault0();
    createObject();
    sprRend = gameObj->addSpriteRenderer();
    setVisible();
    setZ(_z);
}

namespace {
// Objects made by the static creators, kept here so that they stay owned after a destroy takes them out of
// the registry. A fresh start (resetAll) makes every one a new object again and hands the same ones out
// anew, rather than letting them go and allocating them again: a replay worker starts afresh for every
// round.
struct Owned {
    std::vector<std::unique_ptr<GO>> objects;
    size_t used = 0;  // handed out since the last fresh start
};
Owned& owned() {
    static auto* o = new Owned;  // outlives static users
    return *o;
}
GO* freshObject() {
    Owned& o = owned();
    // Entries below `used` are handed out, those from `used` on wait for reuse. The unique_ptr
    // keeps each object's address when the vector grows.
    if (o.used == o.objects.size()) o.objects.push_back(std::make_unique<GO>());
    return o.objects[o.used++].get();
}
}  // namespace

size_t GO::ownedInstances() {
    // Destroyed objects still count, as destroy does not lower `used`.
    return owned().used;
}

GO* GO::_create(float _z) {
    GO* o = freshObject();
    o->create(_z);
    return o;
}

GO* GO::newInstance() {
    // Neither registered nor given a scene object until create is called on it.
    return freshObject();
}

void GO::create(GO*& o, float _z) {
    // Only overwrites the pointer: an object it named before is not destroyed and stays
    // registered.
    o = freshObject();
    o->create(_z);
}

void GO::setDefault0() {
    visible = false;
    enabled = true;
    alpha = 1;
    rotation = 0;
    ax = ay = 0.5f;
    // Copied at creation, so a later change of sgroup affects new objects only.
    group = sgroup;
    if (nobj >= static_cast<int32_t>(obj.size())) obj.resize(obj.size() * 2, nullptr);
    obj[nobj++] = this;
}

void GO::createObject() {
    sprRend = nullptr;
    label = nullptr;
    drawt.reset();
    drawc = nullptr;
    drawUpdated = true;
    gameObj = engine::Scene::get().create();
    // The parent is chosen here, while convertPosition looks at miniScr on each call; set the
    // mini-screen before creating the objects that belong on it.
    if (miniScr) gameObj->setParent(miniScr);
}

// ---- position and size ----------------------------------------------------------------------------

void GO::setPosition() {
    // Without a sprite or label only x and y are stored, so the place must be set again once there
    // is something to show.
    const bool showsSomething = (sprRend && sprRend->sprite) || label;
    // The scene's place is where it is drawn; rules read x and y.
    if (!showsSomething || !gameObj || engine::rulesOnly()) return;
    float px = x, py = y;
    adjustPositionByAnchor(px, py);
    convertPosition(px, py);
    gameObj->localPosition.x = px;
    gameObj->localPosition.y = py;
}

void GO::setPosition(float _x, float _y, int st) {
    x = _x;
    y = _y;
    setPosition();
    setVisible(st);
}

void GO::setPosition(float _x, float _y, bool st) {
    x = _x;
    y = _y;
    setPosition();
    setVisible(st);
}

void GO::setPosition(const GO& _obj, int st) {
    setPosition(_obj.x, _obj.y, st);
}

void GO::setX(float _x) {
    x = _x;
    setPosition();
}

void GO::setY(float _y) {
    y = _y;
    setPosition();
}

void GO::setX(const GO& _obj) {
    setX(_obj.x);
}
void GO::setY(const GO& _obj) {
    setY(_obj.y);
}

void GO::setWH() {
    // Rounds sizes of zero or more to the nearest integer, 99.5 to 100. The sum is made in double
    // because in float 0.49999997 + 0.5 would already round up to 1.
    w = static_cast<int32_t>(static_cast<double>(width) + 0.5);
    h = static_cast<int32_t>(static_cast<double>(height) + 0.5);
}

void GO::setSize() {
    setWH();
    if (gameObj && sprRend && sprRend->sprite) {
        const auto& r = sprRend->sprite->rect;
        // Scale is the wanted size over the sprite's own: 200 wide from a 100 wide rect gives 2.
        // An empty rect leaves the scale as it was rather than dividing by zero.
        if (r.w > 0) gameObj->localScale.x = width / static_cast<float>(r.w);
        if (r.h > 0) gameObj->localScale.y = height / static_cast<float>(r.h);
    }
    // The anchor's offset depends on the size, so a resize has to place the object again.
    setPosition();
}

void GO::setSize(float _width, float _height) {
    width = _width;
    height = _height;
    setSize();
}

void GO::setSize(float _size) {
    setSize(_size, _size);
}

void GO::setWidth(float _width) {
    width = _width;
    setSize();
}

void GO::setHeight(float _height) {
    height = _height;
    setSize();
}

void GO::setAnchorPoint(float _ax, float _ay) {
    // A value outside -0.1 to 1.1 is taken as a distance and turned into a fraction: 50 on a width
    // of 200 gives 0.25. The size must therefore be set first.
    if (_ax < -0.1f || _ax > 1.1f) _ax /= width;
    if (_ay < -0.1f || _ay > 1.1f) _ay /= height;
    ax = _ax;
    ay = _ay;
    setPosition();
}

void GO::setAnchorPoint(float _ax, float _ay, float _width, float _height) {
    // Always divides, so the anchor can be measured on a scale other than the object's size: 30 of
    // 120 gives 0.25.
    ax = _ax / _width;
    ay = _ay / _height;
    setPosition();
}

void GO::setAnchorPoint() {
    setPosition();
}

void GO::adjustPositionByAnchor(float& _x, float& _y) const {
    // The scene places an object by its centre. With ax 0 and width 100, x 200 is the left edge
    // and the centre goes to 250.
    if (ax != 0.5f) _x += (0.5f - ax) * width;
    if (ay != 0.5f) _y += (0.5f - ay) * height;
}

void GO::convertPosition(float& _x, float& _y) {
    if (miniScr) {
        _x = _x / 100.f - static_cast<float>(MGScrWidth) / 200.f;
        _y = static_cast<float>(MGScrHeight) / 200.f - _y / 100.f;
        return;
    }
    _x = _x / 100.f - static_cast<float>(gameWidth) / 200.f;
    // 100 units here are one scene unit, the origin moves to the middle and y turns upwards: at
    // width 640, x 0 becomes -3.2 and 320 becomes 0. dy enters twice and lowers the result by dy /
    // 200 in total: at height 960 and dy 100, y 0 gives 5.3 - 1 = 4.3 instead of 4.8.
    _y = static_cast<float>(gameHeight + dy) / 200.f - (_y + static_cast<float>(dy)) / 100.f;
}

// ---- depth ----------------------------------------------------------------------------------------

void GO::setZ(float _z) {
    if (_z == kAutoDepth) {
        _z = static_cast<float>(present_z);
        // Each automatic depth is a small step below the last, so objects created in a row get
        // distinct depths in creation order.
        present_z -= 0.000001;
    }
    if (gameObj) gameObj->localPosition.z = _z;
}

void GO::setZOrder(float _z) {
    // A higher order means a lower z, the direction in which automatic depths also run.
    setZ(-_z);
}
void GO::setInitialZ(double _z) {
    present_z = _z;
}

// ---- appearance -----------------------------------------------------------------------------------

engine::Color GO::UIntToColor(uint32_t c) {
    return {static_cast<float>((c >> 24) & 0xFF) / 255.f, static_cast<float>((c >> 16) & 0xFF) / 255.f,
            static_cast<float>((c >> 8) & 0xFF) / 255.f, static_cast<float>(c & 0xFF) / 255.f};
}

void GO::setColor(uint32_t _color, int st) {
    color = _color;
    if (label)
        setTextColor(_color);
    else if (sprRend)
        sprRend->color = UIntToColor(_color);
    setVisible(st);
}

void GO::setColor(uint32_t _color, bool st) {
    setColor(_color, KEEP);
    setVisible(st);
}

void GO::setAlpha(float _alpha) {
    alpha = _alpha;
    setAlpha();
}

void GO::setAlpha() {
    if (label) {
        auto c = label->color();
        c.a = alpha;
        label->setColor(c);
    } else if (sprRend) {
        sprRend->color.a = alpha;
    }
}

void GO::setRotation(float _rotation) {
    rotation = _rotation;
    setRotation();
}

void GO::setRotation() {
    // Negated to match convertPosition, which turns the y axis over.
    if (gameObj) gameObj->localRotation = -rotation;
}

void GO::setAll(float _x, float _y, uint32_t _color, float fsize, float, float, int st) {
    x = _x;
    y = _y;
    setPosition();
    // The two unnamed parameters are ignored, and a size of zero or less keeps the current font
    // size.
    if (fsize > 0 && label) setFontSize(fsize);
    setColor(_color, KEEP);
    setVisible(st);
}

void GO::setBgColor(uint32_t c) {
    bgColor = c;
    engine::Scene::get().mainCamera().background = UIntToColor(c);
}

float GO::getBgColorBright() {
    const float r = static_cast<float>((bgColor >> 24) & 0xFF);
    const float g = static_cast<float>((bgColor >> 16) & 0xFF);
    const float b = static_cast<float>((bgColor >> 8) & 0xFF);
    // The weights add up to 1, so the result runs from 0 for black to 1 for white; alpha plays no
    // part. 0x808080FF gives about 0.5.
    return (0.299f * r + 0.587f * g + 0.114f * b) / 255.f;
}

// ---- visibility and groups ------------------------------------------------------------------------

void GO::setVisible() {
    if (gameObj) gameObj->setActive(visible);
}

void GO::setVisible(bool st) {
    visible = st;
    setVisible();
}

void GO::setVisible(int st) {
    // Any value other than 0 and 1 leaves the visibility alone, which is how the setters taking an
    // int can move or colour an object without showing it.
    if (st == 0 || st == 1) setVisible(st == 1);
}

void GO::setGroupVisible(int32_t g, bool st) {
    for (int32_t i = 0; i < nobj; ++i)
        if (obj[i]->group == g) obj[i]->setVisible(st);
}

void GO::destroy() {
    if (gameObj) engine::Scene::get().destroy(gameObj);
    gameObj = nullptr;
    sprRend = nullptr;
    label = nullptr;
    drawt.reset();
    drawc = nullptr;
    // The registry entry stays, so a loop over obj can call this without entries shifting;
    // adjustAfterDestroy must follow to drop it.
    group = -1;
}

void GO::adjustAfterDestroy() {
    for (int32_t i = 0; i < nobj;) {
        if (obj[i]->gameObj == nullptr) {
            --nobj;
            // The last entry fills the gap and i stays put, because the moved entry may be
            // destroyed too. Order is not kept: A, B, C, D without B becomes A, D, C.
            obj[i] = obj[nobj];
            obj[nobj] = nullptr;
        } else {
            ++i;
        }
    }
}

void GO::destroyGroup(int32_t g) {
    for (int32_t i = 0; i < nobj; ++i)
        if (obj[i]->group == g) obj[i]->destroy();
    adjustAfterDestroy();
}

// ---- hit test and mini-screen ---------------------------------------------------------------------

bool GO::isOver(float _x, float _y, float _dw, float _dh) const {
    // Edges count as hits, and _dw and _dh widen the box on both sides: x 100, width 40, ax 0.5
    // and _dw 10 accept 70 to 130. Rotation and visibility are not considered.
    return x - width * ax - _dw <= _x && _x <= x + width * (1 - ax) + _dw && y - height * ay - _dh <= _y &&
           _y <= y + height * (1 - ay) + _dh;
}

void GO::setMiniScreen(engine::SceneObject* scr, engine::Vec2 scrSize) {
    miniScr = scr;
    MGScrWidth = MathUtil::round(scrSize.x);
    MGScrHeight = MathUtil::round(scrSize.y);
}

// ---- a fresh start ---------------------------------------------------------------------------------

void GO::resetAll() {
    // These values repeat the initial ones at the top of the file; change both together, or a
    // fresh start differs from a first start.
    dy = 0;
    gameWidth = 640;
    gameHeight = 960;
    bgColor = 0x000000FF;
    miniScr = nullptr;
    MGScrWidth = MGScrHeight = 1;
    nobj = 0;
    obj.assign(2048, nullptr);
    sgroup = 0;
    present_z = 0.5;
    jsImage.assign(1024, nullptr);
    imageNum = 0;
    imageIndexByPath.clear();
    fonts.clear();
    fontSizeFactor = 1.0f;
    blink_n = 0;
    for (auto& b : blink_obj) b = nullptr;
    for (auto& a : anim_objn) a = nullptr;
    // Last: nothing above may still point at them.
    Owned& o = owned();
    // Assigned in place, so addresses stay the same and a pointer kept from before now sees a
    // blank object, later handed out again.
    for (size_t i = 0; i < o.used; ++i) *o.objects[i] = GO{};
    o.used = 0;
}
