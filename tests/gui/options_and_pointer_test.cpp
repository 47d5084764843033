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
    Form1& form = startForm();
    form.show();
    QTest::mouseClick(form.Option2, Qt::LeftButton, {}, QPoint(5, form.Option2->height() / 2));
    EXPECT_TRUE(form.Option2->isChecked());
    EXPECT_FALSE(form.Frame2->isEnabled());
    EXPECT_FALSE(form.Text2->isEnabled());
    EXPECT_FALSE(form.PushButton6->isEnabled());
    EXPECT_EQ(settings->read("Option1", ""), "False");
    EXPECT_EQ(settings->read("Option2", ""), "True");

    QTest::mouseClick(form.Option1, Qt::LeftButton, {}, QPoint(5, form.Option1->height() / 2));
    EXPECT_TRUE(form.Frame2->isEnabled());
    EXPECT_EQ(settings->read("Option1", ""), "True");
    EXPECT_EQ(settings->read("Option2", ""), "False");
}

TEST_F(OptionsTest, ClickOnTheSelectedButtonStillStoresTheOptions) {
    Form1& form = startForm();
    ASSERT_EQ(settings->read("Option1", "absent"), "absent");
    form.Option1->click();
    EXPECT_EQ(settings->read("Option1", ""), "True");
    EXPECT_EQ(settings->read("Option2", ""), "False");
}

TEST_F(OptionsTest, EveryKeystrokeStoresTheFolderText) {
    Form1& form = startForm();
    form.Text2->clear();
    EXPECT_EQ(settings->read("Text2", "absent"), "");
    form.show();
    form.Text2->setFocus();
    QTest::keyClicks(form.Text2, "/o");
    EXPECT_EQ(settings->read("Text2", ""), "/o");
    QTest::keyClick(form.Text2, Qt::Key_Backspace);
    EXPECT_EQ(settings->read("Text2", ""), "/");
    // The last text survives a restart.
    Form1& again = restartForm();
    EXPECT_EQ(again.Text2->text(), "/");
}

TEST_F(OptionsTest, BrowseStoresTheChosenFolderAndFillsTheBox) {
    Form1& form = startForm();
    picker.answers = {"/data/out"};
    form.PushButton6->click();
    ASSERT_EQ(picker.calls.size(), 1u);
    EXPECT_EQ(picker.calls[0].prompt, "Please select folder:");
    EXPECT_EQ(picker.calls[0].startFolder, "");
    EXPECT_EQ(form.Text2->text(), "/data/out/");
    EXPECT_EQ(settings->read("Text2", ""), "/data/out/");
    EXPECT_EQ(settings->read("LastFolderDot", ""), "/data/out");

    // The next browse opens at the last choice, also after a restart; the root keeps its one
    // separator.
    Form1& again = restartForm();
    picker.answers = {"/"};
    again.PushButton6_Click();
    EXPECT_EQ(picker.calls.back().startFolder, "/data/out");
    EXPECT_EQ(again.Text2->text(), "/");
    EXPECT_EQ(settings->read("LastFolderDot", ""), "/");
    EXPECT_TRUE(reports().empty());
}

TEST_F(OptionsTest, CancelledBrowseChangesNothing) {
    Form1& form = startForm();
    const QString before = form.Text2->text();
    form.PushButton6_Click();
    EXPECT_EQ(form.Text2->text(), before);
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
    Form1& form = startForm();
    form.show();
    QTest::mouseMove(form.PushButton3, QPoint(10, 10));
    EXPECT_EQ(form.MousePointer(), Form1::kPointerCustom);
    // The progress bar has no handler of its own: the hand stays.
    QTest::mouseMove(form.ProgressBar1, QPoint(10, 10));
    EXPECT_EQ(form.MousePointer(), Form1::kPointerCustom);
    QTest::mouseMove(form.Text2, QPoint(10, 10));
    EXPECT_EQ(form.MousePointer(), Form1::kPointerDefault);

    form.setMousePointer(Form1::kPointerBusy);
    QTest::mouseMove(form.PushButton1, QPoint(12, 12));
    form.pushButtonMouseMove();
    form.resetAreaMouseMove();
    EXPECT_EQ(form.MousePointer(), Form1::kPointerBusy);
    EXPECT_EQ(form.cursor().shape(), Qt::WaitCursor);

    form.setMousePointer(Form1::kPointerDefault);
    form.pushButtonMouseMove();
    EXPECT_EQ(form.MousePointer(), Form1::kPointerCustom);
    form.resetAreaMouseMove();
    EXPECT_EQ(form.MousePointer(), Form1::kPointerDefault);
}

TEST_F(PointerTest, BrowseButtonShowsTheHandAndBareWindowSurfaceTheArrow) {
    Form1& form = startForm();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const auto centreOf = [&](QWidget* widget) {
        return widget->mapTo(&form, widget->rect().center());
    };

    // The "..." button stands in a frame inside a frame; the frames must not undo its hand.
    QTest::mouseMove(&form, centreOf(form.PushButton6));
    EXPECT_EQ(form.MousePointer(), Form1::kPointerCustom);

    // The margin beside the list and the gap between two buttons are the window's surface.
    QTest::mouseMove(&form, QPoint(2, 2));
    EXPECT_EQ(form.MousePointer(), Form1::kPointerDefault);
    EXPECT_EQ(form.cursor().shape(), Qt::ArrowCursor);
    QTest::mouseMove(&form, centreOf(form.PushButton1));
    EXPECT_EQ(form.MousePointer(), Form1::kPointerCustom);
    const QRect left = form.PushButton1->geometry();
    const QRect right = form.PushButton3->geometry();
    ASSERT_LT(left.right() + 1, right.left());
    QTest::mouseMove(&form, QPoint((left.right() + right.left()) / 2, left.center().y()));
    EXPECT_EQ(form.MousePointer(), Form1::kPointerDefault);

    // The hourglass stays over the surface too.
    form.setMousePointer(Form1::kPointerBusy);
    QTest::mouseMove(&form, QPoint(3, 3));
    EXPECT_EQ(form.MousePointer(), Form1::kPointerBusy);
    form.setMousePointer(Form1::kPointerDefault);

    // A disabled "..." offers nothing to click: no hand.
    form.Option2->click();
    ASSERT_FALSE(form.PushButton6->isEnabled());
    QTest::mouseMove(&form, centreOf(form.PushButton1));
    QTest::mouseMove(&form, centreOf(form.PushButton6));
    EXPECT_EQ(form.MousePointer(), Form1::kPointerDefault);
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
