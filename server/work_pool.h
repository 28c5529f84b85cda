// Threads for the calls that block (the store's commits and queries), so the I/O threads never wait on
// a disk.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace records {

class WorkPool {
  public:
    explicit WorkPool(int threads);
    ~WorkPool();  // runs what is queued, then joins
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    void post(std::function<void()> job);
    void shutdown();  // runs what is queued, then joins; later posts are dropped

  private:
    void serve();

    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    bool done_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace records
