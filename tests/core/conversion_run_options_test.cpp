// The output options of a run: kept subfolders and dates, the choice for existing PNG files,
// and options changed while a run goes on.
#include "run_test_fixture.h"

namespace pelomar {
namespace {

using pelomar::testing::BytesConverter;
using pelomar::testing::ConversionRunTest;
using pelomar::testing::currentUmask;
using pelomar::testing::FakeMessageBoxes;
using pelomar::testing::fileMode;
using pelomar::testing::kFakeConverter;
using pelomar::testing::ListRunHost;
using pelomar::testing::readFile;
using pelomar::testing::StuckShare;
using pelomar::testing::waitUntil;
using pelomar::testing::writeFile;

class KeptSubfolders : public ConversionRunTest, public ::testing::WithParamInterface<int> {
  protected:
    // A source found in the tree root (relative to the test's folder).
    QString treeSource(const QString& root, const QString& relative,
                       const QByteArray& content = {}) {
        const QString file = path(root + "/" + relative);
        QDir().mkpath(QFileInfo(file).path());
        EXPECT_TRUE(writeFile(file, content.isEmpty() ? relative.toUtf8() : content));
        host.entries << makeFileEntry(QFile::encodeName(file), QFile::encodeName(path(root)));
        return file;
    }
    QStringList tree(const QString& relative) const {
        QStringList files;
        QDirIterator it(path(relative), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) files << QDir(path(relative)).relativeFilePath(it.next());
        files.sort();
        return files;
    }
};

TEST_P(KeptSubfolders, TreeLandsUnderItsOwnNameAndSingleFilesInTheFolder) {
    jobs = GetParam();
    host.keepTree = true;
    const QString top = treeSource("in/photos", "a.jpg");
    const QString deep = treeSource("in/photos", "2024/may/a.jpg");
    treeSource("in/photos", "2024/may/a.jpeg");
    const QString single = source("in/photos/2024/b.jpg");
    treeSource("in/photos", "2024/bad.jpg", "BAD");
    convert();
    EXPECT_EQ(tree("out"), QStringList({"b.png", "photos/2024/may/a (2).png",
                                        "photos/2024/may/a.png", "photos/a.png"}));
    EXPECT_EQ(readFile(path("out/photos/a.png")), resultOf(top));
    EXPECT_EQ(readFile(path("out/photos/2024/may/a.png")), resultOf(deep));
    EXPECT_EQ(readFile(path("out/b.png")), resultOf(single));
    EXPECT_EQ(messages(),
              std::vector<QString>({"Done.\n\n1 of 5 files could not be converted:\n"
                                    "bad.jpg: Not a JPEG file: starts with 0x42 0x41"}));
    EXPECT_TRUE(filesIn("tmp").isEmpty());
}

TEST_P(KeptSubfolders, FolderThatCannotBeMadeFailsItsEntriesOnly) {
    jobs = GetParam();
    host.keepTree = true;
    ASSERT_TRUE(writeFile(path("out/photos"), "a file in the way"));
    treeSource("in/photos", "x/a.jpg");
    const QString single = source("in/c.jpg");
    convert();
    EXPECT_EQ(readFile(path("out/photos")), QByteArray("a file in the way"));
    EXPECT_EQ(readFile(path("out/c.png")), resultOf(single));
    EXPECT_EQ(messages(), std::vector<QString>({"Done.\n\n1 of 2 files could not be converted:\n"
                                                "a.jpg: cannot make the folder " +
                                                path("out/photos") + ": a file is in the way"}));
}

TEST_P(KeptSubfolders, OffOrBesideTheSourceLeavesTheTreeAlone) {
    jobs = GetParam();
    const QString a = treeSource("in/photos", "x/a.jpg");
    convert();
    EXPECT_EQ(tree("out"), QStringList({"a.png"}));
    host.keepTree = true;
    host.toChosenFolder = false;
    host.besideSource = true;
    convert();
    EXPECT_EQ(readFile(path("in/photos/x/a.png")), resultOf(a));
    EXPECT_EQ(tree("out"), QStringList({"a.png"}));
}

INSTANTIATE_TEST_SUITE_P(Jobs, KeptSubfolders, ::testing::Values(1, 3));

// Kept file dates: each result gets its source's modification time, to the nanosecond, also
// when it is copied from a temporary folder on another file system.
struct DatesCase {
    const char* name;
    bool keep;
    bool otherFileSystem;
    int jobs;
};

class KeptDates : public ConversionRunTest, public ::testing::WithParamInterface<DatesCase> {};

timespec modificationTime(const QString& file) {
    struct stat info {};
    ::stat(QFile::encodeName(file).constData(), &info);
    return info.st_mtim;
}

TEST_P(KeptDates, ResultTakesItsSourcesTimeOnlyWhenAsked) {
    const DatesCase& c = GetParam();
    QTemporaryDir otherTemp(QStringLiteral("/dev/shm/pelomar-test-XXXXXX"));
    if (c.otherFileSystem) {
        if (!onAnotherFileSystem(otherTemp)) GTEST_SKIP() << "no second file system at /dev/shm";
        qputenv("TEMP", otherTemp.path().toUtf8());
    }
    jobs = c.jobs;
    host.keepDates = c.keep;
    const std::vector<timespec> times = {{981169445, 123456789}, {1262304000, 0}};
    const QStringList sources = {source("src/a.jpg"), source("src/b.jpg")};
    for (std::size_t i = 0; i < times.size(); ++i) {
        const timespec set[2] = {times[i], times[i]};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(sources[int(i)]).constData(), set, 0), 0);
    }
    const std::time_t before = std::time(nullptr);
    convert();
    ASSERT_EQ(messages(), std::vector<QString>({"Done."}));
    const QStringList results = {path("out/a.png"), path("out/b.png")};
    for (int i = 0; i < results.size(); ++i) {
        const timespec got = modificationTime(results[i]);
        EXPECT_EQ(readFile(results[i]), resultOf(sources[i]));
        if (c.keep) {
            EXPECT_EQ(got.tv_sec, times[std::size_t(i)].tv_sec) << i;
            EXPECT_EQ(got.tv_nsec, times[std::size_t(i)].tv_nsec) << i;
        } else {
            EXPECT_GE(got.tv_sec, before - 1) << i;
        }
    }
}

// A file system that keeps no dates still gets every PNG; the message says whose date is lost.
class RefusedDates : public ConversionRunTest, public ::testing::WithParamInterface<DatesCase> {};

TEST_P(RefusedDates, EveryPngIsPlacedAndTheMessageNamesTheFiles) {
    const DatesCase& c = GetParam();
    QTemporaryDir otherTemp(QStringLiteral("/dev/shm/pelomar-test-XXXXXX"));
    if (c.otherFileSystem) {
        if (!onAnotherFileSystem(otherTemp)) GTEST_SKIP() << "no second file system at /dev/shm";
        qputenv("TEMP", otherTemp.path().toUtf8());
    }
    jobs = c.jobs;
    host.keepDates = true;
    setFileTime = [](int, const timespec&) { return EPERM; };
    const QStringList sources = {source("src/a.jpg"), source("src/b.jpg")};
    convert();
    EXPECT_EQ(messages(), std::vector<QString>({"Done.\n\nConverted, but the file date could not "
                                                "be kept:\na.jpg: " +
                                                qt_error_string(EPERM) +
                                                "\nb.jpg: " + qt_error_string(EPERM)}));
    EXPECT_EQ(readFile(path("out/a.png")), resultOf(sources[0]));
    EXPECT_EQ(readFile(path("out/b.png")), resultOf(sources[1]));
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedDates,
                         ::testing::Values(DatesCase{"oneAtATime", true, false, 1},
                                           DatesCase{"severalAtOnce", true, false, 3},
                                           DatesCase{"acrossFileSystems", true, true, 1}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

INSTANTIATE_TEST_SUITE_P(Cases, KeptDates,
                         ::testing::Values(DatesCase{"kept", true, false, 1},
                                           DatesCase{"keptSeveralAtOnce", true, false, 3},
                                           DatesCase{"keptAcrossFileSystems", true, true, 1},
                                           DatesCase{"untouched", false, false, 1},
                                           DatesCase{"untouchedAcrossFileSystems", false, true, 1}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// A PNG of an earlier run under a result's name: replaced, left alone with its source counted
// as converted, or kept beside a numbered result, as chosen. A listed source and another
// result of the same run are never replaced, whatever the choice.
struct ExistingCase {
    const char* name;
    ExistingPng choice;
    int jobs;
    // What out/ holds afterwards, and whether a.png is still the earlier file.
    QStringList files;
    bool earlierKept;
};

class ExistingPngs : public ConversionRunTest,
                     public ::testing::WithParamInterface<ExistingCase> {};

TEST_P(ExistingPngs, FollowTheChoice) {
    const ExistingCase& c = GetParam();
    jobs = c.jobs;
    host.existing = c.choice;
    ASSERT_TRUE(writeFile(path("out/a.png"), "earlier"));
    const QString a = source("src/a.jpg");
    const QString other = source("other/a.jpg");
    const QString b = source("src/b.jpg");
    convert();
    EXPECT_EQ(filesIn("out"), c.files);
    EXPECT_EQ(readFile(path("out/a.png")) == "earlier", c.earlierKept);
    EXPECT_EQ(readFile(path("out/b.png")), resultOf(b));
    // Each source's result is the one it came to, and no two results meet.
    QStringList results;
    for (const QString& file : c.files)
        if (readFile(path("out/" + file)) != "earlier") results << file;
    EXPECT_EQ(results.size(), c.choice == ExistingPng::Skip ? 2 : 3);
    // Every entry counts as converted: the chosen folder is offered, with no failure.
    ASSERT_EQ(host.boxes.shown.size(), 1u);
    EXPECT_EQ(host.boxes.shown[0].text, "Done.");
    EXPECT_TRUE(host.boxes.shown[0].offeredFolder);
    if (c.choice == ExistingPng::Skip) {
        // a.jpg's result was dropped; the other a.jpg is another source and takes a number.
        EXPECT_EQ(readFile(path("out/a (2).png")), resultOf(other));
    } else if (c.choice == ExistingPng::Number) {
        EXPECT_EQ(readFile(path("out/a (2).png")), resultOf(a));
        EXPECT_EQ(readFile(path("out/a (3).png")), resultOf(other));
    } else {
        EXPECT_EQ(readFile(path("out/a.png")), resultOf(a));
        EXPECT_EQ(readFile(path("out/a (2).png")), resultOf(other));
    }
    EXPECT_TRUE(filesIn("tmp").isEmpty());
}

// Runs again over a folder that gains another photo of the same name: whatever the choice,
// each source ends with exactly one PNG of its own, and with skip none is converted twice.
class ReRuns : public ConversionRunTest, public ::testing::WithParamInterface<ExistingPng> {};

TEST_P(ReRuns, EverySourceKeepsOneResultOfItsOwn) {
    host.existing = GetParam();
    const QString lower = source("src/x.jpg", "lower");
    convert();
    ASSERT_EQ(readFile(path("out/x.png")), resultOf(lower));
    const QString upper = source("src/x.JPG", "upper");
    const QString starts = path("starts");
    qputenv("PELOMAR_TEST_STARTS", QFile::encodeName(starts));
    for (int again = 0; again < 2; ++again) {
        host.boxes.shown.clear();
        convert();
        EXPECT_EQ(messages(), std::vector<QString>({"Done."})) << again;
    }
    qunsetenv("PELOMAR_TEST_STARTS");
    // With skip, the second run converts only the new photo and the third nothing at all.
    if (GetParam() == ExistingPng::Skip) {
        EXPECT_EQ(readFile(starts), QByteArray("1\n"));
    }
    QStringList results = filesIn("out");
    std::map<QByteArray, int> resultsOf;
    for (const QString& file : results) ++resultsOf[readFile(path("out/" + file))];
    if (GetParam() == ExistingPng::Number) {
        // Every run adds one of each: nothing is lost, nothing replaced.
        EXPECT_EQ(resultsOf[resultOf(lower)], 3);
        EXPECT_EQ(resultsOf[resultOf(upper)], 2);
        return;
    }
    EXPECT_EQ(results.size(), 2) << results.join(", ").toStdString();
    EXPECT_EQ(resultsOf[resultOf(lower)], 1);
    EXPECT_EQ(resultsOf[resultOf(upper)], 1);
    EXPECT_EQ(readFile(path("out/x.png")), resultOf(lower)) << "another photo took x.png";
}

INSTANTIATE_TEST_SUITE_P(Choices, ReRuns,
                         ::testing::Values(ExistingPng::Replace, ExistingPng::Skip,
                                           ExistingPng::Number),
                         [](const auto& paramInfo) {
                             return std::string(settingTextOf(paramInfo.param).toLatin1());
                         });

INSTANTIATE_TEST_SUITE_P(
    Choices, ExistingPngs,
    ::testing::Values(
        ExistingCase{"replace", ExistingPng::Replace, 1, {"a (2).png", "a.png", "b.png"}, false},
        ExistingCase{"skip", ExistingPng::Skip, 1, {"a (2).png", "a.png", "b.png"}, true},
        ExistingCase{
            "number", ExistingPng::Number, 1, {"a (2).png", "a (3).png", "a.png", "b.png"}, true},
        ExistingCase{
            "skipSeveralAtOnce", ExistingPng::Skip, 3, {"a (2).png", "a.png", "b.png"}, true},
        ExistingCase{"numberSeveralAtOnce",
                     ExistingPng::Number,
                     3,
                     {"a (2).png", "a (3).png", "a.png", "b.png"},
                     true}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// A name's control characters are shown escaped wherever the run shows the name, so a name
// that holds a line break cannot print a line that reads like another file's.

TEST_F(ConversionRunTest, NameWithALineBreakIsShownEscaped) {
    const QString odd = path("src/x.jpg: converted\nb.jpg");
    ASSERT_TRUE(writeFile(odd, "BAD"));
    host.entries << makeFileEntry(QFile::encodeName(odd));
    convert();
    EXPECT_NE(std::find(host.bar.texts.begin(), host.bar.texts.end(),
                        "Processing: x.jpg: converted\\nb.jpg"),
              host.bar.texts.end());
    EXPECT_EQ(messages(),
              std::vector<QString>({"Done.\n\n1 of 1 files could not be converted:\n"
                                    "x.jpg: converted\\nb.jpg: Not a JPEG file: starts with 0x42 "
                                    "0x41"}));
}

// A JPEG whose data ended early: its PNG is placed as usual, yet the entry is listed with the
// failures under the converter's own count of rows, and the other files fare as ever; one
// converter at a time or several files to one converter.
class DataEndedEarly : public ConversionRunTest, public ::testing::WithParamInterface<int> {};

TEST_P(DataEndedEarly, PngIsPlacedButTheFileIsNotCountedAsConverted) {
    jobs = GetParam();
    const QString cut = source("src/cut.jpg", "SHORT");
    const QString good = source("src/good.jpg");
    source("src/bad.jpg", "BAD");
    const QString alone = source("src/alone.jpg", "SHORT");
    convert();
    EXPECT_EQ(filesIn("out"), QStringList({"alone.png", "cut.png", "good.png"}));
    EXPECT_EQ(readFile(path("out/cut.png")), resultOf(cut));
    EXPECT_EQ(readFile(path("out/good.png")), resultOf(good));
    EXPECT_EQ(readFile(path("out/alone.png")), resultOf(alone));
    EXPECT_EQ(messages(),
              std::vector<QString>({"Done.\n\n3 of 4 files could not be converted:\n"
                                    "cut.jpg: data ended early: 5 of 16 rows decoded\n"
                                    "bad.jpg: Not a JPEG file: starts with 0x42 0x41\n"
                                    "alone.jpg: data ended early: 5 of 16 rows decoded"}));
    EXPECT_TRUE(filesIn("tmp").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Jobs, DataEndedEarly, ::testing::Values(1, 3));

class OptionsChangedDuringARun : public KeptSubfolders {};

TEST_P(OptionsChangedDuringARun, EveryResultFollowsTheOptionsOfTheStart) {
    jobs = GetParam();
    host.keepTree = true;
    host.keepDates = true;
    QDir().mkpath(path("ou"));
    const QStringList sources = {treeSource("in/photos", "2024/a.jpg"), source("in/b.jpg"),
                                 treeSource("in/photos", "c.jpg")};
    const timespec kept{981169445, 123456789};
    for (const QString& file : sources) {
        const timespec set[2] = {kept, kept};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), set, 0), 0);
    }
    bool changed = false;
    onEvents = [&] {
        if (changed || host.bar.texts.empty()) return;
        changed = true;
        host.folder = path("ou");
        host.toChosenFolder = false;
        host.besideSource = true;
        host.keepTree = false;
        host.keepDates = false;
    };
    convert();
    ASSERT_TRUE(changed);
    EXPECT_EQ(messages(), std::vector<QString>({"Done."}));
    EXPECT_EQ(tree("out"), QStringList({"b.png", "photos/2024/a.png", "photos/c.png"}));
    EXPECT_EQ(tree("ou"), QStringList());
    EXPECT_EQ(tree("in"), QStringList({"b.jpg", "photos/2024/a.jpg", "photos/c.jpg"}));
    const QStringList results = {path("out/photos/2024/a.png"), path("out/b.png"),
                                 path("out/photos/c.png")};
    for (int i = 0; i < results.size(); ++i) {
        EXPECT_EQ(readFile(results[i]), resultOf(sources[i])) << i;
        EXPECT_EQ(modificationTime(results[i]).tv_sec, kept.tv_sec) << i;
        EXPECT_EQ(modificationTime(results[i]).tv_nsec, kept.tv_nsec) << i;
    }

    // The next run takes the options as they are now: beside each source, without dates.
    host.entries.clear();
    host.entries << sources[1];
    convert();
    EXPECT_EQ(readFile(path("in/b.png")), resultOf(sources[1]));
    EXPECT_NE(modificationTime(path("in/b.png")).tv_sec, kept.tv_sec);
}

INSTANTIATE_TEST_SUITE_P(Jobs, OptionsChangedDuringARun, ::testing::Values(1, 3));

}  // namespace
}  // namespace pelomar
