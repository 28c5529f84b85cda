// Canvases, solid rectangles and polygon outlines.
#include <cmath>
#include <utility>
#include <vector>

#include "display/MediaFixture.h"

namespace {
using media_test::MediaTest;
using media_test::samePixel;

// The bytes are red, green, blue, alpha from the highest down. kBlue has alpha 0x80, so the tests
// also cover a colour that is not opaque.
constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0x00FF00FF, kBlue = 0x0000FF80;

class DrawTest : public MediaTest {
  protected:
    // The usable area is 480 by 1000 below a strip of 40. The canvas covers that area alone, so
    // row 0 of the canvas is logical y = 0.
    void SetUp() override {
        MediaTest::SetUp();
        GO::gameWidth = 480;
        GO::gameHeight = 1000;
        GO::dy = 40;
    }
    // Whether logical pixel (c, r) of the canvas holds `rgba`.
    static bool at(const GO& g, int c, int r, uint32_t rgba) { return samePixel(g.drawt->at(c, r), rgba); }
};

TEST_F(DrawTest, CanvasCoversTheUsableAreaAndStartsEmpty) {
    GO g;
    g.createDraw2();
    ASSERT_NE(g.drawt, nullptr);
    EXPECT_EQ(g.drawt->width(), 480);
    EXPECT_EQ(g.drawt->height(), 1000);
    EXPECT_EQ(g.drawc, g.drawt->row(0));
    EXPECT_EQ(g.sprRend->sprite->rect.w, 480);
    EXPECT_EQ(g.sprRend->sprite->rect.h, 1000);
    EXPECT_FLOAT_EQ(g.gameObj->localPosition.x, 0.f);
    // The canvas is centred at y = 500 but the whole screen, from -40 to 1000, at 480: (480 - 500)
    // / 100 = -0.2.
    EXPECT_FLOAT_EQ(g.gameObj->localPosition.y, -0.2f);
    EXPECT_EQ(g.drawt->uploadCount(), 1);
    EXPECT_TRUE(g.drawUpdated);
    EXPECT_FALSE(g.visible);
    // 9999 in x and y with a size of 0 marks an empty box, which the first rectangle replaces
    // instead of growing.
    EXPECT_FLOAT_EQ(g.x, 9999);
    EXPECT_FLOAT_EQ(g.y, 9999);
    EXPECT_EQ(g.w, 0);
    EXPECT_TRUE(at(g, 0, 0, 0));
}

TEST_F(DrawTest, RectanglesGrowTheBoxAndWaitForTheUpload) {
    GO g;
    g.createDraw2();
    // Columns 8 to 472 give width 464 and centre 240; rows 100 to 116 give height 16 and centre
    // 108. The right and bottom edges are exclusive: column 471 is filled, 472 is not.
    g.drawSolidRect2(8, 100, 472, 116, kRed);
    EXPECT_FLOAT_EQ(g.x, 240);
    EXPECT_FLOAT_EQ(g.y, 108);
    EXPECT_FLOAT_EQ(g.width, 464);
    EXPECT_FLOAT_EQ(g.height, 16);
    EXPECT_EQ(g.w, 464);
    EXPECT_EQ(g.h, 16);
    EXPECT_TRUE(at(g, 8, 100, kRed));
    EXPECT_TRUE(at(g, 471, 115, kRed));
    EXPECT_TRUE(at(g, 472, 115, 0));
    EXPECT_TRUE(at(g, 8, 116, 0));
    EXPECT_TRUE(at(g, 7, 100, 0));
    // Drawing changes only the pixels in memory and clears drawUpdated; the upload count stays at
    // 1 until updateDraw2 runs.
    EXPECT_FALSE(g.drawUpdated);
    EXPECT_EQ(g.drawt->uploadCount(), 1);

    g.drawSolidRect2(0, 0, 10, 10, kGreen);
    // x and y are the centre, so the edges are half a size away. Joining 8..472 by 100..116 with
    // 0..10 by 0..10 gives 0..472 by 0..116.
    EXPECT_FLOAT_EQ(g.x - g.width / 2, 0);
    EXPECT_FLOAT_EQ(g.y - g.height / 2, 0);
    EXPECT_FLOAT_EQ(g.x + g.width / 2, 472);
    EXPECT_FLOAT_EQ(g.y + g.height / 2, 116);

    g.updateDraw2();
    EXPECT_TRUE(g.drawUpdated);
    EXPECT_EQ(g.drawt->uploadCount(), 2);
    g.updateDraw2();  // nothing new: no upload
    EXPECT_EQ(g.drawt->uploadCount(), 2);

    // The last argument uploads at once, so no updateDraw2 is needed and the count goes from 2 to
    // 3.
    g.drawSolidRect2(20, 20, 30, 30, kBlue, true);
    EXPECT_TRUE(g.drawUpdated);
    EXPECT_EQ(g.drawt->uploadCount(), 3);
}

TEST_F(DrawTest, AScrollMovesPixelsAndBoxAndClearsTheRowsMovedIn) {
    GO g;
    g.createDraw2();
    g.drawSolidRect2(10, 990, 20, 1000, kRed);  // the bottom rows
    g.drawSolidRect2(30, 100, 40, 110, kGreen);
    g.updateDraw2();
    const int uploads = g.drawt->uploadCount();

    // A positive amount moves the picture down: the green rows 100..109 become 105..114, and row
    // 104 shows nothing.
    g.scrollDraw2(5);
    EXPECT_FALSE(g.drawUpdated);
    EXPECT_TRUE(at(g, 30, 105, kGreen));
    EXPECT_TRUE(at(g, 30, 114, kGreen));
    EXPECT_TRUE(at(g, 30, 104, 0));
    EXPECT_TRUE(at(g, 10, 999, kRed));  // rows 995..999 went out at the bottom
    EXPECT_TRUE(at(g, 10, 994, 0));
    // The box held rows 100 to 1000 and moves by the same 5. It is not cut at the canvas edge, so
    // its bottom is 1005 although the canvas ends at 1000.
    EXPECT_FLOAT_EQ(g.y - g.height / 2, 105);
    EXPECT_FLOAT_EQ(g.y + g.height / 2, 1005);
    g.updateDraw2();
    EXPECT_EQ(g.drawt->uploadCount(), uploads + 1);  // the scroll alone is uploaded

    // Up again: the bottom comes back transparent, and a clear still reaches what was drawn.
    g.scrollDraw2(-105);
    // Green goes from rows 105..114 back to 0..9. The surviving red rows 995..999 go to 890..894,
    // which leaves row 999 transparent.
    EXPECT_TRUE(at(g, 30, 0, kGreen));
    EXPECT_TRUE(at(g, 30, 9, kGreen));
    EXPECT_TRUE(at(g, 10, 999, 0));
    g.drawSolidRect2(0, 500, 480, 502, kBlue);
    EXPECT_TRUE(at(g, 0, 500, kBlue) && at(g, 479, 501, kBlue));
    g.clearDraw2();
    // Each row listed held colour or lies at the edge: green in 0 and 9, blue in 500 and 501, the
    // last red row in 894. The clear must therefore know where a scroll has carried earlier
    // drawing, not only where it was first drawn.
    for (int r : {0, 9, 500, 501, 894, 999}) EXPECT_TRUE(at(g, 10, r, 0) && at(g, 30, r, 0)) << r;
    // A shift larger than the height of 1000 leaves no row to keep, so the canvas must simply come
    // out empty.
    g.scrollDraw2(2000);  // past the whole canvas
    EXPECT_TRUE(at(g, 30, 600, 0));
}

TEST_F(DrawTest, FillRoundsOrdersAndClips) {
    const struct {
        float x1, y1, x2, y2;
        // Rounding halves upwards would fill columns 11 and 12 in the first case. Rounding to even
        // turns 10.5 into 10 and 12.5 into 12, so 10 and 11 are filled.
        int c0, c1, r0, r1;  // filled columns [c0, c1), rows [r0, r1)
    } cases[] = {
        {10.5f, 0, 12.5f, 1, 10, 12, 0, 1},  // halves round to even
        {20, 5, 10, 1, 10, 20, 1, 5},        // corners ordered first
        {-5, -5, 3, 3, 0, 3, 0, 3},          // clipped at the top-left
        {470, 0, 500, 2, 470, 480, 0, 2},    // clipped at the right
        {500, 0, 600, 5, 0, 0, 0, 0},        // wholly outside
        {3, 2, 3, 9, 0, 0, 0, 0},            // no width
    };
    GO g;
    g.createDraw2();
    for (const auto& c : cases) {
        // The cases share one canvas, so each must start from an empty one or the last fill would
        // count as wrong pixels.
        g.clearDraw2();
        g.drawSolidRect2(c.x1, c.y1, c.x2, c.y2, kRed);
        int wrong = 0;
        // The expected fills end by row 5, so twelve rows show any spill below them. Counting the
        // wrong pixels gives one failure per case rather than thousands.
        for (int r = 0; r < 12; ++r)
            for (int col = 0; col < 480; ++col) {
                const bool inside = col >= c.c0 && col < c.c1 && r >= c.r0 && r < c.r1;
                wrong += !at(g, col, r, inside ? kRed : 0);
            }
        EXPECT_EQ(wrong, 0) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
}

TEST_F(DrawTest, ClearEmptiesPixelsAndBoxWithoutNewBuffers) {
    GO g;
    g.createDraw2();
    // Kept to show that clearing reuses the same pixel memory: drawc must still point to it
    // afterwards.
    const engine::Pixel* buffer = g.drawc;
    g.drawSolidRect2(0, 0, 480, 1000, kRed);
    g.clearDraw2(true);
    EXPECT_EQ(g.drawc, buffer);
    EXPECT_TRUE(at(g, 0, 0, 0));
    EXPECT_TRUE(at(g, 479, 999, 0));
    EXPECT_FLOAT_EQ(g.x, 9999);
    EXPECT_TRUE(g.drawUpdated);

    g.drawSolidRect2(5, 5, 6, 6, kRed);
    // clearDraw resets the box but leaves the canvas pixels, so the red pixel at (5, 5) is still
    // there.
    g.clearDraw();  // box only
    EXPECT_FLOAT_EQ(g.width, 0);
    EXPECT_TRUE(at(g, 5, 5, kRed));
}

TEST_F(DrawTest, ClearAfterScatteredDrawingLeavesNothingBehind) {
    // Drawing in separate bands, with both fill forms and across frames of clear and redraw.
    GO g;
    g.createDraw2();
    // Each frame touches three bands far apart: red moves down by 100 rows (20, 120, 220), blue by
    // one row from 500, and green stays at 900..999. A clear that forgot one band would leave its
    // colour for the next frame.
    for (int frame = 0; frame < 3; ++frame) {
        g.drawSolidRect2(10, 20 + frame * 100.f, 30, 25 + frame * 100.f, kRed);
        g.drawSolidRect2(400, 900, 480, 1000, kGreen);
        g.TextureFill(std::vector<uint32_t>(4, kBlue), 100, 500 + static_cast<float>(frame), 102,
                      502 + static_cast<float>(frame));
        g.updateDraw2();
        ASSERT_TRUE(at(g, 10, 20 + frame * 100, kRed));
        g.clearDraw2(true);
        // The columns are the first and last of each fill: 10 and 29 red, 100 and 101 blue, 400
        // and 479 green.
        for (int r = 0; r < 1000; r += 1)
            for (int c : {10, 29, 100, 101, 400, 479})
                ASSERT_TRUE(at(g, c, r, 0)) << "frame " << frame << " at " << c << "," << r;
    }
}

TEST_F(DrawTest, ColourArrayFillSkipsOutsidePixelsButAdvances) {
    GO g;
    g.createDraw2();
    // Three columns (-1, 0, 1) by two rows, read row by row. Colours 1 and 4 fall on column -1 and
    // are used up without being drawn, so (0, 0) gets 2 and (0, 1) gets 5. Without that step the
    // second row would start with the wrong colour.
    const std::vector<uint32_t> colors = {1, 2, 3, 4, 5, 6};
    g.TextureFill(colors, -1, 0, 2, 2);
    EXPECT_TRUE(at(g, 0, 0, 2));
    EXPECT_TRUE(at(g, 1, 0, 3));
    EXPECT_TRUE(at(g, 0, 1, 5));
    EXPECT_TRUE(at(g, 1, 1, 6));
    EXPECT_TRUE(at(g, 2, 0, 0));
    EXPECT_FALSE(g.drawUpdated);
}

TEST_F(DrawTest, SolidRectanglePlaceSizeAndRecolour) {
    GO g;
    // The corners 16..112 by 56..104 give 96 by 48 around (64, 80). Unlike a canvas, the texture
    // is only as large as the rectangle, so its pixel (0, 0) is the rectangle's own corner.
    g.createSolidRect(16, 56, 112, 104, kRed);
    EXPECT_FALSE(g.visible);
    EXPECT_FLOAT_EQ(g.x, 64);
    EXPECT_FLOAT_EQ(g.y, 80);
    EXPECT_EQ(g.w, 96);
    EXPECT_EQ(g.h, 48);
    const auto& tex = g.sprRend->sprite->texture;
    EXPECT_EQ(tex->width(), 96);
    EXPECT_EQ(tex->height(), 48);
    EXPECT_TRUE(samePixel(tex->at(0, 0), kRed));
    EXPECT_TRUE(samePixel(tex->at(95, 47), kRed));
    const auto p = media_test::scenePoint(64, 80);
    EXPECT_FLOAT_EQ(g.gameObj->localPosition.x, p.x);
    EXPECT_FLOAT_EQ(g.gameObj->localPosition.y, p.y);

    // A new colour must leave place, size and visibility alone; the rectangle is still hidden
    // afterwards.
    g.colorSolidRect(kGreen);
    EXPECT_FLOAT_EQ(g.x, 64);
    EXPECT_FLOAT_EQ(g.y, 80);
    EXPECT_EQ(g.w, 96);
    EXPECT_EQ(g.h, 48);
    EXPECT_TRUE(samePixel(g.sprRend->sprite->texture->at(10, 10), kGreen));
    EXPECT_FALSE(g.visible);

    // A second rectangle covers both, in the new colour.
    g.drawSolidRect(112, 104, 132, 124, kBlue, 1);
    // 16..112 joined with 112..132 gives 16..132, which is 116 wide around 74; 56..104 joined with
    // 104..124 gives 68 high. The last argument, 1, also shows the rectangle.
    EXPECT_FLOAT_EQ(g.x, 74);
    EXPECT_EQ(g.w, 116);
    EXPECT_EQ(g.h, 68);
    EXPECT_TRUE(samePixel(g.sprRend->sprite->texture->at(0, 0), kBlue));
    EXPECT_TRUE(g.visible);
}

// A program that runs the rules alone (the replay worker) sees the same boxes, places and sizes as one
// that draws, while no canvas or rectangle holds pixels and nothing is uploaded.
TEST_F(DrawTest, WithTheRulesAloneBoxesAreAsDrawnButNoPixelIsKept) {
    // The floats are compared exactly, without tolerance: both modes must reach the same boxes by
    // the same arithmetic, or the rules could decide differently.
    struct Box {
        float x, y, width, height;
        int32_t w, h;
        bool drawUpdated;
        bool operator==(const Box&) const = default;
    };
    const auto run = [](bool rulesOnly) {
        // The switch is global and is set before the canvas exists, so that it holds from the
        // first buffer on. It is turned off again before returning, or later tests would find no
        // pixels.
        engine::setRulesOnly(rulesOnly);
        std::vector<Box> boxes;
        GO canvas, rect;
        const auto keep = [&] {
            boxes.push_back(
                {canvas.x, canvas.y, canvas.width, canvas.height, canvas.w, canvas.h, canvas.drawUpdated});
            boxes.push_back({rect.x, rect.y, rect.width, rect.height, rect.w, rect.h, rect.drawUpdated});
        };
        canvas.createDraw2();
        canvas.drawSolidRect2(10, 990, 20, 1000, kRed);
        keep();
        // Fractional corners are used so that a mode which skipped the rounding step would show a
        // different box.
        canvas.drawSolidRect2(30.4f, 100.6f, 40, 110, kGreen, true);
        keep();
        canvas.TextureFill({kRed, kGreen, kBlue}, 0, 0, 3, 1, false);
        keep();
        canvas.scrollDraw2(5);
        canvas.updateDraw2();
        keep();
        canvas.clearDraw2(true);
        canvas.drawSolidRect2(0, 500, 480, 502, kBlue);
        canvas.scrollDraw2(-105);
        rect.createSolidRect(16, 56, 112, 104, kRed);
        rect.drawSolidRect(112, 104, 132, 124, kBlue, 1);
        keep();
        rect.setPosition(200.5f, 300.25f, 1);
        rect.setAnchorPoint(0, 1);
        keep();
        // Either texture keeping pixels makes this true, so the false expected from the rules run
        // covers both the canvas and the rectangle.
        const bool pixels = canvas.drawt->pixelsKept() || rect.sprRend->sprite->texture->pixelsKept();
        engine::setRulesOnly(false);
        return std::make_pair(boxes, pixels);
    };
    const auto [drawnBoxes, drawnPixels] = run(false);
    const auto [ruleBoxes, rulePixels] = run(true);
    EXPECT_TRUE(drawnBoxes == ruleBoxes);
    EXPECT_TRUE(drawnPixels);
    EXPECT_FALSE(rulePixels);
}

TEST_F(DrawTest, RegularPolygonRing) {
    GO g;
    g.createDraw();
    EXPECT_FLOAT_EQ(g.x, 9999);
    // The width 5 lies inside the radius 6, so the middle of the line runs at 6 - 5 / 2 = 3.5
    // units, or 0.035 in the scene. Sixteen sides need 17 points, as the first corner is repeated
    // to close the ring.
    g.drawRegPoly(100, 200, 6, 0, 16, kRed, 5);
    const engine::LineRenderer* lr = g.gameObj->lineRenderer();
    ASSERT_NE(lr, nullptr);
    EXPECT_FLOAT_EQ(lr->width, 0.05f);
    EXPECT_FLOAT_EQ(lr->color.r, 1.f);
    EXPECT_FLOAT_EQ(lr->color.g, 0.f);
    ASSERT_EQ(lr->points.size(), 17u);
    const auto c = media_test::scenePoint(100, 200);
    for (const auto& p : lr->points) {
        const float d = std::hypot(p.x - c.x, p.y - c.y);
        // The line runs from 1 to 6 logical units from the centre.
        EXPECT_NEAR(d - lr->width / 2, 0.01f, 1e-5f);
        EXPECT_NEAR(d + lr->width / 2, 0.06f, 1e-5f);
    }
    EXPECT_NEAR(lr->points[0].x, c.x + 0.035f, 1e-6f);
    EXPECT_NEAR(lr->points[0].y, c.y, 1e-6f);
    EXPECT_GT(lr->points[4].y, c.y);  // counterclockwise on screen: a quarter turn goes up
    EXPECT_NEAR(lr->points[16].x, lr->points[0].x, 1e-5f);
    EXPECT_NEAR(lr->points[16].y, lr->points[0].y, 1e-5f);

    // Four sides give 5 points. A count of 22 would mean that the new outline had been added to
    // the old one.
    g.drawRegPoly2(0, 0, 10, 0, 4, kGreen, 2);  // replaces the outline
    EXPECT_EQ(g.gameObj->lineRenderer()->points.size(), 5u);
    EXPECT_FLOAT_EQ(g.gameObj->lineRenderer()->color.g, 1.f);
}

}  // namespace
