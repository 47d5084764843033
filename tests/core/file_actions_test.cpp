// Copies that the conversion run relies on (whole or not at all, named when they fail),
// the part files they write, writing new files and removing files.
#include "support/file_actions.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <random>

#include "core_test_support.h"
#include "support/file_queries.h"

// Failed comparisons of texts show the texts.
[[maybe_unused]] static void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace pelomar {
namespace {

using testing::readFile;
using testing::runningAsRoot;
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
    QByteArray encoded(const QString& name) const { return QFile::encodeName(path(name)); }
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
    const auto failure = copyFileHere(encoded("photo.jpg"), encoded("out/photo.jpg"));
    EXPECT_FALSE(failure.has_value()) << failure->reason.toStdString();
    EXPECT_EQ(readFile(destination), photo);
    EXPECT_EQ(outFiles(), QStringList({"photo.jpg"}));
}

// The source shrinks after the first chunk, as a file does whose medium goes away or whose
// writer starts it again: the copy fails with what it got, and the destination keeps its bytes.
TEST_F(WholeCopy, SourceCutShortLeavesTheDestinationAsItWas) {
    DirectCopyOptions options;
    int chunks = 0;
    options.afterChunk = [&] {
        if (++chunks == 1) {
            EXPECT_EQ(::truncate(QFile::encodeName(source).constData(), 1 << 20), 0);
        }
    };
    const auto failure = copyFileHere(encoded("photo.jpg"), encoded("out/photo.jpg"), options);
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
        const auto failure = copyFileHere(encoded("photo.jpg"), encoded("out/photo.jpg"));
        const QByteArray text = failure ? failure->reason.toUtf8() : QByteArray();
        (void)!::write(reasonPipe[1], text.constData(), static_cast<size_t>(text.size()));
        ::_exit(failure ? 1 : 0);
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

// A stop during a copy (the window closes): the copy ends at its next chunk, the destination
// keeps its bytes, and the part file it was writing is gone.
TEST_F(WholeCopy, CancelledCopyLeavesNothingBehind) {
    std::atomic<bool> cancel = false;
    DirectCopyOptions options;
    options.cancel = &cancel;
    options.afterChunk = [&] { cancel = true; };
    QList<QByteArray> partNames;
    options.partFileChosen = [&](const QByteArray& part) { partNames << part; };

    const auto failure = copyFileHere(encoded("photo.jpg"), encoded("out/photo.jpg"), options);

    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->side, CopyFailure::Side::Stopped);
    EXPECT_EQ(readFile(destination), "older copy");
    EXPECT_EQ(outFiles(), QStringList({"photo.jpg"}));
    // Told the part's name before it was written, and told when it was gone.
    ASSERT_EQ(partNames.size(), 2);
    EXPECT_TRUE(partNames[0].startsWith(encoded("out/.")) && partNames[0].endsWith(".part"))
        << partNames[0].constData();
    EXPECT_TRUE(partNames[1].isEmpty());
}

struct CopyRefusal {
    const char* name;
    QString source;
    QString destination;
    CopyFailure::Side side;
    QString reason;
};

void PrintTo(const CopyRefusal& refusal, std::ostream* os) {
    *os << refusal.name;
}

class CopyRefuses : public WholeCopy, public ::testing::WithParamInterface<CopyRefusal> {};

TEST_P(CopyRefuses, WithAReasonAndWithoutTouchingTheDestination) {
    // A named pipe where a source was expected has no writer: opening it for reading in the
    // ordinary way would wait for ever.
    ASSERT_EQ(::mkfifo(encoded("pipe.jpg").constData(), 0600), 0);
    const auto failure = copyFileHere(encoded(GetParam().source), encoded(GetParam().destination));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->side, GetParam().side);
    EXPECT_EQ(failure->reason, GetParam().reason);
    EXPECT_EQ(readFile(destination), "older copy");
    EXPECT_EQ(outFiles(), QStringList({"photo.jpg"}));
}

using Side = CopyFailure::Side;
INSTANTIATE_TEST_SUITE_P(Cases, CopyRefuses,
                         ::testing::Values(CopyRefusal{"missingSource", "gone.jpg", "out/photo.jpg",
                                                       Side::Source, "No such file or directory"},
                                           CopyRefusal{"folderAsSource", "out", "out/photo.jpg",
                                                       Side::Source, "it is not a regular file"},
                                           CopyRefusal{"pipeAsSource", "pipe.jpg", "out/photo.jpg",
                                                       Side::Source, "it is not a regular file"},
                                           CopyRefusal{"missingFolder", "photo.jpg",
                                                       "nowhere/photo.jpg", Side::Destination,
                                                       "No such file or directory"},
                                           // A folder in the destination's place is not replaced.
                                           CopyRefusal{"folderAsDestination", "photo.jpg", "out",
                                                       Side::Destination, "Is a directory"}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// Only a name of exactly the shape the run gives its part files counts as one: the clean-up
// after a killed run removes files by this test.
TEST(PartFileName, OnlyTheExactShapeCounts) {
    struct Case {
        const char* name;
        QByteArray fileName;
        bool isPart;
    };
    const Case cases[] = {
        {"digitsAndLetters", ".pelomar-0123456789abcdef.part", true},
        {"zeros", ".pelomar-0000000000000000.part", true},
        {"capitalLetters", ".pelomar-0123456789ABCDEF.part", false},
        {"notHexadecimal", ".pelomar-0123456789abcdeg.part", false},
        {"fifteenDigits", ".pelomar-0123456789abcde.part", false},
        {"seventeenDigits", ".pelomar-0123456789abcdef0.part", false},
        {"sign", ".pelomar--123456789abcdef.part", false},
        {"notHidden", "pelomar-0123456789abcdef.part", false},
        {"otherProgram", ".pelomat-0123456789abcdef.part", false},
        {"otherEnding", ".pelomar-0123456789abcdef.png", false},
        {"somethingAfter", ".pelomar-0123456789abcdef.part~", false},
        {"withItsFolder", "/out/.pelomar-0123456789abcdef.part", false},
        {"space", ".pelomar-0123456789abcde .part", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isPartFileName(c.fileName), c.isPart) << c.name;
    for (int i = 0; i < 100; ++i) {
        const QByteArray made = partFileNameIn("/out/");
        EXPECT_TRUE(made.startsWith("/out/")) << made.constData();
        EXPECT_TRUE(isPartFileName(made.mid(5))) << made.constData();
    }
}

class FileActions : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(writeFile(path("file.jpg"), "jpeg"));
        ASSERT_TRUE(writeFile(path(".hidden.jpg")));
        ASSERT_TRUE(QDir(m_dir.path()).mkdir("folder"));
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(".dotfolder"));
        ASSERT_EQ(::symlink("file.jpg", QFile::encodeName(path("link-to-file")).constData()), 0);
        ASSERT_EQ(::symlink("folder", QFile::encodeName(path("link-to-folder")).constData()), 0);
        ASSERT_EQ(::symlink("nowhere", QFile::encodeName(path("dangling")).constData()), 0);
        ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
    }
    QString path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }

    QTemporaryDir m_dir;
};

TEST_F(FileActions, DeleteFileQuietRemovesReadOnlyFilesAndIgnoresMissingOnes) {
    ASSERT_EQ(::chmod(QFile::encodeName(path("file.jpg")).constData(), 0444), 0);
    deleteFileQuiet(path("file.jpg"));
    EXPECT_FALSE(pathExists(path("file.jpg")));
    deleteFileQuiet(path("missing.jpg"));
    deleteFileQuiet("");
    // Folders are not files: they stay.
    deleteFileQuiet(path("folder"));
    EXPECT_TRUE(folderExists(path("folder")));
}

TEST_F(FileActions, DeleteFileQuietRemovesFileInReadOnlyFolderOnlyWhenPossible) {
    if (runningAsRoot()) GTEST_SKIP() << "root may remove files from any folder";
    ASSERT_TRUE(writeFile(path("folder/locked.jpg")));
    ASSERT_EQ(::chmod(QFile::encodeName(path("folder")).constData(), 0555), 0);
    deleteFileQuiet(path("folder/locked.jpg"));  // must neither throw nor report
    EXPECT_TRUE(pathExists(path("folder/locked.jpg")));
    QString error;
    EXPECT_FALSE(forceDeleteFile(path("folder/locked.jpg"), &error));
    EXPECT_TRUE(error.contains("locked.jpg")) << error.toStdString();
    ::chmod(QFile::encodeName(path("folder")).constData(), 0755);
}

TEST_F(FileActions, FailedDeleteLeavesAReadOnlyFileReadOnly) {
    if (runningAsRoot()) GTEST_SKIP() << "root may remove files from any folder";
    const QByteArray folder = QFile::encodeName(path("folder"));
    const QByteArray file = QFile::encodeName(path("folder/kept.jpg"));
    ASSERT_TRUE(writeFile(path("folder/kept.jpg")));
    ASSERT_EQ(::chmod(file.constData(), 0440), 0);
    // The folder refuses removal; the file's own mode can still be changed by its owner.
    ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
    const auto modeOfFile = [&] {
        struct stat info {};
        return ::stat(file.constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    };

    EXPECT_FALSE(forceDeleteFile(path("folder/kept.jpg")));
    EXPECT_EQ(modeOfFile(), 0440);
    deleteFileQuiet(path("folder/kept.jpg"));
    EXPECT_EQ(modeOfFile(), 0440);
    EXPECT_TRUE(pathExists(path("folder/kept.jpg")));
    ::chmod(folder.constData(), 0755);
}

TEST_F(FileActions, ForceDeleteFileRemovesReadOnlyFilesAndDescribesFailures) {
    ASSERT_EQ(::chmod(QFile::encodeName(path("file.jpg")).constData(), 0400), 0);
    QString error;
    EXPECT_TRUE(forceDeleteFile(path("file.jpg"), &error));
    EXPECT_FALSE(pathExists(path("file.jpg")));

    EXPECT_FALSE(forceDeleteFile(path("missing.jpg"), &error));
    EXPECT_TRUE(error.contains("missing.jpg")) << error.toStdString();
    error.clear();
    EXPECT_FALSE(forceDeleteFile(path("folder"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(folderExists(path("folder")));

    // A link is removed as itself; its target and the target's mode stay.
    EXPECT_TRUE(forceDeleteFile(path("link-to-folder")));
    EXPECT_TRUE(folderExists(path("folder")));
}

TEST_F(FileActions, WriteBytesIfMissingWritesExactlyTheBytesOnce) {
    const QByteArray bytes("\x00\x01MZ\xff\x00tail", 10);
    QString error;
    ASSERT_TRUE(writeBytesIfMissing(bytes, path("out.bin"), &error)) << error.toStdString();
    EXPECT_EQ(readFile(path("out.bin")), bytes);

    // Something already there is left as it is, even when it differs.
    EXPECT_TRUE(writeBytesIfMissing("other", path("out.bin")));
    EXPECT_EQ(readFile(path("out.bin")), bytes);
    EXPECT_TRUE(writeBytesIfMissing("other", path("folder")));
    EXPECT_TRUE(folderExists(path("folder")));

    EXPECT_TRUE(writeBytesIfMissing(QByteArray(), path("empty.bin")));
    EXPECT_TRUE(pathExists(path("empty.bin")));
    EXPECT_EQ(QFileInfo(path("empty.bin")).size(), 0);
}

TEST_F(FileActions, WriteBytesIfMissingFailsWithADescription) {
    QString error;
    EXPECT_FALSE(writeBytesIfMissing("x", path("no-such-folder/out.bin"), &error));
    EXPECT_TRUE(error.contains("out.bin")) << error.toStdString();

    // A dangling link does not count as missing: writing through it would create a file at a
    // place chosen by whoever made the link.
    error.clear();
    EXPECT_FALSE(writeBytesIfMissing("x", path("dangling"), &error));
    EXPECT_FALSE(pathExists(path("nowhere")));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(FileActions, DeletionAndWritingLeaveTheEventsToTheirCaller) {
    testing::testApplication();
    int ran = 0;
    QTimer::singleShot(0, [&] { ++ran; });
    ASSERT_TRUE(writeFile(path("doomed.jpg"), "x"));
    deleteFileQuiet(path("doomed.jpg"));
    writeBytesIfMissing("x", path("new.bin"));
    EXPECT_FALSE(QFileInfo::exists(path("doomed.jpg")));
    EXPECT_TRUE(QFileInfo::exists(path("new.bin")));
    EXPECT_EQ(ran, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace pelomar
