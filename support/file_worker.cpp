#include "support/file_worker.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace pelomar {

namespace {

// What one waiting caller and the worker share. The worker wakes the caller's event loop
// through its dispatcher, which the caller forgets before it stops waiting, so a job that ends
// late never touches a dispatcher that has gone.
struct Completion {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    QAbstractEventDispatcher* waiter = nullptr;

    void finish() {
        std::lock_guard lock(mutex);
        done = true;
        if (waiter) waiter->wakeUp();
        ended.notify_all();
    }
    bool isDone() {
        std::lock_guard lock(mutex);
        return done;
    }
    void forgetWaiter() {
        std::lock_guard lock(mutex);
        waiter = nullptr;
    }
};

}  // namespace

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

bool FileWorker::run(std::function<void()> job, const std::function<bool()>& giveUp) {
    auto completion = std::make_shared<Completion>();
    const bool withEvents = QCoreApplication::instance() != nullptr;
    if (withEvents)
        completion->waiter = QAbstractEventDispatcher::instance(QThread::currentThread());
    lane()->post([job = std::move(job), completion] {
        job();
        completion->finish();
    });

    const auto shouldGiveUp = [&] { return giveUp && giveUp(); };
    bool gaveUp = false;
    if (withEvents && completion->waiter) {
        // The timer only makes the wait come back now and then to ask giveUp.
        QTimer poll;
        poll.start(kGiveUpPollMs);
        while (!completion->isDone()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            if (completion->isDone()) break;
            if (shouldGiveUp()) {
                gaveUp = true;
                break;
            }
        }
    } else {
        std::unique_lock lock(completion->mutex);
        while (!completion->done) {
            completion->ended.wait_for(lock, std::chrono::milliseconds(kGiveUpPollMs));
            if (completion->done) break;
            lock.unlock();
            gaveUp = shouldGiveUp();
            lock.lock();
            if (gaveUp && !completion->done) break;
            gaveUp = false;
        }
    }
    completion->forgetWaiter();
    if (!gaveUp) return true;
    // The stuck job keeps its thread; later jobs get a thread of their own.
    abandon();
    return false;
}

}  // namespace pelomar
