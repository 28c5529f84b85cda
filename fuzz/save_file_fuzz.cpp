// Fuzzes the save-file reader: any bytes as game.dat either fail to load or load into a record the app can
// use, and a loaded record is written back as exactly the bytes it came from.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/storage.h"
#include "fuzz_check.h"
#include "services/SaveData.h"
#include "state/Basic.h"
#include "state/GlobalVar.h"

using fuzz::require;

namespace {

// tmpfs when there is one: every run writes the file, and a save syncs it.
std::string scratchDir() {
    std::string base =
        std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
    std::string t = base + "/vomble-fuzz-save-XXXXXX";
    require(mkdtemp(t.data()) != nullptr, "cannot make a scratch directory");
    return t;
}

struct Scratch {
    std::string dir = scratchDir();
    ~Scratch() { std::filesystem::remove_all(dir); }
};

template <typename T>
T little(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return static_cast<T>(v);
}

std::vector<std::uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A record no file holds, so a field the reader did not set is seen.
void poison(GlobalVar::GameData& d) {
    d.GameVersion = 0x7E7E7E7E;
    d.CS = 0x7E7E7E7E;
    d.uid = 0x7E7E7E7E7E7E7E7EULL;
    d.nick.fill(0x7E);
    d.pbest.fill(0x7E7E7E7E);
    d.LangN = 3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Scratch scratch;
    const std::string file = scratch.dir + "/" + SaveData::fileName;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    auto& d = GlobalVar::gameData;
    poison(d);
    const std::int32_t r = Basic::checkData(scratch.dir);

    require(d.LangN < GlobalVar::gLangQ, "language outside the text tables after a read");
    const bool whole = size >= SaveData::fileSize;
    const bool valid = whole && little<std::uint64_t>(data + 8) != 0;
    require(r == (valid ? 0 : 1), "result disagrees with the file's length and uid");
    // Fields are stored as they are read: every whole field before the end of a short file is taken.
    if (size >= 4) require(d.GameVersion == little<std::int32_t>(data), "GameVersion not the file's");
    if (size >= 8) require(d.CS == little<std::uint32_t>(data + 4), "CS not the file's");
    if (size >= 16) require(d.uid == little<std::uint64_t>(data + 8), "uid not the file's");
    if (size >= 48) require(std::memcmp(d.nick.data(), data + 16, 32) == 0, "nick not the file's");
    for (std::size_t i = 0; i < d.pbest.size() && 48 + 4 * i + 4 <= size; ++i)
        require(d.pbest[i] == little<std::int32_t>(data + 48 + 4 * i), "pbest not the file's");
    if (whole) {
        const std::uint8_t lang = data[560];
        require(d.LangN == (lang < GlobalVar::gLangQ ? lang : GlobalVar::gLangDefault),
                "LangN not the file's");
    }
    const std::string nick = Basic::BytesToString(d.nick.data(), d.nick.size());
    require(fuzz::validUtf8(nick) && nick.size() <= 3 * d.nick.size(), "nickname text not UTF-8");
    if (r != 0) return 0;

    // A loaded record saves back to the bytes it was read from (the language as normalised).
    Basic::saveData(scratch.dir);
    engine::finishWrites();
    std::vector<std::uint8_t> saved = readAll(file);
    require(saved.size() == SaveData::fileSize, "saved file is not 561 bytes");
    std::vector<std::uint8_t> expected(data, data + SaveData::fileSize);
    expected[560] = d.LangN;
    require(saved == expected, "saved bytes differ from the loaded ones");
    const GlobalVar::GameData before = d;
    poison(d);
    require(Basic::checkData(scratch.dir) == 0, "a saved record does not load again");
    require(
        d.uid == before.uid && d.nick == before.nick && d.pbest == before.pbest && d.LangN == before.LangN,
        "a saved record loads differently");
    return 0;
}
