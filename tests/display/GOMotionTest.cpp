// Moving, growing, fading, turning and the distance and overlap tests.
#include "display/MediaFixture.h"

namespace {
using media_test::MediaTest;

// Checks GO's movement, scaling, fading, rotation and distance helpers against worked numbers.
// SetUp fixes the logical screen and gives `o` a 10 x 10 sprite at 100, 100, so each test starts
// from the same object. A move has to show up both in the logical x and y and in the scene
// position of gameObj, and expectAt fails if just one of them follows.
class MotionTest : public MediaTest {
  protected:
    void SetUp() override {
        MediaTest::SetUp();
        GO::gameWidth = 480;
        GO::gameHeight = 1000;
        GO::dy = 40;
        GO::jsImage[0] = engine::makeSprite(std::make_shared<engine::Texture>(10, 10));
        o.setImageR(0, -1, -1, 100, 100);
    }
    void expectAt(float x, float y) const {
        EXPECT_FLOAT_EQ(o.x, x);
        EXPECT_FLOAT_EQ(o.y, y);
        // The expected scene point comes from GO::convertPosition itself, so this proves that the
        // two positions agree, not that the conversion is right.
        const auto p = media_test::scenePoint(x, y);
        EXPECT_FLOAT_EQ(o.gameObj->localPosition.x, p.x);
        EXPECT_FLOAT_EQ(o.gameObj->localPosition.y, p.y);
    }
    GO o;
};

TEST_F(MotionTest, MovesBySpeedAndAmount) {
    o.spx = 3;
    o.spy = -2;
    o.mov();
    expectAt(103, 98);
    // The argument multiplies the speed: 103 + 3 * 0.5 = 104.5 and 98 - 2 * 0.5 = 97.
    o.movf(0.5f);
    expectAt(104.5f, 97);
    o.movX();
    o.movY();
    expectAt(107.5f, 95);
    o.movfX(2);
    o.movfY(2);
    expectAt(113.5f, 91);
    // With arguments mov ignores the speed and adds them as they are: 113.5 - 13.5 = 100 and 91 +
    // 9 = 100, then one step each way gives 101, 99.
    o.mov(-13.5f, 9);
    o.movX(1);
    o.movY(-1);
    expectAt(101, 99);
}

TEST_F(MotionTest, GrowFadeAndTurn) {
    o.movW(10);
    o.movH(-5);
    // Scale is the new size over the 10 pixel texture: 20 / 10 = 2 and 5 / 10 = 0.5.
    EXPECT_FLOAT_EQ(o.gameObj->localScale.x, 2.f);
    EXPECT_FLOAT_EQ(o.gameObj->localScale.y, 0.5f);
    EXPECT_EQ(o.w, 20);
    o.movA(-0.25f);
    o.movA(-1.f);  // no clamping
    EXPECT_FLOAT_EQ(o.alpha, -0.25f);
    EXPECT_FLOAT_EQ(o.sprRend->color.a, -0.25f);

    o.movR(90);
    EXPECT_FLOAT_EQ(o.rotation, 90);
    // The scene turns the opposite way, so its angle carries the other sign.
    EXPECT_FLOAT_EQ(o.gameObj->localRotation, -90);
    // The radian calls count in the scene's direction: a quarter turn is stored as -90 degrees,
    // and the next one brings it to -180.
    o.setRotationR(1.5707964f);
    EXPECT_FLOAT_EQ(o.rotation, -90);
    EXPECT_FLOAT_EQ(o.getRotationR(), 1.5707964f);
    o.movRR(1.5707964f);
    EXPECT_FLOAT_EQ(o.rotation, -180);
    EXPECT_FLOAT_EQ(o.gameObj->localRotation, 180);
}

TEST_F(MotionTest, DistancesAndOverlaps) {
    GO b;
    b.x = 140;
    b.y = 70;
    // Offsets of 40 and -30 make a 3-4-5 triangle, hence 50.
    EXPECT_FLOAT_EQ(o.dist(b), 50);
    EXPECT_FLOAT_EQ(o.dist(103, 104), 5);
    EXPECT_FLOAT_EQ(o.distX(b), 40);
    EXPECT_FLOAT_EQ(o.distX(150), 50);
    EXPECT_FLOAT_EQ(b.distX(o), 40);
    EXPECT_FLOAT_EQ(o.distY(b), 30);
    EXPECT_FLOAT_EQ(b.distY(o), 30);

    GO r;
    r.width = 10;
    r.height = 10;
    const struct {
        float x, y;
        int32_t ox, oy, ow, oh;
        bool hit;
    } rects[] = {
        {100, 125, 100, 100, 21, 21, false},  // halves of 10: the box ends at 110, the object starts at 120
        {100, 115, 100, 100, 21, 21, true},   // touching edges count
        {100, 116, 100, 100, 21, 21, false}, {80, 100, 100, 100, 21, 21, false},
        {85, 100, 100, 100, 21, 21, true},
    };
    // The object reaches 5 to each side: at y 116 it starts at 111 and misses the box, at x 80 it
    // ends at 85, short of the box's edge at 90, and at x 85 it just touches.
    for (const auto& c : rects) {
        r.x = c.x;
        r.y = c.y;
        EXPECT_EQ(r.colidRect(c.ox, c.oy, c.ow, c.oh), c.hit) << c.x << "," << c.y;
    }

    GO c1, c2;
    // Width serves as the diameter, so the radii sum to 40 and the last argument widens that
    // reach: 40 touches at distance 40, 38 does not, and 56 covers 55.
    c1.width = c2.width = 40;
    c1.x = 0;
    c2.x = 40;
    EXPECT_TRUE(c1.colidCircle(c2, 0));
    EXPECT_FALSE(c1.colidCircle(c2, -2));
    c2.x = 55;
    EXPECT_TRUE(c1.colidCircle(c2, 16));
}

}  // namespace
