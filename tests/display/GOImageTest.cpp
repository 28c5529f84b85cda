// Image table, natural and stretched sizes, sheet pieces and flipping.
#include "display/MediaFixture.h"

namespace {
using media_test::MediaTest;

class ImageTest : public MediaTest {};

TEST_F(ImageTest, NumberedRunTakesItsSlotsEvenWithMissingFiles) {
    // The file p02 is left out on purpose, and q07 is wider than q so that the loaded width shows
    // which of the two was taken.
    writeSvg("images/p01", 4, 4);
    writeSvg("images/p03", 4, 4);
    writeSvg("images/q", 4, 4);
    writeSvg("images/q07", 8, 8);

    // Three files from number 1 on are asked for, and the first slot is returned. The missing one
    // keeps its slot empty, so image k of a run is found at the first slot plus k.
    EXPECT_EQ(GO::loadImages("images/p", 3, 1), 0);
    EXPECT_EQ(GO::imageNum, 3);
    EXPECT_NE(GO::jsImage[0], nullptr);
    EXPECT_EQ(GO::jsImage[1], nullptr);
    EXPECT_NE(GO::jsImage[2], nullptr);
    // The message names the common path without the number of the missing file.
    EXPECT_EQ(countLog("File images/p does not exist !!!"), 1);

    // A single image is the path itself, whatever the start number.
    EXPECT_EQ(GO::loadImages("images/q", 1, 7), 3);
    ASSERT_NE(GO::jsImage[3], nullptr);
    // Width 4 proves that images/q was loaded, since images/q07 would give 8.
    EXPECT_EQ(GO::jsImage[3]->rect.w, 4);

    // A count of zero or less loads nothing: the next free slot, 4, is returned and the table does
    // not grow.
    EXPECT_EQ(GO::loadImages("images/q", 0, 1), 4);
    EXPECT_EQ(GO::loadImages("images/q", -2, 1), 4);
    EXPECT_EQ(GO::imageNum, 4);
}

TEST_F(ImageTest, PathLoadedAgainReusesItsSlotButMissingOnesTakeNewSlots) {
    writeSvg("images/white", 2, 2);
    const int32_t first = GO::loadImages("images/white");
    EXPECT_EQ(GO::loadImages("images/white"), first);
    EXPECT_EQ(GO::imageNum, first + 1);

    // A failed path is not remembered, so asking again takes another slot and logs again.
    EXPECT_EQ(GO::loadImages("images/none"), 1);
    EXPECT_EQ(GO::loadImages("images/none"), 2);
    EXPECT_EQ(countLog("File images/none does not exist !!!"), 2);
}

TEST_F(ImageTest, TableGrowsPastItsFirstSize) {
    // A missing file takes a new slot on every call, which fills the table without needing 1100
    // images.
    for (int k = 0; k < 1100; ++k) GO::loadImages("images/gone");
    EXPECT_EQ(GO::imageNum, 1100);
    EXPECT_GE(GO::jsImage.size(), 1100u);
}

TEST_F(ImageTest, NaturalSizeFollowsTheScaleStretchedSizeSetsIt) {
    writeSvg("images/big", 512, 512);
    writeSvg("images/wide", 256, 128);
    const int32_t n = GO::loadImages("images/big"), m = GO::loadImages("images/wide");

    GO o;
    o.setImageR(n);
    EXPECT_FLOAT_EQ(o.width, 512);
    EXPECT_FLOAT_EQ(o.height, 512);
    EXPECT_FALSE(o.visible);
    EXPECT_TRUE(GO::jsImage[n]->texture->filterNearest());

    // The scale is the wanted size divided by the natural one: 80 / 512 = 0.15625.
    o.setImage(n, 80, 80);
    EXPECT_FLOAT_EQ(o.gameObj->localScale.x, 0.15625f);
    EXPECT_FLOAT_EQ(o.gameObj->localScale.y, 0.15625f);
    EXPECT_EQ(o.w, 80);
    EXPECT_EQ(o.h, 80);

    // Without a size the scale of the previous image stays, so 256 x 128 appears as 40 x 20.
    o.setImage(m);
    EXPECT_FLOAT_EQ(o.width, 40);
    EXPECT_FLOAT_EQ(o.height, 20);
}

TEST_F(ImageTest, ImagePlacedAtItsAnchorInSceneUnits) {
    GO::gameWidth = 480;
    GO::gameHeight = 1000;
    GO::dy = 40;
    writeSvg("images/sq", 20, 20);
    const int32_t n = GO::loadImages("images/sq");
    GO o;
    // The position comes last here, after the two -1 values, while setImage below takes the
    // position first and the size after it.
    o.setImageR(n, -1, -1, 100, 200);
    const auto p = media_test::scenePoint(100, 200);
    EXPECT_FLOAT_EQ(o.gameObj->localPosition.x, p.x);
    EXPECT_FLOAT_EQ(o.gameObj->localPosition.y, p.y);
    o.setImage(n, 300, 400, 40, 10);
    const auto q = media_test::scenePoint(300, 400);
    EXPECT_FLOAT_EQ(o.gameObj->localPosition.x, q.x);
    EXPECT_FLOAT_EQ(o.gameObj->localPosition.y, q.y);
    // The image is 20 x 20, so a size of 40 x 10 gives the scales 2 and 0.5.
    EXPECT_FLOAT_EQ(o.gameObj->localScale.x, 2.f);
    EXPECT_FLOAT_EQ(o.gameObj->localScale.y, 0.5f);
}

TEST_F(ImageTest, SheetPieceCountsRowsFromTheTop) {
    writeSvg("images/sheet", 1024, 1024);
    const int32_t n = GO::loadImages("images/sheet");
    GO o;
    o.create();
    // The arguments are the piece in the sheet (0, 256, 256 x 256), its shown size 80 x 80, its
    // position (50, 60) and its alpha.
    o.setImageR(n, 0, 256, 256, 256, 80, 80, 50, 60, 0.5f);
    const auto& r = o.sprRend->sprite->rect;
    EXPECT_EQ(r.x, 0);
    // The piece is given from the top, but the sprite rectangle counts from the bottom: 1024 - 256
    // - 256 = 512.
    EXPECT_EQ(r.y, 1024 - 256 - 256);
    EXPECT_EQ(r.w, 256);
    EXPECT_EQ(r.h, 256);
    // The piece refers to the texture of the whole sheet, so no pixels are copied for it.
    EXPECT_EQ(o.sprRend->sprite->texture, GO::jsImage[n]->texture);
    EXPECT_FLOAT_EQ(o.gameObj->localScale.x, 80.f / 256.f);
    EXPECT_FLOAT_EQ(o.x, 50);
    EXPECT_FLOAT_EQ(o.y, 60);
    EXPECT_FLOAT_EQ(o.sprRend->color.a, 0.5f);

    o.setFlipY(true);
    EXPECT_TRUE(o.sprRend->flipY);
    o.setFlipY(false);
    EXPECT_FALSE(o.sprRend->flipY);
}

}  // namespace
