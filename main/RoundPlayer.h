// RoundPlayer: plays a recorded round through the frame loop's own parts (mainScript::beginFrame, the
// inputs, endFrame), so that it takes the path the live round took: the replay worker without drawing,
// watching with it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rounds/round_record.h"

class RoundPlayer {
  public:
    explicit RoundPlayer(const round_record::Record& record) : record_(record) {}
    // The app as a fresh start leaves it (static initialisation, start-up) on a screen of the record's size.
    static void freshApp(const round_record::Record& record);
    // The state the round began in: the game entered with the generator as it was then, the values carried
    // in, the clock, and Play. The layout must already be the record's (freshApp, or Basic::initScale on
    // its screen).
    void enterRound();
    // One frame of the record: its time step on the app clock, its input and the timers. False after the
    // last frame.
    bool frame();
    uint32_t framesPlayed() const { return next_; }
    bool finished() const { return next_ >= record_.frame_micros.size(); }

  private:
    const round_record::Record& record_;
    uint32_t next_ = 0;
    size_t event_ = 0;
    double clock_ = 0;
    bool tiltKnown_ = false;
    float tilt_[3] = {0, 0, 0};
};
