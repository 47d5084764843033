/*
 * Tests the per-run folder that a conversion run creates under a temporary root, and the clean-up
 * that removes such folders once their run has died. The fixture builds each scene under a fresh
 * QTemporaryDir: abandoned folders whose lock nobody holds, folders whose part journal names
 * files, unlocked folders of a set age, and part-named files in subfolders. Each test then calls
 * removeAbandonedRunFolders on the root and checks the count it returns and which entries survive.
 * Presence is checked with lstat, so a link counts as itself and never as its target. The last
 * tests cover the journal's NUL-ended record format and the clean-up started on its own thread.
 */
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
#include <vector>

#include "batch/part_journal.h"
#include "batch/run_folder.h"
#include "core_test_support.h"
#include "stuck_share.h"
#include "support/file_actions.h"

namespace pelomar {
namespace {

using pelomar::testing::readFile;
using pelomar::testing::runningAsRoot;
using pelomar::testing::StuckShare;
using pelomar::testing::waitUntil;
using pelomar::testing::writeFile;

class RunFolderCleanUp : public ::testing::Test {
  protected:
    // Without a valid temporary folder root() would be empty and every path would fall back to the
    // working folder, so each test stops here.
    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }

    QString root() const { return m_root.path(); }
    QString path(const QString& relative) const { return m_root.filePath(relative); }
    // lstat rather than QFileInfo::exists: a link counts as present even when its target is gone,
    // and is never judged by its target.
    bool exists(const QString& relative) const {
        struct stat status {};
        return ::lstat(QFile::encodeName(path(relative)).constData(), &status) == 0;
    }

    // What a killed program leaves: its folder with the converter and a temporary file, and a
    // lock that nobody holds any more.
    QString abandonedRunFolder() {
        // The folder outlives this object, and once the object is gone the tests treat its lock as
        // held by nobody; that is how an abandoned folder is made here.
        RunFolder folder;
        QString error;
        EXPECT_TRUE(folder.create(root(), &error)) << error.toStdString();
        EXPECT_TRUE(writeFile(folder.path() + "/pelomar-convert", "program"));
        EXPECT_TRUE(writeFile(folder.path() + "/temp.jpg", "picture"));
        // Only the name is returned, so callers rebuild full paths with path() and can rename the
        // folder first.
        return QFileInfo(folder.path()).fileName();
    }
    // The same with a journal that names these files, written as the run writes it, and then
    // these bytes as they are.
    QString abandonedRunFolderNaming(const QList<QByteArray>& files, const QByteArray& raw = {}) {
        RunFolder folder;
        PartJournal journal;
        QString error;
        EXPECT_TRUE(folder.create(root(), &error)) << error.toStdString();
        EXPECT_TRUE(journal.create(folder.path(), &error)) << error.toStdString();
        for (const QByteArray& file : files) EXPECT_TRUE(journal.add(file)) << file.constData();
        // Raw bytes are appended after the records that add() wrote, so a test can plant a
        // relative or NUL-less record that add() would never write; with the default empty raw,
        // nothing is appended.
        QFile appended(folder.path() + "/parts");
        EXPECT_TRUE(appended.open(QIODevice::Append));
        EXPECT_EQ(appended.write(raw), raw.size());
        return QFileInfo(folder.path()).fileName();
    }
    // A file of this user named like a part file, in folder below the root.
    QByteArray partFileIn(const QString& folder) {
        EXPECT_TRUE(QDir(root()).mkpath(folder));
        // The folder is passed with a trailing slash and a full path comes back as bytes; two
        // calls for one folder give two different names, which CutOffLastRecordIsIgnored relies
        // on.
        const QByteArray part = partFileNameIn(QFile::encodeName(path(folder)) + '/');
        EXPECT_TRUE(writeFile(QFile::decodeName(part), "waiting result"));
        return part;
    }
    // The byte-path twin of exists(), for part paths that are already absolute.
    static bool present(const QByteArray& file) {
        struct stat status {};
        return ::lstat(file.constData(), &status) == 0;
    }

    // A folder of the right name that has no lock file, last changed secondsAgo ago.
    QString unlockedFolder(const QString& name, int secondsAgo) {
        EXPECT_TRUE(QDir(root()).mkdir(name));
        EXPECT_TRUE(writeFile(path(name + "/temp.jpg")));
        // The file is written before the times are set, because writing into the folder afterwards
        // would move its modification time back to now.
        const struct timespec times[2] = {{::time(nullptr) - secondsAgo, 0},
                                          {::time(nullptr) - secondsAgo, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path(name)).constData(), times, 0), 0);
        return name;
    }

    QTemporaryDir m_root;
};

// The suffix must be exactly six ASCII letters or digits: "abc" has three, "abcdefg" seven, and a
// dot or a non-ASCII letter is refused; the prefix must match exactly.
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
    // Only the owner may read, write or enter the folder, and a new folder holds nothing but its
    // lock.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({"lock"}));

    // remove() takes away the folder with its lock and clears path(), leaving the root empty.
    folder.remove();
    EXPECT_TRUE(folder.path().isEmpty());
    EXPECT_TRUE(QDir(root()).isEmpty());
}

TEST_F(RunFolderCleanUp, FolderWhoseOwnerIsGoneIsRemovedWithEverythingInIt) {
    const QString name = abandonedRunFolder();
    // The nested folders show that removal goes down through every level; the count is of run
    // folders removed, here 1.
    ASSERT_TRUE(QDir(root()).mkpath(name + "/inner/deeper"));
    ASSERT_TRUE(writeFile(path(name + "/inner/deeper/part")));
    EXPECT_EQ(removeAbandonedRunFolders(root()), 1);
    EXPECT_FALSE(exists(name));
}

TEST_F(RunFolderCleanUp, FolderOfALiveRunIsLeft) {
    RunFolder live;
    QString error;
    // live stays in scope for the whole test, so its lock is still held and only the abandoned
    // folder counts.
    ASSERT_TRUE(live.create(root(), &error)) << error.toStdString();
    ASSERT_TRUE(writeFile(live.path() + "/temp.jpg"));
    const QString gone = abandonedRunFolder();
    EXPECT_EQ(removeAbandonedRunFolders(root()), 1);
    EXPECT_TRUE(QFileInfo::exists(live.path() + "/temp.jpg"));
    EXPECT_FALSE(exists(gone));
}

TEST_F(RunFolderCleanUp, FolderWithoutLockFileIsRemovedOnlyOnceItIsAnHourOld) {
    // One minute is under the hour and two hours is over it, so exactly one of the two folders
    // goes.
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
    // A link with a valid run-folder name whose target looks abandoned; the clean-up must not go
    // through it.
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
    // A link to a folder and a link to a file: both must go with the run folder while precious
    // keeps its photo.
    ASSERT_TRUE(QFile::link(path("precious"), path(name + "/folder link")));
    ASSERT_TRUE(QFile::link(path("precious/photo.jpg"), path(name + "/file link")));
    EXPECT_EQ(removeAbandonedRunFolders(root()), 1);
    EXPECT_FALSE(exists(name));
    EXPECT_TRUE(exists("precious/photo.jpg"));
}

TEST_F(RunFolderCleanUp, AnotherUsersFolderIsLeft) {
    // Giving a folder to another user needs chown, which only root may do here.
    if (!runningAsRoot()) GTEST_SKIP() << "only root can give a folder to another user";
    const QString name = abandonedRunFolder();
    // Used as both the user and the group id.
    const uid_t nobody = 65534;
    ASSERT_EQ(::chown(QFile::encodeName(path(name)).constData(), nobody, nobody), 0);
    EXPECT_EQ(removeAbandonedRunFolders(root()), 0);
    EXPECT_TRUE(exists(name + "/temp.jpg"));
}

// A killed run's journal names files; only those that are still this user's part files go.
// Each row would be removed if the clean-up trusted the journal.
TEST_F(RunFolderCleanUp, JournaledFilesGoOnlyWhenTheyAreThisUsersPartFiles) {
    // One row for each kind of journal entry: the path written to the journal and whether it is
    // expected to be gone afterwards.
    struct Kind {
        const char* name;
        QByteArray listed;
        bool removed;
    };
    std::vector<Kind> kinds;
    kinds.push_back({"partFile", partFileIn("out"), true});
    // The output folder reached through a link, as the run wrote it.
    ASSERT_TRUE(QDir(root()).mkdir("real out"));
    ASSERT_TRUE(QFile::link(path("real out"), path("linked out")));
    // The path handed back runs through "linked out", just as the run wrote it, and that file is
    // still expected to go.
    const QByteArray throughLink = partFileIn("linked out");
    kinds.push_back({"partFileInALinkedFolder", throughLink, true});

    ASSERT_TRUE(writeFile(path("precious.jpg"), "photo"));
    // A link with a part file's name that points at precious.jpg; the link stays and its target
    // keeps "photo".
    const QByteArray link = partFileNameIn(QFile::encodeName(path("out")) + '/');
    ASSERT_EQ(::symlink(QFile::encodeName(path("precious.jpg")).constData(), link.constData()), 0);
    kinds.push_back({"linkNamedLikeAPart", link, false});

    // A folder with a part file's name; the file inside it is checked at the end.
    const QByteArray folder = partFileNameIn(QFile::encodeName(path("out")) + '/');
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    ASSERT_TRUE(writeFile(QFile::decodeName(folder) + "/inside"));
    kinds.push_back({"folderNamedLikeAPart", folder, false});

    ASSERT_TRUE(writeFile(path("out/photo.png")));
    kinds.push_back({"otherName", QFile::encodeName(path("out/photo.png")), false});
    // A name shaped like a part file's that the clean-up must still not take for one.
    const QByteArray upper = QFile::encodeName(path("out/.pelomar-0123456789ABCDEF.part"));
    ASSERT_TRUE(writeFile(QFile::decodeName(upper)));
    kinds.push_back({"nearlyThatName", upper, false});

    // The foreign part file needs chown, so this row exists only when running as root.
    if (runningAsRoot()) {
        const QByteArray foreign = partFileIn("out");
        ASSERT_EQ(::chown(foreign.constData(), 65534, 65534), 0);
        kinds.push_back({"anotherUsersPartFile", foreign, false});
    }

    QList<QByteArray> listed;
    for (const Kind& kind : kinds) listed << kind.listed;
    const QString name = abandonedRunFolderNaming(listed);
    EXPECT_EQ(removeAbandonedRunFolders(root()), 1);
    EXPECT_FALSE(exists(name));
    // present uses lstat, so the link row counts as kept by the link itself and not by
    // precious.jpg.
    for (const Kind& kind : kinds) EXPECT_EQ(present(kind.listed), !kind.removed) << kind.name;
    EXPECT_EQ(readFile(path("precious.jpg")), QByteArray("photo"));
    EXPECT_TRUE(present(folder + "/inside"));
}

// A path that is not absolute would be found from wherever the next start happens to be.
TEST_F(RunFolderCleanUp, RelativePathsInTheJournalAreIgnored) {
    const QByteArray part = partFileIn("out");
    // Drops the root and its slash: for root /tmp/x and part /tmp/x/out/p, the result is out/p.
    const QByteArray relative = part.mid(QFile::encodeName(root()).size() + 1);
    // Written raw with its ending NUL, since add() would have turned it into an absolute path.
    const QString name = abandonedRunFolderNaming({}, relative + '\0');
    const QString saved = QDir::currentPath();
    // With the working folder at the root, the relative record really does name the part file, as
    // the next check proves; it must survive all the same.
    ASSERT_TRUE(QDir::setCurrent(root()));
    ASSERT_TRUE(present(relative));
    const int removed = removeAbandonedRunFolders(root());
    // Restored straight after the call and before any check, so tests that follow do not start
    // from the root.
    QDir::setCurrent(saved);
    EXPECT_EQ(removed, 1);
    EXPECT_FALSE(exists(name));
    EXPECT_TRUE(present(part));
}

// A program killed in the middle of a write leaves its last record without the NUL: that
// record is not read, even where its bytes name a whole part file, and the records before it
// are.
TEST_F(RunFolderCleanUp, CutOffLastRecordIsIgnored) {
    const QByteArray whole = partFileIn("out");
    const QByteArray cut = partFileIn("out");
    // cut is appended without its NUL, so the journal ends in the middle of a record.
    const QString name = abandonedRunFolderNaming({whole}, cut);
    EXPECT_EQ(removeAbandonedRunFolders(root()), 1);
    EXPECT_FALSE(exists(name));
    EXPECT_FALSE(present(whole));
    EXPECT_TRUE(present(cut));
}

TEST_F(RunFolderCleanUp, LiveRunsPartFilesAreLeft) {
    const QByteArray part = partFileIn("out");
    RunFolder live;
    PartJournal journal;
    QString error;
    ASSERT_TRUE(live.create(root(), &error)) << error.toStdString();
    ASSERT_TRUE(journal.create(live.path(), &error)) << error.toStdString();
    ASSERT_TRUE(journal.add(part));
    // The journal belongs to a run whose lock is still held, so nothing is counted, the part file
    // stays, and so does the journal.
    EXPECT_EQ(removeAbandonedRunFolders(root()), 0);
    EXPECT_TRUE(present(part));
    EXPECT_TRUE(QFileInfo::exists(live.path() + "/parts"));
}

// The program's start does the clean-up on a thread of its own: a part file on a share whose
// server has gone holds up neither the start nor the files after it, which go once it answers.
TEST_F(RunFolderCleanUp, ShareThatHangsHoldsUpNothingAtTheStart) {
    StuckShare share(path("share"), path("mnt"), path("hang"));
    // Skipped where the share cannot be mounted, with the reason it gives.
    if (!share.mounted()) GTEST_SKIP() << share.reason();
    ASSERT_TRUE(QDir(root()).mkpath("share/out"));
    ASSERT_TRUE(writeFile(path("share/out/.pelomar-0123456789abcdef.part")));
    const QByteArray local = partFileIn("out");
    // The first record reaches the share through mnt; the second is local and comes after it.
    const QString name = abandonedRunFolderNaming(
        {QFile::encodeName(path("mnt/out/.pelomar-0123456789abcdef.part")), local});

    share.hang();
    startRemovingAbandonedRunFolders(root());
    // Right after the start both the local file and the folder are still there: the thread is held
    // at the first record and the start did not wait for it.
    EXPECT_TRUE(present(local));
    EXPECT_TRUE(exists(name));
    share.answer();
    // Once the share answers, the thread goes on to the local file and then removes the folder.
    EXPECT_TRUE(waitUntil([&] { return !exists(name); }));
    EXPECT_FALSE(present(local));
}

TEST(PartJournalRecords, AreAbsolutePathsEachEndedByANul) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    PartJournal journal;
    QString error;
    ASSERT_TRUE(journal.create(folder.path(), &error)) << error.toStdString();
    // A second create on a folder that already holds a journal fails rather than taking it over.
    EXPECT_FALSE(journal.create(folder.path(), &error)) << "an existing journal was taken over";
    // Holds a non-UTF-8 byte, a space and a line break; only a NUL ends a record, so the line
    // break stays inside it.
    const QByteArray odd = "/out/caf\xe9 \n/.pelomar-0123456789abcdef.part";
    ASSERT_TRUE(journal.add(odd));
    // A relative path is stored with the working folder in front of it.
    ASSERT_TRUE(journal.add("out/.pelomar-0000000000000000.part"));
    const QByteArray working = QFile::encodeName(QDir::currentPath());
    EXPECT_EQ(readFile(folder.filePath("parts")),
              odd + '\0' + working + "/out/.pelomar-0000000000000000.part" + '\0');

    // Read back: a record longer than any path is skipped, and the one after it is read.
    ASSERT_TRUE(writeFile(folder.filePath("read"),
                          odd + '\0' + QByteArray(100000, 'x') + '\0' + "/b" + '\0' + "/cut"));
    const int descriptor =
        ::open(QFile::encodeName(folder.filePath("read")).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    QList<QByteArray> seen;
    // The callback runs once for each record read: the 100000-byte record is skipped and "/cut"
    // has no NUL, so only odd and "/b" arrive.
    readPartJournal(descriptor, [&](const QByteArray& record) { seen << record; });
    ::close(descriptor);
    EXPECT_EQ(seen, QList<QByteArray>({odd, "/b"}));
}

TEST_F(RunFolderCleanUp, MissingTemporaryFolderRemovesNothing) {
    // A root that does not exist gives a count of 0.
    EXPECT_EQ(removeAbandonedRunFolders(path("not there")), 0);
}

}  // namespace
}  // namespace pelomar
