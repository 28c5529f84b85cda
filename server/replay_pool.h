// Replays of submitted rounds, on worker processes of their own (`vomble-replay`), so that a round that
// crashes, loops or eats memory costs one refusal and a restarted worker, never the server. The queue is
// bounded and every client address has a budget of the workers' CPU time per minute.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "clock.h"

namespace records {

struct ReplayOptions {
    std::string worker;      // the replay program; run with no arguments
    int workers = 0;         // processes at once; 0: one per core this process may run on
    int queue = 0;           // replays waiting for a worker at most; 0: 8 per worker
    int timeout_ms = 10000;  // wall-clock time of one replay; past it the worker is killed
    // Address space of a worker (RLIMIT_AS); 0: no limit. A replay worker takes about 32 MiB and keeps to
    // it from round to round; the rest is room for a long round's record and state.
    int memory_mib = 512;
    int budget_ms_per_minute = 10000;  // CPU time of replays per client address; 0: no limit
};

struct ReplayOutcome {
    enum class Kind {
        replayed,  // the worker played it through: game and score are its result
        refused,   // the worker refused the record: reason is malformed, version or too-long
        failed,    // the worker crashed, ran past its time or answered nonsense; it was restarted
    };
    Kind kind = Kind::failed;
    int game = 0;
    std::int64_t score = 0;
    std::int64_t frames = 0;
    std::int64_t play_ms = 0;
    std::string reason;       // refused: the worker's reason; failed: crashed, timeout or unreadable
    std::string detail;       // the worker's free text (printable ASCII only), or what went wrong
    std::int64_t cpu_ns = 0;  // the worker's CPU time for this replay
};

enum class ReplayAdmit { queued, over_budget, address_busy, queue_full };

// How many replays ended each way, for the metrics.
struct ReplayCounts {
    std::uint64_t replayed = 0, refused = 0, crashed = 0, timed_out = 0, unreadable = 0;
    std::uint64_t over_budget = 0, busy_address = 0, queue_full = 0;
};

class ReplayPool {
  public:
    // Starts the workers' threads; a worker process is started at its first replay and again after a
    // fault. Throws std::invalid_argument when the program does not exist or cannot be run.
    ReplayPool(ReplayOptions options, Clock clock);
    ~ReplayPool();  // stop(), then ends the workers
    // Stops taking replays and answers the queued ones and those under way as failed ("stopping") at
    // once. Safe from any thread.
    void stop();
    ReplayPool(const ReplayPool&) = delete;
    ReplayPool& operator=(const ReplayPool&) = delete;

    // Told the outcome and given the record back; called exactly once, on a thread of the pool, when the
    // answer is queued, and never otherwise.
    using Done = std::function<void(const ReplayOutcome&, std::string record)>;
    ReplayAdmit submit(const std::string& client, std::string record, Done done);
    // Seconds until `client` has budget again (at least 1).
    int budget_retry_after_s(const std::string& client);

    ReplayCounts counts();
    int busy();     // workers replaying now
    int waiting();  // replays queued for a worker
    int workers() const { return static_cast<int>(threads_.size()); }

  private:
    struct Job {
        std::string client;
        std::string record;
        Done done;
    };
    class Worker;
    void serve();
    double budget_of(const std::string& client, std::int64_t now_ms);

    const ReplayOptions options_;
    const Clock clock_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    int busy_ = 0;
    ReplayCounts counts_;
    // CPU budgets in nanoseconds, refilled evenly over a minute; a replay is charged what it used, so a
    // bucket may go below zero, and the address waits until it is above again.
    struct Bucket {
        double ns;
        std::int64_t at_ms;
    };
    std::unordered_map<std::string, Bucket> budgets_;
    std::unordered_map<std::string, int> in_flight_;  // replays queued or running per address
    int stop_pipe_[2] = {-1, -1};                     // written once at the end: wakes every replay under way
    std::vector<std::thread> threads_;
};

// The worker's answer line, read strictly: `ok <game> <score> <frames> <play_ms>` or
// `refused <reason> <free text>`. Anything else reads as failed/unreadable.
ReplayOutcome parse_replay_line(const std::string& line);

}  // namespace records
