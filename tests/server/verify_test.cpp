// Scores checked by replaying their round: what each answer of the replay program makes of a score, and
// what one address flooding the replays costs the others. The replay program here is a small script that
// answers each record with the record's own text, or crashes, hangs or babbles on cue: the faults the
// real one must never cost the server.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "harness.h"
#include "rounds/round_record.h"
#include "server/replay_pool.h"

namespace rtest {
namespace {

std::string b64(const std::string& bytes) {
    return round_record::to_base64url(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

constexpr const char* kScript = R"sh(#!/bin/sh
while read n; do
  r=$(head -c "$n")
  case "$r" in
    crash) kill -9 $$ ;;
    hang) exec sleep 600 ;;
    twice) echo "ok 1 58 1 1"; echo "ok 1 57 1 1" ;;
    inherited) find /proc/$$/fd -mindepth 1 -fprintf "${0%/*}/descriptors" '%f %l\n'
      echo "refused malformed descriptors listed," \
      "$(env | grep -v '^PWD=' | grep -vc 'SAN_OPTIONS=') variables," \
      "nice $([ "$(cut -d' ' -f19 /proc/$$/stat)" -ge 10 ] && echo '>= 10'), oom $(cat /proc/$$/oom_score_adj)" ;;
    hog) x=$(head -c 300000000 /dev/zero | tr '\0' a); echo "ok 1 57 1 1" ;;
    spin) i=0; while [ $i -lt 20000 ]; do i=$((i+1)); done; echo "ok 1 10 100 2000" ;;
    *) printf '%s\n' "$r" ;;
  esac
done
)sh";

struct Worker {
    TempDir dir;
    std::string path = dir.file("replay");
    Worker() {
        std::ofstream(path) << kScript;
        chmod(path.c_str(), 0755);
    }
};

records::Settings replaying(const Worker& w) {
    records::Settings s = test_settings();
    s.accept_unverified = false;
    s.replay.worker = w.path;
    s.replay.workers = 2;
    s.replay.timeout_ms = 1500;
    s.replay.budget_ms_per_minute = 0;
    s.trusted_proxies = {"127.0.0.1"};  // X-Forwarded-For names the client, so one test has many
    return s;
}

struct Reply {
    int status = -1;
    std::string body, retry_after;
};

Reply send_score(const Server& s, const std::string& from, int game, std::int64_t val,
                 const std::string* record, std::uint64_t uid = 7) {
    httplib::Params fields = {{"cod", sent(write_code(game))},
                              {"uid", std::to_string(uid)},
                              {"val", std::to_string(val)},
                              {"txt", "Ann;2"}};
    if (record) fields.emplace("round", b64(*record));
    auto r = s.client()->Post("/setrec.php", httplib::Headers{{"X-Forwarded-For", from}}, fields);
    if (!r) return {};
    return {r->status, r->body, r->get_header_value("Retry-After")};
}

Reply with_record(const Server& s, const std::string& record, std::int64_t val = 57,
                  const std::string& from = "10.0.0.1") {
    return send_score(s, from, 1, val, &record);
}

TEST(ReplayLine, OnlyTheTwoAnswersOfTheReplayProgramAreRead) {
    using Kind = records::ReplayOutcome::Kind;
    const struct {
        const char* line;
        Kind kind;
        std::int64_t score;
        const char* reason;
    } cases[] = {
        {"ok 3 120 3000 60000", Kind::replayed, 120, ""},
        {"refused too-long the round lasts 4000 s", Kind::refused, 0, "too-long"},
        {"refused version", Kind::refused, 0, "version"},
        {"refused tired of it", Kind::failed, 0, "unreadable"},  // not one of the three reasons
        {"ok 3 120 3000", Kind::failed, 0, "unreadable"},
        {"ok 3 120 3000 60000 more", Kind::failed, 0, "unreadable"},
        {"ok 3 -120 3000 60000", Kind::failed, 0, "unreadable"},
        {"ok 3 99999999999999999999 1 1", Kind::failed, 0, "unreadable"},
        {"", Kind::failed, 0, "unreadable"},
    };
    for (const auto& c : cases) {
        const records::ReplayOutcome o = records::parse_replay_line(c.line);
        EXPECT_EQ(o.kind, c.kind) << c.line;
        EXPECT_EQ(o.score, c.score) << c.line;
        EXPECT_EQ(o.reason, c.reason) << c.line;
    }
}

// Every answer of the replay program, and every way it can fail, for a score of 57 in game 1. Faults cost
// that one score and a fresh worker: the good round after each is verified.
TEST(Verify, OnlyAReplayThatReproducesGameAndScoreIsStoredAndEveryOtherAnswerSaysWhy) {
    Worker w;
    records::Settings settings = replaying(w);
    settings.replay.timeout_ms = 1000;
    Server s(settings);
    const struct {
        const char* record;
        int status;
        const char* says;
    } cases[] = {
        {"ok 1 58 3000 60000", 422, "round refused (score-differs): the replay scores 58, not 57"},
        {"ok 2 57 3000 60000", 422, "round refused (wrong-game)"},
        {"refused malformed the frames end early", 400, "round refused (malformed): the frames end early"},
        {"refused version rules 9", 422, "round refused (version)"},
        {"refused too-long 5000 s", 422, "round refused (too-long)"},
        {"refused score-differs the round ends before its score", 422,
         "round refused (score-differs): the round ends before its score"},
        {"crash", 422, "round refused (unplayable)"},
        {"hang", 422, "round refused (too-long)"},
        // unplayable when both lines come in one read, else the first is the answer; never the second
        {"twice", 422, "round refused ("},
        {"nonsense", 422, "round refused (unplayable)"},
    };
    for (const auto& c : cases) {
        const std::string record = c.record;
        const Reply r = send_score(s, "10.0.0.1", 1, 57, &record, 9);
        EXPECT_EQ(r.status, c.status) << c.record << ": " << r.body;
        EXPECT_NE(r.body.find(c.says), std::string::npos) << c.record << ": " << r.body;
        EXPECT_EQ(s.db_int("SELECT count(*) FROM player WHERE uid = 9"), 0) << c.record << ": stored";
        EXPECT_EQ(with_record(s, "ok 1 12 100 2000", 12, "10.0.0.2").status, 200) << "after " << c.record;
    }
    EXPECT_EQ(s.getrec(1, 20, "a"), "ok\na,1\n12,Ann;2\n");

    // Without a record, or with one that is no base64url, nothing is replayed.
    EXPECT_EQ(send_score(s, "10.0.0.1", 1, 57, nullptr).status, 403);
    EXPECT_NE(send_score(s, "10.0.0.1", 1, 57, nullptr).body.find("a record of the round is required"),
              std::string::npos);
    EXPECT_EQ(
        s.post(
            "/setrec.php",
            {{"cod", sent(write_code(1))}, {"uid", "7"}, {"val", "57"}, {"txt", "Ann;2"}, {"round", "a+b/"}}),
        400);
    const records::ReplayCounts n = s.records().replays()->counts();
    EXPECT_EQ(n.crashed, 1u);
    EXPECT_EQ(n.timed_out, 1u);
    EXPECT_GE(n.unreadable, 1u);  // nonsense, and twice when its lines come together
    const std::string metrics = s.records().metrics().render();
    // Each case is followed by one round that verifies.
    const std::string verified =
        "vomble_replays_total{outcome=\"verified\"} " + std::to_string(std::size(cases));
    for (const std::string& line : {verified, std::string("vomble_replays_total{outcome=\"wrong-game\"} 1"),
                                    std::string("vomble_replays_total{outcome=\"too-long\"} 2")})
        EXPECT_NE(metrics.find(line), std::string::npos) << line << "\n" << metrics;
}

// A replay that takes more memory than a worker may have ends that worker; the round is refused and the
// next one verified on a fresh worker. (Under AddressSanitizer the workers run without the limit.)
TEST(Verify, AReplayThatExhaustsItsMemoryCostsOneRefusal) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "no address-space limit under AddressSanitizer";
#endif
    Worker w;
    records::Settings settings = replaying(w);
    settings.replay.memory_mib = 16;
    // The worker dies within milliseconds of CPU, but runs niced: on a loaded machine that can take
    // longer than the usual deadline, which would refuse the round as too long instead.
    settings.replay.timeout_ms = 30000;
    Server s(settings);
    const Reply r = with_record(s, "hog");
    EXPECT_EQ(r.status, 422) << r.body;
    EXPECT_NE(r.body.find("round refused (unplayable)"), std::string::npos) << r.body;
    EXPECT_EQ(with_record(s, "ok 1 57 3000 60000").status, 200);
}

// A server told to stop answers the round being replayed at once (503, to be sent again) instead of at
// the replay's deadline, and the rounds waiting behind it alike.
TEST(Verify, StoppingAnswersTheRoundsUnderWayAndQueuedWith503) {
    Worker w;
    records::Settings settings = replaying(w);
    settings.replay.workers = 1;
    settings.replay.timeout_ms = 120000;
    Server s(settings);
    records::ReplayPool& pool = *s.records().replays();
    auto later = [&](const std::string& from) {
        return std::async(std::launch::async, [&s, from] { return with_record(s, "hang", 57, from); });
    };
    auto running = later("10.0.0.1");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (pool.busy() != 1 && std::chrono::steady_clock::now() < deadline) {
    }
    auto queued = later("10.0.0.2");
    while (pool.waiting() != 1 && std::chrono::steady_clock::now() < deadline) {
    }
    ASSERT_EQ(pool.waiting(), 1);
    s.stop();
    for (auto* f : {&running, &queued}) {
        const Reply r = f->get();
        EXPECT_EQ(r.status, 503) << r.body;
        EXPECT_NE(r.body.find("stopping"), std::string::npos) << r.body;
    }
}

// The worker has its own socket as standard input and output and nothing else of the server: no other
// socket, no database file, none of the server's environment; it yields the cores to the server and is
// the first the kernel ends when memory runs out. Standard error stays the server's, so that what a
// crashing worker says lands in the server's log.
TEST(Verify, TheWorkerInheritsNothingOfTheServer) {
    Worker w;
    setenv("VOMBLE_TEST_SECRET", "s3cr3t", 1);
    Server s(replaying(w));
    const Reply r = with_record(s, "inherited");
    unsetenv("VOMBLE_TEST_SECRET");
    EXPECT_EQ(r.body,
              "error: round refused (malformed): descriptors listed, 0 variables, nice >= 10, oom 1000\n");

    // Listed by the script's shell while nothing of its own is open but the script it reads.
    std::ifstream listed(w.dir.file("descriptors"));
    std::map<int, std::string> fds;
    for (std::string line; std::getline(listed, line);) {
        const std::size_t space = line.find(' ');
        ASSERT_NE(space, std::string::npos) << line;
        fds[std::stoi(line.substr(0, space))] = line.substr(space + 1);
    }
    std::string all;
    for (const auto& [fd, target] : fds) all += "\n  " + std::to_string(fd) + " -> " + target;
    const std::string server_stderr = std::filesystem::read_symlink("/proc/self/fd/2").string();
    EXPECT_EQ(fds.size(), 4u) << "the worker's descriptors:" << all;
    EXPECT_EQ(fds[0].rfind("socket:", 0), 0u) << all;
    EXPECT_EQ(fds[1], fds[0]) << all;
    EXPECT_EQ(fds[2], server_stderr) << all;
    for (const auto& [fd, target] : fds) {
        if (fd <= 2) continue;
        EXPECT_EQ(target, w.path) << "descriptor " << fd << " is the server's:" << all;
    }
}

// The record of a verified best is watched from the ranking page: /round/<id> gives the shown name, the
// game and the record, and says nothing of the player's uid.
TEST(Verify, AVerifiedBestIsWatchedFromTheRankingPageAndItsIdSaysNothingOfThePlayer) {
    Worker w;
    Server s(replaying(w));
    const std::string record = "ok 1 57 3000 60000";
    ASSERT_EQ(send_score(s, "10.0.0.1", 1, 57, &record, 123456789).status, 200);
    ASSERT_EQ(send_score(s, "10.0.0.1", 1, 12, nullptr, 8).status, 403);  // no unverified row to compare

    const auto page = s.client()->Get("/ranking/1?p=a");
    ASSERT_TRUE(page);
    const std::size_t at = page->body.find("href=\"/?watch=");
    ASSERT_NE(at, std::string::npos) << page->body;
    const std::string id = page->body.substr(at + 14, page->body.find('"', at + 14) - at - 14);
    EXPECT_EQ(id.size(), 22u);
    EXPECT_EQ(page->body.find("123456789"), std::string::npos) << "the page shows the uid";
    const auto round = s.client()->Get("/round/" + id);
    ASSERT_TRUE(round);
    EXPECT_EQ(round->status, 200);
    EXPECT_EQ(round->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(round->body, "Ann\n1\n" + b64(record) + "\n");
    EXPECT_EQ(round->body.find("123456789"), std::string::npos);
    for (const std::string& other : {std::string(22, 'A'), id.substr(1), "../" + id, std::string()})
        EXPECT_EQ(s.client()->Get("/round/" + other)->status, 404) << other;
}

TEST(Verify, WithAcceptUnverifiedAScoreWithoutARecordIsRankedWithoutAWatchLink) {
    Worker w;
    records::Settings settings = replaying(w);
    settings.accept_unverified = true;
    Server s(settings);
    EXPECT_EQ(send_score(s, "10.0.0.1", 1, 40, nullptr, 8).status, 200);
    EXPECT_EQ(with_record(s, "ok 1 58 3000 60000").status, 422);  // a record sent is checked all the same
    EXPECT_EQ(with_record(s, "ok 1 57 3000 60000").status, 200);
    const auto page = s.client()->Get("/ranking/1?p=a");
    ASSERT_TRUE(page);
    const std::size_t first = page->body.find("watch=");
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(page->body.find("watch=", first + 1), std::string::npos) << "the unverified row has a link";
    EXPECT_EQ(s.getrec(1, 20, "a"), "ok\na,2\n57,Ann;2\n40,Ann;2\n");
}

// Costly records from one address: refused once that address has used its replay time, while another
// address is verified and getrec answered; a minute later the address has budget again.
TEST(Verify, AFloodOfCostlyRecordsFromOneAddressIsRefusedAfterItsBudgetAndOthersAreServed) {
    Worker w;
    records::Settings settings = replaying(w);
    settings.replay.budget_ms_per_minute = 5;
    Server s(settings);
    Reply r;
    int accepted = 0;
    for (int i = 0; i < 100 && (r = with_record(s, "spin", 10)).status == 200; ++i) ++accepted;
    EXPECT_GE(accepted, 1);
    EXPECT_EQ(r.status, 429) << r.body;
    EXPECT_NE(r.body.find("too much replay time"), std::string::npos) << r.body;
    EXPECT_GE(std::stoi(r.retry_after), 1);

    EXPECT_EQ(with_record(s, "spin", 10, "10.0.0.2").status, 200);
    EXPECT_EQ(s.getrec(1, 20, "a"), "ok\na,1\n10,Ann;2\n");
    EXPECT_EQ(with_record(s, "spin", 10).status, 429);
    s.now += 60 * 60 * 1000;
    EXPECT_EQ(with_record(s, "spin", 10).status, 200);
}

// One address holds at most half the workers; the others find one free and getrec never waits for a
// replay. Past the queue's room a round is refused with 503 at once.
TEST(Verify, ReplaysThatHangHoldNeitherOtherAddressesNorGetrecAndTheQueueIsBounded) {
    Worker w;
    records::Settings settings = replaying(w);
    settings.replay.queue = 1;
    Server s(settings);
    auto later = [&](const std::string& record, const std::string& from) {
        return std::async(std::launch::async,
                          [&s, record, from] { return with_record(s, record, 57, from); });
    };
    records::ReplayPool& pool = *s.records().replays();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto until = [&](auto&& done) {
        while (!done() && std::chrono::steady_clock::now() < deadline) {
        }
        return done();
    };
    auto hanging = later("hang", "10.0.0.1");
    ASSERT_TRUE(until([&] { return pool.busy() == 1; }));
    const Reply second = with_record(s, "ok 1 57 1 1");
    EXPECT_EQ(second.status, 429);
    EXPECT_NE(second.body.find("being checked"), std::string::npos) << second.body;

    EXPECT_EQ(with_record(s, "ok 1 57 3000 60000", 57, "10.0.0.2").status, 200);
    EXPECT_EQ(s.getrec(1), "ok\nd,1\n57,Ann;2\nw,1\n57,Ann;2\nm,1\n57,Ann;2\na,1\n57,Ann;2\n");
    EXPECT_EQ(hanging.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "the other address waited for the hanging replay";

    auto also_hanging = later("hang", "10.0.0.3");  // the second worker
    ASSERT_TRUE(until([&] { return pool.busy() == 2; }));
    auto queued = later("ok 1 57 3000 60000", "10.0.0.4");
    ASSERT_TRUE(until([&] { return pool.waiting() == 1; }));
    const Reply full = with_record(s, "ok 1 57 1 1", 57, "10.0.0.5");
    EXPECT_EQ(full.status, 503) << full.body;
    EXPECT_EQ(full.retry_after, "2");
    EXPECT_EQ(hanging.get().status, 422);
    EXPECT_EQ(also_hanging.get().status, 422);
    EXPECT_EQ(queued.get().status, 200);
}

}  // namespace
}  // namespace rtest
