#include "app/run_time_left.h"

#include <gtest/gtest.h>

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
        left.progressed(c.fraction, c.reportMs);
        EXPECT_EQ(left.secondsLeft(c.nowMs), c.secondsLeft);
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
