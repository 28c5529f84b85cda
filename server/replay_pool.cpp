// Worker processes for replays. Each pool thread owns one worker and talks to it over a socket pair (the
// worker's stdin and stdout): `<N>\n` and N record bytes out, one line back. Everything that can go wrong
// in a worker ends the same way: it is killed, reaped, and started again for the next replay.
#include "replay_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace records {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

constexpr std::size_t kMaxLine = 1024;
constexpr double kMinuteMs = 60000.0;

int cores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return CPU_COUNT(&allowed);
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

std::int64_t steady_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string printable(std::string_view s) {
    std::string out;
    for (char c : s.substr(0, 200)) out.push_back(c >= 0x20 && c < 0x7f ? c : '?');
    return out;
}

bool parse_int(std::string_view s, std::int64_t& v) {
    if (s.empty() || s.size() > 19 ||
        !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size();
}

ReplayOutcome failed(std::string reason, std::string detail) {
    ReplayOutcome o;
    o.kind = ReplayOutcome::Kind::failed;
    o.reason = std::move(reason);
    o.detail = std::move(detail);
    return o;
}

}  // namespace

ReplayOutcome parse_replay_line(const std::string& line) {
    std::vector<std::string_view> words;
    std::string_view rest(line);
    for (int i = 0; i < 5 && !rest.empty(); ++i) {
        const std::size_t sp = rest.find(' ');
        words.push_back(rest.substr(0, sp));
        rest = sp == std::string_view::npos ? std::string_view() : rest.substr(sp + 1);
        if (words.size() == 2 && words[0] == "refused") break;
    }
    ReplayOutcome o;
    if (words.size() == 5 && words[0] == "ok" && rest.empty()) {
        std::int64_t game = 0;
        if (parse_int(words[1], game) && game <= 1000 && parse_int(words[2], o.score) &&
            parse_int(words[3], o.frames) && parse_int(words[4], o.play_ms)) {
            o.kind = ReplayOutcome::Kind::replayed;
            o.game = static_cast<int>(game);
            return o;
        }
    }
    if (words.size() == 2 && words[0] == "refused" &&
        (words[1] == "malformed" || words[1] == "version" || words[1] == "too-long" ||
         words[1] == "score-differs")) {
        o.kind = ReplayOutcome::Kind::refused;
        o.reason = std::string(words[1]);
        o.detail = printable(rest);
        return o;
    }
    return failed("unreadable", "the replay answered: " + printable(line));
}

// ---- one worker process ----

class ReplayPool::Worker {
  public:
    // stop_fd: readable once the pool stops; a replay under way is then given up at once.
    Worker(const ReplayOptions& options, int stop_fd) : options_(options), stop_fd_(stop_fd) {}
    ~Worker() { end(); }

    // A worker that served rounds before and then fails may have failed of what they left behind (memory
    // grown toward its limit): the round gets one more try on a fresh worker, so an honest round is not
    // refused for another's sake. A fresh worker that fails has failed on this record alone.
    ReplayOutcome replay(const std::string& record) {
        const bool fresh = pid_ < 0;
        ReplayOutcome o = replay_once(record);
        if (stopped_) {
            if (pid_ >= 0) stop();
            return failed("stopping", "the server is stopping");
        }
        if (o.kind == ReplayOutcome::Kind::failed && o.reason == "crashed" && !fresh) {
            const std::int64_t spent = o.cpu_ns;
            o = replay_once(record);
            o.cpu_ns += spent;
        }
        // Restarted before the next round once it has grown past three quarters of its limit.
        if (pid_ >= 0 && options_.memory_mib > 0 && !kAddressSanitizer &&
            size_mib() * 4 > options_.memory_mib * 3)
            stop();
        return o;
    }

  private:
    ReplayOutcome replay_once(const std::string& record) {
        // Bytes waiting before a request was sent (a second answer line, written apart from the first),
        // or the worker gone: it is out of step, and its next line would be taken for this round's.
        if (pid_ >= 0) {
            char byte;
            const ssize_t n = recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
            if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) stop();
        }
        if (pid_ < 0 && !start()) return failed("crashed", "the replay program could not be started");
        const std::int64_t cpu_before = cpu_ns();
        // The backstop should the deadline below ever be missed: the kernel ends a worker that spends
        // more CPU than this replay may (SIGXCPU, then SIGKILL).
        const rlim_t soft = static_cast<rlim_t>(cpu_before / 1000000000 + options_.timeout_ms / 1000 + 2);
        const rlimit cpu{soft, soft + 1};
        prlimit(pid_, RLIMIT_CPU, &cpu, nullptr);

        const std::int64_t deadline = steady_ms() + options_.timeout_ms;
        std::string out = std::to_string(record.size()) + "\n";
        out += record;
        std::string line;
        ReplayOutcome o;
        if (!send_all(out, deadline)) {
            o = fault(deadline);
        } else if (const Read read = read_line(line, deadline); read == Read::failed) {
            o = fault(deadline);
        } else if (read == Read::more) {
            o = failed("unreadable", "the replay answered more than one line");
        } else {
            o = parse_replay_line(line);
        }
        if (o.kind == ReplayOutcome::Kind::failed) {
            if (pid_ >= 0) o.cpu_ns = stop() - cpu_before;
        } else {
            o.cpu_ns = cpu_ns() - cpu_before;
        }
        o.cpu_ns = std::max<std::int64_t>(0, o.cpu_ns);
        return o;
    }

    // The worker's address space, from /proc/<pid>/statm (in pages).
    std::int64_t size_mib() const {
        const int fd = open(("/proc/" + std::to_string(pid_) + "/statm").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return 0;
        char buf[128] = {};
        const ssize_t n = read(fd, buf, sizeof buf - 1);
        close(fd);
        if (n <= 0) return 0;
        return std::atoll(buf) * sysconf(_SC_PAGESIZE) >> 20;
    }

    bool start() {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return false;
        // Everything the child needs is made before fork: after it only async-signal-safe calls.
        const char* argv[] = {options_.worker.c_str(), nullptr};
        std::vector<const char*> env;
        for (char** e = environ; e && *e; ++e) {
            const std::string_view v(*e);
            // Only the sanitizers' own settings reach the worker; the server's environment stays its own.
            if (v.rfind("ASAN_OPTIONS=", 0) == 0 || v.rfind("UBSAN_OPTIONS=", 0) == 0 ||
                v.rfind("LSAN_OPTIONS=", 0) == 0)
                env.push_back(*e);
        }
        env.push_back(nullptr);
        const rlim_t memory = static_cast<rlim_t>(options_.memory_mib) << 20;
        const bool limit_memory = options_.memory_mib > 0 && !kAddressSanitizer;
        const pid_t pid = fork();
        if (pid < 0) {
            close(sv[0]);
            close(sv[1]);
            return false;
        }
        if (pid == 0) {
            const int fd = sv[1] < 3 ? fcntl(sv[1], F_DUPFD, 3) : sv[1];
            if (fd < 0 || dup2(fd, 0) < 0 || dup2(fd, 1) < 0) _exit(127);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            struct sigaction dfl {};
            dfl.sa_handler = SIG_DFL;
            sigaction(SIGPIPE, &dfl, nullptr);
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // Replays yield to the I/O threads when the cores are short: getrec stays quick. And when
            // memory runs short (the service's cgroup), the kernel ends a worker before the server.
            if (getpriority(PRIO_PROCESS, 0) < 10) setpriority(PRIO_PROCESS, 0, 10);
            if (const int oom = open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC); oom >= 0) {
                [[maybe_unused]] const ssize_t w = write(oom, "1000", 4);
                close(oom);
            }
            const rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            if (limit_memory) {
                const rlimit as{memory, memory};
                setrlimit(RLIMIT_AS, &as);
            }
            // Nothing of the server (its clients' sockets, the database) stays open in the worker; where
            // close_range is not allowed (an older kernel, a system call filter), one by one.
            if (close_range(3, ~0u, 0) != 0) {
                rlimit files{};
                const int last = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 1048576
                                     ? static_cast<int>(files.rlim_cur)
                                     : 65536;
                for (int f = 3; f < last; ++f) close(f);
            }
            execve(argv[0], const_cast<char* const*>(argv), const_cast<char* const*>(env.data()));
            _exit(127);
        }
        close(sv[1]);
        fd_ = sv[0];
        pid_ = pid;
        if (clock_getcpuclockid(pid_, &clock_) != 0) clock_ = -1;
        return true;
    }

    std::int64_t cpu_ns() const {
        timespec t{};
        if (clock_ == -1 || clock_gettime(clock_, &t) != 0) return 0;
        return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
    }

    bool wait_for(short events, std::int64_t deadline) {
        for (;;) {
            const std::int64_t left = deadline - steady_ms();
            if (left <= 0) return false;
            pollfd p[2] = {{fd_, events, 0}, {stop_fd_, POLLIN, 0}};
            const int n = poll(p, 2, static_cast<int>(std::min<std::int64_t>(left, 1000)));
            if (n < 0 && errno != EINTR) return false;
            if (n > 0 && p[1].revents) {
                stopped_ = true;
                return false;
            }
            if (n > 0) return true;
        }
    }

    bool send_all(const std::string& data, std::int64_t deadline) {
        std::size_t sent = 0;
        while (sent < data.size()) {
            if (!wait_for(POLLOUT, deadline)) return false;
            const ssize_t n = send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    // One line; a worker that says more than one answer per request is out of step and is restarted.
    enum class Read { line, more, failed };
    Read read_line(std::string& line, std::int64_t deadline) {
        char buf[512];
        for (;;) {
            if (!wait_for(POLLIN, deadline)) return Read::failed;
            const ssize_t n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) return Read::failed;
            line.append(buf, static_cast<std::size_t>(n));
            const std::size_t nl = line.find('\n');
            if (nl != std::string::npos) {
                const bool more = nl + 1 != line.size();
                line.resize(nl);
                return more ? Read::more : Read::line;
            }
            if (line.size() > kMaxLine) return Read::more;
        }
    }

    // Why the exchange broke off: the worker ended, or it is still running past its deadline.
    ReplayOutcome fault(std::int64_t deadline) {
        int status = 0;
        if (wait4(pid_, &status, WNOHANG, &usage_) == pid_) {
            reaped_ = true;
            if (WIFSIGNALED(status))
                return failed("crashed", std::string("the replay ended with ") + strsignal(WTERMSIG(status)));
            return failed("crashed", "the replay exited with " + std::to_string(WEXITSTATUS(status)));
        }
        if (steady_ms() >= deadline)
            return failed("timeout", "the replay ran past " + std::to_string(options_.timeout_ms) + " ms");
        return failed("crashed", "the replay closed its output");
    }

    // Kills and reaps the worker; returns the CPU time it used in all.
    std::int64_t stop() {
        const std::int64_t seen = cpu_ns();
        if (!reaped_) {
            kill(pid_, SIGKILL);
            int status = 0;
            while (wait4(pid_, &status, 0, &usage_) < 0 && errno == EINTR) {
            }
        }
        const std::int64_t total = (usage_.ru_utime.tv_sec + usage_.ru_stime.tv_sec) * 1000000000LL +
                                   (usage_.ru_utime.tv_usec + usage_.ru_stime.tv_usec) * 1000LL;
        close(fd_);
        fd_ = -1;
        pid_ = -1;
        clock_ = -1;
        reaped_ = false;
        usage_ = {};
        return std::max(seen, total);
    }

    void end() {
        if (pid_ >= 0) stop();
    }

    const ReplayOptions& options_;
    const int stop_fd_;
    bool stopped_ = false;
    pid_t pid_ = -1;
    int fd_ = -1;
    clockid_t clock_ = -1;
    bool reaped_ = false;
    rusage usage_{};
};

// ---- the pool ----

ReplayPool::ReplayPool(ReplayOptions options, Clock clock)
    : options_([&] {
          if (options.workers <= 0) options.workers = cores();
          if (options.queue <= 0) options.queue = 8 * options.workers;
          if (options.timeout_ms <= 0) options.timeout_ms = 10000;
          return options;
      }()),
      clock_(std::move(clock)) {
    if (access(options_.worker.c_str(), X_OK) != 0)
        throw std::invalid_argument("the replay program " + options_.worker +
                                    " cannot be run: " + std::strerror(errno));
    if (pipe2(stop_pipe_, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    for (int i = 0; i < options_.workers; ++i) threads_.emplace_back([this] { serve(); });
}

ReplayPool::~ReplayPool() {
    stop();
    for (auto& t : threads_) t.join();
    close(stop_pipe_[0]);
    close(stop_pipe_[1]);
}

void ReplayPool::stop() {
    std::deque<Job> queued;
    {
        std::lock_guard lock(mu_);
        if (stopping_) return;
        stopping_ = true;
        queued.swap(jobs_);
    }
    cv_.notify_all();
    // Replays under way end now, not at their deadline, so their answers go out while the server stops.
    [[maybe_unused]] const ssize_t n = write(stop_pipe_[1], "x", 1);
    for (Job& job : queued) job.done(failed("stopping", "the server is stopping"), std::move(job.record));
}

double ReplayPool::budget_of(const std::string& client, std::int64_t now_ms) {
    const double capacity = options_.budget_ms_per_minute * 1e6;
    auto it = budgets_.find(client);
    if (it == budgets_.end()) {
        if (budgets_.size() >= 100000) {
            std::erase_if(budgets_, [&](const auto& kv) {
                return kv.second.ns + (now_ms - kv.second.at_ms) * capacity / kMinuteMs >= capacity;
            });
            if (budgets_.size() >= 100000) budgets_.clear();
        }
        it = budgets_.emplace(client, Bucket{capacity, now_ms}).first;
    }
    Bucket& b = it->second;
    const double elapsed = static_cast<double>(std::max<std::int64_t>(0, now_ms - b.at_ms));
    b.ns = std::min(capacity, b.ns + elapsed * capacity / kMinuteMs);
    b.at_ms = std::max(b.at_ms, now_ms);
    return b.ns;
}

ReplayAdmit ReplayPool::submit(const std::string& client, std::string record, Done done) {
    const std::int64_t now = clock_();
    {
        std::lock_guard lock(mu_);
        if (options_.budget_ms_per_minute > 0 && budget_of(client, now) <= 0) {
            ++counts_.over_budget;
            return ReplayAdmit::over_budget;
        }
        // One address holds at most half the workers, so the others always find one free soon.
        const int share = std::max(1, options_.workers / 2);
        int& mine = in_flight_[client];
        if (mine >= share) {
            ++counts_.busy_address;
            return ReplayAdmit::address_busy;
        }
        if (static_cast<int>(jobs_.size()) >= options_.queue || stopping_) {
            if (mine == 0) in_flight_.erase(client);
            ++counts_.queue_full;
            return ReplayAdmit::queue_full;
        }
        ++mine;
        jobs_.push_back(Job{client, std::move(record), std::move(done)});
    }
    cv_.notify_one();
    return ReplayAdmit::queued;
}

int ReplayPool::budget_retry_after_s(const std::string& client) {
    if (options_.budget_ms_per_minute <= 0) return 1;
    std::lock_guard lock(mu_);
    const double debt = -budget_of(client, clock_());
    const double per_ms = options_.budget_ms_per_minute * 1e6 / kMinuteMs;
    return std::max(1, static_cast<int>(std::ceil((debt + 1) / per_ms / 1000.0)));
}

int ReplayPool::busy() {
    std::lock_guard lock(mu_);
    return busy_;
}

int ReplayPool::waiting() {
    std::lock_guard lock(mu_);
    return static_cast<int>(jobs_.size());
}

ReplayCounts ReplayPool::counts() {
    std::lock_guard lock(mu_);
    return counts_;
}

void ReplayPool::serve() {
    Worker worker(options_, stop_pipe_[0]);
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mu_);
            cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            ++busy_;
        }
        const ReplayOutcome o = worker.replay(job.record);
        {
            std::lock_guard lock(mu_);
            --busy_;
            if (options_.budget_ms_per_minute > 0) {
                budget_of(job.client, clock_());
                budgets_[job.client].ns -= static_cast<double>(o.cpu_ns);
            }
            if (auto it = in_flight_.find(job.client); it != in_flight_.end() && --it->second <= 0)
                in_flight_.erase(it);
            switch (o.kind) {
                case ReplayOutcome::Kind::replayed:
                    ++counts_.replayed;
                    break;
                case ReplayOutcome::Kind::refused:
                    ++counts_.refused;
                    break;
                case ReplayOutcome::Kind::failed:
                    ++(o.reason == "timeout"      ? counts_.timed_out
                       : o.reason == "unreadable" ? counts_.unreadable
                                                  : counts_.crashed);
                    break;
            }
        }
        if (o.kind == ReplayOutcome::Kind::failed)
            std::cerr << "vomble-records: a replay failed (" << o.reason << "): " << o.detail << std::endl;
        job.done(o, std::move(job.record));
    }
}

}  // namespace records
