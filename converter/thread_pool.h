#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include "converter/sandbox.h"

namespace pelomar::converter {

// A fixed set of worker threads taking jobs from one queue; the destructor finishes every
// queued job before it returns.
class ThreadPool {
  public:
    explicit ThreadPool(unsigned threads) {
        for (unsigned k = 0; k < threads; ++k) m_workers.emplace_back([this] { work(); });
    }
    ~ThreadPool() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (auto& worker : m_workers) worker.join();
    }
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void post(std::function<void()> job) {
        // A call the sandbox refuses inside the job counts against the conversion that posted it.
        RefusedCalls* refusals = currentRefusals();
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push([refusals, job = std::move(job)] {
                RefusalScope scope(refusals);
                job();
            });
        }
        m_wake.notify_one();
    }

  private:
    void work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                if (m_jobs.empty()) return;
                job = std::move(m_jobs.front());
                m_jobs.pop();
            }
            job();
        }
    }

    std::vector<std::thread> m_workers;
    std::queue<std::function<void()>> m_jobs;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
};

}  // namespace pelomar::converter
