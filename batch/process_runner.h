// Starting an outside program and learning of its end without waiting for it, and the texts and
// values of the bar while a converter works: from the 50th poll without a finished file on,
// a "Please wait.. " counter, and every 150 polls after that a push of the bar's value.
//
// Starting a process is a small interface so that tests can drive hundreds of polls without
// waiting for them.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace pelomar {

// A program and its arguments, handed to the system as they are: no shell ever reads them.
struct CommandLine {
    QString program;
    QStringList arguments;
    // The started program gets standard input, output and error and no other descriptor of
    // this process. When it is started from memory (program is /proc/self/fd/N), N may be
    // named here: a script then finds it open, as its interpreter opens the script by that
    // name after the start; a compiled program is loaded during the start and still gets no
    // descriptor of itself. -1 for none.
    int keepOpenDescriptor = -1;
    // Variables set for the program on top of this process's environment.
    QList<std::pair<QString, QString>> environment = {};
};

// A process that has been started. Nothing here ever waits for it.
class RunningProcess {
  public:
    virtual ~RunningProcess() = default;
    // True once the process has ended, or has turned out not to start.
    virtual bool hasEnded() = 0;
    // ended is called on this thread, from its event loop, once the process has ended or has
    // turned out not to start. A stand-in that cannot tell is asked hasEnded() instead.
    virtual void whenEnded(std::function<void()> /*ended*/) {}
    // The system's error number when the program turned out not to start after start() had
    // returned it (ENOENT, EACCES, ...); 0 for a program that started.
    virtual int startErrorNumber() const { return 0; }
    // Valid once ended: the exit code, or the signal number when it crashed.
    virtual int exitCode() const = 0;
    virtual bool crashed() const = 0;
    // What the process wrote to its standard error.
    virtual QByteArray standardError() = 0;
    // Ends the process at once. The system reaps it later; the caller does not wait.
    virtual void kill() = 0;
};

class ProcessStarter {
  public:
    virtual ~ProcessStarter() = default;
    // Starts the program. On failure returns null and sets *errorNumber to the system's error
    // number for it (ENOENT for a missing program, EACCES for one that may not be run, ...).
    virtual std::unique_ptr<RunningProcess> start(const CommandLine& commandLine,
                                                  int* errorNumber) = 0;
};

// Real processes through QProcess. Standard output is discarded; standard error is kept.
class QtProcessStarter final : public ProcessStarter {
  public:
    std::unique_ptr<RunningProcess> start(const CommandLine& commandLine,
                                          int* errorNumber) override;
};

// The converter's poll: how often a run looks at its converters and counts a quiet one.
constexpr int kPollIntervalMs = 100;
// The poll from which on the counter shows, and the distance between value pushes.
constexpr int kCounterFirstPoll = 50;
constexpr int kPushEveryPolls = 150;

// How a converter's run went, as far as its entries' outcome depends on it.
struct ProcessOutcome {
    bool started = false;
    // Why the start failed, as the system's error number (EACCES, ENOENT, ...); 0 once started.
    int startErrorNumber = 0;
    bool crashed = false;
    QByteArray standardError;
};

// The bar's value after the push at poll k (k = 50, 200, 350, ...), for itemCount items and
// the start value.
double pushedValue(std::int32_t itemCount, std::int32_t startValue, int poll);

// The counter text shown at poll k (k >= 50).
QString counterText(const QString& baseText, int poll);

}  // namespace pelomar
