// Verified setrec on this machine: the record server (its own binary, on loopback) takes scores that come
// with the records of real rounds (a bot's round of each game, recorded by the game) and replays every
// one on its workers, while one more client asks for the ranking again and again. Beside it in the same
// run: the same load of scores without records on a server that takes them unchecked, and getrec alone.
// Prints scores per second, the replays' share of the time, and getrec's p50 and p99 on the I/O threads,
// with the machine's load. Bounded: SECONDS per run (default 5), loopback only.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "rounds/PlayedRound.h"
#include "rounds/round_record.h"
#include "server/raw_client.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Round {
    int game;
    int32_t score;
    std::string round;  // base64url
};

std::string code(const char* kind, int game) {  // a stored code and the form the game sends
    return std::string(kind) + "CodeBench0" + std::to_string(game);  // 16 letters and digits
}
std::string sent(std::string c) {
    c[12] = static_cast<char>(c[12] + 1);
    c[5] = static_cast<char>(c[5] - 1);
    return c;
}

std::string load_average() {
    std::ifstream f("/proc/loadavg");
    std::string a, b, c;
    f >> a >> b >> c;
    return a + " " + b + " " + c;
}

// The record server as its own process; its port from the line it prints.
struct ServerProcess {
    pid_t pid = -1;
    int port = -1;
    ServerProcess(const std::vector<std::string>& args) {
        int out[2];
        if (pipe(out) != 0) return;
        std::fflush(nullptr);
        pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            std::vector<char*> argv;
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        if (line.rfind("listening 127.0.0.1:", 0) == 0) port = std::stoi(line.substr(line.rfind(':') + 1));
    }
    ~ServerProcess() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

struct Result {
    double scores_per_s = 0;
    std::uint64_t refused = 0;
    double getrec_p50_ms = 0, getrec_p99_ms = 0;
    std::size_t getrecs = 0;
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// `clients` connections from addresses of their own send scores for `seconds`; one more asks for the
// ranking of game 1 one request after the other.
Result run(int port, const std::vector<Round>& rounds, bool with_records, int clients, double seconds) {
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> ok{0}, refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < clients && !rounds.empty(); ++t) {
        threads.emplace_back([&, t] {
            const std::string from = "127.0.1." + std::to_string(10 + t);
            int fd = rtest::connect_from(port, from.c_str());
            std::mt19937_64 rng(static_cast<std::uint64_t>(t) + 1);
            while (!stop && fd >= 0) {
                const Round& r = rounds[rng() % rounds.size()];
                std::string body = "cod=" + sent(code("Write", r.game)) +
                                   "&uid=" + std::to_string(1 + rng() % 1000000) +
                                   "&val=" + std::to_string(r.score) + "&txt=Bench;0";
                if (with_records) body += "&round=" + r.round;
                if (!rtest::send_all(fd, rtest::form_post("/setrec.php", body))) break;
                const int status = rtest::status_of(rtest::read_reply(fd, 30000));
                (status == 200 ? ok : refused)++;
                if (status < 0) {
                    close(fd);
                    fd = rtest::connect_from(port, from.c_str());
                }
            }
            if (fd >= 0) close(fd);
        });
    }
    std::vector<double> latencies;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    int fd = rtest::connect_from(port, "127.0.2.1");
    const std::string ask =
        rtest::form_post("/getrec.php", "cod=" + sent(code("ReadX", 1)) + "&qty=20&typ=dwma");
    while (Clock::now() < end && fd >= 0) {
        const auto t0 = Clock::now();
        if (!rtest::send_all(fd, ask) || rtest::status_of(rtest::read_reply(fd, 30000)) != 200) {
            close(fd);  // a kept-alive connection serves 10 000 requests
            fd = rtest::connect_from(port, "127.0.2.1");
            continue;
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    if (fd >= 0) close(fd);
    const std::uint64_t done = ok.load();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    stop = true;
    for (auto& t : threads) t.join();
    Result r;
    r.scores_per_s = static_cast<double>(done) / elapsed;
    r.refused = refused.load();
    r.getrec_p50_ms = percentile(latencies, 0.50);
    r.getrec_p99_ms = percentile(latencies, 0.99);
    r.getrecs = latencies.size();
    return r;
}

}  // namespace

// A test only so that the game's test harness (a data directory per test) can play the rounds.
TEST(VerifiedSetrec, Throughput) {
    const double seconds = std::getenv("SECONDS_PER_RUN") ? std::atof(std::getenv("SECONDS_PER_RUN")) : 5.0;
    const int clients = std::getenv("CLIENTS") ? std::atoi(std::getenv("CLIENTS")) : 32;
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    const int threads = std::max(1, std::min(4, cores / 4));
    const int workers = std::getenv("WORKERS") ? std::atoi(std::getenv("WORKERS")) : std::max(1, cores / 2);

    // A bot's round of each game, as the game recorded it.
    std::vector<Round> rounds;
    std::size_t bytes = 0;
    double play_s = 0;
    // As the round tests play them: frames of good play, which round after entering, the best before.
    const struct {
        int game, lose_after, round;
        int32_t best;
    } plays[] = {{1, 200, 0, 10}, {2, 1 << 30, 0, 0}, {3, 150, 0, 0},  {4, 150, 1, 0}, {5, 2, 0, 0},
                 {6, 150, 0, 0},  {7, 150, 1, 0},     {8, 150, 0, 30}, {9, 150, 0, 0}};
    for (const auto& [game, lose_after, round, best] : plays) {
        const Played p = playRound(game, lose_after, round, best);
        if (p.record.empty()) continue;
        round_record::Record r;
        std::string why;
        if (round_record::decode(p.record, r, why) != round_record::Refusal::kNone) continue;
        rounds.push_back({game, p.score, round_record::to_base64url(p.record)});
        bytes += p.record.size();
        play_s += static_cast<double>(r.play_ms()) / 1000.0;
    }
    std::printf("records: %zu games, %.1f s of play in all, %zu bytes (%.0f bytes a minute of play)\n",
                rounds.size(), play_s, bytes, play_s > 0 ? static_cast<double>(bytes) * 60.0 / play_s : 0.0);

    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vomble-verify-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream codes(dir / "codes.txt");
        for (int g = 1; g <= 9; ++g) codes << g << " " << code("ReadX", g) << " " << code("Write", g) << "\n";
    }
    const std::string binary = VOMBLE_BINARY_DIR "/server/vomble-records";
    auto server_args = [&](const std::string& db, bool verified) {
        std::vector<std::string> a = {binary,
                                      "--listen",
                                      "127.0.0.1:0",
                                      "--db",
                                      (dir / db).string(),
                                      "--codes",
                                      (dir / "codes.txt").string(),
                                      "--rate-addr",
                                      "0",
                                      "--rate-uid",
                                      "0",
                                      "--fresh-burst",
                                      "0",
                                      "--threads",
                                      std::to_string(threads),
                                      "--replay-workers",
                                      std::to_string(workers),
                                      "--replay-budget-ms",
                                      "0",
                                      "--replay-queue",
                                      "1000"};
        if (!verified) a.push_back("--accept-unverified");
        if (const char* mib = std::getenv("REPLAY_MEMORY_MIB"))
            a.insert(a.end(), {"--replay-memory-mib", mib});
        return a;
    };
    std::printf(
        "%d cores; server --threads %d --replay-workers %d; %d score clients and 1 getrec client; "
        "%.0f s a run\n",
        cores, threads, workers, clients, seconds);
    std::printf("\n| run | load average | scores/s | refused | getrec p50 ms | getrec p99 ms | getrecs |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    auto row = [](const char* name, const std::string& load, const Result& r) {
        std::printf("| %s | %s | %.0f | %llu | %.3f | %.3f | %zu |\n", name, load.c_str(), r.scores_per_s,
                    static_cast<unsigned long long>(r.refused), r.getrec_p50_ms, r.getrec_p99_ms, r.getrecs);
        std::fflush(stdout);
    };
    {
        ServerProcess plain(server_args("plain.db", false));
        ASSERT_GT(plain.port, 0);
        std::string load = load_average();
        row("getrec alone", load, run(plain.port, {}, false, 0, seconds));
        load = load_average();
        row("scores without records, unchecked", load, run(plain.port, rounds, false, clients, seconds));
    }
    {
        ServerProcess verified(server_args("verified.db", true));
        ASSERT_GT(verified.port, 0);
        const std::string load = load_average();
        row("scores with records, each replayed", load, run(verified.port, rounds, true, clients, seconds));
    }
    std::filesystem::remove_all(dir);
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
