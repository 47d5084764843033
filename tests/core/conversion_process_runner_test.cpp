#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <vector>

#include "batch/converter_resource.h"
#include "batch/process_runner.h"
#include "core_test_support.h"
#include "support/progress_bar_control.h"

namespace pelomar {
namespace {

using pelomar::testing::writeFile;

// A progress bar that remembers every change together with the poll it happened at.
class RecordingBar : public ProgressBarControl {
  public:
    explicit RecordingBar(const int* poll) : m_poll(poll) {}
    struct Change {
        int poll;
        QString text;  // set for text changes
        std::optional<double> value;
    };
    void setText(const QString& text) override { changes.push_back({*m_poll, text, {}}); }
    void setValue(double value) override { changes.push_back({*m_poll, {}, value}); }

    std::vector<Change> texts() const {
        std::vector<Change> out;
        for (const auto& c : changes)
            if (!c.value) out.push_back(c);
        return out;
    }
    std::vector<Change> values() const {
        std::vector<Change> out;
        for (const auto& c : changes)
            if (c.value) out.push_back(c);
        return out;
    }

    std::vector<Change> changes;

  private:
    const int* m_poll;
};

// A process that ends during its (pollsUntilEnd + 1)-th wait, without any real time passing.
class FakeProcess : public RunningProcess {
  public:
    FakeProcess(int pollsUntilEnd, int exitCode, int* polls, bool* killed)
        : m_pollsUntilEnd(pollsUntilEnd), m_exitCode(exitCode), m_polls(polls), m_killed(killed) {}
    bool waitForEnd(int) override {
        if (*m_polls >= m_pollsUntilEnd) return true;
        ++*m_polls;
        return false;
    }
    int exitCode() const override { return m_exitCode; }
    bool crashed() const override { return false; }
    QByteArray standardError() override { return {}; }
    void kill() override { *m_killed = true; }

  private:
    int m_pollsUntilEnd;
    int m_exitCode;
    int* m_polls;
    bool* m_killed;
};

class FakeStarter : public ProcessStarter {
  public:
    std::unique_ptr<RunningProcess> start(const CommandLine& command, int* errorNumber) override {
        started.push_back(command);
        if (failWith) {
            *errorNumber = *failWith;
            return nullptr;
        }
        return std::make_unique<FakeProcess>(pollsUntilEnd, exitCode, &polls, &killed);
    }

    int pollsUntilEnd = 0;
    int exitCode = 0;
    std::optional<int> failWith;
    int polls = 0;
    bool killed = false;
    std::vector<CommandLine> started;
};

struct Harness {
    FakeStarter starter;
    RecordingBar bar{&starter.polls};
    int eventRounds = 0;
    WaitOptions options() {
        WaitOptions o;
        o.starter = &starter;
        o.processEvents = [this] { ++eventRounds; };
        return o;
    }
};

const CommandLine kCommand{QStringLiteral("/opt/tool"), {QStringLiteral("-out"), "png"}};

TEST(ProcessRunner, LongWaitShowsCounterFromPoll50AndPushesEvery150Polls) {
    Harness h;
    h.starter.pollsUntilEnd = 400;
    const QString base = QStringLiteral("Processing: a.jpg");

    const auto result = runProcessAndWait(kCommand, &h.bar, base, 25, 4, h.options());
    EXPECT_EQ(result, 0);

    const auto texts = h.bar.texts();
    // Polls 50..400 each show the counter, then the base text comes back.
    ASSERT_EQ(texts.size(), 400u - 50u + 1u + 1u);
    EXPECT_EQ(texts.front().poll, 50);
    EXPECT_EQ(texts.front().text, QStringLiteral("Processing: a.jpg, Please wait.. 0"));
    EXPECT_EQ(texts[1].text, QStringLiteral("Processing: a.jpg, Please wait.. 1"));
    EXPECT_EQ(texts[texts.size() - 2].text, QStringLiteral("Processing: a.jpg, Please wait.. 350"));
    EXPECT_EQ(texts.back().text, base);

    const auto values = h.bar.values();
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].poll, 50);
    EXPECT_EQ(*values[0].value, 25.0);
    EXPECT_EQ(values[1].poll, 200);
    EXPECT_EQ(*values[1].value, 27.0);
    EXPECT_EQ(values[2].poll, 350);
    EXPECT_EQ(*values[2].value, 29.0);
    EXPECT_GE(h.eventRounds, 400);
}

TEST(ProcessRunner, PushesStopAtTheCap) {
    Harness h;
    h.starter.pollsUntilEnd = 50 + 150 * 14;
    runProcessAndWait(kCommand, &h.bar, QStringLiteral("x"), 25, 4, h.options());
    std::vector<double> pushed;
    for (const auto& c : h.bar.values()) pushed.push_back(*c.value);
    const std::vector<double> expected{25, 27, 29, 31, 33, 35, 37, 39, 41, 43, 45, 47, 48, 48, 48};
    EXPECT_EQ(pushed, expected);
}

TEST(ProcessRunner, PushStepFollowsItemCountWithHalvesToEven) {
    // Step per push for N = 1..20: the nearest integer to 10 / N, 2.5 and 0.5 going down.
    const int steps[] = {10, 5, 3, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
    for (int n = 1; n <= 20; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(pushedValue(n, 0, 50), 0.0);
        EXPECT_EQ(pushedValue(n, 0, 200), steps[n - 1]);
        EXPECT_EQ(pushedValue(n, 0, 350), 2.0 * steps[n - 1]);
    }
    // The last file of a one-file run climbs past 100 up to its cap of 190.
    EXPECT_EQ(pushedValue(1, 100, 200), 110.0);
    EXPECT_EQ(pushedValue(1, 100, 50 + 150 * 20), 190.0);
}

TEST(ProcessRunner, ShortProcessLeavesBarAsItWasExceptTheText) {
    Harness h;
    h.starter.pollsUntilEnd = 3;
    h.starter.exitCode = 7;
    const auto result = runProcessAndWait(kCommand, &h.bar, QStringLiteral("Processing: b.jpg"), 50,
                                          2, h.options());
    EXPECT_EQ(result, 7);
    ASSERT_EQ(h.bar.changes.size(), 1u);
    EXPECT_EQ(h.bar.changes[0].text, QStringLiteral("Processing: b.jpg"));
}

TEST(ProcessRunner, WaitEndsInThePollDuringWhichTheProcessEnds) {
    Harness h;
    h.starter.pollsUntilEnd = 60;
    runProcessAndWait(kCommand, &h.bar, QStringLiteral("t"), 0, 1, h.options());
    // The counter stops at the last full poll; no poll runs after the end.
    const auto texts = h.bar.texts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2].text, QStringLiteral("t, Please wait.. 10"));
    EXPECT_EQ(h.starter.polls, 60);
}

TEST(ProcessRunner, EmptyBaseTextHasNoLeadingCommaAndEndsOnIdleText) {
    Harness h;
    h.starter.pollsUntilEnd = 51;
    runProcessAndWait(kCommand, &h.bar, QString(), 0, 1, h.options());
    const auto texts = h.bar.texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, QStringLiteral("Please wait.. 0"));
    EXPECT_EQ(texts[1].text, QStringLiteral("Please wait.. 1"));
    EXPECT_EQ(texts[2].text, QStringLiteral("Progress Bar"));
}

TEST(ProcessRunner, WithoutBarNoCounterAndCommandPassedAsIs) {
    Harness h;
    h.starter.pollsUntilEnd = 120;
    h.starter.exitCode = 4;
    EXPECT_EQ(runProcessAndWait(kCommand, nullptr, QStringLiteral("x"), 0, 1, h.options()), 4);
    ASSERT_EQ(h.starter.started.size(), 1u);
    EXPECT_EQ(h.starter.started[0].program, kCommand.program);
    EXPECT_EQ(h.starter.started[0].arguments, kCommand.arguments);
}

TEST(ProcessRunner, StartFailureGivesErrorNumberPlusBaseAndLeavesBarAlone) {
    Harness h;
    h.starter.failWith = 2;
    EXPECT_EQ(runProcessAndWait(kCommand, &h.bar, QStringLiteral("x"), 0, 1, h.options()),
              -2147221502);
    EXPECT_TRUE(h.bar.changes.empty());
}

TEST(ProcessRunner, StopEndsTheProcessAndLeavesTheBar) {
    Harness h;
    h.starter.pollsUntilEnd = 1000;
    WaitOptions options = h.options();
    options.stopRequested = [&] { return h.starter.polls >= 70; };
    WaitOutcome outcome;
    runProcessAndWait(kCommand, &h.bar, QStringLiteral("x"), 0, 1, options, &outcome);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_TRUE(h.starter.killed);
    EXPECT_EQ(h.starter.polls, 70);
    EXPECT_EQ(h.bar.texts().back().text, QStringLiteral("x, Please wait.. 19"));
}

// Real processes, made by the test as small scripts.
class RealProcess : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        pelomar::testing::testApplication();
    }
    QString script(const QString& name, const QByteArray& body, bool executable = true) {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(writeFile(path, "#!/bin/sh\n" + body + "\n"));
        if (executable)
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    QTemporaryDir m_dir;
};

TEST_F(RealProcess, ExitCodeAndStandardErrorComeBack) {
    const QString tool = script("tool", "echo \"$2: broken\" >&2\nexit 3");
    int polls = 0;
    RecordingBar bar(&polls);
    WaitOutcome outcome;
    // Arguments with spaces and shell characters arrive as they are: no shell reads them.
    const auto result = runProcessAndWait({tool, {"a b", "x;$(touch y)"}}, &bar,
                                          QStringLiteral("base"), 0, 1, {}, &outcome);
    EXPECT_EQ(result, 3);
    EXPECT_TRUE(outcome.started);
    EXPECT_FALSE(outcome.crashed);
    EXPECT_EQ(outcome.standardError, QByteArray("x;$(touch y): broken\n"));
    EXPECT_FALSE(QFile::exists(m_dir.filePath("y")));
    ASSERT_EQ(bar.changes.size(), 1u);
    EXPECT_EQ(bar.changes[0].text, QStringLiteral("base"));
}

TEST_F(RealProcess, AddedVariablesJoinTheEnvironment) {
    qputenv("PELOMAR_TEST_KEPT", "kept");
    const QString tool = script("env", "echo \"$PELOMAR_TEST_KEPT $PELOMAR_TEST_ADDED\" >&2");
    CommandLine command{tool, {}};
    command.environment.append({QStringLiteral("PELOMAR_TEST_ADDED"), QStringLiteral("a b")});
    WaitOutcome outcome;
    EXPECT_EQ(runProcessAndWait(command, nullptr, QString(), 0, 1, {}, &outcome), 0);
    qunsetenv("PELOMAR_TEST_KEPT");
    EXPECT_EQ(outcome.standardError, QByteArray("kept a b\n"));
}

TEST_F(RealProcess, EndIsNoticedWithoutWaitingForTheTick) {
    const QString tool = script("quick", "exit 0");
    WaitOptions options;
    options.pollIntervalMs = 60000;
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(runProcessAndWait({tool, {}}, nullptr, QString(), 0, 1, options), 0);
    // Waiting for the tick would take a minute.
    EXPECT_LT(timer.elapsed(), 30000);
}

TEST_F(RealProcess, CrashIsReported) {
    const QString tool = script("crash", "kill -SEGV $$");
    WaitOutcome outcome;
    runProcessAndWait({tool, {}}, nullptr, QString(), 0, 1, {}, &outcome);
    EXPECT_TRUE(outcome.crashed);
}

TEST_F(RealProcess, ProgramsThatCannotStartGiveTheirErrorNumber) {
    const QString plain = script("plain", "exit 0", false);
    EXPECT_EQ(runProcessAndWait({m_dir.filePath("missing"), {}}, nullptr, QString(), 0, 1),
              ENOENT + kStartFailureBase);
    EXPECT_EQ(runProcessAndWait({plain, {}}, nullptr, QString(), 0, 1), EACCES + kStartFailureBase);
    EXPECT_EQ(runProcessAndWait({m_dir.path(), {}}, nullptr, QString(), 0, 1),
              EACCES + kStartFailureBase);
}

TEST_F(RealProcess, ProgramOnANoexecMountIsRefusedWithPermissionDenied) {
    pelomar::testing::NoexecMount mount(m_dir.filePath("noexec"));
    if (!mount.mounted()) GTEST_SKIP() << mount.reason();
    // Its mode bits say it may run; the mount says it may not.
    const QString tool = script("noexec/tool", "exit 0");
    WaitOutcome outcome;
    EXPECT_EQ(runProcessAndWait({tool, {}}, nullptr, QString(), 0, 1, {}, &outcome),
              EACCES + kStartFailureBase);
    EXPECT_FALSE(outcome.started);
    EXPECT_EQ(outcome.startErrorNumber, EACCES);
}

TEST_F(RealProcess, ProgramHeldInMemoryRunsThroughItsDescriptor) {
    // A script, whose interpreter opens the program by its name, needs the descriptor open.
    InMemoryProgram program;
    ASSERT_TRUE(program.load("#!/bin/sh\necho \"ran with $1\" >&2\nexit 7\n"));
    CommandLine command{program.path(), {QStringLiteral("argument")}};
    command.keepOpenDescriptor = program.descriptor();
    WaitOutcome outcome;
    EXPECT_EQ(runProcessAndWait(command, nullptr, QString(), 0, 1, {}, &outcome), 7);
    EXPECT_EQ(outcome.standardError, QByteArray("ran with argument\n"));
}

TEST_F(RealProcess, ProgramHeldInMemoryIsNotHandedToOtherPrograms) {
    InMemoryProgram program;
    ASSERT_TRUE(program.load("#!/bin/sh\nexit 0\n"));
    const QString tool =
        script("tool", "case \"$(readlink /proc/$$/fd/$1)\" in *memfd*) exit 1 ;; esac\nexit 0");
    EXPECT_EQ(runProcessAndWait({tool, {QString::number(program.descriptor())}}, nullptr, QString(),
                                0, 1),
              0);
}

// Descriptors this process holds without close-on-exec (a library may open them so), at
// numbers no shell picks for itself.
class LeakedDescriptors {
  public:
    LeakedDescriptors() {
        int ends[2] = {-1, -1};
        if (::pipe(ends) == 0) {
            take(ends[0], 40);
            take(ends[1], 41);
        }
        take(::open("/dev/null", O_RDWR), 42);
    }
    ~LeakedDescriptors() {
        for (int fd : numbers) ::close(fd);
    }
    QStringList arguments() const {
        QStringList list;
        for (int fd : numbers) list << QString::number(fd);
        return list;
    }
    std::vector<int> numbers;

  private:
    void take(int fd, int at) {
        if (fd < 0 || ::dup2(fd, at) != at) return;
        ::close(fd);
        numbers.push_back(at);
    }
};

TEST_F(RealProcess, StartedProgramGetsOnlyTheStandardDescriptors) {
    LeakedDescriptors leaked;
    ASSERT_EQ(leaked.numbers.size(), 3u);
    for (int fd : leaked.numbers) ASSERT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    const QString tool = script("tool",
                                "for fd in \"$@\"; do\n"
                                "  [ -e /proc/$$/fd/$fd ] && echo \"inherited $fd\" >&2\n"
                                "done\n"
                                "exit 0");
    WaitOutcome outcome;
    EXPECT_EQ(runProcessAndWait({tool, leaked.arguments()}, nullptr, QString(), 0, 1, {}, &outcome),
              0);
    EXPECT_EQ(outcome.standardError, QByteArray());
}

// Stands in for a window that is killed: started as a program of its own by the test below, it
// starts a long program, names its process id in a file and waits to be killed.
TEST_F(RealProcess, DISABLED_StarterThatWaitsToBeKilled) {
    const QString pidFile = qEnvironmentVariable("PELOMAR_TEST_PID_FILE");
    if (pidFile.isEmpty()) GTEST_SKIP() << "only started by the test below";
    QtProcessStarter starter;
    int error = 0;
    // The program names itself, then becomes the long wait.
    const QString script =
        QStringLiteral("echo $$ > \"$1.part\" && mv \"$1.part\" \"$1\" && exec sleep 60");
    auto running = starter.start(
        {QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QStringLiteral("sh"), pidFile}},
        &error);
    ASSERT_NE(running, nullptr);
    ::sleep(60);
}

// Whether a process still runs; a zombie that nobody reaps has ended too.
bool processRuns(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.size() > close + 2 && line[close + 2] != 'Z';
}

TEST_F(RealProcess, ProgramDiesWithTheProcessThatStartedIt) {
    const QString pidFile = m_dir.filePath(QStringLiteral("pid"));
    QProcess starter;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PELOMAR_TEST_PID_FILE"), pidFile);
    starter.setProcessEnvironment(environment);
    starter.start(QStringLiteral("/proc/self/exe"),
                  {QStringLiteral("--gtest_filter=RealProcess.DISABLED_StarterThatWaitsToBeKilled"),
                   QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(starter.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(pidFile) && clock.elapsed() < 20000) ::usleep(20000);
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the starter named no program";
    const qint64 program = file.readAll().toLongLong();
    ASSERT_GT(program, 0);
    ASSERT_TRUE(processRuns(program));

    ::kill(static_cast<pid_t>(starter.processId()), SIGKILL);
    starter.waitForFinished();
    clock.restart();
    while (processRuns(program) && clock.elapsed() < 5000) ::usleep(20000);
    EXPECT_FALSE(processRuns(program));
    if (processRuns(program)) ::kill(static_cast<pid_t>(program), SIGKILL);
}

// The way the run starts its converter: a compiled program, from memory, with its descriptor
// named to be kept. It runs, and holds no descriptor of its own file, which a taken-over
// program could otherwise use against the next start.
TEST_F(RealProcess, CompiledProgramFromMemoryHoldsNoDescriptorOfItself) {
    QFile shell(QStringLiteral("/bin/sh"));
    ASSERT_TRUE(shell.open(QIODevice::ReadOnly));
    InMemoryProgram program;
    ASSERT_TRUE(program.load(shell.readAll()));
    ASSERT_FALSE(program.path().isEmpty());
    CommandLine command{program.path(),
                        {QStringLiteral("-c"),
                         QStringLiteral("readlink /proc/$$/exe >&2; ls -l /proc/$$/fd/ >&2")}};
    command.keepOpenDescriptor = program.descriptor();
    WaitOutcome outcome;
    EXPECT_EQ(runProcessAndWait(command, nullptr, QString(), 0, 1, {}, &outcome), 0);
    const QList<QByteArray> lines = outcome.standardError.split('\n');
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().startsWith("/memfd:")) << outcome.standardError.toStdString();
    EXPECT_EQ(outcome.standardError.count("memfd:"), 1) << outcome.standardError.toStdString();
}

}  // namespace
}  // namespace pelomar
