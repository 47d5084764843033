// Runs file-system calls on a thread of their own, so that a stuck file system (a network share
// whose server has gone) never freezes the window. The window's thread hands a job over with
// then() and goes on; the job's outcome comes back to it as a queued call once the job has
// ended.
#pragma once

#include <QObject>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>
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

    // How often a wait asks whether to give up, when no event comes sooner.
    static constexpr int kGiveUpPollMs = 50;

    // Runs job on the worker's thread and waits until it has ended. Meanwhile the calling thread
    // lets its events run (where an application object exists), and asks giveUp after they ran
    // and at least every kGiveUpPollMs. Once giveUp answers true the wait ends and false is
    // returned: the job is left to finish on its own and its outcome is discarded, and the next
    // job runs on a fresh thread, so one stuck call holds up no other.
    //
    // The job must own everything it touches (capture by value): once a wait has been given up,
    // the caller's own state may be gone when the job ends.
    bool run(std::function<void()> job, const std::function<bool()>& giveUp = {});

    // The same for a job with an outcome. Empty when the wait was given up.
    template <class T>
    std::optional<T> call(std::function<T()> job, const std::function<bool()>& giveUp = {}) {
        auto outcome = std::make_shared<std::optional<T>>();
        const bool ended = run([job = std::move(job), outcome] { *outcome = job(); }, giveUp);
        if (!ended) return std::nullopt;
        return std::move(*outcome);
    }

    // Starts job on the worker's thread and returns at once. Jobs run in the order they were
    // given, so a later run() or call() returns only once this one has ended too; that is how
    // its outcome is collected. A job posted before a wait that was given up may never run.
    // The same ownership rule holds as for run().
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
