// Colour shortcuts, the app's random numbers, the millisecond clock, the first language and the
// background gradient.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "display/GO.h"
#include "display/MathUtil.h"
#include "engine/device.h"
#include "engine/resources.h"
#include "state/Basic.h"
#include "state/GlobalVar.h"

engine::TexturePtr Basic::rectT;

void Basic::reset() {
    rectT = nullptr;  // the texture belonged to the renderer of an earlier run
    resetRecordClient();
}

// ---- colours --------------------------------------------------------------------------------------

uint32_t Basic::F_PGRAY(float p) {
    return MathUtil::Color4F(p, p, p, 1);
}
uint32_t Basic::F_PBLACK(float p) {
    return MathUtil::Color4F(0, 0, 0, p);
}
uint32_t Basic::F_PWHITE(float p) {
    return MathUtil::Color4F(1, 1, 1, p);
}
uint32_t Basic::F_PAGRAY(float p, float a) {
    return MathUtil::Color4F(p, p, p, a);
}

namespace {
// Relative luminance of an sRGB colour, as contrast checks for interface parts define it.
float luminance(uint32_t c) {
    auto channel = [](uint32_t v) {
        const float s = static_cast<float>(v & 255u) / 255.f;
        return s <= 0.04045f ? s / 12.92f : std::pow((s + 0.055f) / 1.055f, 2.4f);
    };
    return 0.2126f * channel(c >> 24) + 0.7152f * channel(c >> 16) + 0.0722f * channel(c >> 8);
}
}  // namespace

float Basic::contrastRatio(uint32_t a, uint32_t b) {
    const float la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

uint32_t Basic::controlColor(uint32_t background, uint32_t preferred) {
    if (contrastRatio(C_WHITE, background) >= MIN_CONTROL_CONTRAST) return C_WHITE;
    if (contrastRatio(preferred, background) >= MIN_CONTROL_CONTRAST) return preferred;
    return C_BLACK;
}

// ---- random numbers -------------------------------------------------------------------------------

float Basic::RandF() {
    // 53 random bits: a double in [0, 1).
    const double d = static_cast<double>(rnd() >> 11) * 0x1.0p-53;
    return static_cast<float>(d);
}

float Basic::RandF(float v1, float v2) {
    return (v2 - v1) * RandF() + v1;
}

// Lemire's nearly divisionless method, spelled out: the standard distributions differ between standard
// libraries, and one seed must give the same game in every build (libstdc++ draws exactly this).
int32_t Basic::RandI(int32_t v1, int32_t v2) {
    if (v2 <= v1) return v1;
    const uint64_t range = static_cast<uint64_t>(static_cast<int64_t>(v2) - v1) + 1;
    __extension__ using Wide = unsigned __int128;
    Wide product = static_cast<Wide>(rnd()) * range;
    auto low = static_cast<uint64_t>(product);
    if (low < range) {
        const uint64_t threshold = (0 - range) % range;
        while (low < threshold) {
            product = static_cast<Wide>(rnd()) * range;
            low = static_cast<uint64_t>(product);
        }
    }
    return static_cast<int32_t>(static_cast<int64_t>(product >> 64) + v1);
}

int32_t Basic::randBufferDif(int32_t* buf, int32_t size, int32_t v1, int32_t v2) {
    if (static_cast<int64_t>(v2) - v1 + 1 < size) return -1;
    for (int32_t i = 0; i < size; ++i) {
        int32_t a;
        do a = RandI(v1, v2);
        while (std::find(buf, buf + i, a) != buf + i);
        buf[i] = a;
    }
    return 0;
}

// ---- clock and language ---------------------------------------------------------------------------

// The app clock (fixed frame steps in tests and replays), so every run with the same steps agrees.
int32_t Basic::getTimeMSec() {
    const float ms = static_cast<float>(engine::clock().appTime) * 1000.f;
    return static_cast<int32_t>(static_cast<double>(ms) + 0.5);
}

int32_t Basic::detectLanguage() {
    std::string code;
    for (char c : engine::device().systemLanguage) {
        if (c == '-' || c == '_') break;
        code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (code == "pt") return LANG::PT;
    if (code == "es") return LANG::ES;
    if (code == "fr") return LANG::FR;
    if (code == "de") return LANG::DE;
    if (code == "it") return LANG::IT;
    return LANG::EN;
}

// ---- background gradient --------------------------------------------------------------------------

void Basic::FillColorsRegion(std::vector<engine::Color>& colors, float _xi, float _yi, float _xf, float _yf,
                             float _tw, engine::Color color) {
    const int xi = MathUtil::round(_xi), yi = MathUtil::round(_yi), xf = MathUtil::round(_xf),
              yf = MathUtil::round(_yf), tw = MathUtil::round(_tw);
    const auto n = static_cast<int64_t>(colors.size());
    for (int yy = yi; yy < yf; ++yy)
        for (int xx = xi; xx < xf; ++xx) {
            const int64_t k = static_cast<int64_t>(yy) * tw + xx;
            if (k >= 0 && k < n) colors[static_cast<size_t>(k)] = color;  // guards memory only
        }
}

void Basic::bgGradient(int32_t ri, int32_t gi, int32_t bi, int32_t rf, int32_t gf, int32_t bf) {
    const int32_t n = std::max({std::abs(rf - ri), std::abs(gf - gi), std::abs(bf - bi)});
    const auto Hs = static_cast<float>(GO::gameHeight + GO::dy);
    const float Wg = GlobalVar::GameWidth;
    const int W = MathUtil::round(Wg), H = MathUtil::round(Hs);
    // The bands fill whole rows of a W-wide buffer of `cells` colours, rows counted from the bottom; one
    // colour per row says the same without the buffer (screen-sized, 16 bytes a pixel).
    const int64_t cells = std::max(MathUtil::round(Wg * Hs), 0);
    const int64_t rows = W > 0 ? (cells + W - 1) / W : 0;
    std::vector<engine::Pixel> rowColor(static_cast<size_t>(rows), engine::Pixel{0, 0, 0, 0});
    const auto ch = [](float v) {
        return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f));
    };

    const float band = Hs / static_cast<float>(n + 1);
    float r = static_cast<float>(ri), g = static_cast<float>(gi), b = static_cast<float>(bi);
    float y0 = 0;
    // With n = 0 there is one band and no step.
    const float dr = n > 0 ? static_cast<float>(rf - ri) / static_cast<float>(n) : 0.f;
    const float dg = n > 0 ? static_cast<float>(gf - gi) / static_cast<float>(n) : 0.f;
    const float db = n > 0 ? static_cast<float>(bf - bi) / static_cast<float>(n) : 0.f;
    for (int32_t k = 0; k <= n; ++k) {
        const float y1 = band + y0;
        // As FillColorsRegion(buf, 0, y0, Wg, y1, Wg, colour) would write it.
        const engine::Pixel p{ch(r / 255.f), ch(g / 255.f), ch(b / 255.f), 255};
        const int from = std::max(MathUtil::round(y0), 0),
                  to = static_cast<int>(std::min<int64_t>(MathUtil::round(y1), rows));
        if (W > 0)
            for (int yy = from; yy < to; ++yy) rowColor[static_cast<size_t>(yy)] = p;
        r += dr;
        g += dg;
        b += db;
        y0 = y1;
    }

    if (!rectT) rectT = std::make_shared<engine::Texture>(W, H);
    // The buffer counts rows from the bottom, the texture's CPU rows from the top.
    const int tw = rectT->width(), th = rectT->height();
    for (int row = 0; row < th && !engine::rulesOnly(); ++row) {
        engine::Pixel* dst = rectT->row(th - 1 - row);
        const int64_t first = static_cast<int64_t>(row) * W;  // the row's first cell
        const engine::Pixel c = row < rows ? rowColor[static_cast<size_t>(row)] : engine::Pixel{0, 0, 0, 0};
        // Whole rows at once, as every row but a last partial one is.
        const int inRow = static_cast<int>(std::clamp<int64_t>(std::min<int64_t>(W, cells - first), 0, tw));
        std::fill_n(dst, inRow, c);
        std::fill(dst + inRow, dst + tw, engine::Pixel{0, 0, 0, 0});
    }
    rectT->upload();

    GO* bg = GlobalVar::bgDraw;
    if (!bg) return;
    if (bg->sprRend && !bg->sprRend->sprite) bg->sprRend->sprite = engine::makeSprite(rectT, 100.f);
    bg->setVisible(true);
}
