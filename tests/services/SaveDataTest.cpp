// The save file: its bytes, the read rules, the fallback directory, atomic writes, the installation
// identity and the nickname text.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "services/SaveData.h"
#include "support/AppFixture.h"

namespace fs = std::filesystem;

namespace {

// Checks saving and loading through real files in a temporary directory, and the uid and nickname
// helpers by direct calls. Byte images built with putLE and sampleFile go to disk through
// writeBytes, are loaded into GlobalVar::gameData and compared field by field; saved files are
// read back as raw bytes. A save may still be under way when Basic::saveData returns, so a saved
// file is examined only after engine::finishWrites, which this helper calls itself.
std::vector<uint8_t> fileBytes(const fs::path& p) {
    engine::finishWrites();
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& p, const std::vector<uint8_t>& b) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and can be loaded right after.
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Stores v low byte first, whatever the machine's own order. Going through uint64_t keeps the
// shifts well defined for negative values: -5 as int32_t becomes FB FF FF FF. The caller must make
// sure that off + sizeof(T) fits in b, as nothing checks it.
template <typename T>
void putLE(std::vector<uint8_t>& b, size_t off, T v) {
    for (size_t i = 0; i < sizeof(T); ++i)
        b[off + i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
}

// A valid file: version 12, CS 0, uid 0x1122334455667788, nick "Ana", pbest[4] = 77, language `lang`.
std::vector<uint8_t> sampleFile(uint8_t lang = 3, size_t size = 561) {
    std::vector<uint8_t> b(size, 0);
    putLE<int32_t>(b, 0, 12);
    putLE<uint32_t>(b, 4, 0);
    putLE<uint64_t>(b, 8, 0x1122334455667788ULL);
    b[16] = 'A', b[17] = 'n', b[18] = 'a';
    // pbest starts at 48 with four bytes per entry, so entry 4 fills bytes 64 to 67. size must
    // therefore be at least 68; the shortest file used here has 100.
    putLE<int32_t>(b, 48 + 4 * 4, 77);
    // The language is the last byte of the 561-byte layout, and a shorter file has no place for
    // it.
    if (size > 560) b[560] = lang;
    return b;
}

class SaveDataTest : public AppFixture {
  protected:
    fs::path root, data, fallback;
    void SetUp() override {
        AppFixture::SetUp();
        // Test name and process id together keep tests that run side by side out of each other's
        // files.
        root =
            fs::temp_directory_path() /
            ("vomble-save-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
             "-" + std::to_string(::getpid()));
        fs::remove_all(root);
        data = root / "data";
        fallback = root / "fallback";
        fs::create_directories(data);
        fs::create_directories(fallback);
        engine::mutableDevice().dataDir = data.string();
        // With no device identifier, a fresh start has to draw a random uid.
        engine::mutableDevice().uniqueId.clear();
        // None of the sample files loads as German, so LANG::DE in a result marks a fresh start.
        engine::mutableDevice().systemLanguage = "de";
        SaveData::fallbackDir = fallback.string();
    }
    void TearDown() override {
        // The writer must be done first, or it could still create files in the tree while it is
        // being removed.
        engine::finishWrites();
        // remove_all needs write and search rights on root to delete what lies in it.
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(root);
    }
    fs::path file() const { return data / "game.dat"; }
};

}  // namespace

// ---- reading ----

TEST_F(SaveDataTest, LoadingFollowsTheReadRules) {
    struct Case {
        const char* name;
        std::vector<uint8_t> dataFile, fallbackFile;  // empty: no file
        bool fresh;
        uint8_t lang;
    };
    std::vector<uint8_t> uidZero = sampleFile();
    putLE<uint64_t>(uidZero, 8, 0);
    // The expected language tells which source won. One byte short of 561 is already refused,
    // while 700 bytes are accepted. A language byte of 9 does not spoil the file but is read as
    // English. In the last case the 100-byte file is passed over and the fallback's 2 gives
    // Spanish.
    const Case cases[] = {
        {"no file anywhere", {}, {}, true, LANG::DE},
        {"a 560-byte file", sampleFile(3, 560), {}, true, LANG::DE},
        {"a file whose uid is 0", uidZero, {}, true, LANG::DE},
        {"a valid file", sampleFile(3), {}, false, LANG::FR},
        {"a longer file", sampleFile(5, 700), {}, false, LANG::IT},
        {"a language byte of 9", sampleFile(9), {}, false, LANG::EN},
        {"only the fallback directory", {}, sampleFile(6), false, LANG::EO},
        {"a short file and a good fallback", sampleFile(3, 100), sampleFile(2), false, LANG::ES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(data / "game.dat");
        fs::remove(fallback / "game.dat");
        if (!c.dataFile.empty()) writeBytes(data / "game.dat", c.dataFile);
        if (!c.fallbackFile.empty()) writeBytes(fallback / "game.dat", c.fallbackFile);
        // Cleared so that values loaded by the previous case cannot pass for this one's.
        GlobalVar::gameData = GlobalVar::GameData{};

        Basic::loadData();
        const auto& d = GlobalVar::gameData;
        EXPECT_EQ(d.GameVersion, 66);
        EXPECT_EQ(d.LangN, c.lang);
        if (c.fresh) {
            EXPECT_EQ(d.CS, 0x5AA55AA5u);
            EXPECT_NE(d.uid, 0u);
            EXPECT_EQ(d.nick[0], 0);
            for (int32_t b : d.pbest) EXPECT_EQ(b, 0);
        } else {
            EXPECT_EQ(d.CS, 0u);  // carried, never tested
            EXPECT_EQ(d.uid, 0x1122334455667788ULL);
            EXPECT_EQ(Basic::BytesToString(d.nick.data(), d.nick.size()), "Ana");
            EXPECT_EQ(d.pbest[4], 77);
        }
    }
}

TEST_F(SaveDataTest, AFreshStartWritesNothingUntilTheFirstSave) {
    Basic::loadData();
    EXPECT_FALSE(fs::exists(file()));
    Basic::saveData();
    engine::finishWrites();
    EXPECT_EQ(fs::file_size(file()), 561u);
}

// ---- writing ----

TEST_F(SaveDataTest, SavedBytesFollowTheLayout) {
    writeBytes(file(), sampleFile(3, 700));
    Basic::loadData();
    GlobalVar::gameData.pbest[9] = -5;
    Basic::saveData();

    const auto b = fileBytes(file());
    ASSERT_EQ(b.size(), 561u);  // a longer file is rewritten at its own size
    // Starts from the plain 561-byte image and changes only two fields, so the comparison also
    // catches any other byte that a load and save would alter.
    std::vector<uint8_t> expected = sampleFile(3);
    putLE<int32_t>(expected, 0, 66);  // the version is stamped on loading
    putLE<int32_t>(expected, 48 + 9 * 4, -5);
    EXPECT_EQ(b, expected);
    EXPECT_EQ(std::distance(fs::directory_iterator(data), fs::directory_iterator()), 1);  // no temp file left
}

TEST_F(SaveDataTest, AFailedWriteLeavesThePreviousFileIntact) {
    writeBytes(file(), sampleFile(3));
    const auto before = fileBytes(file());
    Basic::loadData();
    GlobalVar::gameData.pbest[4] = 1000;

    // A disk that fills up after 100 bytes: the write fails part-way.
    std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process. 100 is less than the 561 bytes of a save, so the save cannot complete.
    rlimit limit{100, 100};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    Basic::saveData();

    EXPECT_EQ(fileBytes(file()), before);  // fileBytes waits for the writer
    // The one entry is the old save file, so nothing of the failed attempt is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(data), fs::directory_iterator()), 1);
}

TEST_F(SaveDataTest, ASaveIntoAMissingDirectoryChangesNothing) {
    engine::mutableDevice().dataDir = (root / "gone").string();
    Basic::saveData();
    engine::finishWrites();
    EXPECT_FALSE(fs::exists(root / "gone"));
}

// ---- identity and text ----

TEST_F(SaveDataTest, UniqueIdFromTheDeviceIdentifier) {
    // A 32-digit identifier is split into two 64-bit halves that are added: 0123456789abcdef + 1
    // gives ...cdf0, and sixteen F digits + 2 wraps round to 1. A sum of 0 cannot serve, since a
    // file with uid 0 is not accepted, so it leads to a random value just like unreadable text.
    struct Case {
        std::string id;
        uint64_t expected;  // 0: random
    } cases[] = {
        {"0123456789abcdef0000000000000001", 0x0123456789abcdf0ULL},
        {"FFFFFFFFFFFFFFFF0000000000000002", 1},  // the sum wraps
        {"  2a  ", 0x2a},
        {"abc", 0xabc},
        {"0000000000000000", 0},  // a zero sum
        {"n/a", 0},
        {"", 0},
        {"12345678-90ab-cdef", 0},  // not hexadecimal
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        engine::mutableDevice().uniqueId = c.id;
        const uint64_t a = Basic::GetUniqueId();
        if (c.expected) {
            EXPECT_EQ(a, c.expected);
            EXPECT_EQ(Basic::GetUniqueId(), a);
        } else {
            const uint64_t b = Basic::GetUniqueId();
            // For a random uid the upper 32 bits have to stay within 2^31 - 2.
            EXPECT_LE(a >> 32, 2147483646u);
            EXPECT_LE(b >> 32, 2147483646u);
            EXPECT_NE(a, b);  // 62 random bits
        }
    }
}

TEST_F(SaveDataTest, BytesToStringDecodesUpToTheFirstZero) {
    // EF BF BD is U+FFFD, the replacement character, and its count shows how broken bytes are
    // grouped. E2 82 is a valid beginning cut short and is replaced once. In C0 AF and ED A0 80 no
    // two bytes form a valid beginning, so each byte is replaced by itself.
    struct Case {
        std::string bytes, text;
    } cases[] = {
        {std::string("Zo\xC3\xAB\0junk", 9), "Zo\xC3\xAB"},
        {std::string(32, 'x'), std::string(32, 'x')},              // no terminator: all 32 bytes
        {"a\xC3", "a\xEF\xBF\xBD"},                                // cut inside a character
        {"\xE2\x82z", "\xEF\xBF\xBDz"},                            // one replacement for the broken beginning
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!"},
        {"\xFF", "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        // Zeroed, so shorter texts are terminated and only the 32-byte one runs to the end of the
        // field. The copy below has no bound, so a case must not exceed 32 bytes.
        std::array<uint8_t, 32> field{};
        std::copy(c.bytes.begin(), c.bytes.end(), field.begin());
        EXPECT_EQ(Basic::BytesToString(field.data(), field.size()), c.text) << c.bytes;
    }
}
