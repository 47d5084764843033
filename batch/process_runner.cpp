#include "batch/process_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <cmath>
#include <csignal>

#include "support/progress_bar_control.h"

// Linux 5.9 and 5.11; the build machine's headers may be older than the kernel.
#ifndef SYS_close_range
#define SYS_close_range 436
#endif
#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace pelomar {

namespace {

// The descriptors above standard error, from first up, get closed by the exec. They are marked
// rather than closed because QProcess reports a failed exec through a pipe of its own that
// must live until then. Runs between fork and exec: async-signal-safe calls only.
void closeOnExecFrom(unsigned first) {
    if (::syscall(SYS_close_range, first, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
    // Kernels before 5.11: each open descriptor, as /proc lists them.
    const int folder = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        alignas(8) char buffer[4096];
        long got = 0;
        while ((got = ::syscall(SYS_getdents64, folder, buffer, sizeof buffer)) > 0) {
            for (long at = 0; at < got;) {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
                at += entry->d_reclen;
                unsigned fd = 0;
                bool number = entry->d_name[0] != '\0';
                for (const char* c = entry->d_name; number && *c; ++c) {
                    number = *c >= '0' && *c <= '9';
                    fd = fd * 10 + static_cast<unsigned>(*c - '0');
                }
                if (number && fd >= first) ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
            }
        }
        ::close(folder);
        if (got == 0) return;
    }
    // Without /proc: every number up to the limit, which is bounded to keep the start quick.
    rlimit limit{};
    rlim_t last = 65536;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < last) last = limit.rlim_cur;
    for (rlim_t fd = first; fd < last; ++fd) ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
}

// A script's interpreter opens the script by name after the exec; a compiled program is read
// by the kernel during the exec and needs no descriptor of itself afterwards.
bool holdsScript(int descriptor) {
    char start[2] = {};
    return ::pread(descriptor, start, sizeof start, 0) == 2 && start[0] == '#' && start[1] == '!';
}

// QProcess does not hand out the system's error number for a failed start, so it is worked out
// from the program file the way the system decides.
int startErrorNumberOf(const QString& program) {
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

class QtRunningProcess final : public RunningProcess {
  public:
    explicit QtRunningProcess(QString program)
        : m_process(new QProcess), m_program(std::move(program)) {
        QObject::connect(m_process, &QProcess::errorOccurred, m_process,
                         [this](QProcess::ProcessError error) {
                             if (error != QProcess::FailedToStart) return;
                             m_startError = startErrorNumberOf(m_program);
                             if (m_ended) m_ended();
                         });
        QObject::connect(m_process, &QProcess::finished, m_process, [this] {
            if (m_ended) m_ended();
        });
    }
    // A process still running is killed and left to be reaped by its QProcess, which deletes
    // itself once it has seen the end, so that nothing here waits for it. Until then the
    // application holds it: one whose end never comes before the program ends goes with the
    // application object.
    ~QtRunningProcess() override {
        QObject::disconnect(m_process, nullptr, m_process, nullptr);
        if (m_process->state() == QProcess::NotRunning || !QCoreApplication::instance()) {
            delete m_process;
            return;
        }
        m_process->kill();
        m_process->setParent(QCoreApplication::instance());
        QObject::connect(m_process, &QProcess::finished, m_process, &QObject::deleteLater);
    }
    QtRunningProcess(const QtRunningProcess&) = delete;
    QtRunningProcess& operator=(const QtRunningProcess&) = delete;

    QProcess& process() { return *m_process; }

    bool hasEnded() override { return m_process->state() == QProcess::NotRunning; }
    void whenEnded(std::function<void()> ended) override { m_ended = std::move(ended); }
    int startErrorNumber() const override { return m_startError; }
    int exitCode() const override { return m_process->exitCode(); }
    bool crashed() const override { return m_process->exitStatus() == QProcess::CrashExit; }
    QByteArray standardError() override {
        m_error += m_process->readAllStandardError();
        return m_error;
    }
    void kill() override {
        if (m_process->state() != QProcess::NotRunning) m_process->kill();
    }

  private:
    QProcess* m_process;
    QString m_program;
    std::function<void()> m_ended;
    int m_startError = 0;
    QByteArray m_error;
};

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
    auto running = std::make_unique<QtRunningProcess>(commandLine.program);
    QProcess& process = running->process();
    process.setProgram(commandLine.program);
    process.setArguments(commandLine.arguments);
    process.setStandardOutputFile(QProcess::nullDevice());
    if (!commandLine.environment.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : commandLine.environment) environment.insert(name, value);
        process.setProcessEnvironment(environment);
    }
    // Whatever this process holds open, a descriptor some library opened without marking it,
    // the program it starts gets none of it.
    const int keep =
        commandLine.keepOpenDescriptor >= 0 && holdsScript(commandLine.keepOpenDescriptor)
            ? commandLine.keepOpenDescriptor
            : -1;
    // A program must not outlive the window that started it (a window killed with -9 leaves no
    // converter behind). The death signal follows the thread that starts the program, so
    // programs are started from the window's own thread, which lives as long as the window.
    const pid_t starter = ::getpid();
    process.setChildProcessModifier([keep, starter] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The starter may have died between the fork and the line above.
        if (::getppid() != starter) ::_exit(127);
        closeOnExecFrom(STDERR_FILENO + 1);
        // Cleared in the child only, so no other program ever inherits it.
        if (keep >= 0) ::fcntl(keep, F_SETFD, 0);
    });
    process.start(QIODevice::ReadOnly);
    // A failure found at once is told here; one found later comes as the process's end.
    if (process.state() == QProcess::NotRunning) {
        if (errorNumber) *errorNumber = startErrorNumberOf(commandLine.program);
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
    text += QCoreApplication::translate("Run", "Please wait.. ") +
            QString::number(poll - kCounterFirstPoll);
    return text;
}

}  // namespace pelomar
