// The converter carried as a resource, and one run through the real converter.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "batch/conversion_run.h"
#include "batch/converter_resource.h"
#include "batch/process_runner.h"
#include "core_test_support.h"
#include "fake_message_boxes.h"
#include "list_run_host.h"
#include "process_test_support.h"
#include "support/progress_bar_control.h"

namespace pelomar {
namespace {

using pelomar::testing::readFile;
using pelomar::testing::writeFile;

#ifdef PELOMAR_CONVERTER_BUILD_PATH
constexpr const char* kBuiltConverter = PELOMAR_CONVERTER_BUILD_PATH;
constexpr const char* kEmbeddedConverter = PELOMAR_CONVERTER_EMBEDDED_PATH;
#else
constexpr const char* kBuiltConverter = nullptr;
constexpr const char* kEmbeddedConverter = nullptr;
#endif

QString versionOf(const QString& program) {
    QProcess process;
    process.start(program, {QStringLiteral("--version")});
    if (!process.waitForFinished(10000) || process.exitCode() != 0) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The program carries the built converter without its debugging sections, byte for byte as the
// build made that copy, and the copy run from memory answers as the built converter does.
TEST(ConverterResource, HoldsTheBuiltConverterWithoutItsDebugSections) {
    if (!kBuiltConverter) GTEST_SKIP() << "pelomar-convert is not part of this build";
    const QByteArray built = readFile(QString::fromUtf8(kBuiltConverter));
    const QByteArray embedded = readFile(QString::fromUtf8(kEmbeddedConverter));
    ASSERT_FALSE(built.isEmpty());
    ASSERT_FALSE(embedded.isEmpty());
    const QByteArray carried = ResourceConverterSource().converterBytes();
    EXPECT_TRUE(carried == embedded);
    EXPECT_LE(carried.size(), built.size());

    InMemoryProgram program;
    ASSERT_TRUE(program.load(carried));
    const QString version = versionOf(program.path());
    EXPECT_TRUE(version.startsWith(QLatin1String("pelomar-convert "))) << qPrintable(version);
    EXPECT_EQ(version, versionOf(QString::fromUtf8(kBuiltConverter)));
}

TEST(InMemoryProgram, HoldsTheBytesAsAProgramThatOnlyThisProcessSees) {
    const QByteArray bytes("#!/bin/sh\nexit 0\n");
    InMemoryProgram program;
    ASSERT_TRUE(program.load(bytes));
    EXPECT_EQ(readFile(program.path()), bytes);
    EXPECT_TRUE(QFileInfo(program.path()).isExecutable());
    EXPECT_EQ(::access(QFile::encodeName(program.path()).constData(), X_OK), 0);
    EXPECT_NE(::fcntl(program.descriptor(), F_GETFD) & FD_CLOEXEC, 0);

    const int descriptor = program.descriptor();
    program.release();
    EXPECT_TRUE(program.path().isEmpty());
    EXPECT_EQ(program.descriptor(), -1);
    EXPECT_EQ(::fcntl(descriptor, F_GETFD), -1);
}

// Once loaded, what the next start runs can no longer change: not through the descriptor, not
// through a new opening of the file for writing (as a started program could make of
// /proc/PID/fd), and the seals themselves cannot be lifted or added to.
TEST(InMemoryProgram, IsSealedAgainstEveryChange) {
    const QByteArray bytes("#!/bin/sh\nexit 0\n");
    InMemoryProgram program;
    ASSERT_TRUE(program.load(bytes));
    const int fd = program.descriptor();
    const int seals = ::fcntl(fd, F_GET_SEALS);
    EXPECT_EQ(seals & (F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL),
              F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);

    struct Attempt {
        const char* what;
        std::function<bool(int)> change;
    };
    const std::vector<Attempt> attempts = {
        {"write", [](int d) { return ::pwrite(d, "echo", 4, 0) >= 0; }},
        {"append", [](int d) { return ::pwrite(d, "echo", 4, 17) >= 0; }},
        {"shrink", [](int d) { return ::ftruncate(d, 2) == 0; }},
        {"grow", [](int d) { return ::ftruncate(d, 4096) == 0; }},
        {"map shared for writing",
         [](int d) {
             void* at = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, d, 0);
             if (at == MAP_FAILED) return false;
             ::munmap(at, 4096);
             return true;
         }},
        {"add a seal", [](int d) { return ::fcntl(d, F_ADD_SEALS, F_SEAL_FUTURE_WRITE) == 0; }},
    };
    const int reopened = ::open(QFile::encodeName(program.path()).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(reopened, 0);
    for (const Attempt& attempt : attempts) {
        EXPECT_FALSE(attempt.change(fd)) << attempt.what;
        EXPECT_FALSE(attempt.change(reopened)) << attempt.what << " through a new opening";
    }
    ::close(reopened);
    EXPECT_EQ(readFile(program.path()), bytes);
}

#ifdef PELOMAR_CONVERT_PROBE
// A converter taken over tries to plant another program in the in-memory file it was started
// from, every way it has: its own image, a descriptor of it, and the descriptors of the
// process that started it. The next start still runs the converter, byte for byte.
TEST(InMemoryProgram, ConverterStartedFromItCannotChangeIt) {
    const QByteArray probe = readFile(QString::fromUtf8(PELOMAR_CONVERT_PROBE));
    ASSERT_FALSE(probe.isEmpty());
    InMemoryProgram program;
    ASSERT_TRUE(program.load(probe));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString input = dir.filePath("photo.jpg");
    ASSERT_TRUE(writeFile(input, "not a JPEG, but a file to open"));
    // The run's own command: the program by its descriptor, named to be kept open.
    CommandLine command{program.path(),
                        {"--probe-on-stderr", "--probe-own-image", "-out", "png", input}};
    command.keepOpenDescriptor = program.descriptor();
    const QString report = QString::fromUtf8(testing::runToEnd(command).standardError);
    const QString throughStarter = QStringLiteral("probe: write own image /proc/%1/fd/%2: refused")
                                       .arg(::getpid())
                                       .arg(program.descriptor());
    for (const QString& line :
         {QStringLiteral("probe: write own image /proc/self/exe: refused"),
          QStringLiteral("probe: hold a descriptor of own image: refused"), throughStarter})
        EXPECT_TRUE(report.contains(line)) << line.toStdString() << " in:\n"
                                           << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral(": allowed"))) << report.toStdString();
    EXPECT_EQ(readFile(program.path()), probe);
}
#endif

// A small JPEG made here from a PPM image by libjpeg-turbo's cjpeg.
bool makeJpeg(const QString& path, int width, int height) {
    const QString cjpeg = QStandardPaths::findExecutable(QStringLiteral("cjpeg"));
    if (cjpeg.isEmpty()) return false;
    QByteArray ppm = QStringLiteral("P6 %1 %2 255\n").arg(width).arg(height).toLatin1();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ppm.append(char(x * 255 / width)).append(char(y * 255 / height)).append(char(90));
    QProcess process;
    process.setStandardOutputFile(path);
    process.start(cjpeg, {QStringLiteral("-quality"), QStringLiteral("90")});
    process.write(ppm);
    process.closeWriteChannel();
    return process.waitForFinished(30000) && process.exitCode() == 0;
}

// A run of the program's own converter over the host's entries, working under temp.
void runRealConverter(pelomar::testing::ListRunHost& host, const QString& temp) {
    const QByteArray savedTemp = qgetenv("TEMP");
    qputenv("TEMP", temp.toUtf8());
    ResourceConverterSource converter;
    RunEnvironment env;
    env.converter = &converter;
    ConversionRun run(host, env);
    testing::startAndFinish(run);
    qputenv("TEMP", savedTemp);
}

TEST(ConverterResource, RealConverterConvertsAndNamesWhatItCannot) {
    if (!kBuiltConverter) GTEST_SKIP() << "pelomar-convert is not part of this build";
    pelomar::testing::testApplication();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QDir(root.path()).mkpath("tmp");
    QDir(root.path()).mkpath("out");

    if (!makeJpeg(root.filePath("wide picture.jpg"), 37, 21)) GTEST_SKIP() << "cjpeg is missing";
    ASSERT_TRUE(writeFile(root.filePath("broken.jpg"), "this is no JPEG at all"));

    pelomar::testing::ListRunHost host;
    host.folder = root.filePath("out");
    host.entries << root.filePath("wide picture.jpg") << root.filePath("broken.jpg");
    runRealConverter(host, root.filePath("tmp"));

    const QByteArray png = readFile(root.filePath("out/wide picture.png"));
    ASSERT_GE(png.size(), 24);
    EXPECT_EQ(png.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    // IHDR: width and height, big-endian, right after the chunk header.
    EXPECT_EQ(png.mid(16, 8), QByteArray("\0\0\0\x25\0\0\0\x15", 8));
    EXPECT_FALSE(QFile::exists(root.filePath("out/broken.png")));

    ASSERT_EQ(host.boxes.shown.size(), 1u);
    const QString message = host.boxes.shown[0].text;
    EXPECT_TRUE(message.startsWith("Done.\n\n1 of 2 files could not be converted:\nbroken.jpg: "))
        << message.toStdString();
    EXPECT_FALSE(message.contains("temp.jpg")) << message.toStdString();
    EXPECT_TRUE(QDir(root.filePath("tmp")).isEmpty());
}

TEST(ConverterResource, RealConverterRunsWhereTheTemporaryFolderIsMountedNoexec) {
    if (!kBuiltConverter) GTEST_SKIP() << "pelomar-convert is not part of this build";
    pelomar::testing::testApplication();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    pelomar::testing::NoexecMount mount(root.filePath("tmp"));
    if (!mount.mounted()) GTEST_SKIP() << mount.reason();
    QDir(root.path()).mkpath("out");
    if (!makeJpeg(root.filePath("photo.jpg"), 16, 8)) GTEST_SKIP() << "cjpeg is missing";

    pelomar::testing::ListRunHost host;
    host.folder = root.filePath("out");
    host.entries << root.filePath("photo.jpg");
    runRealConverter(host, root.filePath("tmp"));

    ASSERT_EQ(host.boxes.shown.size(), 1u);
    EXPECT_EQ(host.boxes.shown[0].text, "Done.");
    const QByteArray png = readFile(root.filePath("out/photo.png"));
    ASSERT_GE(png.size(), 24);
    EXPECT_EQ(png.mid(16, 8), QByteArray("\0\0\0\x10\0\0\0\x08", 8));
    EXPECT_TRUE(QDir(root.filePath("tmp")).isEmpty());
}

}  // namespace
}  // namespace pelomar
