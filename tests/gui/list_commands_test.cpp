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
    Form1& formWith(const QStringList& entries) {
        Form1& form = startForm();
        for (const QString& entry : entries) form.ListView1->AddListEntry(entry);
        return form;
    }
    void select(Form1& form, int position) {
        form.ListView1->setCurrentItem(form.ListView1->row(position));
    }
};

TEST_F(ListCommandsTest, AddKeepsOrderAndDuplicatesAndComparesExactly) {
    Form1& form = formWith({"/p/a.jpg", "/p/b.jpg", "/p/a.jpg"});
    EXPECT_EQ(form.ListView1->entries(), QStringList({"/p/a.jpg", "/p/b.jpg", "/p/a.jpg"}));
    EXPECT_EQ(form.ListView1->Count(), 3);
    EXPECT_TRUE(form.ListView1->IsPathInList("/p/b.jpg"));
    EXPECT_FALSE(form.ListView1->IsPathInList("/p/B.jpg"));
    EXPECT_FALSE(form.ListView1->IsPathInList("/p/b.jp"));
    EXPECT_EQ(form.ListView1->entryText(4), std::nullopt);
}

TEST_F(ListCommandsTest, DeleteKeyRemovesTheSelectedEntry) {
    Form1& form = formWith({"A", "B", "C"});
    select(form, 2);
    QTest::keyClick(form.ListView1, Qt::Key_Delete);
    EXPECT_EQ(form.ListView1->entries(), QStringList({"A", "C"}));

    // Other keys, Backspace included, never remove anything.
    select(form, 1);
    QTest::keyClick(form.ListView1, Qt::Key_Backspace);
    QTest::keyClick(form.ListView1, Qt::Key_X);
    EXPECT_EQ(form.ListView1->entries(), QStringList({"A", "C"}));
}

TEST_F(ListCommandsTest, DoubleClickRemovesTheEntryUnderTheMouse) {
    Form1& form = formWith({"A", "B", "C"});
    form.show();
    const QRect second = form.ListView1->visualItemRect(form.ListView1->row(2));
    QTest::mouseDClick(form.ListView1->viewport(), Qt::LeftButton, {}, second.center());
    // QTest's double-click ends on the second press; the button comes up as a person's would.
    QTest::mouseRelease(form.ListView1->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(form.ListView1->entries(), QStringList({"A", "C"}));
}

TEST_F(ListCommandsTest, NothingSelectedOrEmptyListDoesNothing) {
    Form1& form = formWith({"A", "B"});
    form.ListView1->clearSelection();
    form.ListView1->setCurrentItem(nullptr);
    form.ListView1_KeyDown(46);
    form.ListView1_DblClick();
    EXPECT_EQ(form.ListView1->Count(), 2);

    form.PushButton4->click();
    form.ListView1_KeyDown(46);
    form.ListView1_DblClick();
    form.PushButton4->click();
    EXPECT_EQ(form.ListView1->Count(), 0);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ListCommandsTest, BusyPointerRefusesRemovalAndClearing) {
    Form1& form = formWith({"A", "B", "C"});
    select(form, 2);
    form.setMousePointer(Form1::kPointerBusy);
    form.ListView1_KeyDown(46);
    form.ListView1_DblClick();
    form.PushButton4->click();
    EXPECT_EQ(form.ListView1->Count(), 3);
    EXPECT_TRUE(boxes.shown.empty());

    form.setMousePointer(Form1::kPointerDefault);
    form.PushButton4->click();
    EXPECT_EQ(form.ListView1->Count(), 0);
}

// --- "Add Image File(s)" ---

TEST_F(ListCommandsTest, AddFilesAsksWithTheDesignedDialog) {
    Form1& form = startForm();
    openDialog.next = {};
    form.PushButton1->click();
    ASSERT_EQ(openDialog.requests.size(), 1u);
    const OpenFileRequest& request = openDialog.requests[0];
    EXPECT_EQ(request.fileName, "");
    EXPECT_EQ(request.flags, 2621953u);
    EXPECT_EQ(request.title, "Add File(s) - Hold Ctrl or Shift to select multiple files");
    EXPECT_EQ(request.filter, "JPG Files (*.jpg)|*.jpg|");
    // Cancel adds nothing and shows nothing.
    EXPECT_EQ(form.ListView1->Count(), 0);
    EXPECT_TRUE(boxes.shown.empty());
}

struct DialogAnswer {
    const char* name;
    QString fileName;
    QStringList expected;
};

class AddFilesTest : public ListCommandsTest, public ::testing::WithParamInterface<DialogAnswer> {};

TEST_P(AddFilesTest, AppendsWhatTheDialogChose) {
    Form1& form = formWith({"/already/there.jpg"});
    openDialog.next.fileName = GetParam().fileName;
    form.PushButton1_Click();
    QStringList expected{"/already/there.jpg"};
    expected += GetParam().expected;
    EXPECT_EQ(form.ListView1->entries(), expected);
    EXPECT_TRUE(boxes.shown.empty());
}

const QChar nul(u'\0');

INSTANTIATE_TEST_SUITE_P(
    Answers, AddFilesTest,
    ::testing::Values(
        // One file is taken character for character, doubled separators and all.
        DialogAnswer{"OneFileUnchanged", "/pics//a b.jpg", {"/pics//a b.jpg"}},
        DialogAnswer{"SeveralFilesInAFolder", QString("/pics") + nul + "a.jpg" + nul + "b.JPG",
                     {"/pics/a.jpg", "/pics/b.JPG"}},
        DialogAnswer{"SeveralFilesInTheRoot", QString("/") + nul + "a.jpg" + nul + "b.jpg" + nul +
                                                  "c.jpg",
                     {"/a.jpg", "/b.jpg", "/c.jpg"}},
        DialogAnswer{"AlreadyListedIsAddedAgain", "/already/there.jpg", {"/already/there.jpg"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The Qt dialog's list of picked files, handed on in the dialog's result shape, comes out
// in the list as exactly the files that were picked, in their order.
struct PickedFiles {
    const char* name;
    QStringList paths;
};

void PrintTo(const PickedFiles& row, std::ostream* os) {
    *os << row.name;
}

class PickedFilesTest : public ListCommandsTest,
                        public ::testing::WithParamInterface<PickedFiles> {};

TEST_P(PickedFilesTest, EachEntryIsThePickedFile) {
    Form1& form = startForm();
    openDialog.next = openFileResultFor(GetParam().paths, QtOpenFileDialog::kBufferCapacity);
    form.PushButton1_Click();
    EXPECT_EQ(form.ListView1->entries(), GetParam().paths);
    EXPECT_TRUE(boxes.shown.empty());
}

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
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListCommandsTest, PickedFilesBeyondTheCapacityAreTooMany) {
    const QStringList paths{"/first/a.jpg", "/elsewhere/b.jpg"};
    const qsizetype folded =
        QString("/first").size() + QString("a.jpg").size() + QString("/elsewhere/b.jpg").size() + 2;
    EXPECT_FALSE(openFileResultFor(paths, folded + 1).bufferTooSmall);
    const OpenFileResult tooMany = openFileResultFor(paths, folded);
    EXPECT_TRUE(tooMany.bufferTooSmall);
    EXPECT_TRUE(tooMany.fileName.isEmpty());
}

TEST_F(ListCommandsTest, TooManyFilesShowsItsOwnMessageAndAddsNothing) {
    Form1& form = formWith({"A"});
    openDialog.next.bufferTooSmall = true;
    form.PushButton1_Click();
    EXPECT_EQ(form.ListView1->entries(), QStringList({"A"}));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "Pelomar");
    EXPECT_EQ(boxes.shown[0].icon, MessageBoxes::Icon::None);
    EXPECT_EQ(boxes.shown[0].text,
              "You've selected too many files to add.\r\rPlease try adding via the \"Add All\" "
              "button.");
}

}  // namespace
}  // namespace pelomar::testing
