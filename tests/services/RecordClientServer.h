// The real record server on loopback for the client tests: the built vomble-records binary in a child
// process, an access-codes file, a database and (for TLS) a certificate made with the openssl CLI.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/async.h"
#include "engine/http.h"
#include "state/GlobalVar.h"
#include "state/Settings.h"

extern char** environ;

namespace rectest {

// Codes as stored for games 1 to 10 (the client adjusts them before sending).
inline std::string readCode(int g) {
    return "R" + std::string(1, static_cast<char>('a' + g)) + "Mx7Kp3Lq9Tb2Wv";
}
inline std::string writeCode(int g) {
    return "W" + std::string(1, static_cast<char>('a' + g)) + "Hy4Nb8Cd6Fs1Jr";
}
inline std::string codesFileText() {
    std::string t = "# test codes\n";
    for (int g = 1; g <= 10; ++g) t += std::to_string(g) + " " + readCode(g) + " " + writeCode(g) + "\n";
    return t;
}

// The game's side of the deployment: the codes file read into the settings and copied into GlobalVar
// as its static initialisation does.
// The client's deadline for a whole transfer in these tests.
constexpr long kClientTimeoutMs = 10000;

inline void configureClient(const std::string& baseUrl, const std::string& caFile) {
    auto& s = AppSettings::get();
    std::string error;
    parseCodesFile(codesFileText(), s, error);
    s.recordsUrl = baseUrl;
    s.recordsCaFile = caFile;
    for (int i = 1; i <= 10; ++i) {
        GlobalVar::codRecR[i] = s.readCodes[i];
        GlobalVar::codRecW[i] = s.writeCodes[i];
    }
    engine::HttpSettings http;
    http.extraCaFile = caFile;
    http.connectTimeoutMs = 5000;
    http.timeoutMs = kClientTimeoutMs;
    engine::setHttpSettings(http);
}

class Server {
  public:
    explicit Server(bool tls) : tls_(tls) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               ("vomble-rec-" + std::to_string(::getpid()) + "-" + info->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        std::ofstream(dir_ / "codes.txt") << codesFileText();
        std::vector<std::string> args = {VOMBLE_BINARY_DIR "/server/vomble-records", "--listen",
                                         "127.0.0.1:0", "--db", (dir_ / "records.db").string(), "--codes",
                                         (dir_ / "codes.txt").string(),
                                         // the client's protocol without records of rounds
                                         "--accept-unverified"};
        if (tls_) {
            const std::string cmd =
                "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
                " -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1"
                " -keyout '" +
                cert("key.pem") + "' -out '" + cert("cert.pem") + "' 2>/dev/null";
            if (std::system(cmd.c_str()) != 0) return;
            args.insert(args.end(), {"--tls-cert", cert("cert.pem"), "--tls-key", cert("key.pem")});
        }
        start(args);
    }
    ~Server() {
        if (pid_ > 0) {
            // SIGTERM would wait for the keep-alive connection that the engine's curl still holds.
            kill(pid_, SIGKILL);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        if (out_ >= 0) close(out_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    int port() const { return port_; }
    std::string baseUrl() const {
        return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/";
    }
    std::string caFile() const { return tls_ ? cert("cert.pem") : std::string(); }
    std::string errors() const {
        std::ifstream in(dir_ / "stderr.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    std::string cert(const char* name) const { return (dir_ / name).string(); }

    void start(const std::vector<std::string>& args) {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        const std::string err = (dir_ / "stderr.txt").string();
        posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(out[1]);
        out_ = out[0];
        if (rc != 0) {
            pid_ = -1;
            return;
        }
        // The server prints "listening 127.0.0.1:PORT" once it accepts; a start-up takes well under 10 s.
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char c;
            if (read(out_, &c, 1) != 1 || c == '\n') break;
            line += c;
        }
        const std::string prefix = "listening 127.0.0.1:";
        if (line.rfind(prefix, 0) == 0) port_ = std::stoi(line.substr(prefix.size()));
    }

    bool tls_;
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    int out_ = -1;
    int port_ = -1;
};

// Drives the engine's HTTP and task passes as the frame driver would, until nothing is in flight. Every
// transfer ends by the client's own deadline, so that deadline (and a margin for the tasks its answer
// starts) bounds the wait, not a count of passes that a loaded machine uses up sooner: false means a
// transfer the client never ended. The short pause only lets the server's thread answer the socket.
inline bool settle() {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kClientTimeoutMs + 5000);
    for (;;) {
        engine::runTasks();
        engine::pollHttp();
        if (engine::httpInFlight() == 0 && engine::pendingTasks() == 0) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace rectest
