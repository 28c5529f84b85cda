// The text field: typing up to the limit in code points, Backspace, Enter, focus loss, drawing.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/resources.h"
#include "engine/text_input.h"
#include "engine_test_util.h"

using namespace engine;
using namespace enginetest;

namespace {

// Drives the text field in two ways. The fixture tests need no Runtime: they fill the shared
// clock, input and device state by hand and call updateTextField once per simulated frame. The
// last test runs a whole Runtime, with a script doing the typing and pixels read back from the
// frame. In both, the text reaches the test through the callback given to openTextField, which
// appends it to ended.
class EngineTextField : public ::testing::Test {
  protected:
    void SetUp() override {
        mutableClock() = FrameClock{};
        mutableInput() = InputState{};
        mutableDevice().screenWidth = 100;  // no runtime: the device's screen is the field's screen
        mutableDevice().screenHeight = 200;
        TextFieldOptions o;
        o.rect = RectI{10, 50, 80, 40};  // top-left pixels, on a 100 × 200 screen
        o.maxChars = 4;
        o.initialText = "";
        openTextField(o, [this](const std::string& t) { ended.push_back(t); });
    }
    // The callback holds this, so the field must be closed before the fixture goes away.
    void TearDown() override { closeTextField(); }
    // One frame of input for the field.
    void frame(const std::string& typed = {}, Key key = Key::Count) {
        // The clock moves on first because a field ignores a press in the frame that opened it.
        ++mutableClock().frame;
        InputState& in = mutableInput();
        in = InputState{};
        in.typedText = typed;
        // Key::Count stands for no key here; it must not be used as an index.
        if (key != Key::Count) in.keyPressed[static_cast<int>(key)] = true;
        updateTextField();
    }
    void press(float x, float yTop) {
        ++mutableClock().frame;
        InputState& in = mutableInput();
        in = InputState{};
        // Touch y counts up from the bottom of the 200 pixel screen, so a yTop of 70 becomes 129.
        in.touches.push_back({x, 199 - yTop, TouchPhase::Began, 1});
        updateTextField();
    }
    std::vector<std::string> ended;
};

TEST_F(EngineTextField, TypingStopsAtTheLimitInCodePoints) {
    frame("ãç");
    // Two places are left, so é and ü go in and ß is dropped. A limit in bytes would have been
    // used up by "ãç" alone, which takes four in UTF-8.
    frame("éüß");
    EXPECT_EQ(textFieldText(), "ãçéü");
    EXPECT_TRUE(mutableInput().typedText.empty());  // consumed
    frame({}, Key::Backspace);
    EXPECT_EQ(textFieldText(), "ãçé");
    // Were Backspace handled first, é would go and the text would end as "ãçĉ".
    frame("ĉ", Key::Backspace);  // typed first, then removed
    EXPECT_EQ(textFieldText(), "ãçé");
    EXPECT_TRUE(ended.empty());
}

TEST_F(EngineTextField, EnterEndsEditingWithTheText) {
    frame("ŭ ab");
    frame({}, Key::Return);
    EXPECT_EQ(ended, (std::vector<std::string>{"ŭ ab"}));
    EXPECT_FALSE(textFieldOpen());
    frame("x", Key::Return);  // closed: nothing more
    EXPECT_EQ(ended.size(), 1u);
}

TEST_F(EngineTextField, PressOutsideEndsEditingInsideDoesNot) {
    frame("ab");
    // The field covers x 10 to 90 and y 50 to 90 from the top, so y 70 hits it and y 150 misses.
    press(50, 70);  // inside
    EXPECT_TRUE(textFieldOpen());
    press(50, 150);  // below the field
    EXPECT_EQ(ended, (std::vector<std::string>{"ab"}));
    EXPECT_FALSE(textFieldOpen());
}

TEST_F(EngineTextField, CloseReportsNothingAndInitialTextIsLimited) {
    closeTextField();
    EXPECT_TRUE(ended.empty());
    TextFieldOptions o;
    o.rect = RectI{0, 0, 10, 10};
    o.maxChars = 3;
    o.initialText = "ĝĝĝĝĝ";
    // With no callback, the press below must still close the field without trying to report.
    openTextField(o, nullptr);
    EXPECT_EQ(textFieldText(), "ĝĝĝ");
    press(50, 150);  // in the frame it opened the field would ignore this; here a later frame
    EXPECT_FALSE(textFieldOpen());
}

TEST(EngineTextFieldDraw, DrawnOverTheFrameAndFedByScript) {
    const std::string root = tempDir() + "-fonts";
    std::filesystem::create_directories(root + "/fonts");
    std::filesystem::copy_file(kFont, root + "/fonts/verdanab.ttf",
                               std::filesystem::copy_options::overwrite_existing);
    RunConfig cfg = headlessConfig();
    cfg.assetRoot = root;
    std::optional<ScriptError> err;
    // The waits leave time for the app to open the field in frame 1 and read the placeholder in
    // frame 2, before typed text replaces it.
    cfg.script = parseScript("wait 2\ntext Zé\nwait 1\nenter\nwait 1\n", &err);
    Runtime rt(cfg);
    ASSERT_TRUE(rt.ok());
    Scene::get().clear();
    RecordingApp app;
    std::vector<std::string> ended;
    // Both start false, so the test also fails if frame 2 never comes.
    bool sawField = false, sawInk = false;
    app.frame = [&] {
        if (app.frames == 1) {
            TextFieldOptions o;
            o.rect = RectI{10, 50, 80, 40};
            o.placeholder = "nick";
            o.fontPixels = 16;
            o.margin = 4;
            openTextField(o, [&](const std::string& t) { ended.push_back(t); });
        }
        if (app.frames == 2) {
            // One point just inside the field's corner must be white, and one left of its edge at
            // x = 10 must still be the black background.
            sawField = near(rt.readPixel(12, 52), 255, 255, 255) && near(rt.readPixel(5, 52), 0, 0, 0);
            // Scans the text area at mid-height: x from 10 + 4 up to 90 - 4, on row 50 + 20.
            for (int x = 14; x < 86; ++x) {
                const Pixel p = rt.readPixel(x, 70);
                if (p.r < 200 && p.r > 60) sawInk = true;  // grey placeholder on white
            }
        }
    };
    rt.run(app);
    EXPECT_TRUE(sawField);
    EXPECT_TRUE(sawInk);
    EXPECT_EQ(ended, (std::vector<std::string>{"Zé"}));
    std::filesystem::remove_all(root);
}

}  // namespace
