// Token buckets per key (an address, a uid): `burst` at once, refilled evenly at a steady rate.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace records {

class RateLimiter {
  public:
    // per_minute at once, refilled over a minute; 0 turns the limit off. max_keys bounds the memory an
    // address sweep can take.
    explicit RateLimiter(int per_minute, std::size_t max_keys = 100000);
    // burst at once, refilled at per_hour; burst 0 turns the limit off.
    static RateLimiter burst_per_hour(int burst, int per_hour, std::size_t max_keys = 100000);

    bool allow(const std::string& key, std::int64_t now_ms);

  private:
    RateLimiter(double capacity, double per_ms, std::size_t max_keys);
    struct Bucket {
        double tokens;
        std::int64_t at_ms;
    };
    double refill(const Bucket& b, std::int64_t now_ms) const;

    const double capacity_;
    const double per_ms_;
    const std::size_t max_keys_;
    std::mutex mu_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace records
