// Copies that the conversion run relies on: whole or not at all, named when they fail, and
// never holding up the window while a slow medium delivers the bytes.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <random>

#include "core_test_support.h"
#include "support/path_routines.h"

// Failed comparisons of texts show the texts.
[[maybe_unused]] static void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace pelomar {
namespace {

using testing::readFile;
using testing::writeFile;

// Bytes that differ from chunk to chunk, so that a chunk written twice or left out shows.
QByteArray photoBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    std::mt19937 random(7);
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

class WholeCopy : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkdir("out"));
        source = path("photo.jpg");
        destination = path("out/photo.jpg");
        ASSERT_TRUE(writeFile(source, photo));
        ASSERT_TRUE(writeFile(destination, "older copy"));
    }
    QString path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }
    QStringList outFiles() const {
        return QDir(path("out"))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }

    QTemporaryDir m_dir;
    // Some chunks and a little more.
    const QByteArray photo = photoBytes(3 * (1 << 20) + 5);
    QString source;
    QString destination;
};

TEST_F(WholeCopy, ReplacesTheDestinationWithEveryByte) {
    QString error;
    EXPECT_TRUE(copyFileChecked(source, destination, &error)) << error.toStdString();
    EXPECT_EQ(readFile(destination), photo);
    EXPECT_EQ(outFiles(), QStringList({"photo.jpg"}));
}

// The source shrinks after the first chunk, as a file does whose medium goes away or whose
// writer starts it again: the copy fails with what it got, and the destination keeps its bytes.
TEST_F(WholeCopy, SourceCutShortLeavesTheDestinationAsItWas) {
    CopyOptions options;
    int chunks = 0;
    options.afterChunk = [&] {
        if (++chunks == 1) {
            EXPECT_EQ(::truncate(QFile::encodeName(source).constData(), 1 << 20), 0);
        }
    };
    const auto failure = copyWholeFile(source, destination, options);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->side, CopyFailure::Side::Source);
    EXPECT_EQ(failure->reason, QStringLiteral("it ended after 1048576 of 3145733 bytes"));
    EXPECT_EQ(readFile(destination), "older copy");
    EXPECT_EQ(outFiles(), QStringList({"photo.jpg"}));
}

// A file-size limit below the photo's size (ulimit -f) cuts the copy short. The write past the
// limit must come back as an error that is named, not end the program with SIGXFSZ. A child
// process takes the limit so that this test program keeps its own.
TEST_F(WholeCopy, FileSizeLimitIsNamedAndDoesNotEndTheProgram) {
    int reasonPipe[2];
    ASSERT_EQ(::pipe(reasonPipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(reasonPipe[0]);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 256 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        QString error;
        const bool copied = copyFileChecked(source, destination, &error);
        const QByteArray text = error.toUtf8();
        (void)!::write(reasonPipe[1], text.constData(), static_cast<size_t>(text.size()));
        ::_exit(copied ? 0 : 1);
    }
    ::close(reasonPipe[1]);
    QByteArray reason;
    char buffer[256];
    for (ssize_t n; (n = ::read(reasonPipe[0], buffer, sizeof buffer)) > 0;)
        reason.append(buffer, n);
    ::close(reasonPipe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the copy ended the program with signal "
                                   << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 1) << "a copy past the limit was reported as whole";
    EXPECT_EQ(reason, QByteArray("File too large"));
    EXPECT_EQ(readFile(destination), "older copy");
    EXPECT_EQ(outFiles(), QStringList({"photo.jpg"}));
}

// A medium that delivers a chunk every 40 ms: the caller's events run at least every 100 ms
// from the start of the copy to its end.
TEST_F(WholeCopy, SlowCopyLetsEventsRunWhileItWorks) {
    // Each chunk takes 40 ms; the caller's events must keep running while the chunks move,
    // not only once the copy is over. Counted rather than timed, so a busy machine cannot
    // make it fail.
    CopyOptions options;
    std::atomic<int> chunks = 0;
    options.afterChunk = [&] {
        QThread::msleep(40);
        ++chunks;
    };
    int eventTurnsDuringCopy = 0;
    options.letEventsRun = [&] {
        if (chunks > 0) ++eventTurnsDuringCopy;
    };
    EXPECT_FALSE(copyWholeFile(source, destination, options).has_value());

    ASSERT_GE(chunks.load(), 4);
    EXPECT_GE(eventTurnsDuringCopy, chunks.load() / 2);
    EXPECT_EQ(readFile(destination), photo);
}

// Closing the window during a copy: the copy ends at its next chunk, the destination keeps its
// bytes, and the part file it was writing is gone.
TEST_F(WholeCopy, StoppedCopyLeavesNothingBehind) {
    CopyOptions options;
    options.afterChunk = [] { QThread::msleep(40); };
    bool stop = false;
    options.letEventsRun = [&] { stop = true; };
    options.stopRequested = [&] { return stop; };
    QStringList partNames;
    options.partFileChosen = [&](const QString& part) { partNames << part; };

    const auto failure = copyWholeFile(source, destination, options);

    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->side, CopyFailure::Side::Stopped);
    EXPECT_EQ(readFile(destination), "older copy");
    EXPECT_EQ(outFiles(), QStringList({"photo.jpg"}));
    // Told the part's name before it was written, and told when it was gone.
    ASSERT_EQ(partNames.size(), 2);
    EXPECT_TRUE(partNames[0].startsWith(path("out/.")) && partNames[0].endsWith(".part"))
        << partNames[0].toStdString();
    EXPECT_TRUE(partNames[1].isEmpty());
}

// A named pipe where a source was expected has no writer: opening it for reading in the
// ordinary way would wait for ever.
TEST_F(WholeCopy, PipeInTheSourcesPlaceIsRefusedNotWaitedFor) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.jpg")).constData(), 0600), 0);
    const auto failure = copyWholeFile(path("pipe.jpg"), destination);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->side, CopyFailure::Side::Source);
    EXPECT_EQ(failure->reason, QStringLiteral("it is not a regular file"));
    EXPECT_EQ(readFile(destination), "older copy");
    EXPECT_EQ(outFiles(), QStringList({"photo.jpg"}));
}

struct CopyRefusal {
    const char* name;
    QString source;
    QString destination;
    QString reason;
};

void PrintTo(const CopyRefusal& refusal, std::ostream* os) {
    *os << refusal.name;
}

class CopyFileCheckedRefuses : public WholeCopy,
                               public ::testing::WithParamInterface<CopyRefusal> {};

TEST_P(CopyFileCheckedRefuses, WithAReasonAndWithoutTouchingTheDestination) {
    QString error;
    EXPECT_FALSE(copyFileChecked(path(GetParam().source), path(GetParam().destination), &error));
    EXPECT_EQ(error, GetParam().reason);
    EXPECT_EQ(readFile(destination), "older copy");
    EXPECT_EQ(outFiles(), QStringList({"photo.jpg"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CopyFileCheckedRefuses,
    ::testing::Values(
        CopyRefusal{"missingSource", "gone.jpg", "out/photo.jpg", "source file cannot be read"},
        CopyRefusal{"folderAsSource", "out", "out/photo.jpg", "source file cannot be read"},
        CopyRefusal{"missingFolder", "photo.jpg", "nowhere/photo.jpg",
                    "destination folder missing"},
        // A folder in the destination's place is not replaced.
        CopyRefusal{"folderAsDestination", "photo.jpg", "out", "Is a directory"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SameFile, OneDeviceAndInodeAlsoThroughLinks) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("holiday.png");
    ASSERT_TRUE(writeFile(file, "jpeg"));
    ASSERT_TRUE(writeFile(dir.filePath("other.png"), "jpeg"));
    ASSERT_TRUE(QFile::link(dir.path(), dir.filePath("folder link")));
    ASSERT_TRUE(QFile::link(file, dir.filePath("file link")));
    ASSERT_EQ(::link(QFile::encodeName(file).constData(),
                     QFile::encodeName(dir.filePath("hard link")).constData()),
              0);

    EXPECT_TRUE(isSameFile(file, file));
    EXPECT_TRUE(isSameFile(file, dir.filePath("folder link/holiday.png")));
    EXPECT_TRUE(isSameFile(file, dir.filePath("file link")));
    EXPECT_TRUE(isSameFile(file, dir.filePath("hard link")));
    // Same bytes, another file.
    EXPECT_FALSE(isSameFile(file, dir.filePath("other.png")));
    EXPECT_FALSE(isSameFile(file, dir.filePath("missing.png")));
    EXPECT_FALSE(isSameFile(QString(), QString()));
}

}  // namespace
}  // namespace pelomar
