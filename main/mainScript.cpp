// The frame loop and the start-up sequence.
#include "main/mainScript.h"

#include <cstdio>

#include "ads/Ads.h"
#include "display/GO.h"
#include "display/MathUtil.h"
#include "engine/device.h"
#include "engine/form_encoding.h"
#include "engine/scene.h"
#include "machine/Game.h"
#include "main/Watch.h"
#include "screens/Menu.h"
#include "services/Rounds.h"
#include "state/GlobalVar.h"

using engine::Key;

// Starts the app and runs its frames, turning platform input into game events. onStart prepares
// the audio and the globals, then onStartStatic loads what the menu needs. onFrameStatic hands the
// frame to Watch while a round is loaded; otherwise it calls beginFrame, passes touches, mouse,
// keys and tilt on, and calls endFrame. touchInput, buttonInput and tiltInput report to Rounds
// before they call Game, and RoundPlayer uses the same functions, so live and replayed rounds
// share one path.
const std::array<Key, 21> mainScript::keyCodes = {
    Key::Space, Key::X,  Key::LAlt, Key::LCtrl, Key::LGui,  Key::LShift, Key::Z,
    Key::C,     Key::Up, Key::Left, Key::Down,  Key::Right, Key::W,      Key::A,
    Key::S,     Key::D,  Key::KP8,  Key::KP4,   Key::KP2,   Key::KP6,    Key::KP5};
// Paired with keyCodes by index, so both tables must change together: entry 8 maps Up to BUT_UP,
// and entry 20 maps KP5 to BUT_DOWN. Several keys can give the same button.
const std::array<int32_t, 21> mainScript::buttons = {
    Basic::BUT_1,    Basic::BUT_1,     Basic::BUT_2,    Basic::BUT_2,     Basic::BUT_2,    Basic::BUT_2,
    Basic::BUT_2,    Basic::BUT_2,     Basic::BUT_UP,   Basic::BUT_LEFT,  Basic::BUT_DOWN, Basic::BUT_RIGHT,
    Basic::BUT_UP,   Basic::BUT_LEFT,  Basic::BUT_DOWN, Basic::BUT_RIGHT, Basic::BUT_UP,   Basic::BUT_LEFT,
    Basic::BUT_DOWN, Basic::BUT_RIGHT, Basic::BUT_DOWN};
// The mouse pixel of the last frame without touches, compared to detect movement; -1 means none
// has been seen yet.
int32_t mainScript::tx0 = -1;
int32_t mainScript::ty0 = -1;

void mainScript::onCreateStatic() {
    engine::setTargetFrameRate(999);
    engine::setVSync(false);
    engine::setTouchesAsMouse(false);
}

void mainScript::onStart() {
    // The scene the app expects: a camera with an audio player (channel 0) and "Audio Source" (channel 1).
    auto& scene = engine::Scene::get();
    engine::SceneObject* source = scene.find("Audio Source");
    if (!source) {
        source = scene.create("Audio Source");
        source->addAudioPlayer();
    }
    GlobalVar::mainObj = this;
    GlobalVar::init();
    // Assigned after init, which sets both entries to null, and before onStartStatic loads the
    // sounds.
    GlobalVar::audios = {&scene.mainCamera().audioPlayer(), source->audioPlayer()};
    onStartStatic();
}

// The menu state comes last, when the scale is set and fonts, images, sounds and saved data have
// been loaded. RoundPlayer::freshApp calls this directly, without onStart.
void mainScript::onStartStatic() {
    Ads::InitializeAds();
    Ads::LoadInterstitialAd();
    GO::setBgColor(Basic::C_BLACK);
    Basic::initScale();
    Basic::loadFonts();
    Basic::loadImages();
    Basic::loadViewers();
    GO::prepareCanvas();
    Basic::loadSounds();
    Basic::loadData();
    Game::setGameSt(Basic::GS_MENU);
}

// Rounds is given the uncapped step; the cap is applied afterwards. A step of 0.05 s gives 20 fps,
// so the game sees 0.0333 s and 30 fps. A step of zero stays zero, with fps set to 30 to avoid the
// division.
void mainScript::beginFrame() {
    // 1. frame time, never more than a thirtieth of a second
    Rounds::frameStarts(engine::clock().deltaTime);
    GlobalVar::deltaTime = static_cast<float>(engine::clock().deltaTime);
    GlobalVar::fps = GlobalVar::deltaTime > 0 ? 1.0f / GlobalVar::deltaTime : 30.f;
    if (GlobalVar::fps < 30) {
        GlobalVar::deltaTime = 0.033333335f;
        GlobalVar::fps = 30;
    }
}

// Takes game coordinates, not pixels, so a recorded touch does not need converting again. Any type
// other than began or ended counts as a move.
void mainScript::touchInput(int32_t type, int32_t tx, int32_t ty) {
    Rounds::touch(type, tx, ty);
    if (type == Basic::TAP_ENDED)
        Game::LMBfalse(tx, ty);
    else if (type == Basic::TAP_BEGAN)
        Game::LMBtrue(tx, ty);
    else
        Game::LMBmove(tx, ty);
}

void mainScript::buttonInput(bool down, int32_t button) {
    Rounds::key(down, button);
    if (down)
        Game::KeyDown(button);
    else
        Game::KeyUp(button);
}

// Does nothing for a game without a tilt hook. The value is quantised first, so the game acts on
// the same numbers that are handed to Rounds.
void mainScript::tiltInput(engine::Vec3 acc) {
    if (!Game::hooks().accelGame) return;
    const engine::Vec3 q{round_record::quantise_tilt(acc.x), round_record::quantise_tilt(acc.y),
                         round_record::quantise_tilt(acc.z)};
    Rounds::tilt(q);
    Game::hooks().accelGame(q);
}

// The clocks are updated before the timers run, because the timers work from them: GO's blink
// clock points at _timeMs.
void mainScript::endFrame() {
    // 7. clocks
    const int32_t ms = Basic::getTimeMSec();
    GlobalVar::_timeS = ms / 1000;
    GlobalVar::_timeMs = ms;

    // 8. timers
    GO::blinkTimer();
    Menu::menuTimer();
    Game::gameTimer();
}

void mainScript::onFrameStatic() {
    if (Watch::active()) {
        Watch::frame();
        return;
    }
    const engine::InputState& in = engine::input();
    // Remembered so that the end of this frame can tell whether a round was reported during it.
    const uint32_t reports = Rounds::reportsSeen;
    beginFrame();

    // 2. touches, in the platform's order
    int32_t px = 0, py = 0;
    for (const auto& t : in.touches) {
        // px and py keep the last touch after the loop; the tilt fallback below uses them.
        px = static_cast<int32_t>(t.x);
        py = static_cast<int32_t>(t.y);
        switch (t.phase) {
            case engine::TouchPhase::Began:
                touchConversion(px, py, Basic::TAP_BEGAN);
                break;
            case engine::TouchPhase::Moved:
                touchConversion(px, py, Basic::TAP_MOVED);
                break;
            case engine::TouchPhase::Ended:
                touchConversion(px, py, Basic::TAP_ENDED);
                break;
            default:
                break;
        }
    }

    // 3. the mouse, only in frames without touches. Every press and release of buttons 0 and 1 goes on in
    // order, each where it happened, so a click whose press and release share a frame is not lost; a press
    // (or release) that follows a press (or release) in the same frame, as both buttons together give, adds
    // no second event.
    if (in.touches.empty()) {
        px = static_cast<int32_t>(in.mouse.x);
        py = static_cast<int32_t>(in.mouse.y);
        // The type last sent in this frame, -1 for none. Press 0, press 1, release 0, release 1 in
        // one frame sends one began and one ended.
        int32_t last = -1;
        for (const engine::MouseButtonEvent& e : in.mouseButtons) {
            if (e.button > 1) continue;
            const int32_t type = e.down ? Basic::TAP_BEGAN : Basic::TAP_ENDED;
            if (type == last) continue;
            touchConversion(static_cast<int32_t>(e.pos.x), static_cast<int32_t>(e.pos.y), type);
            last = type;
        }
        // A move is sent only when no press or release was, and only if the pointer has changed
        // pixel.
        if (last < 0 && (px != tx0 || py != ty0)) touchConversion(px, py, Basic::TAP_MOVED);
        tx0 = px;
        ty0 = py;
    }

    // 4. Escape acts as a tap on Back
    if (in.pressed(Key::Escape) && GlobalVar::gameSt != Basic::GS_MENU && GlobalVar::btBack &&
        GlobalVar::btBack->isVisible())
        touchInput(Basic::TAP_ENDED, static_cast<int32_t>(GlobalVar::btBack->x),
                   static_cast<int32_t>(GlobalVar::btBack->y));

    // 5. the keyboard table, one event per key
    for (size_t i = 0; i < keyCodes.size(); ++i) {
        // Press is tested before release, so a key struck and let go within one frame gives down,
        // then up.
        if (in.pressed(keyCodes[i])) buttonInput(true, buttons[i]);
        if (in.released(keyCodes[i])) buttonInput(false, buttons[i]);
    }

    // 6. tilt; without a sensor the pointer stands in for it
    if (Game::hooks().accelGame) {
        engine::Vec3 acc = in.acceleration;
        // An acceleration of exactly zero on all axes is taken as no sensor.
        if (acc.x == 0 && acc.y == 0 && acc.z == 0) {
            int32_t tx = px, ty = py;
            tConvertPosition(tx, ty);
            const float w = GlobalVar::GameWidth, h = GlobalVar::GameHeight;
            // The centre gives 0 and the left and right edges about -0.25 and 0.25: with a width
            // of 320, x = 320 gives 160 / 640. The vertical axis is divided by the width too, so
            // equal distances tilt equally.
            acc.x = (static_cast<float>(tx) - w * 0.5f) / (w * 2);
            acc.y = -(static_cast<float>(ty) - h * 0.5f) / (w * 2);
            acc.z = -1;
        }
        tiltInput(acc);
    }

    endFrame();
    Basic::resendRecords();  // not part of a round: a replay's frames do without it
    if (Rounds::reportsSeen != reports) Watch::writeFinishedRound(GlobalVar::gameN);
}

// Clamps a pixel to the screen, scales it and turns y upwards. On a 640 by 960 screen with a 320
// by 480 game and dy 0, pixel (100, 60) becomes (50, 450). With a positive dy, the bottom of the
// screen lies below 0, near -dy.
void mainScript::tConvertPosition(int32_t& tx, int32_t& ty) {
    const int32_t sw = engine::device().screenWidth, sh = engine::device().screenHeight;
    if (tx < 0) tx = 0;
    if (tx >= sw) tx = sw - 1;
    if (ty < 0) ty = 0;
    if (ty >= sh) ty = sh - 1;
    tx = MathUtil::round(static_cast<float>(static_cast<double>(tx) * GO::gameWidth / sw));
    ty = GO::gameHeight -
         MathUtil::round(static_cast<float>(static_cast<double>(ty) * (GO::gameHeight + GO::dy) / sh));
}

void mainScript::touchConversion(int32_t tx, int32_t ty, int32_t type) {
    int32_t x = tx, y = ty;
    tConvertPosition(x, y);
    touchInput(type, x, y);
}

// The nick is percent-encoded so that a space in it cannot break the space-separated fields. pbest
// is read only for game numbers 0 to 127 and shown as 0 otherwise.
std::string mainScript::describeState() {
    const auto& d = GlobalVar::gameData;
    const int32_t gn = GlobalVar::gameN;
    std::string nick = Basic::BytesToString(d.nick.data(), d.nick.size());
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "gameSt=%d gameN=%d gameP=%d score=%d level=%d gameOver=%d gamePaused=%d pbest=%d lang=%d "
                  "nick=%s timeMs=%d W=%d H=%d dy=%d nobj=%d imageNum=%d",
                  GlobalVar::gameSt, gn, GlobalVar::gameP, GlobalVar::score, GlobalVar::level,
                  GlobalVar::gameOver, GlobalVar::gamePaused, (gn >= 0 && gn < 128) ? d.pbest[gn] : 0,
                  d.LangN, engine::percentEncode(nick).c_str(), GlobalVar::_timeMs, GO::gameWidth,
                  GO::gameHeight, GO::dy, GO::nobj, GO::imageNum);
    if (Watch::active()) return std::string(buf) + (Watch::ended() ? " watch=done" : " watch=playing");
    return buf;
}

// The reverse of tConvertPosition, without its clamping: in the example there, (50, 450) gives
// pixel (100, 60) again. Adding 0.5 before the cut to int rounds non-negative values to the
// nearest pixel.
engine::Vec2 mainScript::logicalToPixel(float x, float y) {
    const float sw = static_cast<float>(engine::device().screenWidth);
    const float sh = static_cast<float>(engine::device().screenHeight);
    const float px = x * sw / static_cast<float>(GO::gameWidth);
    const float py =
        (static_cast<float>(GO::gameHeight) - y) * sh / static_cast<float>(GO::gameHeight + GO::dy);
    return {static_cast<float>(static_cast<int>(px + 0.5f)), static_cast<float>(static_cast<int>(py + 0.5f))};
}

void mainScript::reset() {
    tx0 = ty0 = -1;
}
