// Pixels drawn by a headless runtime: sprites, tint, flip, upload semantics, text meshes, lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>

#include "engine/internal.h"
#include "engine/resources.h"
#include "engine_test_util.h"

using namespace engine;
using namespace enginetest;

namespace {

class EngineRender : public ::testing::Test {
  protected:
    void SetUp() override {
        Scene::get().clear();
        rt = std::make_unique<Runtime>(headlessConfig());
        ASSERT_TRUE(rt->ok());
        Scene::get().mainCamera().orthographicSize = 1.f;  // 200 px high → 100 px per unit
        rt->start(app);
    }
    void TearDown() override {
        Scene::get().clear();
        rt.reset();
    }
    void frame() { rt->step(); }
    SceneObject* spriteAt(float x, float y, const TexturePtr& t) {
        SceneObject* o = Scene::get().create();
        o->localPosition = {x, y, 0};
        o->addSpriteRenderer()->sprite = makeSprite(t);
        return o;
    }
    // Leftmost and rightmost columns of row y that differ from the black background.
    std::pair<int, int> inkSpan(int y) {
        int lo = -1, hi = -1;
        for (int x = 0; x < 100; ++x) {
            const Pixel p = rt->readPixel(x, y);
            if (p.r + p.g + p.b > 60) {
                if (lo < 0) lo = x;
                hi = x;
            }
        }
        return {lo, hi};
    }
    // Every pixel of the next frame.
    std::vector<Pixel> shot() {
        frame();
        std::vector<Pixel> px;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 100; ++x) px.push_back(rt->readPixel(x, y));
        return px;
    }
    // The first few pixels whose colour differs are reported, with SDL's own beside them.
    static void expectSameColours(const std::vector<Pixel>& sdl, const std::vector<Pixel>& mine) {
        ASSERT_EQ(sdl.size(), mine.size());
        int wrong = 0;
        for (size_t i = 0; i < sdl.size(); ++i) {
            const Pixel a = sdl[i], b = mine[i];
            if ((a.r != b.r || a.g != b.g || a.b != b.b) && ++wrong <= 5)
                ADD_FAILURE() << i % 100 << "," << i / 100 << ": " << int(b.r) << " " << int(b.g) << " "
                              << int(b.b) << " for SDL's " << int(a.r) << " " << int(a.g) << " " << int(a.b);
        }
        EXPECT_EQ(wrong, 0);
    }
    RecordingApp app;
    std::unique_ptr<Runtime> rt;
};

TEST_F(EngineRender, SpriteCoversItsPixelsOnly) {
    // Centre (0.3, 0.2) units → pixel (80, 80) from the top-left; 10 × 10 texels at 100 per unit.
    spriteAt(0.3f, 0.2f, solidTexture(10, 10, {255, 0, 0, 255}));
    frame();
    struct Case {
        int x, y;
        bool red;
    } cases[] = {{75, 75, true},  {84, 84, true},  {80, 80, true},  {74, 80, false},
                 {85, 80, false}, {80, 74, false}, {80, 85, false}, {50, 100, false}};
    for (const auto& c : cases)
        EXPECT_EQ(near(rt->readPixel(c.x, c.y), 255, 0, 0), c.red) << c.x << "," << c.y;
}

TEST_F(EngineRender, ColourTintsAndBackgroundClears) {
    Scene::get().mainCamera().background = Color{0, 0, 1, 1};
    SceneObject* o = spriteAt(0, 0, solidTexture(10, 10, {255, 255, 255, 255}));
    o->spriteRenderer()->color = Color{0, 1, 0, 1};
    frame();
    EXPECT_TRUE(near(rt->readPixel(50, 100), 0, 255, 0));
    EXPECT_TRUE(near(rt->readPixel(5, 5), 0, 0, 255));
    o->spriteRenderer()->color = Color{1, 1, 1, 0.5f};
    frame();
    EXPECT_TRUE(near(rt->readPixel(50, 100), 128, 128, 255, 12));
}

TEST_F(EngineRender, FlipYAndTextureRectFromBottom) {
    // Top half red, bottom half green.
    auto t = std::make_shared<Texture>(10, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) t->at(x, y) = y < 5 ? Pixel{255, 0, 0, 255} : Pixel{0, 255, 0, 255};
    t->upload();
    SceneObject* o = spriteAt(0, 0, t);  // covers 45..54 × 95..104
    frame();
    EXPECT_TRUE(near(rt->readPixel(50, 96), 255, 0, 0));
    EXPECT_TRUE(near(rt->readPixel(50, 103), 0, 255, 0));
    o->spriteRenderer()->flipY = true;
    frame();
    EXPECT_TRUE(near(rt->readPixel(50, 96), 0, 255, 0));
    EXPECT_TRUE(near(rt->readPixel(50, 103), 255, 0, 0));
    // The bottom 10 × 5 texels only (rect rows count from the bottom): green, 5 pixels high.
    o->spriteRenderer()->flipY = false;
    o->spriteRenderer()->sprite->rect = RectI{0, 0, 10, 5};
    frame();
    EXPECT_TRUE(near(rt->readPixel(50, 98), 0, 255, 0));
    EXPECT_TRUE(near(rt->readPixel(50, 101), 0, 255, 0));
    EXPECT_TRUE(near(rt->readPixel(50, 104), 0, 0, 0));
}

TEST_F(EngineRender, ScaleAndParentMoveTheSprite) {
    SceneObject* parent = Scene::get().create();
    parent->localPosition = {0.2f, 0, 0};
    parent->localScale = {2, 2, 1};
    SceneObject* child = spriteAt(0.1f, 0, solidTexture(10, 10, {255, 0, 0, 255}));
    child->setParent(parent);
    // World x = 0.2 + 2 * 0.1 = 0.4 → pixel 90; 20 pixels wide: 80..99.
    frame();
    EXPECT_TRUE(near(rt->readPixel(81, 100), 255, 0, 0));
    EXPECT_TRUE(near(rt->readPixel(98, 100), 255, 0, 0));
    EXPECT_TRUE(near(rt->readPixel(78, 100), 0, 0, 0));
    parent->setActive(false);
    frame();
    EXPECT_TRUE(near(rt->readPixel(90, 100), 0, 0, 0));
}

TEST_F(EngineRender, NearerSpriteDrawsOver) {
    SceneObject* a = spriteAt(0, 0, solidTexture(10, 10, {255, 0, 0, 255}));
    SceneObject* b = spriteAt(0, 0, solidTexture(10, 10, {0, 255, 0, 255}));
    frame();
    EXPECT_TRUE(near(rt->readPixel(50, 100), 0, 255, 0));  // same z: later creation on top
    b->localPosition.z = 0.1f;
    frame();
    EXPECT_TRUE(near(rt->readPixel(50, 100), 255, 0, 0));
    a->localPosition.z = 0.2f;
    frame();
    EXPECT_TRUE(near(rt->readPixel(50, 100), 0, 255, 0));
}

TEST_F(EngineRender, WritesShowOnlyAfterUpload) {
    auto t = solidTexture(10, 10, {255, 0, 0, 255});
    spriteAt(0, 0, t);
    t->fill({0, 0, 255, 255});
    frame();
    EXPECT_TRUE(near(rt->readPixel(50, 100), 255, 0, 0));
    t->uploadRows(0, 5);  // the top half
    frame();
    EXPECT_TRUE(near(rt->readPixel(50, 96), 0, 0, 255));
    EXPECT_TRUE(near(rt->readPixel(50, 103), 255, 0, 0));
    EXPECT_EQ(t->uploadCount(), 2);
}

TEST(EngineTextureUpload, BeforeAnyRendererTheLastUploadIsWhatShows) {
    Scene::get().clear();
    auto t = std::make_shared<Texture>(10, 10);
    t->fill({0, 255, 0, 255});
    t->upload();
    t->fill({0, 0, 255, 255});
    t->uploadRows(5, 10);           // bottom half blue
    t->fill({255, 255, 255, 255});  // never uploaded
    RecordingApp app;
    Runtime rt(headlessConfig());
    ASSERT_TRUE(rt.ok());
    Scene::get().mainCamera().orthographicSize = 1.f;
    rt.start(app);
    SceneObject* o = Scene::get().create();
    o->addSpriteRenderer()->sprite = makeSprite(t);
    rt.step();
    EXPECT_TRUE(near(rt.readPixel(50, 96), 0, 255, 0));
    EXPECT_TRUE(near(rt.readPixel(50, 103), 0, 0, 255));
    EXPECT_EQ(t->uploadCount(), 2);
    Scene::get().clear();
}

TEST_F(EngineRender, TextRendersOnlyOnChangeAndAligns) {
    auto font = std::make_shared<Font>(kFont);
    SceneObject* o = Scene::get().create();
    TextMesh* tm = o->addTextMesh();
    tm->setFont(font);
    tm->setFontSize(2.f);    // 0.2 units per em = 20 px
    tm->setRectWidth(0.8f);  // 80 px: columns 10..89
    tm->setText("Ação ĉŭ ß");
    frame();
    EXPECT_EQ(tm->renderCount(), 1);
    tm->setColor(Color{1, 0, 0, 1});
    tm->setText("Ação ĉŭ ß");
    frame();
    EXPECT_EQ(tm->renderCount(), 1);  // colour and an equal text need no new render

    tm->setText("MMM");
    tm->setAlign(TextAlign::Right);
    frame();
    EXPECT_EQ(tm->renderCount(), 2);
    auto [lo, hi] = inkSpan(100);
    EXPECT_GE(hi, 84);
    EXPECT_LE(hi, 89);
    const int inkWidth = hi - lo;
    EXPECT_GT(inkWidth, 30);
    EXPECT_TRUE(near(rt->readPixel(hi - 2, 100), 255, 0, 0, 40));

    tm->setAlign(TextAlign::Left);
    frame();
    std::tie(lo, hi) = inkSpan(100);
    EXPECT_GE(lo, 10);
    EXPECT_LE(lo, 14);
    EXPECT_NEAR(hi - lo, inkWidth, 1);
    tm->setFontSize(3.f);
    frame();
    EXPECT_EQ(tm->renderCount(), 3);
}

TEST_F(EngineRender, ATextRenderedAheadIsReadyWhenShown) {
    auto font = std::make_shared<Font>(kFont);
    SceneObject* o = Scene::get().create();
    TextMesh* tm = o->addTextMesh();
    tm->setFont(font);
    tm->setFontSize(2.f);
    tm->setText("Later");
    o->setActive(false);
    frame();
    EXPECT_EQ(tm->renderCount(), 0);  // hidden: nothing rendered
    tm->renderAhead();
    frame();
    EXPECT_EQ(tm->renderCount(), 1);
    frame();
    EXPECT_EQ(tm->renderCount(), 1);  // once
    o->setActive(true);
    frame();
    EXPECT_EQ(tm->renderCount(), 1);  // shown from what was rendered ahead
    EXPECT_GT(inkSpan(100).second, 0);
    // An object destroyed before its frame leaves nothing waiting.
    SceneObject* gone = Scene::get().create();
    gone->addTextMesh()->renderAhead();
    Scene::get().destroy(gone);
    EXPECT_EQ(TextMesh::aheadPending(), 0);
}

TEST_F(EngineRender, LineRingIsARing) {
    SceneObject* o = Scene::get().create();
    LineRenderer* lr = o->addLineRenderer();
    lr->color = Color{1, 1, 0, 1};
    lr->width = 0.05f;  // 5 px, from radius 0.3 - 0.025 to 0.3 + 0.025 (units)
    for (int k = 0; k <= 16; ++k) {
        const float a = 6.2831855f / 16 * k;
        lr->points.push_back({0.3f * std::cos(a), 0.3f * std::sin(a), 0});
    }
    frame();
    // Centre (50, 100); the ring spans 27.5 .. 32.5 px from it (a bit less between corners).
    EXPECT_TRUE(near(rt->readPixel(50, 100), 0, 0, 0));
    EXPECT_TRUE(near(rt->readPixel(50 + 30, 100), 255, 255, 0));
    EXPECT_TRUE(near(rt->readPixel(50 - 30, 100), 255, 255, 0));
    EXPECT_TRUE(near(rt->readPixel(50, 100 - 29), 255, 255, 0));
    EXPECT_TRUE(near(rt->readPixel(50, 100 + 29), 255, 255, 0));
    EXPECT_TRUE(near(rt->readPixel(50 + 21, 100 - 21), 255, 255, 0));  // between corners, 45°
    EXPECT_TRUE(near(rt->readPixel(50 + 36, 100), 0, 0, 0));
    EXPECT_TRUE(near(rt->readPixel(50 + 23, 100), 0, 0, 0));

    lr->color = Color{1, 1, 1, 0.5f};  // blended by its alpha, no double coverage at the joins
    frame();
    EXPECT_TRUE(near(rt->readPixel(50 + 30, 100), 128, 128, 128, 12));
    EXPECT_TRUE(near(rt->readPixel(50 + 21, 100 - 21), 128, 128, 128, 12));
}

TEST_F(EngineRender, ScreenshotWritesPng) {
    spriteAt(0, 0, solidTexture(10, 10, {255, 0, 0, 255}));
    frame();
    const std::string file = tempDir() + "-shot.png";
    ASSERT_TRUE(rt->screenshot(file));
    auto tex = (setAssetRoot(""), loadTexture(file.substr(0, file.size() - 4)));
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->width(), 100);
    EXPECT_EQ(tex->height(), 200);
    EXPECT_EQ(tex->at(50, 100).r, 255);
    EXPECT_EQ(tex->at(5, 5).r, 0);
    std::remove(file.c_str());
}

// ---- drawing in bands ----

// SDL's blend of one ARGB pixel onto the screen (alpha 0 keeps the screen, 255 replaces it), give or
// take its rounding.
Pixel blendOnto(Pixel dst, Pixel src) {
    if (src.a == 0) return dst;
    if (src.a == 255) return {src.r, src.g, src.b, 255};
    auto mix = [&](uint8_t s, uint8_t d) { return static_cast<uint8_t>(d + ((s - d) * src.a >> 8)); };
    return {mix(src.r, dst.r), mix(src.g, dst.g), mix(src.b, dst.b), 255};
}

// Rows of every kind: empty, opaque across, an opaque stretch, half-transparent, mixed, and a different
// stretch on every row further down.
void paintKinds(Texture& t) {
    t.fill({0, 0, 0, 0});
    for (int y = 0; y < t.height(); ++y)
        for (int x = 0; x < t.width(); ++x) {
            Pixel& p = t.at(x, y);
            if (y >= 20 && y < 40) p = {250, 10, 10, 255};
            if (y >= 40 && y < 60 && x >= 30 && x < 70) p = {10, 250, 10, 255};
            if (y >= 60 && y < 80) p = {200, 200, 10, 128};
            if (y >= 80 && y < 100 && x >= 10 && x < 50) p = {10, 200, 200, 255};
            if (y >= 80 && y < 100 && x >= 50 && x < 60) p = {200, 10, 200, 90};
            if (y >= 100 && x >= (y * 7) % 60 && x < (y * 7) % 60 + 10 + y % 30)
                p = {static_cast<uint8_t>(y), 120, 60, static_cast<uint8_t>(y % 3 ? 255 : 200)};
        }
}

TEST_F(EngineRender, UnscaledDrawsShowEveryPixelAsABlendWould) {
    const Pixel bg{0, 0, 255, 255};
    Scene::get().mainCamera().background = Color{0, 0, 1, 1};
    auto t = std::make_shared<Texture>(100, 200);
    paintKinds(*t);
    t->upload();
    spriteAt(0, 0, t);  // the whole screen
    // A piece of the same texture: columns 0..49 of rows 100..199, shown at (50, 100).
    SceneObject* piece = spriteAt(0.25f, -0.5f, t);
    piece->spriteRenderer()->sprite = std::make_shared<Sprite>(Sprite{t, RectI{0, 0, 50, 100}, 100.f});

    auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        int wrong = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 100; ++x) {
                Pixel want = blendOnto(bg, t->at(x, y));
                if (x >= 50 && y >= 100) want = blendOnto(want, t->at(x - 50, y));
                const Pixel got = rt->readPixel(x, y);
                if (!near(got, want.r, want.g, want.b, 4) && ++wrong <= 5)
                    ADD_FAILURE() << x << "," << y << ": " << int(got.r) << " " << int(got.g) << " "
                                  << int(got.b) << " for " << int(want.r) << " " << int(want.g) << " "
                                  << int(want.b);
            }
        EXPECT_EQ(wrong, 0);
    };
    frame();
    check("first upload");
    // Rows change kind: the top empty rows become opaque, the opaque ones empty, a stretch moves.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x) t->at(x, y) = y < 20 ? Pixel{90, 90, 90, 255} : Pixel{0, 0, 0, 0};
    for (int y = 150; y < 160; ++y)
        for (int x = 0; x < 100; ++x) t->at(x, y) = x > 80 ? Pixel{255, 255, 255, 255} : Pixel{0, 0, 0, 0};
    t->uploadRows(0, 40);
    t->uploadRows(150, 160);
    frame();
    check("rows uploaded again");
}

TEST_F(EngineRender, TheClearIsLeftOutOnlyUnderAnOpaqueFullScreenLayer) {
    Scene::get().mainCamera().background = Color{0, 0, 1, 1};
    auto full = solidTexture(100, 200, {200, 100, 0, 255});
    SceneObject* layer = spriteAt(0, 0, full);
    SceneObject* small = spriteAt(0, 0, solidTexture(10, 10, {0, 255, 0, 255}));
    frame();
    EXPECT_TRUE(near(rt->readPixel(5, 5), 200, 100, 0));
    EXPECT_TRUE(near(rt->readPixel(50, 100), 0, 255, 0));
    // One transparent pixel: the background shows through it.
    full->at(7, 3) = {0, 0, 0, 0};
    full->uploadRows(3, 4);
    frame();
    EXPECT_TRUE(near(rt->readPixel(7, 3), 0, 0, 255));
    EXPECT_TRUE(near(rt->readPixel(8, 3), 200, 100, 0));
    // Half of the screen, or drawn after something else: cleared as ever.
    full->fill({200, 100, 0, 255});
    full->upload();
    layer->localPosition = {0, 0.5f, 0};
    frame();
    EXPECT_TRUE(near(rt->readPixel(5, 195), 0, 0, 255));
    layer->localPosition = {0, 0, 0};
    layer->localPosition.z = -1;  // nearer than the small one: drawn last
    frame();
    EXPECT_TRUE(near(rt->readPixel(50, 100), 200, 100, 0));
    layer->setActive(false);
    small->setActive(false);
    frame();
    EXPECT_TRUE(near(rt->readPixel(50, 100), 0, 0, 255));
}

// An opaque layer drawn first that leaves part of the screen out: only the part left out is cleared, and
// what an earlier frame drew there is gone.
TEST_F(EngineRender, AroundAnOpaqueLayerDrawnFirstTheScreenIsCleared) {
    struct Case {
        const char* what;
        int w, h, transparentTop;
        float x, y;      // the layer's centre in scene units
        int inX, inY;    // a pixel of the layer
        int outX, outY;  // a pixel it leaves out
    };
    const Case cases[] = {
        {"a column short", 99, 200, 0, -0.005f, 0, 98, 100, 99, 100},
        {"rows short at the bottom", 100, 150, 0, 0, 0.25f, 50, 149, 50, 199},
        {"transparent rows at its top", 100, 200, 20, 0, 0, 50, 20, 50, 5},
        {"a column in the middle", 60, 200, 0, 0, 0, 20, 100, 90, 100},
    };
    Scene::get().mainCamera().background = Color{0, 0, 1, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto picture = solidTexture(c.w, c.h, {200, 100, 0, 255});
        for (int y = 0; y < c.transparentTop; ++y)
            for (int x = 0; x < c.w; ++x) picture->at(x, y) = {0, 0, 0, 0};
        picture->upload();
        SceneObject* layer = spriteAt(c.x, c.y, picture);
        layer->localPosition.z = 1;  // farthest: drawn first
        SceneObject* mark = spriteAt((c.outX + 0.5f - 50) / 100.f, (100 - c.outY - 0.5f) / 100.f,
                                     solidTexture(3, 3, {0, 255, 0, 255}));
        frame();
        EXPECT_TRUE(near(rt->readPixel(c.outX, c.outY), 0, 255, 0));
        mark->setActive(false);
        frame();
        EXPECT_TRUE(near(rt->readPixel(c.outX, c.outY), 0, 0, 255));
        EXPECT_TRUE(near(rt->readPixel(c.inX, c.inY), 200, 100, 0));
        layer->setActive(false);
        Scene::get().destroy(layer);
        Scene::get().destroy(mark);
    }
}

// ---- scrolled textures ----

// A texture scrolled and drawn shows what one whose rows really moved shows: at its own size, tinted,
// scaled, rotated and flipped; a scroll waits for the next upload like any write.
TEST_F(EngineRender, AScrolledTextureShowsAsIfItsRowsHadMoved) {
    constexpr int W = 60, H = 80;
    std::vector<std::vector<Pixel>> model(H, std::vector<Pixel>(W));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (y % 9 != 4)
                model[y][x] = {static_cast<uint8_t>(3 * y), static_cast<uint8_t>(4 * x),
                               static_cast<uint8_t>(x > 40 ? 255 : 90),
                               static_cast<uint8_t>(x < 10 ? 140 : 255)};
    auto scrolled = std::make_shared<Texture>(W, H), reference = std::make_shared<Texture>(W, H);
    auto show = [&](Texture& t) {
        for (int y = 0; y < H; ++y) std::copy(model[y].begin(), model[y].end(), t.row(y));
        t.upload();
    };
    auto scrollModel = [&](int rows) {
        std::vector<std::vector<Pixel>> m(H, std::vector<Pixel>(W));
        for (int y = 0; y < H; ++y)
            if (y - rows >= 0 && y - rows < H) m[y] = model[y - rows];
        model = m;
    };
    show(*scrolled);
    SceneObject* a = spriteAt(0, 0, scrolled);
    SceneObject* b = spriteAt(0, 0, reference);
    auto screen = [&](SceneObject* on) {
        a->setActive(on == a);
        b->setActive(on == b);
        frame();
        std::vector<Pixel> px;
        for (int y = 50; y < 150; ++y)
            for (int x = 0; x < 100; ++x) px.push_back(rt->readPixel(x, y));
        return px;
    };
    auto same = [&](const char* what) {
        show(*reference);
        const auto want = screen(b), got = screen(a);
        int wrong = 0;
        for (size_t i = 0; i < want.size(); ++i)
            if (!near(got[i], want[i].r, want[i].g, want[i].b, 0)) ++wrong;
        EXPECT_EQ(wrong, 0) << what;
    };
    struct Look {
        const char* name;
        Color color;
        Vec3 scale;
        float rotation;
        bool flipY;
    } looks[] = {
        {"own size", {1, 1, 1, 1}, {1, 1, 1}, 0, false},
        {"tinted", {1, 0.5f, 1, 0.8f}, {1, 1, 1}, 0, false},
        {"scaled", {1, 1, 1, 1}, {0.7f, 1.3f, 1}, 0, false},
        {"rotated", {1, 1, 1, 1}, {1, 1, 1}, 30, false},
        {"flipped", {1, 1, 1, 1}, {1, 1, 1}, 0, true},
    };
    for (const Look& l : looks) {
        SCOPED_TRACE(l.name);
        for (SceneObject* o : {a, b}) {
            o->spriteRenderer()->color = l.color;
            o->localScale = l.scale;
            o->localRotation = l.rotation;
            o->spriteRenderer()->flipY = l.flipY;
        }
        same("before scrolling");
        scrolled->scrollRows(7);
        {
            show(*reference);  // the model as it was: the scroll is not uploaded yet
            const auto want = screen(b), got = screen(a);
            int differ = 0;
            for (size_t i = 0; i < want.size(); ++i)
                differ += !near(got[i], want[i].r, want[i].g, want[i].b, 0);
            EXPECT_EQ(differ, 0) << "a scroll shows only after an upload";
        }
        scrollModel(7);
        scrolled->uploadRows(0, 0);
        same("down 7");
        // Two scrolls and a row drawn in between, one upload.
        scrolled->scrollRows(-3);
        scrollModel(-3);
        for (int x = 0; x < W; ++x) scrolled->at(x, 30) = model[30][x] = {255, 255, 255, 255};
        scrolled->scrollRows(20);
        scrollModel(20);
        scrolled->uploadRows(50, 51);
        same("up 3, a row, down 20");
        scrolled->scrollRows(-(H + 5));
        scrollModel(-(H + 5));
        scrolled->upload();
        same("out of sight");
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                scrolled->at(x, y) = model[y][x] = {static_cast<uint8_t>(x), static_cast<uint8_t>(y), 200,
                                                    static_cast<uint8_t>(y % 2 ? 255 : 0)};
        scrolled->upload();
        same("drawn again");
    }
}

TEST_F(EngineRender, PicturesDecodedAheadLoadAsTheyWould) {
    // Three pictures written by the renderer, then loaded plainly and after a prefetch.
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        spriteAt(0, 0, solidTexture(10 + 20 * i, 30, {static_cast<uint8_t>(80 * i), 200, 30, 255}));
        frame();
        const std::string file = tempDir() + "-ahead" + std::to_string(i) + ".png";
        ASSERT_TRUE(rt->screenshot(file));
        paths.push_back(file.substr(0, file.size() - 4));
        Scene::get().clear();
    }
    setAssetRoot("");
    std::vector<TexturePtr> plain;
    for (const std::string& p : paths) plain.push_back(loadTexture(p));
    paths.push_back(tempDir() + "-missing");
    prefetchTextures(paths);
    prefetchTextures(paths);  // again: nothing new to do
    for (size_t i = 0; i < paths.size(); ++i) {
        const TexturePtr t = loadTexture(paths[i]);
        if (i == 3) {
            EXPECT_EQ(t, nullptr);
            continue;
        }
        ASSERT_TRUE(t && plain[i]);
        ASSERT_EQ(t->width(), plain[i]->width());
        ASSERT_EQ(t->height(), plain[i]->height());
        int differ = 0;
        for (int y = 0; y < t->height(); ++y)
            for (int x = 0; x < t->width(); ++x) {
                const Pixel a = t->at(x, y), b = plain[i]->at(x, y);
                differ += a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a;
            }
        EXPECT_EQ(differ, 0) << paths[i];
        std::remove((paths[i] + ".png").c_str());
    }
}

// A loaded picture's pixels are kept by the software renderer alone; reading them gives them back, and a
// renderer made after that one has gone shows the picture again from its file.
TEST_F(EngineRender, APictureKeptOnTheRendererAloneComesBackWhole) {
    auto painted = std::make_shared<Texture>(100, 200);
    paintKinds(*painted);
    painted->upload();
    spriteAt(0, 0, painted);
    frame();
    const std::string file = tempDir() + "-kept.png";
    ASSERT_TRUE(rt->screenshot(file));
    std::vector<Pixel> shown;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 100; ++x) shown.push_back(rt->readPixel(x, y));
    Scene::get().clear();
    setAssetRoot("");
    const std::string path = file.substr(0, file.size() - 4);
    auto same = [&](const std::function<Pixel(int, int)>& at, const char* what) {
        int differ = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 100; ++x) {
                const Pixel a = at(x, y), b = shown[static_cast<size_t>(y) * 100 + x];
                differ += a.r != b.r || a.g != b.g || a.b != b.b;
            }
        EXPECT_EQ(differ, 0) << what;
    };

    const TexturePtr read = loadTexture(path);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->pixelsKept());
    same([&](int x, int y) { return read->at(x, y); }, "read back from the renderer");
    EXPECT_TRUE(read->pixelsKept());

    const TexturePtr drawn = loadTexture(path);
    ASSERT_TRUE(drawn);
    EXPECT_FALSE(drawn->pixelsKept());
    rt.reset();
    rt = std::make_unique<Runtime>(headlessConfig());
    ASSERT_TRUE(rt->ok());
    Scene::get().mainCamera().orthographicSize = 1.f;
    rt->start(app);
    spriteAt(0, 0, drawn);
    frame();
    same([&](int x, int y) { return rt->readPixel(x, y); }, "drawn by a new renderer");
    std::remove(file.c_str());
}

// A blank texture may be made from one let go: it is transparent, counts one upload and keeps no scroll of
// its past, with this renderer and with one made after the first has gone; one still held is never given out.
TEST_F(EngineRender, ABlankTextureMadeAgainIsAsIfNew) {
    auto check = [&](const char* when) {
        TexturePtr t = blankTexture(100, 200);
        int inked = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 100; ++x) inked += t->at(x, y).a != 0;
        EXPECT_EQ(inked, 0) << when;
        EXPECT_EQ(t->uploadCount(), 1) << when;
        SceneObject* o = spriteAt(0, 0, t);
        frame();
        EXPECT_EQ(inkSpan(100).first, -1) << when;  // nothing drawn
        for (int x = 0; x < 100; ++x) t->at(x, 10) = {255, 255, 255, 255};
        t->uploadRows(10, 11);
        frame();
        EXPECT_EQ(inkSpan(10), std::make_pair(0, 99)) << when;
        EXPECT_EQ(inkSpan(11).first, -1) << when;
        // Painted and scrolled before it is let go.
        paintKinds(*t);
        t->scrollRows(37);
        t->upload();
        frame();
        Scene::get().destroy(o);
        frame();
        return t.get();
    };
    const Texture* first = check("new");
    EXPECT_EQ(check("made again"), first);  // the memory of the one let go
    const TexturePtr held = blankTexture(100, 200);
    EXPECT_EQ(held.get(), first);
    EXPECT_NE(check("while that one is held"), first);
    rt.reset();
    rt = std::make_unique<Runtime>(headlessConfig());
    ASSERT_TRUE(rt->ok());
    Scene::get().mainCamera().orthographicSize = 1.f;
    rt->start(app);
    check("after its renderer went");
}

}  // namespace

// ---- layers of one colour ----

// A translucent layer of one colour changes the screen's bytes directly; every byte must be the one SDL's
// own blend gives. The same frame drawn by SDL alone is the reference: a full-screen dimming layer, a panel
// past the screen's edges, a tinted and an enlarged layer (drawn through copies), and a picture with a band
// of one colour above rows of many.
TEST_F(EngineRender, ALayerOfOneColourShowsExactlyWhatSDLBlends) {
    auto back = std::make_shared<Texture>(100, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 100; ++x) {
            const int i = x + 100 * y;  // every byte value in every channel, in many neighbours
            back->at(x, y) = {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3 + 7),
                              static_cast<uint8_t>(i * 5 + 11 + y), 255};
        }
    back->upload();
    spriteAt(0, 0, back)->localPosition.z = 5;
    spriteAt(0, 0, solidTexture(100, 200, {0, 0, 0, 230}))->localPosition.z = 4;
    spriteAt(0.3f, -0.7f, solidTexture(60, 80, {200, 120, 40, 77}))->localPosition.z = 3;
    SceneObject* tinted = spriteAt(-0.2f, 0.4f, solidTexture(40, 50, {255, 255, 255, 128}));
    tinted->spriteRenderer()->color = Color{0.5f, 1.f, 0.8f, 0.6f};
    tinted->localPosition.z = 2;
    SceneObject* enlarged = spriteAt(0.1f, 0.5f, solidTexture(20, 16, {10, 220, 90, 140}));
    enlarged->localScale = {2.5f, 1.5f};
    enlarged->localPosition.z = 1;
    auto mixed = std::make_shared<Texture>(50, 60);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 50; ++x)
            mixed->at(x, y) =
                y < 30 ? Pixel{90, 30, 200, 100} : Pixel{static_cast<uint8_t>(5 * x), 60, 60, 180};
    mixed->upload();
    spriteAt(-0.1f, -0.3f, mixed);

    detail::allowSolidLayers(false);
    const uint64_t before = detail::solidLayersDrawn();
    const std::vector<Pixel> sdl = shot();
    EXPECT_EQ(detail::solidLayersDrawn(), before);
    detail::allowSolidLayers(true);
    const std::vector<Pixel> mine = shot();
    // The dimming layer, the panel, the tinted and the enlarged layers, and the band of the picture.
    EXPECT_EQ(detail::solidLayersDrawn() - before, 5u);
    expectSameColours(sdl, mine);
}

// A picture still being decoded when it is loaded: nothing waits for it until it is first drawn or read;
// then it shows, or reads, as a picture that was there from the start.
TEST_F(EngineRender, AnArrivingPictureIsTakenInAtItsFirstDrawOrRead) {
    Scene::get().mainCamera().background = Color{0, 0, 1, 1};
    int calls = 0;
    bool decoded = false;
    auto picture = [&](Pixel p, bool ok) {
        return Texture::arriving(
            10, 10, [&decoded] { return decoded; },
            [&calls, p, ok](std::vector<Pixel>& px) {
                ++calls;
                px.assign(100, p);
                return ok;
            },
            "arriving.png");
    };
    const TexturePtr drawn = picture({250, 10, 10, 255}, true), read = picture({10, 250, 10, 255}, true);
    const TexturePtr broken = picture({250, 250, 250, 255}, false), filled = picture({9, 9, 9, 255}, true);
    EXPECT_EQ(drawn->width(), 10);
    EXPECT_EQ(drawn->height(), 10);
    SceneObject* shown = spriteAt(-0.3f, 0, drawn);
    shown->setActive(false);
    frame();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(drawn->pixelsArriving());

    shown->setActive(true);
    spriteAt(0, 0.5f, broken);
    frame();
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(drawn->pixelsArriving());
    EXPECT_TRUE(near(rt->readPixel(20, 100), 250, 10, 10));
    EXPECT_TRUE(near(rt->readPixel(50, 50), 0, 0, 255));  // a broken picture is transparent
    EXPECT_TRUE(near(drawn->at(3, 3), 250, 10, 10));      // back from the renderer's copy

    EXPECT_TRUE(near(read->at(9, 9), 10, 250, 10));
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(read->pixelsKept());
    spriteAt(0.3f, 0, read);
    filled->fill({40, 40, 200, 255});
    filled->upload();
    spriteAt(0, -0.5f, filled);
    frame();
    EXPECT_EQ(calls, 3);  // the fill gave every pixel of the last one
    EXPECT_TRUE(near(rt->readPixel(80, 100), 10, 250, 10));
    EXPECT_TRUE(near(rt->readPixel(50, 150), 40, 40, 200));

    // Never drawn, but decoded: taken in after a frame, shown later without a wait.
    const TexturePtr later = picture({200, 200, 10, 255}, true);
    frame();
    EXPECT_TRUE(later->pixelsArriving());
    decoded = true;
    frame();
    EXPECT_EQ(calls, 4);
    EXPECT_FALSE(later->pixelsArriving());
    EXPECT_FALSE(later->pixelsKept());  // on the renderer alone, as a loaded picture is
    spriteAt(0, 0, later);
    frame();
    EXPECT_EQ(calls, 4);
    EXPECT_TRUE(near(rt->readPixel(50, 100), 200, 200, 10));
}

// A screen-sized background of every byte value in every channel, in many neighbours.
TexturePtr everyByteBackground() {
    auto back = std::make_shared<Texture>(100, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 100; ++x) {
            const int i = x + 100 * y;
            back->at(x, y) = {static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i * 3 + 7),
                              static_cast<uint8_t>(i * 5 + 11 + y), 255};
        }
    back->upload();
    return back;
}

// A picture of every alpha, 0 and 255 among them, in colours that change.
TexturePtr everyAlphaGlass() {
    auto glass = std::make_shared<Texture>(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            glass->at(x, y) = {static_cast<uint8_t>(x * 13 + y), static_cast<uint8_t>(y * 29),
                               static_cast<uint8_t>(x * y), static_cast<uint8_t>(x * 4 + y / 16)};
    glass->upload();
    return glass;
}

// Translucent pictures of many colours are blended onto the screen here rather than by SDL; every byte must
// be SDL's. The reference is the same frame blended by SDL alone: a picture of every alpha over a background
// of every byte value, the same picture past the top-left corner, tinted, and enlarged (the last two drawn
// through copies).
TEST_F(EngineRender, TranslucentPicturesShowExactlyWhatSDLBlends) {
    const TexturePtr back = everyByteBackground();
    spriteAt(0, 0, back)->localPosition.z = 5;
    const TexturePtr glass = everyAlphaGlass();
    spriteAt(0.1f, 0.3f, glass)->localPosition.z = 4;
    spriteAt(-0.4f, 0.9f, glass)->localPosition.z = 3;  // past the top-left corner
    SceneObject* tinted = spriteAt(0.1f, -0.3f, glass);
    tinted->spriteRenderer()->color = Color{0.9f, 0.4f, 1.f, 0.7f};
    tinted->localPosition.z = 2;
    SceneObject* enlarged = spriteAt(-0.1f, -0.6f, glass);
    enlarged->localScale = {1.4f, 0.7f};
    enlarged->localPosition.z = 1;

    detail::allowScreenBlends(false);
    const uint64_t before = detail::screenBlendsDrawn();
    const std::vector<Pixel> sdl = shot();
    EXPECT_EQ(detail::screenBlendsDrawn(), before);
    detail::allowScreenBlends(true);
    const std::vector<Pixel> mine = shot();
    EXPECT_GE(detail::screenBlendsDrawn() - before, 4u);
    expectSameColours(sdl, mine);
}

namespace {

// Pictures enlarged over an eighth of the screen or more are sampled straight onto the screen, with no
// copy at the drawn size kept for them; every byte must be the one SDL's blit of that copy gives. The
// reference is the same frame drawn through copies by SDL alone: a picture of every kind of row enlarged
// to the whole screen, one of every alpha tinted and enlarged past the top-left corner, and a scrolled one,
// over a background of every byte value; one made smaller keeps its copy. Under an opaque enlarged layer that
// covers the whole screen the clear is left out, and a transparent pixel in it shows the background again.
TEST_F(EngineRender, LargeScaledPicturesShowWhatTheirCopiesShowWithoutOne) {
    const TexturePtr back = everyByteBackground();
    SceneObject* under = spriteAt(0, 0, back);
    under->localPosition.z = 5;
    auto kinds = std::make_shared<Texture>(50, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 50; ++x) {
            Pixel& p = kinds->at(x, y);
            p = {};
            if (y >= 10 && y < 20) p = {250, 10, 10, 255};
            if (y >= 20 && y < 30 && x >= 15 && x < 35) p = {10, 250, 10, 255};
            if (y >= 30 && y < 40) p = {200, 200, 10, 128};
            if (y >= 50 && x >= (y * 7) % 30 && x < (y * 7) % 30 + 5 + y % 15)
                p = {static_cast<uint8_t>(2 * y), 120, 60, static_cast<uint8_t>(y % 3 ? 255 : 200)};
        }
    kinds->upload();
    SceneObject* whole = spriteAt(0, 0, kinds);
    whole->localScale = {2, 2};
    whole->localPosition.z = 4;
    const TexturePtr glass = everyAlphaGlass();
    SceneObject* tinted = spriteAt(-0.3f, 0.6f, glass);
    tinted->localScale = {1.3f, 1.8f};
    tinted->spriteRenderer()->color = Color{0.9f, 0.4f, 1.f, 0.7f};
    tinted->localPosition.z = 3;
    auto scrolled = std::make_shared<Texture>(40, 60);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 40; ++x)
            scrolled->at(x, y) = {static_cast<uint8_t>(x * 6), static_cast<uint8_t>(y * 4), 90,
                                  static_cast<uint8_t>(y < 30 ? 255 : 160)};
    scrolled->upload();
    scrolled->scrollRows(20);
    scrolled->upload();
    SceneObject* enlarged = spriteAt(0, -0.3f, scrolled);
    enlarged->localScale = {2, 1.5f};
    enlarged->localPosition.z = 2;
    const TexturePtr shrunk = everyAlphaGlass();
    SceneObject* smaller = spriteAt(0.2f, 0.2f, shrunk);
    smaller->localScale = {0.9f, 0.9f};
    smaller->localPosition.z = 1;

    const uint64_t before = detail::screenBlendsDrawn();
    const std::vector<Pixel> mine = shot();
    EXPECT_GT(detail::screenBlendsDrawn(), before);
    for (const TexturePtr& t : {kinds, glass, scrolled}) EXPECT_TRUE(t->gpu()->copies.list.empty());
    EXPECT_EQ(shrunk->gpu()->copies.list.size(), 1u);
    detail::allowScreenBlends(false);
    const std::vector<Pixel> sdl = shot();
    detail::allowScreenBlends(true);
    expectSameColours(sdl, mine);

    Scene::get().mainCamera().background = Color{0, 0, 1, 1};
    auto cover = solidTexture(25, 50, {200, 100, 0, 255});
    SceneObject* layer = spriteAt(0, 0, cover);
    layer->localScale = {4, 4};
    layer->localPosition.z = -1;  // over everything else, drawn last
    frame();
    EXPECT_TRUE(near(rt->readPixel(50, 100), 200, 100, 0));
    layer->localPosition.z = 9;  // under everything: the first draw, over the whole screen
    for (SceneObject* o : {under, whole, tinted, enlarged, smaller}) o->setActive(false);
    cover->at(3, 3) = {0, 0, 0, 0};
    cover->uploadRows(3, 4);
    frame();
    EXPECT_TRUE(near(rt->readPixel(13, 13), 0, 0, 255));  // the background, not the frame before
    EXPECT_TRUE(near(rt->readPixel(17, 13), 200, 100, 0));
    EXPECT_TRUE(cover->gpu()->copies.list.empty());
}

}  // namespace
