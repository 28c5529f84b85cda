// What the server counts for its operator, served as GET /metrics in the Prometheus text format (0.0.4).
// The counts on the path of every request are plain atomics in fixed tables, so counting takes no lock;
// series of other parts (replays by outcome, say) are registered once and then counted the same way.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace records {

// Upper bounds of the latency buckets, in seconds (+Inf follows).
inline constexpr std::array<double, 13> kLatencyBuckets = {
    0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1.0};

// A histogram of durations with the buckets above.
class LatencyHistogram {
  public:
    void observe(double seconds);
    // Adds the _bucket, _sum and _count lines of one series; `labels` is "" or `a="b",…` without braces.
    void render(std::string& out, const std::string& name, const std::string& labels) const;
    std::uint64_t count() const { return count_.load(std::memory_order_relaxed); }

  private:
    std::array<std::atomic<std::uint64_t>, kLatencyBuckets.size() + 1> buckets_{};  // not cumulative
    std::atomic<std::uint64_t> sum_ns_{0}, count_{0};
};

class Metrics {
  public:
    using Labels = std::vector<std::pair<std::string, std::string>>;
    static constexpr int kMaxRoutes = 32;

    explicit Metrics(std::vector<std::string> route_names);

    // A request answered: its route (an index into the names given, -1 for none), its status, how long
    // it took from its head to its reply (negative: not timed), and why it was refused (null: by status).
    void request(int route, int status, double seconds, const char* reason);
    void store_commit(double seconds) { commit_.observe(seconds); }
    void cache(bool hit) { (hit ? cache_hits_ : cache_misses_).fetch_add(1, std::memory_order_relaxed); }

    // A counter of another part, registered on first use; the reference stays valid for the life of
    // this object. `name` should end in _total.
    std::atomic<std::uint64_t>& counter(const std::string& name, const std::string& help,
                                        const Labels& labels);
    // A counter kept elsewhere, read when the metrics are served.
    void counter_from(const std::string& name, const std::string& help, const Labels& labels,
                      std::function<std::uint64_t()> read);
    // A value read when the metrics are served.
    void gauge(const std::string& name, const std::string& help, std::function<double()> read);

    std::string render() const;

    // The reason a refusal of this status is counted under when none is given.
    static const char* reason_of(int status);

  private:
    static constexpr int kStatuses = 600;
    std::vector<std::string> routes_;  // [kMaxRoutes] is "none"
    std::unique_ptr<std::array<std::atomic<std::uint64_t>, (kMaxRoutes + 1) * kStatuses>> requests_;
    std::unique_ptr<std::array<LatencyHistogram, kMaxRoutes + 1>> latency_;
    LatencyHistogram commit_;
    std::atomic<std::uint64_t> cache_hits_{0}, cache_misses_{0};

    mutable std::mutex mu_;
    std::map<std::string, std::atomic<std::uint64_t>> refusals_;  // by reason
    struct Family {
        std::string help;
        std::map<std::string, std::unique_ptr<std::atomic<std::uint64_t>>> series;  // by rendered labels
    };
    std::map<std::string, Family> counters_;
    struct ReadFamily {
        std::string help;
        std::vector<std::pair<std::string, std::function<std::uint64_t()>>> series;
    };
    std::map<std::string, ReadFamily> read_counters_;
    struct GaugeEntry {
        std::string help;
        std::function<double()> read;
    };
    std::map<std::string, GaugeEntry> gauges_;
};

// Label values in the text format: backslash, double quote and line feed escaped.
std::string escape_label_value(const std::string& value);

}  // namespace records
