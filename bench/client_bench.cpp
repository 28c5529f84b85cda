// Frames while the record server holds its replies: a loopback listener that takes every request and never
// answers, the game menu of game 4 asking for its rankings and a score waiting to be sent. The ClientFaults
// tests check that such frames go on by the fixed clock; this is how long they take.
#include <benchmark/benchmark.h>
#include <poll.h>

#include <atomic>
#include <thread>
#include <vector>

#include "bench/bench_app.h"
#include "engine/http.h"
#include "state/Basic.h"
#include "state/Settings.h"
#include "support/Loopback.h"

namespace {

using G = GlobalVar;

void BM_FramesWhileServerHolds(benchmark::State& state) {
    int port = 0;
    const int fd = listenOnLoopback(16, port);
    if (fd < 0) {
        state.SkipWithError("no loopback port");
        return;
    }
    std::atomic<bool> stop{false};
    std::thread holder([&] {
        std::vector<int> held;
        char buf[4096];
        while (!stop) {
            std::vector<pollfd> p{{fd, POLLIN, 0}};
            for (int c : held) p.push_back({c, POLLIN, 0});
            if (poll(p.data(), p.size(), 20) <= 0) continue;
            if (p[0].revents & POLLIN) held.push_back(accept(fd, nullptr, nullptr));
            for (size_t i = 1; i < p.size(); ++i)
                if (p[i].revents & POLLIN) (void)!recv(p[i].fd, buf, sizeof buf, 0);  // read, never answered
        }
        for (int c : held) close(c);
    });

    bench::HeadlessApp& h = bench::HeadlessApp::get();
    AppSettings::get().recordsUrl = "http://127.0.0.1:" + std::to_string(port) + "/";
    for (int i = 1; i <= 10; ++i) {
        G::codRecR[i] = "R" + std::string(1, static_cast<char>('a' + i)) + "Mx7Kp3Lq9Tb2Wv";
        G::codRecW[i] = "W" + std::string(1, static_cast<char>('a' + i)) + "Hy4Nb8Cd6Fs1Jr";
    }
    engine::HttpSettings http;
    http.connectTimeoutMs = 60000;
    http.timeoutMs = 60000;
    engine::setHttpSettings(http);
    h.enterGameMenu(4);
    G::gameData.uid = 77;
    Basic::sendRecord(4, 9);
    h.frames(2);
    std::vector<double> frame, app;
    size_t pending = 0;
    for (auto _ : state) {
        double appUs = 0;
        frame.push_back(h.timedFrame(&appUs));
        app.push_back(appUs);
        pending += engine::httpInFlight() > 0;
    }
    state.counters["frames_pending"] = static_cast<double>(pending);
    bench::report(state, std::move(frame), std::move(app));
    stop = true;
    holder.join();
    close(fd);
}
BENCHMARK(BM_FramesWhileServerHolds)->Iterations(400)->Repetitions(1)->Unit(benchmark::kMicrosecond);

}  // namespace
