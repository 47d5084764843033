// Starting one outside program and waiting for it while the window stays alive.
//
// RunProcessAndWait polls the started process every 100 ms, lets pending window events run on
// every poll, and keeps the progress bar moving during a long wait: from the 50th poll on it
// shows a "Please wait.. " counter, and every 150 polls after that it pushes the bar's value a
// little further. The wait ends as soon as the process ends.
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

class ProgressBarControl;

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

// A process that has been started.
class RunningProcess {
  public:
    virtual ~RunningProcess() = default;
    // Waits at most timeoutMs for the process to end; true once it has ended.
    virtual bool waitForEnd(int timeoutMs) = 0;
    // Valid once ended: the exit code, or the signal number when it crashed.
    virtual int exitCode() const = 0;
    virtual bool crashed() const = 0;
    // What the process wrote to its standard error.
    virtual QByteArray standardError() = 0;
    // Ends the process at once and waits until it is gone.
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

// Added to the error number of a start failure to form the result (0x80040000 as 32 bits).
constexpr std::int32_t kStartFailureBase = -2147221504;
constexpr int kPollIntervalMs = 100;
// The poll from which on the counter shows, and the distance between value pushes.
constexpr int kCounterFirstPoll = 50;
constexpr int kPushEveryPolls = 150;

struct WaitOptions {
    // Null: real processes.
    ProcessStarter* starter = nullptr;
    int pollIntervalMs = kPollIntervalMs;
    // Null: QCoreApplication::processEvents().
    std::function<void()> processEvents;
    // Asked after pending events ran; true ends the process at once and ends the wait.
    std::function<bool()> stopRequested;
    // Told about the process once it runs, and told null before it is gone.
    std::function<void(RunningProcess*)> processChanged;
};

// What the caller may want to know beyond the result.
struct WaitOutcome {
    bool started = false;
    // Why the start failed, as the system's error number (EACCES, ENOENT, ...); 0 once started.
    int startErrorNumber = 0;
    bool crashed = false;
    bool stopped = false;
    QByteArray standardError;
};

// The bar's value after the push at poll k (k = 50, 200, 350, ...), for itemCount items and
// the start value.
double pushedValue(std::int32_t itemCount, std::int32_t startValue, int poll);

// The counter text shown at poll k (k >= 50).
QString counterText(const QString& baseText, int poll);

// Starts the program, waits for its end, and returns its exit code; when it cannot be started,
// the start failure's error number plus kStartFailureBase, without touching the bar. With a
// progress bar, the counter and pushes run while waiting, and the bar's text is restored at the
// end (to "Progress Bar" when baseText is empty); its value is left as it is.
std::int32_t runProcessAndWait(const CommandLine& commandLine, ProgressBarControl* progressBar,
                               const QString& baseText, std::int32_t startValue,
                               std::int32_t itemCount, const WaitOptions& options = {},
                               WaitOutcome* outcome = nullptr);

}  // namespace pelomar
