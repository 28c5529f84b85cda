// The unsent scores: their file (little-endian, every entry prefixed with its length so that a later
// version may add fields that this one skips, a checksum at the end) and when each is offered again.
#include "services/UnsentScores.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <iterator>

#include "engine/device.h"
#include "engine/storage.h"

namespace {

// Keeps at most one unsent score for each game in table and decides when each may be sent again.
// offer adds or improves a score, due lists the games ready to go, sending marks one as on its
// way, and answered then removes it or sets the time of the next try. save writes the scores as
// one checksummed file and load reads them back. The methods that change the table do not save it,
// so a change outlives the run only if save is called afterwards.
constexpr uint8_t kMagic[4] = {'V', 'U', 'S', 'S'};
constexpr uint16_t kVersion = 1;
// 20 bytes, the least an entry's length may be. The length field does not count itself: an entry
// with a 100-byte round has length 120.
constexpr size_t kEntryFields = 4 + 4 + 8 + 4;  // game, val, uid, length of the round

struct Entry {
    UnsentScore score;
    // This and the fields below are not written to the file, so after load every entry starts
    // afresh with no send under way.
    bool onItsWay = false;
    int32_t offeredVal = 0;  // the value on its way
    int32_t failures = 0;
    int32_t dueMs = 0;
};

std::vector<Entry> table;

// The pointer goes into the vector, so it holds only until an entry is added or removed.
Entry* entryOf(int32_t game) {
    for (Entry& e : table)
        if (e.score.game == game) return &e;
    return nullptr;
}

template <typename T>
void put(std::vector<uint8_t>& out, T v) {
    for (size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
}

// Reads little-endian fields from a span, failing for good once one does not fit.
class Reader {
  public:
    Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    template <typename T>
    bool get(T& v) {
        // off_ never passes n_, so this subtraction cannot wrap, whatever size is asked for.
        if (n_ - off_ < sizeof(T)) return false;
        uint64_t u = 0;
        for (size_t i = 0; i < sizeof(T); ++i) u |= static_cast<uint64_t>(p_[off_ + i]) << (8 * i);
        off_ += sizeof(T);
        v = static_cast<T>(u);
        return true;
    }
    bool skip(size_t k) {
        if (n_ - off_ < k) return false;
        off_ += k;
        return true;
    }
    const uint8_t* here() const { return p_ + off_; }
    size_t left() const { return n_ - off_; }

  private:
    const uint8_t* p_;
    size_t n_, off_ = 0;
};

uint32_t checksum(const uint8_t* p, size_t n) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
    return h;
}

std::string filePath(const std::string& dir) {
    return dir + "/" + UnsentScores::fileName;
}

}  // namespace

// ---- the file ----

std::vector<uint8_t> UnsentScores::encode(const std::vector<UnsentScore>& scores) {
    std::vector<uint8_t> out(std::begin(kMagic), std::end(kMagic));
    put<uint16_t>(out, kVersion);
    put<uint16_t>(out, static_cast<uint16_t>(scores.size()));
    for (const UnsentScore& s : scores) {
        put<uint32_t>(out, static_cast<uint32_t>(kEntryFields + s.round.size()));
        put<int32_t>(out, s.game);
        put<int32_t>(out, s.val);
        put<uint64_t>(out, s.uid);
        put<uint32_t>(out, static_cast<uint32_t>(s.round.size()));
        out.insert(out.end(), s.round.begin(), s.round.end());
    }
    // Covers everything written so far, the magic included, but not its own four bytes.
    put<uint32_t>(out, checksum(out.data(), out.size()));
    return out;
}

// Entries are gathered in got and handed over only when the whole file has passed, so on failure
// out is empty and never half filled.
bool UnsentScores::decode(const std::vector<uint8_t>& bytes, std::vector<UnsentScore>& out) {
    out.clear();
    // The smallest file has 12 bytes: the magic, then version and count, then the checksum.
    if (bytes.size() < sizeof kMagic + 4 + 4 ||
        !std::equal(std::begin(kMagic), std::end(kMagic), bytes.begin()))
        return false;
    const size_t body = bytes.size() - 4;
    Reader sum(bytes.data() + body, 4);
    uint32_t stored = 0;
    if (!sum.get(stored) || stored != checksum(bytes.data(), body)) return false;

    Reader r(bytes.data() + sizeof kMagic, body - sizeof kMagic);
    uint16_t version = 0, count = 0;
    // A higher version is accepted, because the entry lengths let unknown fields be passed over.
    // Only 0 is refused.
    if (!r.get(version) || !r.get(count) || version == 0) return false;
    std::vector<UnsentScore> got;
    for (uint16_t i = 0; i < count; ++i) {
        uint32_t length = 0, roundLength = 0;
        UnsentScore s;
        if (!r.get(length) || length < kEntryFields || length > r.left()) return false;
        // The entry gets a reader of its own, bounded by its length, while r moves past it whole.
        // With length 130 and a 100-byte round, the 10 bytes left over are ignored.
        Reader e(r.here(), length);
        r.skip(length);
        if (!(e.get(s.game) && e.get(s.val) && e.get(s.uid) && e.get(roundLength))) return false;
        if (s.game < 1 || s.game > maxGame || roundLength > maxRoundBytes || roundLength > e.left())
            return false;
        s.round.assign(e.here(), e.here() + roundLength);
        // The table holds one entry for each game, and entryOf would find only the first of two.
        if (std::any_of(got.begin(), got.end(), [&](const UnsentScore& g) { return g.game == s.game; }))
            return false;
        got.push_back(std::move(s));
    }
    if (r.left() != 0) return false;
    out = std::move(got);
    return true;
}

void UnsentScores::load(const std::string& dir) {
    table.clear();
    // Opened at the end, so that tellg gives the size.
    std::ifstream in(filePath(dir), std::ios::binary | std::ios::ate);
    if (!in) return;
    // Only games with access codes keep a score, so a longer file is no file of ours: it is not read.
    const auto size = static_cast<long long>(in.tellg());
    std::vector<uint8_t> bytes;
    // A file that is too long or cannot be read whole leaves bytes empty. decode refuses that, so
    // both cases end in the message below.
    if (size >= 0 && size <= static_cast<long long>(maxFileBytes)) {
        bytes.resize(static_cast<size_t>(size));
        in.seekg(0);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (in.gcount() != static_cast<std::streamsize>(bytes.size())) bytes.clear();
    }
    std::vector<UnsentScore> scores;
    if (!decode(bytes, scores)) {
        engine::log("records: " + filePath(dir) + " is damaged; its unsent scores are lost");
        return;
    }
    for (UnsentScore& s : scores) table.push_back({std::move(s)});
}

void UnsentScores::save() {
    engine::writeFileLater(filePath(engine::device().dataDir), encode(all()));
}

// ---- the table ----

void UnsentScores::reset() {
    table.clear();
}

bool UnsentScores::offer(UnsentScore s) {
    if (s.game < 1 || s.game > maxGame) return false;
    if (s.round.size() > maxRoundBytes) s.round.clear();  // the score is worth keeping without it
    Entry* e = entryOf(s.game);
    // An equal score is refused too: the entry already held stays, with its round.
    if (e && e->score.val >= s.val) return false;
    // Only the score is replaced. The send state and retry time stay, so an answer still awaited
    // for the old value finds its entry.
    if (e)
        e->score = std::move(s);
    else
        table.push_back({std::move(s)});
    return true;
}

const UnsentScore* UnsentScores::find(int32_t game) {
    const Entry* e = entryOf(game);
    return e ? &e->score : nullptr;
}

std::vector<UnsentScore> UnsentScores::all() {
    std::vector<UnsentScore> out;
    for (const Entry& e : table) out.push_back(e.score);
    return out;
}

std::vector<int32_t> UnsentScores::due(int32_t nowMs) {
    std::vector<int32_t> games;
    for (const Entry& e : table)
        if (!e.onItsWay && e.dueMs <= nowMs) games.push_back(e.score.game);
    return games;
}

void UnsentScores::sending(int32_t game) {
    if (Entry* e = entryOf(game)) {
        e->onItsWay = true;
        // Remembered because offer may put a better score in the entry before the answer comes.
        e->offeredVal = e->score.val;
    }
}

void UnsentScores::answered(int32_t game, SendOutcome outcome, int32_t nowMs) {
    Entry* e = entryOf(game);
    if (!e || !e->onItsWay) return;
    e->onItsWay = false;
    // If 50 was sent and 70 was offered meanwhile, an answer for 50 must not remove 70: the entry
    // stays and is due at once.
    const bool sameScore = e->score.val == e->offeredVal;
    if (outcome == SendOutcome::Failed) {
        ++e->failures;
        e->dueMs = nowMs + retryDelayMs(e->failures, e->score.uid);
        return;
    }
    e->failures = 0;
    e->dueMs = nowMs;
    // Turns the pointer into an index for erase. e must not be used after this.
    if (sameScore) table.erase(table.begin() + (e - table.data()));
}

// Makes the same score ready to go again without its round. It returns false if no send is under
// way, if a better score has replaced the one sent, or if there was no round to drop.
bool UnsentScores::dropRound(int32_t game) {
    Entry* e = entryOf(game);
    if (!e || !e->onItsWay || e->score.val != e->offeredVal || e->score.round.empty()) return false;
    e->score.round.clear();
    e->onItsWay = false;
    // The lowest value makes the entry due whatever nowMs is.
    e->dueMs = INT32_MIN;
    return true;
}

void UnsentScores::allDue(int32_t nowMs, bool networkBack) {
    for (Entry& e : table) {
        // Only ever brings a time forward: with nowMs at 50000, an entry due at 90000 becomes due
        // now, and one already due keeps its time.
        e.dueMs = std::min(e.dueMs, nowMs);
        if (networkBack) e.failures = 0;
    }
}

// The first failure waits firstRetryMs and each further one doubles that, up to longestRetryMs. 64
// bits keep the doubling and the product below from overflowing.
int32_t UnsentScores::retryDelayMs(int32_t failures, uint64_t uid) {
    int64_t d = firstRetryMs;
    for (int32_t i = 1; i < failures && d < longestRetryMs; ++i) d *= 2;
    d = std::min<int64_t>(d, longestRetryMs);
    // The top four bits of the product, so a uid always gets the same spread while different
    // players tend to retry at different times. With d at 64000, a spread of 15 adds 15000.
    const auto spread = static_cast<int64_t>((uid * 0x9E3779B97F4A7C15ULL) >> 60);  // 0 to 15
    return static_cast<int32_t>(d + d * spread / 64);                               // up to a quarter more
}
