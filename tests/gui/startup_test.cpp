/*
 * Tests what the window does as it starts. It checks the layout, the save options and output
 * folder restored from the settings keys "Option1", "Option2" and "Text2", and the optional skin
 * style sheet x/o.cjs and hand cursor HAND-M.CUR under the program folder. Each test arranges
 * settings or files, then calls startForm, or restartForm to start again after a change. A
 * start-up failure does not stop the window: it appears in reports() with a step number, which the
 * tests parse and compare.
 */
#include <QBuffer>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "app/skin_framework.h"
#include "filelist/file_list_view.h"
#include "support/progress_bar.h"
#include "tests/gui/form_fixture.h"

namespace pelomar::testing {
namespace {

// A minimal .cur file: one 32x32 PNG entry with its hot spot.
QByteArray cursorFileBytes(int hotX, int hotY) {
    // The PNG payload is built first because the directory entry must carry its byte size.
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    QByteArray bytes;
    // The low byte is written first because the format is little-endian; u32 writes its low half
    // first, then its high half.
    const auto u16 = [&](int v) { bytes.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    const auto u32 = [&](quint32 v) {
        u16(v & 0xffff);
        u16(v >> 16);
    };
    // Header: reserved 0, type 2 for a cursor (1 would mark an icon), one image.
    u16(0), u16(2), u16(1);
    // Directory entry: width and height 32, no palette, a reserved zero.
    bytes.append(char(32)).append(char(32)).append(char(0)).append(char(0));
    // A cursor entry keeps its hot spot where an icon keeps planes and bit depth. The image starts
    // at offset 22, which is the 6-byte header plus the 16-byte entry, exactly where the PNG is
    // appended.
    u16(hotX), u16(hotY), u32(png.size()), u32(22);
    return bytes + png;
}

class StartupTest : public FormFixture {};

TEST_F(StartupTest, WindowAsDesigned) {
    MainWindow& form = startForm();
    EXPECT_EQ(form.windowTitle(), "Pelomar");
    EXPECT_EQ(form.applicationTitle(), "Pelomar");
    EXPECT_EQ(form.size(), QSize(536, 448));
    EXPECT_EQ(fileListOf(form)->columnCount(), 1);
    EXPECT_EQ(fileListOf(form)->headerItem()->text(0), "JPG File(s)");
    EXPECT_EQ(fileListOf(form)->columnWidth(0), 466);  // 7000 twips
    EXPECT_EQ(fileListOf(form)->count(), 0);
    EXPECT_EQ(fileListOf(form)->geometry(), QRect(8, 8, 520, 169));
    EXPECT_EQ(startButtonOf(form)->geometry(), QRect(8, 378, 520, 27));
    EXPECT_EQ(outputFolderEditOf(form)->parentWidget(), outputFolderFrameOf(form));
    EXPECT_EQ(outputFolderFrameOf(form)->parentWidget(), saveOptionGroupOf(form));
    EXPECT_EQ(addFilesButtonOf(form)->text(), "Add Image File(s)");
    EXPECT_EQ(addFolderButtonOf(form)->text(), "Add All File(s) In Folder");
    EXPECT_EQ(loadSamplesButtonOf(form)->text(), "Load Sample/Example Files");
    EXPECT_EQ(progressBarOf(form)->text(), "Progress Bar");
    EXPECT_EQ(progressBarOf(form)->value(), 0);
    EXPECT_TRUE(fileListOf(form)->toolTip().startsWith("Drag and drop files here."));
    EXPECT_EQ(form.mousePointer(), PointerShape::Default);
    EXPECT_FALSE(form.windowIcon().isNull());
    // A plain start may show no box at all, neither a report nor a question.
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(StartupTest, FirstStartShowsTheDesktopFolderAndStoresIt) {
    MainWindow& form = startForm();
    EXPECT_TRUE(saveToFolderOptionOf(form)->isChecked());
    EXPECT_FALSE(saveBesideSourceOptionOf(form)->isChecked());
    EXPECT_TRUE(outputFolderFrameOf(form)->isEnabled());
    // The folder shown and the one stored both carry a trailing slash after the desktop path.
    EXPECT_EQ(outputFolderEditOf(form)->text(), desktop + "/");
    EXPECT_EQ(settings->read("Text2", "absent"), desktop + "/");
    // Nothing changed selection, so the options are first written by the user's choice.
    EXPECT_EQ(settings->read("Option1", "absent"), "absent");
    EXPECT_TRUE(reports().empty());
}

// One start-up case: which of the three keys are stored beforehand, and the options, folder and
// reported steps expected after the start.
struct StoredState {
    const char* name;
    const char* storedSaveToFolder;  // nullptr: absent
    const char* storedSaveBesideSource;
    const char* storedOutputFolder;
    bool expectSaveToFolder;
    bool expectSaveBesideSource;
    QString expectOutputFolder;  // "<desktop>" stands for the desktop folder with its separator
    // The step numbers, in the order their reports appear; empty means the start reports nothing.
    std::vector<int> expectReportedSteps;
};

class StoredStateTest : public FormFixture, public ::testing::WithParamInterface<StoredState> {};

TEST_P(StoredStateTest, RestoresOptionsAndFolder) {
    const StoredState& state = GetParam();
    // A null field leaves its key unwritten, so the start finds it absent.
    if (state.storedSaveToFolder) settings->write("Option1", state.storedSaveToFolder);
    if (state.storedSaveBesideSource) settings->write("Option2", state.storedSaveBesideSource);
    if (state.storedOutputFolder) settings->write("Text2", state.storedOutputFolder);

    MainWindow& form = startForm();
    EXPECT_EQ(saveToFolderOptionOf(form)->isChecked(), state.expectSaveToFolder);
    EXPECT_EQ(saveBesideSourceOptionOf(form)->isChecked(), state.expectSaveBesideSource);
    EXPECT_EQ(outputFolderFrameOf(form)->isEnabled(), state.expectSaveToFolder);
    const QString expectedText =
        state.expectOutputFolder == "<desktop>" ? desktop + "/" : state.expectOutputFolder;
    EXPECT_EQ(outputFolderEditOf(form)->text(), expectedText);

    std::vector<int> reported;
    for (const auto& report : reports()) {
        const QString line = report.text.section("\r\n", 1, 1);
        reported.push_back(line.section("at line ", 1).section('\r', 0, 0).toInt());
    }
    EXPECT_EQ(reported, state.expectReportedSteps);
}

// When both options are True, Option2 wins. An empty stored folder stays empty instead of becoming
// the desktop. -1 and 0 read as true and false. An unreadable Option1 is reported at step 134 and
// leaves the default selection. An unreadable Option2 is reported at step 136, while Option1's
// stored value still applies.
INSTANTIATE_TEST_SUITE_P(
    Starts, StoredStateTest,
    ::testing::Values(
        StoredState{"Option2AndFolder", "False", "True", "/out/", false, true, "/out/", {}},
        StoredState{"BothFalse", "False", "False", "/out/", false, false, "/out/", {}},
        StoredState{"BothTrue", "True", "True", "/out/", false, true, "/out/", {}},
        StoredState{"EmptyText2StaysEmpty", nullptr, nullptr, "", true, false, "", {}},
        StoredState{"NumbersReadAsBooleans", "-1", "0", nullptr, true, false, "<desktop>", {}},
        StoredState{"UnreadableOption1", "yes", nullptr, nullptr, true, false, "<desktop>", {134}},
        StoredState{"UnreadableOption2KeepsOption1",
                    "False",
                    "maybe",
                    nullptr,
                    false,
                    false,
                    "<desktop>",
                    {136}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(StartupTest, BothTrueStoresTheFinalSelection) {
    settings->write("Option1", "True");
    settings->write("Option2", "True");
    startForm();
    // The resolved both-True selection is written back, so the next start reads False and True.
    EXPECT_EQ(settings->read("Option1", ""), "False");
    EXPECT_EQ(settings->read("Option2", ""), "True");
}

TEST_F(StartupTest, MissingDesktopIsReportedAtStep132EvenWhenText2IsStored) {
    settings->write("Text2", "/kept/");
    // An empty desktop path is reported at step 132, and the stored "/kept/" is not shown either.
    desktop.clear();
    MainWindow& form = startForm();
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_TRUE(reports()[0].text.contains("Form1.Form_Load at line 132\r\r"));
    EXPECT_EQ(outputFolderEditOf(form)->text(), "");
}

TEST_F(StartupTest, SkinIsAppliedOnlyWhenItsFileExists) {
    MainWindow& plain = startForm();
    EXPECT_TRUE(plain.styleSheet().isEmpty());
    EXPECT_FALSE(plain.isSkinned());

    // The skin file's text becomes the window's style sheet unchanged.
    ASSERT_TRUE(writeTextFile(programFolder + "/x/o.cjs", "QPushButton { color: #123456; }"));
    MainWindow& skinned = restartForm();
    EXPECT_EQ(skinned.styleSheet(), "QPushButton { color: #123456; }");
    EXPECT_TRUE(reports().empty());
}

TEST_F(StartupTest, SkinThatIsNotTextIsReportedAndTheWindowStillWorks) {
    // The explicit length 10 is needed because the literal begins with a NUL, and without it
    // QByteArray would stop there. The report names step 100.
    ASSERT_TRUE(writeTextFile(programFolder + "/x/o.cjs", QByteArray("\x00\xff\xfe binary", 10)));
    MainWindow& form = startForm();
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_TRUE(reports()[0].text.contains("Form1.Form_Load at line 100\r\r"));
    EXPECT_TRUE(form.styleSheet().isEmpty());
    // The rest of the start-up ran.
    EXPECT_EQ(form.windowTitle(), "Pelomar");
    EXPECT_EQ(fileListOf(form)->columnCount(), 1);
}

TEST_F(StartupTest, HandCursorLoadsWhenPresentAndIsReportedWhenBroken) {
    MainWindow& without = startForm();
    EXPECT_FALSE(without.hasCustomPointerImage());
    EXPECT_TRUE(reports().empty());

    // The hot spot written into the file must come back as the pointer's hot spot over a button.
    ASSERT_TRUE(writeTextFile(programFolder + "/HAND-M.CUR", cursorFileBytes(9, 2)));
    MainWindow& with = restartForm();
    EXPECT_TRUE(with.hasCustomPointerImage());
    with.pointerOverButton();
    EXPECT_EQ(with.cursor().hotSpot(), QPoint(9, 2));
    EXPECT_TRUE(reports().empty());

    // Unreadable cursor data is reported at step 106, and the pointer falls back to the arrow.
    ASSERT_TRUE(writeTextFile(programFolder + "/HAND-M.CUR", "not a cursor at all"));
    MainWindow& broken = restartForm();
    EXPECT_FALSE(broken.hasCustomPointerImage());
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_TRUE(reports()[0].text.contains("Form1.Form_Load at line 106\r\r"));
    broken.pointerOverButton();
    EXPECT_EQ(broken.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(StartupTest, ReadOnlySettingsDoNotStopTheWindow) {
    // A settings "folder" that is a plain file can never be written, even by root.
    ASSERT_TRUE(writeTextFile(path("blocked"), "file"));
    // The store is rebuilt on the blocked path before the start, so the window writes to that
    // path.
    settingsFolder = path("blocked");
    settings = std::make_unique<SettingsStore>(settingsFolder);
    MainWindow& form = startForm();
    // Clicking and typing still change the controls even though the settings cannot be written.
    saveBesideSourceOptionOf(form)->click();
    outputFolderEditOf(form)->setText("/elsewhere/");
    EXPECT_TRUE(saveBesideSourceOptionOf(form)->isChecked());
    EXPECT_FALSE(outputFolderFrameOf(form)->isEnabled());
    EXPECT_EQ(outputFolderEditOf(form)->text(), "/elsewhere/");
}

}  // namespace
}  // namespace pelomar::testing
