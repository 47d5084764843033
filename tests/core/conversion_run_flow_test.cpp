// The run from its start to its message: where results land, what fails and why, stops, a closing
// window, and file systems that stop answering.
#include "run_test_fixture.h"

#include <QScopeGuard>
#include <QTranslator>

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

class ChosenFolder : public ConversionRunTest, public ::testing::WithParamInterface<QString> {};

TEST_P(ChosenFolder, ResultsLandInTheChosenFolder) {
    host.folder = path("out") + GetParam();
    const QString a = source("src/a.jpg");
    const QString b = source("src/b.jpeg");
    convert();

    EXPECT_EQ(filesIn("out"), QStringList({"a.png", "b.png"}));
    EXPECT_EQ(readFile(path("out/a.png")), resultOf(a));
    EXPECT_EQ(readFile(path("out/b.png")), resultOf(b));
    EXPECT_EQ(filesIn("src"), QStringList({"a.jpg", "b.jpeg"}));
    // The converter keeps its result private; the user's copy is an ordinary new file.
    EXPECT_EQ(fileMode(path("out/a.png")), 0666u & ~currentUmask());
    ASSERT_EQ(host.boxes.shown.size(), 1u);
    EXPECT_EQ(host.boxes.shown[0].text, QStringLiteral("Done."));
    EXPECT_EQ(host.boxes.shown[0].title, QString());
    EXPECT_EQ(host.boxes.shown[0].icon, MessageBoxes::Icon::None);
    // Busy from the start and for each file, the default pointer at the end.
    EXPECT_EQ(host.pointer, std::vector<bool>({true, true, true, false}));
    EXPECT_EQ(host.bar.values, std::vector<double>({50.0, 100.0, 0.0}));
    EXPECT_EQ(host.bar.texts.front(), QStringLiteral("Processing: a.jpg"));
    EXPECT_NE(std::find(host.bar.texts.begin(), host.bar.texts.end(), "Processing: b.jpeg"),
              host.bar.texts.end());
    EXPECT_EQ(host.bar.texts.back(), QStringLiteral("Progress Bar"));
    EXPECT_TRUE(filesIn("tmp").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(TrailingSeparator, ChosenFolder,
                         ::testing::Values(QString(), QStringLiteral("/")),
                         [](const auto& paramInfo) {
                             return paramInfo.param.isEmpty() ? "without" : "with";
                         });

TEST_F(ConversionRunTest, SaveBesideSourcePutsEachResultBesideItsSource) {
    host.toChosenFolder = false;
    host.besideSource = true;
    host.folder = path("no such folder");  // not looked at when saving beside the source
    const QString a = source("one/a.jpg");
    const QString b = source("two/b.jpg");
    convert();
    EXPECT_EQ(readFile(path("one/a.png")), resultOf(a));
    EXPECT_EQ(readFile(path("two/b.png")), resultOf(b));
    EXPECT_TRUE(filesIn("out").isEmpty());
    EXPECT_EQ(messages(), std::vector<QString>({"Done."}));
}

// Stored settings can leave both options clear: no result has a place to go, so nothing is
// started and one plain message says what to choose.
TEST_F(ConversionRunTest, NeitherOptionConvertsNothingAndSaysSo) {
    host.toChosenFolder = false;
    source("src/a.jpg");
    source("src/b.jpg");
    convert();
    EXPECT_EQ(messages(), std::vector<QString>({"Choose where the PNG files go: into a folder or "
                                                "beside each source."}));
    EXPECT_EQ(host.boxes.shown.at(0).icon, MessageBoxes::Icon::None);
    EXPECT_TRUE(host.pointer.empty());
    EXPECT_TRUE(host.bar.values.empty());
    EXPECT_TRUE(host.bar.texts.empty());
    EXPECT_TRUE(filesIn("out").isEmpty());
    EXPECT_EQ(filesIn("src"), QStringList({"a.jpg", "b.jpg"}));
    EXPECT_TRUE(filesIn("tmp").isEmpty());
}

struct SelfDestination {
    const char* name;
    bool besideSource;
    // The chosen folder, relative to the test's folder.
    const char* folder;
};

void PrintTo(const SelfDestination& row, std::ostream* os) {
    *os << row.name;
}

class SourceNamedLikeItsResult : public ConversionRunTest,
                                 public ::testing::WithParamInterface<SelfDestination> {};

// A JPEG named holiday.png (a dropped folder lists every file) whose result would take its own
// name: the source is left as it was and named, and the next file is converted.
TEST_P(SourceNamedLikeItsResult, SourceIsLeftAndNamed) {
    ASSERT_TRUE(QFile::link(path("src"), path("link to src")));
    host.toChosenFolder = !GetParam().besideSource;
    host.besideSource = GetParam().besideSource;
    if (!GetParam().besideSource) host.folder = path(GetParam().folder);
    const QByteArray photo = "a JPEG under a PNG name";
    const QString holiday = source("src/holiday.png", photo);
    const QString next = source("src/next.jpg");
    convert();
    EXPECT_EQ(readFile(holiday), photo);
    EXPECT_EQ(readFile(path("src/next.png")), resultOf(next));
    EXPECT_EQ(filesIn("src"), QStringList({"holiday.png", "next.jpg", "next.png"}));
    EXPECT_EQ(messages(), std::vector<QString>({"Done.\n\n1 of 2 files could not be converted:\n"
                                                "holiday.png: destination is the source file"}));
    EXPECT_TRUE(filesIn("tmp").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Destinations, SourceNamedLikeItsResult,
                         ::testing::Values(SelfDestination{"besideItsSource", true, ""},
                                           SelfDestination{"intoItsOwnFolder", false, "src"},
                                           SelfDestination{"throughALinkToItsFolder", false,
                                                           "link to src"}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// Lowers this process's file-size limit (ulimit -f) for as long as it lives.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_saved); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit m_saved{};
};

// A photo larger than the file-size limit cannot be copied whole into the run's folder. The cut
// copy must not be converted as a damaged picture and pass for a result: the file is named with
// the reason, nothing reaches its destination, and the next file is converted.
TEST_F(ConversionRunTest, SourceCopyCutShortByTheFileSizeLimitIsNamed) {
    source("src/big.jpg", QByteArray(1 << 20, 'j'));
    const QString small = source("src/small.jpg");
    {
        FileSizeLimit limit(256 * 1024);
        convert();
    }
    EXPECT_EQ(messages(),
              std::vector<QString>({"Done.\n\n1 of 2 files could not be converted:\n"
                                    "big.jpg: source file could not be copied: File too large"}));
    EXPECT_EQ(filesIn("out"), QStringList({"small.png"}));
    EXPECT_EQ(readFile(path("out/small.png")), resultOf(small));
    EXPECT_TRUE(filesIn("tmp").isEmpty());
}

// What the real converter says about a JPEG with a malformed EXIF block and a quantization
// table that is never defined: a warning about the first, then the failure. The summary names
// the failure.
QByteArray markerSegment(char marker, const QByteArray& payload) {
    const qsizetype length = payload.size() + 2;
    return QByteArray("\xff", 1) + marker + char(length >> 8) + char(length & 0xff) + payload;
}

QByteArray jpegWithBadExifAndUndefinedTable() {
    // Little-endian TIFF whose first folder claims 64 entries and holds one.
    const QByteArray exif = QByteArray("Exif\0\0II\x2a\0\x08\0\0\0", 14) + QByteArray("\x40\0", 2) +
                            QByteArray("\x12\x01\x03\0\x01\0\0\0\x06\0\0\0", 12) +
                            QByteArray(4, '\0');
    const QByteArray table0 = QByteArray(1, '\0') + QByteArray(64, '\x01');
    // One 8 x 8 gray component that asks for table 1.
    const QByteArray frame("\x08\0\x08\0\x08\x01\x01\x11\x01", 9);
    const QByteArray scan("\x01\x01\0\0\x3f\0", 6);
    return QByteArray("\xff\xd8", 2) + markerSegment('\xe1', exif) + markerSegment('\xdb', table0) +
           markerSegment('\xc0', frame) + markerSegment('\xda', scan) + QByteArray(16, '\0') +
           QByteArray("\xff\xd9", 2);
}

TEST_F(ConversionRunTest, RealConverterIsSummarisedByItsFailureNotItsWarning) {
    ResourceConverterSource real;
    converterSource = &real;
    source("src/broken.jpg", jpegWithBadExifAndUndefinedTable());
    convert();
    EXPECT_EQ(messages(),
              std::vector<QString>(
                  {"Done.\n\n1 of 1 files could not be converted:\n"
                   "broken.jpg: damaged JPEG data: quantization table 0x01 was not defined"}));
    EXPECT_TRUE(filesIn("out").isEmpty());
}

// The run asks the real converter for its reason codes, so that its reason reaches the user
// in the user's language, with the JPEG library's own detail after it.
TEST_F(ConversionRunTest, RealConvertersReasonIsInTheUsersLanguage) {
    QTranslator german;
    ASSERT_TRUE(
        german.load(QStringLiteral("pelomar_de"), QStringLiteral(PELOMAR_TRANSLATIONS_FOLDER)));
    ASSERT_TRUE(QCoreApplication::installTranslator(&german));
    ResourceConverterSource real;
    converterSource = &real;
    source("src/broken.jpg", jpegWithBadExifAndUndefinedTable());
    convert();
    QCoreApplication::removeTranslator(&german);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_TRUE(messages()[0].endsWith(QString::fromUtf8(
        "\nbroken.jpg: beschädigte JPEG-Daten: quantization table 0x01 was not defined")))
        << messages()[0].toStdString();
}

TEST_F(ConversionRunTest, ResultTakesTheBaseNameBeforeTheLastDot) {
    source("src/holiday.photo.jpg");
    source("src/photo");
    source("src/.jpg");
    convert();
    EXPECT_EQ(filesIn("out"), QStringList({".jpg.png", "holiday.photo.png", "photo.png"}));
    EXPECT_EQ(messages(), std::vector<QString>({"Done."}));
}

TEST_F(ConversionRunTest, SameBaseNameFromOtherSourcesGetsNumbered) {
    // Left from an earlier run: replaced like any existing file.
    ASSERT_TRUE(writeFile(path("out/a (2).png"), "old"));
    const QString first = source("d1/a.jpg");
    const QString second = source("d2/a.jpg");
    const QString third = source("d3/a.jpeg");
    convert();
    EXPECT_EQ(filesIn("out"), QStringList({"a (2).png", "a (3).png", "a.png"}));
    EXPECT_EQ(readFile(path("out/a.png")), resultOf(first));
    EXPECT_EQ(readFile(path("out/a (2).png")), resultOf(second));
    EXPECT_EQ(readFile(path("out/a (3).png")), resultOf(third));
}

TEST_F(ConversionRunTest, SameSourceTwiceConvertsTwiceIntoOneDestination) {
    const QString a = source("src/a.jpg");
    host.entries << a;
    int conversions = 0;
    onEvents = [&] {
        if (!host.bar.texts.empty() && host.bar.texts.back() == "Processing: a.jpg") ++conversions;
    };
    convert();
    EXPECT_EQ(filesIn("out"), QStringList({"a.png"}));
    EXPECT_EQ(readFile(path("out/a.png")), resultOf(a));
    EXPECT_GE(conversions, 2);
    EXPECT_EQ(messages(), std::vector<QString>({"Done."}));
}

TEST_F(ConversionRunTest, EmptyListOnlySaysSo) {
    convert();
    EXPECT_EQ(messages(), std::vector<QString>({"No files added."}));
    EXPECT_TRUE(host.pointer.empty());
    EXPECT_TRUE(host.bar.texts.empty());
    EXPECT_TRUE(host.bar.values.empty());
    EXPECT_TRUE(filesIn("tmp").isEmpty());
}

TEST_F(ConversionRunTest, MissingOutputFolderStopsTheRunBeforeItStarts) {
    host.folder = path("gone");
    source("src/a.jpg");
    convert();
    EXPECT_EQ(messages(),
              std::vector<QString>({"Folder does not exist. Please select another folder."}));
    // Busy at most while the folder was looked at, and no longer once that is said.
    EXPECT_TRUE(host.pointer.empty() || !host.pointer.back());
    EXPECT_TRUE(host.bar.values.empty());
    EXPECT_EQ(filesIn("src"), QStringList({"a.jpg"}));
    EXPECT_TRUE(filesIn("tmp").isEmpty());
}

TEST_F(ConversionRunTest, ReadOnlyDestinationIsLeftAndNamed) {
    ASSERT_TRUE(writeFile(path("out/a.png"), "kept"));
    QFile::setPermissions(path("out/a.png"), QFile::ReadOwner);
    source("src/a.jpg");
    convert();
    EXPECT_EQ(readFile(path("out/a.png")), QByteArray("kept"));
    EXPECT_EQ(messages(), std::vector<QString>({"Done.\n\n1 of 1 files could not be converted:\n"
                                                "a.jpg: destination is read-only"}));
}

struct ConverterFault {
    const char* name;
    QByteArray content;
    QString reason;
};

void PrintTo(const ConverterFault& fault, std::ostream* os) {
    *os << fault.name;
}

class ConverterFaults : public ConversionRunTest,
                        public ::testing::WithParamInterface<ConverterFault> {};

TEST_P(ConverterFaults, EntryFailsAndTheNextOneGoesOn) {
    source("src/bad.jpg", GetParam().content);
    const QString good = source("src/good.jpg");
    convert();
    EXPECT_EQ(filesIn("out"), QStringList({"good.png"}));
    EXPECT_EQ(readFile(path("out/good.png")), resultOf(good));
    EXPECT_EQ(messages(), std::vector<QString>({"Done.\n\n1 of 2 files could not be converted:\n"
                                                "bad.jpg: " +
                                                GetParam().reason}));
    EXPECT_TRUE(filesIn("tmp").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ConverterFaults,
    ::testing::Values(ConverterFault{"crash", "CRASH", "converter crashed"},
                      // The converter names our temporary copy; the user sees only the reason.
                      ConverterFault{"reason", "BAD", "Not a JPEG file: starts with 0x42 0x41"},
                      ConverterFault{"silent", "SILENT", "converter failed with exit code 2"},
                      // A warning before the failure is not the reason.
                      ConverterFault{"warningBeforeReason", "WARNED",
                                     "damaged JPEG data: quantization table 0x01 was not defined"},
                      ConverterFault{"warningsOnly", "WARNONLY",
                                     "converter failed with exit code 1"},
                      ConverterFault{"noResult", "NOTHING", "converter wrote no result"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(ConversionRunTest, MissingSourcesAreNamedUpToTenThenCounted) {
    for (int i = 1; i <= 12; ++i) host.entries << path(QStringLiteral("src/gone%1.jpg").arg(i));
    const QString good = source("src/good.jpg");
    convert();
    EXPECT_EQ(filesIn("out"), QStringList({"good.png"}));
    QString expected = "Done.\n\n12 of 13 files could not be converted:";
    for (int i = 1; i <= 10; ++i)
        expected += QStringLiteral("\ngone%1.jpg: source file missing").arg(i);
    expected += "\nand 2 more";
    EXPECT_EQ(messages(), std::vector<QString>({expected}));
}

TEST_F(ConversionRunTest, ConverterThatCannotBeWrittenIsReportedAndEveryEntryNamed) {
    qputenv("TEMP", path("no temp here").toUtf8());
    source("src/a.jpg");
    source("src/b.jpg");
    convert();
    const auto shown = messages();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(host.boxes.shown[0].title, QStringLiteral("Application Error"));
    EXPECT_TRUE(shown[0].contains("in Tessaline2021/08/31.Form1.PushButton2_Click at line 114\r\r"))
        << shown[0].toStdString();
    EXPECT_EQ(shown[1],
              "Done.\n\n2 of 2 files could not be converted:\n"
              "a.jpg: converter could not be written\n"
              "b.jpg: converter could not be written");
    EXPECT_TRUE(filesIn("out").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path("no temp here")));
}

TEST_F(ConversionRunTest, MissingConverterResourceIsReportedAtItsStep) {
    converter.bytes.clear();
    source("src/a.jpg");
    convert();
    const auto shown = messages();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0].contains("PushButton2_Click at line 112\r\r")) << shown[0].toStdString();
    EXPECT_EQ(shown[1],
              "Done.\n\n1 of 1 files could not be converted:\n"
              "a.jpg: converter could not be written");
    EXPECT_TRUE(filesIn("tmp").isEmpty());
}

TEST_F(ConversionRunTest, SecondClickDuringARunIsTurnedAway) {
    const QString a = source("src/a.jpg");
    const QString b = source("src/b.jpg");
    int clicks = 0;
    onEvents = [&] {
        if (clicks < 3) {
            ++clicks;
            run->start();
            EXPECT_TRUE(run->isConverting());
        }
    };
    convert();
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(messages(), std::vector<QString>({"Done."}));
    EXPECT_EQ(readFile(path("out/a.png")), resultOf(a));
    EXPECT_EQ(readFile(path("out/b.png")), resultOf(b));
    // One pass over the list.
    EXPECT_EQ(host.bar.values, std::vector<double>({50.0, 100.0, 0.0}));
}

TEST_F(ConversionRunTest, EntriesRemovedDuringTheRunAreSkipped) {
    source("src/a.jpg");
    source("src/b.jpg");
    source("src/c.jpg");
    onEvents = [&] {
        if (host.entries.size() == 3) host.entries.removeLast();
    };
    convert();
    EXPECT_EQ(filesIn("out"), QStringList({"a.png", "b.png"}));
    EXPECT_EQ(messages(), std::vector<QString>({"Done."}));
}

TEST_F(ConversionRunTest, EntriesAddedDuringTheRunWaitForTheNextRun) {
    source("src/a.jpg");
    const QString late = path("src/late.jpg");
    ASSERT_TRUE(writeFile(late, "late"));
    onEvents = [&] {
        if (host.entries.size() == 1) host.entries << late;
    };
    convert();
    EXPECT_EQ(filesIn("out"), QStringList({"a.png"}));
    EXPECT_EQ(host.bar.values, std::vector<double>({100.0, 0.0}));
    EXPECT_EQ(messages(), std::vector<QString>({"Done."}));
}

TEST_F(ConversionRunTest, OutputFolderRemovedDuringTheRunIsNamed) {
    source("src/a.jpg");
    source("src/b.jpg");
    onEvents = [&] {
        if (!host.bar.texts.empty() && host.bar.texts.back() == "Processing: b.jpg")
            QDir(path("out")).removeRecursively();
    };
    convert();
    EXPECT_FALSE(QFileInfo::exists(path("out")));
    EXPECT_EQ(messages(), std::vector<QString>({"Done.\n\n1 of 2 files could not be converted:\n"
                                                "b.jpg: output folder missing"}));
    EXPECT_TRUE(filesIn("tmp").isEmpty());
}

TEST_F(ConversionRunTest, ResultIsCopiedWhenTempIsOnAnotherFileSystem) {
    QTemporaryDir otherTemp(QStringLiteral("/dev/shm/pelomar-test-XXXXXX"));
    if (!onAnotherFileSystem(otherTemp)) GTEST_SKIP() << "no second file system at /dev/shm";
    qputenv("TEMP", otherTemp.path().toUtf8());
    ASSERT_TRUE(writeFile(path("out/a.png"), "older"));
    const QString a = source("src/a.jpg");
    convert();
    EXPECT_EQ(readFile(path("out/a.png")), resultOf(a));
    EXPECT_EQ(fileMode(path("out/a.png")), 0666u & ~currentUmask());
    EXPECT_EQ(filesIn("out"), QStringList({"a.png"}));
    EXPECT_TRUE(QDir(otherTemp.path()).isEmpty());
    EXPECT_EQ(messages(), std::vector<QString>({"Done."}));
}

struct SlowCopy {
    const char* name;
    // Closing while the result is copied to another file system, else while the source is
    // copied into the run's folder.
    bool whilePublishing;
};

void PrintTo(const SlowCopy& row, std::ostream* os) {
    *os << row.name;
}

class ClosingDuringASlowCopy : public ConversionRunTest,
                               public ::testing::WithParamInterface<SlowCopy> {
  protected:
    static bool holdsPartFile(const QString& folder) {
        QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System,
                           QDirIterator::Subdirectories);
        while (files.hasNext())
            if (files.next().endsWith(QStringLiteral(".part"))) return true;
        return false;
    }
};

// A medium that delivers a chunk every 30 ms. The window's events run while the copy works, so
// it can be closed then; the moment requestStop() returns (the program may end right there)
// nothing half-written is left under any name, the user's older file keeps its bytes and the
// run's folder is gone.
TEST_P(ClosingDuringASlowCopy, LeavesNothingHalfWritten) {
    QTemporaryDir otherTemp(QStringLiteral("/dev/shm/pelomar-test-XXXXXX"));
    if (GetParam().whilePublishing) {
        if (!onAnotherFileSystem(otherTemp)) GTEST_SKIP() << "no second file system at /dev/shm";
        qputenv("TEMP", otherTemp.path().toUtf8());
    }
    const QString runRoot = qEnvironmentVariable("TEMP");
    ASSERT_TRUE(writeFile(path("out/big.png"), "older"));
    source("src/big.jpg", QByteArray(4 << 20, 'j'));
    afterCopyChunk = [] { QThread::msleep(30); };
    const QString watched = GetParam().whilePublishing ? path("out") : runRoot;
    bool stopped = false;
    QStringList outAtStop, tempAtStop;
    onEvents = [&] {
        if (stopped || !holdsPartFile(watched)) return;
        stopped = true;
        run->requestStop();
        outAtStop = filesIn("out");
        tempAtStop =
            QDir(runRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    };

    convert();

    ASSERT_TRUE(stopped) << "no events ran while a part file was being written";
    EXPECT_EQ(outAtStop, QStringList({"big.png"}));
    EXPECT_TRUE(tempAtStop.isEmpty()) << tempAtStop.join(", ").toStdString();
    EXPECT_EQ(readFile(path("out/big.png")), QByteArray("older"));
    EXPECT_EQ(filesIn("out"), QStringList({"big.png"}));
    EXPECT_TRUE(QDir(runRoot).isEmpty());
    EXPECT_TRUE(messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Copies, ClosingDuringASlowCopy,
                         ::testing::Values(SlowCopy{"sourceIntoTheRunFolder", false},
                                           SlowCopy{"resultAcrossFileSystems", true}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(ConversionRunTest, ClosingTheWindowStopsTheConverterAndLeavesNothing) {
    source("src/slow.jpg", "HANG");
    source("src/next.jpg");
    QList<qint64> pids;
    onEvents = [&] {
        if (pids.isEmpty() && aConverterHangs()) {
            pids = hangingConverters();
            run->requestStop();
            // Everything of the run is gone before the window goes on closing.
            EXPECT_TRUE(filesIn("tmp").isEmpty());
        }
    };
    QElapsedTimer timer;
    timer.start();
    convert();
    EXPECT_LT(timer.elapsed(), 20000) << "the converter was waited for, not stopped";
    ASSERT_EQ(pids.size(), 1);
    expectEnded(pids);
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(filesIn("out").isEmpty());
    EXPECT_TRUE(filesIn("tmp").isEmpty());
}

TEST_F(ConversionRunTest, WorksInAPrivateFolderAndNeverRunsWhatLiesInTemp) {
    const QString marker = path("foreign converter ran");
    const QByteArray foreign = "#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n";
    const QString lying = m_temp + "/" + converterFileName();
    ASSERT_TRUE(writeFile(lying, foreign));
    QFile::setPermissions(lying, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString a = source("src/a.jpg");

    QStringList seen;
    onEvents = [&] {
        for (const QFileInfo& info :
             QDir(m_temp).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            struct stat status {};
            ASSERT_EQ(::stat(QFile::encodeName(info.filePath()).constData(), &status), 0);
            EXPECT_EQ(status.st_mode & 0777, 0700u);
            EXPECT_TRUE(info.fileName().startsWith("pelomar-run-"));
            if (!seen.contains(info.fileName())) seen << info.fileName();
        }
    };
    convert();
    EXPECT_EQ(seen.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_EQ(readFile(path("out/a.png")), resultOf(a));
    EXPECT_EQ(filesIn("tmp"), QStringList({converterFileName()}));
    EXPECT_EQ(readFile(lying), foreign);
}

class RefusingStarter : public ProcessStarter {
  public:
    std::unique_ptr<RunningProcess> start(const CommandLine&, int* errorNumber) override {
        *errorNumber = EACCES;
        return nullptr;
    }
};

TEST_F(ConversionRunTest, ConverterThatCannotStartIsNamedWithTheCause) {
    source("src/a.jpg");
    RefusingStarter starter;
    RunEnvironment env;
    env.converter = &converter;
    env.starter = &starter;
    run.emplace(host, env);
    startAndFinish();
    EXPECT_EQ(messages(), std::vector<QString>({"Done.\n\n1 of 1 files could not be converted:\n"
                                                "a.jpg: converter could not be started: "
                                                "Permission denied"}));
    EXPECT_TRUE(filesIn("tmp").isEmpty());
}

TEST_F(ConversionRunTest, RunFolderIsHeldForItsRunAndSurvivesACleanUpMeanwhile) {
    const QString a = source("src/a.jpg");
    QStringList held;
    onEvents = [&] {
        removeAbandonedRunFolders(m_temp);
        for (const QString& name : filesIn("tmp")) {
            const int lock = ::open(QFile::encodeName(m_temp + "/" + name + "/lock").constData(),
                                    O_RDONLY | O_CLOEXEC);
            // The run may have ended and removed its folder since it was listed.
            if (lock < 0 && errno == ENOENT) continue;
            ASSERT_GE(lock, 0) << name.toStdString();
            if (::flock(lock, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) held << name;
            ::close(lock);
        }
    };
    convert();
    EXPECT_FALSE(held.isEmpty());
    EXPECT_EQ(readFile(path("out/a.png")), resultOf(a));
    EXPECT_EQ(messages(), std::vector<QString>({"Done."}));
    EXPECT_TRUE(filesIn("tmp").isEmpty());
}

// Every converter, one at a time or several at once, is asked to keep its large buffers in
// huge pages, on top of whatever C library settings the user chose.
TEST_F(ConversionRunTest, ConvertersAskForHugePagesAndKeepTheUsersSettings) {
    struct Case {
        std::optional<QByteArray> chosen;
        QByteArray given;
    };
    const Case cases[] = {
        {std::nullopt, "glibc.malloc.hugetlb=1"},
        {QByteArray("glibc.malloc.check=0"), "glibc.malloc.check=0:glibc.malloc.hugetlb=1"},
        {QByteArray("glibc.malloc.hugetlb=0"), "glibc.malloc.hugetlb=0"},
    };
    const QByteArray saved = qgetenv("GLIBC_TUNABLES");
    const bool wasSet = qEnvironmentVariableIsSet("GLIBC_TUNABLES");
    const QString log = path("tunables.log");
    qputenv("PELOMAR_TEST_TUNABLES", log.toUtf8());
    source("src/a.jpg");
    source("src/b.jpg");
    for (const int jobCount : {1, 2}) {
        for (const Case& c : cases) {
            if (c.chosen)
                qputenv("GLIBC_TUNABLES", *c.chosen);
            else
                qunsetenv("GLIBC_TUNABLES");
            QFile::remove(log);
            jobs = jobCount;
            convert();
            for (const QByteArray& line : readFile(log).trimmed().split('\n'))
                EXPECT_EQ(line, c.given) << jobCount << " jobs";
        }
    }
    if (wasSet)
        qputenv("GLIBC_TUNABLES", saved);
    else
        qunsetenv("GLIBC_TUNABLES");
}

struct StopCase {
    const char* name;
    int hangingEntry;  // 0-based among three
    int jobs;
};

class StopButton : public ConversionRunTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopButton, EndsTheConvertersAndKeepsWhatIsInPlace) {
    const QStringList names = {"a.jpg", "b.jpg", "c.jpg"};
    for (int i = 0; i < names.size(); ++i)
        source("src/" + names[i], i == GetParam().hangingEntry ? QByteArray("HANG") : QByteArray());
    jobs = GetParam().jobs;
    QList<qint64> pids;
    bool stopped = false;
    onEvents = [&] {
        if (stopped || !aConverterHangs()) return;
        // Every file before the hanging one is in place by now in a run one at a time; with
        // several at once, wait for them (a result waiting for its turn is a hidden part file).
        if (QDir(path("out")).entryList(QDir::Files).size() < GetParam().hangingEntry) return;
        pids = hangingConverters();
        stopped = true;
        run->stop();
        run->stop();  // a second press changes nothing
    };
    host.boxes.shown.clear();
    QElapsedTimer timer;
    timer.start();
    convert();
    EXPECT_LT(timer.elapsed(), 20000) << "the converter was waited for, not stopped";
    ASSERT_TRUE(stopped);
    expectEnded(pids);
    const int converted = GetParam().hangingEntry;
    EXPECT_EQ(messages(), std::vector<QString>({QStringLiteral("Stopped.\n\n%1 of 3 files were "
                                                               "converted.")
                                                    .arg(converted)}));
    QStringList expected;
    for (int i = 0; i < converted; ++i) expected << QString(names[i]).replace(".jpg", ".png");
    EXPECT_EQ(filesIn("out"), expected);
    EXPECT_TRUE(filesIn("tmp").isEmpty());
    EXPECT_EQ(host.busyChanges, std::vector<bool>({true, false}));
    EXPECT_EQ(host.bar.texts.back(), QStringLiteral("Progress Bar"));
    EXPECT_FALSE(host.pointer.back());
    EXPECT_FALSE(run->isConverting());
}

INSTANTIATE_TEST_SUITE_P(
    Moments, StopButton,
    ::testing::Values(StopCase{"FirstOneAtATime", 0, 1}, StopCase{"MiddleOneAtATime", 1, 1},
                      StopCase{"LastOneAtATime", 2, 1}, StopCase{"FirstSeveral", 0, 3},
                      StopCase{"MiddleSeveral", 1, 3}, StopCase{"LastSeveral", 2, 3}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// While a result waits beside its destination for the entry before it, the run folder's
// journal already names it: a program killed then leaves nothing that the next start misses.
TEST_F(ConversionRunTest, ResultWaitingBesideItsDestinationIsInTheJournal) {
    source("src/a.jpg", "HANG");
    source("src/b.jpg");
    jobs = 2;
    QByteArray waiting;
    QList<QByteArray> journal;
    onEvents = [&] {
        if (!waiting.isEmpty()) return;
        const QStringList parts =
            QDir(path("out")).entryList({".pelomar-*.part"}, QDir::Files | QDir::Hidden);
        if (parts.isEmpty()) return;
        waiting = QFile::encodeName(path("out/" + parts.front()));
        const QStringList runFolders = filesIn("tmp");
        ASSERT_EQ(runFolders.size(), 1);
        journal = readFile(path("tmp/" + runFolders.front() + "/parts")).split('\0');
        run->stop();
    };
    convert();
    ASSERT_FALSE(waiting.isEmpty()) << "no result waited beside its destination";
    EXPECT_TRUE(journal.contains(waiting)) << waiting.constData();
    EXPECT_TRUE(journal.back().isEmpty()) << "the last record has no NUL";
    EXPECT_TRUE(filesIn("out").isEmpty());
    EXPECT_TRUE(filesIn("tmp").isEmpty());
}

TEST_F(ConversionRunTest, StopWithFailuresNamesThemAfterHowFarItGot) {
    source("src/a.jpg");
    source("src/bad.jpg", "BAD");
    source("src/hang.jpg", "HANG");
    source("src/never.jpg");
    onEvents = [&] {
        if (aConverterHangs()) run->stop();
    };
    convert();
    EXPECT_EQ(messages(),
              std::vector<QString>({"Stopped.\n\n1 of 4 files were converted.\n\n"
                                    "1 of 3 files could not be converted:\n"
                                    "bad.jpg: Not a JPEG file: starts with 0x42 0x41"}));
    EXPECT_EQ(filesIn("out"), QStringList({"a.png"}));
}

// A stop that comes as the run ends gives one message; once the final message is on its way
// a stop changes nothing.
TEST_F(ConversionRunTest, StopAsTheRunEndsGivesOneMessage) {
    source("src/a.jpg");
    source("src/b.jpg");
    host.onPointer = [&](bool busy) {
        if (!busy && run->isConverting()) run->stop();
    };
    convert();
    EXPECT_EQ(messages(), std::vector<QString>({"Stopped.\n\n2 of 2 files were converted."}));

    host.onPointer = nullptr;
    host.onBusyChanged = [&](bool busy) {
        if (!busy) run->stop();
    };
    host.boxes.shown.clear();
    convert();
    EXPECT_EQ(messages(), std::vector<QString>({"Done."}));
    run->stop();  // after the run: nothing to stop
    EXPECT_EQ(messages(), std::vector<QString>({"Done."}));
}

TEST_F(ConversionRunTest, StopBeforeAnyRunDoesNothing) {
    RunEnvironment env;
    env.converter = &converter;
    ConversionRun idle(host, env);
    idle.stop();
    EXPECT_FALSE(idle.isConverting());
    EXPECT_TRUE(host.boxes.shown.empty());
}

// "Open Folder" is offered when every result went into the one chosen folder and at least one
// was written, and opens that folder.
TEST_F(ConversionRunTest, DoneOffersTheChosenFolderAndOpensIt) {
    source("src/a.jpg");
    source("src/bad.jpg", "BAD");
    host.boxes.openFolderAnswer = true;
    convert();
    ASSERT_EQ(host.boxes.shown.size(), 1u);
    EXPECT_TRUE(host.boxes.shown[0].offeredFolder);
    EXPECT_TRUE(
        host.boxes.shown[0].text.startsWith("Done.\n\n1 of 2 files could not be converted:"));
    EXPECT_EQ(host.openedFolders, QStringList({path("out")}));
}

TEST_F(ConversionRunTest, OkLeavesTheFolderClosed) {
    source("src/a.jpg");
    convert();
    ASSERT_EQ(host.boxes.shown.size(), 1u);
    EXPECT_TRUE(host.boxes.shown[0].offeredFolder);
    EXPECT_TRUE(host.openedFolders.isEmpty());
}

TEST_F(ConversionRunTest, NoFolderIsOfferedWithoutOneFolderOfResults) {
    // Nothing written.
    source("src/bad.jpg", "BAD");
    host.boxes.openFolderAnswer = true;
    convert();
    ASSERT_EQ(host.boxes.shown.size(), 1u);
    EXPECT_FALSE(host.boxes.shown[0].offeredFolder);

    // Beside each source.
    host.entries.clear();
    host.boxes.shown.clear();
    host.toChosenFolder = false;
    host.besideSource = true;
    source("one/a.jpg");
    convert();
    ASSERT_EQ(host.boxes.shown.size(), 1u);
    EXPECT_FALSE(host.boxes.shown[0].offeredFolder);
    EXPECT_TRUE(host.openedFolders.isEmpty());
}

// Kept folder trees: entries found in a tree land under its name and the folders below it,
// made as needed, one at a time or several at once.

// The entry being converted is removed from the list meanwhile (the window allows removals
// during a run): it is converted once, the entries after it still are, and a pending entry
// that was removed is passed over without a failure.
class RemovalDuringARun : public ConversionRunTest, public ::testing::WithParamInterface<int> {};

TEST_P(RemovalDuringARun, FollowsEntriesNotRows) {
    source("src/a.jpg");
    source("src/b.jpg");
    source("src/c.jpg");
    source("src/d.jpg");
    jobs = GetParam();
    bool removed = false;
    onEvents = [&] {
        if (removed || host.bar.texts.empty() || host.bar.texts.back() != "Processing: b.jpg")
            return;
        removed = true;
        host.entries.removeAt(1);  // b, being converted
        host.entries.removeAt(2);  // d, not yet begun
    };
    convert();
    ASSERT_TRUE(removed);
    EXPECT_EQ(filesIn("out"), QStringList({"a.png", "b.png", "c.png"}));
    EXPECT_EQ(messages(), std::vector<QString>({"Done."}));
}

INSTANTIATE_TEST_SUITE_P(Jobs, RemovalDuringARun, ::testing::Values(1, 2));

// A file named with Latin-1 bytes, as old archives and cameras leave them: converted, and its
// PNG carries the same bytes.
class NameThatIsNoText : public ConversionRunTest, public ::testing::WithParamInterface<int> {};

TEST_P(NameThatIsNoText, ConvertsUnderItsOwnBytes) {
    const QByteArray folder = QFile::encodeName(path("src"));
    const QByteArray name = folder + "/caf\xe9.jpg";
    const QByteArray besideName = folder + "/caf\xe9.png";
    const QByteArray inOutput = QFile::encodeName(path("out")) + "/caf\xe9.png";
    // The fixture removes its folder by names read as text, which these bytes are not.
    const auto removeByBytes = qScopeGuard([&] {
        for (const QByteArray& file : {name, besideName, inOutput}) ::unlink(file.constData());
    });
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "latin", 5), 5);
    ::close(fd);
    host.entries << makeFileEntry(name);
    source("src/plain.jpg");
    host.toChosenFolder = GetParam() == 1;
    host.besideSource = GetParam() != 1;
    jobs = GetParam();
    convert();
    const QByteArray result = host.toChosenFolder ? inOutput : besideName;
    struct stat info {};
    EXPECT_EQ(::stat(result.constData(), &info), 0) << "no PNG under the source's own bytes";
    EXPECT_EQ(messages(), std::vector<QString>({"Done."}));
}

INSTANTIATE_TEST_SUITE_P(Jobs, NameThatIsNoText, ::testing::Values(1, 2));

// A file-system call that never returns (a network share whose server has gone) blocks only
// the file worker: the window's events go on, Stop ends the run, and the stuck call is left
// behind. Stuck on the look at the chosen folder, nothing has begun and nothing is said; stuck
// on a copy, the run says how far it got.
TEST_F(ConversionRunTest, StopEndsARunWhoseFileSystemHangs) {
    struct Case {
        const char* name;
        int stuckFromCall;  // 1: the chosen folder's check, 6: the copy of the second source
        const char* message;
    };
    const std::vector<Case> cases = {
        {"outputFolderCheck", 1, nullptr},
        {"secondSourceCopy", 6, "Stopped."},
    };
    source("src/a.jpg");
    source("src/b.jpg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.boxes.shown.clear();
        // The stuck call outlives this case on the thread the run left it on, so what it
        // touches is shared with it rather than borrowed from the test.
        struct Stuck {
            std::mutex mutex;
            std::condition_variable released;
            bool release = false;
            std::atomic<int> calls{0};
            std::atomic<bool> blocking{false};
        };
        auto stuck = std::make_shared<Stuck>();
        RunEnvironment env;
        env.converter = &converter;
        env.beforeFileCall = [stuck, from = c.stuckFromCall] {
            if (++stuck->calls < from) return;
            stuck->blocking = true;
            std::unique_lock lock(stuck->mutex);
            stuck->released.wait(lock, [&] { return stuck->release; });
        };
        int eventsWhileStuck = 0;
        onEvents = [&] {
            if (!stuck->blocking) return;
            if (++eventsWhileStuck == 3) run->stop();
        };
        run.emplace(host, env);
        startAndFinish();
        EXPECT_FALSE(run->isConverting());
        EXPECT_GE(eventsWhileStuck, 3);
        if (c.message) {
            ASSERT_FALSE(messages().empty());
            EXPECT_TRUE(messages().back().startsWith(c.message)) << messages().back().toStdString();
        } else {
            EXPECT_TRUE(messages().empty()) << messages().front().toStdString();
        }
        {
            std::lock_guard lock(stuck->mutex);
            stuck->release = true;
        }
        stuck->released.notify_all();
        // The released call finishes on its own thread; once its job is gone, nothing but this
        // case holds the shared state. Waiting for that keeps it from running into the next
        // case or past the end of the test program.
        run.reset();
        env = RunEnvironment();
        const std::weak_ptr<Stuck> left = stuck;
        stuck.reset();
        EXPECT_TRUE(waitUntil([&] { return left.expired(); })) << "the released call did not end";
    }
}

// The same with a real share that stops answering (a FUSE file system): the run's look at its
// sources waits on the file worker while the window's events go on. A stop from the user ends
// the run saying how far it got, the window closing ends it without a word, and once the share
// answers again nothing of the run is left in the temporary folder.
TEST_F(ConversionRunTest, ASourceOnAShareThatHangsLeavesTheWindowAnsweringAndStopping) {
    StuckShare share(path("share"), path("mnt"), path("hang"));
    if (!share.mounted()) GTEST_SKIP() << share.reason();
    ASSERT_TRUE(writeFile(path("share/a.jpg"), "a.jpg"));
    ASSERT_TRUE(writeFile(path("share/b.jpg"), "b.jpg"));
    host.entries << path("mnt/a.jpg") << path("mnt/b.jpg");

    struct Case {
        const char* name;
        bool windowCloses;
        std::vector<QString> messages;
    };
    const std::vector<Case> cases = {
        {"stopButton", false, {"Stopped.\n\n0 of 2 files were converted."}},
        {"windowClosing", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.boxes.shown.clear();
        share.hang();
        RunEnvironment env;
        env.converter = &converter;
        int eventRounds = 0;
        onEvents = [&] {
            if (++eventRounds != 5) return;
            if (c.windowCloses)
                run->requestStop();
            else
                run->stop();
        };
        run.emplace(host, env);
        startAndFinish();
        EXPECT_FALSE(run->isConverting());
        EXPECT_GE(eventRounds, 5);
        EXPECT_EQ(messages(), c.messages);
        EXPECT_TRUE(filesIn("out").isEmpty());
        share.answer();
        run.reset();
    }
    // The calls left behind end once the share answers; the run folders went with their runs.
    EXPECT_TRUE(waitUntil([&] { return filesIn("tmp").isEmpty(); }))
        << filesIn("tmp").join(' ').toStdString();
}

// The system's temporary folder (TMPDIR, where TEMP is not set) on a share that hangs: even
// looking up its name is left to the file worker, so the window answers and Stop ends the run.
TEST_F(ConversionRunTest, ATemporaryFolderOnAShareThatHangsLeavesTheWindowAnswering) {
    StuckShare share(path("share"), path("mnt"), path("hang"));
    if (!share.mounted()) GTEST_SKIP() << share.reason();
    source("src/a.jpg");
    const QByteArray savedTmpdir = qgetenv("TMPDIR");
    const bool tmpdirWasSet = qEnvironmentVariableIsSet("TMPDIR");
    qunsetenv("TEMP");
    ASSERT_TRUE(QDir().mkpath(path("share/tmp")));
    qputenv("TMPDIR", path("mnt/tmp").toUtf8());
    share.hang();

    RunEnvironment env;
    env.converter = &converter;
    int eventRounds = 0;
    // The share gives up hanging only after two minutes: a stop long before that shows that
    // the window's events went on while it hung.
    QElapsedTimer clock;
    qint64 stoppedAfterMs = -1;
    onEvents = [&] {
        if (++eventRounds != 5) return;
        stoppedAfterMs = clock.elapsed();
        run->stop();
    };
    run.emplace(host, env);
    clock.start();
    startAndFinish();
    share.answer();
    if (tmpdirWasSet)
        qputenv("TMPDIR", savedTmpdir);
    else
        qunsetenv("TMPDIR");

    EXPECT_FALSE(run->isConverting());
    EXPECT_GE(eventRounds, 5);
    EXPECT_GE(stoppedAfterMs, 0);
    EXPECT_LT(stoppedAfterMs, 30000);
    ASSERT_FALSE(messages().empty());
    EXPECT_TRUE(messages().back().startsWith("Stopped.")) << messages().back().toStdString();
    EXPECT_TRUE(filesIn("out").isEmpty());
    run.reset();
}

}  // namespace
}  // namespace pelomar
