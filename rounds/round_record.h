// The record of one round from Play to its score: the game, its rules version, the seed, the state carried
// into the round, each frame's time step and every input the game saw, and its compact versioned encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace round_record {

// The first bytes of every encoded record, then the format version.
inline constexpr std::uint8_t kMagic0 = 'V', kMagic1 = 'R';
// Version 2 added the unit of the time steps (a record whose steps are all whole tenths of a millisecond
// codes them in tenths; one with steps in microseconds stayed version 1); version 3 range-codes the steps
// and inputs, a third to a fifth of the size on a real display's clock. Every version is read.
inline constexpr std::uint8_t kFormatVersion = 3;

// Bounds of what a decoder accepts; a record past them is too long, not malformed.
inline constexpr std::size_t kMaxEncodedBytes = 4u << 20;
inline constexpr std::uint32_t kMaxFrames = 1u << 21;  // 9.7 hours at 60 frames a second
inline constexpr std::uint32_t kMaxEvents = 1u << 21;
inline constexpr std::uint32_t kMaxFrameMicros = 60'000'000;  // a frame longer than a minute is not play
// Tilt is kept in 1/kTiltSteps g, within +-kMaxTilt g.
inline constexpr int kTiltSteps = 1024;
inline constexpr int kMaxTilt = 16;
// Logical coordinates of a touch stay within +-kMaxCoordinate.
inline constexpr std::int32_t kMaxCoordinate = 1 << 20;

enum class EventKind : std::uint8_t { kTouchBegan, kTouchMoved, kTouchEnded, kKeyDown, kKeyUp, kTilt };
inline constexpr int kEventKinds = 6;

// One input of a frame, in the order the game saw them. Touches carry logical coordinates (a, b); keys
// the button code (a); tilt the acceleration in 1/kTiltSteps g (a, b, c), recorded where it changed.
struct Event {
    std::uint32_t frame = 0;  // counted from 0, the first frame after Play
    EventKind kind = EventKind::kTouchBegan;
    std::int32_t a = 0, b = 0, c = 0;
    bool operator==(const Event&) const = default;
};

struct Record {
    std::uint32_t game = 0;
    std::uint32_t rules_version = 0;
    // The random generator: its seed, how many numbers it had given when the game was entered and when
    // the round began.
    std::uint64_t seed = 0, init_draws = 0, start_draws = 0;
    // The app clock when the round began: the bits of its IEEE double of seconds.
    std::uint64_t start_clock_bits = 0;
    // The device screen in pixels and the top of its safe area (from the bottom): the layout follows them.
    std::uint32_t screen_width = 0, screen_height = 0, safe_top = 0;
    // State carried into the round: language, the player's best in this game, the level reached, and the
    // advertisement pacing (rounds since the last one, when it was shown in whole seconds).
    std::uint32_t language = 0;
    std::int32_t best = 0, level = 0, ad_play_count = 0, ad_play_time = 0;
    // The score report the record ends with, counted from 1 within the round (a game that reports each
    // level it wins reports more than once).
    std::uint32_t reports = 1;
    std::vector<std::uint32_t> frame_micros;  // each frame's time step in whole microseconds
    std::vector<Event> events;                // sorted by frame
    bool operator==(const Record&) const = default;

    // Whole milliseconds of play: the time steps added up.
    std::uint64_t play_ms() const;
};

// kScoreDiffers: a well-formed record whose inputs do not bring the round to the score it claims.
enum class Refusal { kNone, kMalformed, kVersion, kTooLong, kScoreDiffers };

// The reason's word as the replay worker and the record server report it ("malformed", "version",
// "too-long", "score-differs"; "" for kNone).
const char* reason_word(Refusal r);

// In the current format.
std::vector<std::uint8_t> encode(const Record& record);
// In the varint format of the older versions (2, or 1 where a step is not a whole tenth of a millisecond),
// as records made before version 3 hold them.
std::vector<std::uint8_t> encode_varints(const Record& record);

// Decodes and checks a whole record. On a refusal `out` is unspecified and `why` says what is wrong.
Refusal decode(const std::uint8_t* data, std::size_t size, Record& out, std::string& why);
inline Refusal decode(const std::vector<std::uint8_t>& bytes, Record& out, std::string& why) {
    return decode(bytes.data(), bytes.size(), out, why);
}

// The app clock's seconds as a record holds them (the bits of the double) and back.
std::uint64_t clock_bits(double seconds);
double clock_seconds(std::uint64_t bits);

// A tilt value in g as the game uses it, rounded to the nearest step and clamped to the bounds.
float quantise_tilt(float g);
// A quantised tilt in steps (what a record holds) and back.
std::int32_t tilt_steps(float quantised_g);

// RFC 4648 section 5 base64url without padding, as the ranking serves records.
std::string to_base64url(const std::vector<std::uint8_t>& bytes);
// False on a character outside the alphabet, padding or a length no encoding has.
bool from_base64url(const std::string& text, std::vector<std::uint8_t>& out);

}  // namespace round_record
