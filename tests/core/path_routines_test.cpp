/*
 * Tests the path routines in two parts: pure text handling, and work on a real file system.
 * Parameterized tables run folderPart, fileNamePart and cleanPath under the Windows and POSIX rule
 * sets, then stripExtension. Each table case is named through PrintTo. PathFiles::SetUp builds a
 * temporary folder holding a file, a hidden file, folders, symbolic links, a dangling link and a
 * named pipe. The file-system tests check existence, attribute numbers, copying, deletion and
 * write-once writing against that folder. Tests that rely on mode bits are skipped when run as
 * root, and tests that lock a folder restore its mode at the end.
 */
#include "support/path_routines.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include "core_test_support.h"

namespace pelomar {
namespace {

using testing::readFile;
using testing::runningAsRoot;
using testing::writeFile;

// --- Texts: both rule sets, each with its own table. ---

struct TextCase {
    // Used as the gtest case name through PrintTo and the instantiation's name generator.
    const char* name;
    QString input;
    QString expected;
};

// Prints only the name, so a failing case is reported by its name rather than its texts.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class WindowsFolderPart : public ::testing::TestWithParam<TextCase> {};
TEST_P(WindowsFolderPart, Splits) {
    EXPECT_EQ(folderPart(GetParam().input, PathStyle::windows()), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Table, WindowsFolderPart,
    ::testing::Values(TextCase{"file_in_folder", R"(C:\a\b.jpg)", R"(C:\a\)"},
                      TextCase{"bare_name", "b.jpg", ""},
                      TextCase{"folder_with_separator", R"(C:\a\)", R"(C:\a\)"},
                      TextCase{"forward_slash_is_no_separator", "C:/a/b.jpg", ""},
                      TextCase{"empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// With no backslash present, the whole input is the file name, even when it contains forward
// slashes.
class WindowsFileNamePart : public ::testing::TestWithParam<TextCase> {};
TEST_P(WindowsFileNamePart, Splits) {
    EXPECT_EQ(fileNamePart(GetParam().input, PathStyle::windows()), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Table, WindowsFileNamePart,
                         ::testing::Values(TextCase{"file_in_folder", R"(C:\a\b.jpg)", "b.jpg"},
                                           TextCase{"bare_name", "b.jpg", "b.jpg"},
                                           TextCase{"folder_with_separator", R"(C:\a\)", ""},
                                           TextCase{"forward_slash_is_no_separator", "C:/a/b.jpg",
                                                    "C:/a/b.jpg"},
                                           TextCase{"empty", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// A leading run of backslashes of any length becomes exactly two, even a single one. Inside the
// path, two become one, while runs of three or four become two.
class WindowsCleanPath : public ::testing::TestWithParam<TextCase> {};
TEST_P(WindowsCleanPath, Cleans) {
    EXPECT_EQ(cleanPath(GetParam().input, PathStyle::windows()), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Table, WindowsCleanPath,
    ::testing::Values(TextCase{"doubled_inside", R"(C:\out\\a.png)", R"(C:\out\a.png)"},
                      TextCase{"network_path_kept", R"(\\server\share\\a.png)",
                               R"(\\server\share\a.png)"},
                      TextCase{"four_leading_become_two", R"(\\\\server\a)", R"(\\server\a)"},
                      TextCase{"one_leading_becomes_two", R"(\x\y)", R"(\\x\y)"},
                      TextCase{"single_separator", R"(\)", R"(\\)"},
                      TextCase{"separators_only", R"(\\\\\)", R"(\\)"}, TextCase{"empty", "", ""},
                      TextCase{"three_inside_become_two", R"(a\\\b)", R"(a\\b)"},
                      TextCase{"four_inside_become_two", R"(a\\\\b)", R"(a\\b)"},
                      TextCase{"drive_root_joined", R"(C:\\x.jpg)", R"(C:\x.jpg)"},
                      TextCase{"forward_slashes_untouched", "C:/x//y", "C:/x//y"}),
    [](const auto& info) { return std::string(info.param.name); });

// The folder part keeps its trailing separator, so a file at the root gives "/".
class PosixFolderPart : public ::testing::TestWithParam<TextCase> {};
TEST_P(PosixFolderPart, Splits) {
    EXPECT_EQ(folderPart(GetParam().input, PathStyle::posix()), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Table, PosixFolderPart,
                         ::testing::Values(TextCase{"file_in_folder", "/a/b.jpg", "/a/"},
                                           TextCase{"bare_name", "b.jpg", ""},
                                           TextCase{"folder_with_separator", "/a/", "/a/"},
                                           TextCase{"root_file", "/b.jpg", "/"},
                                           TextCase{"backslash_is_no_separator", R"(a\b)", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

class PosixFileNamePart : public ::testing::TestWithParam<TextCase> {};
TEST_P(PosixFileNamePart, Splits) {
    EXPECT_EQ(fileNamePart(GetParam().input, PathStyle::posix()), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Table, PosixFileNamePart,
                         ::testing::Values(TextCase{"file_in_folder", "/a/b.jpg", "b.jpg"},
                                           TextCase{"bare_name", "b.jpg", "b.jpg"},
                                           TextCase{"folder_with_separator", "/a/", ""},
                                           TextCase{"backslash_is_no_separator", R"(a\b)",
                                                    R"(a\b)"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A leading run of slashes becomes one. Inside, two become one while three or four become two, and
// non-ASCII text is kept.
class PosixCleanPath : public ::testing::TestWithParam<TextCase> {};
TEST_P(PosixCleanPath, Cleans) {
    EXPECT_EQ(cleanPath(GetParam().input, PathStyle::posix()), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Table, PosixCleanPath,
    ::testing::Values(
        TextCase{"doubled_inside", "/out//a.png", "/out/a.png"},
        TextCase{"two_leading_become_one", "//server/share//a.png", "/server/share/a.png"},
        TextCase{"four_leading_become_one", "////server/a", "/server/a"},
        TextCase{"one_leading_stays", "/x/y", "/x/y"}, TextCase{"single_separator", "/", "/"},
        TextCase{"separators_only", "/////", "/"}, TextCase{"empty", "", ""},
        TextCase{"relative", "a//b", "a/b"}, TextCase{"three_inside_become_two", "a///b", "a//b"},
        TextCase{"four_inside_become_two", "a////b", "a//b"},
        TextCase{"root_joined", "//x.jpg", "/x.jpg"},
        TextCase{"backslashes_untouched", R"(a\\b)", R"(a\\b)"},
        TextCase{"unicode_kept", "/Fotos//日本/ä.jpg", "/Fotos/日本/ä.jpg"}),
    [](const auto& info) { return std::string(info.param.name); });

// Cuts from the last dot, unless that dot is the first character. ".jpg" stays whole, while
// ".a.jpg" becomes ".a" and "photo." becomes "photo".
class StripExtensionTable : public ::testing::TestWithParam<TextCase> {};
TEST_P(StripExtensionTable, Strips) {
    EXPECT_EQ(stripExtension(GetParam().input), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Table, StripExtensionTable,
                         ::testing::Values(TextCase{"two_dots", "a.b.jpg", "a.b"},
                                           TextCase{"no_dot", "photo", "photo"},
                                           TextCase{"leading_dot_only", ".jpg", ".jpg"},
                                           TextCase{"empty", "", ""},
                                           TextCase{"dot_in_second_place", "a.jpg", "a"},
                                           TextCase{"trailing_dot", "photo.", "photo"},
                                           TextCase{"hidden_with_extension", ".a.jpg", ".a"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only a name of exactly the shape the run gives its part files counts as one: the clean-up
// after a killed run removes files by this test.
TEST(PartFileName, OnlyTheExactShapeCounts) {
    struct Case {
        const char* name;
        QByteArray fileName;
        bool isPart;
    };
    // A name counts only as: a leading dot, the fixed prefix, exactly sixteen lowercase
    // hexadecimal digits, then ".part" with nothing after and no folder before.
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
    // Repeated so that more than one made name is checked. "/out/" is five bytes long, so mid(5)
    // is the bare name alone.
    for (int i = 0; i < 100; ++i) {
        const QByteArray made = partFileNameIn("/out/");
        EXPECT_TRUE(made.startsWith("/out/")) << made.constData();
        EXPECT_TRUE(isPartFileName(made.mid(5))) << made.constData();
    }
}

TEST(PathStyleTest, NativeIsPosixHere) {
    EXPECT_EQ(PathStyle::native().separator, QLatin1Char('/'));
    // cleanPath without a style uses the native one, and so follows the POSIX table: a leading
    // "//" becomes "/".
    EXPECT_EQ(cleanPath("//a//b"), "/a/b");
}

// --- The file system. ---

class PathFiles : public ::testing::Test {
  protected:
    // Link targets are relative, so they resolve inside the temporary folder. "dangling" points at
    // a name that is never created.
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

TEST_F(PathFiles, QuestionsAboutPaths) {
    struct Row {
        const char* name;
        bool exists;
        bool folder;
        bool accessible;
    };
    // Links are followed to their targets. A trailing slash after a file makes it missing. Folders
    // and the pipe exist but are not accessible, so only regular files readable through the path
    // count as accessible.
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
        EXPECT_EQ(fileIsAccessible(p), row.accessible);
    }
    EXPECT_FALSE(pathExists(""));
    EXPECT_FALSE(folderExists(""));
    EXPECT_FALSE(fileIsAccessible(""));
}

TEST_F(PathFiles, AttributesOfEachKind) {
    struct Row {
        const char* name;
        int expected;
    };
    // The numbers relate as follows: a leading dot adds 2 (16 to 18, 32 to 34), and a link adds
    // 1024 to its target's kind (1040, 1056). A dangling link reads like a link to a file, and the
    // pipe reads like a file.
    const Row rows[] = {
        {"folder", 16},           {"folder/", 16},     {".dotfolder", 18},
        {"file.jpg", 32},         {".hidden.jpg", 34}, {"link-to-file", 1056},
        {"link-to-folder", 1040}, {"dangling", 1056},  {"fifo", 32},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<int> value = fileAttributes(path(QString::fromUtf8(row.name)));
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(*value, row.expected);
    }
    EXPECT_FALSE(fileAttributes(path("missing")).has_value());
    EXPECT_FALSE(fileAttributes("").has_value());
}

TEST_F(PathFiles, ReadOnlyFilesAreMarkedAndStillAccessible) {
    // Mode 0444 adds 1 to each value: 32 becomes 33 and 34 becomes 35. Read access is unchanged.
    if (runningAsRoot()) GTEST_SKIP() << "root may write any file, so none reads as read-only";
    ASSERT_EQ(::chmod(QFile::encodeName(path("file.jpg")).constData(), 0444), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path(".hidden.jpg")).constData(), 0444), 0);
    EXPECT_EQ(fileAttributes(path("file.jpg")), 33);
    EXPECT_EQ(fileAttributes(path(".hidden.jpg")), 35);
    EXPECT_TRUE(fileIsAccessible(path("file.jpg")));
}

TEST_F(PathFiles, UnreadableFileIsNotAccessible) {
    if (runningAsRoot()) GTEST_SKIP() << "root opens files whatever their mode";
    // Mode 0000 leaves the file present but not readable.
    ASSERT_EQ(::chmod(QFile::encodeName(path("file.jpg")).constData(), 0000), 0);
    EXPECT_TRUE(pathExists(path("file.jpg")));
    EXPECT_FALSE(fileIsAccessible(path("file.jpg")));
}

TEST_F(PathFiles, CopyFileCheckedCopiesOnlyWhenBothEndsAreUsable) {
    ASSERT_TRUE(writeFile(path("folder/old.jpg"), "old content"));
    // A doubled separator is cleaned before copying; an existing file is replaced.
    copyFileChecked(path("file.jpg"), m_dir.path() + "//folder//old.jpg");
    EXPECT_EQ(readFile(path("folder/old.jpg")), "jpeg");

    // A missing destination folder is not created.
    copyFileChecked(path("file.jpg"), path("no-such-folder/copy.jpg"));
    EXPECT_FALSE(pathExists(path("no-such-folder")));

    // A missing source, a folder as source, and a blank destination or source each leave nothing
    // behind. This test checks the folder listing only, not the return values.
    copyFileChecked(path("missing.jpg"), path("folder/missing-copy.jpg"));
    copyFileChecked(path("folder"), path("folder/folder-copy"));
    copyFileChecked(path("file.jpg"), "   ");
    copyFileChecked("  ", path("folder/blank.jpg"));
    EXPECT_EQ(QDir(path("folder")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"old.jpg"});
}

TEST_F(PathFiles, CopyFileQuietReplacesAndIgnoresFailures) {
    ASSERT_TRUE(writeFile(path("target.jpg"), "previous"));
    // An existing destination is overwritten.
    copyFileQuiet(path("file.jpg"), path("target.jpg"));
    EXPECT_EQ(readFile(path("target.jpg")), "jpeg");

    copyFileQuiet(path("missing.jpg"), path("never.jpg"));
    EXPECT_FALSE(pathExists(path("never.jpg")));
    // Neither a missing source nor a missing folder creates anything.
    copyFileQuiet(path("file.jpg"), path("no-such-folder/x.jpg"));
    EXPECT_FALSE(pathExists(path("no-such-folder")));
}

TEST_F(PathFiles, DeleteFileQuietRemovesReadOnlyFilesAndIgnoresMissingOnes) {
    ASSERT_EQ(::chmod(QFile::encodeName(path("file.jpg")).constData(), 0444), 0);
    // The file's own mode 0444 does not stop the removal.
    deleteFileQuiet(path("file.jpg"));
    EXPECT_FALSE(pathExists(path("file.jpg")));
    deleteFileQuiet(path("missing.jpg"));
    deleteFileQuiet("");
    // Folders are not files: they stay.
    deleteFileQuiet(path("folder"));
    EXPECT_TRUE(folderExists(path("folder")));
}

// The folder's mode 0555 blocks removal of its files. The mode is set back to 0755 at the end, so
// the temporary folder can be removed.
TEST_F(PathFiles, DeleteFileQuietRemovesFileInReadOnlyFolderOnlyWhenPossible) {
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

// Even when the file cannot be removed, neither routine leaves the file's mode changed from 0440.
TEST_F(PathFiles, FailedDeleteLeavesAReadOnlyFileReadOnly) {
    if (runningAsRoot()) GTEST_SKIP() << "root may remove files from any folder";
    const QByteArray folder = QFile::encodeName(path("folder"));
    const QByteArray file = QFile::encodeName(path("folder/kept.jpg"));
    ASSERT_TRUE(writeFile(path("folder/kept.jpg")));
    ASSERT_EQ(::chmod(file.constData(), 0440), 0);
    // The folder refuses removal; the file's own mode can still be changed by its owner.
    ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
    const auto modeOfFile = [&] {
        struct stat info {};
        // Keeps the permission and special bits, or gives -1 once the file cannot be found.
        return ::stat(file.constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    };

    EXPECT_FALSE(forceDeleteFile(path("folder/kept.jpg")));
    EXPECT_EQ(modeOfFile(), 0440);
    deleteFileQuiet(path("folder/kept.jpg"));
    EXPECT_EQ(modeOfFile(), 0440);
    EXPECT_TRUE(pathExists(path("folder/kept.jpg")));
    ::chmod(folder.constData(), 0755);
}

TEST_F(PathFiles, ForceDeleteFileRemovesReadOnlyFilesAndDescribesFailures) {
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

TEST_F(PathFiles, WriteBytesIfMissingWritesExactlyTheBytesOnce) {
    // The length is given so that the array keeps its zero bytes instead of stopping at the first
    // one.
    const QByteArray bytes("\x00\x01MZ\xff\x00tail", 10);
    QString error;
    ASSERT_TRUE(writeBytesIfMissing(bytes, path("out.bin"), &error)) << error.toStdString();
    EXPECT_EQ(readFile(path("out.bin")), bytes);

    // Something already there is left as it is, even when it differs.
    EXPECT_TRUE(writeBytesIfMissing("other", path("out.bin")));
    EXPECT_EQ(readFile(path("out.bin")), bytes);
    EXPECT_TRUE(writeBytesIfMissing("other", path("folder")));
    EXPECT_TRUE(folderExists(path("folder")));

    // Empty bytes still create the file, with zero length.
    EXPECT_TRUE(writeBytesIfMissing(QByteArray(), path("empty.bin")));
    EXPECT_TRUE(pathExists(path("empty.bin")));
    EXPECT_EQ(QFileInfo(path("empty.bin")).size(), 0);
}

TEST_F(PathFiles, WriteBytesIfMissingFailsWithADescription) {
    QString error;
    EXPECT_FALSE(writeBytesIfMissing("x", path("no-such-folder/out.bin"), &error));
    EXPECT_TRUE(error.contains("out.bin")) << error.toStdString();

    // A dangling link does not count as missing: writing through it would create a file at a
    // place chosen by whoever made the link.
    error.clear();
    EXPECT_FALSE(writeBytesIfMissing("x", path("dangling"), &error));
    // Nothing was created at the link's target name.
    EXPECT_FALSE(pathExists(path("nowhere")));
    EXPECT_FALSE(error.isEmpty());
}

// File routines may run on a file worker's thread: the window's events run where their caller
// lets them, never inside a routine.
TEST_F(PathFiles, DeletionAndWritingLeaveTheEventsToTheirCaller) {
    testing::testApplication();
    int ran = 0;
    // Queued with a zero delay, so it runs only when the event loop turns.
    QTimer::singleShot(0, [&] { ++ran; });
    ASSERT_TRUE(writeFile(path("doomed.jpg"), "x"));
    deleteFileQuiet(path("doomed.jpg"));
    writeBytesIfMissing("x", path("new.bin"));
    EXPECT_FALSE(QFileInfo::exists(path("doomed.jpg")));
    EXPECT_TRUE(QFileInfo::exists(path("new.bin")));
    // None of the routines above ran the queued event. Only the explicit processEvents call does.
    EXPECT_EQ(ran, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace pelomar
