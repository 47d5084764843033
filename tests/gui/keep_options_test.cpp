// The two check boxes and the choice for existing PNGs beside the save options: where they
// stand, what they store and restore, and when they can be changed.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include "tests/gui/form_fixture.h"

namespace pelomar::testing {
namespace {

// Adds lookups by object name for the two keep boxes. They read m_form, so they may be called only
// after startForm has built the window.
class KeepOptionsTest : public FormFixture {
  protected:
    QCheckBox* keepSubfolders() const {
        return m_form->findChild<QCheckBox*>(QStringLiteral("keepSubfoldersOption"));
    }
    QCheckBox* keepFileDates() const {
        return m_form->findChild<QCheckBox*>(QStringLiteral("keepFileDatesOption"));
    }
    // Presses 5 pixels in from the left edge at half the height. That lands on the box's own mark
    // rather than on empty width the layout may give it, as measured by visiblePart below.
    static void click(QCheckBox* box) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    }
};

// Ties each box's object name, its shown caption and its settings key together, so one loop checks
// both boxes the same way.
struct KeepBox {
    const char* objectName;
    const char* caption;
    const char* key;
};

const KeepBox kBoxes[] = {
    {"keepSubfoldersOption", "Keep subfolders", "KeepSubfolders"},
    {"keepFileDatesOption", "Keep file dates", "KeepFileDates"},
};

// Each box is clicked three times: on stores "True", off stores "False", and on again. The
// "absent" default read before the first click proves start-up wrote no value of its own.
TEST_F(KeepOptionsTest, OffAtFirstStartAndStoredAtOnceWhenClicked) {
    MainWindow& form = startForm();
    form.show();
    for (const KeepBox& box : kBoxes) {
        auto* option = form.findChild<QCheckBox*>(QString::fromLatin1(box.objectName));
        ASSERT_TRUE(option) << box.objectName;
        EXPECT_EQ(option->text(), QString::fromLatin1(box.caption));
        EXPECT_EQ(option->accessibleName(), QString::fromLatin1(box.caption));
        EXPECT_FALSE(option->toolTip().isEmpty()) << box.caption;
        EXPECT_FALSE(option->isChecked()) << box.caption;
        // A first start writes nothing of its own.
        EXPECT_EQ(settings->read(box.key, "absent"), "absent");
        click(option);
        EXPECT_EQ(settings->read(box.key, ""), "True") << box.caption;
        click(option);
        EXPECT_EQ(settings->read(box.key, ""), "False") << box.caption;
        // The third click leaves both boxes checked, which is what the restart below expects to
        // find.
        click(option);
    }
    // Another start finds them as they were left.
    restartForm();
    // restartForm builds a new SettingsStore on the same folder, so these states come from what
    // was stored, not from the old window.
    EXPECT_TRUE(keepSubfolders()->isChecked());
    EXPECT_TRUE(keepFileDates()->isChecked());
}

// One settings text written before start, and whether both boxes should then be checked.
struct StoredKeep {
    const char* name;
    const char* stored;
    bool expectChecked;
};

class StoredKeepTest : public KeepOptionsTest, public ::testing::WithParamInterface<StoredKeep> {};

// Writes the same text under both keys and then starts. Only the exact text "True" may check a
// box, no message box may appear, and the stored text must stay as written.
TEST_P(StoredKeepTest, OnlyTrueTurnsItOnAndNothingIsReported) {
    const StoredKeep& c = GetParam();
    for (const KeepBox& box : kBoxes) settings->write(box.key, c.stored);
    startForm();
    EXPECT_EQ(keepSubfolders()->isChecked(), c.expectChecked);
    EXPECT_EQ(keepFileDates()->isChecked(), c.expectChecked);
    EXPECT_TRUE(boxes.shown.empty());
    // Restoring changes nothing on disk.
    for (const KeepBox& box : kBoxes) EXPECT_EQ(settings->read(box.key, ""), c.stored);
}

// "1" and "yes" are common ways to write true, and both must leave the boxes off, so the reader
// accepts only the exact "True".
INSTANTIATE_TEST_SUITE_P(Stored, StoredKeepTest,
                         ::testing::Values(StoredKeep{"True", "True", true},
                                           StoredKeep{"False", "False", false},
                                           StoredKeep{"number", "1", false},
                                           StoredKeep{"word", "yes", false},
                                           StoredKeep{"empty", "", false}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// With these stored values the window starts with results going beside the sources, as the greyed
// box checked next confirms. The box keeps its checked state while greyed.
TEST_F(KeepOptionsTest, KeepSubfoldersIsGreyedWhileResultsGoBesideTheSources) {
    settings->write("Option1", "False");
    settings->write("Option2", "True");
    settings->write("KeepSubfolders", "True");
    MainWindow& form = startForm();
    form.show();
    EXPECT_FALSE(keepSubfolders()->isEnabled());
    EXPECT_TRUE(keepSubfolders()->isChecked());
    EXPECT_TRUE(keepFileDates()->isEnabled());
    // Choosing the output folder re-enables Keep subfolders, and going back to beside-source greys
    // it again. Keep file dates stays enabled in both modes.
    QTest::mouseClick(saveToFolderOptionOf(form), Qt::LeftButton, {},
                      QPoint(5, saveToFolderOptionOf(form)->height() / 2));
    EXPECT_TRUE(keepSubfolders()->isEnabled());
    QTest::mouseClick(saveBesideSourceOptionOf(form), Qt::LeftButton, {},
                      QPoint(5, saveBesideSourceOptionOf(form)->height() / 2));
    EXPECT_FALSE(keepSubfolders()->isEnabled());
    EXPECT_TRUE(keepFileDates()->isEnabled());
    // A click on a greyed box changes nothing.
    click(keepSubfolders());
    // The greyed box neither toggles nor rewrites its stored "True".
    EXPECT_TRUE(keepSubfolders()->isChecked());
    EXPECT_EQ(settings->read("KeepSubfolders", ""), "True");
}

// The part of a control a person sees, in the group's coordinates: a line edit or a button
// fills its rectangle; a radio button or check box shows its mark and its caption.
QRect visiblePart(QWidget* widget, QWidget* group) {
    // A line edit or push button keeps its full rectangle.
    QRect shown = widget->rect();
    // For a radio button or check box, the style is asked for the mark's rectangle and the
    // contents area, through an option filled from the button and its text.
    if (auto* button = qobject_cast<QAbstractButton*>(widget);
        button && !qobject_cast<QPushButton*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const bool check = qobject_cast<QCheckBox*>(widget) != nullptr;
        const QRect mark = button->style()->subElementRect(
            check ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &option,
            button);
        const QRect text = button->style()->subElementRect(
            check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, button);
        // Measures the caption inside the contents area, aligned left and centred vertically. The
        // result is only as wide as the text, not the whole contents area, and is then joined with
        // the mark.
        const QRect caption = button->fontMetrics().boundingRect(
            text, Qt::AlignLeft | Qt::AlignVCenter, button->text());
        shown = mark.united(caption);
    }
    // Only the top-left corner is mapped through the parent chain. The size carries over unchanged
    // because widgets between the control and the group are not scaled.
    return QRect(widget->mapTo(group, shown.topLeft()), shown.size());
}

// A box's widget rectangle and its visible part must both miss the visible parts of the designed
// controls. Empty space inside those controls' rectangles may still lie under a box. The group's
// font height stands in for the title's height.
TEST_F(KeepOptionsTest, BoxesStandInFreeSpaceAboveTheDesignedControls) {
    MainWindow& form = startForm();
    form.show();
    QWidget* group = saveOptionGroupOf(form);
    const QList<QWidget*> designed = {saveToFolderOptionOf(form), saveBesideSourceOptionOf(form),
                                      outputFolderEditOf(form), browseButtonOf(form)};
    for (QCheckBox* box : {keepSubfolders(), keepFileDates()}) {
        ASSERT_EQ(box->parentWidget(), group);
        const QRect mine = visiblePart(box, group);
        // Wholly inside the group, and clear of its title.
        EXPECT_TRUE(group->contentsRect().contains(box->geometry())) << box->text().toStdString();
        EXPECT_GE(mine.top(), group->fontMetrics().height()) << box->text().toStdString();
        for (QWidget* other : designed) {
            EXPECT_FALSE(box->geometry().intersects(visiblePart(other, group)))
                << box->text().toStdString() << " covers " << other->objectName().toStdString()
                << " " << other->metaObject()->className();
            EXPECT_FALSE(mine.intersects(visiblePart(other, group)))
                << box->text().toStdString() << " meets " << other->metaObject()->className();
        }
        // Whatever lies under a box, a click on it reaches the box.
        EXPECT_EQ(group->childAt(box->geometry().center()), box);
        // Later siblings are stacked above earlier ones, so a box after the output folder frame
        // among the group's children is drawn and hit above it.
        EXPECT_GT(group->children().indexOf(box),
                  group->children().indexOf(outputFolderFrameOf(form)));
        // Its caption is not cut short.
        EXPECT_LE(mine.right(), box->geometry().right()) << box->text().toStdString();
    }
    // Each stands on its own option's row.
    EXPECT_EQ(keepSubfolders()->geometry().top(), saveToFolderOptionOf(form)->geometry().top());
    // Each box's top lines up with its radio button's top.
    EXPECT_EQ(keepFileDates()->geometry().top(), saveBesideSourceOptionOf(form)->geometry().top());
}

// Adds lookups for the combo box about existing PNGs and its label, again only valid after
// startForm.
class ExistingChoiceTest : public KeepOptionsTest {
  protected:
    QComboBox* existing() const {
        return m_form->findChild<QComboBox*>(QStringLiteral("existingChoice"));
    }
    QLabel* existingLabel() const {
        return m_form->findChild<QLabel*>(QStringLiteral("existingLabel"));
    }
};

TEST_F(ExistingChoiceTest, ReplaceAtFirstStartAndEachChoiceStoredAtOnce) {
    MainWindow& form = startForm();
    form.show();
    ASSERT_TRUE(existing());
    ASSERT_TRUE(existingLabel());
    EXPECT_EQ(existingLabel()->text(), "If a PNG is already there:");
    EXPECT_EQ(existingLabel()->buddy(), existing());
    EXPECT_EQ(existing()->accessibleName(), "If a PNG is already there");
    // Exactly three items in this order. The index also selects the stored word in the stored
    // array below.
    ASSERT_EQ(existing()->count(), 3);
    EXPECT_EQ(existing()->itemText(0), "Replace");
    EXPECT_EQ(existing()->itemText(1), "Skip");
    EXPECT_EQ(existing()->itemText(2), "Add a number");
    EXPECT_EQ(existing()->currentText(), "Replace");
    EXPECT_EQ(settings->read("Existing", "absent"), "absent");
    const char* const stored[] = {"Replace", "Skip", "Number"};
    // Picks 1, 2, 0, 2 store "Skip", "Number", "Replace" and "Number". The stored word "Number"
    // differs from its caption "Add a number". The last pick leaves "Add a number" for the restart
    // to find.
    for (int pick : {1, 2, 0, 2}) {
        existing()->setFocus();
        // From the keyboard, as a person without a mouse picks it.
        while (existing()->currentIndex() < pick) QTest::keyClick(existing(), Qt::Key_Down);
        while (existing()->currentIndex() > pick) QTest::keyClick(existing(), Qt::Key_Up);
        // Read right after the key presses, so every change must be stored at once, not on close.
        EXPECT_EQ(settings->read("Existing", ""), stored[pick]) << pick;
    }
    restartForm();
    EXPECT_EQ(existing()->currentText(), "Add a number");
}

// A stored text and the combo caption it should bring up at start.
struct StoredExisting {
    const char* name;
    const char* stored;
    const char* shown;
};

class StoredExistingTest : public ExistingChoiceTest,
                           public ::testing::WithParamInterface<StoredExisting> {};

// An unknown text shows Replace without a message box, and the stored text is not rewritten.
TEST_P(StoredExistingTest, IsRestoredAndAnUnknownTextMeansReplace) {
    const StoredExisting& c = GetParam();
    settings->write("Existing", c.stored);
    startForm();
    EXPECT_EQ(existing()->currentText(), c.shown);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(settings->read("Existing", ""), c.stored);
}

// The caption "Add a number" stored as text counts as unknown, because only the word "Number" maps
// to that item.
INSTANTIATE_TEST_SUITE_P(Stored, StoredExistingTest,
                         ::testing::Values(StoredExisting{"Replace", "Replace", "Replace"},
                                           StoredExisting{"Skip", "Skip", "Skip"},
                                           StoredExisting{"Number", "Number", "Add a number"},
                                           StoredExisting{"caption", "Add a number", "Replace"},
                                           StoredExisting{"word", "Keep", "Replace"},
                                           StoredExisting{"empty", "", "Replace"}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// Starts with results beside their sources, then switches to the output folder. The combo box and
// its label stay enabled in both modes.
TEST_F(ExistingChoiceTest, AppliesToBothSaveOptionsAndStandsInFreeSpace) {
    settings->write("Option1", "False");
    settings->write("Option2", "True");
    MainWindow& form = startForm();
    form.show();
    // Results beside their sources meet earlier PNGs too: nothing is greyed.
    EXPECT_TRUE(existing()->isEnabled());
    EXPECT_TRUE(existingLabel()->isEnabled());
    QTest::mouseClick(saveToFolderOptionOf(form), Qt::LeftButton, {},
                      QPoint(5, saveToFolderOptionOf(form)->height() / 2));
    EXPECT_TRUE(existing()->isEnabled());

    QWidget* group = saveOptionGroupOf(form);
    const QList<QWidget*> others = {saveToFolderOptionOf(form), saveBesideSourceOptionOf(form),
                                    outputFolderEditOf(form),   browseButtonOf(form),
                                    keepSubfolders(),           keepFileDates()};
    // The casts give the initializer list one element type, since a QLabel pointer and a QComboBox
    // pointer differ.
    for (QWidget* mine :
         {static_cast<QWidget*>(existingLabel()), static_cast<QWidget*>(existing())}) {
        ASSERT_EQ(mine->parentWidget(), group);
        EXPECT_TRUE(group->contentsRect().contains(mine->geometry()));
        for (QWidget* other : others)
            EXPECT_FALSE(mine->geometry().intersects(visiblePart(other, group)))
                << mine->objectName().toStdString() << " covers "
                << other->objectName().toStdString() << " " << other->metaObject()->className();
        EXPECT_EQ(group->childAt(mine->geometry().center()), mine);
    }
    // The label must also clear its own combo box, and its size hint must fit its width.
    EXPECT_FALSE(existingLabel()->geometry().intersects(existing()->geometry()));
    // The label's caption is not cut short.
    EXPECT_LE(existingLabel()->sizeHint().width(), existingLabel()->width());
}

}  // namespace
}  // namespace pelomar::testing
