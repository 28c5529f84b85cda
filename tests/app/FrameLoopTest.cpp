// The frame loop: time clamp, touch and mouse translation, keys, Escape and the tilt substitute.
#include "support/AppFixture.h"

using engine::Key;
using engine::TouchPhase;

class FrameLoop : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        GlobalVar::gameSt = Basic::GS_GAME;
        testGame.hooks.touchGame = &HookLog::touch;
        testGame.hooks.keybtGame = &HookLog::key;
        playTestGame();
    }
};

TEST_F(FrameLoop, FrameTimeIsClampedToAThirtiethOfASecond) {
    struct Case {
        double dt;
        float deltaTime, fps;
    } cases[] = {{0.5, 0.033333335f, 30}, {0.01, 0.01f, 100}, {1.0 / 30, 1.0f / 30, 30}, {0.02, 0.02f, 50}};
    for (const auto& c : cases) {
        engine::mutableClock().deltaTime = c.dt;
        frame();
        EXPECT_FLOAT_EQ(GlobalVar::deltaTime, c.deltaTime) << c.dt;
        EXPECT_NEAR(GlobalVar::fps, c.fps, 0.01) << c.dt;
    }
}

TEST_F(FrameLoop, PixelsConvertToLogicalUnitsWithClamping) {
    // 450 x 975 pixels onto 480 x (1026 + 14) logical units; y from the bottom.
    struct Case {
        int32_t px, py, x, y;
    } cases[] = {
        {0, 0, 0, 1026},       // bottom-left pixel is the bottom edge
        {449, 974, 479, -13},  // top-right pixel, inside the strip above the usable area
        {450, 975, 479, -13},  // at the width and height: clamped to the last pixel
        {-5, -5, 0, 1026},     // below zero: clamped to zero
        {225, 487, 240, 507},  // middle: 487 * 1040 / 975 = 519.47, so 1026 - 519
        {3, 0, 3, 1026},       // 3.2 rounds to 3
    };
    for (const auto& c : cases) {
        int32_t x = c.px, y = c.py;
        mainScript::tConvertPosition(x, y);
        EXPECT_EQ(x, c.x) << c.px << "," << c.py;
        EXPECT_EQ(y, c.y) << c.px << "," << c.py;
    }
}

TEST_F(FrameLoop, TouchesReachTheGameInOrderAndSuppressTheMouse) {
    auto& in = engine::mutableInput();
    in.touches = {{0, 0, TouchPhase::Began, 1},
                  {449, 974, TouchPhase::Moved, 2},
                  {0, 0, TouchPhase::Stationary, 1},
                  {0, 0, TouchPhase::Ended, 1},
                  {0, 0, TouchPhase::Canceled, 2}};
    in.mouseButton(0, true, {100, 100});
    frame();
    const std::vector<std::string> want = {"touch 0 1026 1", "touch 479 -13 2", "touch 0 1026 3"};
    EXPECT_EQ(HookLog::calls(), want);
}

TEST_F(FrameLoop, MouseGivesOneEventPerFrameAndMovesOnlyWhenItMoves) {
    auto& in = engine::mutableInput();
    in.mouse = {0, 0};
    frame();  // the first frame always moves: the previous position starts at -1
    in.mouse = {0, 0};
    frame();  // at rest: nothing
    in.mouseButton(0, true, {0, 0});
    in.mouseButton(1, true, {0, 0});
    frame();  // both buttons: one began
    in.mouseButton(1, false, {0, 0});
    frame();
    in.mouse = {449, 974};
    frame();  // moved without a button
    const std::vector<std::string> want = {"touch 0 1026 2", "touch 0 1026 1", "touch 0 1026 3",
                                           "touch 479 -13 2"};
    EXPECT_EQ(HookLog::calls(), want);
}

TEST_F(FrameLoop, EveryPressAndReleaseOfAFrameArrivesInOrderWhereItHappened) {
    auto& in = engine::mutableInput();
    in.mouse = {0, 0};
    frame();  // the first frame's move
    struct Step {
        int button;
        bool down;
        float x, y;
    };
    // A click within one frame; a double click within one frame; a release of an older press, then a new
    // press; the middle button is no pointer.
    const std::vector<std::vector<Step>> frames = {
        {{0, true, 0, 0}, {0, false, 449, 974}},
        {{0, true, 0, 0}, {0, false, 0, 0}, {0, true, 0, 0}, {0, false, 0, 0}},
        {{0, true, 0, 0}},
        {{0, false, 0, 0}, {1, true, 449, 974}, {2, false, 0, 0}},
    };
    for (const auto& f : frames) {
        for (const Step& s : f) in.mouseButton(s.button, s.down, {s.x, s.y});
        frame();
    }
    const std::vector<std::string> want = {
        "touch 0 1026 2",                     // first frame
        "touch 0 1026 1", "touch 479 -13 3",  // the press before its release
        "touch 0 1026 1", "touch 0 1026 3",  "touch 0 1026 1", "touch 0 1026 3",  // double click
        "touch 0 1026 1",                                                         // a press alone
        "touch 0 1026 3", "touch 479 -13 1",                                      // release, then a new press
    };
    EXPECT_EQ(HookLog::calls(), want);
}

TEST_F(FrameLoop, EachKeyOfALogicalKeyGivesItsOwnEvents) {
    auto& in = engine::mutableInput();
    in.mouse = {-1, -1};
    mainScript::tx0 = mainScript::ty0 = -1;
    in.keyPressed[static_cast<int>(Key::W)] = true;
    in.keyPressed[static_cast<int>(Key::Up)] = true;
    in.keyReleased[static_cast<int>(Key::KP5)] = true;
    frame();
    // Table order: Up (row 8) before W (row 12); Keypad 5 is BUT_DOWN.
    const std::vector<std::string> want = {"key 11 1", "key 11 1", "key 13 3"};
    EXPECT_EQ(HookLog::calls(), want);
}

TEST_F(FrameLoop, EscapeIsATapOnBackExceptOnTheMainMenu) {
    GlobalVar::btBack = button(30, 30, 32, 32);
    GlobalVar::gameSt = Basic::GS_GAMENU;
    engine::mutableInput().mouse = {-1, -1};
    engine::mutableInput().keyPressed[static_cast<int>(Key::Escape)] = true;
    frame();
    EXPECT_EQ(GlobalVar::gameSt, Basic::GS_MENU);  // Back on the game menu leaves it

    GlobalVar::btBack->setVisible(true);
    engine::mutableInput().keyPressed[static_cast<int>(Key::Escape)] = true;
    frame();
    EXPECT_EQ(GlobalVar::gameSt, Basic::GS_MENU);
    EXPECT_EQ(GlobalVar::oldgSt, Basic::GS_GAMENU);  // no second transition happened
}

TEST_F(FrameLoop, TiltWithoutASensorFollowsThePointer) {
    static engine::Vec3 got;
    testGame.hooks.accelGame = [](engine::Vec3 a) { got = a; };
    testGame.hooks.touchGame = nullptr;
    // The pixel row whose logical y is half-way down the usable area (513 of 1026).
    int32_t middleRow = -1;
    for (int32_t row = 0; row < 975 && middleRow < 0; ++row) {
        int32_t x = 0, y = row;
        mainScript::tConvertPosition(x, y);
        if (y == 513) middleRow = row;
    }
    ASSERT_GE(middleRow, 0);
    engine::mutableInput().mouse = {449, static_cast<float>(middleRow)};  // the right edge
    frame();
    EXPECT_NEAR(got.x, 0.25f, 0.002f);  // the last pixel column is logical 479 of 480
    EXPECT_FLOAT_EQ(got.y, 0.f);
    EXPECT_FLOAT_EQ(got.z, -1.f);

    engine::mutableInput().acceleration = {0.1f, 0.2f, -0.9f};  // a real sensor wins, to 1/1024 g
    frame();
    EXPECT_EQ(got.x, 102 / 1024.f);
    EXPECT_EQ(got.y, 205 / 1024.f);
    EXPECT_EQ(got.z, -922 / 1024.f);
}

TEST_F(FrameLoop, ClocksAdvanceAfterTheInputOfTheFrame) {
    engine::mutableClock().appTime = 2.5;
    int32_t seenByInput = -1;
    static int32_t* seen = nullptr;
    seen = &seenByInput;
    testGame.hooks.touchGame = [](int32_t, int32_t, int32_t) { *seen = GlobalVar::_timeMs; };
    engine::mutableInput().touches = {{10, 10, TouchPhase::Began, 1}};
    frame();
    EXPECT_EQ(seenByInput, 0);
    EXPECT_EQ(GlobalVar::_timeMs, 2500);
    EXPECT_EQ(GlobalVar::_timeS, 2);
}
