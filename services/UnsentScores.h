// The best score of each game that the record server has not taken yet, kept in a file of its own beside
// the save, so that a score made offline or while the server is down is offered again later.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct UnsentScore {
    int32_t game = 0;
    int32_t val = 0;
    uint64_t uid = 0;            // the identity that made the score
    std::vector<uint8_t> round;  // the record of the round that made it; empty when there is none
};

// What became of one offer to the server.
enum class SendOutcome {
    Taken,    // a 2xx answer that says ok
    Refused,  // a 4xx answer that refuses the score itself: it is never offered again
    Failed,   // no answer, a 5xx, a "try later" 4xx, or a 2xx from something that is not the server
};

class UnsentScores {
  public:
    // "unsent.dat" beside "game.dat": the save keeps its 561 bytes for every reader, old or new.
    static constexpr const char* fileName = "unsent.dat";
    static constexpr size_t maxRoundBytes = 380 * 1024;  // its base64 and the other fields fit a 512 KiB body
    static constexpr int32_t maxGame = 255;
    static constexpr size_t maxFileBytes = 16u << 20;  // ten games' scores with their longest records
    static constexpr int32_t firstRetryMs = 4000;
    static constexpr int32_t longestRetryMs = 10 * 60 * 1000;

    // ---- the file ----
    static std::vector<uint8_t> encode(const std::vector<UnsentScore>& scores);
    // False (and out empty) for anything that is not such a file, whole and unchanged.
    static bool decode(const std::vector<uint8_t>& bytes, std::vector<UnsentScore>& out);
    static void load(const std::string& dir);  // start-up: every score found is due at once
    static void save();                        // to the data directory, atomically and off the frame

    // ---- the table, at most one score per game ----
    static void reset();
    // Keeps s unless its game already has an unsent score at least as high; true when kept.
    static bool offer(UnsentScore s);
    static const UnsentScore* find(int32_t game);
    static std::vector<UnsentScore> all();
    // Games whose score is due at nowMs and not on its way; sending(g) marks one as on its way.
    static std::vector<int32_t> due(int32_t nowMs);
    static void sending(int32_t game);
    // The answer to the offer of game's score; a score kept meanwhile is due at once.
    static void answered(int32_t game, SendOutcome outcome, int32_t nowMs);
    // A server that takes no record this long: the score on its way goes again at once without it. False
    // when the offer had no record or a better score came meanwhile.
    static bool dropRound(int32_t game);
    // Everything waiting becomes due now: after a round, or when the network is back (then the back-off
    // starts again from its first step).
    static void allDue(int32_t nowMs, bool networkBack);
    // The wait after `failures` failed offers in a row; spread by uid so that players do not come back
    // to a server in step.
    static int32_t retryDelayMs(int32_t failures, uint64_t uid);
};
