// The server's notion of "now": milliseconds since the Unix epoch, UTC. Injected so tests can move time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace records {

using Clock = std::function<std::int64_t()>;

inline Clock system_clock() {
    return [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
}

}  // namespace records
