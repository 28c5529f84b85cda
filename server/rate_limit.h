// Token buckets per key (an address or a uid): `per_minute` requests at once, refilled evenly over a minute.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace records {

class RateLimiter {
  public:
    // per_minute 0 turns the limit off. max_keys bounds the memory an address sweep can take.
    explicit RateLimiter(int per_minute, std::size_t max_keys = 100000);

    bool allow(const std::string& key, std::int64_t now_ms);

  private:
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
