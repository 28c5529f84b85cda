// A loopback HTTP listener for the client's fault tests: it reads each request and answers with whatever
// its function returns, raw bytes, at once or held back.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/Loopback.h"

// A loopback listener that reads each request and then answers with whatever `answer` returns: raw bytes
// (sent as they are), at once or, when held, only once release() is called. Closing it makes later
// connections be refused.
class FakeServer {
  public:
    struct Answer {
        std::string bytes;
        bool held = false;     // sent after release() (or 30 s: a bound on a client that blocks)
        bool never = false;    // held until the server closes
        bool endless = false;  // then keeps sending until the client hangs up (or 20 s pass)
    };
    // answer() sees the whole request: its line, headers and body.
    explicit FakeServer(std::function<Answer(const std::string& request)> answer)
        : answer_(std::move(answer)) {
        fd_ = listenOnLoopback(16, port_);
        if (fd_ < 0) return;
        accepter_ = std::thread([this] { acceptLoop(); });
    }
    ~FakeServer() { close(); }
    // Stops listening: from now on connections are refused.
    void close() {
        stop_ = true;
        if (accepter_.joinable()) accepter_.join();
        for (auto& t : workers_) t.join();
        workers_.clear();
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    std::string url(const char* scheme = "http") const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + "/";
    }
    int requests() const { return requests_; }
    int answered() const { return answered_; }
    void release() { released_ = true; }

    static std::string http(int status, const std::string& body) {
        return "HTTP/1.1 " + std::to_string(status) +
               " X\r\nContent-Type: text/plain\r\nConnection: close\r\n" +
               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }

  private:
    void acceptLoop() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const int c = accept(fd_, nullptr, nullptr);
            if (c >= 0) workers_.emplace_back([this, c] { serve(c); });
        }
    }
    void serve(int c) {
        std::string in;
        char buf[4096];
        // A bound on a client that never ends its request, past any client's own deadline: a request
        // whose sender a loaded machine holds back is still read whole before it is answered.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        size_t headEnd = std::string::npos, need = 0;
        while (!stop_ && std::chrono::steady_clock::now() < deadline) {
            pollfd p{c, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            in.append(buf, static_cast<size_t>(n));
            if (headEnd == std::string::npos && (headEnd = in.find("\r\n\r\n")) != std::string::npos) {
                const auto cl = in.find("Content-Length: ");
                need = cl == std::string::npos ? 0 : std::stoul(in.substr(cl + 16));
            }
            if (headEnd != std::string::npos && in.size() >= headEnd + 4 + need) break;
            if (headEnd == std::string::npos && !in.empty() && in[0] == 0x16) break;  // a TLS hello
        }
        ++requests_;
        const Answer a = answer_(in);
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             (a.never || (a.held && !released_)) && !stop_ && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!stop_) {
            send(c, a.bytes.data(), a.bytes.size(), MSG_NOSIGNAL);
            ++answered_;
        }
        const std::string more(16384, 'A');
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             a.endless && !stop_ && std::chrono::steady_clock::now() < until;)
            if (send(c, more.data(), more.size(), MSG_NOSIGNAL) < 0) break;
        ::close(c);
    }

    std::function<Answer(const std::string&)> answer_;
    int fd_ = -1, port_ = 0;
    std::atomic<bool> stop_{false}, released_{false};
    std::atomic<int> requests_{0}, answered_{0};
    std::thread accepter_;
    std::vector<std::thread> workers_;
};
