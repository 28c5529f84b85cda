// Fuzzes the ranking-reply parser: whatever the server sends, each period holds at most 20 entries and no
// count reaches past the entries this reply filled.
#include <array>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "state/Basic.h"
#include "state/GlobalVar.h"

using fuzz::require;

namespace {

struct Tables {
    std::array<std::int32_t, 4> cnt;
    std::array<std::array<std::int32_t, 20>, 4> score, dev;
    std::array<std::array<std::string, 20>, 4> name;
};

// Parses with the tables first filled with `mark`, so entries the reply did not fill keep the mark.
Tables parse(const std::string& csv, std::int32_t mark, const char* markName) {
    GlobalVar::wrCnt.fill(mark);
    for (int p = 0; p < 4; ++p) {
        GlobalVar::wrScore[p].fill(mark);
        GlobalVar::wrDev[p].fill(mark);
        GlobalVar::wrName[p].fill(markName);
    }
    Basic::getRecords(csv);
    return {GlobalVar::wrCnt, GlobalVar::wrScore, GlobalVar::wrDev, GlobalVar::wrName};
}

// Lines after line 0; a final line feed ends the last line and does not start another.
int bodyLines(const std::string& csv) {
    int n = 0;
    for (std::size_t at = 0; at < csv.size(); ++n) {
        const auto lf = csv.find('\n', at);
        at = lf == std::string::npos ? csv.size() : lf + 1;
    }
    return n > 0 ? n - 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string csv(reinterpret_cast<const char*>(data), size);
    const Tables a = parse(csv, -777001, "\x01mark-a");
    const Tables b = parse(csv, -777002, "\x01mark-b");
    int entries = 0, headers = 0;
    for (int p = 0; p < 4; ++p) {
        require(a.cnt[p] >= 0 && a.cnt[p] <= GlobalVar::RANKN, "count outside 0-20");
        require(a.cnt[p] == b.cnt[p], "count depends on the tables' old contents");
        for (int k = 0; k < a.cnt[p]; ++k) {
            require(a.score[p][k] == b.score[p][k], "a counted entry was not filled by the reply");
            const bool named = a.name[p][k] != "\x01mark-a" || b.name[p][k] != "\x01mark-b";
            if (!named) continue;
            require(a.name[p][k] == b.name[p][k] && a.dev[p][k] == b.dev[p][k],
                    "name and device filled apart");
            require(a.name[p][k].find_first_of(",;\n") == std::string::npos, "name holds a separator");
        }
        entries += a.cnt[p];
        if (a.cnt[p] > 0) headers = p + 1;
    }
    require(entries + headers <= bodyLines(csv), "more entries counted than the reply has lines");
    return 0;
}
