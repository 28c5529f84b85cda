// The real binary, headless, driven by a script through every screen but the ranking: main menu, a game
// menu, a round, the seven languages and the nickname; a second start on the same data keeps both.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int code = -1;
    std::vector<std::string> prints;  // the `print` lines
    std::string out;
};

// Value of key in a print line ("gameSt=2 gameN=0 ...").
std::string field(const std::string& line, const std::string& key) {
    const std::string k = key + "=";
    size_t at = line.rfind(" " + k);
    at = at == std::string::npos ? (line.rfind(k, 0) == 0 ? 0 : std::string::npos) : at + 1;
    if (at == std::string::npos) return "<missing " + key + ">";
    const size_t from = at + k.size();
    return line.substr(from, line.find(' ', from) - from);
}

class ScreensScenario : public ::testing::Test {
  protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("vomble-screens-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
    }
    void TearDown() override { fs::remove_all(dir); }

    Outcome vomble(const std::string& script, const std::string& lang) {
        const fs::path file = dir / "script.txt";
        std::ofstream(file) << script;
        const std::string cmd =
            std::string(VOMBLE_BINARY_DIR) +
            "/app/vomble --headless --window 450x975 --ads none --records http://127.0.0.1:9/ "
            "--fixed-dt 0.02 --seed 3 --lang " +
            lang + " --data-dir " + (dir / "data").string() + " --script " + file.string() + " 2>&1";
        Outcome r;
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return r;
        std::array<char, 4096> buf{};
        size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
        const int status = pclose(p);
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        size_t pos = 0;
        while ((pos = r.out.find("gameSt=", pos)) != std::string::npos) {
            r.prints.push_back(r.out.substr(pos, r.out.find('\n', pos) - pos));
            ++pos;
        }
        return r;
    }
};

// Logical places on a 450 x 975 screen (usable height 1026): first icon, Play, Back, flag, nickname line.
std::string screensScript() {
    const auto step = [](const char* tap, bool print) {
        return std::string("tap ") + tap + "\nwait 3\n" + (print ? "print\n" : "");
    };
    std::string s = "wait 5\nprint\n";
    for (const char* tap : {"48 176", "240 954", "456 24", "456 24"}) s += step(tap, true);
    for (int i = 0; i < 7; ++i) s += step("120 478", true);   // the flag, seven times round
    for (int i = 0; i < 3; ++i) s += step("120 478", false);  // and on to German
    s += step("240 962", true);
    return s + "text Zoë Ñandú\nwait 1\nenter\nwait 3\nprint\nquit\n";
}

}  // namespace

TEST_F(ScreensScenario, EveryScreenThenLanguageAndNicknameSurviveARestart) {
    const Outcome first = vomble(screensScript(), "en");
    ASSERT_EQ(first.code, 0) << first.out;
    ASSERT_EQ(first.prints.size(), 14u) << first.out;
    struct Step {
        const char* gameSt;
        const char* gameN;
        const char* lang;
    } steps[] = {
        {"2", "0", "1"},  // main menu in the device's language
        {"3", "6", "1"},  // the first icon is always "Dizov Azoz"
        {"4", "6", "1"},  // Play
        {"3", "6", "1"},  // Back
        {"2", "0", "1"},  // Back
        {"2", "0", "2"},  {"2", "0", "3"}, {"2", "0", "4"}, {"2", "0", "5"},
        {"2", "0", "6"},  {"2", "0", "0"}, {"2", "0", "1"},  // the flag, seven times round
        {"53", "0", "4"},                                    // nickname screen, three taps on from English
        {"2", "0", "4"},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const std::string& line = first.prints[i];
        EXPECT_EQ(field(line, "gameSt"), steps[i].gameSt) << i << ": " << line;
        EXPECT_EQ(field(line, "gameN"), steps[i].gameN) << i << ": " << line;
        EXPECT_EQ(field(line, "lang"), steps[i].lang) << i << ": " << line;
    }
    EXPECT_EQ(field(first.prints[12], "nick"), "");
    EXPECT_EQ(field(first.prints[13], "nick"), "Zo%C3%AB%20%C3%91and%C3%BA");
    EXPECT_EQ(fs::file_size(dir / "data" / "game.dat"), 561u);

    // A device now set to French: the saved choice wins over the system language.
    const Outcome second = vomble("wait 3\nprint\nquit\n", "fr");
    ASSERT_EQ(second.code, 0) << second.out;
    ASSERT_EQ(second.prints.size(), 1u) << second.out;
    EXPECT_EQ(field(second.prints[0], "gameSt"), "2");
    EXPECT_EQ(field(second.prints[0], "lang"), "4");
    EXPECT_EQ(field(second.prints[0], "nick"), "Zo%C3%AB%20%C3%91and%C3%BA");
}

TEST_F(ScreensScenario, AFirstStartTakesTheDeviceLanguage) {
    const struct {
        const char* device;
        const char* lang;
    } cases[] = {{"pt", "0"}, {"de", "4"}, {"ja", "1"}, {"fi", "1"}};
    for (const auto& c : cases) {
        fs::remove_all(dir / "data");
        const Outcome r = vomble("wait 2\nprint\nquit\n", c.device);
        ASSERT_EQ(r.prints.size(), 1u) << r.out;
        EXPECT_EQ(field(r.prints[0], "lang"), c.lang) << c.device;
    }
}
