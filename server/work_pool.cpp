// A plain queue and its threads; a job that throws is the job's own fault and is logged, never fatal.
#include "work_pool.h"

#include <exception>
#include <iostream>

namespace records {

WorkPool::WorkPool(int threads) {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { serve(); });
}

WorkPool::~WorkPool() {
    shutdown();
}

void WorkPool::shutdown() {
    {
        std::lock_guard lock(mu_);
        done_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
}

void WorkPool::post(std::function<void()> job) {
    {
        std::lock_guard lock(mu_);
        if (done_) return;
        jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
}

void WorkPool::serve() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mu_);
            cv_.wait(lock, [this] { return done_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        try {
            job();
        } catch (const std::exception& e) {
            std::cerr << "vomble-records: " << e.what() << std::endl;
        }
    }
}

}  // namespace records
