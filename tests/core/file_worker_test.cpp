#include "support/file_worker.h"

#include "tests/core/core_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <vector>

namespace pelomar {
namespace {

// A posted job runs while the caller goes on, and a later job's outcome comes back only after
// it, so the caller can collect what it made without waiting for it at the moment it posted it.
TEST(FileWorker, APostedJobRunsAheadOfALaterOne) {
    testing::testApplication();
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
    std::optional<int> seen;
    worker.then([made] { return made->load(); }, [&](int value) { seen = value; });
    release.set_value();
    ASSERT_TRUE(testing::waitUntil([&] { return seen.has_value(); }));
    EXPECT_EQ(*seen, 5);
}

// then(): the caller goes on at once, and each outcome comes back on the caller's thread, from
// its event loop, in the order the jobs were given.
TEST(FileWorker, OutcomesComeBackOnTheCallersThreadInOrder) {
    testing::testApplication();
    FileWorker worker;
    const auto caller = std::this_thread::get_id();
    std::vector<int> arrived;
    bool sameThread = true;
    std::atomic<bool> jobRanElsewhere{false};
    for (int job = 0; job < 5; ++job)
        worker.then(
            [job, caller, &jobRanElsewhere] {
                if (std::this_thread::get_id() != caller) jobRanElsewhere = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(job == 0 ? 20 : 0));
                return job;
            },
            [&](int outcome) {
                sameThread = sameThread && std::this_thread::get_id() == caller;
                arrived.push_back(outcome);
            });
    bool nothingDone = false;
    worker.then([] {}, [&] { nothingDone = true; });
    // Nothing arrives before the caller's events run.
    EXPECT_TRUE(arrived.empty());
    EXPECT_TRUE(testing::waitUntil([&] { return nothingDone; }));
    EXPECT_EQ(arrived, std::vector<int>({0, 1, 2, 3, 4}));
    EXPECT_TRUE(sameThread);
    EXPECT_TRUE(jobRanElsewhere);
}

// abandon() while a job is stuck: neither its outcome nor those of the jobs queued behind it
// ever arrive, those jobs never run, and the next job runs at once on a fresh thread. A worker
// that is gone delivers nothing either.
TEST(FileWorker, AnAbandonedOrDestroyedWorkerDeliversNothingMore) {
    testing::testApplication();
    auto worker = std::make_unique<FileWorker>();
    std::promise<void> release;
    auto released = release.get_future().share();
    auto stuckBegan = std::make_shared<std::atomic<bool>>(false);
    auto stuckEnded = std::make_shared<std::atomic<bool>>(false);
    auto queuedRan = std::make_shared<std::atomic<bool>>(false);
    int delivered = 0;
    worker->then(
        [released, stuckBegan, stuckEnded] {
            *stuckBegan = true;
            released.wait();
            *stuckEnded = true;
        },
        [&] { ++delivered; });
    worker->then([queuedRan] { *queuedRan = true; }, [&] { ++delivered; });
    ASSERT_TRUE(testing::waitUntil([&] { return stuckBegan->load(); }));
    worker->abandon();
    EXPECT_EQ(worker->abandonedLanes(), 1);

    int next = 0;
    worker->then([] { return 2; }, [&](int outcome) { next = outcome; });
    EXPECT_TRUE(testing::waitUntil([&] { return next == 2; }));
    EXPECT_FALSE(*stuckEnded);

    release.set_value();
    EXPECT_TRUE(testing::waitUntil([&] { return stuckEnded->load(); }));
    // Time for a wrongly queued outcome to arrive.
    testing::letEventsRunFor(50);
    EXPECT_EQ(delivered, 0);
    EXPECT_FALSE(*queuedRan);

    std::promise<void> slowRelease;
    auto slow = slowRelease.get_future().share();
    auto slowBegan = std::make_shared<std::atomic<bool>>(false);
    auto slowEnded = std::make_shared<std::atomic<bool>>(false);
    worker->then(
        [slow, slowBegan, slowEnded] {
            *slowBegan = true;
            slow.wait();
            *slowEnded = true;
            return 1;
        },
        [&](int) { ++delivered; });
    ASSERT_TRUE(testing::waitUntil([&] { return slowBegan->load(); }));
    worker.reset();
    slowRelease.set_value();
    EXPECT_TRUE(testing::waitUntil([&] { return slowEnded->load(); }));
    testing::letEventsRunFor(50);
    EXPECT_EQ(delivered, 0);
}

}  // namespace
}  // namespace pelomar
