// The record client against the real record server on loopback (plain and TLS), and the exact form it
// puts on the wire, seen by a small capturing listener.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "services/RecordClientServer.h"
#include "services/UnsentScores.h"
#include "support/AppFixture.h"
#include "support/Loopback.h"

namespace {

using rectest::configureClient;
using rectest::Server;
using rectest::settle;

// Drives Basic::sendRecord, askRecords and resendRecords and reads the outcome from GlobalVar: the
// wr tables hold the ranking received, recSent and recTime the throttling state. Calls only start
// transfers; settle() then runs the HTTP and task passes until the replies are handled, so results
// are checked after it. A test first starts a Server or a Capture and then passes its address to
// configureClient, which also installs the access codes. Without that step the settings are empty
// and the client has no codes.
class RecordClientTest : public AppFixture {
  protected:
    void SetUp() override {
        AppSettings::get() = AppSettings{};
        AppFixture::SetUp();
        GlobalVar::gameData.uid = 1234567;
        GlobalVar::_timeS = 10;
    }
    static void setNick(const std::string& s) {
        // Clearing the whole array first keeps the tail of a longer earlier nickname from
        // surviving behind a shorter one. The limit of 32 counts bytes, not characters.
        GlobalVar::gameData.nick.fill(0);
        std::memcpy(GlobalVar::gameData.nick.data(), s.data(), std::min<size_t>(s.size(), 32));
    }
    // The all-time list of game g as the server returns it, through the client.
    static void askAndSettle(int32_t g) {
        // The chosen game must match the game asked for, because a ranking that arrives while
        // another game is chosen is dropped.
        GlobalVar::gameN = g;
        Basic::askRecords(g);
        // A failed assertion here leaves only this helper; the calling test goes on to its own
        // checks.
        ASSERT_TRUE(settle());
    }
};

// ---- against the real server -----------------------------------------------------------------------

TEST_F(RecordClientTest, AGameOverScoreIsTheNextRecord) {
    Server server(false);
    ASSERT_GT(server.port(), 0) << server.errors();
    configureClient(server.baseUrl(), "");
    GlobalVar::gameN = 4;
    Basic::sendRecord(4, 37);
    ASSERT_TRUE(settle());
    askAndSettle(4);
    // One new score counts in all four periods, which follow the order d, w, m, a of the reply.
    // The nickname is empty, so the name is built from the last five digits of uid 1234567.
    for (int p = 0; p < 4; ++p) {
        ASSERT_EQ(GlobalVar::wrCnt[p], 1) << "period " << p << "\n" << server.errors();
        EXPECT_EQ(GlobalVar::wrScore[p][0], 37);
        EXPECT_EQ(GlobalVar::wrName[p][0], "User34567");
        EXPECT_EQ(GlobalVar::wrDev[p][0], 0);
    }
}

TEST_F(RecordClientTest, OverTlsTheTestCertificateIsVerifiedAgainstTheExtraCa) {
    Server server(true);
    ASSERT_GT(server.port(), 0) << server.errors();
    ASSERT_FALSE(server.caFile().empty());

    // Without the extra CA the certificate is refused: nothing is stored, nothing parsed.
    configureClient(server.baseUrl(), "");
    GlobalVar::gameN = 2;
    Basic::sendRecord(2, 15);
    ASSERT_TRUE(settle());
    // The nines make the check meaningful: zeros afterwards show that asking cleared the tables,
    // not that they were empty all along.
    GlobalVar::wrCnt = {9, 9, 9, 9};
    askAndSettle(2);
    EXPECT_EQ(GlobalVar::wrCnt, (std::array<int32_t, 4>{0, 0, 0, 0}));

    configureClient(server.baseUrl(), server.caFile());
    askAndSettle(2);
    EXPECT_EQ(GlobalVar::wrCnt, (std::array<int32_t, 4>{0, 0, 0, 0})) << "the refused send stored nothing";
    // The refused send at second 10 still opened a window up to 90010. Inside it a second 15 would
    // be held back as no better than the first, so the clock moves to the first second after it.
    GlobalVar::_timeS = 90011;  // past the window of the lost send
    Basic::sendRecord(2, 15);
    ASSERT_TRUE(settle());
    askAndSettle(2);
    EXPECT_EQ(GlobalVar::wrCnt, (std::array<int32_t, 4>{1, 1, 1, 1})) << server.errors();
    EXPECT_EQ(GlobalVar::wrScore[3][0], 15);
}

TEST_F(RecordClientTest, ThrottlingSendsOnlyBetterScoresWithinTheWindow) {
    Server server(false);
    ASSERT_GT(server.port(), 0) << server.errors();
    configureClient(server.baseUrl(), "");
    GlobalVar::_timeS = 0;
    // A score goes out if it beats recSent or if the clock is past recTime, which each send sets
    // to its own time plus 90000. The 51 sent at second 6 sets recTime to 90006; at 90006 the
    // clock is not yet past it, so 10 is held back, and at 90007 it goes.
    const struct {
        int32_t timeS, val;
        bool sent;
    } steps[] = {
        {0, 0, false},  // nothing sent yet, but a 0 is not above 0 within the first second
        {1, 0, true},      {2, 0, false}, {3, 50, true},      {4, 40, false},
        {5, 50, false},    {6, 51, true}, {90006, 10, false},  // the window is 90000 s of the app clock
        {90007, 10, true},                                     // then any score goes again
    };
    for (const auto& s : steps) {
        GlobalVar::_timeS = s.timeS;
        const int before = engine::httpInFlight();
        Basic::sendRecord(5, s.val);
        // The transfer is counted before any pass runs, so this sees whether sendRecord itself
        // started one.
        EXPECT_EQ(engine::httpInFlight() - before, s.sent ? 1 : 0) << "t " << s.timeS << " val " << s.val;
        if (s.sent) {
            EXPECT_EQ(GlobalVar::recSent[5], s.val);
            EXPECT_EQ(GlobalVar::recTime[5], s.timeS + 90000);
        }
        ASSERT_TRUE(settle());
    }
    askAndSettle(5);
    ASSERT_EQ(GlobalVar::wrCnt[3], 1);
    // The last score sent was 10, yet the list shows 51: the server ranks the player's best.
    EXPECT_EQ(GlobalVar::wrScore[3][0], 51);
}

TEST_F(RecordClientTest, NicknamesAndGeneratedNamesArriveWhole) {
    Server server(false);
    ASSERT_GT(server.port(), 0) << server.errors();
    configureClient(server.baseUrl(), "");
    // Generated names take the uid modulo 100000, padded to five digits, so 300000 becomes
    // User00000. The last nickname holds form separators, a literal %20 and UTF-8 letters; it
    // comes back unchanged only if it is escaped once and unescaped once.
    const struct {
        uint64_t uid;
        std::string nick, shown;
    } players[] = {
        {1234567, "", "User34567"},
        {5, "", "User00005"},
        {300000, "", "User00000"},
        {42, "A&b=c+d%20 \xC3\xA9t\xC3\xA9", "A&b=c+d%20 \xC3\xA9t\xC3\xA9"},
    };
    int32_t val = 10;
    for (const auto& pl : players) {
        GlobalVar::gameData.uid = pl.uid;
        setNick(pl.nick);
        Basic::sendRecord(7, val);  // each higher than the last, so none is throttled
        val += 10;
        ASSERT_TRUE(settle());
    }
    askAndSettle(7);
    ASSERT_EQ(GlobalVar::wrCnt[3], 4) << server.errors();
    // The list runs from the highest score down while the players were sent in rising order, so
    // row 0 is players[3] with 40 and row 3 is players[0] with 10.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(GlobalVar::wrName[3][i], players[3 - i].shown);
        EXPECT_EQ(GlobalVar::wrScore[3][i], 10 * (4 - i));
    }
}

TEST_F(RecordClientTest, ARankingForAnotherGameIsDropped) {
    Server server(false);
    ASSERT_GT(server.port(), 0) << server.errors();
    configureClient(server.baseUrl(), "");
    Basic::sendRecord(4, 20);
    Basic::sendRecord(10, 30);
    ASSERT_TRUE(settle());

    const struct {
        int32_t asked, chosenAtReply;
        int32_t expectCount;
    } cases[] = {
        {4, 6, 0},   // the player moved to another game
        {4, 0, 0},   // back on the main menu
        {10, 1, 0},  // "GetRec10" names game 10, not game 1
        {4, 4, 1},
    };
    // The accepted case comes last so that the score check after the loop reads its list. A
    // dropped reply leaves a count of 0, as asking has already cleared the tables.
    for (const auto& c : cases) {
        GlobalVar::gameN = c.asked;
        Basic::askRecords(c.asked);
        // The choice changes after the request has started and before any pass can handle its
        // reply.
        GlobalVar::gameN = c.chosenAtReply;
        ASSERT_TRUE(settle());
        EXPECT_EQ(GlobalVar::wrCnt[3], c.expectCount)
            << "asked " << c.asked << ", chosen " << c.chosenAtReply;
    }
    EXPECT_EQ(GlobalVar::wrScore[3][0], 20);
}

TEST_F(RecordClientTest, AGameWithoutCodesSendsAndAsksNothing) {
    // No --records-config: every code is empty.
    GlobalVar::gameN = 4;
    // Asking must clear an old ranking even when no request can be made, so the tables start out
    // filled.
    GlobalVar::wrCnt = {3, 3, 3, 3};
    Basic::sendRecord(4, 99);
    Basic::askRecords(4);
    EXPECT_EQ(engine::httpInFlight(), 0);
    // A send that never starts must not count as sent, or it would throttle later scores.
    EXPECT_EQ(GlobalVar::recSent[4], 0);
    EXPECT_EQ(GlobalVar::wrCnt, (std::array<int32_t, 4>{0, 0, 0, 0}));
    // Valid games are 1 to 10; 0 and 11 are the nearest numbers outside, and none of these may
    // start a transfer.
    for (int32_t codn : {-1, 0, 11, 300}) {
        Basic::sendRecord(codn, 5);
        Basic::askRecords(codn);
    }
    EXPECT_EQ(engine::httpInFlight(), 0);
}

TEST_F(RecordClientTest, TheLogSaysOnceWhyARecordServerIsNotUsed) {
    std::vector<std::string> lines;
    engine::setLogSink([&](const std::string& l) { lines.push_back(l); });
    // No codes at all: one line for the whole run, naming the missing file.
    for (int round = 0; round < 3; ++round) {
        GlobalVar::gameN = 4;
        Basic::askRecords(4);
        Basic::sendRecord(4, 10 + round);
        Basic::askRecords(6);
    }
    // Nine calls for two different games have been made by now, and together they may log one
    // line.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("no access codes"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("--records-config"), std::string::npos) << lines[0];
    // A codes file without game 7: one line for that game, none for the others.
    configureClient("http://127.0.0.1:9/", "");
    // configureClient filled both copies of the codes, so game 7 is removed from both GlobalVar
    // and the settings.
    GlobalVar::codRecR[7].clear();
    GlobalVar::codRecW[7].clear();
    AppSettings::get().readCodes[7].clear();
    AppSettings::get().writeCodes[7].clear();
    for (int round = 0; round < 2; ++round) {
        Basic::askRecords(7);
        Basic::sendRecord(7, 50 + round);
    }
    engine::setLogSink(nullptr);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("game 7"), std::string::npos) << lines[1];
    EXPECT_EQ(engine::httpInFlight(), 0);
}

TEST_F(RecordClientTest, NoServerIsSilent) {
    configureClient("http://127.0.0.1:9/", "");  // the discard port: nothing listens on loopback
    GlobalVar::gameN = 3;
    Basic::sendRecord(3, 8);
    Basic::askRecords(3);
    ASSERT_TRUE(settle());
    EXPECT_EQ(GlobalVar::wrCnt, (std::array<int32_t, 4>{0, 0, 0, 0}));
    // recSent is set although the send failed, so sendRecord would hold back another 8 within the
    // window. The copy kept in UnsentScores is what allows that score to be offered again.
    EXPECT_EQ(GlobalVar::recSent[3], 8);
    const UnsentScore* kept = UnsentScores::find(3);
    ASSERT_NE(kept, nullptr) << "a failed send is kept to be offered again";
    EXPECT_EQ(kept->val, 8);
    EXPECT_EQ(kept->uid, 1234567u);
}

// ---- the form on the wire ----------------------------------------------------------------------------

// Accepts connections on loopback and answers each request with a fixed status and body, keeping the
// request line and body of each.
class Capture {
  public:
    Capture(int status, std::string body) : status_(status), body_(std::move(body)) {
        fd_ = listenOnLoopback(8, port_);
        // Without a listening socket no thread starts, and requests() stays empty.
        if (fd_ < 0) return;
        thread_ = std::thread([this] { serve(); });
    }
    ~Capture() {
        // The flag is set before the socket is shut down, so the loop ends whether the thread is
        // between connections or blocked in accept. The join must come before the members that
        // serve() uses are destroyed.
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        if (thread_.joinable()) thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    std::vector<std::pair<std::string, std::string>> requests() {
        // The serving thread may be appending at this moment, so callers get a copy made under the
        // lock.
        std::lock_guard<std::mutex> lock(mu_);
        return requests_;
    }

  private:
    // Connections are handled one after another with one request each; a second client waits in
    // the listen backlog until the first is answered.
    void serve() {
        while (!stop_) {
            const int c = accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::string in;
            char buf[4096];
            size_t headEnd = std::string::npos, need = 0;
            // A request may arrive in several pieces. Reading goes on until the blank line that
            // ends the head has been seen and the body length it announces has arrived, or until
            // the peer closes.
            while (true) {
                const ssize_t n = recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                in.append(buf, static_cast<size_t>(n));
                if (headEnd == std::string::npos && (headEnd = in.find("\r\n\r\n")) != std::string::npos) {
                    // The header name is matched in exactly this spelling, and 16 is its length
                    // with the colon and space. Without the header the body counts as empty.
                    const auto cl = in.find("Content-Length: ");
                    need = cl == std::string::npos ? 0 : std::stoul(in.substr(cl + 16));
                }
                if (headEnd != std::string::npos && in.size() >= headEnd + 4 + need) break;
            }
            // The request is stored before the reply goes out, so a test that has settled on the
            // reply finds it in requests(). A connection that ends before a complete head is not
            // recorded.
            if (headEnd != std::string::npos) {
                std::lock_guard<std::mutex> lock(mu_);
                requests_.emplace_back(in.substr(0, in.find("\r\n")), in.substr(headEnd + 4, need));
            }
            // Connection: close tells the client not to reuse a connection on which serve() reads
            // just one request.
            const std::string reply =
                "HTTP/1.1 " + std::to_string(status_) +
                " X\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
                std::to_string(body_.size()) + "\r\n\r\n" + body_;
            // With MSG_NOSIGNAL a client that has already gone causes an error return here instead
            // of a SIGPIPE that would end the test process.
            send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            close(c);
        }
    }

    int status_;
    std::string body_;
    int fd_ = -1, port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // Guards requests_ only; status_ and body_ are set before the thread starts and do not change
    // afterwards.
    std::mutex mu_;
    std::vector<std::pair<std::string, std::string>> requests_;
};

TEST_F(RecordClientTest, TheFormsCarryTheirFieldsInOrderWithAdjustedCodes) {
    // The same body answers both requests. It lists one row for the day and none for the other
    // periods, which gives the counts 1, 0, 0, 0 below.
    Capture capture(200, "ok\nd,1\n5,Zed;1\nw,0\nm,0\na,0\n");
    configureClient(capture.url(), "");
    setNick("A&B=C");
    GlobalVar::gameN = 4;
    Basic::sendRecord(4, 37);
    Basic::askRecords(4);
    ASSERT_TRUE(settle());
    auto reqs = capture.requests();
    ASSERT_EQ(reqs.size(), 2u);
    std::sort(reqs.begin(), reqs.end());  // the two requests may arrive in either order
    // Stored "ReMx7Kp3Lq9Tb2Wv" / "WeHy4Nb8Cd6Fs1Jr": byte 12 one up, byte 5 one down.
    EXPECT_EQ(reqs[0].first, "POST /getrec.php HTTP/1.1");
    // Positions count from 0: byte 5 turns K into J and byte 12 turns b into c. In the write code
    // below, N becomes M and s becomes t.
    EXPECT_EQ(reqs[0].second, "cod=ReMx7Jp3Lq9Tc2Wv&qty=20&typ=dwma");
    EXPECT_EQ(reqs[1].first, "POST /setrec.php HTTP/1.1");
    // The text sent is "A&B=C;0". Its separators are percent-encoded, so the nickname cannot split
    // the form into extra fields.
    EXPECT_EQ(reqs[1].second, "cod=WeHy4Mb8Cd6Ft1Jr&uid=1234567&val=37&txt=A%26B%3DC%3B0");
    EXPECT_EQ(GlobalVar::wrCnt, (std::array<int32_t, 4>{1, 0, 0, 0}));
    EXPECT_EQ(GlobalVar::wrName[0][0], "Zed");
}

TEST_F(RecordClientTest, AScoreKeptWithItsRoundsRecordSendsItAsTheLastField) {
    // The record travels as base64url without padding. The bytes fb ff 01 split into the six-bit
    // values 62, 63, 60 and 1, written "-_8B", which covers both characters that differ from plain
    // base64; the four bytes of "foob" would otherwise end in "==".
    const struct {
        std::vector<uint8_t> round;
        std::string tail;  // what follows txt
    } cases[] = {
        {{}, ""},  // a score without a record keeps the four fields of old
        {{0xfb, 0xff, 0x01}, "&round=-_8B"},
        {{'f', 'o', 'o', 'b'}, "&round=Zm9vYg"},
    };
    for (const auto& c : cases) {
        Capture capture(200, "ok\n");
        configureClient(capture.url(), "");
        // Each case starts with no kept scores, so resendRecords has exactly one to send.
        UnsentScores::reset();
        UnsentScores::offer({4, 37, 1234567, c.round});
        Basic::resendRecords();
        ASSERT_TRUE(settle());
        const auto reqs = capture.requests();
        ASSERT_EQ(reqs.size(), 1u);
        EXPECT_EQ(reqs[0].second, "cod=WeHy4Mb8Cd6Ft1Jr&uid=1234567&val=37&txt=User34567%3B0" + c.tail);
        EXPECT_EQ(UnsentScores::find(4), nullptr) << "taken";
    }
}

TEST_F(RecordClientTest, AServerErrorLeavesTheTablesEmpty) {
    // The body is a valid ranking, so only the status 500 can be the reason that the tables stay
    // empty.
    Capture capture(500, "ok\nd,1\n5,Zed;1\nw,0\nm,0\na,0\n");
    configureClient(capture.url(), "");
    GlobalVar::gameN = 4;
    Basic::askRecords(4);
    ASSERT_TRUE(settle());
    EXPECT_EQ(capture.requests().size(), 1u);
    EXPECT_EQ(GlobalVar::wrCnt, (std::array<int32_t, 4>{0, 0, 0, 0}));
}

TEST_F(RecordClientTest, TheReplyIsHandledInALaterFramePass) {
    Capture capture(200, "ok\nd,1\n5,Zed;1\nw,0\nm,0\na,0\n");
    configureClient(capture.url(), "");
    GlobalVar::gameN = 4;
    Basic::askRecords(4);
    // Unlike settle(), this loop runs the HTTP pass alone. The transfer can finish, but the work
    // it queued waits for runTasks, so the count stays 0 until then.
    for (int i = 0; i < 2500 && engine::httpInFlight() > 0; ++i) {
        engine::pollHttp();
        if (engine::httpInFlight() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(engine::httpInFlight(), 0);
    EXPECT_EQ(GlobalVar::wrCnt[0], 0) << "parsed inside the HTTP poll";
    engine::runTasks();
    EXPECT_EQ(GlobalVar::wrCnt[0], 1);
}

}  // namespace
