// The real binary, headless: a script drives it and `print` reports its state; bad input exits 2.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

// The code stays -1 when the pipe can't be opened or the shell doesn't exit normally, so such a
// run can't pass for the 0 or 2 the tests expect.
struct Result {
    int code = -1;
    std::string out;
};

// The arguments go into a shell command unquoted: the shell splits them at spaces, so a path with
// a space in it would arrive as two arguments. Error output is merged into the same pipe, which
// lets the tests look for messages and reports in one string.
Result runVomble(const std::string& args) {
    const std::string cmd = std::string(VOMBLE_BINARY_DIR) + "/app/vomble " + args + " 2>&1";
    Result r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    // Reading to the end of the pipe comes first; closing earlier could cut the program off while
    // it is still printing.
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Test name and process id together name the directory, so tests running side by side in separate
// processes don't share files.
class Cli : public ::testing::Test {
  protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("vomble-cli-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
               "-" + std::to_string(::getpid()));
        // A directory left by an earlier run under the same id would spoil the checks that the
        // data directory is still empty.
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string write(const std::string& name, const std::string& text) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed to the program.
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }
    // Binary mode keeps the bytes as they are for the before and after comparison. A file that
    // can't be opened reads as an empty string.
    static std::string read(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
    std::string common() const {
        return "--headless --ads none --records http://127.0.0.1:9/ --fixed-dt 0.02 --seed 1 --data-dir " +
               (dir / "data").string();
    }
};

}  // namespace

TEST_F(Cli, ScriptedRunPrintsItsStateAndExits) {
    const auto script = write("s.txt", "# two reports, 50 frames apart\nprint\nwait 50\nprint\nquit\n");
    const Result r = runVomble(common() + " --window 450x975 --script " + script);
    ASSERT_EQ(r.code, 0) << r.out;
    std::vector<std::string> lines;
    size_t pos = 0;
    // Each report is cut from its "gameSt=" to the end of the line. Stepping one character on
    // keeps the search from finding the same report again.
    while ((pos = r.out.find("gameSt=", pos)) != std::string::npos) {
        lines.push_back(r.out.substr(pos, r.out.find('\n', pos) - pos));
        ++pos;
    }
    ASSERT_EQ(lines.size(), 2u) << r.out;
    // The space after the value matters: without it, "gameSt=2" would also match a state such as
    // 20.
    EXPECT_NE(lines[1].find("gameSt=2 "), std::string::npos) << lines[1];
    // The width is reported in logical units, hence 480 for a window 450 pixels wide.
    EXPECT_NE(lines[1].find(" W=480 "), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(" timeMs=1000 "), std::string::npos) << lines[1];  // 50 frames of 20 ms
    for (const char* key : {"gameN=", "gameP=", "score=", "level=", "gameOver=", "gamePaused=", "pbest=",
                            "lang=", "nick=", "H=", "dy=", "nobj=", "imageNum="})
        EXPECT_NE(lines[0].find(key), std::string::npos) << key;
}

TEST_F(Cli, FramesOptionEndsAHeadlessRun) {
    const Result r = runVomble(common() + " --frames 5");
    EXPECT_EQ(r.code, 0) << r.out;
}

TEST_F(Cli, BadInputStopsWithExitCodeTwoAndNamesTheProblem) {
    const auto badScript = write("bad.txt", "wait 3\njump 1 2\n");
    const auto badCodes =
        write("codes.txt", "1 AAAAAAAAAAAAAAAA BBBBBBBBBBBBBBBB\n2 short BBBBBBBBBBBBBBBB\n");
    const auto badConfig = write("bad.conf", "headless\nwindow = 10\n");
    const auto unknownSetting = write("unknown.conf", "# mine\nseed = 3\ncolour = red\n");
    const auto noValue = write("novalue.conf", "seed\n");
    // The "+" is outside the base64url alphabet. The text in cut.txt stays within it, so that file
    // has to be refused for its content instead.
    const auto badRound = write("round.txt", "someone\n4\nnot+base64url\n");
    const auto cutRound = write("cut.txt", "someone\n4\nVlIB\n");
    const std::string missing = (dir / "no-such-file").string();
    struct Case {
        std::string args, mentions;
    } cases[] = {
        {"--script " + badScript, "line 2"},
        {"--bogus", "--bogus"},
        {"--window 0x0", "--window"},
        {"--seed x", "--seed"},
        {"--fixed-dt", "--fixed-dt"},
        {"--ads maybe", "--ads"},
        {"--records-config " + badCodes, "line 2"},
        {"--config " + badConfig, "line 2"},
        {"--records ftp://x/", "--records"},
        {"stray", "'stray'"},
        {"--frames 0", "--frames"},
        {"--max-fps -1", "--max-fps"},
        {"--lang x", "--lang"},
        {"--window 450x975 --safe-top 2000", "--safe-top"},
        {"--script " + missing, missing},
        {"--watch " + badRound, "base64url"},
        {"--watch " + cutRound, "not a round"},
        {"--watch " + missing, missing},
        {"--records-config " + missing, missing},
        {"--config " + missing, missing},
        {"--config " + unknownSetting, "line 3: unknown setting 'colour'"},
        {"--config " + noValue, "line 1: 'seed' needs a value"},
        {"--data-dir " + (dir / "fresh").string() + " --seed x", "--seed"},
    };
    // Taken before the first run, so the last check can tell whether a run changed an input. The
    // data directory is skipped, being no regular file.
    std::map<std::string, std::string> inputs;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) inputs[e.path().string()] = read(e.path());
    for (const auto& c : cases) {
        // The options of common() are left out, as several cases bring their own --ads or
        // --records. The last case names a second data directory and then a bad seed: the refusal
        // must come before that directory is created.
        const Result r = runVomble("--headless --data-dir " + (dir / "data").string() + " " + c.args);
        EXPECT_EQ(r.code, 2) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.mentions), std::string::npos) << c.args << "\n" << r.out;
    }
    EXPECT_TRUE(fs::is_empty(dir / "data"));  // nothing was started or written
    EXPECT_FALSE(fs::exists(dir / "fresh"));
    for (const auto& [path, text] : inputs) EXPECT_EQ(read(path), text) << path;  // inputs left as they were
}

namespace {

TEST_F(Cli, HelpListsEachOptionWithItsValueInTheLeftColumn) {
    const Result r = runVomble("--help");
    ASSERT_EQ(r.code, 0) << r.out;
    std::vector<std::string> rows;
    size_t pos = 0;
    while ((pos = r.out.find("\n  --", pos)) != std::string::npos) {
        // Moves off the line break, so the row begins with its two spaces and columns count from
        // the line's start.
        ++pos;
        rows.push_back(r.out.substr(pos, r.out.find('\n', pos) - pos));
    }
    // The count has to change whenever an option is added to or removed from the help.
    ASSERT_EQ(rows.size(), 23u) << r.out;
    size_t column = std::string::npos;
    for (const std::string& row : rows) {
        // "  --name[=VALUE]", at least two spaces, then the description in one column for all.
        const size_t end = row.find(' ', 2);
        ASSERT_NE(end, std::string::npos) << row;
        // For "  --headless" the name ends at index 12, so its description may start at 14 at the
        // earliest.
        const size_t text = row.find_first_not_of(' ', end);
        ASSERT_NE(text, std::string::npos) << row;
        EXPECT_GE(text - end, 2u) << row;
        // The first row sets the column that the others must match.
        if (column == std::string::npos) column = text;
        EXPECT_EQ(text, column) << row;
    }
    EXPECT_NE(r.out.find("  --window=WxH "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  --ads=house|none|fail "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  --headless "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("  --window  WxH"), std::string::npos) << r.out;
}

TEST_F(Cli, AWindowedStartWithoutADisplaySaysSoAndFails) {
    // Built by hand because the environment must change and --headless must be absent. An
    // inherited display or video driver setting could let the window open after all.
    const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy " +
                            std::string(VOMBLE_BINARY_DIR) + "/app/vomble --frames 5 --ads none --data-dir " +
                            (dir / "data").string() + " 2>&1";
    Result nodisplay;
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) nodisplay.out.append(buf.data(), n);
    const int status = pclose(p);
    nodisplay.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // A death by signal (-1) would pass here too; the message checks below rule out a silent
    // crash.
    EXPECT_NE(nodisplay.code, 0) << nodisplay.out;
    EXPECT_NE(nodisplay.out.find("no display found"), std::string::npos) << nodisplay.out;
    EXPECT_NE(nodisplay.out.find("--headless"), std::string::npos) << nodisplay.out;
    EXPECT_TRUE(fs::is_empty(dir / "data"));  // it never started the game
}

}  // namespace
