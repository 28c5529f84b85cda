// Faults around the running game: a record server that refuses, answers garbage, answers late or fails
// TLS, and a data directory that is full or cannot be written. The game's frames go on by the fixed clock
// while a reply is pending, it keeps what was saved before, and shows nothing it does not have. (How long
// such frames take is measured in bench/, BM_FramesWhileServerHolds.)
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "services/RecordClientServer.h"
#include "support/AppRun.h"
#include "support/FakeServer.h"
#include "support/Loopback.h"

namespace fs = std::filesystem;

namespace {

using G = GlobalVar;
using Clock = std::chrono::steady_clock;

constexpr int kGame = 4;
const std::string kRanking = "ok\nd,1\n55,Zed;1\nw,1\n55,Zed;1\nm,1\n55,Zed;1\na,1\n55,Zed;1\n";

// A loopback port with nothing listening.
// The game's own HTTP settings (those of a real run), with the given extra CA.
void useClient(const std::string& url, const std::string& ca = {}) {
    rectest::configureClient(url, ca);
    engine::HttpSettings http;
    http.extraCaFile = ca;
    engine::setHttpSettings(http);
}

// Frames until `done` holds (checked after each frame) or the bounds run out; how many ran. The short
// pause lets the loopback server's threads run.
int framesUntil(AppRun& app, const std::function<bool()>& done, int maxFrames, double maxSeconds) {
    int frames = 0;
    const auto end = Clock::now() + std::chrono::duration<double>(maxSeconds);
    while (frames < maxFrames && Clock::now() < end) {
        app.frames(1);
        ++frames;
        if (done()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return frames;
}
bool quiet() {
    return engine::httpInFlight() == 0 && engine::pendingTasks() == 0;
}

// While the server holds its replies, frames go on by the fixed clock and none of them gets an answer: a
// client that waited inside a frame would have been answered (the hold ends after 30 s) or cut the frames
// short. Then the replies go.
void expectFramesGoOnWhileHeld(AppRun& app, FakeServer& server, int frames) {
    const double t0 = engine::clock().appTime;
    const long long f0 = engine::clock().frame;
    EXPECT_EQ(framesUntil(
                  app, [] { return false; }, frames, 60),
              frames);
    EXPECT_EQ(engine::clock().frame - f0, frames);
    EXPECT_NEAR(engine::clock().appTime - t0, frames * 0.02, 1e-6);
    EXPECT_EQ(server.answered(), 0) << "a frame waited for the server";
    EXPECT_GE(engine::httpInFlight(), 1) << "no request was pending";
    server.release();
}

// A round of game 4 that ends with `score` as the game ends it; the result is offered to the server.
void playRound(AppRun& app, int32_t score) {
    app.enterGameMenu(kGame);
    app.play();
    ASSERT_EQ(G::gameSt, Basic::GS_GAME);
    G::score = score;
    Game::doGameOver();
}

std::vector<uint8_t> bytesOf(const fs::path& p) {
    engine::finishWrites();
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}
int32_t bestIn(const std::vector<uint8_t>& b, int n) {
    if (b.size() != 561) return -1;
    const size_t o = 48 + 4 * static_cast<size_t>(n);
    return static_cast<int32_t>(b[o] | b[o + 1] << 8 | b[o + 2] << 16 |
                                static_cast<uint32_t>(b[o + 3]) << 24);
}

// What the game menu shows of the server: a world record caption and an enabled Ranking only with records.
void expectNoWorldRecordShown() {
    ASSERT_EQ(G::gameSt, Basic::GS_GAMENU);
    EXPECT_FALSE(G::btRank->enabled);
    EXPECT_LT(G::btRank->alpha, 1);
    EXPECT_LT(G::lblRank->alpha, 1);
    EXPECT_FALSE(G::txtWBest->isVisible());
    const bool caption = G::lblWBest->isVisible() && G::lblWBest->label &&
                         G::lblWBest->label->text().rfind(G::gStr[STR::WORLDBEST], 0) == 0;
    EXPECT_FALSE(caption) << G::lblWBest->label->text();
    EXPECT_EQ(G::wrCnt, (std::array<int32_t, 4>{0, 0, 0, 0}));
}

std::string dataDirFor(const char* what) {
    const fs::path d = fs::temp_directory_path() / ("vomble-faults-" + std::to_string(getpid()) + "-" + what);
    fs::remove_all(d);
    fs::create_directories(d);
    return d.string();
}

// ---- the record server -----------------------------------------------------------------------------

struct ServerCase {
    const char* name;
    // Starts whatever the game talks to and returns its base URL and CA file.
    std::function<std::pair<std::string, std::string>(std::unique_ptr<FakeServer>&,
                                                      std::unique_ptr<rectest::Server>&)>
        start;
};

FakeServer::Answer always(std::string bytes) {
    return {std::move(bytes)};
}
// Answers with these bytes once released.
auto fake(std::string bytes, const char* scheme = "http") {
    return [bytes, scheme](std::unique_ptr<FakeServer>& f, std::unique_ptr<rectest::Server>&) {
        f = std::make_unique<FakeServer>([bytes](const std::string&) {
            return FakeServer::Answer{bytes, true};
        });
        return std::make_pair(f->url(scheme), std::string());
    };
}

const ServerCase kServerCases[] = {
    {"refused",
     [](auto&, auto&) {
         return std::make_pair("http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/",
                               std::string());
     }},
    {"html error page with 200", fake(FakeServer::http(200, "<html><body>502 Bad Gateway</body></html>\n"))},
    {"empty body", fake(FakeServer::http(200, ""))},
    {"binary noise", fake(FakeServer::http(200, std::string("\x00\xff\n\x01,\x02\n\xfe;\xfd\n", 12)))},
    {"a count without its lines", fake(FakeServer::http(200, "ok\nd,2147483647\n"))},
    {"negative and huge counts",
     fake(FakeServer::http(200, "ok\nd,-5\nw,99999999999999999999\nm,+-1\na,0x10\n"))},
    {"one long line", fake(FakeServer::http(200, std::string(1 << 20, 'A')))},
    {"server error", fake(FakeServer::http(500, kRanking))},
    {"a reply that never ends",
     [](std::unique_ptr<FakeServer>& f, auto&) {
         f = std::make_unique<FakeServer>([](const std::string&) {
             FakeServer::Answer a{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + kRanking, true};
             a.endless = true;
             return a;
         });
         return std::make_pair(f->url(), std::string());
     }},
    {"not http at all", fake("SSH-2.0-OpenSSH_9.2\r\n")},
    {"cut short",
     fake("HTTP/1.1 200 OK\r\nContent-Length: 500\r\nConnection: close\r\n\r\nok\nd,1\n55,Zed;1\n")},
    {"tls to a plain server", fake(FakeServer::http(200, kRanking), "https")},
    {"tls with an untrusted certificate",
     [](auto&, std::unique_ptr<rectest::Server>& s) {
         s = std::make_unique<rectest::Server>(true);
         return std::make_pair(s->baseUrl(), std::string());  // its self-signed certificate is not the CA
     }},
};

TEST(ClientFaults, AFaultyRecordServerNeitherStallsNorShowsRecords) {
    for (const ServerCase& c : kServerCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FakeServer> fakeServer;
        std::unique_ptr<rectest::Server> realServer;
        const auto [url, ca] = c.start(fakeServer, realServer);
        if (realServer) {
            ASSERT_GT(realServer->port(), 0) << realServer->errors();
        }
        const std::string dir = dataDirFor("server");
        {
            AppRun app(dir);
            app.frames(2);
            useClient(url, ca);
            G::gameData.uid = 4321;
            playRound(app, 21);  // saved, then offered to the server
            if (::testing::Test::HasFatalFailure()) return;
            app.tap(G::btBack->x, G::btBack->y);  // the game menu asks for the rankings
            ASSERT_EQ(G::gameSt, Basic::GS_GAMENU);
            if (fakeServer) expectFramesGoOnWhileHeld(app, *fakeServer, 20);
            const int frames = framesUntil(app, quiet, 5000, 8);
            EXPECT_TRUE(quiet()) << "requests still open after " << frames << " frames";
            if (fakeServer) {
                EXPECT_GE(fakeServer->requests(), 2);  // both the score and the question reached it
            }
            expectNoWorldRecordShown();
            EXPECT_EQ(G::txtPBest->label->text(), "21");
            EXPECT_EQ(bestIn(bytesOf(fs::path(dir) / "game.dat"), kGame), 21);
            // And the game plays on.
            app.play();
            EXPECT_EQ(G::gameSt, Basic::GS_GAME);
            EXPECT_EQ(G::gameOver, 0);
            app.frames(10);
            EXPECT_EQ(G::gameOver, 0);
        }
        fs::remove_all(dir);
    }
}

TEST(ClientFaults, AServerThatStopsAnsweringLeavesNoOldRecordOnTheMenu) {
    FakeServer server([](const std::string&) { return always(FakeServer::http(200, kRanking)); });
    AppRun app;
    app.frames(2);
    useClient(server.url());
    app.enterGameMenu(kGame);
    framesUntil(app, quiet, 2000, 5);
    ASSERT_TRUE(G::btRank->enabled) << "the server's answer shows first";
    ASSERT_EQ(G::txtWBest->label->text(), "55");

    server.close();  // down from now on
    app.tap(G::btBack->x, G::btBack->y);
    ASSERT_EQ(G::gameSt, Basic::GS_MENU);
    app.enterGameMenu(kGame);
    framesUntil(app, quiet, 2000, 5);
    EXPECT_TRUE(quiet());
    expectNoWorldRecordShown();
}

// A ranking that is held back while the game plays on: frames keep coming, nothing is shown, and the
// ranking shows once it comes. A score offered meanwhile is never answered; the app ends with it open.
TEST(ClientFaults, ASlowServerDoesNotHoldUpFrames) {
    FakeServer server([](const std::string& line) {
        if (line.find("getrec") != std::string::npos)
            return FakeServer::Answer{FakeServer::http(200, kRanking), true};
        return FakeServer::Answer{FakeServer::http(200, "ok\n"), false, true};
    });
    AppRun app;
    app.frames(2);
    useClient(server.url());
    app.enterGameMenu(kGame);
    G::gameData.uid = 77;
    Basic::sendRecord(kGame, 9);

    // A client that waited for its answer inside a frame would not get through these before the hold.
    EXPECT_EQ(framesUntil(
                  app, [] { return false; }, 200, 60),
              200);
    EXPECT_EQ(server.answered(), 0) << "the frames waited for the server";
    EXPECT_EQ(G::wrCnt[0], 0);
    EXPECT_FALSE(G::btRank->enabled);

    // The late, true answer is shown once it has been handled.
    server.release();
    framesUntil(
        app, [] { return G::wrCnt[0] > 0; }, 5000, 15);
    app.frames(2);
    EXPECT_TRUE(G::btRank->enabled);
    EXPECT_EQ(G::txtWBest->label->text(), "55");
    EXPECT_EQ(engine::httpInFlight(), 1);  // the score is still waiting for its answer
}

// ---- the data directory ------------------------------------------------------------------------------

// A data directory that refuses writes for the time of one run, in a way that holds for root as well.
struct DirFault {
    const char* name;
    std::function<bool(const std::string& dir)> on;  // false: this machine cannot make the fault
    std::function<void(const std::string& dir)> off;
};

rlim_t g_savedSoft = RLIM_INFINITY;

bool setImmutable(const std::string& dir, bool on) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

const DirFault kDirFaults[] = {
    // A full disk: no file may grow past a few bytes (the signal that would stop the process is ignored).
    {"full",
     [](const std::string&) {
         std::signal(SIGXFSZ, SIG_IGN);
         rlimit l{};
         getrlimit(RLIMIT_FSIZE, &l);
         g_savedSoft = l.rlim_cur;
         l.rlim_cur = 100;
         return setrlimit(RLIMIT_FSIZE, &l) == 0;
     },
     [](const std::string&) {
         rlimit l{};
         getrlimit(RLIMIT_FSIZE, &l);
         l.rlim_cur = g_savedSoft;
         setrlimit(RLIMIT_FSIZE, &l);
     }},
    // Nothing can be created or renamed in an immutable directory, not even by root.
    {"read-only", [](const std::string& dir) { return setImmutable(dir, true); },
     [](const std::string& dir) { setImmutable(dir, false); }},
};

TEST(ClientFaults, ADataDirectoryThatCannotBeWrittenKeepsTheEarlierBests) {
    for (const DirFault& fault : kDirFaults) {
        SCOPED_TRACE(fault.name);
        const std::string dir = dataDirFor("dir");
        const fs::path file = fs::path(dir) / "game.dat";
        {
            AppRun app(dir);
            app.frames(2);
            playRound(app, 21);
            app.frames(2);
        }
        const auto saved = bytesOf(file);
        ASSERT_EQ(bestIn(saved, kGame), 21);

        if (!fault.on(dir)) {
            fault.off(dir);
            ADD_FAILURE() << "cannot make the fault on this machine";
            continue;
        }
        {
            AppRun app(dir);
            app.frames(2);
            EXPECT_EQ(G::gameData.pbest[kGame], 21);
            playRound(app, 34);  // a new best that cannot be written
            // The save that fails is written beside the frames: the game over goes on to Play.
            framesUntil(
                app, [] { return G::btPlay->isVisible(); }, 200, 5);
            EXPECT_TRUE(G::btPlay->isVisible());
            app.play();  // the game plays on
            EXPECT_EQ(G::gameSt, Basic::GS_GAME);
            EXPECT_EQ(G::gameOver, 0);
            G::score = 3;
            Game::doGameOver();
            app.frames(5);
        }
        fault.off(dir);
        EXPECT_EQ(bytesOf(file), saved) << "the earlier file is untouched";
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
            << "no temporary left";
        {
            // What the next start shows is what was really saved.
            AppRun app(dir);
            app.frames(2);
            app.enterGameMenu(kGame);
            EXPECT_EQ(G::gameData.pbest[kGame], 21);
            EXPECT_EQ(G::txtPBest->label->text(), "21");
        }
        fs::remove_all(dir);
    }
}

}  // namespace
