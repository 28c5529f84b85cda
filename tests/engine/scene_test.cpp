// Scene objects: draw order by world z with creation ties, activity, hierarchy, destroy.
#include "engine/scene.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;

namespace {

// Builds small scenes in the one Scene that Scene::get() returns and checks draw order, activity,
// transforms, destruction and reparenting. The tests change objects through their pointers, then
// read the result back, mostly through drawOrder, which turns the visit sequence into a list of
// names. Because the scene is shared, the EngineScene fixture clears it before and after each
// test.
std::vector<std::string> drawOrder() {
    std::vector<std::string> names;
    Scene::get().forEachDrawable([&](const SceneObject& o) { names.push_back(o.name()); });
    return names;
}

// The sprite renderer is what makes the object show up in drawOrder. The z given here is local, so
// it equals the world z only until a parent is set.
SceneObject* make(const std::string& name, float z) {
    SceneObject* o = Scene::get().create(name);
    o->localPosition.z = z;
    o->addSpriteRenderer();
    return o;
}

class EngineScene : public ::testing::Test {
  protected:
    void SetUp() override { Scene::get().clear(); }
    void TearDown() override { Scene::get().clear(); }
};

TEST_F(EngineScene, BackToFrontByZThenCreation) {
    make("a", 0.5f);
    make("b", 10.f);
    make("c", 0.5f);
    SceneObject* d = make("d", -1.f);
    Scene::get().create("plain");  // no drawing component: never visited
    EXPECT_EQ(drawOrder(), (std::vector<std::string>{"b", "a", "c", "d"}));
    // A plain write to the field, with no call to tell the scene: the next traversal must notice
    // it by itself and move d (20) ahead of b (10).
    d->localPosition.z = 20.f;
    EXPECT_EQ(drawOrder(), (std::vector<std::string>{"d", "b", "a", "c"}));
}

TEST_F(EngineScene, OrderIsSortedAgainOnlyWhenSomethingChanged) {
    for (int i = 0; i < 2000; ++i) make("o", 0.5f - i * 1e-6f);
    drawOrder();
    // Taken after the first traversal, so the checks compare differences and don't depend on sorts
    // made earlier.
    const int sorts = Scene::get().sortCount();
    drawOrder();
    drawOrder();
    EXPECT_EQ(Scene::get().sortCount(), sorts);
    make("late", 100.f);
    EXPECT_EQ(drawOrder().front(), "late");
    EXPECT_EQ(Scene::get().sortCount(), sorts + 1);
}

TEST_F(EngineScene, InactiveObjectsAndTheirChildrenAreSkipped) {
    SceneObject* p = make("p", 1);
    SceneObject* c = make("c", 0);
    c->setParent(p);
    p->setActive(false);
    EXPECT_TRUE(drawOrder().empty());
    EXPECT_FALSE(c->activeInHierarchy());
    EXPECT_TRUE(c->active());
    p->setActive(true);
    // The two flags are separate: p is active again, so only c's own flag hides it now.
    c->setActive(false);
    EXPECT_EQ(drawOrder(), (std::vector<std::string>{"p"}));
}

TEST_F(EngineScene, WorldTransformComposesParents) {
    SceneObject* p = Scene::get().create("p");
    p->localPosition = {1, 2, 3};
    p->localRotation = 90;
    p->localScale = {2, 3, 1};
    SceneObject* c = Scene::get().create("c");
    c->localPosition = {1, 0, 0.5f};
    c->localRotation = 10;
    c->setParent(p);
    // z has no turn, only scale and offset: 3 + 0.5 * 1 = 3.5.
    const Vec3 w = c->worldPosition();
    EXPECT_NEAR(w.x, 1, 1e-5);  // (2, 0) turned by 90° → (0, 2)
    EXPECT_NEAR(w.y, 4, 1e-5);
    EXPECT_NEAR(w.z, 3.5, 1e-5);
    EXPECT_FLOAT_EQ(c->worldRotation(), 100);
    EXPECT_FLOAT_EQ(c->worldScale().x, 2);
    EXPECT_FLOAT_EQ(c->worldScale().y, 3);
    // A child's world z counts for the draw order.
    c->addSpriteRenderer();
    // 3.2 lies between c's local z (0.5) and its world z (3.5), so sorting by local z would put
    // "front" first and fail.
    make("front", 3.2f);
    EXPECT_EQ(drawOrder(), (std::vector<std::string>{"c", "front"}));
}

TEST_F(EngineScene, DestroyTakesChildrenAndFindSeesTheRest) {
    SceneObject* p = make("p", 0);
    SceneObject* c = make("c", 0);
    make("keep", 0);
    c->setParent(p);
    EXPECT_EQ(Scene::get().objectCount(), 3u);
    Scene::get().destroy(p);
    EXPECT_EQ(Scene::get().objectCount(), 1u);
    EXPECT_EQ(Scene::get().find("c"), nullptr);
    ASSERT_NE(Scene::get().find("keep"), nullptr);
    EXPECT_EQ(drawOrder(), (std::vector<std::string>{"keep"}));
}

TEST_F(EngineScene, ReparentingKeepsLocalTransformAndRefusesCycles) {
    SceneObject* a = Scene::get().create("a");
    SceneObject* b = Scene::get().create("b");
    a->localPosition = {1, 0, 0};
    b->localPosition = {0.5f, 0, 0};
    b->setParent(a);
    EXPECT_FLOAT_EQ(b->worldPosition().x, 1.5f);
    a->setParent(b);  // would be a cycle
    EXPECT_EQ(a->parent(), nullptr);
    // Detaching keeps the local x of 0.5, so the world x falls from 1.5 to 0.5 instead of staying
    // put.
    b->setParent(nullptr);
    EXPECT_FLOAT_EQ(b->worldPosition().x, 0.5f);
}

}  // namespace
