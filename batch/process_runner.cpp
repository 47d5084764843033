#include "batch/process_runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <cmath>

#include "support/progress_bar_control.h"

namespace pelomar {

namespace {

class QtRunningProcess final : public RunningProcess {
  public:
    QProcess process;

    ~QtRunningProcess() override {
        if (process.state() != QProcess::NotRunning) kill();
    }

    bool waitForEnd(int timeoutMs) override {
        // waitForFinished answers false for a process that has already ended, so ask the state.
        if (process.state() != QProcess::NotRunning) process.waitForFinished(timeoutMs);
        return process.state() == QProcess::NotRunning;
    }
    int exitCode() const override { return process.exitCode(); }
    bool crashed() const override { return process.exitStatus() == QProcess::CrashExit; }
    QByteArray standardError() override {
        m_error += process.readAllStandardError();
        return m_error;
    }
    void kill() override {
        process.kill();
        process.waitForFinished(5000);
    }

  private:
    QByteArray m_error;
};

// QProcess does not hand out the system's error number for a failed start, so it is worked out
// from the program file the way the system decides.
int startErrorNumber(const QString& program) {
    QString path = program;
    if (!program.contains(QLatin1Char('/'))) {
        path = QStandardPaths::findExecutable(program);
        if (path.isEmpty()) return ENOENT;
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    if (::stat(name.constData(), &status) != 0) return errno;
    if (S_ISDIR(status.st_mode)) return EACCES;
    // Unlike the mode bits, access() also refuses a file on a file system mounted noexec.
    if (::access(name.constData(), X_OK) != 0) return errno;
    return ENOEXEC;
}

// Halves go to the even neighbour, whatever the floating-point rounding mode is.
double roundHalfEven(double x) {
    const double below = std::floor(x);
    const double fraction = x - below;
    if (fraction > 0.5) return below + 1.0;
    if (fraction < 0.5) return below;
    return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

}  // namespace

std::unique_ptr<RunningProcess> QtProcessStarter::start(const CommandLine& commandLine,
                                                        int* errorNumber) {
    auto running = std::make_unique<QtRunningProcess>();
    running->process.setProgram(commandLine.program);
    running->process.setArguments(commandLine.arguments);
    running->process.setStandardOutputFile(QProcess::nullDevice());
    if (!commandLine.environment.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : commandLine.environment) environment.insert(name, value);
        running->process.setProcessEnvironment(environment);
    }
    // Cleared in the child only, between fork and exec, so no other program ever inherits it.
    if (const int descriptor = commandLine.keepOpenDescriptor; descriptor >= 0) {
        running->process.setChildProcessModifier([descriptor] {
            const int flags = ::fcntl(descriptor, F_GETFD);
            if (flags >= 0) ::fcntl(descriptor, F_SETFD, flags & ~FD_CLOEXEC);
        });
    }
    running->process.start(QIODevice::ReadOnly);
    if (!running->process.waitForStarted(-1)) {
        if (errorNumber) *errorNumber = startErrorNumber(commandLine.program);
        return nullptr;
    }
    return running;
}

double pushedValue(std::int32_t itemCount, std::int32_t startValue, int poll) {
    // An item count below 1 would divide by zero; one item is the closest meaningful job.
    const double items = itemCount < 1 ? 1.0 : static_cast<double>(itemCount);
    const double step = roundHalfEven(100.0 / items / 10.0);
    const double cap = roundHalfEven(100.0 / items + startValue - step);
    const int pushes = (poll - kCounterFirstPoll) / kPushEveryPolls;
    const double candidate = pushes * step + startValue;
    return candidate < cap ? candidate : cap;
}

QString counterText(const QString& baseText, int poll) {
    QString text = baseText;
    if (!baseText.isEmpty()) text += QStringLiteral(", ");
    text += QStringLiteral("Please wait.. ") + QString::number(poll - kCounterFirstPoll);
    return text;
}

std::int32_t runProcessAndWait(const CommandLine& commandLine, ProgressBarControl* progressBar,
                               const QString& baseText, std::int32_t startValue,
                               std::int32_t itemCount, const WaitOptions& options,
                               WaitOutcome* outcome) {
    WaitOutcome local;
    WaitOutcome& result = outcome ? *outcome : local;
    result = WaitOutcome{};

    QtProcessStarter qtStarter;
    ProcessStarter& starter = options.starter ? *options.starter : qtStarter;

    int errorNumber = 0;
    std::unique_ptr<RunningProcess> process = starter.start(commandLine, &errorNumber);
    if (!process) {
        result.startErrorNumber = errorNumber;
        return errorNumber + kStartFailureBase;
    }
    result.started = true;

    bool stopped = false;
    auto pump = [&] {
        if (options.processEvents)
            options.processEvents();
        else if (QCoreApplication::instance())
            QCoreApplication::processEvents();
        if (!stopped && options.stopRequested && options.stopRequested()) stopped = true;
    };

    if (options.processChanged) options.processChanged(process.get());
    int poll = 0;
    for (;;) {
        pump();
        if (stopped) break;
        // Waiting on the process instead of sleeping ends the wait the moment it exits.
        if (process->waitForEnd(options.pollIntervalMs)) break;
        if (!progressBar) continue;
        pump();
        if (stopped) break;
        ++poll;
        if (poll >= kCounterFirstPoll) {
            pump();
            if (stopped) break;
            progressBar->setText(counterText(baseText, poll));
            if ((poll - kCounterFirstPoll) % kPushEveryPolls == 0)
                progressBar->setValue(pushedValue(itemCount, startValue, poll));
            pump();
            if (stopped) break;
        }
        pump();
        if (stopped) break;
    }

    if (stopped) {
        process->kill();
        result.stopped = true;
    }
    const std::int32_t exitCode = process->exitCode();
    result.crashed = process->crashed();
    result.standardError = process->standardError();
    if (options.processChanged) options.processChanged(nullptr);
    process.reset();

    // A stop means the window is going away: its bar is left alone.
    if (progressBar && !result.stopped)
        progressBar->setText(baseText.isEmpty() ? QStringLiteral("Progress Bar") : baseText);
    return exitCode;
}

}  // namespace pelomar
