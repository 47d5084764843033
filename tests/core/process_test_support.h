// Running a real program to its end in a test, the way the run learns of the end.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <functional>

#include "batch/conversion_run.h"
#include "batch/process_runner.h"
#include "core_test_support.h"

namespace pelomar::testing {

// How a real process ended, learned the way the run learns it: from the call that tells its end.
struct Ended {
    // The system's error number when it did not start.
    int startError = 0;
    int exitCode = 0;
    bool crashed = false;
    QByteArray standardError;
};

// The process is gone, or a zombie that its QProcess has yet to reap: a run sends the kill and
// does not wait for the end.
inline bool processIsGoneOrZombie(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.size() > close + 2 && line[close + 2] == 'Z';
}

inline Ended runToEnd(const CommandLine& command) {
    // The end is told from the event loop.
    testApplication();
    QtProcessStarter starter;
    Ended ended;
    auto process = starter.start(command, &ended.startError);
    if (!process) return ended;
    bool told = false;
    process->whenEnded([&] { told = true; });
    EXPECT_TRUE(pelomar::testing::waitUntil([&] { return told; }, 30000));
    EXPECT_TRUE(process->hasEnded());
    ended.startError = process->startErrorNumber();
    ended.exitCode = process->exitCode();
    ended.crashed = process->crashed();
    ended.standardError = process->standardError();
    return ended;
}

// Starts the run and lets the events run until it has ended, calling onEvents after each round
// of them, as a window's clicks and timers would come.
inline void startAndFinish(ConversionRun& run, const std::function<void()>& onEvents = {}) {
    testApplication();
    run.start();
    QTimer wake;
    wake.start(5);
    QElapsedTimer waited;
    waited.start();
    while (run.isConverting()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (!run.isConverting()) break;
        if (onEvents) onEvents();
        if (waited.hasExpired(120000)) {
            ADD_FAILURE() << "the run did not end";
            return;
        }
    }
}

}  // namespace pelomar::testing
