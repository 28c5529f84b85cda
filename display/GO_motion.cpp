// GO motion and geometry: moves by amounts or by the object's speed, growth, fading, turning, distances
// and overlap tests.
#include "display/GO.h"
#include "display/MathUtil.h"

// ---- moving ---------------------------------------------------------------------------------------

void GO::mov(float _x, float _y) {
    x += _x;
    y += _y;
    // Both coordinates change before the one setPosition() call, so a diagonal move is applied in
    // a single step.
    setPosition();
}

void GO::movX(float _x) {
    x += _x;
    setPosition();
}

void GO::movY(float _y) {
    y += _y;
    setPosition();
}

void GO::mov() {
    mov(spx, spy);
}
void GO::movX() {
    movX(spx);
}
void GO::movY() {
    movY(spy);
}
void GO::movf(float f) {
    // The factor scales this move only and leaves the speed itself unchanged: spx = 4 with f = 0.5
    // moves x by 2.
    mov(spx * f, spy * f);
}
void GO::movfX(float f) {
    movX(spx * f);
}
void GO::movfY(float f) {
    movY(spy * f);
}

// ---- size, opacity, turning -----------------------------------------------------------------------

void GO::movW(float _w) {
    width += _w;
    setSize();
}

void GO::movH(float _h) {
    height += _h;
    setSize();
}

void GO::movA(float _da) {
    alpha += _da;
    setAlpha();
}

void GO::movR(float _dr) {
    rotation += _dr;
    setRotation();
}

// Radians run counterclockwise on screen, `rotation` clockwise in degrees.
void GO::setRotationR(float _rotation) {
    // The minus sign turns the direction round: a quarter turn counterclockwise, about 1.5708,
    // becomes -90 degrees. getRotationR() is the inverse.
    rotation = _rotation * -180.f / 3.1415927f;
    setRotation();
}

void GO::movRR(float _dr) {
    // The angle adds up without being wrapped at 360 degrees.
    rotation += _dr * -180.f / 3.1415927f;
    setRotation();
}

float GO::getRotationR() const {
    return rotation * -3.1415927f / 180.f;
}

// ---- measuring ------------------------------------------------------------------------------------

float GO::dist(float x2, float y2) const {
    // The underscore keeps this local from hiding the dy that createDraw2() reads.
    const float dx = x - x2, dy_ = y - y2;
    return MathUtil::sqrt(dx * dx + dy_ * dy_);
}

float GO::dist(const GO& _obj) const {
    return dist(_obj.x, _obj.y);
}
float GO::distX(float x2) const {
    return MathUtil::fabs(x - x2);
}
float GO::distX(const GO& _obj) const {
    return distX(_obj.x);
}
float GO::distY(const GO& _obj) const {
    return MathUtil::fabs(y - _obj.y);
}

bool GO::colidRect(int32_t _x, int32_t _y, int32_t _w, int32_t _h) const {
    const float left = x - width / 2, right = x + width / 2, top = y - height / 2, bottom = y + height / 2;
    // The halves are whole numbers here, so a _w of 5 reaches 2 to each side of _x, while this
    // object's own halves keep their fractions.
    const auto oLeft = static_cast<float>(_x - _w / 2), oRight = static_cast<float>(_x + _w / 2);
    const auto oTop = static_cast<float>(_y - _h / 2), oBottom = static_cast<float>(_y + _h / 2);
    // Strict comparisons make boxes that merely touch count as overlapping.
    return !(right < oLeft || left > oRight || bottom < oTop || top > oBottom);
}

bool GO::colidCircle(const GO& _obj, float _dr) const {
    // Widths serve as diameters and heights are ignored. Widths 20 and 30 with _dr = 5 collide up
    // to a distance of 30.
    return dist(_obj) <= width / 2 + _obj.width / 2 + _dr;
}
