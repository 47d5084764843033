/*
 * Tests the sample loader through the form fixture's scripted message boxes and folder opener. At
 * start, the files in the program folder's Samples folder are recorded under the setting
 * "Snapshot". Each later load fills the list from that record, not from the folder, and asks
 * kQuestion every time. Sample files must exist before startForm or restartForm, and boxes.answers
 * must be set before the click that asks.
 */
#include <QCoreApplication>
#include <QPushButton>

#include "filelist/file_list_view.h"
#include "filelist/sample_files.h"
#include "tests/gui/form_fixture.h"

namespace pelomar::testing {
namespace {

// questionsAsked matches this text exactly, so a change to the window's wording has to be copied
// here.
const QString kQuestion = QStringLiteral(
    "Would you like this software to open the folder where these sample files are stored (so "
    "that you can view them before working with them)?");

class SamplesTest : public FormFixture {
  protected:
    // Each file holds only the four bytes "jpeg". A failed write ends this helper, and gtest marks
    // the test failed.
    void addSamples(const QStringList& names) {
        for (const QString& name : names) {
            ASSERT_TRUE(writeTextFile(programFolder + "/Samples/" + name, "jpeg"));
        }
    }
    int questionsAsked() const {
        int asked = 0;
        // A bool adds as 0 or 1, so only boxes that asked a question with exactly kQuestion are
        // counted.
        for (const auto& shown : boxes.shown) asked += shown.question && shown.text == kQuestion;
        return asked;
    }
};

TEST_F(SamplesTest, RecordedAtFirstStartAndAddedOnceAskingEveryTime) {
    // The hidden file is recorded like the others, so three paths are expected.
    addSamples({"a.jpg", "b.jpg", ".hidden.jpg"});
    MainWindow& form = startForm();
    const QStringList recorded = recordedSamplePaths(*settings);
    ASSERT_EQ(recorded.size(), 3);
    for (const QString& sample : recorded) {
        EXPECT_TRUE(sample.startsWith(programFolder + "/Samples/")) << sample.toStdString();
    }

    // The first answer declines, so nothing is opened. The second accepts, and the folder is
    // opened with its trailing slash.
    boxes.answers = {false, true};
    loadSamplesButtonOf(form)->click();
    ASSERT_TRUE(listFilled(form));
    EXPECT_EQ(fileListOf(form)->entries(), recorded);
    EXPECT_EQ(questionsAsked(), 1);
    EXPECT_TRUE(opener.opened.empty());
    loadSamplesButtonOf(form)->click();
    ASSERT_TRUE(listFilled(form));
    EXPECT_EQ(fileListOf(form)->entries(), recorded);
    EXPECT_EQ(questionsAsked(), 2);
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0], programFolder + "/Samples/");
    EXPECT_EQ(boxes.shown.back().title, "Pelomar");
    EXPECT_TRUE(reports().empty());
}

// On a desktop where no program takes folders, the user is told which folder to open by hand.
TEST_F(SamplesTest, FolderThatNoProgramOpensIsNamed) {
    addSamples({"a.jpg"});
    MainWindow& form = startForm();
    opener.opens = false;
    boxes.answers = {true};
    loadSamplesButtonOf(form)->click();
    ASSERT_TRUE(listFilled(form));
    // Pending events run before counting, so the warning is counted whether it is shown at once or
    // from the event loop.
    QCoreApplication::processEvents();
    ASSERT_EQ(opener.opened.size(), 1u);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].text, "No program could open the folder \"" + programFolder +
                                       "/Samples/\". Open it in your file manager.");
    EXPECT_EQ(boxes.shown[1].icon, MessageBoxes::Icon::Warning);
    EXPECT_EQ(boxes.shown[1].title, "Pelomar");
}

TEST_F(SamplesTest, LaterChangesToTheFolderDoNotChangeTheRecordedList) {
    addSamples({"a.jpg", "b.jpg"});
    startForm();
    const QString snapshot = settings->read("Snapshot", "");
    addSamples({"c.jpg"});
    // A restart with a changed folder must not record again: "Snapshot" stays as the first start
    // wrote it.
    ASSERT_TRUE(QFile::remove(programFolder + "/Samples/a.jpg"));
    MainWindow& form = restartForm();
    EXPECT_EQ(settings->read("Snapshot", ""), snapshot);
    // The deleted sample is skipped without a word; the new one was never recorded.
    form.loadSamples();
    ASSERT_TRUE(listFilled(form));
    EXPECT_EQ(fileListOf(form)->entries(), QStringList({programFolder + "/Samples/b.jpg"}));
    EXPECT_EQ(questionsAsked(), 1);
}

TEST_F(SamplesTest, EmptyOrMissingSamplesFolderStoresNothingAndStillAsks) {
    MainWindow& form = startForm();
    // With no samples the key is written as an empty string rather than left absent, yet the next
    // start that finds files still records them.
    EXPECT_EQ(settings->read("Snapshot", "absent"), "");
    form.loadSamples();
    ASSERT_TRUE(listFilled(form));
    EXPECT_EQ(fileListOf(form)->count(), 0);
    EXPECT_EQ(questionsAsked(), 1);

    // Once samples appear, the next start records them.
    addSamples({"late.jpg"});
    restartForm();
    EXPECT_EQ(recordedSamplePaths(*settings), QStringList({programFolder + "/Samples/late.jpg"}));
}

}  // namespace
}  // namespace pelomar::testing
