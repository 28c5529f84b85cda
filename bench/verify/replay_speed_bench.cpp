// Replay speed: a bot plays a round of each game of about a minute (or until the game ends it) in the
// headless game on the fixed frame clock, and the game's record of it is then
//   - replayed without drawing by the worker program (vomble-replay), many requests in one worker, one at a
//     time as the record server sends them, each timed from its request to its answer line;
//   - played by the headless game with drawing (watching the record, a recorded frame a display frame).
// Both on one core of this process's affinity mask, in the same run. Prints seconds of play per second of
// replay ("x real") and the drawn game's time over the replay's ("x drawn"), the median and the slowest
// game, with the machine's load. ROUNDS_DIR=DIR keeps the records there (for profiling the worker);
// REPLAY_WORKER=PATH replays them with another build of the worker (an older one, to compare).
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "main/Watch.h"
#include "rounds/round_record.h"
#include "services/Rounds.h"
#include "soak/SoakBots.h"
#include "support/AppRun.h"

namespace {

using Clock = std::chrono::steady_clock;
using G = GlobalVar;
namespace rr = round_record;

constexpr int kGoodFrames = 2950;  // about 59 s of good play at 20 ms frames, then the bot plays to lose
constexpr int kMostFrames = 6000;  // a round still on after two minutes is given up
constexpr int kRequests = 16;      // replays of each record in one worker (the first one apart)

std::string load_average() {
    std::ifstream f("/proc/loadavg");
    std::string a, b, c;
    f >> a >> b >> c;
    return a + " " + b + " " + c;
}

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// A bot's round of game n from Play to its first score report, as the game recorded it.
std::vector<uint8_t> playRound(int n) {
    AppRun app({}, 11 + static_cast<uint64_t>(n));
    app.frames(3);
    // Past the beginners' help of these two, as the round tests play them.
    if (n == 1 || n == 8) G::gameData.pbest[static_cast<size_t>(n)] = n == 1 ? 10 : 30;
    app.enterGameMenu(n);
    auto bot = soak::makeBot(n, 5);
    app.play();
    const uint32_t before = Rounds::reportsSeen;
    for (int f = 0; f < kMostFrames && Rounds::reportsSeen == before; ++f) {
        if (const std::string s = bot->act(f > kGoodFrames); !s.empty()) app.script(s);
        app.frames(1);
    }
    if (Rounds::reportsSeen == before) return {};
    return Rounds::finishedRound(n);
}

// The same round played by the headless game with drawing: seconds from its first frame to its last.
double drawnSeconds(const std::vector<uint8_t>& record) {
    AppRun app({}, 3);
    app.frames(3);
    std::string error;
    if (!Watch::load("Bench\n0\n" + rr::to_base64url(record) + "\n", error)) {
        std::fprintf(stderr, "cannot watch: %s\n", error.c_str());
        return 0;
    }
    const auto t0 = Clock::now();
    while (!Watch::ended()) app.frames(1);
    const double s = seconds(t0, Clock::now());
    app.key("escape");  // back to the main menu: the next run starts without a round being watched
    return s;
}

// The worker program on standard input and output pipes.
struct Worker {
    pid_t pid = -1;
    int in = -1, out = -1;
    Worker() {
        int to[2], from[2];
        if (pipe(to) != 0 || pipe(from) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(to[0], 0);
            dup2(from[1], 1);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            close_range(3, ~0U, 0);
            const char* other = std::getenv("REPLAY_WORKER");
            const char* path = other ? other : VOMBLE_BINARY_DIR "/replay/vomble-replay";
            execl(path, path, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(to[0]);
        close(from[1]);
        in = to[1];
        out = from[0];
    }
    ~Worker() {
        close(in);
        close(out);
        int status;
        waitpid(pid, &status, 0);
    }
    // One request and its answer line.
    std::string ask(const std::vector<uint8_t>& record) {
        const std::string head = std::to_string(record.size()) + "\n";
        std::string req = head + std::string(record.begin(), record.end());
        for (size_t done = 0; done < req.size();) {
            const ssize_t n = write(in, req.data() + done, req.size() - done);
            if (n <= 0) return {};
            done += static_cast<size_t>(n);
        }
        std::string line;
        char c;
        while (read(out, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
};

// Pins this process, and so the children it starts, to the last core of its affinity mask.
int pinToOneCore() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return -1;
    int last = -1;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) last = c;
    CPU_ZERO(&set);
    CPU_SET(last, &set);
    sched_setaffinity(0, sizeof set, &set);
    return last;
}

TEST(ReplaySpeed, NineGames) {
    const int core = pinToOneCore();
    const char* keep = std::getenv("ROUNDS_DIR");
    std::printf(
        "a bot's round of each game (%d s of good play at most), replayed without drawing by one "
        "worker (%d requests, median of the last %d) and played by the headless game with drawing; "
        "core %d; load %s\n",
        kGoodFrames / 50, kRequests, kRequests - 1, core, load_average().c_str());
    std::printf(
        "\n| game | play s | frames | bytes | first replay ms | replay ms | x real | drawn ms | x drawn "
        "| answer |\n|---|---|---|---|---|---|---|---|---|---|\n");
    std::vector<double> speeds, overDrawn;
    for (int n = 1; n <= 9; ++n) {
        const std::vector<uint8_t> record = playRound(n);
        rr::Record r;
        std::string why;
        if (record.empty() || rr::decode(record, r, why) != rr::Refusal::kNone) {
            std::printf("| %d | no score reported | | | | | | | | |\n", n);
            continue;
        }
        if (keep) {
            std::ofstream f(std::filesystem::path(keep) / ("round" + std::to_string(n) + ".bin"),
                            std::ios::binary);
            f.write(reinterpret_cast<const char*>(record.data()),
                    static_cast<std::streamsize>(record.size()));
        }
        const double play = static_cast<double>(r.play_ms()) / 1000;
        std::string answer;
        double first = 0;
        std::vector<double> times;
        {
            Worker w;
            for (int i = 0; i < kRequests; ++i) {
                const auto t0 = Clock::now();
                answer = w.ask(record);
                (i == 0 ? first : times.emplace_back()) = seconds(t0, Clock::now());
            }
        }
        const double replay = median(times);
        const double drawn = drawnSeconds(record);
        speeds.push_back(play / replay);
        overDrawn.push_back(drawn / replay);
        std::printf("| %d %s | %.1f | %zu | %zu | %.2f | %.2f | %.0f | %.0f | %.1f | %s |\n", n,
                    catalog::game(n).name, play, r.frame_micros.size(), record.size(), first * 1000,
                    replay * 1000, play / replay, drawn * 1000, drawn / replay, answer.c_str());
        std::fflush(stdout);
    }
    if (!speeds.empty())
        std::printf(
            "\nmedian %.0fx real time (goal >= 3000), slowest %.0fx (goal >= 1000); median %.0fx and "
            "least %.0fx faster than the drawn game; core %d; load %s\n",
            median(speeds), *std::min_element(speeds.begin(), speeds.end()), median(overDrawn),
            *std::min_element(overDrawn.begin(), overDrawn.end()), core, load_average().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
