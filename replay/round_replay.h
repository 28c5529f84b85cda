// Plays a recorded round through the game's own rules, without drawing, to the score it reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// Replays every round of `text`, rounds as --round-out writes them (a name, the game, the record in
// base64url: three lines each) one after another, and gives one answer line per round in their order.
std::vector<std::string> replay_rounds(const std::string& text);

}  // namespace round_replay
