// Blinking on the millisecond clock and frame animation through the image table.
#include "display/MediaFixture.h"

namespace {
using media_test::MediaTest;

constexpr uint32_t kRed = 0xFF0000FF, kWhite = 0xFFFFFFFF, kStart = 0x123456FF;

class AnimTest : public MediaTest {
  protected:
    // Sets the shared clock by hand and runs one timer pass, so a test chooses the exact
    // millisecond it looks at.
    static void blinkAt(int32_t ms) {
        GlobalVar::_timeMs = ms;
        GO::blinkTimer();
    }
    static GO* made(uint32_t c) {
        GO* o = GO::_create();
        o->setColor(c);
        return o;
    }
};

TEST_F(AnimTest, BlinkFollowsTheClock) {
    GO* o = made(kStart);
    // A second object with the same timing shows that one pass updates both alike.
    GO* p = made(kStart);
    // The two 300 ms parts make a period of 600 ms. Time 1250 is 50 ms into its period, so red is
    // due; 901 is 301 ms in, so white is due.
    o->blinkColor(kRed, kWhite, 300, 300);
    p->blinkColor(kRed, kWhite, 300, 300);
    const struct {
        int32_t ms;
        uint32_t color;
    } steps[] = {
        {100, kStart},  // starts in the first part without setting it
        {301, kWhite}, {599, kWhite}, {600, kRed}, {899, kRed}, {900, kRed},  // phase equal to t1: no change
        {901, kWhite}, {1250, kRed},
    };
    // The steps build on each other: where a time causes no change, the expected colour is the one
    // left by the step before.
    for (const auto& s : steps) {
        blinkAt(s.ms);
        EXPECT_EQ(o->color, s.color) << s.ms;
        EXPECT_EQ(p->color, s.color) << s.ms;
    }
    EXPECT_FALSE(o->visible);  // visibility untouched
}

TEST_F(AnimTest, BlinkStopKeepsTheOrderOfTheOthers) {
    GO* a = made(kStart);
    GO* b = made(kStart);
    GO* c = made(kStart);
    GO* d = made(kStart);
    a->blinkColor(kRed, kWhite, 100, 100);
    // Its own first colour shows later that stopping restores the colour of this object and not
    // that of a neighbour.
    b->blinkColor(0x00FF00FF, kWhite, 100, 100);
    c->blinkColor(kRed, kWhite, 100, 100);
    blinkAt(150);
    EXPECT_EQ(b->color, kWhite);

    d->blinkStop();  // not blinking: nothing
    EXPECT_EQ(GO::blink_n, 3);
    b->blinkStop();
    EXPECT_EQ(GO::blink_n, 2);
    // The entries behind the removed one move up, so c goes from index 2 to index 1 and stays
    // after a.
    EXPECT_EQ(GO::blink_obj[0], a);
    EXPECT_EQ(GO::blink_obj[1], c);
    EXPECT_EQ(b->color, 0x00FF00FFu);

    GO::blinkStopAll();
    EXPECT_EQ(GO::blink_n, 0);
    EXPECT_EQ(a->color, kRed);
    EXPECT_EQ(c->color, kRed);
}

TEST_F(AnimTest, NinthBlinkIsIgnored) {
    // One object more than the table takes: the last one must keep its start colour while the
    // eighth still blinks.
    GO* objs[9];
    for (auto& o : objs) {
        o = made(kStart);
        o->blinkColor(kRed, kWhite, 10, 10);
    }
    EXPECT_EQ(GO::blink_n, GO::BLINK_NMAX);
    blinkAt(15);
    EXPECT_EQ(objs[7]->color, kWhite);
    EXPECT_EQ(objs[8]->color, kStart);
}

TEST_F(AnimTest, AnimationStepsThroughItsImagesThenHides) {
    // Image k is k + 1 wide, so the width alone tells which image is shown: image 10 gives 11.
    for (int k = 0; k < 13; ++k)
        GO::jsImage[k] = engine::makeSprite(std::make_shared<engine::Texture>(k + 1, 2));
    GO::imageNum = 13;
    GO* o = GO::_create();
    // Three images from number 10, two steps each, make six visible steps. The seventh hides the
    // object, as the -1 asks, and frees the slot.
    o->setAnimation(10, 3, 2, -1, 0);
    // Image shown after each step (-1: hidden) and whether the slot is still used.
    const int shown[8] = {10, 10, 11, 11, 12, 12, -1, -1};
    for (int step = 0; step < 8; ++step) {
        GO::frameAnimation();
        if (shown[step] < 0) {
            EXPECT_FALSE(o->visible) << step;
        } else {
            EXPECT_TRUE(o->visible) << step;
            EXPECT_EQ(o->sprRend->sprite, GO::jsImage[shown[step]]) << step;
            EXPECT_FLOAT_EQ(o->width, static_cast<float>(shown[step] + 1)) << step;
        }
        EXPECT_EQ(GO::anim_objn[0] == o, step < 6) << step;
    }
}

TEST_F(AnimTest, AnimationRestartsInItsSlotAndEndsOnTheLastImage) {
    for (int k = 0; k < 6; ++k)
        GO::jsImage[k] = engine::makeSprite(std::make_shared<engine::Texture>(k + 1, 1));
    GO* other = GO::_create();
    GO* o = GO::_create();
    // This longer run holds slot 0, so the slot numbers checked below for the other object are 1
    // and not the default first slot.
    other->setAnimation(0, 5, 1, 0, 0);
    o->setAnimation(1, 1, 0, 5, 7);
    EXPECT_EQ(GO::anim_objn[1], o);
    o->setAnimation(2, 1, 0, 5, 7);  // restarts in the same slot
    EXPECT_EQ(GO::anim_objn[1], o);
    EXPECT_EQ(GO::anim_objn[2], nullptr);
    EXPECT_EQ(GO::anim_imgn[1], 2);
    EXPECT_EQ(GO::anim_mode[1], 7);

    GO::frameAnimation();
    EXPECT_EQ(o->sprRend->sprite, GO::jsImage[2]);
    GO::frameAnimation();  // fint 0 changes every step: the run is over, image 5 stays
    EXPECT_EQ(o->sprRend->sprite, GO::jsImage[5]);
    EXPECT_EQ(GO::anim_objn[1], nullptr);

    // With one start more than there are slots, the last cannot find room, whatever earlier runs
    // still occupy.
    GO* many[GO::ANIM_NMAX + 1];
    for (auto& m : many) {
        m = GO::_create();
        m->setAnimation(0, 1, 1, -1, 0);
    }
    for (const GO* s : GO::anim_objn) EXPECT_NE(s, many[GO::ANIM_NMAX]);
}

}  // namespace
