/*
 * Tests the window's stored options and its mouse pointer. The radio buttons and the folder box
 * write their state into the fixture's settings store on each change, and restartForm reads that
 * state back. The browse button goes through the fake folder picker and stores both the box text
 * and the last folder chosen. PointerTest moves the mouse over buttons, frames and the bare window
 * surface, checking the choice between hand and arrow and that a Busy pointer is kept. A last test
 * checks ProgressBar's text and value clamping on its own.
 */
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "filelist/file_list_view.h"
#include "support/progress_bar.h"
#include "tests/gui/form_fixture.h"

namespace pelomar::testing {
namespace {

// Adds nothing to FormFixture; it only groups the option tests.
class OptionsTest : public FormFixture {};

TEST_F(OptionsTest, RadioButtonsStoreTheirStateAndEnableTheFolderFrame) {
    MainWindow& form = startForm();
    form.show();
    // The click lands 5 pixels in from the left and at mid-height, inside the button, as a user's
    // click would.
    QTest::mouseClick(saveBesideSourceOptionOf(form), Qt::LeftButton, {},
                      QPoint(5, saveBesideSourceOptionOf(form)->height() / 2));
    EXPECT_TRUE(saveBesideSourceOptionOf(form)->isChecked());
    EXPECT_FALSE(outputFolderFrameOf(form)->isEnabled());
    EXPECT_FALSE(outputFolderEditOf(form)->isEnabled());
    EXPECT_FALSE(browseButtonOf(form)->isEnabled());
    // Saving beside the source stores Option1 "False" and Option2 "True" as text, and disables the
    // folder frame together with the box and the browse button inside it.
    EXPECT_EQ(settings->read("Option1", ""), "False");
    EXPECT_EQ(settings->read("Option2", ""), "True");

    QTest::mouseClick(saveToFolderOptionOf(form), Qt::LeftButton, {},
                      QPoint(5, saveToFolderOptionOf(form)->height() / 2));
    EXPECT_TRUE(outputFolderFrameOf(form)->isEnabled());
    EXPECT_EQ(settings->read("Option1", ""), "True");
    EXPECT_EQ(settings->read("Option2", ""), "False");
}

TEST_F(OptionsTest, ClickOnTheSelectedButtonStillStoresTheOptions) {
    MainWindow& form = startForm();
    // Nothing is stored before the click; the click on saveToFolder writes both keys.
    ASSERT_EQ(settings->read("Option1", "absent"), "absent");
    saveToFolderOptionOf(form)->click();
    EXPECT_EQ(settings->read("Option1", ""), "True");
    EXPECT_EQ(settings->read("Option2", ""), "False");
}

TEST_F(OptionsTest, EveryKeystrokeStoresTheFolderText) {
    MainWindow& form = startForm();
    outputFolderEditOf(form)->clear();
    // clear() alone already stores an empty Text2, so the store follows every text change, not
    // only typed keys.
    EXPECT_EQ(settings->read("Text2", "absent"), "");
    form.show();
    outputFolderEditOf(form)->setFocus();
    // Each keystroke is stored: "/o" is written, and a Backspace then leaves "/".
    QTest::keyClicks(outputFolderEditOf(form), "/o");
    EXPECT_EQ(settings->read("Text2", ""), "/o");
    QTest::keyClick(outputFolderEditOf(form), Qt::Key_Backspace);
    EXPECT_EQ(settings->read("Text2", ""), "/");
    // The last text survives a restart.
    MainWindow& again = restartForm();
    EXPECT_EQ(outputFolderEditOf(again)->text(), "/");
}

TEST_F(OptionsTest, BrowseStoresTheChosenFolderAndFillsTheBox) {
    MainWindow& form = startForm();
    // The picker answers "/data/out". The box and Text2 get a trailing separator, "/data/out/",
    // while LastFolderDot keeps the folder as it was chosen; the first browse starts from an empty
    // folder.
    picker.answers = {"/data/out"};
    browseButtonOf(form)->click();
    ASSERT_EQ(picker.calls.size(), 1u);
    EXPECT_EQ(picker.calls[0].prompt, "Please select folder:");
    EXPECT_EQ(picker.calls[0].startFolder, "");
    EXPECT_EQ(outputFolderEditOf(form)->text(), "/data/out/");
    EXPECT_EQ(settings->read("Text2", ""), "/data/out/");
    EXPECT_EQ(settings->read("LastFolderDot", ""), "/data/out");

    // The next browse opens at the last choice, also after a restart; the root keeps its one
    // separator.
    MainWindow& again = restartForm();
    // The root stays "/" in the box rather than becoming "//".
    picker.answers = {"/"};
    browseButtonOf(again)->click();
    EXPECT_EQ(picker.calls.back().startFolder, "/data/out");
    EXPECT_EQ(outputFolderEditOf(again)->text(), "/");
    EXPECT_EQ(settings->read("LastFolderDot", ""), "/");
    EXPECT_TRUE(reports().empty());
}

TEST_F(OptionsTest, CancelledBrowseChangesNothing) {
    MainWindow& form = startForm();
    const QString before = outputFolderEditOf(form)->text();
    // With no answer queued the picker acts as a Cancel: the box, Text2 and LastFolderDot all stay
    // as they were.
    browseButtonOf(form)->click();
    EXPECT_EQ(outputFolderEditOf(form)->text(), before);
    EXPECT_EQ(settings->read("LastFolderDot", "absent"), "absent");
    EXPECT_EQ(settings->read("Text2", ""), before);
}

class PointerTest : public FormFixture {
  protected:
    void SetUp() override {
        FormFixture::SetUp();
        // Moves with a button held go to the widget that took the press, not to the one under
        // the pointer.
        ASSERT_EQ(QGuiApplication::mouseButtons(), Qt::NoButton)
            << "an earlier test left a mouse button held";
    }
};

TEST_F(PointerTest, HandOverButtonsArrowElsewhereHourglassUntouched) {
    MainWindow& form = startForm();
    form.show();
    // Hovering over a button gives the hand.
    QTest::mouseMove(addFolderButtonOf(form), QPoint(10, 10));
    EXPECT_EQ(form.mousePointer(), PointerShape::Hand);
    // The progress bar has no handler of its own: the hand stays.
    QTest::mouseMove(progressBarOf(form), QPoint(10, 10));
    EXPECT_EQ(form.mousePointer(), PointerShape::Hand);
    // A line edit is not a button, so the pointer goes back to the default.
    QTest::mouseMove(outputFolderEditOf(form), QPoint(10, 10));
    EXPECT_EQ(form.mousePointer(), PointerShape::Default);

    // While Busy, neither a move over a button nor direct calls to the two handlers change the
    // pointer, and the window's cursor is the wait cursor.
    form.setMousePointer(PointerShape::Busy);
    QTest::mouseMove(addFilesButtonOf(form), QPoint(12, 12));
    form.pointerOverButton();
    form.pointerOverSurface();
    EXPECT_EQ(form.mousePointer(), PointerShape::Busy);
    EXPECT_EQ(form.cursor().shape(), Qt::WaitCursor);

    // Back at default, the handlers switch between Hand and Default again.
    form.setMousePointer(PointerShape::Default);
    form.pointerOverButton();
    EXPECT_EQ(form.mousePointer(), PointerShape::Hand);
    form.pointerOverSurface();
    EXPECT_EQ(form.mousePointer(), PointerShape::Default);
}

TEST_F(PointerTest, BrowseButtonShowsTheHandAndBareWindowSurfaceTheArrow) {
    MainWindow& form = startForm();
    form.show();
    // Waits until the window is exposed, so that mapped positions fall on laid-out widgets.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Maps a child's centre into the form's coordinates, since every move is sent to the form
    // itself.
    const auto centreOf = [&](QWidget* widget) {
        return widget->mapTo(&form, widget->rect().center());
    };

    // The "..." button stands in a frame inside a frame; the frames must not undo its hand.
    QTest::mouseMove(&form, centreOf(browseButtonOf(form)));
    EXPECT_EQ(form.mousePointer(), PointerShape::Hand);

    // The margin beside the list and the gap between two buttons are the window's surface.
    QTest::mouseMove(&form, QPoint(2, 2));
    EXPECT_EQ(form.mousePointer(), PointerShape::Default);
    EXPECT_EQ(form.cursor().shape(), Qt::ArrowCursor);
    QTest::mouseMove(&form, centreOf(addFilesButtonOf(form)));
    EXPECT_EQ(form.mousePointer(), PointerShape::Hand);
    const QRect left = addFilesButtonOf(form)->geometry();
    const QRect right = addFolderButtonOf(form)->geometry();
    // Makes sure there is a gap of at least one pixel between the two buttons, so that the
    // midpoint falls on the surface rather than on a button.
    ASSERT_LT(left.right() + 1, right.left());
    QTest::mouseMove(&form, QPoint((left.right() + right.left()) / 2, left.center().y()));
    EXPECT_EQ(form.mousePointer(), PointerShape::Default);

    // The hourglass stays over the surface too.
    form.setMousePointer(PointerShape::Busy);
    QTest::mouseMove(&form, QPoint(3, 3));
    EXPECT_EQ(form.mousePointer(), PointerShape::Busy);
    form.setMousePointer(PointerShape::Default);

    // A disabled "..." offers nothing to click: no hand.
    saveBesideSourceOptionOf(form)->click();
    ASSERT_FALSE(browseButtonOf(form)->isEnabled());
    // Passing over the add-files button first sets the hand, so Default over the disabled button
    // shows that this move was handled rather than left over from before.
    QTest::mouseMove(&form, centreOf(addFilesButtonOf(form)));
    QTest::mouseMove(&form, centreOf(browseButtonOf(form)));
    EXPECT_EQ(form.mousePointer(), PointerShape::Default);
}

// The text is shown as given, with "%" and "%1" untouched. Values are clamped to 0..100: 190 reads
// back as 100, 33.4 as 33 and -5 as 0.
TEST(ProgressBarControl, ShowsTextVerbatimAndClampsValues) {
    ProgressBar bar;
    bar.setText("Processing: 100% done %1.jpg");
    EXPECT_EQ(bar.text(), "Processing: 100% done %1.jpg");
    bar.setValue(190.0);
    EXPECT_EQ(bar.value(), 100);
    bar.setValue(33.4);
    EXPECT_EQ(bar.value(), 33);
    bar.setValue(-5);
    EXPECT_EQ(bar.value(), 0);
}

}  // namespace
}  // namespace pelomar::testing
