// The display object core: anchors, depth, visibility argument, groups, registry and hit test.
#include "support/AppFixture.h"

// An empty registry on the 480 x (1026 + 14) logical screen.
class GOCore : public AppFixture {
  protected:
    // The registry and the screen size are static and outlive a test, so they are set anew each
    // time. The sizes come after resetAll, so the values the tests count on are the last ones
    // written.
    void SetUp() override {
        AppFixture::SetUp();
        engine::Scene::get().clear();
        GO::resetAll();
        GO::gameWidth = 480;
        GO::gameHeight = 1026;
        GO::dy = 14;
    }
};

TEST_F(GOCore, SceneCoordinatesFollowTheLogicalScreen) {
    // The screen runs from y = -14 to 1026, so its middle is (240, 506). One scene unit is 100
    // logical units and y turns upwards: x = 0 gives (0 - 240) / 100 = -2.4, and y = -14 gives
    // (506 + 14) / 100 = 5.2.
    struct Case {
        float x, y, sx, sy;
    } cases[] = {{0, -14, -2.4f, 5.2f}, {480, 1026, 2.4f, -5.2f}, {240, 506, 0, 0}};
    for (const auto& c : cases) {
        float x = c.x, y = c.y;
        GO::convertPosition(x, y);
        EXPECT_NEAR(x, c.sx, 1e-5) << c.x;
        EXPECT_NEAR(y, c.sy, 1e-5) << c.y;
    }
}

TEST_F(GOCore, AnchorsOffsetTheCentreOnlyAwayFromHalf) {
    GO g;
    g.width = 80;
    g.height = 40;
    struct Case {
        // The shift is (0.5 - anchor) times the size: ax = 0 with width 80 gives +40, ay = 1 with
        // height 40 gives -20.
        float ax, ay, dx, dy;
    } cases[] = {{0.5f, 0.5f, 0, 0}, {0, 0, 40, 20}, {0.5f, 1, 0, -20}, {1, 0.5f, -40, 0}};
    for (const auto& c : cases) {
        g.ax = c.ax;
        g.ay = c.ay;
        float x = 100, y = 100;
        g.adjustPositionByAnchor(x, y);
        EXPECT_FLOAT_EQ(x, 100 + c.dx);
        EXPECT_FLOAT_EQ(y, 100 + c.dy);
    }
    // 40 units of the width 80 become the fraction 0.5, so the width must be set before the
    // anchor. 1.1 is still taken as a fraction.
    g.setAnchorPoint(40, 0);  // outside -0.1..1.1: a distance in units
    EXPECT_FLOAT_EQ(g.ax, 0.5f);
    g.setAnchorPoint(1.1f, 0);
    EXPECT_FLOAT_EQ(g.ax, 1.1f);
}

// A smaller z is nearer the viewer, so a z order of 1 is stored as z = -1.
TEST_F(GOCore, AutomaticDepthPutsLaterObjectsInFront) {
    GO* a = GO::_create();
    GO* b = GO::_create();
    EXPECT_LT(b->gameObj->localPosition.z, a->gameObj->localPosition.z);
    a->setZOrder(1);
    EXPECT_FLOAT_EQ(a->gameObj->localPosition.z, -1.f);
    GO* c = GO::_create(1234.5f);
    EXPECT_FLOAT_EQ(c->gameObj->localPosition.z, 1234.5f);
    // A depth named by the caller must not use up an automatic one, so the counter stays where it
    // was.
    const double before = GO::present_z;
    GO::_create(10);
    EXPECT_EQ(GO::present_z, before);
}

// A new object starts hidden, and a position given without the third argument leaves it so. The
// values 2 and -1 change nothing either. Hiding also switches the scene object off, not just the
// flag.
TEST_F(GOCore, VisibilityArgumentZeroHidesOneShowsOthersKeep) {
    GO* g = GO::_create();
    EXPECT_FALSE(g->isVisible());
    g->setPosition(10, 10);
    EXPECT_FALSE(g->isVisible());
    g->setPosition(10, 10, 1);
    EXPECT_TRUE(g->isVisible());
    g->setVisible(2);
    g->setVisible(-1);
    EXPECT_TRUE(g->isVisible());
    EXPECT_TRUE(g->gameObj->active());
    g->setPosition(*g, 0);
    EXPECT_FALSE(g->isVisible());
    EXPECT_FALSE(g->gameObj->active());
}

TEST_F(GOCore, GroupsHideTogetherAndDestroyGroupCompactsTheRegistry) {
    // setGroup chooses the group that later creations join. Group 5 sits between the two members
    // of group 3, so destroying it leaves a gap in the middle of the registry to close.
    GO::setGroup(3);
    GO* a = GO::_create();
    GO::setGroup(5);
    GO* b = GO::_create();
    GO* c = GO::_create();
    GO::setGroup(3);
    GO* d = GO::_create();
    for (GO* g : {a, b, c, d}) g->setVisible(true);
    GO::setGroupVisible(3, false);
    EXPECT_FALSE(a->isVisible());
    EXPECT_TRUE(b->isVisible());
    EXPECT_FALSE(d->isVisible());

    GO::destroyGroup(5);
    EXPECT_EQ(GO::nobj, 2);
    // The instances outlive their destruction: b and c can still be read, with group -1 and no
    // scene object.
    EXPECT_EQ(b->group, -1);
    EXPECT_EQ(c->gameObj, nullptr);
    // Only the first nobj entries are live, and closing the gap must keep their order.
    std::vector<GO*> live(GO::obj.begin(), GO::obj.begin() + GO::nobj);
    EXPECT_EQ(live, (std::vector<GO*>{a, d}));

    GO::destroyGroup(77);  // no members: only compacts
    EXPECT_EQ(GO::nobj, 2);
    b->create();  // a destroyed instance can be created again, in the current group
    EXPECT_EQ(b->group, 3);
    EXPECT_EQ(GO::nobj, 3);
}

// A fresh start lets go of every instance the creators made, so starting again and again (the replay of
// one round after another) owns no more of them than one start.
TEST_F(GOCore, AFreshStartLetsTheCreatedInstancesGo) {
    EXPECT_EQ(GO::ownedInstances(), 0u);
    GO* a = GO::_create();
    GO* b = GO::newInstance();
    GO* c = nullptr;
    GO::create(c);
    // These calls enter instances in the blink and animation lists. The fresh start must empty
    // those lists too, or the two timer calls at the end would follow pointers to instances
    // already let go.
    a->createDraw2();
    a->blinkColor(0xFF0000FF, 0x00FF00FF, 100, 100);
    c->setAnimation(0, 1, 1, 0, 0);
    EXPECT_EQ(GO::ownedInstances(), 3u);
    b->destroy();
    GO::adjustAfterDestroy();
    EXPECT_EQ(GO::ownedInstances(), 3u);  // a destroyed instance stays, to be created again
    GO::resetAll();
    EXPECT_EQ(GO::ownedInstances(), 0u);
    EXPECT_EQ(GO::nobj, 0);
    for (GO* o : GO::blink_obj) EXPECT_EQ(o, nullptr);
    for (GO* o : GO::anim_objn) EXPECT_EQ(o, nullptr);
    GO::blinkTimer();  // nothing left to touch the instances let go
    GO::frameAnimation();
}

TEST_F(GOCore, RegistryGrowsPastItsFirstSize) {
    // The vector gets its full size at once because the registry stores the objects' addresses;
    // growing it while creating would move them.
    std::vector<GO> many(2100);
    for (auto& g : many) g.create();
    EXPECT_EQ(GO::nobj, 2100);
    EXPECT_EQ(GO::obj[2099], &many[2099]);
}

TEST_F(GOCore, HitTestBoundsAreInclusiveAndWidenedByTheMargins) {
    GO g;
    // Margins 10 and 20 around (100, 200) accept x from 90 to 110 and y from 180 to 220, with both
    // ends inside.
    g.x = 100;
    g.y = 200;
    struct Case {
        float px, py;
        bool over;
    } cases[] = {
        {90, 200, true}, {110, 220, true}, {89.9f, 200, false}, {100, 220.1f, false}, {100, 180, true}};
    for (const auto& c : cases) EXPECT_EQ(g.isOver(c.px, c.py, 10, 20), c.over) << c.px << "," << c.py;
    // With the anchor at the bottom left, the box runs right and up from (100, 200): x from 100 to
    // 140, y from 180 to 200. So (140, 180) is its far corner, and 99 and 201 lie one unit
    // outside.
    g.width = 40;
    g.height = 20;
    g.ax = 0;
    g.ay = 1;  // anchor at the bottom-left corner
    EXPECT_TRUE(g.isOver(140, 180));
    EXPECT_FALSE(g.isOver(99, 190));
    EXPECT_FALSE(g.isOver(120, 201));
}

// Alpha plays no part in the brightness: 0x000000FF is opaque black and gives 0.
TEST_F(GOCore, BackgroundBrightness) {
    GO::setBgColor(0xFFFFFFFF);
    EXPECT_NEAR(GO::getBgColorBright(), 1.0f, 1e-5);
    GO::setBgColor(0x000000FF);
    EXPECT_FLOAT_EQ(GO::getBgColorBright(), 0.f);
    EXPECT_FLOAT_EQ(engine::Scene::get().mainCamera().background.a, 1.f);
}
