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
#include <QTimer>
#include <atomic>
#include <future>

#include "core_test_support.h"
#include "fake_message_boxes.h"
#include "stuck_share.h"

namespace pelomar {
namespace {

using testing::FakeMessageBoxes;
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

QStringList scanTree(const QString& folder, const QString& pattern, MessageBoxes& boxes) {
    return texts(scanFolderTree(bytes(folder), pattern, boxes));
}

QStringList filesOf(const QString& folder, const QString& pattern, ScanPacer* pacer = nullptr) {
    return texts(listFolderFiles(bytes(folder), pattern, pacer));
}

QStringList acceptedFiles(const QString& entry, const QString& pattern) {
    return texts(acceptedFilesOfFolderEntry(bytes(entry), pattern));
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
// order, and so on: the order a recursive scan must give.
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

// What a scan must give for one folder entry's files: listFolderFiles' names, each with the
// found-file rule's verdict.
QList<ListedFile> filesAsListed(const QByteArray& entry, const QString& pattern) {
    QList<ListedFile> files;
    for (const QByteArray& name : listFolderFiles(entry.chopped(1), pattern))
        files.append({name, acceptListedFile(entry.chopped(1), name)});
    return files;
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
    QStringList scan(bool recursive = true) {
        QByteArrayList folders{bytes(m_root + "/")};
        collectSubfolders(folders, recursive, m_boxes);
        return texts(folders);
    }

    QTemporaryDir m_dir;
    QString m_root;
    QStringList m_locked;
    FakeMessageBoxes m_boxes;
};

TEST_F(FolderScan, ListsLevelByLevelGroupedByParentInNameOrder) {
    makeFolders({"B/B1", "A/A2", "A/A1/X"});
    const QStringList folders = scan();

    // R first; then R's sub-folders; then theirs grouped by parent in that same order; and so
    // on. Within one folder, by name.
    EXPECT_EQ(folders, breadthFirstFolders(m_root + "/"));
    EXPECT_EQ(folders, (QStringList{m_root + "/", at("A/"), at("B/"), at("A/A1/"), at("A/A2/"),
                                    at("B/B1/"), at("A/A1/X/")}));
    EXPECT_TRUE(m_boxes.shown.empty());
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

    EXPECT_EQ(scanTree(m_root, "*.jpg", m_boxes), ownFiles + subFolderFiles);
    EXPECT_EQ(filesOf(m_root, "*.jpg"),
              (QStringList{"a.jpg", "b.jpg", "img1.jpg", "img2.jpg", "IMG3.jpg", "img10.jpg"}));
    EXPECT_EQ(scan(), (QStringList{m_root + "/", at("d1/"), at("d2/"), at("D3/"), at("d10/")}));
    EXPECT_TRUE(m_boxes.shown.empty());
}

// Wider than what one trip to the worker reads: the folders after each batch are read while the
// scan takes in the batch before them, and the list and each folder's files still come out as
// a plain breadth-first walk in listing order gives them.
TEST_F(FolderScan, AWideTreeReadInBatchesKeepsItsOrderAndFiles) {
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
    makeFolders(folders);
    makeFiles(files);

    ScanPacer pacer;
    FolderTreeScan scan("*.jpg", m_boxes, pacer);
    QByteArrayList scanned{bytes(m_root + "/")};
    scan.expand(scanned);

    const QStringList expected = breadthFirstFolders(m_root + "/");
    ASSERT_EQ(expected.size(), 1 + 150 + 45);
    EXPECT_EQ(texts(scanned), expected);
    for (const QByteArray& entry : std::as_const(scanned)) {
        EXPECT_EQ(scan.listFolderFiles(entry), filesAsListed(entry, "*.jpg"))
            << entry.toStdString();
    }
    EXPECT_TRUE(m_boxes.shown.empty());
}

TEST_F(FolderScan, AFolderWithoutSubFoldersYieldsOnlyItself) {
    makeFiles({"a.jpg"});
    EXPECT_EQ(scan(), QStringList{m_root + "/"});
}

TEST_F(FolderScan, WithoutRecursionOnlyTheFirstLevelIsAdded) {
    makeFolders({"A/A1", "B"});
    const QStringList folders = scan(false);
    ASSERT_EQ(folders.size(), 3);
    EXPECT_EQ(QSet<QString>(folders.begin() + 1, folders.end()),
              (QSet<QString>{at("A/"), at("B/")}));
}

TEST_F(FolderScan, DotFoldersAreScannedAndUnusableNamesLeftOutWithTheirSubtree) {
    const QStringList bad = {QString("bell") + QChar(7), QString("del") + QChar(127),
                             QString("nel") + QChar(0x85), "what?", QString("tab\tname")};
    for (const QString& name : bad) makeFolders({name + "/deep"});
    makeFolders({".dotted/inner", "Fotos_日本_ä/Ünïcödé"});
    makeFiles({".dotted/inner/a.jpg", "Fotos_日本_ä/写真.jpg", "Fotos_日本_ä/Ünïcödé/b.JPG"});
    for (const QString& name : bad) makeFiles({name + "/c.jpg"});

    const QStringList folders = scan();
    EXPECT_EQ(QSet<QString>(folders.begin(), folders.end()),
              (QSet<QString>{m_root + "/", at(".dotted/"), at(".dotted/inner/"),
                             at("Fotos_日本_ä/"), at("Fotos_日本_ä/Ünïcödé/")}));

    const QStringList files = scanTree(m_root, "*.jpg", m_boxes);
    EXPECT_EQ(QSet<QString>(files.begin(), files.end()),
              (QSet<QString>{at(".dotted/inner/a.jpg"), at("Fotos_日本_ä/写真.jpg"),
                             at("Fotos_日本_ä/Ünïcödé/b.JPG")}));
    EXPECT_TRUE(m_boxes.shown.empty());
}

TEST_F(FolderScan, UnreadableFoldersAreDroppedSilently) {
    if (runningAsRoot()) GTEST_SKIP() << "root lists folders whatever their mode";
    makeFolders({"A/A1", "B", "C/C1"});
    makeFiles({"A/a.jpg", "B/b.jpg", "C/c.jpg", "C/C1/d.jpg", "r.jpg"});
    lock("A");
    lock("B");

    const QStringList folders = scan();
    EXPECT_EQ(QSet<QString>(folders.begin(), folders.end()),
              (QSet<QString>{m_root + "/", at("C/"), at("C/C1/")}));
    EXPECT_EQ(folders.first(), m_root + "/");
    const QStringList files = scanTree(m_root, "*.jpg", m_boxes);
    EXPECT_EQ(QSet<QString>(files.begin(), files.end()),
              (QSet<QString>{at("r.jpg"), at("C/c.jpg"), at("C/C1/d.jpg")}));
    EXPECT_TRUE(m_boxes.shown.empty());
}

TEST_F(FolderScan, AnUnreadableChosenFolderIsDroppedFromTheList) {
    if (runningAsRoot()) GTEST_SKIP() << "root lists folders whatever their mode";
    makeFolders({"A"});
    lock("");
    EXPECT_TRUE(scan().isEmpty());
    EXPECT_TRUE(m_boxes.shown.empty());
}

TEST_F(FolderScan, MissingEntriesStayButAddNothing) {
    makeFolders({"A"});
    QByteArrayList folders{bytes(m_root + "/missing/"), bytes(m_root + "/")};
    collectSubfolders(folders, true, m_boxes);
    EXPECT_EQ(texts(folders), (QStringList{m_root + "/missing/", m_root + "/", at("A/")}));
    EXPECT_TRUE(m_boxes.shown.empty());
}

TEST_F(FolderScan, ALinkCycleEndsAndEachFileIsTakenOnce) {
    makeFolders({"A"});
    makeFiles({"r.jpg", "A/a.jpg"});
    // A/up leads back to R, A/again to A itself; B is a second way into A.
    ASSERT_EQ(::symlink("..", QFile::encodeName(at("A/up")).constData()), 0);
    ASSERT_EQ(::symlink(".", QFile::encodeName(at("A/again")).constData()), 0);
    ASSERT_EQ(::symlink("A", QFile::encodeName(at("B")).constData()), 0);

    const QStringList folders = scan();
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(folders[0], m_root + "/");
    // Whichever way into A the listing offers first is the one kept.
    EXPECT_TRUE(folders[1] == at("A/") || folders[1] == at("B/")) << folders[1].toStdString();

    const QStringList files = scanTree(m_root, "*.jpg", m_boxes);
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0], at("r.jpg"));
    EXPECT_TRUE(files[1] == at("A/a.jpg") || files[1] == at("B/a.jpg"));
}

TEST_F(FolderScan, FoundFileRuleSkipsTildeAndDotFilesAndMatchesAnyCase) {
    makeFolders({"sub", "folder.jpg"});
    makeFiles({"a.jpg", "b.JPG", "c.Jpg", "~d.jpg", "~e.png", ".f.jpg", "g.png", "h.jpeg", "README",
               "sub/i.jpg", "folder.jpg/j.jpg"});
    ASSERT_EQ(::symlink("a.jpg", QFile::encodeName(at("link.jpg")).constData()), 0);
    ASSERT_EQ(::symlink("gone.jpg", QFile::encodeName(at("dangling.jpg")).constData()), 0);

    const auto rootFiles = [&](const QStringList& names) {
        QStringList paths;
        for (const QString& name : listedFiles(m_root))
            if (names.contains(name)) paths.append(at(name));
        return paths;
    };
    // The folder's own files come first, in listing order, then those of its sub-folders.
    QStringList jpgs = scanTree(m_root, "*.jpg", m_boxes);
    QStringList ownJpgs = rootFiles({"a.jpg", "b.JPG", "c.Jpg"});
    ownJpgs.append(at("link.jpg"));  // a link is listed where the file system lists it
    ASSERT_EQ(jpgs.size(), 6);
    EXPECT_EQ(QSet<QString>(jpgs.begin(), jpgs.begin() + 4),
              QSet<QString>(ownJpgs.begin(), ownJpgs.end()));
    EXPECT_EQ(QSet<QString>(jpgs.begin() + 4, jpgs.end()),
              (QSet<QString>{at("sub/i.jpg"), at("folder.jpg/j.jpg")}));

    const QStringList all = acceptedFiles(m_root + "/", "*.*");
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()),
              (QSet<QString>{at("a.jpg"), at("b.JPG"), at("c.Jpg"), at("g.png"), at("h.jpeg"),
                             at("README"), at("link.jpg")}));
}

TEST_F(FolderScan, AcceptFoundFileAppliesTheRuleToOneName) {
    makeFolders({"sub.jpg"});
    makeFiles({"a.jpg", "~a.jpg", ".f.jpg"});
    struct Row {
        const char* name;
        std::optional<QString> expected;
    };
    const Row rows[] = {{"a.jpg", at("a.jpg")},
                        {"~a.jpg", std::nullopt},
                        {".f.jpg", std::nullopt},
                        {"missing.jpg", std::nullopt},
                        {"sub.jpg", std::nullopt}};
    for (const Row& row : rows) {
        const std::optional<QByteArray> taken = acceptFoundFile(bytes(m_root), row.name);
        EXPECT_EQ(taken.has_value(), row.expected.has_value()) << row.name;
        if (taken && row.expected) {
            EXPECT_EQ(*taken, bytes(*row.expected)) << row.name;
        }
    }
    // The folder of a doubled-separator entry: the path comes out cleaned.
    EXPECT_EQ(acceptFoundFile(bytes(m_root + "/"), "a.jpg"), bytes(at("a.jpg")));
}

TEST_F(FolderScan, FilesOfADoubledSeparatorEntryComeOutCleaned) {
    makeFolders({"sub"});
    makeFiles({"sub/a.jpg"});
    // A folder that already ends with a separator, as a file system root does.
    const QStringList files = scanTree(m_root + "/", "*.jpg", m_boxes);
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
    makeFiles({"a.jpg", "b.jpg"});
    lock("b.jpg");
    EXPECT_EQ(filesOf(m_root, "*.jpg"), QStringList{"a.jpg"});
}

TEST_F(FolderScan, ReadOnlyDotFilesAreTaken) {
    if (runningAsRoot()) GTEST_SKIP() << "root may write any file, so none reads as read-only";
    makeFiles({".ro.jpg", ".rw.jpg"});
    ASSERT_EQ(::chmod(QFile::encodeName(at(".ro.jpg")).constData(), 0444), 0);
    // 35 (hidden, archive, read-only) is taken; only exactly 34 is skipped.
    EXPECT_EQ(acceptedFiles(m_root + "/", "*.jpg"), QStringList{at(".ro.jpg")});
}

TEST_F(FolderScan, PendingEventsRunDuringTheScan) {
    testing::testApplication();
    makeFolders({"A", "B"});
    int ran = 0;
    QTimer::singleShot(0, [&] { ++ran; });
    scan();
    EXPECT_EQ(ran, 1);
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

    QByteArrayList folders{root + "/"};
    collectSubfolders(folders, true, m_boxes);
    EXPECT_EQ(folders, (QByteArrayList{root + "/", latinFolder + "/"}));

    // "~" names stay out, the pattern still decides, the folder's files come with it.
    const QByteArrayList files = scanFolderTree(root, "*.jpg", m_boxes);
    EXPECT_EQ(files, (QByteArrayList{latinFile, root + "/good.jpg", inner}));
    for (const QByteArray& file : files) {
        const int fd = ::open(file.constData(), O_RDONLY);
        EXPECT_GE(fd, 0) << file.toStdString();
        if (fd >= 0) ::close(fd);
    }
    EXPECT_EQ(acceptFoundFile(root, "caf\xe9.jpg"), latinFile);
    EXPECT_TRUE(m_boxes.shown.empty());
}

// Bytes that decode to a control character or a "?" still mark a folder unusable, as the same
// text would.
TEST_F(FolderScan, BadCharactersOfANameThatIsNoTextStillCount) {
    const QByteArray root = bytes(m_root);
    const QByteArrayList folders{root + "/\xe9?", root + "/\xe9\x01"};
    const auto removeByBytes = qScopeGuard([&] {
        for (const QByteArray& folder : folders) ::rmdir(folder.constData());
    });
    for (const QByteArray& folder : folders) ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    EXPECT_EQ(scan(), QStringList{m_root + "/"});
}

// The tree scan reads each folder's files while the folder is open for the folder list; what it
// reads must be what a listing of its own would give.
TEST_F(FolderScan, TreeScanGivesEachFolderTheFilesListFolderFilesGives) {
    makeFolders({"A/A1", "B", "x.jpg", ".dot"});
    makeFiles({"a.jpg", "b.JPG", "~c.jpg", ".d.jpg", "e.png", "A/f.jpg", "A/A1/g.jpg",
               "x.jpg/h.jpg", ".dot/i.jpg"});
    ASSERT_EQ(::symlink("a.jpg", QFile::encodeName(at("link.jpg")).constData()), 0);
    ASSERT_EQ(::symlink("gone.jpg", QFile::encodeName(at("B/dangling.jpg")).constData()), 0);
    ASSERT_EQ(::symlink("A", QFile::encodeName(at("folderlink.jpg")).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("B/pipe.jpg")).constData(), 0600), 0);

    for (const QString pattern : {"*.jpg", "*.*"}) {
        SCOPED_TRACE(pattern.toStdString());
        ScanPacer pacer;
        FolderTreeScan scan(pattern, m_boxes, pacer);
        QByteArrayList folders{bytes(m_root + "/missing/"), bytes(m_root + "/")};
        scan.expand(folders);
        EXPECT_EQ(folders.size(), 7);
        for (const QByteArray& entry : std::as_const(folders)) {
            EXPECT_EQ(scan.listFolderFiles(entry), filesAsListed(entry, pattern))
                << entry.toStdString();
        }
    }
    EXPECT_TRUE(m_boxes.shown.empty());
}

TEST(ScanPacerTest, EventsRunAtTheFirstAskingAndThenByTheClock) {
    testing::testApplication();
    qint64 now = 1000;
    ScanPacer pacer([&] { return now; });
    int before = 0;
    int ran = 0;
    pacer.setBeforeEvents([&] {
        ++before;
        QTimer::singleShot(0, [&] { ++ran; });
    });

    EXPECT_TRUE(pacer.letEventsRunWhenDue());
    EXPECT_EQ(before, 1);
    EXPECT_EQ(ran, 1);
    // However often the scan asks, nothing runs until the interval has passed.
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(pacer.letEventsRunWhenDue());
    now += ScanPacer::kIntervalMs - 1;
    EXPECT_TRUE(pacer.letEventsRunWhenDue());
    EXPECT_EQ(before, 1);
    now += 1;
    EXPECT_TRUE(pacer.letEventsRunWhenDue());
    EXPECT_EQ(before, 2);
    EXPECT_EQ(ran, 2);
}

TEST_F(FolderScan, AStopEndsTheScanWhereItIs) {
    testing::testApplication();
    for (int i = 0; i < 20; ++i) makeFolders({QStringLiteral("F%1/G").arg(i)});
    makeFiles({"a.jpg", "F0/b.jpg"});

    // A slow disk: events are due at every asking. The window closes during the third.
    qint64 now = 0;
    ScanPacer pacer([&] { return now += 100; });
    int eventsRan = 0;
    pacer.setBeforeEvents([&] { ++eventsRan; });
    pacer.setStopCondition([&] { return eventsRan >= 3; });

    FolderTreeScan scan("*.jpg", m_boxes, pacer);
    QByteArrayList folders{bytes(m_root + "/")};
    scan.expand(folders);
    EXPECT_EQ(eventsRan, 3);
    EXPECT_LT(folders.size(), 41);
    EXPECT_TRUE(scan.listFolderFiles(bytes(m_root + "/")).isEmpty());
    EXPECT_TRUE(filesOf(m_root, "*.jpg", &pacer).isEmpty());
    EXPECT_FALSE(pacer.letEventsRunWhenDue());
    EXPECT_EQ(eventsRan, 3);
    EXPECT_TRUE(m_boxes.shown.empty());
}

// A folder on a share whose server has gone: its reading never returns. The scan's calling
// thread only waits for it, so a stop (the window closing) ends the scan at once, and the stuck
// reading is left to finish on its own thread.
TEST_F(FolderScan, AStopEndsTheWaitForAStuckFolder) {
    makeFolders({"A", "stuck/deep"});
    makeFiles({"a.jpg", "stuck/b.jpg"});
    struct Hold {
        std::promise<void> release;
        std::shared_future<void> released{release.get_future().share()};
        std::atomic<bool> holding{false};
        std::atomic<bool> ended{false};
    };
    auto hold = std::make_shared<Hold>();
    ScanPacer pacer;
    pacer.setStopCondition([hold] { return hold->holding.load(); });
    FolderTreeScan scan("*.jpg", m_boxes, pacer);
    scan.setBeforeFolderRead([hold](const QByteArray& folder) {
        if (!folder.endsWith("/stuck/")) return;
        hold->holding = true;
        hold->released.wait();
        hold->ended = true;
    });

    QByteArrayList folders{bytes(m_root + "/")};
    scan.expand(folders);
    EXPECT_TRUE(hold->holding);
    EXPECT_FALSE(hold->ended);
    EXPECT_TRUE(scan.stopped());
    EXPECT_FALSE(folders.contains(bytes(at("stuck/deep/"))));
    EXPECT_TRUE(scan.listFolderFiles(bytes(m_root + "/")).isEmpty());

    hold->release.set_value();
    EXPECT_TRUE(waitUntil([&] { return bool(hold->ended); }));
    EXPECT_TRUE(m_boxes.shown.empty());
}

// The same with a real share that stops answering (a FUSE file system): the window closing
// ends the scan's wait, nothing half read is listed, and no message is shown.
TEST_F(FolderScan, AStopEndsTheWaitForAFolderOnAShareThatHangs) {
    StuckShare share(at("share"), at("mnt"), at("hang"));
    if (!share.mounted()) GTEST_SKIP() << share.reason();
    makeFolders({"share/deep"});
    makeFiles({"share/a.jpg", "share/deep/b.jpg"});
    share.hang();
    int askings = 0;
    ScanPacer pacer;
    pacer.setStopCondition([&] { return ++askings >= 5; });
    FolderTreeScan scan("*.jpg", m_boxes, pacer);

    QByteArrayList folders{bytes(at("mnt") + "/")};
    scan.expand(folders);
    EXPECT_TRUE(scan.stopped());
    EXPECT_GE(askings, 5);
    EXPECT_FALSE(folders.contains(bytes(at("mnt/deep/"))));
    share.answer();
    EXPECT_TRUE(m_boxes.shown.empty());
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
    EXPECT_EQ(scanTree(m_root, kJpegNamePattern, m_boxes),
              (QStringList{at("v.jpe"), at("x.JPG"), at("y.jpeg"), at("z.JFIF")}));
}

}  // namespace
}  // namespace pelomar
