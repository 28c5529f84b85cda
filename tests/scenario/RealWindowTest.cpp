// The real binary in a real X11 window (Xvfb), clicked as a person would with xdotool: a click on a game
// icon of the main menu opens that game's menu. X11 delivers the press and the release of such a click
// before the game's next frame, so this is the same-frame click through the whole platform path.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// A child process with its standard output on a pipe; ended (by its own pid) when it goes away.
class Child {
  public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
                v.rfind("SDL_VIDEODRIVER=", 0) == 0)
                continue;
            env.push_back(v);
        }
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> a, e;
        for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
        e.push_back(nullptr);
        if (posix_spawnp(&pid_, a[0], &fa, nullptr, a.data(), e.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(out[1]);
        fd_ = out[0];
        fcntl(fd_, F_SETFL, O_NONBLOCK);
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            for (int i = 0; i < 200 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(10000);
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
        }
        if (fd_ >= 0) close(fd_);
    }
    bool started() const { return pid_ > 0; }
    // Reads what is there within `ms` and appends it to the output so far.
    const std::string& read(int ms) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, ms) > 0) {
            char buf[4096];
            ssize_t n;
            while ((n = ::read(fd_, buf, sizeof buf)) > 0) out_.append(buf, static_cast<size_t>(n));
        }
        return out_;
    }

  private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string out_;
};

// Runs a command to its end; its standard output.
std::string run(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

TEST(RealWindow, AClickOnAGameIconInAnX11WindowOpensItsMenu) {
    for (const char* tool : {"Xvfb", "xdotool"})
        ASSERT_FALSE(run(std::string("command -v ") + tool).empty()) << tool << " is missing (scripts/setup)";
    const fs::path dir = fs::temp_directory_path() / ("vomble-realwindow-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "data");

    // Xvfb picks a free display and writes its number on the descriptor it is given: its standard output.
    Child xvfb({"Xvfb", "-displayfd", "1", "-screen", "0", "600x1100x24", "-nolisten", "tcp"}, {});
    ASSERT_TRUE(xvfb.started());
    std::string number;
    for (const auto end = Clock::now() + std::chrono::seconds(10);
         Clock::now() < end && number.find('\n') == std::string::npos;)
        number = xvfb.read(100);
    ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb did not start";
    const std::string display = ":" + number.substr(0, number.find('\n'));

    // The game reports its state every 5 frames until it has run 3000 frames (at most 30 s at 100 fps).
    std::string script;
    for (int i = 0; i < 600; ++i) script += "print\nwait 5\n";
    script += "quit\n";
    std::ofstream(dir / "script.txt") << script;
    Child game({std::string(VOMBLE_BINARY_DIR) + "/app/vomble", "--window", "450x975", "--ads", "none",
                "--records", "http://127.0.0.1:9/", "--seed", "3", "--fixed-dt", "0.02", "--max-fps", "100",
                "--data-dir", (dir / "data").string(), "--script", (dir / "script.txt").string()},
               {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(game.started());
    auto waitFor = [&](const std::string& what, int seconds) {
        for (const auto end = Clock::now() + std::chrono::seconds(seconds); Clock::now() < end;)
            if (game.read(50).find(what) != std::string::npos) return true;
        return false;
    };
    ASSERT_TRUE(waitFor("gameSt=2 ", 20)) << "the main menu never came up:\n" << game.read(0);

    const std::string env = "DISPLAY=" + display + " ";
    const std::string window = run(env + "timeout 10 xdotool search --sync --onlyvisible --name '^Vomble$'");
    ASSERT_FALSE(window.empty()) << "no window named Vomble";
    const std::string id = window.substr(0, window.find('\n'));
    // The first icon at logical (48, 176): 450 x 975 pixels show 480 x 1040 units, the top 14 above y = 0.
    const int x = 48 * 450 / 480, y = 974 - (1026 - 176) * 975 / 1040;
    run(env + "xdotool mousemove --window " + id + " " + std::to_string(x) + " " + std::to_string(y) +
        " click 1");
    EXPECT_TRUE(waitFor("gameSt=3 ", 10)) << "the click opened nothing:\n" << game.read(0).substr(0, 2000);
    EXPECT_NE(game.read(0).find("gameSt=3 gameN=6 gameP=1 "), std::string::npos);  // the first icon is game 6
    fs::remove_all(dir);
}

}  // namespace
