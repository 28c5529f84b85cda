// GO labels: fonts, text meshes, sizes, alignment and text colour.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "display/GO.h"
#include "engine/fallback_fonts.h"
#include "engine/resources.h"

std::vector<engine::FontPtr> GO::fonts;
float GO::fontSizeFactor = 1.0f;

int32_t GO::loadFont(const std::string& fontname) {
    fonts.push_back(engine::loadFont(fontname));
    return static_cast<int32_t>(fonts.size()) - 1;
}

void GO::createLabel(int32_t fontnum, float _x, float _y, const std::string& text, float fsize,
                     uint32_t _color, float _z) {
    setDefault0();
    createObject();
    createLabelTextMesh();
    label->setFont(fontnum >= 0 && fontnum < static_cast<int32_t>(fonts.size()) ? fonts[fontnum] : nullptr);
    setFontSize(fsize);
    label->setAlign(engine::TextAlign::Center);
    // Glyph textures are always nearest-neighbour in the engine; nothing to switch here.
    label->setText(text);
    // A line that would outgrow the screen (a long translation, a contact address) shrinks to fit
    // inside this margin instead of being cut off at the edges.
    label->setScreenMargin(kLabelScreenMargin / 100.f);
    setTextColor(_color);
    gameObj->localScale.y /= 0.9f;
    setVisible();
    x = _x;
    y = _y;
    setPosition();
    setZ(_z);
}

void GO::createLabelTextMesh() {
    label = gameObj->addTextMesh();
    setTextWidth(static_cast<float>(gameWidth));
}

void GO::setText(const std::string& s, int st) {
    if (label) label->setText(s);
    setVisible(st);
}

void GO::setText(const std::string& s, bool st) {
    if (label) label->setText(s);
    setVisible(st);
}

void GO::setTextColor(uint32_t _color) {
    color = _color;
    if (label) label->setColor(UIntToColor(_color));
}

void GO::setFontSize(float fsize) {
    if (label) label->setFontSize(fontSizeFactor * fsize);
}

void GO::setTextWidth(float _width) {
    if (label) label->setRectWidth(_width / 100.f);
}

float GO::textWidth() const {
    if (!label) return 0;
    return engine::measureText(label->font(), label->fontSize(), label->text()) * 100.f;
}

float GO::textHeight() const {
    if (!label || !gameObj) return 0;
    return engine::measureLineHeight(label->font(), label->fontSize()) * 100.f *
           std::fabs(gameObj->localScale.y);
}

void GO::setTextMaxWidth(float _width, bool ellipsis) {
    if (label)
        label->setMaxWidth(_width / 100.f,
                           ellipsis ? engine::TextOverflow::Ellipsis : engine::TextOverflow::Shrink);
}

void GO::setTextAlignmentLeft() {
    if (label) label->setAlign(engine::TextAlign::Left);
}

void GO::setTextAlignmentCenter() {
    if (label) label->setAlign(engine::TextAlign::Center);
}

void GO::setTextAlignmentRight() {
    if (label) label->setAlign(engine::TextAlign::Right);
}

namespace {
// What std::to_chars writes in its shortest form, for standard libraries without floating-point
// to_chars (libc++ 14): the fewest significant digits that read back to the value, written fixed or
// with an exponent ("1.5e+20").
std::string shortestText(double v, bool asFloat, bool plain, char* buf, size_t size) {
    int p = 0;
    for (; p < 17; ++p) {
        std::snprintf(buf, size, "%.*e", p, v);
        if (asFloat ? std::strtof(buf, nullptr) == static_cast<float>(v) : std::strtod(buf, nullptr) == v)
            break;
    }
    std::string e = buf;  // d.ddde±XX
    const size_t epos = e.find('e');
    std::string digits;
    for (size_t i = 0; i < epos; ++i)
        if (e[i] >= '0' && e[i] <= '9') digits += e[i];
    const int exp = std::atoi(e.c_str() + epos + 1);
    const std::string sign = std::signbit(v) ? "-" : "";
    if (!plain) {
        std::string m = digits.substr(0, 1);
        if (digits.size() > 1) m += "." + digits.substr(1);
        std::snprintf(buf, size, "e%c%02d", exp < 0 ? '-' : '+', std::abs(exp));
        return sign + m + buf;
    }
    if (v == 0) return sign + "0";
    std::string out;
    if (exp < 0) {
        out = "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
    } else if (static_cast<size_t>(exp) + 1 >= digits.size()) {
        // A whole number: every candidate is as long, and the exact value is the closest.
        std::snprintf(buf, size, "%.0f", std::fabs(v));
        out = buf;
    } else {
        out = digits.substr(0, static_cast<size_t>(exp) + 1) + "." +
              digits.substr(static_cast<size_t>(exp) + 1);
    }
    return sign + out;
}
}  // namespace

// Shortest text that reads back to the same value ("1.5", "3", "-0.25"); large and tiny magnitudes in
// exponent form ("1E+20", "1E-07"). Values that are exact floats are written as floats.
std::string GO::floatText(double v) {
#if __cpp_lib_to_chars >= 201611L
    return floatText(v, true);
#else
    return floatText(v, false);
#endif
}

std::string GO::floatTextPortable(double v) {
    return floatText(v, false);
}

std::string GO::floatText(double v, [[maybe_unused]] bool toChars) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    char buf[512];
    const float f = static_cast<float>(v);
    const bool asFloat = static_cast<double>(f) == v;
    const double a = std::fabs(v);
    const bool plain = a == 0 || (a >= 1e-5 && a < 1e15);
    std::string s;
#if __cpp_lib_to_chars >= 201611L
    if (toChars) {
        const auto fmt = plain ? std::chars_format::fixed : std::chars_format::scientific;
        const auto res = asFloat ? std::to_chars(buf, buf + sizeof buf, f, fmt)
                                 : std::to_chars(buf, buf + sizeof buf, v, fmt);
        s.assign(buf, res.ptr);
    }
#endif
    if (s.empty()) s = shortestText(v, asFloat, plain, buf, sizeof buf);
    if (!plain) {
        // "1e+20" -> "1E+20", "1e-7" -> "1E-07", as the usual number formatting writes it.
        const auto e = s.find('e');
        if (e != std::string::npos) {
            const char sign = s[e + 1] == '-' ? '-' : '+';
            const size_t digits = (s[e + 1] == '-' || s[e + 1] == '+') ? e + 2 : e + 1;
            const std::string ex = s.substr(digits);
            s = s.substr(0, e) + 'E' + sign + (ex.size() < 2 ? "0" : "") + ex;
        }
    }
    return s;
}

void GO::renderAhead() {
    if (label) label->renderAhead();
}
