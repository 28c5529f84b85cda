// The unsent scores: their file's bytes and read rules, and when each score is offered again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "engine/device.h"
#include "services/UnsentScores.h"

namespace {

// Overwrites sizeof(T) bytes at off, lowest byte first, whatever the byte order of the machine. It
// never grows b, so the bytes must already exist. The template argument sets the width:
// putLE<uint32_t>(b, 8, 28) writes 28, 0, 0, 0.
template <typename T>
void putLE(std::vector<uint8_t>& b, size_t off, T v) {
    for (size_t i = 0; i < sizeof(T); ++i)
        b[off + i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
}
// The checksum of the file's last four bytes made right again after an edit.
void reseal(std::vector<uint8_t>& b) {
    // This is 32-bit FNV-1a over everything except the last four bytes, which then receive the
    // result. The buffer must hold at least those four bytes, or b.size() - 4 wraps around.
    uint32_t h = 2166136261u;
    for (size_t i = 0; i + 4 < b.size(); ++i) h = (h ^ b[i]) * 16777619u;
    putLE<uint32_t>(b, b.size() - 4, h);
}

// The tests below edit these entries by fixed offsets. The first has its length at 8, game at 12,
// val at 16, uid at 20, round length at 28 and round at 32 to 34; the second starts at 35 with its
// game at 39. Changing the first round's size moves everything after it. The second entry covers a
// negative value and an empty round.
const std::vector<UnsentScore> kTwo = {{4, 37, 0x1122334455667788ULL, {1, 2, 3}}, {10, -5, 7, {}}};

TEST(UnsentScores, TheFileKeepsEveryFieldAndItsLayoutIsFixed) {
    const std::vector<uint8_t> bytes = UnsentScores::encode(kTwo);
    // magic, version 1, count 2; entry: length, game, val, uid, round length, round; checksum.
    ASSERT_EQ(bytes.size(), 8u + (4 + 20 + 3) + (4 + 20) + 4);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
              (std::vector<uint8_t>{'V', 'U', 'S', 'S', 1, 0, 2, 0}));
    // An entry's length does not count its own four bytes: 4 + 4 + 8 + 4 for the fixed fields plus
    // 3 for the round gives 23.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 8, bytes.begin() + 16),
              (std::vector<uint8_t>{23, 0, 0, 0, 4, 0, 0, 0}));
    std::vector<UnsentScore> back;
    ASSERT_TRUE(UnsentScores::decode(bytes, back));
    ASSERT_EQ(back.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(back[i].game, kTwo[i].game);
        EXPECT_EQ(back[i].val, kTwo[i].val);
        EXPECT_EQ(back[i].uid, kTwo[i].uid);
        EXPECT_EQ(back[i].round, kTwo[i].round);
    }
    // An empty table is a valid file too, and decoding it must clear the two entries that back
    // still holds.
    ASSERT_TRUE(UnsentScores::decode(UnsentScores::encode({}), back));
    EXPECT_TRUE(back.empty());
}

TEST(UnsentScores, AFileOfALaterVersionIsReadByTheSameRules) {
    // A later version may add fields after the round; this one reads what it knows and skips the rest.
    std::vector<uint8_t> b = UnsentScores::encode({kTwo[0]});
    putLE<uint16_t>(b, 4, 2);
    // The five extra bytes go in front of the checksum, at the end of the only entry. The entry's
    // length has to grow with them from 23 to 28, since the reader finds the end of an entry by
    // that length alone.
    b.insert(b.end() - 4, {9, 9, 9, 9, 9});
    putLE<uint32_t>(b, 8, 23 + 5);
    reseal(b);
    std::vector<UnsentScore> back;
    ASSERT_TRUE(UnsentScores::decode(b, back));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].val, 37);
    EXPECT_EQ(back[0].round, (std::vector<uint8_t>{1, 2, 3}));
}

TEST(UnsentScores, AnythingButAWholeFileIsRefused) {
    const std::vector<uint8_t> good = UnsentScores::encode(kTwo);
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> spoil;
        // When true, the checksum is made to fit again, so that the refusal must come from the
        // rule under test and not from the checksum. It has to stay false for the empty case,
        // because reseal needs four bytes to write to.
        bool reseal;
    };
    // Each edit breaks one rule at its edge: length 19 is one less than the fixed fields need,
    // round length 4 is one more than the 3 bytes present, and game 4 at offset 39 repeats the
    // first entry's game. Byte 20 belongs to a uid, where any value is legal, so only the checksum
    // can notice that change.
    const Case cases[] = {
        {"empty", [](auto& b) { b.clear(); }, false},
        {"cut short", [](auto& b) { b.resize(b.size() - 6); }, false},
        {"one byte changed", [](auto& b) { b[20] ^= 1; }, false},
        {"another magic", [](auto& b) { b[0] = 'X'; }, true},
        {"version 0", [](auto& b) { putLE<uint16_t>(b, 4, 0); }, true},
        {"more entries than written", [](auto& b) { putLE<uint16_t>(b, 6, 3); }, true},
        {"fewer entries than written", [](auto& b) { putLE<uint16_t>(b, 6, 1); }, true},
        {"game 0", [](auto& b) { putLE<int32_t>(b, 12, 0); }, true},
        {"game 256", [](auto& b) { putLE<int32_t>(b, 12, 256); }, true},
        {"a round longer than its entry", [](auto& b) { putLE<uint32_t>(b, 28, 4); }, true},
        {"an entry longer than the file", [](auto& b) { putLE<uint32_t>(b, 8, 0xFFFFFFF0u); }, true},
        {"an entry shorter than its fields", [](auto& b) { putLE<uint32_t>(b, 8, 19); }, true},
        {"a game twice", [](auto& b) { putLE<int32_t>(b, 39, 4); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> b = good;
        c.spoil(b);
        if (c.reseal) reseal(b);
        // The output starts out filled, so the check for empty shows that a refused file clears it
        // and leaves no partly read entries.
        std::vector<UnsentScore> back = kTwo;
        EXPECT_FALSE(UnsentScores::decode(b, back));
        EXPECT_TRUE(back.empty());
    }
}

TEST(UnsentScores, TheWaitDoublesUpToItsLongestAndIsSpreadByPlayer) {
    const struct {
        int32_t failures;
        int32_t base;
    } steps[] = {{1, 4000}, {2, 8000}, {3, 16000}, {8, 512000}, {9, 600000}, {40, 600000}};
    // The base is 4000 doubled for each failure after the first: 8 failures give 4000 * 128 =
    // 512000, and the ninth would give 1024000 but stops at 600000. Forty failures check that the
    // doubling does not overflow. The spread comes on top of the base and is at most a quarter of
    // it, so a first wait lies between 4000 and 5000.
    for (const auto& s : steps) {
        int32_t least = INT32_MAX, most = 0;
        for (uint64_t uid = 1; uid <= 64; ++uid) {
            const int32_t d = UnsentScores::retryDelayMs(s.failures, uid);
            least = std::min(least, d);
            most = std::max(most, d);
            EXPECT_EQ(d, UnsentScores::retryDelayMs(s.failures, uid)) << "the same player waits alike";
        }
        EXPECT_GE(least, s.base) << s.failures;
        EXPECT_LE(most, s.base + s.base / 4) << s.failures;
        EXPECT_GT(most, least) << "players are spread";
    }
}

// One game's score through offers and answers, as the record client drives it.
TEST(UnsentScores, AScoreStaysUntilTheServerTakesOrRefusesIt) {
    UnsentScores::reset();
    using O = SendOutcome;
    enum Op { Offer, Send, Answer, AllDue, NetworkBack };
    // The 5 s probe tells a first wait from a second. A first failure at 100 is due again by 5100
    // at the latest, so dueLater is true; the second at 6100 waits at least 8000, until 14100, so
    // it is false at 11100. The failure at 6500 gives true again, which shows that the success
    // before it reset the count.
    const struct Step {
        Op op;
        int32_t arg;  // the value offered, the outcome, or the time
        int32_t nowMs;
        int32_t kept;   // the unsent value afterwards (-1: none)
        bool dueAt;     // due at nowMs afterwards
        bool dueLater;  // due 5 s after nowMs
    } steps[] = {
        {Offer, 50, 0, 50, true, true},
        {Offer, 40, 0, 50, true, true},  // a lower score leaves the better one in place
        {Send, 0, 0, 50, false, false},  // on its way: not offered twice
        {Answer, int(O::Failed), 100, 50, false, true},
        {Send, 0, 6000, 50, false, false},
        {Answer, int(O::Failed), 6100, 50, false, false},  // the second wait is longer
        {AllDue, 0, 6200, 50, true, true},                 // a round's end
        {Send, 0, 6200, 50, false, false},
        {Offer, 60, 6300, 60, false, false},            // kept while 50 is on its way
        {Answer, int(O::Taken), 6400, 60, true, true},  // 50 taken; 60 goes at once
        {Send, 0, 6400, 60, false, false},
        {Answer, int(O::Failed), 6500, 60, false, true},  // the back-off starts again after a success
        {NetworkBack, 0, 6600, 60, true, true},
        {Send, 0, 6600, 60, false, false},
        {Answer, int(O::Refused), 6700, -1, false, false},
        {Offer, 10, 6800, 10, true, true},  // after a refusal any score may be kept
        {Send, 0, 6800, 10, false, false},
        {Answer, int(O::Taken), 6900, -1, false, false},
    };
    const int32_t game = 4;
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        switch (s.op) {
            case Offer:
                UnsentScores::offer({game, s.arg, 99, {}});
                break;
            case Send:
                // A row may send only when the score is due at that time. The assertion ends the
                // test here, because the later rows build on the state this one leaves.
                ASSERT_EQ(UnsentScores::due(s.nowMs), std::vector<int32_t>{game});
                UnsentScores::sending(game);
                break;
            case Answer:
                UnsentScores::answered(game, static_cast<O>(s.arg), s.nowMs);
                break;
            case AllDue:
            case NetworkBack:
                // Both operations make waiting scores due through the same call and differ only in
                // its second argument.
                UnsentScores::allDue(s.nowMs, s.op == NetworkBack);
                break;
        }
        const UnsentScore* u = UnsentScores::find(game);
        // The -1 can stand for no entry because the rows offer only positive values.
        EXPECT_EQ(u ? u->val : -1, s.kept);
        EXPECT_EQ(!UnsentScores::due(s.nowMs).empty(), s.dueAt);
        // Asking about a later time must not change the table, since the next row continues from
        // an earlier one.
        EXPECT_EQ(!UnsentScores::due(s.nowMs + 5000).empty(), s.dueLater);
    }
    UnsentScores::reset();
}

TEST(UnsentScores, OnlyGamesOfTheTableAreKept) {
    UnsentScores::reset();
    // Valid games run from 1 to 255, the same range that decode accepts.
    for (int32_t g : {-1, 0, 256}) EXPECT_FALSE(UnsentScores::offer({g, 5, 1, {}})) << g;
    // A round one byte over the limit does not cost the player the score: the offer succeeds and
    // only the round is dropped.
    EXPECT_TRUE(UnsentScores::offer({255, 5, 1, std::vector<uint8_t>(UnsentScores::maxRoundBytes + 1)}));
    ASSERT_NE(UnsentScores::find(255), nullptr);
    EXPECT_TRUE(UnsentScores::find(255)->round.empty()) << "a record past the limit is not kept";
    EXPECT_EQ(UnsentScores::all().size(), 1u);
    UnsentScores::reset();
}

TEST(UnsentScores, AStartLoadsAWholeFileAndSaysSoOfAnyOther) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test runs going on at the same time out of each other's
    // files.
    const fs::path dir = fs::temp_directory_path() / ("vomble-unsent-" + std::to_string(::getpid()));
    const fs::path file = dir / UnsentScores::fileName;
    const std::vector<uint8_t> whole = UnsentScores::encode(kTwo);
    std::vector<uint8_t> damaged = whole;
    // Byte 10 lies in the first entry's length, which becomes 23 + 0x400000, and the checksum no
    // longer fits either.
    damaged[10] ^= 0x40;
    const struct {
        const char* name;
        std::function<void()> make;
        size_t loaded;
        bool logged;
    } cases[] = {
        {"no file", [] {}, 0, false},
        {"a whole file",
         [&] {
             std::ofstream(file, std::ios::binary)
                 .write(reinterpret_cast<const char*>(whole.data()), std::streamsize(whole.size()));
         },
         2, false},
        {"a damaged file",
         [&] {
             std::ofstream(file, std::ios::binary)
                 .write(reinterpret_cast<const char*>(damaged.data()), std::streamsize(damaged.size()));
         },
         0, true},
        {"a file past the limit",
         [&] {
             // Well formed, but longer than scores of games with codes can make.
             std::vector<UnsentScore> many;
             // Entries are added until their rounds alone exceed maxFileBytes, so the encoded file
             // is certainly too long. Each has its own game number, so none is a repeat.
             for (int32_t g = 1; many.size() * UnsentScores::maxRoundBytes <= UnsentScores::maxFileBytes; ++g)
                 many.push_back({g, 1, 1, std::vector<uint8_t>(UnsentScores::maxRoundBytes, 7)});
             const std::vector<uint8_t> b = UnsentScores::encode(many);
             std::ofstream(file, std::ios::binary)
                 .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
         },
         0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory for each case keeps the file of the case before from being loaded
        // again.
        fs::remove_all(dir);
        fs::create_directories(dir);
        c.make();
        std::vector<std::string> lines;
        // The sink holds a reference to lines, which lives only for this pass of the loop, so it
        // must be taken out again before the pass ends.
        engine::setLogSink([&](const std::string& l) { lines.push_back(l); });
        UnsentScores::offer({7, 1, 1, {}});  // whatever the table held before is replaced
        UnsentScores::load(dir.string());
        engine::setLogSink(nullptr);
        // The score offered for game 7 must be gone in every case, even when there is no file to
        // load.
        EXPECT_EQ(UnsentScores::all().size(), c.loaded);
        EXPECT_EQ(lines.size(), c.logged ? 1u : 0u);
        // Without loaded entries find(4) has nothing to return, so these checks run only for the
        // whole file.
        if (c.loaded) {
            EXPECT_EQ(UnsentScores::find(4)->round, kTwo[0].round);
            EXPECT_EQ(UnsentScores::due(0).size(), 2u) << "every score loaded is due at once";
        }
    }
    UnsentScores::reset();
    fs::remove_all(dir);
}

}  // namespace
