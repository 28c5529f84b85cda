// Atomic writes, the background writer (latest bytes win, a failure logs one line, nothing lost at exit)
// and random bytes.
#include "engine/storage.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "engine/device.h"
#include "engine/runtime.h"
#include "engine_test_util.h"

namespace fs = std::filesystem;

namespace {

class EngineStorage : public ::testing::Test {
  protected:
    fs::path dir;
    void SetUp() override {
        dir =
            fs::path(enginetest::tempDir()) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        engine::finishWrites();
        engine::setLogSink(nullptr);
        fs::remove_all(dir.parent_path());
    }
    static std::vector<uint8_t> bytesOf(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    size_t entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {})); }
};

}  // namespace

TEST_F(EngineStorage, AnAtomicWriteReplacesTheFileWholeOrNotAtAll) {
    const fs::path f = dir / "a.dat";
    ASSERT_TRUE(engine::writeFileAtomically(f.string(), {1, 2, 3, 4, 5}));
    ASSERT_TRUE(engine::writeFileAtomically(f.string(), {9, 8}));
    EXPECT_EQ(bytesOf(f), (std::vector<uint8_t>{9, 8}));  // a shorter file leaves nothing of the longer
    EXPECT_EQ(entries(), 1u);                             // no temporary left

    EXPECT_FALSE(engine::writeFileAtomically((dir / "gone" / "a.dat").string(), {1}));
    EXPECT_FALSE(fs::exists(dir / "gone"));
    // A directory in the file's place: the rename fails and the temporary is removed.
    fs::create_directories(dir / "taken");
    EXPECT_FALSE(engine::writeFileAtomically((dir / "taken").string(), {1}));
    EXPECT_EQ(entries(), 2u);
}

TEST_F(EngineStorage, TheBackgroundWriterKeepsTheLatestBytesOfEveryPath) {
    const fs::path a = dir / "a.dat", b = dir / "b.dat";
    for (uint8_t i = 1; i <= 50; ++i) {
        engine::writeFileLater(a.string(), std::vector<uint8_t>(i, i));
        if (i % 10 == 0) engine::writeFileLater(b.string(), {i});
    }
    engine::finishWrites();
    EXPECT_EQ(bytesOf(a), std::vector<uint8_t>(50, 50));
    EXPECT_EQ(bytesOf(b), (std::vector<uint8_t>{50}));
    EXPECT_EQ(entries(), 2u);
    engine::finishWrites();  // nothing queued: returns at once
}

TEST_F(EngineStorage, AFailedBackgroundWriteLogsOneLine) {
    std::mutex m;
    std::vector<std::string> lines;
    engine::setLogSink([&](const std::string& l) {
        std::lock_guard lock(m);
        lines.push_back(l);
    });
    const std::string target = (dir / "gone" / "a.dat").string();
    engine::writeFileLater(target, {1, 2, 3});
    engine::finishWrites();
    engine::writeFileLater((dir / "ok.dat").string(), {1});
    engine::finishWrites();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(target), std::string::npos) << lines[0];
    EXPECT_TRUE(fs::exists(dir / "ok.dat"));
}

// The child half of the next test, run in a fresh process: queues a big write and ends at once.
TEST(EngineStorageChild, QueuesAWriteAndEnds) {
    const char* path = std::getenv("VOMBLE_STORAGE_CHILD");
    if (!path) GTEST_SKIP() << "only run by NothingQueuedIsLostWhenTheProcessEnds";
    std::vector<uint8_t> big(1 << 20, 7);
    if (std::getenv("VOMBLE_STORAGE_CHILD_RUNTIME")) {
        engine::Runtime rt(enginetest::headlessConfig());
        engine::writeFileLater(path, std::move(big));
    } else {
        engine::writeFileLater(path, std::move(big));
    }
    std::exit(0);
}

// A write queued right before the process ends reaches the disk, whether the frame driver ends first or
// the process simply exits.
TEST_F(EngineStorage, NothingQueuedIsLostWhenTheProcessEnds) {
    for (const bool withRuntime : {false, true}) {
        SCOPED_TRACE(withRuntime ? "runtime destroyed, then exit" : "exit alone");
        const fs::path f = dir / (withRuntime ? "r.dat" : "e.dat");
        std::string cmd = "VOMBLE_STORAGE_CHILD='" + f.string() + "' ";
        if (withRuntime) cmd += "VOMBLE_STORAGE_CHILD_RUNTIME=1 ";
        cmd += "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + fs::read_symlink("/proc/self/exe").string() +
               " --gtest_filter=EngineStorageChild.QueuesAWriteAndEnds >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        EXPECT_EQ(bytesOf(f), std::vector<uint8_t>(1 << 20, 7));
    }
}

TEST(EngineStorageRandom, RandomBytesDiffer) {
    std::array<uint8_t, 32> a{}, b{};
    ASSERT_TRUE(engine::randomBytes(a.data(), a.size()));
    ASSERT_TRUE(engine::randomBytes(b.data(), b.size()));
    EXPECT_NE(a, b);
    EXPECT_TRUE(engine::randomBytes(a.data(), 0));
}
