/*
 * Checks the main window from the keyboard and through a screen reader. Ctrl+O must reach the
 * open-file fake, Ctrl+Shift+O the folder picker fake, and Ctrl+Return or Ctrl+Enter the start
 * check, while the plain keys do none of these. Every control that takes focus by Tab outside the
 * file list must appear in one list, and each in that list must have a non-empty spoken name no
 * other control shares. Results are read from the calls the fixture's fakes record.
 */
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTest>

#include "filelist/file_list_view.h"
#include "support/progress_bar.h"
#include "tests/gui/form_fixture.h"

namespace pelomar::testing {
namespace {

class KeyboardAccessTest : public FormFixture {
  protected:
    // The window is shown and activated before key clicks, since window shortcuts act only in the
    // active window. The wait's answer goes to a non-fatal check, so a test still runs its own
    // checks.
    MainWindow& showActiveForm() {
        MainWindow& form = startForm();
        form.show();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        return form;
    }
};

TEST_F(KeyboardAccessTest, CtrlOAsksForFiles) {
    MainWindow& form = showActiveForm();
    QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(openDialog.requests.size(), 1u);
    EXPECT_TRUE(picker.calls.empty());
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(KeyboardAccessTest, CtrlShiftOAsksForAFolder) {
    MainWindow& form = showActiveForm();
    QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(picker.calls.size(), 1u);
    EXPECT_TRUE(openDialog.requests.empty());
}

// Tries both the main Return key and the keypad Enter, each from the file list and from the output
// folder edit. Message boxes are cleared each time, so exactly one new report shows the start ran.
TEST_F(KeyboardAccessTest, CtrlReturnStartsFromAnyControl) {
    MainWindow& form = showActiveForm();
    // The run's first check answers at once on an empty list.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        for (QWidget* focus :
             std::initializer_list<QWidget*>{fileListOf(form), outputFolderEditOf(form)}) {
            boxes.shown.clear();
            focus->setFocus();
            // Sent to the widget that really holds focus, as a typed key would be.
            QTest::keyClick(QApplication::focusWidget(), key, Qt::ControlModifier);
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, "No files added.");
        }
    }
    EXPECT_TRUE(openDialog.requests.empty());
}

// Without Ctrl, O is typed into the edit and Return stays in it, so no dialog, picker or message
// appears.
TEST_F(KeyboardAccessTest, PlainKeysStartNothing) {
    MainWindow& form = showActiveForm();
    outputFolderEditOf(form)->setFocus();
    QTest::keyClick(outputFolderEditOf(form), Qt::Key_O);
    QTest::keyClick(outputFolderEditOf(form), Qt::Key_Return);
    EXPECT_TRUE(openDialog.requests.empty());
    EXPECT_TRUE(picker.calls.empty());
    EXPECT_TRUE(boxes.shown.empty());
}

// What a screen reader reads as each control's name.
QString spokenName(QWidget* widget) {
    // No accessible interface gives an empty name, which the non-empty check then reports.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

TEST_F(KeyboardAccessTest, EveryControlHasItsOwnName) {
    MainWindow& form = startForm();
    const QList<QWidget*> controls = {
        fileListOf(form),          progressBarOf(form),          addFilesButtonOf(form),
        startButtonOf(form),       addFolderButtonOf(form),      clearListButtonOf(form),
        loadSamplesButtonOf(form), browseButtonOf(form),         saveOptionGroupOf(form),
        outputFolderFrameOf(form), saveToFolderOptionOf(form),   saveBesideSourceOptionOf(form),
        outputFolderEditOf(form),  keepSubfoldersOptionOf(form), keepFileDatesOptionOf(form),
        existingChoiceOf(form)};
    // Nothing a person can reach with the keyboard is left out of that list.
    for (QWidget* widget : form.findChildren<QWidget*>()) {
        // Widgets inside the file list view are skipped. Only the view itself has to be listed.
        const bool insideList = fileListOf(form)->isAncestorOf(widget);
        if ((widget->focusPolicy() & Qt::TabFocus) && !insideList) {
            EXPECT_TRUE(controls.contains(widget)) << widget->metaObject()->className();
        }
    }
    // A name already in the set means two controls would be read out the same.
    QSet<QString> names;
    for (QWidget* control : controls) {
        const QString name = spokenName(control);
        EXPECT_FALSE(name.trimmed().isEmpty()) << control->metaObject()->className();
        EXPECT_FALSE(names.contains(name)) << name.toStdString();
        names.insert(name);
    }
}

// The spoken name must follow the button's text after setText, so a change to Stop Converting is
// read out as such.
TEST_F(KeyboardAccessTest, TheStartButtonIsNamedByWhatItSays) {
    MainWindow& form = startForm();
    EXPECT_EQ(spokenName(startButtonOf(form)), "Start Converting To PNG");
    startButtonOf(form)->setText("Stop Converting");
    EXPECT_EQ(spokenName(startButtonOf(form)), "Stop Converting");
}

}  // namespace
}  // namespace pelomar::testing
