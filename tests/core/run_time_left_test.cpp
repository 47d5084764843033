#include "app/run_time_left.h"

#include <gtest/gtest.h>

#include <vector>

namespace pelomar {
namespace {

// The estimate: the whole run at the pace of the part done, less the time gone since it began.
TEST(RunTimeLeft, EstimatesFromThePaceSoFar) {
    const struct {
        const char* name;
        qint64 reportMs;
        double fraction;
        qint64 nowMs;
        std::optional<qint64> secondsLeft;
    } cases[] = {
        {"a quarter in 10 s", 10'000, 0.25, 10'000, 30},
        {"falls between reports", 10'000, 0.25, 25'000, 15},
        {"never below zero", 10'000, 0.25, 60'000, 0},
        {"rounded up", 1'000, 0.3, 1'000, 3},
        {"nothing done yet", 10'000, 0.0, 10'000, std::nullopt},
        {"too early to tell", 400, 0.5, 400, std::nullopt},
        {"done", 8'000, 1.0, 8'000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunTimeLeft left;
        left.begin(0);
        left.filesProgressed(c.fraction, c.reportMs);
        EXPECT_EQ(left.secondsLeft(c.nowMs), c.secondsLeft);
    }
}

// Once the files' sizes are known, the work done is the pixels of the files that ended against
// the pixels of all, so a large photo done early counts for more than a handful of small ones.
TEST(RunTimeLeft, WeighsEachFileByItsPixels) {
    const struct {
        const char* name;
        QHash<EntryId, qint64> pixels;
        // Everything at 10 s, in this order: the run's own count of files, the ends of files
        // before the sizes arrive, the sizes, the ends of files after them.
        double filesFraction;
        std::vector<EntryId> endedBefore;
        std::vector<EntryId> endedAfter;
        double fraction;
        std::optional<qint64> secondsLeft;
    } cases[] = {
        {"large photo first",
         {{1, 8'000'000}, {2, 1'000'000}, {3, 1'000'000}},
         1.0 / 3,
         {},
         {1},
         0.8,
         3},
        {"the share shown never falls",
         {{1, 8'000'000}, {2, 1'000'000}, {3, 1'000'000}},
         0.5,
         {},
         {2},
         0.5,
         10},
        {"small photos first",
         {{1, 8'000'000}, {2, 1'000'000}, {3, 1'000'000}},
         0.0,
         {},
         {2, 3},
         0.2,
         40},
        {"ended before the sizes came",
         {{1, 8'000'000}, {2, 1'000'000}, {3, 1'000'000}},
         0.0,
         {1},
         {},
         0.8,
         3},
        {"unknown size counts as the average",
         {{1, 4'000'000}, {2, 0}, {3, 2'000'000}},
         0.0,
         {},
         {2},
         1.0 / 3,
         20},
        {"no size known: files", {{1, 0}, {2, 0}}, 0.5, {}, {1}, 0.5, 10},
        {"the same file twice counts once",
         {{1, 1'000'000}, {2, 3'000'000}},
         0.0,
         {},
         {1, 1},
         0.25,
         30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunTimeLeft left;
        left.begin(0);
        left.filesProgressed(c.filesFraction, 10'000);
        for (const EntryId id : c.endedBefore) left.entryEnded(id, 10'000);
        left.sizesKnown(c.pixels, 10'000);
        for (const EntryId id : c.endedAfter) left.entryEnded(id, 10'000);
        EXPECT_DOUBLE_EQ(left.fraction(), c.fraction);
        EXPECT_EQ(left.secondsLeft(10'000), c.secondsLeft);
    }
}

TEST(RunTimeLeft, TitleShowsPercentAndTimeLeft) {
    const struct {
        double fraction;
        std::optional<qint64> secondsLeft;
        const char* title;
    } cases[] = {
        {0.374, 12, "37 % · 12 s left — Pelomar"},
        {0.5, 59, "50 % · 59 s left — Pelomar"},
        {0.5, 61, "50 % · 2 min left — Pelomar"},
        {0.1, 3600 + 5 * 60, "10 % · 1 h 5 min left — Pelomar"},
        {0.02, std::nullopt, "2 % — Pelomar"},
        {1.5, 0, "100 % · 0 s left — Pelomar"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunTimeLeft::title(c.fraction, c.secondsLeft, "Pelomar").toStdString(), c.title);
    }
}

}  // namespace
}  // namespace pelomar
