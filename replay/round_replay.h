// Plays a recorded round through the game's own rules, without drawing, to the score it reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "rounds/round_record.h"

namespace round_replay {

struct Outcome {
    round_record::Refusal refusal = round_record::Refusal::kNone;
    std::string why;  // what a refusal found
    std::int32_t game = 0, score = 0;
    std::uint32_t frames = 0;
    std::uint64_t play_ms = 0;
};

// Once per process, before the first replay: where the game's assets are, and a directory the game may
// write its save file to (nothing reads it back).
void prepare(const std::string& asset_root, const std::string& scratch_dir);

// Decodes, checks and plays one record. A record of another rules version, of no such game, longer than
// its game's longest round, or that never reaches its score is refused with the reason.
Outcome replay(const std::uint8_t* data, std::size_t size);

// The answer line of the worker: "ok <game> <score> <frames> <play_ms>" or "refused <reason> <text>".
std::string answer(const Outcome& o);

// A hook for watching: each frame's input is given to the game as a live frame's would be. Returns false
// once the record is played to its end.
class Player {
  public:
    explicit Player(const round_record::Record& record) : record_(record) {}
    // The state the round began in: generator, clock, layout, carried-in values, the game entered and the
    // round started. The screen must already have the record's size.
    void begin();
    // One frame: its time step on the engine's clock, its input and timers (mainScript's frame parts).
    // Returns false after the last frame.
    bool frame();
    std::uint32_t framesPlayed() const { return next_; }

  private:
    const round_record::Record& record_;
    std::uint32_t next_ = 0;
    std::size_t event_ = 0;
    bool tiltKnown_ = false;
    float tilt_[3] = {0, 0, 0};
};

}  // namespace round_replay
