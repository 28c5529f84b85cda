// The HTTP(S) front of the record server: setrec, getrec and health, with the ranking cache.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "clock.h"
#include "codes.h"
#include "rate_limit.h"
#include "store.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace records {

inline constexpr std::size_t kMaxBody = 4096;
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
    int threads = 32;                // one per open connection
};

bool is_loopback_host(const std::string& host);
bool is_valid_base(const std::string& base);

class RecordServer {
  public:
    // Throws std::invalid_argument for settings that must not run (plain HTTP off loopback, a bad base
    // path) and std::runtime_error when the certificate or key cannot be loaded.
    RecordServer(Settings settings, AccessCodes codes, std::unique_ptr<Store> store, Clock clock);
    ~RecordServer();

    int bind();   // returns the port; throws std::runtime_error when the address cannot be bound
    void run();   // serves until stop(); requests in progress are finished first
    void stop();  // safe from any thread

  private:
    // One game's list of one period: the entries (for the page) and their reply lines (for getrec).
    struct Ranking {
        std::vector<RankEntry> entries;
        std::vector<std::string> lines;
    };
    using Lines = std::shared_ptr<const Ranking>;
    struct Slot {
        std::int64_t key = 0;
        Lines lines;                 // null: not loaded
        std::uint64_t version = 0;   // bumped on every invalidation, so a load that raced one is not kept
        std::int64_t loaded_ms = 0;  // server clock when loaded, for the store's cache lifetime
    };

    void setrec(const httplib::Request& req, httplib::Response& res);
    void getrec(const httplib::Request& req, httplib::Response& res);
    void health(const httplib::Request& req, httplib::Response& res);
    void page(const httplib::Request& req, httplib::Response& res);
    Lines ranking(int game, Period period, std::int64_t key, std::int64_t now);
    void invalidate(int game, Period period);
    void invalidate_remote(int game, PeriodMask periods);  // another server's change; game 0: any

    Settings settings_;
    AccessCodes codes_;
    std::unique_ptr<Store> store_;
    Clock clock_;
    RateLimiter by_addr_;
    RateLimiter by_uid_;
    std::unique_ptr<httplib::Server> http_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_requested_{false};

    std::shared_mutex cache_mu_;
    std::map<std::pair<int, int>, Slot> cache_;
};

}  // namespace records
