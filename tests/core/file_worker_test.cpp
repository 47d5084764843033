#include "support/file_worker.h"

#include "tests/core/core_test_support.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace pelomar {
namespace {

TEST(FileWorker, RunsTheJobOffTheCallingThreadAndHandsBackItsOutcome) {
    FileWorker worker;
    const auto caller = std::this_thread::get_id();
    const auto outcome = worker.call<std::thread::id>([] { return std::this_thread::get_id(); });
    ASSERT_TRUE(outcome.has_value());
    EXPECT_NE(*outcome, caller);
    EXPECT_EQ(worker.abandonedLanes(), 0);
}

// A call stuck in the file system: the wait is given up, the outcome discarded, and the next
// job runs at once on a thread of its own while the stuck one still waits.
TEST(FileWorker, AStuckJobIsLeftBehindAndTheNextRunsOnAFreshThread) {
    FileWorker worker;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<bool> stuckEnded{false};
    int asked = 0;
    const auto stuck = worker.call<int>(
        [released, &stuckEnded] {
            released.wait();
            stuckEnded = true;
            return 1;
        },
        [&] { return ++asked >= 3; });
    EXPECT_FALSE(stuck.has_value());
    EXPECT_GE(asked, 3);
    EXPECT_EQ(worker.abandonedLanes(), 1);

    const auto next = worker.call<int>([] { return 2; });
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(*next, 2);
    EXPECT_FALSE(stuckEnded);

    release.set_value();
    EXPECT_TRUE(testing::waitUntil([&] { return stuckEnded.load(); }, 2000));
}

// A posted job runs while the caller goes on, and a later call returns only after it, so the
// caller can collect what it made without waiting for it at the moment it posted it.
TEST(FileWorker, APostedJobRunsAheadAndEndsBeforeALaterCall) {
    FileWorker worker;
    std::promise<void> release;
    auto released = release.get_future().share();
    auto made = std::make_shared<std::atomic<int>>(0);
    worker.post([released, made] {
        released.wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        *made = 5;
    });
    // The caller was not held up by the posted job.
    EXPECT_EQ(*made, 0);
    release.set_value();
    const auto seen = worker.call<int>([made] { return made->load(); });
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(*seen, 5);
    EXPECT_EQ(*made, 5);
}

// Where an application exists, its events run while the caller waits: a window keeps painting
// and its stop button is heard.
TEST(FileWorker, EventsRunWhileTheCallerWaitsAndCanEndTheWait) {
    testing::testApplication();
    FileWorker worker;

    std::promise<void> release;
    auto released = release.get_future().share();
    bool stopPressed = false;
    QTimer::singleShot(30, [&] { stopPressed = true; });
    const bool ended = worker.run([released] { released.wait(); }, [&] { return stopPressed; });
    EXPECT_FALSE(ended);
    EXPECT_TRUE(stopPressed);
    release.set_value();

    // A job that ends wakes the wait without the poll timer's help being needed for the result.
    int timerRuns = 0;
    QTimer::singleShot(0, [&] { ++timerRuns; });
    const auto value = worker.call<int>([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return 7;
    });
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, 7);
    EXPECT_EQ(timerRuns, 1);
}

}  // namespace
}  // namespace pelomar
