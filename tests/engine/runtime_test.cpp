// The frame driver: fixed clock, frame limit, script playback through the input snapshot, device info.
#include <gtest/gtest.h>

#include "engine/async.h"
#include "engine_test_util.h"

using namespace engine;
using namespace enginetest;

namespace {

// Each test fills in a RunConfig before building a Runtime from it, then checks what the runtime
// made of those settings. Where input or timing matters, a RecordingApp counts the frames and
// keeps the InputState of each one, so assertions can look back over the whole run afterwards.
// Tests that call run() leave the loop to the frame limit, the script or a quit command; the last
// one calls start() and step() itself so that it can post window events between frames. The clock,
// the device and the tasks are reached through free functions, not through the Runtime object.
std::vector<ScriptCommand> script(const std::string& text) {
    std::optional<ScriptError> err;
    auto cmds = parseScript(text, &err);
    EXPECT_FALSE(err) << err->message;
    return cmds;
}

TEST(EngineRuntime, FixedClockAndFrameLimit) {
    RunConfig cfg = headlessConfig();
    cfg.frames = 5;
    cfg.fixedDt = 0.25;
    Runtime rt(cfg);
    ASSERT_TRUE(rt.ok());
    RecordingApp app;
    std::vector<double> times;
    app.frame = [&] { times.push_back(engine::clock().appTime); };
    EXPECT_EQ(rt.run(app), 0);
    EXPECT_EQ(app.frames, 5);
    // The clock has already advanced when the app's frame runs, so the first time is 0.25, not 0,
    // and the fifth is 5 * 0.25 = 1.25. Quarters are exact in binary, which is why doubles can be
    // compared for equality here; a step of 0.1 would gather rounding error.
    EXPECT_EQ(times, (std::vector<double>{0.25, 0.5, 0.75, 1.0, 1.25}));
    EXPECT_EQ(engine::clock().deltaTime, 0.25);
    EXPECT_EQ(engine::clock().frame, 5);
}

TEST(EngineRuntime, DeviceFromConfig) {
    RunConfig cfg = headlessConfig(120, 260);
    cfg.safeTop = 250;
    cfg.lang = "PT";
    cfg.deviceId = "dev-1";
    Runtime rt(cfg);
    ASSERT_TRUE(rt.ok());
    EXPECT_EQ(device().screenWidth, 120);
    EXPECT_EQ(device().screenHeight, 260);
    // The top edge equals safeTop itself, so the setting is the position of that edge and not the
    // size of an inset: of 260 rows, 10 lie beyond it.
    EXPECT_EQ(device().safeArea.y + device().safeArea.h, 250);
    EXPECT_EQ(device().systemLanguage, "pt");
    EXPECT_EQ(device().uniqueId, "dev-1");
    EXPECT_EQ(device().dataDir, tempDir());
    EXPECT_TRUE(device().headless);
}

TEST(EngineRuntime, ScriptDrivesTheInputSnapshot) {
    RunConfig cfg = headlessConfig();
    // Commands run as one batch up to a wait, which lets that many frames pass. The waits add up
    // to 2 + 1 + 1 + 1 + 1 = 6, so the last batch runs in frame 6, the seventh. The tap needs two
    // frames of its own, hence the wait of 2 before the next touch goes down.
    cfg.script = script(
        "tap 10 20\n"
        "wait 2\n"
        "down 30 40\nwait 1\nmove 31 41\nwait 1\nwait 1\nup 32 42\n"
        "mouse down 5 6 1\nkey w down\nkey kp5 up\ntilt 0.5 0 -1\ntext ab\nenter\n"
        "wait 1\nmouse up 7 8 1\nprint\n");
    Runtime rt(cfg);
    ASSERT_TRUE(rt.ok());
    RecordingApp app;
    std::vector<std::string> printed;
    rt.setPrintSink([&](const std::string& s) { printed.push_back(s); });
    EXPECT_EQ(rt.run(app), 0);
    // Headless without a frame limit: the run ends with the script.
    ASSERT_EQ(app.inputs.size(), 7u);
    const auto& in = app.inputs;
    auto touch = [&](size_t f, size_t i) { return in[f].touches.at(i); };
    // Frame 0: the tap's Began at pixel (10, 200 - 1 - 20); frame 1: its Ended.
    ASSERT_EQ(in[0].touches.size(), 1u);
    EXPECT_EQ(touch(0, 0).phase, TouchPhase::Began);
    EXPECT_FLOAT_EQ(touch(0, 0).x, 10);
    EXPECT_FLOAT_EQ(touch(0, 0).y, 179);
    ASSERT_EQ(in[1].touches.size(), 1u);
    EXPECT_EQ(touch(1, 0).phase, TouchPhase::Ended);
    // Frame 2: down; 3: moved; 4: held (stationary); 5: up, with the rest of the batch.
    EXPECT_EQ(touch(2, 0).phase, TouchPhase::Began);
    EXPECT_EQ(touch(3, 0).phase, TouchPhase::Moved);
    EXPECT_FLOAT_EQ(touch(3, 0).x, 31);
    // No command touches the finger in this frame, so a held touch must fall back from Moved
    // without disappearing from the list.
    EXPECT_EQ(touch(4, 0).phase, TouchPhase::Stationary);
    EXPECT_EQ(touch(5, 0).phase, TouchPhase::Ended);
    EXPECT_TRUE(in[5].mousePressed[1]);
    EXPECT_FLOAT_EQ(in[5].mouse.x, 5);
    // The row is flipped as for the tap: 200 - 1 - 6 = 193.
    EXPECT_FLOAT_EQ(in[5].mouse.y, 193);
    EXPECT_TRUE(in[5].pressed(Key::W));
    // The script never pressed this key; an up command alone still reports a release.
    EXPECT_TRUE(in[5].released(Key::KP5));
    EXPECT_TRUE(in[5].pressed(Key::Return));
    EXPECT_EQ(in[5].typedText, "ab");
    EXPECT_FLOAT_EQ(in[5].acceleration.x, 0.5f);
    // Frame 6: per-frame events are gone, tilt and mouse position stay.
    EXPECT_FALSE(in[6].mousePressed[1]);
    EXPECT_TRUE(in[6].mouseReleased[1]);
    EXPECT_FALSE(in[6].pressed(Key::W));
    EXPECT_TRUE(in[6].typedText.empty());
    EXPECT_FLOAT_EQ(in[6].acceleration.x, 0.5f);
    EXPECT_TRUE(in[6].touches.empty());
    // print runs before the frame's onFrame: six frames had run.
    EXPECT_EQ(printed, (std::vector<std::string>{"frames=6"}));
}

TEST(EngineRuntime, QuitAndShotCommands) {
    RunConfig cfg = headlessConfig();
    const std::string file = tempDir() + "-script.png";
    cfg.script = script("wait 2\nshot " + file + "\nquit\ntap 1 1\n");
    cfg.frames = 100;
    Runtime rt(cfg);
    ASSERT_TRUE(rt.ok());
    RecordingApp app;
    rt.run(app);
    // Two frames pass under the wait, and the frame in which quit runs still reaches the app,
    // which makes 3. A run ended by the limit would have counted 100.
    EXPECT_EQ(app.frames, 3);
    EXPECT_TRUE(app.inputs.back().touches.empty());  // nothing after quit ran
    FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char sig[4] = {};
    EXPECT_EQ(std::fread(sig, 1, 4, f), 4u);
    std::fclose(f);
    // A PNG file starts with the byte 0x89 followed by the letters PNG, so the P is at index 1.
    EXPECT_EQ(sig[1], 'P');
    std::remove(file.c_str());
}

TEST(EngineRuntime, TasksStepOncePerFrameAfterTheApp) {
    RunConfig cfg = headlessConfig();
    cfg.frames = 4;
    Runtime rt(cfg);
    ASSERT_TRUE(rt.ok());
    RecordingApp app;
    std::vector<std::string> trace;
    int steps = 0;
    app.frame = [&] {
        trace.push_back("frame");
        // The count already includes the current frame, so this starts the task in the first frame
        // and only once.
        if (app.frames == 1)
            startTask([&] {
                trace.push_back("step");
                // Returning true ends the task: the first step gives 1 == 2, false, and the second
                // gives true.
                return ++steps == 2;
            });
    };
    rt.run(app);
    EXPECT_EQ(trace, (std::vector<std::string>{"frame", "step", "frame", "step", "frame", "frame"}));
    EXPECT_EQ(pendingTasks(), 0);
}

}  // namespace

namespace {

TEST(EngineRuntime, PressesAndReleasesOfOneFrameReachTheSnapshotInOrder) {
    Runtime rt(headlessConfig());
    ASSERT_TRUE(rt.ok());
    RecordingApp app;
    rt.start(app);
    // A click whose press and release the window system delivers before one frame, as a trackpad tap
    // does; then a press of another button alone.
    ASSERT_TRUE(postMouseButton(0, true, 10, 20));
    ASSERT_TRUE(postMouseButton(0, false, 12, 22));
    rt.step();
    ASSERT_TRUE(postMouseButton(1, true, 30, 40));
    rt.step();
    ASSERT_EQ(app.inputs.size(), 2u);
    const InputState& a = app.inputs[0];
    // The list holds one entry for each event, not for each button, so both halves of the click
    // survive with their own positions.
    ASSERT_EQ(a.mouseButtons.size(), 2u);
    EXPECT_TRUE(a.mouseButtons[0].down);
    EXPECT_FALSE(a.mouseButtons[1].down);
    EXPECT_EQ(a.mouseButtons[0].pos.x, 10);
    EXPECT_EQ(a.mouseButtons[0].pos.y, 199 - 20);  // origin bottom-left
    EXPECT_EQ(a.mouseButtons[1].pos.x, 12);
    // Both edges are set although the button ends the frame up; code that looked at mouseHeld
    // alone would miss this click.
    EXPECT_TRUE(a.mousePressed[0] && a.mouseReleased[0]);
    EXPECT_FALSE(a.mouseHeld[0]);
    const InputState& b = app.inputs[1];
    ASSERT_EQ(b.mouseButtons.size(), 1u);
    EXPECT_EQ(b.mouseButtons[0].button, 1);
    EXPECT_TRUE(b.mouseHeld[1]);
    EXPECT_FALSE(b.mousePressed[0] || b.mouseReleased[0]);
}

}  // namespace
