// Two record server processes on one PostgreSQL, eight writers through both at once. Halfway, one server
// is killed with SIGKILL; its writers send what got no answer to the other, as a client would. In the end
// every player's best is the highest score that was answered 200, and the survivor never failed a request.
#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "pg_cluster.h"
#include "server/child.h"
#include "server/harness.h"

namespace rtest {
namespace {

using namespace std::chrono_literals;

// Requests go out over HTTP to both processes; the outcome is then checked twice, in the tables
// and in the survivor's own ranking.
TEST(TwoServers, EightWritersKillNineOfOneServerLosesNothingAndTheOtherKeepsServing) {
    const std::string uri = PgCluster::shared().fresh_database();
    TempDir dir;
    // The temporary stream is closed at the end of this statement, so the codes are on disk before
    // either server starts.
    std::ofstream(dir.file("codes")) << codes_text();
    const std::vector<std::string> args = {
        "--listen", "127.0.0.1:0", "--db", uri,         "--codes", dir.file("codes"),    "--rate-addr",
        "0",        "--rate-uid",  "0",    "--threads", "16",      "--accept-unverified"};
    Child a(args), b(args);
    // The index is used throughout: 0 is the server that gets killed, 1 the survivor.
    const int port[2] = {a.port(), b.port()};
    ASSERT_GT(port[0], 0);
    ASSERT_GT(port[1], 0);

    // 8 * 60 = 480 scores in all, so the kill comes at the 240th answer.
    constexpr int kWriters = 8, kEach = 60, kPlayers = 16, kKillAfter = kWriters * kEach / 2;
    std::atomic<int> answered{0};
    std::atomic<bool> a_dead{false};
    std::atomic<int> survivor_failures{0};
    std::mutex mu;
    std::map<std::uint64_t, std::int64_t> highest_ok;  // uid -> highest score answered 200
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            // A fixed seed per writer repeats its players and scores in every run; only the
            // interleaving of the threads varies.
            std::mt19937 rng(static_cast<unsigned>(w) + 1);
            httplib::Client clients[2] = {httplib::Client("127.0.0.1", port[0]),
                                          httplib::Client("127.0.0.1", port[1])};
            for (auto& c : clients) {
                // With these limits a request caught by the kill ends without a reply instead of
                // hanging its writer.
                c.set_connection_timeout(5);
                c.set_read_timeout(5);
            }
            auto send = [&](int to, std::uint64_t uid, std::int64_t val) {
                auto r =
                    clients[to].Post("/setrec.php", httplib::Params{{"cod", sent(write_code(1))},
                                                                    {"uid", std::to_string(uid)},
                                                                    {"val", std::to_string(val)},
                                                                    {"txt", "W" + std::to_string(w) + ";0"}});
                return r ? r->status : -1;
            };
            for (int i = 0; i < kEach; ++i) {
                const std::uint64_t uid = 1 + rng() % kPlayers;
                // Tens from 0 to 240 plus w + 1 give 1 to 248, and the last digit names the
                // writer: 137 can only come from w = 6. Two writers never send the same value.
                const std::int64_t val =
                    static_cast<std::int64_t>(rng() % 25) * 10 + w + 1;  // game 1 ends at 256
                // A writer may read a_dead just before the kill and still pick server 0; the
                // resend below covers that.
                const int to = a_dead ? 1 : (w + i) % 2;
                int status = send(to, uid, val);
                // Sending again is harmless even if the first server stored the score before
                // dying: an equal score leaves the best as it is.
                if (status != 200 && to == 0) status = send(1, uid, val);  // a client tries again elsewhere
                // By now the status is the survivor's, whether it was asked first or second.
                if (status != 200) {
                    ++survivor_failures;
                    continue;
                }
                {
                    std::lock_guard l(mu);
                    highest_ok[uid] = std::max(highest_ok[uid], val);
                }
                // The atomic increment hands each value to one thread, so exactly one writer sends
                // the signal.
                if (++answered == kKillAfter) {
                    a.signal(SIGKILL);
                    a_dead = true;
                }
            }
        });
    }
    for (auto& t : writers) t.join();
    EXPECT_EQ(a.wait(), 128 + SIGKILL);
    EXPECT_EQ(survivor_failures, 0);
    EXPECT_EQ(answered, kWriters * kEach);

    std::map<std::uint64_t, std::int64_t> stored;
    PGconn* c = PQconnectdb(uri.c_str());
    // Each player has one row per period. The database started empty and the scores fall in the
    // same periods, so the highest and lowest must agree.
    PGresult* r = PQexec(c, "SELECT uid, max(val), min(val) FROM best WHERE game = 1 GROUP BY uid");
    ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQerrorMessage(c);
    for (int i = 0; i < PQntuples(r); ++i) {
        EXPECT_STREQ(PQgetvalue(r, i, 1), PQgetvalue(r, i, 2))
            << "periods disagree for uid " << PQgetvalue(r, i, 0);
        stored[std::stoull(PQgetvalue(r, i, 0))] = std::stoll(PQgetvalue(r, i, 1));
    }
    PQclear(r);
    PQfinish(c);
    // Comparing whole maps also catches a player missing from the table or one nobody was answered
    // for.
    EXPECT_EQ(stored, highest_ok);

    // The survivor's ranking shows the same bests, best first.
    std::vector<std::int64_t> want;
    // Players with equal bests each keep an entry, as they do in the ranking.
    for (const auto& [uid, val] : highest_ok) want.push_back(val);
    std::sort(want.rbegin(), want.rend());
    httplib::Client survivor("127.0.0.1", port[1]);
    // A quantity of 100 exceeds the 16 possible players, so the list comes back whole.
    auto reply = survivor.Post("/getrec.php",
                               httplib::Params{{"cod", sent(read_code(1))}, {"qty", "100"}, {"typ", "a"}});
    ASSERT_TRUE(reply);
    std::vector<std::int64_t> shown;
    std::istringstream lines(reply->body);
    std::string line;
    std::getline(lines, line);
    // The second read overwrites the status line, leaving the header with the list's type and
    // count, such as "a,16".
    std::getline(lines, line);
    EXPECT_EQ(line, "a," + std::to_string(want.size()));
    while (std::getline(lines, line)) shown.push_back(std::stoll(line.substr(0, line.find(','))));
    EXPECT_EQ(shown, want);
    b.signal(SIGTERM);
    EXPECT_EQ(b.wait(), 0);
}

}  // namespace
}  // namespace rtest
