// The Prometheus text format: "# HELP" and "# TYPE" once per family, then one line per series.
#include "metrics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace records {
namespace {

// Nine significant digits, so 0.00025 stays "0.00025" and 1234567891 becomes "1.23456789e+09".
// Infinities are handled first because printf would spell them "inf", not in the text format's
// form.
std::string number(double v) {
    if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

// The help text is written unescaped, so it must be a single line; a line feed in it would break
// the exposition.
void head(std::string& out, const std::string& name, const char* type, const std::string& help) {
    out += "# HELP " + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

// The result is also the key of a series in counter(), so the order of the labels matters: the
// same pairs in another order make a second series.
std::string labels_text(const Metrics::Labels& labels) {
    std::string out;
    for (const auto& [k, v] : labels) {
        if (!out.empty()) out += ',';
        out += k + "=\"" + escape_label_value(v) + "\"";
    }
    return out;
}

std::string braced(const std::string& labels) {
    return labels.empty() ? "" : "{" + labels + "}";
}

}  // namespace

// Works byte by byte, which leaves UTF-8 intact: no byte of a multi-byte character equals one of
// the three ASCII characters escaped here.
std::string escape_label_value(const std::string& value) {
    std::string out;
    for (char c : value) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

void LatencyHistogram::observe(double seconds) {
    // Stops at the first bound not below the value, so bounds are inclusive as "le" requires:
    // 0.001 lands in bucket 3, 0.0011 in bucket 4, and 2.0 runs past all 13 bounds into the last,
    // +Inf.
    std::size_t i = 0;
    while (i < kLatencyBuckets.size() && seconds > kLatencyBuckets[i]) ++i;
    buckets_[i].fetch_add(1, std::memory_order_relaxed);
    // Kept as whole nanoseconds, so 0.0025 adds 2500000. The clamp matters because converting a
    // negative double to an unsigned integer is undefined.
    sum_ns_.fetch_add(static_cast<std::uint64_t>(std::max(0.0, seconds) * 1e9), std::memory_order_relaxed);
    count_.fetch_add(1, std::memory_order_relaxed);
}

void LatencyHistogram::render(std::string& out, const std::string& name, const std::string& labels) const {
    const std::string sep = labels.empty() ? "" : ",";
    std::uint64_t running = 0;
    for (std::size_t i = 0; i <= kLatencyBuckets.size(); ++i) {
        // Buckets are stored singly and summed only here: counts of 2, 0, 3 are written as 2, 2,
        // 5.
        running += buckets_[i].load(std::memory_order_relaxed);
        const std::string le = i < kLatencyBuckets.size() ? number(kLatencyBuckets[i]) : "+Inf";
        out += name + "_bucket{" + labels + sep + "le=\"" + le + "\"} " + std::to_string(running) + "\n";
    }
    // Read apart from the buckets, so during traffic the sum may briefly include a duration they
    // lack, or the reverse.
    out += name + "_sum" + braced(labels) + " " +
           number(static_cast<double>(sum_ns_.load(std::memory_order_relaxed)) / 1e9) + "\n";
    // The count is the buckets' total, so the two agree even while requests are counted meanwhile.
    out += name + "_count" + braced(labels) + " " + std::to_string(running) + "\n";
}

Metrics::Metrics(std::vector<std::string> route_names)
    : routes_(std::move(route_names)),
      requests_(std::make_unique<std::array<std::atomic<std::uint64_t>, (kMaxRoutes + 1) * kStatuses>>()),
      latency_(std::make_unique<std::array<LatencyHistogram, kMaxRoutes + 1>>()) {
    // Pads or cuts to exactly 32 names, so that "none" lands at index 32, the row request() uses
    // for anything without a route of its own.
    routes_.resize(kMaxRoutes);
    routes_.push_back("none");
}

const char* Metrics::reason_of(int status) {
    switch (status) {
        case 400:
            return "bad_request";
        case 403:
            return "access_code";
        case 404:
            return "not_found";
        case 405:
            return "method";
        case 408:
            return "timeout";
        case 411:
            return "length_required";
        case 413:
            return "body_too_large";
        case 414:
            return "line_too_long";
        case 415:
            return "not_a_form";
        case 429:
            return "rate_limit";
        case 431:
            return "header_too_large";
        case 503:
            return "storage";
        default:
            return status >= 500 ? "server_error" : "other";
    }
}

void Metrics::request(int route, int status, double seconds, const char* reason) {
    // Both -1 and an index of 32 or more go to the "none" row, which keeps the table access in
    // bounds.
    const int r = route >= 0 && route < kMaxRoutes ? route : kMaxRoutes;
    // A status outside 100 to 599 is counted in column 0. The cell is row times 600 plus status:
    // route 2 with 404 is cell 1604.
    const int st = status >= 100 && status < kStatuses ? status : 0;
    (*requests_)[static_cast<std::size_t>(r * kStatuses + st)].fetch_add(1, std::memory_order_relaxed);
    if (seconds >= 0) (*latency_)[static_cast<std::size_t>(r)].observe(seconds);
    // Successful replies leave before the mutex; only refusals pay for it, since a new reason
    // inserts into the map that render() walks.
    if (status < 400) return;
    std::lock_guard lock(mu_);
    refusals_[reason ? reason : reason_of(status)].fetch_add(1, std::memory_order_relaxed);
}

std::atomic<std::uint64_t>& Metrics::counter(const std::string& name, const std::string& help,
                                             const Labels& labels) {
    std::lock_guard lock(mu_);
    Family& f = counters_[name];
    if (f.help.empty()) f.help = help;
    // Map nodes and the heap-held atomic never move, so the returned reference survives later
    // registrations and can be incremented without the lock. Asking again with the same name and
    // labels gives the same counter.
    auto& slot = f.series[labels_text(labels)];
    if (!slot) slot = std::make_unique<std::atomic<std::uint64_t>>(0);
    return *slot;
}

void Metrics::counter_from(const std::string& name, const std::string& help, const Labels& labels,
                           std::function<std::uint64_t()> read) {
    std::lock_guard lock(mu_);
    ReadFamily& f = read_counters_[name];
    if (f.help.empty()) f.help = help;
    // Appends without looking for an equal label set, so register each one once, or its series is
    // written twice.
    f.series.emplace_back(labels_text(labels), std::move(read));
}

void Metrics::gauge(const std::string& name, const std::string& help, std::function<double()> read) {
    std::lock_guard lock(mu_);
    // Registering a name again replaces the earlier gauge, help text included.
    gauges_[name] = GaugeEntry{help, std::move(read)};
}

std::string Metrics::render() const {
    std::string out;
    out.reserve(16384);
    head(out, "vomble_http_requests_total", "counter", "Requests answered, by route and status.");
    for (int r = 0; r <= kMaxRoutes; ++r) {
        for (int st = 0; st < kStatuses; ++st) {
            const auto n =
                (*requests_)[static_cast<std::size_t>(r * kStatuses + st)].load(std::memory_order_relaxed);
            // The table has 33 * 600 = 19800 cells; skipping zeros limits the output to pairs that
            // have occurred.
            if (n == 0) continue;
            out += "vomble_http_requests_total{path=\"" +
                   escape_label_value(routes_[static_cast<std::size_t>(r)]) + "\",status=\"" +
                   std::to_string(st) + "\"} " + std::to_string(n) + "\n";
        }
    }
    head(out, "vomble_http_request_duration_seconds", "histogram",
         "Time from a request's head to its reply, by route.");
    for (int r = 0; r <= kMaxRoutes; ++r) {
        const LatencyHistogram& h = (*latency_)[static_cast<std::size_t>(r)];
        if (h.count() == 0) continue;
        h.render(out, "vomble_http_request_duration_seconds",
                 "path=\"" + escape_label_value(routes_[static_cast<std::size_t>(r)]) + "\"");
    }
    head(out, "vomble_store_commit_seconds", "histogram",
         "Time from a score handed to the store to its commit (or its answer that nothing changes).");
    commit_.render(out, "vomble_store_commit_seconds", "");
    head(out, "vomble_ranking_cache_total", "counter",
         "Rankings and pages asked for, by whether the cache had them.");
    out += "vomble_ranking_cache_total{result=\"hit\"} " + std::to_string(cache_hits_.load()) + "\n";
    out += "vomble_ranking_cache_total{result=\"miss\"} " + std::to_string(cache_misses_.load()) + "\n";
    // Everything above reads atomics or names fixed at construction; the maps below need the lock,
    // which is held to the end.
    std::lock_guard lock(mu_);
    head(out, "vomble_refusals_total", "counter", "Requests refused (status 400 and above), by reason.");
    for (const auto& [reason, n] : refusals_)
        out += "vomble_refusals_total{reason=\"" + escape_label_value(reason) + "\"} " +
               std::to_string(n.load()) + "\n";
    for (const auto& [name, f] : counters_) {
        head(out, name, "counter", f.help);
        for (const auto& [labels, n] : f.series)
            out += name + braced(labels) + " " + std::to_string(n->load()) + "\n";
    }
    // A family name must live in only one of the three maps, or its HELP and TYPE lines appear
    // twice.
    for (const auto& [name, f] : read_counters_) {
        head(out, name, "counter", f.help);
        // These callbacks, like the gauges' below, run with mu_ held: one that calls counter(),
        // gauge() or render() on this object would deadlock, and a slow one holds up the counting
        // of refusals. What they capture must stay alive as long as render() can be called.
        for (const auto& [labels, read] : f.series)
            out += name + braced(labels) + " " + std::to_string(read()) + "\n";
    }
    for (const auto& [name, g] : gauges_) {
        head(out, name, "gauge", g.help);
        out += name + " " + number(g.read()) + "\n";
    }
    return out;
}

}  // namespace records
