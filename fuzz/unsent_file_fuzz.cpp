// Fuzzes the reader of the unsent scores' file: any bytes either fail whole (nothing kept) or give scores
// of the table's games, each once, that write back to a file read as the same scores.
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "services/UnsentScores.h"

using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    std::vector<UnsentScore> scores{{1, 2, 3, {4}}};
    const bool ok = UnsentScores::decode(bytes, scores);
    if (!ok) {
        require(scores.empty(), "a refused file left scores behind");
        return 0;
    }
    for (std::size_t i = 0; i < scores.size(); ++i) {
        const UnsentScore& s = scores[i];
        require(s.game >= 1 && s.game <= UnsentScores::maxGame, "a game outside the table");
        require(s.round.size() <= UnsentScores::maxRoundBytes, "a record past the limit");
        for (std::size_t j = 0; j < i; ++j) require(scores[j].game != s.game, "a game twice");
    }
    std::vector<UnsentScore> again;
    require(UnsentScores::decode(UnsentScores::encode(scores), again), "written scores do not read back");
    require(again.size() == scores.size(), "written scores read back as others");
    for (std::size_t i = 0; i < scores.size(); ++i)
        require(again[i].game == scores[i].game && again[i].val == scores[i].val &&
                    again[i].uid == scores[i].uid && again[i].round == scores[i].round,
                "written scores read back as others");
    return 0;
}
