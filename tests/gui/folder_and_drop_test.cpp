#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "filelist/file_list_view.h"
#include "filelist/list_filler.h"
#include "tests/core/stuck_share.h"
#include "tests/gui/form_fixture.h"

namespace pelomar::testing {
namespace {

class FolderAndDropTest : public FormFixture {
  protected:
    void SetUp() override {
        FormFixture::SetUp();
        // photos/a.jpg, photos/~tmp.jpg, photos/notes.txt, photos/.hidden.jpg,
        // photos/sub/b.JPG
        photos = path("photos");
        QDir().mkpath(photos + "/sub");
        for (const char* name : {"a.jpg", "~tmp.jpg", "notes.txt", ".hidden.jpg", "sub/b.JPG"}) {
            ASSERT_TRUE(writeTextFile(photos + "/" + name, "data"));
        }
        ASSERT_TRUE(writeTextFile(path("single.txt"), "data"));
    }

    QMimeData* urls(const QStringList& paths) {
        auto* data = new QMimeData;
        QList<QUrl> list;
        for (const QString& p : paths) list << QUrl::fromLocalFile(p);
        data->setUrls(list);
        return data;
    }

    // Runs the drop handler the way the list view delivers a drop, and waits until the list
    // has taken what was dropped.
    void drop(MainWindow& form, QMimeData* data) {
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, {});
        form.fileListDropped(&event);
        delete data;
        EXPECT_TRUE(listFilled(form));
    }

    bool dragOverAccepted(MainWindow& form, QMimeData* data) {
        QDragMoveEvent event(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, {});
        event.setAccepted(false);
        form.fileListDragOver(&event);
        const bool accepted = event.isAccepted() && event.dropAction() != Qt::IgnoreAction;
        delete data;
        return accepted;
    }

    QString photos;
};

TEST_F(FolderAndDropTest, DragOverRefusesAnythingWithoutLocalFiles) {
    MainWindow& form = startForm();
    auto* text = new QMimeData;
    text->setText("/some/path.jpg");
    EXPECT_FALSE(dragOverAccepted(form, text));
    auto* web = new QMimeData;
    web->setUrls({QUrl("https://example.org/a.jpg")});
    EXPECT_FALSE(dragOverAccepted(form, web));
    EXPECT_TRUE(dragOverAccepted(form, urls({photos + "/a.jpg"})));
}

// What the list answers to a drag of files, whatever the source proposes: a shift-drag
// proposes a move, and a source that sees a move answered deletes the originals.
struct OfferedActions {
    const char* name;
    Qt::DropActions offered;
    Qt::KeyboardModifiers modifiers;
    Qt::DropAction expected;
};

void PrintTo(const OfferedActions& row, std::ostream* os) {
    *os << row.name;
}

class DropActionTest : public FolderAndDropTest,
                       public ::testing::WithParamInterface<OfferedActions> {};

TEST_P(DropActionTest, DropsAreNeverTakenAsMoves) {
    MainWindow& form = startForm();
    const OfferedActions& row = GetParam();
    const bool refused = row.expected == Qt::IgnoreAction;

    QMimeData* data = urls({photos + "/a.jpg"});
    QDragMoveEvent over(QPoint(10, 10), row.offered, data, Qt::LeftButton, row.modifiers);
    over.setAccepted(false);
    form.fileListDragOver(&over);
    EXPECT_EQ(over.isAccepted(), !refused);
    EXPECT_EQ(over.dropAction(), row.expected);

    QDropEvent drop(QPointF(10, 10), row.offered, data, Qt::LeftButton, row.modifiers);
    drop.setAccepted(false);
    form.fileListDropped(&drop);
    ASSERT_TRUE(listFilled(form));
    EXPECT_EQ(drop.isAccepted(), !refused);
    EXPECT_EQ(drop.dropAction(), row.expected);
    EXPECT_EQ(fileListOf(form)->count(), refused ? 0 : 1);
    delete data;
}

INSTANTIATE_TEST_SUITE_P(
    Offers, DropActionTest,
    ::testing::Values(
        OfferedActions{"ShiftDragOfCopyOrMove", Qt::CopyAction | Qt::MoveAction, Qt::ShiftModifier,
                       Qt::CopyAction},
        OfferedActions{
            "PlainDragOfCopyOrMove", Qt::CopyAction | Qt::MoveAction, {}, Qt::CopyAction},
        OfferedActions{"LinkWhenNoCopyIsOffered", Qt::MoveAction | Qt::LinkAction,
                       Qt::ShiftModifier, Qt::LinkAction},
        OfferedActions{"MoveOnlyIsRefused", Qt::MoveAction, Qt::ShiftModifier, Qt::IgnoreAction}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(FolderAndDropTest, DroppedFilesAndFoldersKeepTheirOrder) {
    MainWindow& form = startForm();
    drop(form, urls({path("single.txt"), photos, path("missing.jpg")}));
    const QStringList entries = fileListOf(form)->entries();
    // The dropped file first, as it is; the folder's files at the folder's place (its own files
    // in listing order, then the sub-folder's); the missing file as dropped.
    ASSERT_EQ(entries.size(), 5);
    EXPECT_EQ(entries[0], path("single.txt"));
    EXPECT_EQ(QSet<QString>(entries.begin() + 1, entries.begin() + 3),
              QSet<QString>({photos + "/a.jpg", photos + "/notes.txt"}));
    EXPECT_EQ(entries[3], photos + "/sub/b.JPG");
    EXPECT_EQ(entries[4], path("missing.jpg"));
}

TEST_F(FolderAndDropTest, DroppingTwoFoldersAddsEachOnceInDropOrder) {
    MainWindow& form = startForm();
    drop(form, urls({photos + "/sub", photos + "/sub", photos + "/.hidden.jpg"}));
    EXPECT_EQ(fileListOf(form)->entries(),
              QStringList({photos + "/sub/b.JPG", photos + "/sub/b.JPG", photos + "/.hidden.jpg"}));
}

// A folder holding more files than the list takes in one insertion: its files come whole and
// in order, each once, before the path dropped after it.
TEST_F(FolderAndDropTest, AFolderTooLargeForOneInsertionComesWholeBeforeTheNextPath) {
    const int fileCount = int(ListFiller::kEntriesPerUpdate) * 2 + 1;
    const QString large = path("large");
    QStringList expected;
    for (int i = 0; i < fileCount; ++i) {
        const QString file = large + QStringLiteral("/p%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        ASSERT_TRUE(writeTextFile(file, "x"));
        expected << file;
    }
    expected << path("single.txt");
    MainWindow& form = startForm();
    drop(form, urls({large, path("single.txt")}));
    EXPECT_EQ(fileListOf(form)->entries(), expected);
}

// A file manager drags a file named in Latin-1 as an address with its bytes percent-escaped.
// The list takes the file's own bytes from it; a dropped folder's files remember the folder.
TEST_F(FolderAndDropTest, DroppedNamesThatAreNoTextKeepTheirBytes) {
    const QByteArray root = QFile::encodeName(path(""));
    const QByteArray file = root + "/caf\xe9.jpg";
    const QByteArray folder = root + "/\xc9t\xe9";
    const QByteArray inFolder = folder + "/na\xefve.jpg";
    const auto removeByBytes = qScopeGuard([&] {
        ::unlink(inFolder.constData());
        ::unlink(file.constData());
        ::rmdir(folder.constData());
    });
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    for (const QByteArray& name : {file, inFolder})
        ASSERT_EQ(::close(::open(name.constData(), O_CREAT | O_WRONLY, 0644)), 0);

    auto* data = new QMimeData;
    QByteArray uriList;
    for (const QByteArray& dropped : {file, folder})
        uriList += "file://" + dropped.toPercentEncoding("/") + "\r\n";
    data->setData("text/uri-list", uriList);
    MainWindow& form = startForm();
    drop(form, data);

    ASSERT_EQ(fileListOf(form)->count(), 2);
    EXPECT_EQ(fileListOf(form)->entryAt(0)->path, file);
    EXPECT_TRUE(fileListOf(form)->entryAt(0)->treeRoot.isEmpty());
    EXPECT_EQ(fileListOf(form)->entryAt(1)->path, inFolder);
    EXPECT_EQ(fileListOf(form)->entryAt(1)->treeRoot, folder);
    EXPECT_TRUE(fileListOf(form)->entryAt(0)->text.endsWith(QStringLiteral("/caf\uFFFD.jpg")));
}

TEST_F(FolderAndDropTest, AddFolderTakesJpegsOfTheWholeTreeWithTheHourglass) {
    MainWindow& form = startForm();
    std::vector<PointerShape> pointers;
    QObject::connect(fileListOf(form)->model(), &QAbstractItemModel::rowsInserted, fileListOf(form),
                     [&] { pointers.push_back(form.mousePointer()); });
    picker.answers = {photos};
    addFolderButtonOf(form)->click();
    ASSERT_TRUE(listFilled(form));
    EXPECT_EQ(fileListOf(form)->entries(), QStringList({photos + "/a.jpg", photos + "/sub/b.JPG"}));
    ASSERT_EQ(picker.calls.size(), 1u);
    EXPECT_EQ(picker.calls[0].prompt, "Please select folder:");
    EXPECT_EQ(picker.calls[0].startFolder, "");
    // Busy while the files were added (in one insertion or several), default afterwards.
    EXPECT_FALSE(pointers.empty());
    EXPECT_THAT(pointers, ::testing::Each(PointerShape::Busy));
    EXPECT_EQ(form.mousePointer(), PointerShape::Default);
    EXPECT_EQ(settings->read("LastFolder", ""), photos);
    EXPECT_TRUE(boxes.shown.empty());

    // The next use opens at the same folder, also after a restart; running it again adds again.
    MainWindow& again = restartForm();
    picker.answers = {photos};
    again.addFolder();
    ASSERT_TRUE(listFilled(again));
    EXPECT_EQ(picker.calls.back().startFolder, photos);
    EXPECT_EQ(fileListOf(again)->count(), 2);
}

TEST_F(FolderAndDropTest, CancelledAddFolderChangesNothing) {
    MainWindow& form = startForm();
    settings->write("LastFolder", "/earlier");
    fileListOf(form)->addEntry("kept");
    form.setMousePointer(PointerShape::Hand);
    form.addFolder();
    EXPECT_FALSE(form.isFillingList());
    EXPECT_EQ(picker.calls.back().startFolder, "/earlier");
    EXPECT_EQ(fileListOf(form)->entries(), QStringList({"kept"}));
    EXPECT_EQ(settings->read("LastFolder", ""), "/earlier");
    EXPECT_EQ(form.mousePointer(), PointerShape::Hand);
}

TEST_F(FolderAndDropTest, FolderWithoutJpegsAddsNothingAndRestoresThePointer) {
    MainWindow& form = startForm();
    QDir().mkpath(path("empty/deeper"));
    picker.answers = {path("empty")};
    form.addFolder();
    ASSERT_TRUE(listFilled(form));
    EXPECT_EQ(fileListOf(form)->count(), 0);
    EXPECT_EQ(form.mousePointer(), PointerShape::Default);
    EXPECT_TRUE(boxes.shown.empty());
}

// Counts the paints of a widget while a condition holds.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(std::function<bool()> counting) : m_counting(std::move(counting)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && m_counting()) ++paints;
        return QObject::eventFilter(watched, event);
    }
    int paints = 0;

  private:
    std::function<bool()> m_counting;
};

// Holds the reading of one folder, as a share whose server has gone would, until released.
struct FolderHold {
    std::promise<void> release;
    std::shared_future<void> released{release.get_future().share()};
    std::atomic<bool> holding{false};
    std::atomic<bool> ended{false};
};

class SlowAddFolderTest : public FolderAndDropTest {
  protected:
    void SetUp() override {
        FolderAndDropTest::SetUp();
        tree = path("tree");
        for (const char* folder : {"", "/one", "/two", "/two/deeper"}) {
            for (int i = 0; i < kFilesPerFolder; ++i) {
                ASSERT_TRUE(writeTextFile(tree + folder + QStringLiteral("/p%1.jpg").arg(i), "x"));
            }
        }
    }

    // A shown window whose folder scans run on a slow disk, where opening a folder takes
    // longer than the scan waits before it hands over what it has found.
    MainWindow& startSlowForm() {
        MainWindowServices services = testServices();
        services.beforeFolderRead = [](const QByteArray&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        };
        MainWindow& form = startForm(services);
        form.show();
        return form;
    }

    // A shown window whose folder scans hold the folder named "stuck" until released.
    MainWindow& startHeldForm(const std::shared_ptr<FolderHold>& hold) {
        QDir().mkpath(tree + "/stuck");
        MainWindowServices services = testServices();
        services.beforeFolderRead = [hold](const QByteArray& folder) {
            if (!folder.endsWith("/stuck/")) return;
            hold->holding = true;
            hold->released.wait();
            hold->ended = true;
        };
        MainWindow& form = startForm(services);
        form.show();
        return form;
    }

    static constexpr int kFilesPerFolder = 12;
    static constexpr int kTreeFiles = 4 * kFilesPerFolder;
    QString tree;
};

TEST_F(SlowAddFolderTest, TheWindowPaintsAndShowsFilesWhileTheyAreTaken) {
    MainWindow& form = startSlowForm();
    const auto partlyListed = [&] {
        const int count = fileListOf(form)->count();
        return form.mousePointer() == PointerShape::Busy && count > 0 && count < kTreeFiles;
    };
    PaintCounter paintsWhilePartlyListed(partlyListed);
    fileListOf(form)->viewport()->installEventFilter(&paintsWhilePartlyListed);
    int eventsWhilePartlyListed = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (partlyListed()) ++eventsWhilePartlyListed;
        fileListOf(form)->viewport()->update();
    });
    ticker.start(0);

    picker.answers = {tree};
    addFolderButtonOf(form)->click();
    // The click only starts the scan.
    EXPECT_TRUE(form.isFillingList());
    ASSERT_TRUE(listFilled(form));

    EXPECT_EQ(fileListOf(form)->count(), kTreeFiles);
    EXPECT_GT(eventsWhilePartlyListed, 0) << "no events ran while the files were being taken";
    EXPECT_GT(paintsWhilePartlyListed.paints, 0);
    EXPECT_EQ(form.mousePointer(), PointerShape::Default);
    EXPECT_TRUE(boxes.shown.empty());
}

// A folder on a share whose server has gone: reading it never returns. The window goes on
// answering meanwhile, and closing it ends the command; the stuck reading is left behind, and
// what it finds once it returns is never listed.
TEST_F(SlowAddFolderTest, AStuckFolderLeavesTheWindowAnsweringAndClosing) {
    auto hold = std::make_shared<FolderHold>();
    MainWindow& form = startHeldForm(hold);
    picker.answers = {tree};
    addFolderButtonOf(form)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hold->holding.load(); }, 5000));

    int ticksWhileStuck = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticksWhileStuck; });
    ticker.start(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticksWhileStuck >= 5; }, 5000));
    const int listedAtClose = fileListOf(form)->count();
    form.close();

    EXPECT_FALSE(hold->ended) << "the command waited for the stuck folder";
    EXPECT_FALSE(form.isFillingList());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.mousePointer(), PointerShape::Default);
    hold->release.set_value();
    EXPECT_TRUE(QTest::qWaitFor([&] { return hold->ended.load(); }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(fileListOf(form)->count(), listedAtClose);
    EXPECT_TRUE(boxes.shown.empty());
}

// Closing the window in the middle of the command stops it where it is: nothing more is added
// and the pointer comes back.
TEST_F(SlowAddFolderTest, ClosingTheWindowEndsTheCommandWhereItIs) {
    struct Case {
        const char* name;
        bool afterSomeFiles;
    };
    for (const Case& when :
         {Case{"before any file came", false}, Case{"after some files came", true}}) {
        SCOPED_TRACE(when.name);
        MainWindow& form = startSlowForm();
        int countAtClose = -1;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            const bool busy = form.mousePointer() == PointerShape::Busy;
            if (countAtClose >= 0 || !busy) return;
            if (when.afterSomeFiles && fileListOf(form)->count() == 0) return;
            countAtClose = fileListOf(form)->count();
            form.close();
        });
        closer.start(0);

        picker.answers = {tree};
        addFolderButtonOf(form)->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return countAtClose >= 0; }, 5000));
        closer.stop();
        EXPECT_FALSE(form.isFillingList());
        // Longer than the rest of the tree would take to come in.
        QTest::qWait(300);

        EXPECT_EQ(fileListOf(form)->count(), countAtClose);
        EXPECT_LT(countAtClose, kTreeFiles);
        if (!when.afterSomeFiles) {
            EXPECT_EQ(countAtClose, 0);
        }
        EXPECT_EQ(form.mousePointer(), PointerShape::Default);
        EXPECT_FALSE(form.isVisible());
        EXPECT_TRUE(boxes.shown.empty());
    }
}

// While a scan fills the list, the commands that would change the list are refused (their
// buttons are disabled, drops are turned away) and a run does not start; the scan goes on
// undisturbed, and afterwards all of them work again.
TEST_F(SlowAddFolderTest, ListCommandsWaitForTheScanToEnd) {
    auto hold = std::make_shared<FolderHold>();
    MainWindow& form = startHeldForm(hold);
    fileListOf(form)->addEntry(photos + "/a.jpg");
    picker.answers = {tree, photos};
    addFolderButtonOf(form)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hold->holding.load(); }, 5000));

    for (QPushButton* button : {addFolderButtonOf(form), addFilesButtonOf(form),
                                clearListButtonOf(form), loadSamplesButtonOf(form)})
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    addFolderButtonOf(form)->click();
    form.addFolder();
    EXPECT_EQ(picker.calls.size(), 1u);
    form.addImageFiles();
    EXPECT_TRUE(openDialog.requests.empty());
    form.clearList();
    form.loadSamples();
    EXPECT_FALSE(dragOverAccepted(form, urls({path("single.txt")})));
    QMimeData* dropped = urls({path("single.txt")});
    QDropEvent refused(QPointF(10, 10), Qt::CopyAction, dropped, Qt::LeftButton, {});
    form.fileListDropped(&refused);
    delete dropped;
    EXPECT_FALSE(refused.isAccepted());
    form.startConversion();
    EXPECT_FALSE(form.isConverting());
    EXPECT_TRUE(form.isFillingList());

    hold->release.set_value();
    ASSERT_TRUE(listFilled(form));
    // The entry from before, then the tree; nothing from the refused commands.
    EXPECT_EQ(fileListOf(form)->count(), 1 + kTreeFiles);
    EXPECT_EQ(fileListOf(form)->entries().first(), photos + "/a.jpg");
    EXPECT_TRUE(boxes.shown.empty());

    for (QPushButton* button : {addFolderButtonOf(form), addFilesButtonOf(form),
                                clearListButtonOf(form), loadSamplesButtonOf(form)})
        EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
    form.clearList();
    EXPECT_EQ(fileListOf(form)->count(), 0);
    addFolderButtonOf(form)->click();
    ASSERT_TRUE(listFilled(form));
    EXPECT_EQ(fileListOf(form)->entries(), QStringList({photos + "/a.jpg", photos + "/sub/b.JPG"}));
}

// A real share that stops answering (a FUSE file system) while its folder is scanned: closing
// the window ends the command at once, and the reading left behind adds nothing when the share
// answers again.
TEST_F(FolderAndDropTest, ClosingDuringAScanOfAShareThatHangsEndsCleanly) {
    StuckShare share(path("share"), path("mnt"), path("hang"));
    if (!share.mounted()) GTEST_SKIP() << share.reason();
    for (const char* name : {"share/a.jpg", "share/deep/b.jpg"})
        ASSERT_TRUE(writeTextFile(path(name), "data"));
    MainWindow& form = startForm();
    form.show();
    share.hang();
    picker.answers = {path("mnt")};
    addFolderButtonOf(form)->click();
    // The window's events go on while the share does not answer.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 20; }, 5000));
    EXPECT_TRUE(form.isFillingList());
    EXPECT_EQ(fileListOf(form)->count(), 0);

    form.close();
    EXPECT_FALSE(form.isFillingList());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.mousePointer(), PointerShape::Default);
    share.answer();
    QTest::qWait(200);
    EXPECT_EQ(fileListOf(form)->count(), 0);
    EXPECT_TRUE(boxes.shown.empty());
}

// --- moving entries by drag ---

class ReorderTest : public FormFixture {
  protected:
    MainWindow& formWithRows(const QStringList& rows) {
        MainWindow& form = startForm();
        for (const QString& row : rows) fileListOf(form)->addEntry(row);
        form.show();
        return form;
    }
    QPoint centre(MainWindow& form, int row) {
        return fileListOf(form)->visualItemRect(fileListOf(form)->topLevelItem(row)).center();
    }
    void press(MainWindow& form, int row) {
        QMouseEvent event(QEvent::MouseButtonPress, centre(form, row),
                          fileListOf(form)->viewport()->mapToGlobal(centre(form, row)),
                          Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(fileListOf(form)->viewport(), &event);
    }
    void moveTo(MainWindow& form, int row, Qt::MouseButtons buttons = Qt::LeftButton) {
        QMouseEvent event(QEvent::MouseMove, centre(form, row),
                          fileListOf(form)->viewport()->mapToGlobal(centre(form, row)),
                          Qt::NoButton, buttons, {});
        QApplication::sendEvent(fileListOf(form)->viewport(), &event);
    }
    void release(MainWindow& form, int row) {
        QMouseEvent event(QEvent::MouseButtonRelease, centre(form, row),
                          fileListOf(form)->viewport()->mapToGlobal(centre(form, row)),
                          Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(fileListOf(form)->viewport(), &event);
    }
    int selectedRow(MainWindow& form) {
        const auto selected = fileListOf(form)->selectedItems();
        return selected.isEmpty() ? -1 : fileListOf(form)->indexOfTopLevelItem(selected.front());
    }
};

TEST_F(ReorderTest, SlowMoveCarriesTheEntryAlong) {
    MainWindow& form = formWithRows({"A", "B", "C", "D"});
    press(form, 0);
    for (int row : {1, 2, 3}) moveTo(form, row);
    EXPECT_EQ(fileListOf(form)->entries(), QStringList({"B", "C", "D", "A"}));
    EXPECT_EQ(selectedRow(form), 3);
    release(form, 3);
    EXPECT_FALSE(form.reorder().dragFlag());
}

TEST_F(ReorderTest, JumpExchangesTheTwoRowsDirectly) {
    MainWindow& form = formWithRows({"A", "B", "C", "D"});
    press(form, 0);
    moveTo(form, 3);
    EXPECT_EQ(fileListOf(form)->entries(), QStringList({"D", "B", "C", "A"}));
    EXPECT_EQ(selectedRow(form), 3);
}

TEST_F(ReorderTest, NoButtonOrEqualTextsOrRemovedRowMoveNothing) {
    MainWindow& form = formWithRows({"A", "A", "B", "C"});
    // Moving without a button held.
    moveTo(form, 2, Qt::NoButton);
    EXPECT_EQ(fileListOf(form)->entries(), QStringList({"A", "A", "B", "C"}));
    // Equal texts are passed over.
    press(form, 0);
    moveTo(form, 1);
    EXPECT_EQ(fileListOf(form)->entries(), QStringList({"A", "A", "B", "C"}));
    release(form, 1);
    // After release, moves change nothing until the next press.
    moveTo(form, 3, Qt::NoButton);
    EXPECT_EQ(fileListOf(form)->entries(), QStringList({"A", "A", "B", "C"}));

    // The moving row is removed; a drag that starts on empty space then moves nothing.
    press(form, 2);
    release(form, 2);
    QTest::keyClick(fileListOf(form), Qt::Key_Delete);
    EXPECT_EQ(form.reorder().draggedRow(), std::nullopt);
    form.fileListMousePressed();
    moveTo(form, 0);
    EXPECT_EQ(fileListOf(form)->entries(), QStringList({"A", "A", "C"}));
}

TEST_F(ReorderTest, ExchangesScrollByTheScreenBands) {
    screenPosition = QPoint(0, 400);
    MainWindow& form = formWithRows({"A", "B", "C", "D"});
    std::vector<int> scrolled;
    QObject::connect(fileListOf(form), &FileListView::scrolledIntoView, fileListOf(form),
                     [&](int row) { scrolled.push_back(row); });
    press(form, 0);
    moveTo(form, 1);  // below the band: the row after the target
    screenPosition = QPoint(0, 200);
    moveTo(form, 2);  // above the band: the row before the target
    screenPosition = QPoint(0, 330);
    moveTo(form, 3);  // inside the band: nothing
    screenPosition = QPoint(0, 365);
    moveTo(form, 2);
    EXPECT_EQ(scrolled, std::vector<int>({2, 1, 3}));
}

}  // namespace
}  // namespace pelomar::testing
