#include "support/file_worker.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace pelomar {

// One thread and its queue. A lane lives as long as its thread or its worker needs it.
struct FileWorker::Lane {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool closing = false;
    // Where done calls go; null once the lane has been given up or its worker is gone. Read and
    // cleared under the mutex, so a done call is never queued for a receiver being deleted.
    QObject* receiver = nullptr;

    void post(std::function<void()> job) {
        std::lock_guard lock(mutex);
        jobs.push_back(std::move(job));
        wake.notify_one();
    }
    void close() {
        std::lock_guard lock(mutex);
        closing = true;
        wake.notify_one();
    }
    static void serve(const std::shared_ptr<Lane>& lane) {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(lane->mutex);
                lane->wake.wait(lock, [&] { return lane->closing || !lane->jobs.empty(); });
                if (lane->jobs.empty()) return;
                job = std::move(lane->jobs.front());
                lane->jobs.pop_front();
            }
            job();
        }
    }
};

FileWorker::FileWorker() : m_receiver(std::make_unique<QObject>()) {}

FileWorker::~FileWorker() {
    abandon();
}

std::shared_ptr<FileWorker::Lane> FileWorker::lane() {
    if (!m_lane) {
        m_lane = std::make_shared<Lane>();
        m_lane->receiver = m_receiver.get();
        std::thread([lane = m_lane] { Lane::serve(lane); }).detach();
    }
    return m_lane;
}

void FileWorker::post(std::function<void()> job) {
    lane()->post(std::move(job));
}

void FileWorker::postOn(const std::shared_ptr<Lane>& lane, std::function<void()> job) {
    lane->post(std::move(job));
}

void FileWorker::deliver(const std::shared_ptr<Lane>& lane, std::function<void()> done) {
    std::lock_guard lock(lane->mutex);
    if (!lane->receiver) return;
    // The lane is checked again on arrival: it may have been given up in between.
    QMetaObject::invokeMethod(
        lane->receiver,
        [lane, done = std::move(done)] {
            {
                std::lock_guard again(lane->mutex);
                if (!lane->receiver) return;
            }
            done();
        },
        Qt::QueuedConnection);
}

void FileWorker::abandon() {
    if (!m_lane) return;
    {
        std::lock_guard lock(m_lane->mutex);
        m_lane->receiver = nullptr;
        // Jobs that have not begun never will: their callers have moved on.
        m_lane->jobs.clear();
    }
    m_lane->close();
    m_lane.reset();
    ++m_abandoned;
}

}  // namespace pelomar
