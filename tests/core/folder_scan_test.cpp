#include "filelist/folder_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCollator>
#include <QDir>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <atomic>
#include <future>

#include "core_test_support.h"
#include "stuck_share.h"
#include "support/file_worker.h"

namespace pelomar {
namespace {

using testing::runningAsRoot;
using testing::StuckShare;
using testing::waitUntil;
using testing::writeFile;

// The scan works on the file system's own bytes; these tests name their folders as text.
QByteArray bytes(const QString& path) {
    return QFile::encodeName(path);
}

QStringList texts(const QByteArrayList& paths) {
    QStringList result;
    for (const QByteArray& path : paths) result.append(QFile::decodeName(path));
    return result;
}

// Every batch of a walk, each at most maxEntries long.
std::vector<QByteArrayList> walkInBatches(const QByteArray& root, const QString& pattern,
                                          size_t maxEntries) {
    FolderTreeWalk walk(root, pattern);
    std::vector<QByteArrayList> batches;
    for (;;) {
        FolderTreeWalk::Batch batch = walk.next(maxEntries, 1000);
        QByteArrayList paths;
        for (const FileEntry& entry : batch.entries) {
            EXPECT_EQ(entry.treeRoot, root);
            paths.append(entry.path);
        }
        batches.push_back(paths);
        if (batch.last) return batches;
    }
}

// The paths a whole walk of the tree gives, in order.
QByteArrayList walkTree(const QByteArray& root, const QString& pattern) {
    QByteArrayList all;
    for (const QByteArrayList& batch : walkInBatches(root, pattern, FolderTreeScan::kBatchEntries))
        all += batch;
    return all;
}

QStringList scanTree(const QString& folder, const QString& pattern) {
    return texts(walkTree(bytes(folder), pattern));
}

QStringList filesOf(const QString& folder, const QString& pattern) {
    return texts(listFolderFiles(bytes(folder), pattern));
}

// Names as a file manager shows them: numbers by value, letter case folded. Only names whose
// order no locale changes are given to it.
void sortAsAFileManager(QStringList& names) {
    QCollator collator(QLocale(QLocale::English));
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        const int order = collator.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    });
}

// The folder names directly inside a folder, in name order: the order a scan must give.
QStringList listedSubFolders(const QString& folder) {
    QStringList names;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return names;
    while (const dirent* item = ::readdir(dir)) {
        const QString name = QFile::decodeName(item->d_name);
        if (name == "." || name == "..") continue;
        if (QFileInfo(folder + "/" + name).isDir()) names.append(name);
    }
    ::closedir(dir);
    sortAsAFileManager(names);
    return names;
}

// The folder (ending with "/"), then its sub-folders, then theirs grouped by parent in that same
// order, and so on: the order in which a scan must take the folders.
QStringList breadthFirstFolders(const QString& root) {
    QStringList all{root};
    QStringList level{root};
    while (!level.isEmpty()) {
        QStringList next;
        for (const QString& parent : level)
            for (const QString& name : listedSubFolders(parent)) next.append(parent + name + "/");
        all += next;
        level = next;
    }
    return all;
}

QStringList listedFiles(const QString& folder) {
    QStringList names;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return names;
    while (const dirent* item = ::readdir(dir))
        if (item->d_type == DT_REG) names.append(QFile::decodeName(item->d_name));
    ::closedir(dir);
    sortAsAFileManager(names);
    return names;
}

class FolderScan : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_root = m_dir.path() + "/R";
        ASSERT_TRUE(QDir().mkpath(m_root));
    }
    void TearDown() override {
        // Give back every permission a test took away, so the folder can be removed.
        for (const QString& path : m_locked) ::chmod(QFile::encodeName(path).constData(), 0755);
    }

    QString at(const QString& relative) const { return m_root + "/" + relative; }
    void makeFolders(const QStringList& relatives) {
        for (const QString& relative : relatives) ASSERT_TRUE(QDir().mkpath(at(relative)));
    }
    void makeFiles(const QStringList& relatives) {
        for (const QString& relative : relatives) ASSERT_TRUE(writeFile(at(relative)));
    }
    void lock(const QString& relative) {
        m_locked.append(at(relative));
        ASSERT_EQ(::chmod(QFile::encodeName(at(relative)).constData(), 0000), 0);
    }

    QTemporaryDir m_dir;
    QString m_root;
    QStringList m_locked;
};

// A scan run from this thread on a worker, as the window runs it, recording what comes back.
struct ScanRecord {
    std::vector<QByteArrayList> batches;
    int finished = 0;

    void start(FolderTreeScan& scan, const QString& root, const QString& pattern) {
        scan.start(
            bytes(root), pattern,
            [this](std::vector<FileEntry> found) {
                QByteArrayList paths;
                for (const FileEntry& entry : found) paths.append(entry.path);
                batches.push_back(paths);
            },
            [this] { ++finished; });
    }
    QStringList all() const {
        QStringList paths;
        for (const QByteArrayList& batch : batches) paths += texts(batch);
        return paths;
    }
};

TEST_F(FolderScan, FoldersComeLevelByLevelGroupedByParentInNameOrder) {
    makeFolders({"B/B1", "A/A2", "A/A1/X"});
    QStringList expected;
    for (const QString& folder : breadthFirstFolders(m_root + "/")) {
        ASSERT_TRUE(writeFile(folder + "f.jpg"));
        expected.append(folder + "f.jpg");
    }
    // R first; then R's sub-folders; then theirs grouped by parent in that same order; and so
    // on. Within one folder, by name.
    EXPECT_EQ(expected, (QStringList{at("f.jpg"), at("A/f.jpg"), at("B/f.jpg"), at("A/A1/f.jpg"),
                                     at("A/A2/f.jpg"), at("B/B1/f.jpg"), at("A/A1/X/f.jpg")}));
    EXPECT_EQ(scanTree(m_root, "*.jpg"), expected);
}

// Files and sub-folders come as a file manager shows them, whatever order the directory keeps:
// numbers by their value, letter case folded. Created in an order of their own, so a scan that
// gave the creation order would fail too.
TEST_F(FolderScan, FilesAndSubFoldersComeInNaturalNameOrder) {
    makeFiles({"img10.jpg", "b.jpg", "IMG3.jpg", "img1.jpg", "a.jpg", "img2.jpg"});
    makeFolders({"d10", "D3", "d1", "d2"});
    makeFiles({"d2/x.jpg", "d10/x.jpg", "d1/x.jpg", "D3/x.jpg"});
    const QStringList ownFiles{at("a.jpg"),    at("b.jpg"),    at("img1.jpg"),
                               at("img2.jpg"), at("IMG3.jpg"), at("img10.jpg")};
    const QStringList subFolderFiles{at("d1/x.jpg"), at("d2/x.jpg"), at("D3/x.jpg"),
                                     at("d10/x.jpg")};

    EXPECT_EQ(scanTree(m_root, "*.jpg"), ownFiles + subFolderFiles);
    EXPECT_EQ(filesOf(m_root, "*.jpg"),
              (QStringList{"a.jpg", "b.jpg", "img1.jpg", "img2.jpg", "IMG3.jpg", "img10.jpg"}));
}

// A tree wider than one batch, with a folder larger than one batch: the batches come back to
// the calling thread one after another, each no larger than a batch may be, and together they
// are the breadth-first walk, in order.
TEST_F(FolderScan, BatchesComeBackInOrderAndMakeUpTheWholeWalk) {
    testing::testApplication();
    QStringList folders;
    QStringList files;
    for (int i = 0; i < 150; ++i) {
        const QString top = QStringLiteral("t%1").arg(i);
        folders.append(top);
        files.append(top + "/a.jpg");
        if (i % 10 == 0)
            for (int j = 0; j < 3; ++j) {
                folders.append(top + QStringLiteral("/s%1").arg(j));
                files.append(top + QStringLiteral("/s%1/b.jpg").arg(j));
            }
    }
    for (int i = 0; i < int(FolderTreeScan::kBatchEntries) + 20; ++i)
        files.append(QStringLiteral("t7/big%1.jpg").arg(i));
    makeFolders(folders);
    makeFiles(files);

    QStringList expected;
    for (const QString& folder : breadthFirstFolders(m_root + "/"))
        for (const QString& name : listedFiles(folder)) expected.append(folder + name);
    ASSERT_EQ(expected.size(), files.size());

    FileWorker worker;
    FolderTreeScan scan(worker);
    ScanRecord record;
    record.start(scan, m_root, "*.jpg");
    // start only hands the walk to the worker.
    EXPECT_TRUE(record.batches.empty());
    EXPECT_TRUE(scan.isRunning());
    ASSERT_TRUE(waitUntil([&] { return record.finished > 0; }));
    EXPECT_FALSE(scan.isRunning());
    EXPECT_EQ(record.all(), expected);
    EXPECT_GE(record.batches.size(), 2u);
    for (const QByteArrayList& batch : record.batches) {
        EXPECT_FALSE(batch.isEmpty());
        EXPECT_LE(size_t(batch.size()), FolderTreeScan::kBatchEntries);
    }
    // The request that was still on its way when the walk ended brings nothing more.
    testing::letEventsRunFor(50);
    EXPECT_EQ(record.finished, 1);
    EXPECT_EQ(record.all().size(), expected.size());

    // Small batches cut the same walk at other places, never changing it.
    QStringList small;
    for (const QByteArrayList& batch : walkInBatches(bytes(m_root), "*.jpg", 7)) {
        EXPECT_LE(batch.size(), 7);
        small += texts(batch);
    }
    EXPECT_EQ(small, expected);
}

TEST_F(FolderScan, DotFoldersAreScannedAndUnusableNamesLeftOutWithTheirSubtree) {
    const QStringList bad = {QString("bell") + QChar(7), QString("del") + QChar(127),
                             QString("nel") + QChar(0x85), "what?", QString("tab\tname")};
    for (const QString& name : bad) makeFolders({name + "/deep"});
    makeFolders({".dotted/inner", "Fotos_日本_ä/Ünïcödé"});
    makeFiles({".dotted/inner/a.jpg", "Fotos_日本_ä/写真.jpg", "Fotos_日本_ä/Ünïcödé/b.JPG"});
    for (const QString& name : bad) makeFiles({name + "/c.jpg", name + "/deep/d.jpg"});

    const QStringList files = scanTree(m_root, "*.jpg");
    EXPECT_EQ(QSet<QString>(files.begin(), files.end()),
              (QSet<QString>{at(".dotted/inner/a.jpg"), at("Fotos_日本_ä/写真.jpg"),
                             at("Fotos_日本_ä/Ünïcödé/b.JPG")}));
}

TEST_F(FolderScan, UnreadableFoldersAreLeftOutSilently) {
    if (runningAsRoot()) GTEST_SKIP() << "root lists folders whatever their mode";
    makeFolders({"A/A1", "B", "C/C1"});
    makeFiles({"A/a.jpg", "A/A1/e.jpg", "B/b.jpg", "C/c.jpg", "C/C1/d.jpg", "r.jpg"});
    lock("A");
    lock("B");
    EXPECT_EQ(scanTree(m_root, "*.jpg"),
              (QStringList{at("r.jpg"), at("C/c.jpg"), at("C/C1/d.jpg")}));
}

TEST_F(FolderScan, AnUnreadableOrMissingChosenFolderGivesNothing) {
    EXPECT_TRUE(scanTree(at("missing"), "*.*").isEmpty());
    if (runningAsRoot()) GTEST_SKIP() << "root lists folders whatever their mode";
    makeFiles({"a.jpg"});
    lock("");
    EXPECT_TRUE(scanTree(m_root, "*.*").isEmpty());
}

TEST_F(FolderScan, ALinkCycleEndsAndEachFileIsTakenOnce) {
    makeFolders({"A"});
    makeFiles({"r.jpg", "A/a.jpg"});
    // A/up leads back to R, A/again to A itself; B is a second way into A.
    ASSERT_EQ(::symlink("..", QFile::encodeName(at("A/up")).constData()), 0);
    ASSERT_EQ(::symlink(".", QFile::encodeName(at("A/again")).constData()), 0);
    ASSERT_EQ(::symlink("A", QFile::encodeName(at("B")).constData()), 0);

    const QStringList files = scanTree(m_root, "*.jpg");
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0], at("r.jpg"));
    // Whichever way into A the listing offers first is the one kept.
    EXPECT_TRUE(files[1] == at("A/a.jpg") || files[1] == at("B/a.jpg"));
}

TEST_F(FolderScan, FoundFileRuleSkipsTildeAndDotFilesAndMatchesAnyCase) {
    makeFolders({"sub", "folder.jpg"});
    makeFiles({"a.jpg", "b.JPG", "c.Jpg", "~d.jpg", "~e.png", ".f.jpg", "g.png", "h.jpeg", "README",
               "sub/i.jpg", "folder.jpg/j.jpg"});
    ASSERT_EQ(::symlink("a.jpg", QFile::encodeName(at("link.jpg")).constData()), 0);
    ASSERT_EQ(::symlink("gone.jpg", QFile::encodeName(at("dangling.jpg")).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("pipe.jpg")).constData(), 0600), 0);

    const auto rootFiles = [&](const QStringList& names) {
        QStringList paths;
        for (const QString& name : listedFiles(m_root))
            if (names.contains(name)) paths.append(at(name));
        return paths;
    };
    // The folder's own files come first, in listing order, then those of its sub-folders.
    QStringList jpgs = scanTree(m_root, "*.jpg");
    QStringList ownJpgs = rootFiles({"a.jpg", "b.JPG", "c.Jpg"});
    ownJpgs.append(at("link.jpg"));  // a link is listed where the file system lists it
    ASSERT_EQ(jpgs.size(), 6);
    EXPECT_EQ(QSet<QString>(jpgs.begin(), jpgs.begin() + 4),
              QSet<QString>(ownJpgs.begin(), ownJpgs.end()));
    EXPECT_EQ(QSet<QString>(jpgs.begin() + 4, jpgs.end()),
              (QSet<QString>{at("sub/i.jpg"), at("folder.jpg/j.jpg")}));

    const QStringList all = scanTree(m_root, "*.*");
    EXPECT_EQ(
        QSet<QString>(all.begin(), all.end()),
        (QSet<QString>{at("a.jpg"), at("b.JPG"), at("c.Jpg"), at("g.png"), at("h.jpeg"),
                       at("README"), at("link.jpg"), at("sub/i.jpg"), at("folder.jpg/j.jpg")}));
}

TEST_F(FolderScan, FilesOfADoubledSeparatorEntryComeOutCleaned) {
    makeFolders({"sub"});
    makeFiles({"sub/a.jpg"});
    // A folder that already ends with a separator, as a file system root does.
    const QStringList files = scanTree(m_root + "/", "*.jpg");
    EXPECT_EQ(files, QStringList{at("sub/a.jpg")});
}

TEST_F(FolderScan, ListFolderFilesNeverListsFolders) {
    makeFolders({"x.jpg", "empty"});
    makeFiles({".hidden.jpg", "a.jpg", "noext"});
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("pipe.jpg")).constData(), 0600), 0);

    const QStringList names = filesOf(m_root, "*.jpg");
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()), (QSet<QString>{".hidden.jpg", "a.jpg"}));
    EXPECT_EQ(filesOf(m_root + "/", "*.jpg"), names);
    const QStringList all = filesOf(m_root, "*.*");
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()),
              (QSet<QString>{".hidden.jpg", "a.jpg", "noext"}));

    EXPECT_TRUE(filesOf(at("empty"), "*.*").isEmpty());
    EXPECT_TRUE(filesOf(m_root, "*.png").isEmpty());
    EXPECT_TRUE(filesOf(at("missing"), "*.*").isEmpty());
}

TEST_F(FolderScan, UnreadableFilesAreNotListed) {
    if (runningAsRoot()) GTEST_SKIP() << "root opens files whatever their mode";
    makeFolders({"sub"});
    makeFiles({"a.jpg", "b.jpg", "sub/c.jpg"});
    lock("b.jpg");
    lock("sub/c.jpg");
    EXPECT_EQ(filesOf(m_root, "*.jpg"), QStringList{"a.jpg"});
    EXPECT_EQ(scanTree(m_root, "*.jpg"), QStringList{at("a.jpg")});
}

TEST_F(FolderScan, ReadOnlyDotFilesAreTaken) {
    if (runningAsRoot()) GTEST_SKIP() << "root may write any file, so none reads as read-only";
    makeFiles({".ro.jpg", ".rw.jpg"});
    ASSERT_EQ(::chmod(QFile::encodeName(at(".ro.jpg")).constData(), 0444), 0);
    // 35 (hidden, archive, read-only) is taken; only exactly 34 is skipped.
    EXPECT_EQ(scanTree(m_root, "*.jpg"), QStringList{at(".ro.jpg")});
}

// Old archives and cameras leave names in Latin-1 or other single-byte encodings, which are
// no valid UTF-8. The scan lists them by their bytes, so that every path it gives opens the
// file it names; the rules that look at names look at the text the list shows.
TEST_F(FolderScan, NamesThatAreNoTextAreListedByTheirBytes) {
    const QByteArray root = bytes(m_root);
    const QByteArray latinFile = root + "/caf\xe9.jpg";
    const QByteArray latinFolder = root + "/\xc9t\xe9";
    const QByteArray inner = latinFolder + "/inner.jpg";
    const QByteArray tilde = root + "/~\xe9.jpg";
    const QByteArray otherType = root + "/caf\xe9.png";
    // QTemporaryDir removes by text, which names none of these.
    const auto removeByBytes = qScopeGuard([&] {
        for (const QByteArray& file : {latinFile, inner, tilde, otherType})
            ::unlink(file.constData());
        ::rmdir(latinFolder.constData());
    });
    ASSERT_EQ(::mkdir(latinFolder.constData(), 0755), 0);
    for (const QByteArray& file : {latinFile, inner, tilde, otherType})
        ASSERT_EQ(::close(::open(file.constData(), O_CREAT | O_WRONLY, 0644)), 0);
    makeFiles({"good.jpg"});

    // By the text the list shows, so still by name; a sign such as "~" comes before letters.
    EXPECT_EQ(listFolderFiles(root, "*.jpg"),
              (QByteArrayList{"~\xe9.jpg", "caf\xe9.jpg", "good.jpg"}));

    // "~" names stay out, the pattern still decides, the folder's files come with it.
    const QByteArrayList files = walkTree(root, "*.jpg");
    EXPECT_EQ(files, (QByteArrayList{latinFile, root + "/good.jpg", inner}));
    for (const QByteArray& file : files) {
        const int fd = ::open(file.constData(), O_RDONLY);
        EXPECT_GE(fd, 0) << file.toStdString();
        if (fd >= 0) ::close(fd);
    }
}

// Bytes that decode to a control character or a "?" still mark a folder unusable, as the same
// text would.
TEST_F(FolderScan, BadCharactersOfANameThatIsNoTextStillCount) {
    const QByteArray root = bytes(m_root);
    const QByteArrayList folders{root + "/\xe9?", root + "/\xe9\x01"};
    const auto removeByBytes = qScopeGuard([&] {
        for (const QByteArray& folder : folders) {
            ::unlink((folder + "/a.jpg").constData());
            ::rmdir(folder.constData());
        }
    });
    for (const QByteArray& folder : folders) {
        ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
        ASSERT_EQ(::close(::open((folder + "/a.jpg").constData(), O_CREAT | O_WRONLY, 0644)), 0);
    }
    EXPECT_TRUE(walkTree(root, "*.*").isEmpty());
}

// The tree walk tests each file as a listing of its folder does; what it takes of each folder
// is that listing without "~" names and plain dot-files.
TEST_F(FolderScan, TheWalkTakesWhatListFolderFilesGivesOfEachFolder) {
    makeFolders({"A/A1", "B", "x.jpg", ".dot"});
    makeFiles({"a.jpg", "b.JPG", "~c.jpg", ".d.jpg", "e.png", "A/f.jpg", "A/A1/g.jpg",
               "x.jpg/h.jpg", ".dot/i.jpg"});
    ASSERT_EQ(::symlink("a.jpg", QFile::encodeName(at("link.jpg")).constData()), 0);
    ASSERT_EQ(::symlink("gone.jpg", QFile::encodeName(at("B/dangling.jpg")).constData()), 0);
    ASSERT_EQ(::symlink("A", QFile::encodeName(at("folderlink.jpg")).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("B/pipe.jpg")).constData(), 0600), 0);

    for (const QString pattern : {"*.jpg", "*.*"}) {
        SCOPED_TRACE(pattern.toStdString());
        QStringList expected;
        for (const QString& folder : breadthFirstFolders(m_root + "/")) {
            // The link to A leads to a folder already seen.
            if (folder.startsWith(at("folderlink.jpg/"))) continue;
            for (const QByteArray& name : listFolderFiles(bytes(folder), pattern))
                if (!name.startsWith('~') && !name.startsWith('.'))
                    expected.append(folder + QFile::decodeName(name));
        }
        EXPECT_EQ(scanTree(m_root, pattern), expected);
    }
}

// A stop ends the scan where it is: the batch that was on its way never comes, nor does the
// end, and a later scan on the same worker runs normally.
TEST_F(FolderScan, AStopEndsTheScanWhereItIs) {
    testing::testApplication();
    for (int i = 0; i < 20; ++i) {
        makeFolders({QStringLiteral("F%1").arg(i)});
        makeFiles({QStringLiteral("F%1/a.jpg").arg(i)});
    }
    FileWorker worker;
    FolderTreeScan scan(worker);
    ScanRecord stopped;
    stopped.start(scan, m_root, "*.jpg");
    scan.stop();
    EXPECT_FALSE(scan.isRunning());
    testing::letEventsRunFor(100);
    EXPECT_TRUE(stopped.batches.empty());
    EXPECT_EQ(stopped.finished, 0);

    ScanRecord again;
    again.start(scan, m_root, "*.jpg");
    ASSERT_TRUE(waitUntil([&] { return again.finished > 0; }));
    EXPECT_EQ(again.all().size(), 20);
    EXPECT_TRUE(stopped.batches.empty());
}

// A folder whose reading never returns, as on a share whose server has gone: the scan's
// caller waits for nothing, so a stop takes effect at once, and the stuck reading is left to
// finish on its own thread without anything coming back of it or any folder read after it.
TEST_F(FolderScan, AStopLeavesAStuckFolderBehind) {
    testing::testApplication();
    makeFolders({"A", "stuck/deep"});
    makeFiles({"a.jpg", "stuck/b.jpg"});
    struct Hold {
        std::promise<void> release;
        std::shared_future<void> released{release.get_future().share()};
        std::atomic<bool> holding{false};
        std::atomic<bool> ended{false};
        std::atomic<int> laterReads{0};
    };
    auto hold = std::make_shared<Hold>();
    FileWorker worker;
    FolderTreeScan scan(worker);
    scan.setBeforeFolderRead([hold](const QByteArray& folder) {
        if (hold->ended) ++hold->laterReads;
        if (!folder.endsWith("/stuck/")) return;
        hold->holding = true;
        hold->released.wait();
        hold->ended = true;
    });
    ScanRecord record;
    record.start(scan, m_root, "*.jpg");
    ASSERT_TRUE(waitUntil([&] { return hold->holding.load(); }));
    scan.stop();
    EXPECT_FALSE(hold->ended);
    EXPECT_EQ(worker.abandonedLanes(), 1);

    hold->release.set_value();
    EXPECT_TRUE(waitUntil([&] { return hold->ended.load(); }));
    testing::letEventsRunFor(100);
    EXPECT_TRUE(record.batches.empty());
    EXPECT_EQ(record.finished, 0);
    // The walk left behind reads no folder after the stuck one.
    EXPECT_EQ(hold->laterReads, 0);
}

// The same with a real share that stops answering (a FUSE file system).
TEST_F(FolderScan, AStopLeavesAShareThatHangsBehind) {
    testing::testApplication();
    StuckShare share(at("share"), at("mnt"), at("hang"));
    if (!share.mounted()) GTEST_SKIP() << share.reason();
    makeFolders({"share/deep"});
    makeFiles({"share/a.jpg", "share/deep/b.jpg"});
    share.hang();
    FileWorker worker;
    FolderTreeScan scan(worker);
    ScanRecord record;
    record.start(scan, at("mnt"), "*.jpg");
    testing::letEventsRunFor(200);
    EXPECT_TRUE(scan.isRunning());
    EXPECT_TRUE(record.batches.empty());
    scan.stop();
    share.answer();
    testing::letEventsRunFor(200);
    EXPECT_TRUE(record.batches.empty());
    EXPECT_EQ(record.finished, 0);
}

struct NameCase {
    QString name;
    bool bad;
};

TEST(HasBadCharactersTest, FlagsControlCharactersAndQuestionMarksOnly) {
    const NameCase cases[] = {
        {"", false},
        {"photos", false},
        {"Fotos 2021 (copy) #1 & more", false},
        {"日本語", false},
        {"Ünïcödé", false},
        {QString::fromUtf8("emoji \xF0\x9F\x98\x80"), false},
        {QString("a") + QChar(31), true},
        {QString(QChar(1)), true},
        {"tab\there", true},
        {QString("del") + QChar(127), true},
        {QString("c1") + QChar(0x80), true},
        {QString("c1") + QChar(0x9F), true},
        {QString("nbsp") + QChar(0xA0), false},
        {"what?", true},
        {QString(" ~") + QChar(126), false},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(hasBadCharacters(c.name), c.bad) << c.name.toStdString();
}

struct WildcardCase {
    const char* name;
    const char* pattern;
    bool matches;
};

TEST(MatchesWildcardTest, WindowsRulesWithoutLetterCase) {
    const WildcardCase cases[] = {
        {"a.jpg", "*.jpg", true},
        {"A.JPG", "*.jpg", true},
        {"a.Jpg", "*.jpg", true},
        {".jpg", "*.jpg", true},
        {"a.jpg.png", "*.jpg", false},
        {"a.jpeg", "*.jpg", false},
        {"ajpg", "*.jpg", false},
        {"a.b.jpg", "*.jpg", true},
        {"README", "*.*", true},
        {".hidden", "*.*", true},
        {"a.png", "*.*", true},
        {"a.jpg", "?.jpg", true},
        {"ab.jpg", "?.jpg", false},
        {"ÄÖ.JPG", "äö.jpg", true},
        {"x", "*", true},
        {"a.jpg", "a.jpg", true},
        {"a.jpgx", "*.jpg", false},
        {"photo1.jpg", "photo*.jpg", true},
        {"photo.jpg", "p*o*.jpg", true},
    };
    for (const WildcardCase& c : cases)
        EXPECT_EQ(matchesWildcard(QString::fromUtf8(c.name), QString::fromUtf8(c.pattern)),
                  c.matches)
            << c.name << " ~ " << c.pattern;
}

// The JPEG names that the file dialog offers and Add All File(s) In Folder takes.
TEST(MatchesNamePatternTest, EveryJpegNameInAnyLetterCase) {
    const struct {
        const char* name;
        bool matches;
    } cases[] = {
        {"x.JPG", true},  {"y.jpeg", true}, {"z.JFIF", true}, {"v.Jpe", true},
        {"u.jpg", true},  {"w.png", false}, {"jpg", false},   {"t.jpeg.txt", false},
        {"s.jfi", false}, {"r.jp", false},  {".jpeg", true},  {"q.jpgx", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchesNamePattern(QString::fromUtf8(c.name), kJpegNamePattern), c.matches)
            << c.name;
    // Any one wildcard of a pattern is enough, and extra spaces separate nothing more.
    EXPECT_TRUE(matchesNamePattern("a.png", "*.jpg  *.png"));
    EXPECT_FALSE(matchesNamePattern("a.gif", " *.jpg *.png "));
    EXPECT_FALSE(matchesNamePattern("a.gif", ""));
}

TEST_F(FolderScan, AJpegFolderScanTakesEveryJpegName) {
    makeFiles({"x.JPG", "y.jpeg", "z.JFIF", "v.jpe", "w.png", "notes.txt"});
    EXPECT_EQ(scanTree(m_root, kJpegNamePattern),
              (QStringList{at("v.jpe"), at("x.JPG"), at("y.jpeg"), at("z.JFIF")}));
}

}  // namespace
}  // namespace pelomar
