// Clicks and taps through the real event path: mouse events put into the platform's queue, script
// touches, the frame loop and the state machine; a click within one frame, and the tap that closes the
// nickname field.
#include <string>

#include "engine/runtime.h"
#include "support/AppRun.h"

namespace {

// Window pixels (top-left origin) of a logical point.
struct WindowPoint {
    int x, y;
};
WindowPoint windowPoint(const GO* o) {
    mainScript convert;
    const engine::Vec2 p = convert.logicalToPixel(o->x, o->y);  // origin bottom-left
    return {static_cast<int>(p.x), engine::device().screenHeight - 1 - static_cast<int>(p.y)};
}

std::string at(const GO* o) {
    return " " + std::to_string(o->x) + " " + std::to_string(o->y) + "\n";
}

TEST(InputPath, AClickWhosePressAndReleaseShareAFrameOpensTheGame) {
    AppRun app;
    app.frames(5);
    ASSERT_EQ(GlobalVar::gameSt, Basic::GS_MENU);
    const WindowPoint p = windowPoint(GlobalVar::LGame[0]);
    ASSERT_TRUE(engine::postMouseButton(0, true, p.x, p.y));
    ASSERT_TRUE(engine::postMouseButton(0, false, p.x, p.y));
    app.frames(1);
    EXPECT_EQ(GlobalVar::gameSt, Basic::GS_GAMENU);
    EXPECT_EQ(GlobalVar::gameN, GlobalVar::gameOrd[1]);
}

TEST(InputPath, TheTapThatClosesTheNicknameFieldActsOnNothingBelowIt) {
    // How the closing press and its release arrive: a finger over two frames, the mouse over two frames,
    // the mouse within one frame.
    enum class Way { Finger, MouseTwoFrames, MouseOneFrame };
    for (Way way : {Way::Finger, Way::MouseTwoFrames, Way::MouseOneFrame}) {
        SCOPED_TRACE(static_cast<int>(way));
        AppRun app;
        app.frames(5);
        app.tap(GlobalVar::txtNick->x, GlobalVar::txtNick->y);
        app.frames(2);
        ASSERT_EQ(GlobalVar::gameSt, Basic::GS_NICK);
        app.script("text Zoë\n");
        app.frames(1);
        // The icon under the press lies outside the field.
        GO* icon = GlobalVar::LGame[0];
        const WindowPoint p = windowPoint(icon);
        switch (way) {
            case Way::Finger:
                app.script("down" + at(icon));
                app.frames(1);
                EXPECT_EQ(GlobalVar::gameSt, Basic::GS_MENU);  // the press closed the field
                app.script("up" + at(icon));
                app.frames(1);
                break;
            case Way::MouseTwoFrames:
                engine::postMouseButton(0, true, p.x, p.y);
                app.frames(1);
                EXPECT_EQ(GlobalVar::gameSt, Basic::GS_MENU);
                engine::postMouseButton(0, false, p.x, p.y);
                app.frames(1);
                break;
            case Way::MouseOneFrame:
                engine::postMouseButton(0, true, p.x, p.y);
                engine::postMouseButton(0, false, p.x, p.y);
                app.frames(1);
                break;
        }
        app.frames(2);
        EXPECT_EQ(GlobalVar::gameSt, Basic::GS_MENU);
        EXPECT_EQ(GlobalVar::gameN, 0);
        EXPECT_EQ(Basic::BytesToString(GlobalVar::gameData.nick.data(), GlobalVar::gameData.nick.size()),
                  "Zoë");
        // The next tap on the icon is the player's own and opens the game.
        app.tap(icon->x, icon->y);
        EXPECT_EQ(GlobalVar::gameSt, Basic::GS_GAMENU);
    }
}

}  // namespace
