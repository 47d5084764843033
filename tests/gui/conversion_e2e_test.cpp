// "Start Converting To PNG" on the real window with the converter built into the program.
#include <sys/mount.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <csignal>

#include "tests/gui/run_test_support.h"

namespace pelomar::testing {
namespace {

class ConversionE2E : public RunFixture {
  protected:
    // Converts the list into a fresh folder with that many jobs: the names there and their bytes.
    std::pair<QStringList, QList<QByteArray>> runInto(const QString& folder, const QString& jobs) {
        QDir().mkpath(folder);
        setJobs(jobs);
        chooseOutputFolder(folder);
        clickStart();
        QList<QByteArray> contents;
        for (const QString& name : filesIn(folder)) contents << fileBytes(folder + "/" + name);
        return {filesIn(folder), contents};
    }
};

class ChosenFolder : public ConversionE2E, public ::testing::WithParamInterface<bool> {};

// With and without a separator after the folder, each result lands once in the chosen folder,
// pixel for pixel what libjpeg-turbo decodes, and the run leaves the list, the sources and the
// temporary folder as they were.
TEST_P(ChosenFolder, ResultsLandInTheChosenFolder) {
    startRunForm();
    const QString a = makeJpeg("src/a.jpg", QSize(23, 17), 1);
    const QString b = makeJpeg("src/b.jpeg", QSize(8, 40), 2);
    addEntries({a, b});
    chooseOutputFolder(GetParam() ? out + "/" : out);
    const QStringList listBefore = fileListOf(*m_form)->entries();

    clickStart();

    EXPECT_EQ(messages(), std::vector<QString>({"Done."}));
    EXPECT_EQ(boxes.shown.at(0).title, m_form->applicationTitle());
    EXPECT_EQ(filesIn(out), QStringList({"a.png", "b.png"}));
    EXPECT_TRUE(samePixels(out + "/a.png", a));
    EXPECT_TRUE(samePixels(out + "/b.png", b));
    EXPECT_EQ(filesIn(path("src")), QStringList({"a.jpg", "b.jpeg"}));
    EXPECT_EQ(fileListOf(*m_form)->entries(), listBefore);
    EXPECT_FALSE(m_form->isConverting());
    EXPECT_TRUE(filesIn(temp).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(TrailingSeparator, ChosenFolder, ::testing::Bool(),
                         [](const auto& paramInfo) {
                             return paramInfo.param ? "with" : "without";
                         });

// Each result goes beside its own source; the folder box is not looked at.
TEST_F(ConversionE2E, SaveBesideSourcePutsEachResultBesideItsSource) {
    startRunForm();
    const QString a = makeJpeg("one/a.jpg", QSize(16, 16), 3);
    const QString b = makeJpeg("two/b.jpg", QSize(9, 5), 4);
    addEntries({a, b});
    outputFolderEditOf(*m_form)->setText(path("no such folder"));
    chooseBesideSource();

    clickStart();

    EXPECT_EQ(messages(), std::vector<QString>({"Done."}));
    EXPECT_TRUE(samePixels(path("one/a.png"), a));
    EXPECT_TRUE(samePixels(path("two/b.png"), b));
    EXPECT_EQ(filesIn(path("one")), QStringList({"a.jpg", "a.png"}));
    EXPECT_EQ(filesIn(path("two")), QStringList({"b.jpg", "b.png"}));
    EXPECT_TRUE(filesIn(out).isEmpty());
    EXPECT_TRUE(filesIn(temp).isEmpty());
}

// Stored settings that select neither button (both "False"): the window comes up that way, and
// the start button converts nothing and says once what to choose.
TEST_F(ConversionE2E, NeitherStoredOptionConvertsNothingAndSaysWhatToChoose) {
    settings->write("Option1", "False");
    settings->write("Option2", "False");
    settings->write("Text2", out);
    startRunForm();
    ASSERT_FALSE(saveToFolderOptionOf(*m_form)->isChecked());
    ASSERT_FALSE(saveBesideSourceOptionOf(*m_form)->isChecked());
    addEntries({makeJpeg("src/a.jpg"), makeJpeg("src/b.jpg")});

    clickStart();

    EXPECT_EQ(messages(), std::vector<QString>({"Choose where the PNG files go: into a folder or "
                                                "beside each source."}));
    EXPECT_EQ(boxes.shown.at(0).title, m_form->applicationTitle());
    EXPECT_TRUE(filesIn(out).isEmpty());
    EXPECT_EQ(filesIn(path("src")), QStringList({"a.jpg", "b.jpg"}));
    EXPECT_EQ(m_form->mousePointer(), PointerShape::Default);
    EXPECT_FALSE(m_form->isConverting());
    EXPECT_TRUE(filesIn(temp).isEmpty());
}

// Two sources with one base name: the first keeps the name, the second is numbered, and each
// file holds its own source's pixels.
TEST_F(ConversionE2E, SameBaseNameFromTwoFoldersKeepsBothResults) {
    startRunForm();
    const QString first = makeJpeg("d1/name.jpg", QSize(12, 7), 5);
    const QString second = makeJpeg("d2/name.jpg", QSize(7, 12), 6);
    addEntries({first, second});
    chooseOutputFolder(out);

    clickStart();

    EXPECT_EQ(messages(), std::vector<QString>({"Done."}));
    EXPECT_EQ(filesIn(out), QStringList({"name (2).png", "name.png"}));
    EXPECT_TRUE(samePixels(out + "/name.png", first));
    EXPECT_TRUE(samePixels(out + "/name (2).png", second));
    EXPECT_TRUE(filesIn(temp).isEmpty());
}

// The base name is what stands before the last dot, unless that dot starts the name.
TEST_F(ConversionE2E, ResultNamesFollowTheLastDot) {
    startRunForm();
    const QString dotted = makeJpeg("src/holiday.photo.jpg", QSize(10, 10), 7);
    const QString plain = makeJpeg("src/photo", QSize(11, 3), 8);
    const QString dotFile = makeJpeg("src/.jpg", QSize(4, 9), 9);
    addEntries({dotted, plain, dotFile});
    chooseOutputFolder(out);

    clickStart();

    EXPECT_EQ(messages(), std::vector<QString>({"Done."}));
    EXPECT_EQ(filesIn(out), QStringList({".jpg.png", "holiday.photo.png", "photo.png"}));
    EXPECT_TRUE(samePixels(out + "/holiday.photo.png", dotted));
    EXPECT_TRUE(samePixels(out + "/photo.png", plain));
    EXPECT_TRUE(samePixels(out + "/.jpg.png", dotFile));
    EXPECT_TRUE(filesIn(temp).isEmpty());
}

struct EarlyExit {
    const char* name;
    bool withEntry;
    bool folderExists;
    QString message;
};

void PrintTo(const EarlyExit& exit, std::ostream* os) {
    *os << exit.name;
}

class EarlyExits : public ConversionE2E, public ::testing::WithParamInterface<EarlyExit> {};

// An empty list and a missing output folder end the run before it starts: one message, the
// pointer and the bar untouched, no private folder made, and the next click runs again.
TEST_P(EarlyExits, OnlyTheMessageIsShown) {
    startRunForm();
    const EarlyExit& exit = GetParam();
    QString source;
    if (exit.withEntry) {
        source = makeJpeg("src/a.jpg");
        addEntries({source});
    }
    chooseOutputFolder(exit.folderExists ? out : path("gone"));

    clickStart();

    EXPECT_EQ(messages(), std::vector<QString>({exit.message}));
    EXPECT_EQ(m_form->mousePointer(), PointerShape::Default);
    EXPECT_FALSE(overrideCursorIsBusy());
    EXPECT_EQ(progressBarOf(*m_form)->value(), 0);
    EXPECT_EQ(progressBarOf(*m_form)->text(), QStringLiteral("Progress Bar"));
    EXPECT_TRUE(filesIn(out).isEmpty());
    EXPECT_TRUE(filesIn(temp).isEmpty());
    EXPECT_FALSE(m_form->isConverting());

    clickStart();
    EXPECT_EQ(boxes.shown.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EarlyExits,
    ::testing::Values(EarlyExit{"emptyList", false, true, "No files added."},
                      EarlyExit{"missingFolder", true, false,
                                "Folder does not exist. Please select another folder."}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// For a one-file list the bar stands at 100 with the file's name, and the pointer is the
// hourglass, for as long as the run lets events through; afterwards the bar is back at 0 and
// "Progress Bar", the pointer back to the default, before "Done." is shown.
TEST_F(ConversionE2E, OneFileShowsFullBarAndBusyPointerDuringTheRun) {
    startRunForm();
    const QString a = makeJpeg("src/a.jpg");
    addEntries({a});
    chooseOutputFolder(out);
    struct Sample {
        int value;
        QString text;
        PointerShape pointer;
        bool overrideBusy;
    };
    std::vector<Sample> samples;
    DuringRun watch([&] {
        if (m_form->isConverting())
            samples.push_back({progressBarOf(*m_form)->value(), progressBarOf(*m_form)->text(),
                               m_form->mousePointer(), overrideCursorIsBusy()});
        return false;
    });
    std::optional<Sample> atDone;
    observedBoxes.onShown = [&] {
        atDone = Sample{progressBarOf(*m_form)->value(), progressBarOf(*m_form)->text(),
                        m_form->mousePointer(), overrideCursorIsBusy()};
    };

    clickStart();

    // Events also run while the converter is written out, before the file's turn begins.
    const auto firstFileSample = std::find_if(samples.begin(), samples.end(), [](const Sample& s) {
        return s.text.startsWith("Processing: ");
    });
    ASSERT_NE(firstFileSample, samples.end());
    for (auto sample = samples.begin(); sample != samples.end(); ++sample) {
        EXPECT_EQ(sample->pointer, PointerShape::Busy);
        EXPECT_TRUE(sample->overrideBusy);
        if (sample < firstFileSample) continue;
        EXPECT_EQ(sample->value, 100);
        EXPECT_EQ(sample->text, QStringLiteral("Processing: a.jpg"));
    }
    EXPECT_EQ(messages(), std::vector<QString>({"Done."}));
    ASSERT_TRUE(atDone);
    EXPECT_EQ(atDone->value, 0);
    EXPECT_EQ(atDone->text, QStringLiteral("Progress Bar"));
    EXPECT_EQ(atDone->pointer, PointerShape::Default);
    EXPECT_FALSE(atDone->overrideBusy);
    EXPECT_EQ(m_form->mousePointer(), PointerShape::Default);
    EXPECT_FALSE(overrideCursorIsBusy());
    EXPECT_TRUE(samePixels(out + "/a.png", a));
}

// A click on the start button while a run works returns at once: no second pass, no message,
// the bar and the pointer as the running pass set them.
// While a run is busy the start button reads "Stop Converting"; a click on it, or Esc, stops
// the run, which then says how far it got, and the button reads as before.
class StopDuringARun : public ConversionE2E, public ::testing::WithParamInterface<const char*> {};

TEST_P(StopDuringARun, StopsTheRunAndRestoresTheButton) {
    const QString pidFile = path("converter.pids");
    ScriptConverter hanging("#!/bin/sh\necho $$ >> '" + pidFile.toUtf8() + "'\nexec sleep 600\n");
    startRunForm(&hanging);
    addEntries({makeJpeg("src/a.jpg"), makeJpeg("src/b.jpg"), makeJpeg("src/c.jpg")});
    chooseOutputFolder(out);
    QString captionDuringRun;
    DuringRun stop([&] {
        if (QFileInfo(pidFile).size() == 0) return false;
        captionDuringRun = startButtonOf(*m_form)->text();
        if (QString(GetParam()) == "Esc")
            QTest::keyClick(m_form.get(), Qt::Key_Escape);
        else
            clickStart();
        return true;
    });
    QElapsedTimer clock;
    clock.start();

    clickStart();

    ASSERT_TRUE(stop.done());
    EXPECT_LT(clock.elapsed(), 10000) << "the run waited for the converter instead of ending it";
    EXPECT_EQ(captionDuringRun, QStringLiteral("Stop Converting"));
    EXPECT_EQ(startButtonOf(*m_form)->text(), QStringLiteral("Start Converting To PNG"));
    EXPECT_EQ(messages(), std::vector<QString>({"Stopped.\n\n0 of 3 files were converted."}));
    EXPECT_FALSE(m_form->isConverting());
    EXPECT_EQ(m_form->mousePointer(), PointerShape::Default);
    for (const QByteArray& line : fileBytes(pidFile).trimmed().split('\n'))
        EXPECT_TRUE(processEnded(line.toLongLong())) << "a converter still runs";
    EXPECT_TRUE(filesIn(out).isEmpty());
    EXPECT_TRUE(filesIn(temp).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(By, StopDuringARun, ::testing::Values("Button", "Esc"));

// The caption changes only while a run is busy: the final message comes with the start button
// reading as before.
TEST_F(ConversionE2E, ButtonReadsStartAgainWhenTheFinalMessageShows) {
    startRunForm();
    addEntries({makeJpeg("src/a.jpg", QSize(20, 20), 10)});
    chooseOutputFolder(out);
    QString captionAtMessage;
    observedBoxes.onShown = [&] { captionAtMessage = startButtonOf(*m_form)->text(); };
    clickStart();
    EXPECT_EQ(messages(), std::vector<QString>({"Done."}));
    EXPECT_EQ(captionAtMessage, QStringLiteral("Start Converting To PNG"));
}

// "Open Folder" beside OK in the final message opens the chosen folder through the window's
// folder opener.
TEST_F(ConversionE2E, OpenFolderInTheFinalMessageOpensTheChosenFolder) {
    startRunForm();
    addEntries({makeJpeg("src/a.jpg", QSize(20, 20), 10)});
    chooseOutputFolder(out);
    boxes.openFolderAnswer = true;
    clickStart();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].offeredFolder);
    EXPECT_EQ(opener.opened, std::vector<QString>({out}));
}

// When no program opens the chosen folder, a warning names it instead of nothing happening.
TEST_F(ConversionE2E, OpenFolderThatNoProgramOpensIsNamed) {
    startRunForm();
    addEntries({makeJpeg("src/a.jpg", QSize(20, 20), 10)});
    chooseOutputFolder(out);
    boxes.openFolderAnswer = true;
    opener.opens = false;
    clickStart();
    QCoreApplication::processEvents();
    EXPECT_EQ(opener.opened, std::vector<QString>({out}));
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].text,
              QStringLiteral("No program could open the folder \"%1\". Open it in your file "
                             "manager.")
                  .arg(out));
    EXPECT_EQ(boxes.shown[1].icon, MessageBoxes::Icon::Warning);
}

// Several converters at once through the window: the same PNGs, under the same names, as one
// at a time, sources of one base name included.
TEST_F(ConversionE2E, SeveralJobsGiveTheFilesOfOneAtATime) {
    startRunForm();
    QStringList sources;
    for (int i = 0; i < 6; ++i)
        sources << makeJpeg(QStringLiteral("d%1/%2.jpg").arg(i).arg(i % 2 ? "odd" : "even"),
                            QSize(30 + i * 7, 20 + i), 20 + i);
    addEntries(sources);
    const auto one = runInto(path("one"), "1");
    const auto several = runInto(path("several"), "3");
    EXPECT_EQ(one.first, QStringList({"even (2).png", "even (3).png", "even.png", "odd (2).png",
                                      "odd (3).png", "odd.png"}));
    EXPECT_EQ(several.first, one.first);
    EXPECT_TRUE(several.second == one.second);
    EXPECT_TRUE(samePixels(path("several/odd (3).png"), sources[5]));
    EXPECT_EQ(messages(), std::vector<QString>({"Done.", "Done."}));
    EXPECT_TRUE(filesIn(temp).isEmpty());
}

// A file that is not a JPEG is named with the converter's reason (not the temporary copy's
// path); the good file beside it is converted.
TEST_F(ConversionE2E, BrokenFileIsNamedInTheSummary) {
    startRunForm();
    const QString broken = path("src/broken.jpg");
    ASSERT_TRUE(writeTextFile(broken, "this is not a picture at all"));
    const QString good = makeJpeg("src/good.jpg");
    addEntries({broken, good});
    chooseOutputFolder(out);

    clickStart();

    const auto shown = messages();
    ASSERT_EQ(shown.size(), 1u);
    const QStringList lines = shown[0].split('\n');
    ASSERT_EQ(lines.size(), 4) << shown[0].toStdString();
    EXPECT_EQ(lines[0], "Done.");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "1 of 2 files could not be converted:");
    EXPECT_TRUE(lines[3].contains(QRegularExpression("^broken\\.jpg: \\S")))
        << lines[3].toStdString();
    EXPECT_FALSE(lines[3].contains("temp.jpg")) << lines[3].toStdString();
    EXPECT_FALSE(lines[3].contains(temp)) << lines[3].toStdString();
    EXPECT_EQ(filesIn(out), QStringList({"good.png"}));
    EXPECT_TRUE(samePixels(out + "/good.png", good));
    EXPECT_TRUE(filesIn(temp).isEmpty());
}

// Removing an entry needs the default pointer, which the add-folder command leaves behind when
// it ends in the middle of a run. The removed last entry lies beyond the shortened list and is
// skipped; it is not a failure, and the run goes on to its end.
TEST_F(ConversionE2E, EntryRemovedDuringTheRunIsSkipped) {
    // One converter at a time: no other file starts, and shows the busy pointer again, while
    // the list is used.
    setJobs("1");
    SlowConverter slow;
    startRunForm(&slow);
    const QString a = makeJpeg("src/a.jpg", QSize(10, 10), 12);
    const QString b = makeJpeg("src/b.jpg", QSize(10, 10), 13);
    const QString c = makeJpeg("src/c.jpg", QSize(10, 10), 14);
    addEntries({a, b, c});
    chooseOutputFolder(out);
    DuringRun removeLast([&] {
        if (progressBarOf(*m_form)->text() != QStringLiteral("Processing: a.jpg")) return false;
        addEmptyFolder();
        EXPECT_EQ(m_form->mousePointer(), PointerShape::Default);
        fileListOf(*m_form)->setCurrentItem(fileListOf(*m_form)->topLevelItem(2));
        QTest::keyClick(fileListOf(*m_form), Qt::Key_Delete);
        EXPECT_EQ(fileListOf(*m_form)->entries(), QStringList({a, b}));
        return true;
    });

    clickStart();

    EXPECT_TRUE(removeLast.done());
    EXPECT_EQ(messages(), std::vector<QString>({"Done."}));
    EXPECT_EQ(filesIn(out), QStringList({"a.png", "b.png"}));
    EXPECT_TRUE(samePixels(out + "/a.png", a));
    EXPECT_TRUE(samePixels(out + "/b.png", b));
    EXPECT_EQ(fileListOf(*m_form)->entries(), QStringList({a, b}));
    EXPECT_EQ(m_form->mousePointer(), PointerShape::Default);
    EXPECT_TRUE(filesIn(temp).isEmpty());
}

// A JPEG whose name takes 251 bytes, so its PNG's name takes 251 as well, four short of the
// file system's limit: converted under that name, one converter at a time or several, and the
// files on their way leave nothing behind.
class LongName : public ConversionE2E, public ::testing::WithParamInterface<const char*> {};

TEST_P(LongName, ConvertsUnderTheNameOfItsSource) {
    startRunForm();
    const QString stem(247, QLatin1Char('x'));
    const QString jpeg = makeJpeg("src/" + stem + ".jpg", QSize(31, 9), 7);
    const QString other = makeJpeg("src/short.jpg", QSize(12, 12), 8);
    ASSERT_EQ(QFile::encodeName(QFileInfo(jpeg).fileName()).size(), 251);
    addEntries({jpeg, other});
    setJobs(GetParam());
    chooseBesideSource();

    clickStart();

    EXPECT_EQ(messages(), std::vector<QString>({"Done."}));
    EXPECT_EQ(filesIn(path("src")),
              QStringList({"short.jpg", "short.png", stem + ".jpg", stem + ".png"}));
    EXPECT_TRUE(samePixels(path("src/" + stem + ".png"), jpeg));
    EXPECT_TRUE(samePixels(path("src/short.png"), other));
    EXPECT_TRUE(filesIn(temp).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Jobs, LongName, ::testing::Values("1", "3"), [](const auto& paramInfo) {
    return std::string("jobs") + paramInfo.param;
});

// A small file system of its own, mounted for as long as the object lives. Mounting needs root;
// elsewhere mounted() is false and reason() says why.
class SmallFileSystem {
  public:
    SmallFileSystem(const QString& path, const char* size) : m_path(QFile::encodeName(path)) {
        QDir().mkpath(path);
        const QByteArray options = QByteArray("mode=0700,size=") + size;
        if (::mount("tmpfs", m_path.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData()) == 0)
            m_mounted = true;
        else
            m_reason = "cannot mount a file system here: " + qt_error_string(errno).toStdString();
    }
    ~SmallFileSystem() {
        if (m_mounted) ::umount2(m_path.constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool mounted() const { return m_mounted; }
    const std::string& reason() const { return m_reason; }

  private:
    QByteArray m_path;
    bool m_mounted = false;
    std::string m_reason;
};

// A picture of this size with the test's noise and its PNG take more than half of a temporary
// folder this small: one converter's files fit, two converters' do not.
const QSize kLargePicture(900, 700);
constexpr const char* kRoomForOneConverter = "3m";

// A temporary folder with room for one converter's files but not for two: several converters
// at once still give exactly the PNGs one at a time gives, and no file fails for it.
TEST_F(ConversionE2E, TemporaryFolderWithRoomForOneConverterGivesTheFilesOfOneAtATime) {
    const QString small = path("small tmp");
    SmallFileSystem room(small, kRoomForOneConverter);
    if (!room.mounted()) GTEST_SKIP() << room.reason();
    qputenv("TEMP", small.toUtf8());
    startRunForm();
    QStringList sources;
    for (int i = 0; i < 4; ++i)
        sources << makeJpeg(QStringLiteral("src/p%1.jpg").arg(i), kLargePicture, 40 + i);
    addEntries(sources);
    const auto one = runInto(path("one"), "1");
    const auto several = runInto(path("several"), "2");
    EXPECT_EQ(messages(), std::vector<QString>({"Done.", "Done."}));
    EXPECT_EQ(one.first, QStringList({"p0.png", "p1.png", "p2.png", "p3.png"}));
    EXPECT_EQ(several.first, one.first);
    EXPECT_TRUE(several.second == one.second);
    EXPECT_TRUE(samePixels(path("several/p3.png"), sources[3]));
    EXPECT_TRUE(filesIn(small).isEmpty());
}

}  // namespace
}  // namespace pelomar::testing
