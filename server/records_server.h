// The record server: setrec, getrec and health on the HTTP layer, with the ranking cache and the limits
// that hold anonymous clients in check.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "client_address.h"
#include "clock.h"
#include "codes.h"
#include "http_server.h"
#include "metrics.h"
#include "player_links.h"
#include "ranking_cache.h"
#include "rate_limit.h"
#include "replay_pool.h"
#include "static_files.h"
#include "store.h"
#include "work_pool.h"

namespace records {

inline constexpr std::size_t kMaxBody = 4096;
// setrec with the record of its round: the longest plausible round of any game, in base64url, fits.
inline constexpr std::size_t kMaxRoundBody = 512 * 1024;
inline constexpr int kMaxQty = 100;
inline constexpr std::int32_t kMaxVal = INT32_MAX;
inline constexpr int kMaxDevice = 99;

struct Settings {
    std::string host = "127.0.0.1";
    int port = 0;  // 0 picks a free port
    std::string base = "/";
    std::string tls_cert, tls_key;   // both empty: plain HTTP, loopback only
    int rate_addr_per_minute = 600;  // setrec per client address; 0 turns it off
    int rate_uid_per_minute = 60;    // setrec per player; 0 turns it off
    // Players new to a game that one client address may add: at once, and refilled per hour. 0 turns it off.
    int fresh_burst = 30;
    int fresh_per_hour = 120;
    int threads = 0;  // I/O threads; 0: one per core, at most 16
    // Threads for the store's calls at once. A store that commits on a thread of its own (submit_async)
    // needs only as many as it has readers; one whose submit waits holds a thread per score in flight.
    int store_threads = 64;
    std::vector<std::string> trusted_proxies;  // peers whose X-Forwarded-For names the client
    HttpLimits http;
    std::string web_dir;      // non-empty: also serve the browser build from here at /
    bool access_log = false;  // a JSON line per request on standard error
    // The secret that seals links to a player's own row (read_link_secret); empty: no such links.
    std::string link_secret;
    // Scores without a record of their round are taken as sent (the protocol before records). A score that
    // comes with a record is checked either way.
    bool accept_unverified = false;
    ReplayOptions replay;  // worker empty: no replays (only with accept_unverified; records are ignored)
};

bool is_loopback_host(const std::string& host);
// The I/O threads for --threads N (0: one per core this process may run on, at most 16).
int io_threads(int asked);
bool is_valid_base(const std::string& base);

class RecordServer {
  public:
    // Throws std::invalid_argument for settings that must not run (plain HTTP off loopback, a bad base
    // path) and std::runtime_error when the certificate or key cannot be loaded.
    RecordServer(Settings settings, AccessCodes codes, std::unique_ptr<Store> store, Clock clock);
    ~RecordServer();

    int bind();   // returns the port; throws std::runtime_error when the address cannot be had
    void run();   // serves until stop(); requests in progress are finished first
    void stop();  // safe from any thread; stops listening at once

    // Deletes the rows of past days, weeks and months now (it also happens by itself at each new day).
    std::int64_t prune_now();

    // For more routes (pages, static files) and for invalidations that come from outside this process.
    HttpServer& http() { return http_; }
    RankingCache& rankings() { return cache_; }
    Store& store() { return *store_; }
    WorkPool& pool() { return pool_; }
    // Counters for /metrics; other parts register theirs here (Metrics::counter).
    Metrics& metrics() { return *metrics_; }
    ReplayPool* replays() { return replays_.get(); }

  private:
    void setrec(const HttpRequest& req, HttpRespond respond);
    void verified(Submission s, const ReplayOutcome& o, const std::string& client, HttpRespond respond);
    void keep(Submission s, const std::string& client, HttpRespond respond);
    void write(const Submission& s, HttpRespond respond);
    void stored(const Submission& s, std::chrono::steady_clock::time_point handed, const SubmitResult& r,
                std::exception_ptr error, HttpRespond& respond);
    bool is_banned(std::uint64_t uid) const;
    void count_replay(const std::string& outcome);
    void round(const HttpRequest& req, HttpRespond respond);
    void getrec(const HttpRequest& req, HttpRespond respond);
    void getrank(const HttpRequest& req, HttpRespond respond);
    void health(const HttpRequest& req, HttpRespond respond);
    void page(const HttpRequest& req, HttpRespond respond);
    void metrics_page(const HttpRequest& req, HttpRespond respond);
    void log_access(const HttpExchange& e) const;
    void web_file(const HttpRequest& req, HttpRespond respond) const;
    std::string client_of(const HttpRequest& req) const;
    void invalidate_remote(int game, PeriodMask periods);  // another server's change; game 0: any
    void load_bans();

    Settings settings_;
    AccessCodes codes_;
    std::unique_ptr<Store> store_;
    Clock clock_;
    TrustedProxies proxies_;
    RateLimiter by_addr_;
    RateLimiter by_uid_;
    RateLimiter fresh_by_addr_;
    std::atomic<std::int64_t> pruned_day_;  // the day whose older rows were last pruned
    // Steady-clock ms of the last score whose commit failed, -1 when the last one committed.
    std::atomic<std::int64_t> commit_failed_at_{-1};
    static constexpr std::int64_t kCommitFailureHoldMs = 1000;
    RankingCache cache_;
    std::unique_ptr<StaticFiles> web_;
    std::optional<PlayerLinks> links_;
    std::string codes_text_;  // the codes file as the game reads it, for the page served beside
    HttpServer http_;
    std::unique_ptr<Metrics> metrics_;
    std::shared_ptr<const std::unordered_set<std::uint64_t>> banned_;  // atomic_load/atomic_store
    std::atomic<bool> bans_stale_{false};
    WorkPool pool_;                        // joined after the replays, whose answers it carries on
    std::unique_ptr<ReplayPool> replays_;  // last: its answers post to the pool
};

}  // namespace records
