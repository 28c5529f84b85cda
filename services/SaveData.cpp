// The save file "game.dat": 561 little-endian bytes read at start-up and rewritten whole on every change.
// A save replaces the old file only once the new one is complete, so a crash or a full disk never costs the
// player the previous data, and it is written off the frame: a disk sync never holds up a game over.
#include "services/SaveData.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "engine/device.h"
#include "engine/storage.h"
#include "engine/utf8.h"
#include "services/Rounds.h"
#include "services/UnsentScores.h"
#include "state/Basic.h"
#include "state/GlobalVar.h"

std::string SaveData::fallbackDir = "/data/user/0/vomble.game/files";

namespace {

constexpr uint32_t kFreshMarker = 0x5AA55AA5;

// ---- little-endian fields ----

template <typename T>
void put(std::vector<uint8_t>& out, T v) {
    for (size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
}

template <typename T>
T get(const uint8_t* p) {
    uint64_t v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return static_cast<T>(v);
}

std::vector<uint8_t> encode(const GlobalVar::GameData& d) {
    std::vector<uint8_t> out;
    out.reserve(SaveData::fileSize);
    put(out, d.GameVersion);
    put(out, d.CS);
    put(out, d.uid);
    out.insert(out.end(), d.nick.begin(), d.nick.end());
    for (int32_t b : d.pbest) put(out, b);
    out.push_back(d.LangN);
    return out;
}

std::string filePath(const std::string& dir) {
    return dir + "/" + SaveData::fileName;
}

// ---- random identity ----

uint32_t cryptoRandom32() {
    std::array<uint8_t, 4> b{};
    if (!engine::randomBytes(b.data(), b.size()))
        engine::log("no random source: the identity is partly fixed");
    return get<uint32_t>(b.data());
}

// A piece of the device identifier as hexadecimal, white space around it allowed.
bool parseHex(const std::string& piece, uint64_t& out) {
    size_t b = 0, e = piece.size();
    while (b < e && std::isspace(static_cast<unsigned char>(piece[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(piece[e - 1]))) --e;
    if (b == e) return false;
    uint64_t v = 0;
    for (size_t i = b; i < e; ++i) {
        const int c = std::tolower(static_cast<unsigned char>(piece[i]));
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return false;
        v = (v << 4) | static_cast<uint64_t>(digit);
    }
    out = v;
    return true;
}

}  // namespace

// ---- loading ----

void Basic::loadData() {
    int32_t r = checkData(engine::device().dataDir);
    if (r == 1) r = checkData(SaveData::fallbackDir);
    if (r == 1) resetData();
    GlobalVar::gameData.GameVersion = GlobalVar::GameVersion;
    UnsentScores::load(engine::device().dataDir);  // offered again from the first frame on
}

int32_t Basic::checkData(const std::string& fpath) {
    engine::finishWrites();  // a save still on its way is read back as written
    std::ifstream in(filePath(fpath), std::ios::binary);
    if (!in) return 1;
    std::array<uint8_t, SaveData::fileSize> buf{};
    in.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(buf.size()));
    const auto got = static_cast<size_t>(in.gcount());

    // Each field is stored as soon as it has been read whole, as a reader of the stream would.
    auto& d = GlobalVar::gameData;
    size_t off = 0;
    auto have = [&](size_t n) { return off + n <= got; };
    if (!have(4)) return 1;
    d.GameVersion = get<int32_t>(&buf[off]);
    off += 4;
    if (!have(4)) return 1;
    d.CS = get<uint32_t>(&buf[off]);
    off += 4;
    if (!have(8)) return 1;
    d.uid = get<uint64_t>(&buf[off]);
    off += 8;
    if (!have(32)) return 1;
    std::memcpy(d.nick.data(), &buf[off], 32);
    off += 32;
    for (auto& b : d.pbest) {
        if (!have(4)) return 1;
        b = get<int32_t>(&buf[off]);
        off += 4;
    }
    if (!have(1)) return 1;
    d.LangN = buf[off];
    // A language the tables do not have reads as English.
    if (d.LangN >= GlobalVar::gLangQ) d.LangN = GlobalVar::gLangDefault;
    return d.uid == 0 ? 1 : 0;
}

void Basic::resetData() {
    auto& d = GlobalVar::gameData;
    d.GameVersion = GlobalVar::GameVersion;
    d.CS = kFreshMarker;
    d.uid = GetUniqueId();
    d.nick[0] = 0;
    d.pbest.fill(0);
    d.LangN = static_cast<uint8_t>(detectLanguage());
}

// ---- writing ----

void Basic::saveData() {
    saveData(engine::device().dataDir);
}

void Basic::saveData(const std::string& fpath) {
    if (Rounds::playingBack) return;  // a recorded round played back changes nothing of the player's
    engine::writeFileLater(filePath(fpath), encode(GlobalVar::gameData));
}

// ---- identity and nickname text ----

uint64_t Basic::GetUniqueId() {
    const std::string& id = engine::device().uniqueId;
    if (!id.empty() && id != "n/a") {
        uint64_t sum = 0;
        bool ok = true;
        for (size_t i = 0; i < id.size() && ok; i += 16) {
            uint64_t piece = 0;
            ok = parseHex(id.substr(i, 16), piece);
            sum += piece;  // wraps on overflow
        }
        if (ok && sum != 0) return sum;
    }
    const uint64_t lo = cryptoRandom32();
    const auto hi = static_cast<uint64_t>(RandI(0, 2147483646));
    return (hi << 32) + lo;
}

std::string Basic::BytesToString(const uint8_t* bytes, size_t n) {
    size_t len = 0;
    while (len < n && bytes[len] != 0) ++len;
    return engine::utf8::sanitize(std::string_view(reinterpret_cast<const char*>(bytes), len));
}
