#include "rate_limit.h"

#include <algorithm>

namespace records {

RateLimiter::RateLimiter(int per_minute, std::size_t max_keys)
    : RateLimiter(per_minute, per_minute / 60000.0, max_keys) {}

RateLimiter::RateLimiter(double capacity, double per_ms, std::size_t max_keys)
    : capacity_(capacity), per_ms_(per_ms), max_keys_(max_keys) {}

RateLimiter RateLimiter::burst_per_hour(int burst, int per_hour, std::size_t max_keys) {
    return RateLimiter(burst, per_hour / 3600000.0, max_keys);
}

double RateLimiter::refill(const Bucket& b, std::int64_t now_ms) const {
    // A clock that steps back refills nothing rather than draining the bucket.
    const double elapsed = static_cast<double>(std::max<std::int64_t>(0, now_ms - b.at_ms));
    return std::min(capacity_, b.tokens + elapsed * per_ms_);
}

bool RateLimiter::allow(const std::string& key, std::int64_t now_ms) {
    if (capacity_ <= 0) return true;
    std::lock_guard lock(mu_);
    auto it = buckets_.find(key);
    if (it == buckets_.end()) {
        if (buckets_.size() >= max_keys_) {
            // Full buckets carry no information: forget them. If every key is busy, start over rather than
            // grow without bound.
            std::erase_if(buckets_, [&](const auto& kv) { return refill(kv.second, now_ms) >= capacity_; });
            if (buckets_.size() >= max_keys_) buckets_.clear();
        }
        it = buckets_.emplace(key, Bucket{capacity_, now_ms}).first;
    }
    Bucket& b = it->second;
    b.tokens = refill(b, now_ms);
    b.at_ms = std::max(b.at_ms, now_ms);
    if (b.tokens < 1.0) return false;
    b.tokens -= 1.0;
    return true;
}

}  // namespace records
