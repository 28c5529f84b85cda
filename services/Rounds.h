// Rounds: records each round from Play to its score (what the outcome depends on), so that a reported
// score can be sent with its record and replayed elsewhere to the same score.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/types.h"
#include "rounds/round_record.h"

struct Rounds {
    // ---- what the frame loop and the state machine tell it ----
    static void gameEntered();                              // before the game's init function runs
    static void roundStarts(int32_t rulesVersion);          // Play: the round's first frame is the next one
    static void frameStarts(double deltaSeconds);           // each frame, before its input
    static void touch(int32_t type, int32_t x, int32_t y);  // Basic::TAP_*, logical units
    static void key(bool down, int32_t button);             // Basic::BUT_*
    static void tilt(engine::Vec3 quantised);               // each frame the game reads tilt
    static void roundEnds();                                // the round was left

    // A score was reported (Basic::sendRecord): the round so far becomes the record of that score.
    static void scoreReported(int32_t game, int32_t val);

    // The encoded record of the last score reported for this game in this run, and that score; empty
    // (and 0) when none was reported or it came from no recorded round.
    static const std::vector<uint8_t>& finishedRound(int32_t game);
    static int32_t finishedScore(int32_t game);

    // Every score report of the run is counted, recorded or not, and the last one kept (a replay stops at
    // the report its record ends with).
    static uint32_t reportsSeen;
    static int32_t reportedScore;

    // Whether a round is being recorded now.
    static bool recording();
    // Off: nothing is recorded (tests whose scores are made up rather than played).
    static bool enabled;
    // On while a recorded round is played back (watching, the replay worker): nothing is recorded, and
    // nothing of the player's is saved or sent.
    static bool playingBack;

    static void reset();

  private:
    static bool recording_;
    static uint32_t reports_;
    static uint64_t gameDraws_;
    static engine::Vec3 lastTilt_;
    static bool tiltSeen_;
    static round_record::Record current_;
    static std::array<std::vector<uint8_t>, 16> finished_;
    static std::array<int32_t, 16> finishedScore_;
};
