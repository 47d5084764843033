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
#include "process_test_support.h"

namespace pelomar {
namespace {

using pelomar::testing::Ended;
using pelomar::testing::runToEnd;
using pelomar::testing::writeFile;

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
    // Arguments with spaces and shell characters arrive as they are: no shell reads them.
    const Ended ended = runToEnd({tool, {"a b", "x;$(touch y)"}});
    EXPECT_EQ(ended.exitCode, 3);
    EXPECT_EQ(ended.startError, 0);
    EXPECT_FALSE(ended.crashed);
    EXPECT_EQ(ended.standardError, QByteArray("x;$(touch y): broken\n"));
    EXPECT_FALSE(QFile::exists(m_dir.filePath("y")));
}

TEST_F(RealProcess, AddedVariablesJoinTheEnvironment) {
    qputenv("PELOMAR_TEST_KEPT", "kept");
    const QString tool = script("env", "echo \"$PELOMAR_TEST_KEPT $PELOMAR_TEST_ADDED\" >&2");
    CommandLine command{tool, {}};
    command.environment.append({QStringLiteral("PELOMAR_TEST_ADDED"), QStringLiteral("a b")});
    const Ended ended = runToEnd(command);
    qunsetenv("PELOMAR_TEST_KEPT");
    EXPECT_EQ(ended.exitCode, 0);
    EXPECT_EQ(ended.standardError, QByteArray("kept a b\n"));
}

// The end is told from the event loop, without anyone asking; until then the process has not
// ended, and nothing waited for it.
TEST_F(RealProcess, EndIsToldWithoutBeingAskedFor) {
    const QString tool = script("quick", "read line\nexit 0");
    QtProcessStarter starter;
    int error = 0;
    auto process = starter.start({tool, {}}, &error);
    ASSERT_NE(process, nullptr);
    bool told = false;
    process->whenEnded([&] { told = true; });
    pelomar::testing::letEventsRunFor(100);
    // The script waits for a line that never comes.
    EXPECT_FALSE(told);
    EXPECT_FALSE(process->hasEnded());
    process->kill();
    EXPECT_TRUE(pelomar::testing::waitUntil([&] { return told; }, 30000));
    EXPECT_TRUE(process->hasEnded());
}

TEST_F(RealProcess, CrashIsReported) {
    const QString tool = script("crash", "kill -SEGV $$");
    EXPECT_TRUE(runToEnd({tool, {}}).crashed);
}

TEST_F(RealProcess, ProgramsThatCannotStartGiveTheirErrorNumber) {
    const QString plain = script("plain", "exit 0", false);
    EXPECT_EQ(runToEnd({m_dir.filePath("missing"), {}}).startError, ENOENT);
    EXPECT_EQ(runToEnd({plain, {}}).startError, EACCES);
    EXPECT_EQ(runToEnd({m_dir.path(), {}}).startError, EACCES);
}

TEST_F(RealProcess, ProgramOnANoexecMountIsRefusedWithPermissionDenied) {
    pelomar::testing::NoexecMount mount(m_dir.filePath("noexec"));
    if (!mount.mounted()) GTEST_SKIP() << mount.reason();
    // Its mode bits say it may run; the mount says it may not.
    const QString tool = script("noexec/tool", "exit 0");
    EXPECT_EQ(runToEnd({tool, {}}).startError, EACCES);
}

TEST_F(RealProcess, ProgramHeldInMemoryRunsThroughItsDescriptor) {
    // A script, whose interpreter opens the program by its name, needs the descriptor open.
    InMemoryProgram program;
    ASSERT_TRUE(program.load("#!/bin/sh\necho \"ran with $1\" >&2\nexit 7\n"));
    CommandLine command{program.path(), {QStringLiteral("argument")}};
    command.keepOpenDescriptor = program.descriptor();
    const Ended ended = runToEnd(command);
    EXPECT_EQ(ended.exitCode, 7);
    EXPECT_EQ(ended.standardError, QByteArray("ran with argument\n"));
}

TEST_F(RealProcess, ProgramHeldInMemoryIsNotHandedToOtherPrograms) {
    InMemoryProgram program;
    ASSERT_TRUE(program.load("#!/bin/sh\nexit 0\n"));
    const QString tool =
        script("tool", "case \"$(readlink /proc/$$/fd/$1)\" in *memfd*) exit 1 ;; esac\nexit 0");
    const Ended ended = runToEnd({tool, {QString::number(program.descriptor())}});
    EXPECT_EQ(ended.startError, 0);
    EXPECT_EQ(ended.exitCode, 0);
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
    const Ended ended = runToEnd({tool, leaked.arguments()});
    EXPECT_EQ(ended.exitCode, 0);
    EXPECT_EQ(ended.standardError, QByteArray());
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
    const Ended ended = runToEnd(command);
    EXPECT_EQ(ended.exitCode, 0);
    const QList<QByteArray> lines = ended.standardError.split('\n');
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().startsWith("/memfd:")) << ended.standardError.toStdString();
    EXPECT_EQ(ended.standardError.count("memfd:"), 1) << ended.standardError.toStdString();
}

}  // namespace
}  // namespace pelomar
