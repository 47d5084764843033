#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>

#include "batch/run_folder.h"
#include "core_test_support.h"

namespace pelomar {
namespace {

using pelomar::testing::runningAsRoot;
using pelomar::testing::writeFile;

class RunFolderCleanUp : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }

    QString root() const { return m_root.path(); }
    QString path(const QString& relative) const { return m_root.filePath(relative); }
    bool exists(const QString& relative) const {
        struct stat status {};
        return ::lstat(QFile::encodeName(path(relative)).constData(), &status) == 0;
    }

    // What a killed program leaves: its folder with the converter and a temporary file, and a
    // lock that nobody holds any more.
    QString abandonedRunFolder() {
        RunFolder folder;
        QString error;
        EXPECT_TRUE(folder.create(root(), &error)) << error.toStdString();
        EXPECT_TRUE(writeFile(folder.path() + "/pelomar-convert", "program"));
        EXPECT_TRUE(writeFile(folder.path() + "/temp.jpg", "picture"));
        return QFileInfo(folder.path()).fileName();
    }
    // A folder of the right name that has no lock file, last changed secondsAgo ago.
    QString unlockedFolder(const QString& name, int secondsAgo) {
        EXPECT_TRUE(QDir(root()).mkdir(name));
        EXPECT_TRUE(writeFile(path(name + "/temp.jpg")));
        const struct timespec times[2] = {{::time(nullptr) - secondsAgo, 0},
                                          {::time(nullptr) - secondsAgo, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path(name)).constData(), times, 0), 0);
        return name;
    }

    QTemporaryDir m_root;
};

TEST(RunFolderName, IsThePrefixAndSixLettersOrDigits) {
    EXPECT_TRUE(isRunFolderName("pelomar-run-aB3xYz"));
    EXPECT_TRUE(isRunFolderName("pelomar-run-000000"));
    EXPECT_FALSE(isRunFolderName("pelomar-run-abc"));
    EXPECT_FALSE(isRunFolderName("pelomar-run-abcdefg"));
    EXPECT_FALSE(isRunFolderName("pelomar-run-abc.de"));
    EXPECT_FALSE(isRunFolderName("pelomar-run-abcdé"));
    EXPECT_FALSE(isRunFolderName("pelomar-runs-abcdef"));
    EXPECT_FALSE(isRunFolderName("other-run-abcdef"));
}

TEST_F(RunFolderCleanUp, NewFolderIsPrivateLockedAndNamedForTheCleanUp) {
    RunFolder folder;
    QString error;
    ASSERT_TRUE(folder.create(root(), &error)) << error.toStdString();
    EXPECT_TRUE(isRunFolderName(QFileInfo(folder.path()).fileName()));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(folder.path()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({"lock"}));

    folder.remove();
    EXPECT_TRUE(folder.path().isEmpty());
    EXPECT_TRUE(QDir(root()).isEmpty());
}

TEST_F(RunFolderCleanUp, FolderWhoseOwnerIsGoneIsRemovedWithEverythingInIt) {
    const QString name = abandonedRunFolder();
    ASSERT_TRUE(QDir(root()).mkpath(name + "/inner/deeper"));
    ASSERT_TRUE(writeFile(path(name + "/inner/deeper/part")));
    EXPECT_EQ(removeAbandonedRunFolders(root()), 1);
    EXPECT_FALSE(exists(name));
}

TEST_F(RunFolderCleanUp, FolderOfALiveRunIsLeft) {
    RunFolder live;
    QString error;
    ASSERT_TRUE(live.create(root(), &error)) << error.toStdString();
    ASSERT_TRUE(writeFile(live.path() + "/temp.jpg"));
    const QString gone = abandonedRunFolder();
    EXPECT_EQ(removeAbandonedRunFolders(root()), 1);
    EXPECT_TRUE(QFileInfo::exists(live.path() + "/temp.jpg"));
    EXPECT_FALSE(exists(gone));
}

TEST_F(RunFolderCleanUp, FolderWithoutLockFileIsRemovedOnlyOnceItIsAnHourOld) {
    const QString young = unlockedFolder("pelomar-run-young1", 60);
    const QString old = unlockedFolder("pelomar-run-old123", 2 * 60 * 60);
    EXPECT_EQ(removeAbandonedRunFolders(root()), 1);
    EXPECT_TRUE(exists(young + "/temp.jpg"));
    EXPECT_FALSE(exists(old));
}

TEST_F(RunFolderCleanUp, OtherNamesAndOtherKindsOfEntryAreLeft) {
    // Each would be removed if the clean-up went by its content alone.
    const QStringList otherNames = {"pelomar-run-abc", "pelomar-runs-abcdef",
                                    "my-pelomar-run-abcdef", "elsewhere"};
    for (const QString& name : otherNames)
        ASSERT_TRUE(QFile::rename(path(abandonedRunFolder()), path(name))) << name.toStdString();
    ASSERT_TRUE(QFile::link(path("elsewhere"), path("pelomar-run-Link01")));
    ASSERT_TRUE(writeFile(path("pelomar-run-File01")));

    EXPECT_EQ(removeAbandonedRunFolders(root()), 0);
    for (const QString& name : otherNames)
        EXPECT_TRUE(exists(name + "/temp.jpg")) << name.toStdString();
    EXPECT_TRUE(exists("pelomar-run-Link01"));
    EXPECT_TRUE(exists("elsewhere/temp.jpg"));
    EXPECT_TRUE(exists("elsewhere/lock"));
    EXPECT_TRUE(exists("pelomar-run-File01"));
}

TEST_F(RunFolderCleanUp, LinksInsideAFolderAreRemovedNotFollowed) {
    const QString name = abandonedRunFolder();
    ASSERT_TRUE(QDir(root()).mkdir("precious"));
    ASSERT_TRUE(writeFile(path("precious/photo.jpg")));
    ASSERT_TRUE(QFile::link(path("precious"), path(name + "/folder link")));
    ASSERT_TRUE(QFile::link(path("precious/photo.jpg"), path(name + "/file link")));
    EXPECT_EQ(removeAbandonedRunFolders(root()), 1);
    EXPECT_FALSE(exists(name));
    EXPECT_TRUE(exists("precious/photo.jpg"));
}

TEST_F(RunFolderCleanUp, AnotherUsersFolderIsLeft) {
    if (!runningAsRoot()) GTEST_SKIP() << "only root can give a folder to another user";
    const QString name = abandonedRunFolder();
    const uid_t nobody = 65534;
    ASSERT_EQ(::chown(QFile::encodeName(path(name)).constData(), nobody, nobody), 0);
    EXPECT_EQ(removeAbandonedRunFolders(root()), 0);
    EXPECT_TRUE(exists(name + "/temp.jpg"));
}

TEST_F(RunFolderCleanUp, MissingTemporaryFolderRemovesNothing) {
    EXPECT_EQ(removeAbandonedRunFolders(path("not there")), 0);
}

}  // namespace
}  // namespace pelomar
