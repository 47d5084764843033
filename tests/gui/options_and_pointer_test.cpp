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

class OptionsTest : public FormFixture {};

TEST_F(OptionsTest, RadioButtonsStoreTheirStateAndEnableTheFolderFrame) {
    MainWindow& form = startForm();
    form.show();
    QTest::mouseClick(form.saveBesideSourceOption, Qt::LeftButton, {},
                      QPoint(5, form.saveBesideSourceOption->height() / 2));
    EXPECT_TRUE(form.saveBesideSourceOption->isChecked());
    EXPECT_FALSE(form.outputFolderFrame->isEnabled());
    EXPECT_FALSE(form.outputFolderEdit->isEnabled());
    EXPECT_FALSE(form.browseButton->isEnabled());
    EXPECT_EQ(settings->read("Option1", ""), "False");
    EXPECT_EQ(settings->read("Option2", ""), "True");

    QTest::mouseClick(form.saveToFolderOption, Qt::LeftButton, {},
                      QPoint(5, form.saveToFolderOption->height() / 2));
    EXPECT_TRUE(form.outputFolderFrame->isEnabled());
    EXPECT_EQ(settings->read("Option1", ""), "True");
    EXPECT_EQ(settings->read("Option2", ""), "False");
}

TEST_F(OptionsTest, ClickOnTheSelectedButtonStillStoresTheOptions) {
    MainWindow& form = startForm();
    ASSERT_EQ(settings->read("Option1", "absent"), "absent");
    form.saveToFolderOption->click();
    EXPECT_EQ(settings->read("Option1", ""), "True");
    EXPECT_EQ(settings->read("Option2", ""), "False");
}

TEST_F(OptionsTest, EveryKeystrokeStoresTheFolderText) {
    MainWindow& form = startForm();
    form.outputFolderEdit->clear();
    EXPECT_EQ(settings->read("Text2", "absent"), "");
    form.show();
    form.outputFolderEdit->setFocus();
    QTest::keyClicks(form.outputFolderEdit, "/o");
    EXPECT_EQ(settings->read("Text2", ""), "/o");
    QTest::keyClick(form.outputFolderEdit, Qt::Key_Backspace);
    EXPECT_EQ(settings->read("Text2", ""), "/");
    // The last text survives a restart.
    MainWindow& again = restartForm();
    EXPECT_EQ(again.outputFolderEdit->text(), "/");
}

TEST_F(OptionsTest, BrowseStoresTheChosenFolderAndFillsTheBox) {
    MainWindow& form = startForm();
    picker.answers = {"/data/out"};
    form.browseButton->click();
    ASSERT_EQ(picker.calls.size(), 1u);
    EXPECT_EQ(picker.calls[0].prompt, "Please select folder:");
    EXPECT_EQ(picker.calls[0].startFolder, "");
    EXPECT_EQ(form.outputFolderEdit->text(), "/data/out/");
    EXPECT_EQ(settings->read("Text2", ""), "/data/out/");
    EXPECT_EQ(settings->read("LastFolderDot", ""), "/data/out");

    // The next browse opens at the last choice, also after a restart; the root keeps its one
    // separator.
    MainWindow& again = restartForm();
    picker.answers = {"/"};
    again.browseOutputFolder();
    EXPECT_EQ(picker.calls.back().startFolder, "/data/out");
    EXPECT_EQ(again.outputFolderEdit->text(), "/");
    EXPECT_EQ(settings->read("LastFolderDot", ""), "/");
    EXPECT_TRUE(reports().empty());
}

TEST_F(OptionsTest, CancelledBrowseChangesNothing) {
    MainWindow& form = startForm();
    const QString before = form.outputFolderEdit->text();
    form.browseOutputFolder();
    EXPECT_EQ(form.outputFolderEdit->text(), before);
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
    QTest::mouseMove(form.addFolderButton, QPoint(10, 10));
    EXPECT_EQ(form.mousePointer(), PointerShape::Hand);
    // The progress bar has no handler of its own: the hand stays.
    QTest::mouseMove(form.progressBar, QPoint(10, 10));
    EXPECT_EQ(form.mousePointer(), PointerShape::Hand);
    QTest::mouseMove(form.outputFolderEdit, QPoint(10, 10));
    EXPECT_EQ(form.mousePointer(), PointerShape::Default);

    form.setMousePointer(PointerShape::Busy);
    QTest::mouseMove(form.addFilesButton, QPoint(12, 12));
    form.pointerOverButton();
    form.pointerOverSurface();
    EXPECT_EQ(form.mousePointer(), PointerShape::Busy);
    EXPECT_EQ(form.cursor().shape(), Qt::WaitCursor);

    form.setMousePointer(PointerShape::Default);
    form.pointerOverButton();
    EXPECT_EQ(form.mousePointer(), PointerShape::Hand);
    form.pointerOverSurface();
    EXPECT_EQ(form.mousePointer(), PointerShape::Default);
}

TEST_F(PointerTest, BrowseButtonShowsTheHandAndBareWindowSurfaceTheArrow) {
    MainWindow& form = startForm();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const auto centreOf = [&](QWidget* widget) {
        return widget->mapTo(&form, widget->rect().center());
    };

    // The "..." button stands in a frame inside a frame; the frames must not undo its hand.
    QTest::mouseMove(&form, centreOf(form.browseButton));
    EXPECT_EQ(form.mousePointer(), PointerShape::Hand);

    // The margin beside the list and the gap between two buttons are the window's surface.
    QTest::mouseMove(&form, QPoint(2, 2));
    EXPECT_EQ(form.mousePointer(), PointerShape::Default);
    EXPECT_EQ(form.cursor().shape(), Qt::ArrowCursor);
    QTest::mouseMove(&form, centreOf(form.addFilesButton));
    EXPECT_EQ(form.mousePointer(), PointerShape::Hand);
    const QRect left = form.addFilesButton->geometry();
    const QRect right = form.addFolderButton->geometry();
    ASSERT_LT(left.right() + 1, right.left());
    QTest::mouseMove(&form, QPoint((left.right() + right.left()) / 2, left.center().y()));
    EXPECT_EQ(form.mousePointer(), PointerShape::Default);

    // The hourglass stays over the surface too.
    form.setMousePointer(PointerShape::Busy);
    QTest::mouseMove(&form, QPoint(3, 3));
    EXPECT_EQ(form.mousePointer(), PointerShape::Busy);
    form.setMousePointer(PointerShape::Default);

    // A disabled "..." offers nothing to click: no hand.
    form.saveBesideSourceOption->click();
    ASSERT_FALSE(form.browseButton->isEnabled());
    QTest::mouseMove(&form, centreOf(form.addFilesButton));
    QTest::mouseMove(&form, centreOf(form.browseButton));
    EXPECT_EQ(form.mousePointer(), PointerShape::Default);
}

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
