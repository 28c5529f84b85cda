// Runs vomble-records' own entry point in a forked child, as the binary would run, so tests can send it
// signals (SIGTERM, SIGKILL) and read its exit code, stdout and stderr.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "server/cli.h"

namespace rtest {

class Child {
  public:
    // `before` runs in the child first (to lower a limit, say).
    explicit Child(const std::vector<std::string>& args, const std::function<void()>& before = {}) {
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0) return;
        std::fflush(nullptr);  // or the child would repeat what the test process still buffers
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            dup2(err[1], 2);
            close(out[0]);
            close(err[0]);
            if (before) before();
            const int rc = records::records_main(args);
            std::fflush(nullptr);
            _exit(rc);
        }
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~Child() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            wait();
        }
        if (out_ >= 0) close(out_);
        if (err_ >= 0) close(err_);
    }

    // One line of the child's stdout, waiting at most 10 s of wall time for the child to start.
    std::string read_line() {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char c;
            if (read(out_, &c, 1) != 1) break;
            if (c == '\n') break;
            line += c;
        }
        return line;
    }
    // The port of the "listening HOST:PORT" line, or -1.
    int port() {
        const std::string line = read_line();
        if (line.rfind("listening 127.0.0.1:", 0) != 0) return -1;
        return std::stoi(line.substr(line.rfind(':') + 1));
    }
    std::string read_all(int fd) {
        std::string all;
        char buf[4096];
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) all.append(buf, static_cast<std::size_t>(n));
        return all;
    }
    std::string out() { return read_all(out_); }
    std::string err() { return read_all(err_); }

    void signal(int sig) { kill(pid_, sig); }
    pid_t pid() const { return pid_; }
    // The exit code if the child ends within timeout_ms, else -1 (and the child is left running).
    int wait_for(int timeout_ms) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            poll(nullptr, 0, 5);
        }
        return -1;
    }
    // The exit code, or 128 + signal number for a child killed by a signal.
    int wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    bool reaped_ = false;
};

}  // namespace rtest
