// The replay of a round through the live frame's parts.
#include "main/RoundPlayer.h"

#include "engine/device.h"
#include "engine/input.h"
#include "engine/scene.h"
#include "machine/Game.h"
#include "main/mainScript.h"
#include "services/Rounds.h"
#include "state/GlobalVar.h"
#include "state/Settings.h"

namespace rr = round_record;
using G = GlobalVar;

// Puts the app into the state a recorded round began in and then feeds the record through
// mainScript's frame functions, one recorded frame per call. freshApp resets the globals,
// settings, input and clock and runs the start-up; enterRound selects the game and sets the
// generator, the carried-in values and the clock; frame advances from there. enterRound must come
// before frame, and the record must outlive the player, which holds a reference to it.
void RoundPlayer::freshApp(const rr::Record& r) {
    engine::DeviceInfo& d = engine::mutableDevice();
    d.screenWidth = static_cast<int>(r.screen_width);
    d.screenHeight = static_cast<int>(r.screen_height);
    d.safeArea = {0, 0, static_cast<int>(r.screen_width), static_cast<int>(r.safe_top)};
    engine::Scene::get().clear();
    G::init();
    AppSettings::get() = AppSettings{};
    AppSettings::get().recordsUrl.clear();
    AppSettings::get().ads = "none";
    // Dropping the top bit keeps the value from turning negative in the signed setting; enterRound
    // restores the generator from the full seed.
    AppSettings::get().seed = static_cast<long long>(r.seed & 0x7FFFFFFFFFFFFFFFULL);
    engine::mutableInput() = engine::InputState{};
    engine::mutableClock() = engine::FrameClock{};
    Rounds::playingBack = true;
    mainScript::onStartStatic();  // the live start-up, on a save file that does not exist
}

// The generator is restored twice: with init_draws before the game is switched on, and with
// start_draws just before Play, so numbers drawn in between do not shift the round.
void RoundPlayer::enterRound() {
    const rr::Record& r = record_;
    Rounds::playingBack = true;
    Game::gameOff();
    G::gameData.LangN = static_cast<uint8_t>(r.language < static_cast<uint32_t>(G::gLangQ) ? r.language : 1);
    G::gStr = G::gLangs[G::gameData.LangN]->table.data();

    // The game entered from the main menu, with the generator as it was then.
    const auto n = static_cast<int32_t>(r.game);
    // Position 0 of gameOrd is a filler, so the search starts at 1.
    for (int p = 1; p <= G::LISTV; ++p)
        if (G::gameOrd[static_cast<size_t>(p)] == n) G::gameP = p;
    G::gameN = n;
    Basic::rnd.restore(r.seed, r.init_draws);
    Game::gameOn();
    Game::setGameSt(Basic::GS_GAMENU);

    // What the round began with, then Play.
    G::gameData.pbest[static_cast<size_t>(n)] = r.best;
    G::level = r.level;
    G::adPlayCnt = r.ad_play_count;
    G::adPlayTime = r.ad_play_time;
    clock_ = rr::clock_seconds(r.start_clock_bits);
    engine::mutableClock().appTime = clock_;
    const int32_t ms = Basic::getTimeMSec();
    G::_timeS = ms / 1000;
    G::_timeMs = ms;
    Basic::rnd.restore(r.seed, r.start_draws);
    Game::setGameSt(Basic::GS_GAME);
    next_ = 0;
    event_ = 0;
    tiltKnown_ = false;
}

bool RoundPlayer::frame() {
    const rr::Record& r = record_;
    if (next_ >= r.frame_micros.size()) return false;
    engine::FrameClock& clk = engine::mutableClock();
    // A step of 50000 microseconds moves the clock by the full 0.05 s, while beginFrame caps the
    // game's own deltaTime at a thirtieth of a second.
    clk.deltaTime = static_cast<double>(r.frame_micros[next_]) / 1e6;
    clock_ += clk.deltaTime;
    clk.appTime = clock_;  // the record's clock, whatever the display's frames took
    mainScript::beginFrame();
    bool tilted = false;
    // Relies on events sorted by frame: one numbered below next_ would stop this loop for the rest
    // of the round.
    for (; event_ < r.events.size() && r.events[event_].frame == next_; ++event_) {
        const rr::Event& e = r.events[event_];
        switch (e.kind) {
            case rr::EventKind::kTouchBegan:
                mainScript::touchInput(Basic::TAP_BEGAN, e.a, e.b);
                break;
            case rr::EventKind::kTouchMoved:
                mainScript::touchInput(Basic::TAP_MOVED, e.a, e.b);
                break;
            case rr::EventKind::kTouchEnded:
                mainScript::touchInput(Basic::TAP_ENDED, e.a, e.b);
                break;
            case rr::EventKind::kKeyDown:
                mainScript::buttonInput(true, e.a);
                break;
            case rr::EventKind::kKeyUp:
                mainScript::buttonInput(false, e.a);
                break;
            case rr::EventKind::kTilt:
                // Recorded tilt is whole steps; dividing by kTiltSteps gives back the acceleration
                // that tiltInput takes.
                tilt_[0] = static_cast<float>(e.a) / rr::kTiltSteps;
                tilt_[1] = static_cast<float>(e.b) / rr::kTiltSteps;
                tilt_[2] = static_cast<float>(e.c) / rr::kTiltSteps;
                tiltKnown_ = tilted = true;
                mainScript::tiltInput({tilt_[0], tilt_[1], tilt_[2]});
                break;
        }
    }
    // A frame whose tilt did not change reads the last one, as the live frame did.
    if (!tilted && tiltKnown_) mainScript::tiltInput({tilt_[0], tilt_[1], tilt_[2]});
    mainScript::endFrame();
    ++next_;
    return true;
}
