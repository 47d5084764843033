// Runs file-system calls on a thread of their own, so that a stuck file system (a network share
// whose server has gone) never freezes the window. The window's thread hands a job over with
// then() and goes on; the job's outcome comes back to it as a queued call once the job has
// ended.
#pragma once

#include <QObject>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace pelomar {

class FileWorker {
  public:
    FileWorker();
    // Never waits for a job: one stuck in the file system is left to finish on its own.
    ~FileWorker();
    FileWorker(const FileWorker&) = delete;
    FileWorker& operator=(const FileWorker&) = delete;

    // Starts job on the worker's thread and returns at once, ahead of any job given later.
    // The same ownership rule holds as for then().
    void post(std::function<void()> job);

    // Runs job on the worker's thread and returns at once. Once the job has ended, done runs on
    // the thread that made this worker, from its event loop, with the job's outcome (or with no
    // argument for a job that returns nothing). Jobs, and so their done calls, come in the order
    // they were given. A done call never comes after abandon() or once the worker is gone.
    // The job must own everything it touches (capture by value); done may use the caller's
    // state, which the worker outlives no longer than its owner.
    template <class Job, class Done>
    void then(Job job, Done done) {
        using Outcome = std::invoke_result_t<Job&>;
        std::shared_ptr<Lane> onLane = lane();
        postOn(onLane, [onLane, job = std::move(job), done = std::move(done)]() mutable {
            if constexpr (std::is_void_v<Outcome>) {
                job();
                deliver(onLane, std::function<void()>(std::move(done)));
            } else {
                auto outcome = std::make_shared<Outcome>(job());
                deliver(onLane,
                        [done = std::move(done), outcome]() mutable { done(std::move(*outcome)); });
            }
        });
    }

    // Gives up on every job given so far: one stuck in the file system keeps its thread until
    // its call returns, its done call and those of the jobs behind it never come, and the next
    // job runs on a fresh thread.
    void abandon();

    // Threads given up on so far; each still runs until its stuck call returns.
    int abandonedLanes() const { return m_abandoned; }

  private:
    struct Lane;
    std::shared_ptr<Lane> lane();
    static void postOn(const std::shared_ptr<Lane>& lane, std::function<void()> job);
    // On the worker's thread: queues done for the owner's thread unless the lane was given up.
    static void deliver(const std::shared_ptr<Lane>& lane, std::function<void()> done);

    // Receives the done calls on the thread that made the worker.
    std::unique_ptr<QObject> m_receiver;

    std::shared_ptr<Lane> m_lane;
    int m_abandoned = 0;
};

}  // namespace pelomar
