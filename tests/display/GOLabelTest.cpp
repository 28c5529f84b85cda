// Labels: fonts, sizes, alignment, colour and text forms.
#include "display/MediaFixture.h"

namespace {
using media_test::MediaTest;

class LabelTest : public MediaTest {
  protected:
    // The font file must be in place before loadFont. The size factor is static and one test
    // changes it, so it is set again for each test.
    void SetUp() override {
        MediaTest::SetUp();
        copyFont("fonts/verdanab");
        GO::gameWidth = 480;
        GO::gameHeight = 1000;
        GO::dy = 40;
        GO::setFontSizeFactor(0.1f);
        font = GO::loadFont("fonts/verdanab");
    }
    int32_t font = -1;
};

TEST_F(LabelTest, CreateLabelSetsEverythingAndStaysHidden) {
    // The first font loaded takes index 0, so the font table has to be empty when a test starts.
    EXPECT_EQ(font, 0);
    ASSERT_NE(GO::fonts[0], nullptr);
    GO l;
    l.createLabel(font, 120, 300, "Hello", 30, 0xFFFFFFFF);
    ASSERT_NE(l.label, nullptr);
    // An object carries either text or a sprite, so code that handles labels must not reach for
    // the sprite renderer.
    EXPECT_EQ(l.sprRend, nullptr);
    EXPECT_EQ(l.label->font(), GO::fonts[0]);
    EXPECT_EQ(l.label->text(), "Hello");
    // Font size 30 times the factor 0.1 gives 3.
    EXPECT_FLOAT_EQ(l.label->fontSize(), 3.f);
    // A new label is as wide as the screen: 480 logical units are 4.8 scene units.
    EXPECT_FLOAT_EQ(l.label->rectWidth(), 4.8f);
    EXPECT_EQ(l.label->align(), engine::TextAlign::Center);
    EXPECT_FLOAT_EQ(l.gameObj->localScale.y, 1.f / 0.9f);
    EXPECT_FLOAT_EQ(l.gameObj->localScale.x, 1.f);
    EXPECT_FALSE(l.visible);
    EXPECT_FALSE(l.gameObj->active());
    const auto p = media_test::scenePoint(120, 300);
    EXPECT_FLOAT_EQ(l.gameObj->localPosition.x, p.x);
    EXPECT_FLOAT_EQ(l.gameObj->localPosition.y, p.y);
    EXPECT_FLOAT_EQ(l.gameObj->localPosition.z, 0.5f);
    EXPECT_FLOAT_EQ(l.width, 0);
}

TEST_F(LabelTest, SetTextFormsAndVisibility) {
    GO l;
    l.createLabel(font, 0, 0, "", 30, 0xFFFFFFFF);
    l.setText(42);
    EXPECT_EQ(l.label->text(), "42");
    // Without a visibility argument the text changes and the label stays hidden.
    EXPECT_FALSE(l.visible);
    l.setText(-7, true);
    EXPECT_EQ(l.label->text(), "-7");
    EXPECT_TRUE(l.visible);
    l.setText("", false);
    EXPECT_EQ(l.label->text(), "");
    EXPECT_FALSE(l.visible);
    l.setText(std::string("abc"), 1);
    EXPECT_TRUE(l.gameObj->active());

    const struct {
        // The flag selects the float or the double overload. A float 0.1 must also read 0.1,
        // without the digits that widening it to double would add; large and small values use an
        // exponent of at least two digits, as in 1E-07.
        double v;
        bool asFloat;
        const char* text;
    } cases[] = {{1.5, true, "1.5"},        {3, true, "3"},      {0.1, true, "0.1"},
                 {-0.25, true, "-0.25"},    {100, true, "100"},  {1e20, true, "1E+20"},
                 {1e-7, true, "1E-07"},     {0.1, false, "0.1"}, {2.5, false, "2.5"},
                 {1234567, true, "1234567"}};
    for (const auto& c : cases) {
        if (c.asFloat)
            l.setText(static_cast<float>(c.v));
        else
            l.setText(c.v);
        EXPECT_EQ(l.label->text(), c.text) << c.v;
    }
}

TEST_F(LabelTest, FontSizeFactorAppliesToSizesSetAfterwards) {
    GO l;
    l.createLabel(font, 0, 0, "x", 30, 0xFFFFFFFF);
    GO::setFontSizeFactor(0.2f);
    // The factor is applied when a size is set, so an existing label keeps 3 until the next call,
    // where 30 x 0.2 gives 6.
    EXPECT_FLOAT_EQ(l.label->fontSize(), 3.f);
    l.setFontSize(30);
    EXPECT_FLOAT_EQ(l.label->fontSize(), 6.f);
    l.setAll(10, 20, 0xFF0000FF, 10);
    // The size is the last argument of setAll: 10 x 0.2 = 2.
    EXPECT_FLOAT_EQ(l.label->fontSize(), 2.f);
    EXPECT_EQ(l.color, 0xFF0000FFu);
}

TEST_F(LabelTest, AlignmentAndRectangleWidth) {
    GO l;
    l.createLabel(font, 240, 100, "End", 30, 0xFFFFFFFF);
    l.setTextWidth(120);
    // The width is converted to scene units: 120 / 100 = 1.2.
    EXPECT_FLOAT_EQ(l.label->rectWidth(), 1.2f);
    l.setTextAlignmentRight();
    EXPECT_EQ(l.label->align(), engine::TextAlign::Right);
    l.setTextAlignmentLeft();
    EXPECT_EQ(l.label->align(), engine::TextAlign::Left);
    l.setTextAlignmentCenter();
    EXPECT_EQ(l.label->align(), engine::TextAlign::Center);
}

TEST_F(LabelTest, ColourThenAlphaKeepsTheHue) {
    GO l;
    l.createLabel(font, 0, 0, "x", 30, 0xFFFFFFFF);
    l.setColor(0xFFC000FF);
    engine::Color c = l.label->color();
    EXPECT_FLOAT_EQ(c.r, 1.f);
    // The green byte is 0xC0, which is 192 of 255.
    EXPECT_FLOAT_EQ(c.g, 192.f / 255.f);
    EXPECT_FLOAT_EQ(c.b, 0.f);
    EXPECT_FLOAT_EQ(c.a, 1.f);
    l.setAlpha(0.5f);
    c = l.label->color();
    EXPECT_FLOAT_EQ(c.g, 192.f / 255.f);
    EXPECT_FLOAT_EQ(c.a, 0.5f);
    // The new alpha goes to the label alone. The packed colour still ends in FF, so it does not
    // tell how transparent the text is.
    EXPECT_EQ(l.color, 0xFFC000FFu);
}

}  // namespace
