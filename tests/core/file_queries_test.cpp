/*
 * Builds a temporary folder holding a regular file, a dot-file, a folder, a dot-folder, links to
 * the file and the folder, a dangling link and a FIFO. The tests then check pathExists,
 * folderExists, nativeFileIsAccessible and nativeFileAttributes against a table of expected
 * answers for each name. SetUp runs before every test, so a mode change made by one test never
 * reaches another. Tests that depend on mode bits skip when run as root.
 */
#include "support/file_queries.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core_test_support.h"

namespace pelomar {
namespace {

using testing::runningAsRoot;
using testing::writeFile;

class FileQuestions : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(writeFile(path("file.jpg"), "jpeg"));
        ASSERT_TRUE(writeFile(path(".hidden.jpg")));
        ASSERT_TRUE(QDir(m_dir.path()).mkdir("folder"));
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(".dotfolder"));
        // The link targets are relative, so they resolve inside m_dir and not against the working
        // directory.
        ASSERT_EQ(::symlink("file.jpg", QFile::encodeName(path("link-to-file")).constData()), 0);
        ASSERT_EQ(::symlink("folder", QFile::encodeName(path("link-to-folder")).constData()), 0);
        ASSERT_EQ(::symlink("nowhere", QFile::encodeName(path("dangling")).constData()), 0);
        // The FIFO exists, but the tables expect it to be neither a folder nor accessible.
        ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
    }
    QString path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }
    QByteArray encoded(const char* name) const {
        return QFile::encodeName(path(QString::fromUtf8(name)));
    }

    QTemporaryDir m_dir;
};

TEST_F(FileQuestions, QuestionsAboutPaths) {
    struct Row {
        const char* name;
        bool exists;
        bool folder;
        bool accessible;
    };
    // A trailing slash after a file name ("file.jpg/") makes the path not exist. A link to a
    // folder, or a folder with one or two trailing slashes, still counts as a folder.
    const Row rows[] = {
        {"file.jpg", true, false, true},       {".hidden.jpg", true, false, true},
        {"folder", true, true, false},         {"folder/", true, true, false},
        {".dotfolder", true, true, false},     {"link-to-file", true, false, true},
        {"link-to-folder", true, true, false}, {"link-to-folder/", true, true, false},
        {"dangling", false, false, false},     {"missing", false, false, false},
        {"file.jpg/", false, false, false},    {"fifo", true, false, false},
        {"folder//", true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString p = path(QString::fromUtf8(row.name));
        EXPECT_EQ(pathExists(p), row.exists);
        EXPECT_EQ(folderExists(p), row.folder);
        EXPECT_EQ(nativeFileIsAccessible(QFile::encodeName(p)), row.accessible);
    }
    // An empty path gives false from all three queries.
    EXPECT_FALSE(pathExists(""));
    EXPECT_FALSE(folderExists(""));
    EXPECT_FALSE(nativeFileIsAccessible(""));
}

TEST_F(FileQuestions, AttributesOfEachKind) {
    struct Row {
        const char* name;
        int expected;
    };
    // A dot name adds 2 to its plain kind (16→18, 32→34). A link adds 1024 to the kind it reports
    // (32+1024=1056, 16+1024=1040). A dangling link reports like a link to a file, and the FIFO
    // reports like a plain file.
    const Row rows[] = {
        {"folder", 16},           {"folder/", 16},     {".dotfolder", 18},
        {"file.jpg", 32},         {".hidden.jpg", 34}, {"link-to-file", 1056},
        {"link-to-folder", 1040}, {"dangling", 1056},  {"fifo", 32},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<int> value = nativeFileAttributes(encoded(row.name));
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(*value, row.expected);
    }
    // A missing path gives no value, unlike a dangling link, which still gives 1056.
    EXPECT_FALSE(nativeFileAttributes(encoded("missing")).has_value());
    EXPECT_FALSE(nativeFileAttributes("").has_value());
}

TEST_F(FileQuestions, ReadOnlyFilesAreMarkedAndStillAccessible) {
    if (runningAsRoot()) GTEST_SKIP() << "root may write any file, so none reads as read-only";
    ASSERT_EQ(::chmod(QFile::encodeName(path("file.jpg")).constData(), 0444), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path(".hidden.jpg")).constData(), 0444), 0);
    // Mode 0444 adds 1 to each value (32→33, 34→35), while the file still counts as accessible.
    EXPECT_EQ(nativeFileAttributes(encoded("file.jpg")), 33);
    EXPECT_EQ(nativeFileAttributes(encoded(".hidden.jpg")), 35);
    EXPECT_TRUE(nativeFileIsAccessible(encoded("file.jpg")));
}

TEST_F(FileQuestions, UnreadableFileIsNotAccessible) {
    if (runningAsRoot()) GTEST_SKIP() << "root opens files whatever their mode";
    // With mode 0000 the file still exists but is not accessible, so pathExists does not depend on
    // read permission.
    ASSERT_EQ(::chmod(QFile::encodeName(path("file.jpg")).constData(), 0000), 0);
    EXPECT_TRUE(pathExists(path("file.jpg")));
    EXPECT_FALSE(nativeFileIsAccessible(encoded("file.jpg")));
}

}  // namespace
}  // namespace pelomar
