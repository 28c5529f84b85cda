// One headless frame with an image, a label, a canvas rectangle, a solid rectangle and a ring, read back
// from the renderer at known logical points. 480 pixels wide, so one logical unit is one pixel.
#include "display/MediaFixture.h"
#include "engine/runtime.h"
#include "state/Basic.h"

namespace {
using media_test::MediaTest;

constexpr uint32_t kGreen = 0x00FF00FF, kBlue = 0x0000FFFF, kYellow = 0xFFFF00FF;

// The objects are members because the frame is drawn after onStart has returned; as locals they
// would be gone by then.
struct Scene : engine::App {
    GO image, label, left, canvas, rect, ring;
    void onStart() override {
        GO::setBgColor(Basic::C_BLACK);
        Basic::initScale();
        Basic::loadFonts();
        const int32_t red = GO::loadImages("images/red");
        image.setImageR(red, -1, -1, 60, 60);
        image.setVisible(true);

        label.createLabel(GlobalVar::gameFont, 240, 400, "IIII", 40, Basic::C_WHITE);
        label.setTextWidth(200);
        label.setTextAlignmentRight();
        label.setVisible(true);
        left.createLabel(GlobalVar::gameFont, 240, 460, "IIII", 40, Basic::C_WHITE);
        left.setTextWidth(200);
        left.setTextAlignmentLeft();
        left.setVisible(true);

        canvas.createDraw2();
        canvas.drawSolidRect2(100, 200, 200, 250, kGreen);
        // The rectangle is only in memory until this upload; without it the frame would not show
        // the green.
        canvas.updateDraw2();
        canvas.setVisible(true);

        rect.createSolidRect(300, 200, 400, 260, kBlue);
        rect.setVisible(true);

        ring.createDraw();
        ring.drawRegPoly(240, 600, 40, 0, 32, kYellow, 6);
        ring.setVisible(true);
    }
    // Nothing moves from frame to frame, so a single step shows all that onStart built.
    void onFrame() override {}
};

class ScreenshotTest : public MediaTest {};

TEST_F(ScreenshotTest, ObjectsLandOnTheirLogicalPoints) {
    // The image and fonts must be in place before the start, because onStart loads them. The 40 by
    // 40 image centred at (60, 60) covers 40 to 80, so the point 42 is red and 38 is background.
    writeSvg("images/red", 40, 40, "#ff0000");
    copyFont("fonts/verdanab");
    copyFont("fonts/myfont");
    engine::RunConfig cfg;
    cfg.headless = true;
    cfg.width = 480;
    cfg.height = 1040;
    // A fixed time step keeps the frame independent of how fast the machine runs.
    cfg.fixedDt = 0.02;
    cfg.assetRoot = root.string();
    engine::Runtime rt(cfg);
    ASSERT_TRUE(rt.ok());
    Scene app;
    rt.start(app);
    rt.step();
    ASSERT_EQ(GO::gameWidth, 480);
    const int dy = GO::dy;
    ASSERT_EQ(dy, 14);
    // Window rows start at the top of the strip, so logical y = -7 is row 7 and y = 0 is row 14.
    auto px = [&](int x, int y) { return rt.readPixel(x, y + dy); };
    // Alpha is set to full so that the read pixel compares with the opaque colour constants
    // whatever the frame buffer holds there.
    auto rgb = [](engine::Pixel p) {
        return (uint32_t(p.r) << 24) | (uint32_t(p.g) << 16) | (uint32_t(p.b) << 8) | 0xFF;
    };

    const struct {
        int x, y;
        uint32_t color;
        const char* what;
    } points[] = {
        {60, 60, 0xFF0000FF, "image centre"},
        {42, 42, 0xFF0000FF, "image corner"},
        {38, 60, Basic::C_BLACK, "left of image"},
        {150, 225, kGreen, "canvas rectangle"},
        {99, 225, Basic::C_BLACK, "left of canvas rectangle"},
        {350, 230, kBlue, "solid rectangle"},
        {401, 230, Basic::C_BLACK, "right of solid rectangle"},
        {277, 600, kYellow, "ring, right"},
        {240, 563, kYellow, "ring, top"},
        {240, 600, Basic::C_BLACK, "ring centre"},
        {240, -7, Basic::C_BLACK, "strip above the usable area"},
    };
    for (const auto& p : points) EXPECT_EQ(rgb(px(p.x, p.y)), p.color) << p.what;

    // In a 200-unit rectangle centred at 240 a right-aligned text ends at 340, a left-aligned one starts at
    // 140 (glyph side bearings keep the ink a few units inside).
    auto inkColumns = [&](int y0, int y1) {
        // Without any ink the pair stays (480, -1), and the bounds below then fail, so a missing
        // text cannot pass.
        int lo = 480, hi = -1;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < 480; ++x)
                if (px(x, y).r > 128) lo = std::min(lo, x), hi = std::max(hi, x);
        return std::pair{lo, hi};
    };
    // Rows 380..419 and 440..479 lie between the rectangles, which end at 260, and the ring, which
    // starts at 560, so the labels are the only bright ink counted.
    const auto right = inkColumns(380, 420), leftText = inkColumns(440, 480);
    EXPECT_LE(right.second, 340);
    EXPECT_GE(right.second, 325);
    EXPECT_GE(leftText.first, 140);
    EXPECT_LE(leftText.first, 155);
}

}  // namespace
