/*
 * Tests the file list's own commands in the main window: adding entries directly and through the
 * open-file dialog, removing by the Delete key and by double click, clearing, and the refusal of
 * these commands while the pointer is busy. Each test starts a form through FormFixture, fills the
 * list, drives the widget with QTest or direct calls, and then checks the list's entries together
 * with the fixture's recorded message boxes and open-dialog requests. The parameterised suite
 * passes its picked paths through openFileResultFor, so the dialog's result reaches addImageFiles
 * the way a real pick would.
 */
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "filelist/file_list_view.h"
#include "support/qt_dialogs.h"
#include "tests/gui/form_fixture.h"

namespace pelomar::testing {
namespace {

class ListCommandsTest : public FormFixture {
  protected:
    // Starts a fresh form and appends each string in order through addEntry, so a test begins with
    // a known list; an empty list leaves the form untouched.
    MainWindow& formWith(const QStringList& entries) {
        MainWindow& form = startForm();
        for (const QString& entry : entries) fileListOf(form)->addEntry(entry);
        return form;
    }
    // Makes the given zero-based row current, which is the row the Delete key acts on; row 1 of A,
    // B, C is "B".
    void select(MainWindow& form, int row) {
        fileListOf(form)->setCurrentItem(fileListOf(form)->topLevelItem(row));
    }
};

// containsPath matches the whole string with case: "/p/B.jpg" differs only by case and "/p/b.jp"
// is a prefix, and neither is found. entryText past the end, index 3 of three entries, gives
// nullopt instead of failing.
TEST_F(ListCommandsTest, AddKeepsOrderAndDuplicatesAndComparesExactly) {
    MainWindow& form = formWith({"/p/a.jpg", "/p/b.jpg", "/p/a.jpg"});
    EXPECT_EQ(fileListOf(form)->entries(), QStringList({"/p/a.jpg", "/p/b.jpg", "/p/a.jpg"}));
    EXPECT_EQ(fileListOf(form)->count(), 3);
    EXPECT_TRUE(fileListOf(form)->containsPath("/p/b.jpg"));
    EXPECT_FALSE(fileListOf(form)->containsPath("/p/B.jpg"));
    EXPECT_FALSE(fileListOf(form)->containsPath("/p/b.jp"));
    EXPECT_EQ(fileListOf(form)->entryText(2), "/p/a.jpg");
    EXPECT_EQ(fileListOf(form)->entryText(3), std::nullopt);
}

TEST_F(ListCommandsTest, DeleteKeyRemovesTheSelectedEntry) {
    MainWindow& form = formWith({"A", "B", "C"});
    select(form, 1);
    QTest::keyClick(fileListOf(form), Qt::Key_Delete);
    EXPECT_EQ(fileListOf(form)->entries(), QStringList({"A", "C"}));

    // Other keys, Backspace included, never remove anything.
    select(form, 0);
    QTest::keyClick(fileListOf(form), Qt::Key_Backspace);
    QTest::keyClick(fileListOf(form), Qt::Key_X);
    EXPECT_EQ(fileListOf(form)->entries(), QStringList({"A", "C"}));
}

// A run follows entries by identity while the list changes under it: removal, clear and the
// drag's exchanges must keep each identity with its own path, and forget removed ones.
TEST_F(ListCommandsTest, EntriesKeepTheirIdentityThroughRemovalExchangeAndClear) {
    MainWindow& form = formWith({});
    FileListView& list = *fileListOf(form);
    const FileEntry a = makeFileEntry(QByteArray("/p/a.jpg"));
    const FileEntry b = makeFileEntry(QByteArray("/p/b.jpg"), "/p");
    const FileEntry c = makeFileEntry(QByteArray("/p/caf\xe9.jpg"));
    list.addEntries({a, b, c});
    // Ids come back in insertion order, one per entry.
    EXPECT_EQ(list.entryIds(), (std::vector<EntryId>{a.id, b.id, c.id}));

    select(form, 1);
    QTest::keyClick(&list, Qt::Key_Delete);
    // After row 1 is removed, b's id is forgotten and c moves from row 2 to row 1, so rows follow
    // the current order rather than being fixed to the id.
    EXPECT_EQ(list.entryById(b.id), std::nullopt);
    EXPECT_EQ(list.rowOf(b.id), std::nullopt);
    EXPECT_EQ(list.rowOf(c.id), 1);
    ASSERT_TRUE(list.entryById(c.id).has_value());
    EXPECT_EQ(list.entryById(c.id)->path, c.path);

    // After the removal the list is a, c; exchanging rows 0 and 1 gives c, a, and each id still
    // finds its own path while the text shown at row 0 is c's.
    list.exchangeEntries(0, 1);
    EXPECT_EQ(list.entryIds(), (std::vector<EntryId>{c.id, a.id}));
    EXPECT_EQ(list.rowOf(a.id), 1);
    EXPECT_EQ(list.entryById(a.id)->path, a.path);
    EXPECT_EQ(list.entryText(0), c.text);

    // The same path added again is an entry of its own.
    const FileEntry again = makeFileEntry(QByteArray("/p/a.jpg"));
    list.addEntry(again);
    EXPECT_NE(again.id, a.id);
    EXPECT_EQ(list.rowOf(again.id), 2);

    // Clearing forgets every id, including the re-added entry's.
    clearListButtonOf(form)->click();
    EXPECT_TRUE(list.entryIds().empty());
    for (const EntryId id : {a.id, c.id, again.id}) EXPECT_EQ(list.entryById(id), std::nullopt);
}

TEST_F(ListCommandsTest, DoubleClickRemovesTheEntryUnderTheMouse) {
    MainWindow& form = formWith({"A", "B", "C"});
    // The window is shown first, so the rows have real geometry for visualItemRect.
    form.show();
    const QRect second = fileListOf(form)->visualItemRect(fileListOf(form)->topLevelItem(1));
    // The double click lands on the centre of row 1, "B".
    QTest::mouseDClick(fileListOf(form)->viewport(), Qt::LeftButton, {}, second.center());
    // QTest's double-click ends on the second press; the button comes up as a person's would.
    QTest::mouseRelease(fileListOf(form)->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(fileListOf(form)->entries(), QStringList({"A", "C"}));
}

TEST_F(ListCommandsTest, NothingSelectedOrEmptyListDoesNothing) {
    MainWindow& form = formWith({"A", "B"});
    // Both the selection and the current item are cleared, so neither Delete nor
    // removeDoubleClickedEntry finds a row to act on.
    fileListOf(form)->clearSelection();
    fileListOf(form)->setCurrentItem(nullptr);
    QTest::keyClick(fileListOf(form), Qt::Key_Delete);
    form.removeDoubleClickedEntry();
    EXPECT_EQ(fileListOf(form)->count(), 2);

    // On the now empty list, Delete, double-click removal and a second clear all do nothing and
    // raise no message box.
    clearListButtonOf(form)->click();
    QTest::keyClick(fileListOf(form), Qt::Key_Delete);
    form.removeDoubleClickedEntry();
    clearListButtonOf(form)->click();
    EXPECT_EQ(fileListOf(form)->count(), 0);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ListCommandsTest, BusyPointerRefusesRemovalAndClearing) {
    MainWindow& form = formWith({"A", "B", "C"});
    select(form, 1);
    // While the pointer shows Busy, the Delete key, double-click removal and the clear button are
    // each refused, and no box is shown.
    form.setMousePointer(PointerShape::Busy);
    QTest::keyClick(fileListOf(form), Qt::Key_Delete);
    form.removeDoubleClickedEntry();
    clearListButtonOf(form)->click();
    EXPECT_EQ(fileListOf(form)->count(), 3);
    EXPECT_TRUE(boxes.shown.empty());

    // Back at the default pointer, the same click on the clear button empties the list.
    form.setMousePointer(PointerShape::Default);
    clearListButtonOf(form)->click();
    EXPECT_EQ(fileListOf(form)->count(), 0);
}

// --- "Add Image File(s)" ---

TEST_F(ListCommandsTest, AddFilesAsksWithTheDesignedDialog) {
    MainWindow& form = startForm();
    // An empty result from the fake dialog stands for Cancel: it carries no paths.
    openDialog.next = {};
    addFilesButtonOf(form)->click();
    ASSERT_EQ(openDialog.requests.size(), 1u);
    const OpenFileRequest& request = openDialog.requests[0];
    EXPECT_EQ(request.title, "Add File(s) - Hold Ctrl or Shift to select multiple files");
    // Every JPEG by its name first, then every file; the dialog splits filters at ";;".
    EXPECT_EQ(request.filter, "JPG Files (*.jpg *.jpeg *.jpe *.jfif);;All Files (*)");
    // Cancel adds nothing and shows nothing.
    EXPECT_EQ(fileListOf(form)->count(), 0);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ListCommandsTest, AFileAlreadyListedIsAddedAgain) {
    MainWindow& form = formWith({"/already/there.jpg"});
    // The fake dialog returns a path that is already listed, and addImageFiles appends it a second
    // time.
    openDialog.next.paths = QStringList{"/already/there.jpg"};
    form.addImageFiles();
    EXPECT_EQ(fileListOf(form)->entries(),
              QStringList({"/already/there.jpg", "/already/there.jpg"}));
    EXPECT_TRUE(boxes.shown.empty());
}

// The Qt dialog's list of picked files comes out in the list as exactly the files that were picked,
// in their order.
struct PickedFiles {
    // Used as the test-name suffix and by PrintTo.
    const char* name;
    QStringList paths;
};

// Makes gtest print only the row's name when it shows a parameter in a failure message.
void PrintTo(const PickedFiles& row, std::ostream* os) {
    *os << row.name;
}

class PickedFilesTest : public ListCommandsTest,
                        public ::testing::WithParamInterface<PickedFiles> {};

TEST_P(PickedFilesTest, EachEntryIsThePickedFile) {
    MainWindow& form = startForm();
    // The result is built with the dialog's real capacity, so these rows pass through the same
    // too-many check as a real pick.
    openDialog.next = openFileResultFor(GetParam().paths, QtOpenFileDialog::kCapacity);
    form.addImageFiles();
    EXPECT_EQ(fileListOf(form)->entries(), GetParam().paths);
    EXPECT_TRUE(boxes.shown.empty());
}

// The lambda names each instance after its row, for example
// Picks/PickedFilesTest.EachEntryIsThePickedFile/TwoFolders.
INSTANTIATE_TEST_SUITE_P(
    Picks, PickedFilesTest,
    ::testing::Values(PickedFiles{"OneFile", {"/pics/a.jpg"}},
                      PickedFiles{"OneFolder", {"/pics/a.jpg", "/pics/b.jpg"}},
                      PickedFiles{"RootFolder", {"/a.jpg", "/b.jpg"}},
                      // Full paths typed in the name box, or files picked from a recent-files view.
                      PickedFiles{"TwoFolders",
                                  {"/first/a.jpg", "/elsewhere/b.jpg", "/first/c.jpg"}},
                      PickedFiles{"SubFolderOfTheFirst", {"/first/a.jpg", "/first/sub/b.jpg"}},
                      PickedFiles{"RootAndAnotherFolder", {"/a.jpg", "/first/b.jpg"}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(ListCommandsTest, PickedFilesBeyondTheCapacityAreTooMany) {
    const QStringList paths{"/first/a.jpg", "/elsewhere/b.jpg"};
    // For these paths: 6 for "/first", 5 for "a.jpg", 16 for "/elsewhere/b.jpg", plus 2, which
    // makes 29. The first path counts as folder and name separately, and the second counts in
    // full.
    const qsizetype length =
        QString("/first").size() + QString("a.jpg").size() + QString("/elsewhere/b.jpg").size() + 2;
    EXPECT_EQ(pickedFilesLength(paths), length);
    // A capacity of 30 lets the 29 through, while a capacity of exactly 29 is already too many, so
    // the length must stay strictly below the capacity; a too-many result holds no paths.
    EXPECT_FALSE(openFileResultFor(paths, length + 1).tooManyFiles);
    const OpenFileResult tooMany = openFileResultFor(paths, length);
    EXPECT_TRUE(tooMany.tooManyFiles);
    EXPECT_TRUE(tooMany.paths.isEmpty());
}

TEST_F(ListCommandsTest, TooManyFilesShowsItsOwnMessageAndAddsNothing) {
    MainWindow& form = formWith({"A"});
    // Only the flag is set; addImageFiles leaves the list at "A" and shows exactly one box with no
    // icon.
    openDialog.next.tooManyFiles = true;
    form.addImageFiles();
    EXPECT_EQ(fileListOf(form)->entries(), QStringList({"A"}));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "Pelomar");
    EXPECT_EQ(boxes.shown[0].icon, MessageBoxes::Icon::None);
    EXPECT_EQ(boxes.shown[0].text,
              "You've selected too many files to add.\r\rPlease try adding via the \"Add All\" "
              "button.");
}

}  // namespace
}  // namespace pelomar::testing
