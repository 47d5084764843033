#include "batch/conversion_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTranslator>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <numeric>

#include "batch/converter_messages.h"
#include "batch/converter_resource.h"
#include "batch/run_folder.h"
#include "batch/run_tally.h"
#include "core_test_support.h"
#include "fake_message_boxes.h"
#include "list_run_host.h"
#include "stuck_share.h"
#include "support/progress_bar_control.h"

// Failed comparisons of texts show the texts.
[[maybe_unused]] static void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace pelomar {
namespace {

using pelomar::testing::FakeMessageBoxes;
using pelomar::testing::ListRunHost;
using pelomar::testing::readFile;
using pelomar::testing::StuckShare;
using pelomar::testing::waitUntil;
using pelomar::testing::writeFile;

// Stands in for pelomar-convert with its contract: "-out png DIR/temp.jpg..." writes each
// DIR/temp.png in turn, or fails that file with one "FILE: reason" line on stderr and exit
// status 1. Its result is the source's bytes dressed as a PNG (signature first, IEND chunk
// last), which is what the run checks before placing it. The first bytes of an input pick a
// fault ("SHORT" writes the PNG and says its data ended early, with exit status 3 unless
// another file failed). Each start appends how many files it was given to $PELOMAR_TEST_STARTS, and
// the C library settings it was given to $PELOMAR_TEST_TUNABLES, where they are set.
const QByteArray kFakeConverter = R"sh(#!/bin/sh
# The name after --origin is the user's file that the next source is a copy of.
sources=
origin=
for in; do
  if [ -n "$origin" ]; then origin=; continue; fi
  case "$in" in --origin) origin=1 ;; *.jpg) sources="$sources
$in" ;; esac
done
files=$(printf '%s' "$sources" | grep -c .)
[ -n "$PELOMAR_TEST_STARTS" ] && echo $files >> "$PELOMAR_TEST_STARTS"
[ -n "$PELOMAR_TEST_TUNABLES" ] && echo "$GLIBC_TUNABLES" >> "$PELOMAR_TEST_TUNABLES"
status=0
# The run's own temporary names hold no line break.
set -f
IFS='
'
for in in $sources; do
  out="${in%.jpg}.png"
  case "$(head -c 8 "$in")" in
    CRASH*) kill -SEGV $$ ;;
    BAD*) echo "$in: Not a JPEG file: starts with 0x42 0x41" >&2; status=1; continue ;;
    WARNED*) echo "$in: warning: the EXIF data is left out: an entry points outside it" >&2
             echo "$in: damaged JPEG data: quantization table 0x01 was not defined" >&2
             status=1; continue ;;
    WARNONLY*) echo "$in: warning: the ICC profile is left out: its segments are missing" >&2
               status=1; continue ;;
    SILENT*) exit 2 ;;
    NOTHING*) continue ;;
    HANG*) echo $$ >> "$PELOMAR_TEST_PIDFILE"; exec sleep 30 ;;
    SLOW*) sleep 0.4 ;;
    SHORT*) echo "$in: data ended early: 5 of 16 rows decoded" >&2
            [ $status -eq 0 ] && status=3 ;;
  esac
  { printf '\211PNG\r\n\032\n'; cat "$in"; printf '\0\0\0\0IEND\256B`\202'; } > "$out.part" && chmod 600 "$out.part" && mv "$out.part" "$out"
done
exit $status
)sh";

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

unsigned fileMode(const QString& file) {
    struct stat status {};
    if (::stat(QFile::encodeName(file).constData(), &status) != 0) return 0;
    return status.st_mode & 07777;
}

class BytesConverter : public ConverterSource {
  public:
    QByteArray converterBytes() override { return bytes; }
    QByteArray bytes = kFakeConverter;
};

class ConversionRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pelomar::testing::testApplication();
        ASSERT_TRUE(m_root.isValid());
        m_temp = path("tmp");
        QDir().mkpath(m_temp);
        QDir().mkpath(path("src"));
        QDir().mkpath(path("out"));
        m_savedTemp = qgetenv("TEMP");
        qputenv("TEMP", m_temp.toUtf8());
        host.folder = path("out");
        qputenv("PELOMAR_TEST_PIDFILE", path("converter.pid").toUtf8());
    }
    void TearDown() override {
        qputenv("TEMP", m_savedTemp);
        qunsetenv("PELOMAR_TEST_PIDFILE");
        qunsetenv("PELOMAR_TEST_STARTS");
        qunsetenv("PELOMAR_TEST_TUNABLES");
    }

    QString path(const QString& relative) const { return m_root.filePath(relative); }

    // A folder whose files cannot be renamed into the test's own folders.
    bool onAnotherFileSystem(const QTemporaryDir& folder) const {
        struct stat here {
        }, there{};
        return folder.isValid() && ::stat(QFile::encodeName(m_temp).constData(), &here) == 0 &&
               ::stat(QFile::encodeName(folder.path()).constData(), &there) == 0 &&
               here.st_dev != there.st_dev;
    }

    // The stand-in converter notes the process id of each one that hangs on a "HANG" source.
    bool aConverterHangs() const { return QFileInfo(path("converter.pid")).size() > 0; }
    QList<qint64> hangingConverters() const {
        QList<qint64> pids;
        for (const QByteArray& line : readFile(path("converter.pid")).split('\n'))
            if (!line.trimmed().isEmpty()) pids << line.trimmed().toLongLong();
        return pids;
    }
    static void expectEnded(const QList<qint64>& pids) {
        for (const qint64 pid : pids) {
            EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), -1) << "converter " << pid << " runs";
            EXPECT_EQ(errno, ESRCH);
        }
    }

    // A source file whose content names it, so each result shows where it came from.
    QString source(const QString& relative, const QByteArray& content = {}) {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).path());
        EXPECT_TRUE(writeFile(file, content.isEmpty() ? relative.toUtf8() : content));
        host.entries << file;
        return file;
    }
    // The stand-in wraps the source's bytes between a PNG signature and an IEND chunk.
    QByteArray resultOf(const QString& sourceFile) {
        return QByteArray("\x89PNG\r\n\x1a\n", 8) + readFile(sourceFile) +
               QByteArray("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    }

    void convert() {
        RunEnvironment env;
        env.converter = converterSource;
        env.processEvents = [this] {
            if (onEvents) onEvents();
        };
        env.afterCopyChunk = afterCopyChunk;
        env.jobs = [this] { return jobs; };
        env.setFileTime = setFileTime;
        run.emplace(host, env);
        run->start();
        EXPECT_FALSE(run->isConverting());
    }

    std::vector<QString> messages() const {
        std::vector<QString> out;
        for (const auto& shown : host.boxes.shown) out.push_back(shown.text);
        return out;
    }
    QStringList filesIn(const QString& relative) const {
        return QDir(path(relative))
            .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

    ListRunHost host;
    BytesConverter converter;
    ConverterSource* converterSource = &converter;
    std::function<void()> onEvents;
    std::function<void()> afterCopyChunk;
    std::function<int(int, const timespec&)> setFileTime;
    int jobs = 1;
    std::optional<ConversionRun> run;
    QTemporaryDir m_root;
    QString m_temp;
    QByteArray m_savedTemp;
};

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
                         ::testing::Values(QString(), QStringLiteral("/")), [](const auto& info) {
                             return info.param.isEmpty() ? "without" : "with";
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
                         [](const auto& info) { return std::string(info.param.name); });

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
    [](const auto& info) { return std::string(info.param.name); });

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
                         [](const auto& info) { return std::string(info.param.name); });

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
    run->start();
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

TEST(JobsSetting, OnlyAWholeNumberFromOneTo64IsTaken) {
    const struct {
        std::optional<QString> stored;
        int expected;
    } cases[] = {
        {std::nullopt, 7}, {QString(), 7}, {"1", 1},   {"4", 4},   {"64", 64},
        {"08", 8},         {"0", 7},       {"65", 7},  {"-2", 7},  {"+2", 7},
        {" 2", 7},         {"2 ", 7},      {"2.0", 7}, {"two", 7}, {"99999999999", 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jobsFromSetting(c.stored, 7), c.expected)
            << c.stored.value_or("(absent)").toStdString();
}

// Several converters at once give the results of a run one at a time: the same files under the
// same names, the " (2)" numbering decided in list order although a later source finishes
// first, the same failures and the same message.
class SeveralJobs : public ConversionRunTest, public ::testing::WithParamInterface<int> {};

TEST_P(SeveralJobs, GiveTheResultsOfOneAtATime) {
    source("d1/a.jpg", "SLOW first a");
    source("d2/a.jpg");
    source("d3/bad.jpg", "BAD");
    source("d4/a.jpeg");
    source("d5/b.jpg", "SLOW b");
    source("d6/bad.jpg", "BAD again");
    host.entries << path("d7/missing.jpg");
    source("d8/b.jpg");
    // Faults that end or silence a converter given several files: the files after them are
    // still converted, and each fares as it would on its own.
    source("d9/crash.jpg", "CRASH");
    source("d10/c.jpg");
    source("d11/silent.jpg", "SILENT");
    source("d12/c.jpg");
    source("d13/nothing.jpg", "NOTHING");
    source("d14/warned.jpg", "WARNONLY");
    source("d15/d.jpg");

    auto runInto = [&](const QString& folder, int jobCount) {
        QDir().mkpath(path(folder));
        host.folder = path(folder);
        host.boxes.shown.clear();
        jobs = jobCount;
        convert();
        QList<QByteArray> contents;
        for (const QString& name : filesIn(folder)) contents << readFile(path(folder + "/" + name));
        return std::make_tuple(filesIn(folder), contents, messages());
    };
    const auto one = runInto("one", 1);
    const auto several = runInto("several", GetParam());

    EXPECT_EQ(std::get<0>(one), QStringList({"a (2).png", "a (3).png", "a.png", "b (2).png",
                                             "b.png", "c (2).png", "c.png", "d.png"}));
    EXPECT_EQ(std::get<0>(several), std::get<0>(one));
    EXPECT_EQ(std::get<1>(several), std::get<1>(one));
    EXPECT_EQ(std::get<2>(several), std::get<2>(one));
    EXPECT_EQ(readFile(path("several/a.png")), resultOf(path("d1/a.jpg")));
    EXPECT_EQ(readFile(path("several/b.png")), resultOf(path("d5/b.jpg")));
    EXPECT_TRUE(filesIn("tmp").isEmpty());
}

TEST_P(SeveralJobs, BarCountsFinishedFilesAndNamesTheLastStarted) {
    source("src/a.jpg");
    source("src/b.jpg");
    source("src/c.jpg");
    source("src/d.jpg");
    jobs = GetParam();
    convert();
    EXPECT_EQ(host.bar.values, std::vector<double>({25.0, 50.0, 75.0, 100.0, 0.0}));
    const std::vector<QString> starts = {"Processing: a.jpg", "Processing: b.jpg",
                                         "Processing: c.jpg", "Processing: d.jpg"};
    std::vector<QString> shown;
    for (const QString& text : host.bar.texts)
        if (text.startsWith("Processing: ")) shown.push_back(text);
    EXPECT_EQ(shown, starts);
    EXPECT_EQ(messages(), std::vector<QString>({"Done."}));
}

TEST_P(SeveralJobs, SmallFilesShareAConverterWhileEveryJobHasWork) {
    const QString starts = path("starts.log");
    qputenv("PELOMAR_TEST_STARTS", starts.toUtf8());
    for (int i = 0; i < 24; ++i) source(QStringLiteral("src/f%1.jpg").arg(i, 2, 10, QChar('0')));
    jobs = GetParam();
    convert();
    EXPECT_EQ(filesIn("out").size(), 24);
    EXPECT_EQ(messages(), std::vector<QString>({"Done."}));
    QList<int> given;
    for (const QByteArray& line : readFile(starts).split('\n'))
        if (!line.isEmpty()) given << line.toInt();
    // Each file once, far fewer converters than files, and none takes more than its share of
    // what was left, so every job has work until the end. The converters write to the log in
    // whatever order they get to it, so the first batch, a whole share, is the largest line.
    const int share = (24 + jobs - 1) / jobs;
    ASSERT_FALSE(given.isEmpty());
    EXPECT_EQ(*std::max_element(given.begin(), given.end()), share);
    EXPECT_EQ(std::accumulate(given.begin(), given.end(), 0), 24);
    EXPECT_LE(given.size(), 16) << given.size() << " converters";
    for (const int files : given) EXPECT_LE(files, share);
}

INSTANTIATE_TEST_SUITE_P(Jobs, SeveralJobs, ::testing::Values(2, 3, 8));

// A stand-in converter process that ends after a number of polls, having written its result as
// the stand-in script would. Each poll of the one marked as watched notes how many texts and
// values the bar has been given so far.
class PolledProcess : public RunningProcess {
  public:
    PolledProcess(QStringList sources, int pollsUntilEnd, std::function<void()> onPoll)
        : m_sources(std::move(sources)), m_left(pollsUntilEnd), m_onPoll(std::move(onPoll)) {}
    bool waitForEnd(int) override {
        if (m_left == 0) return true;
        if (m_onPoll) m_onPoll();
        if (--m_left > 0) return false;
        for (const QString& in : m_sources) {
            QString out = in;
            out.replace(out.size() - 4, 4, ".png");
            writeFile(out, QByteArray("\x89PNG\r\n\x1a\n", 8) + readFile(in) +
                               QByteArray("\0\0\0\0IEND\xae\x42\x60\x82", 12));
        }
        return true;
    }
    int exitCode() const override { return 0; }
    bool crashed() const override { return false; }
    QByteArray standardError() override { return {}; }
    void kill() override { m_left = 0; }

  private:
    QStringList m_sources;
    int m_left;
    std::function<void()> m_onPoll;
};

// Sources whose content begins with "LONG" take 300 polls and are watched; others take 10.
class PollingStarter : public ProcessStarter {
  public:
    std::unique_ptr<RunningProcess> start(const CommandLine& command, int*) override {
        QStringList sources;
        // Each source follows the name of the user's file that it is a copy of.
        for (qsizetype i = 0; i < command.arguments.size(); ++i) {
            if (command.arguments[i] == "--origin")
                ++i;
            else if (command.arguments[i].endsWith(".jpg"))
                sources << command.arguments[i];
        }
        const bool watched = !sources.isEmpty() && readFile(sources.first()).startsWith("LONG");
        return std::make_unique<PolledProcess>(sources, watched ? 300 : 10,
                                               watched ? onWatchedPoll : std::function<void()>());
    }
    std::function<void()> onWatchedPoll;
};

// Several converters at once: the "Please wait.. " counter comes after the same number of
// polls without a finished file as in a run one at a time, counted from the last file that
// finished, and then follows the text of the file started last.
class QuietParallelRun : public ConversionRunTest, public ::testing::WithParamInterface<int> {};

TEST_P(QuietParallelRun, CounterAppearsAfterTheQuietPollsAndNotBefore) {
    source("src/long.jpg", "LONG one");
    for (int i = 1; i < GetParam(); ++i) source(QStringLiteral("src/short%1.jpg").arg(i));
    // At each poll of the long converter: the bar's texts and values so far.
    std::vector<std::pair<std::size_t, std::size_t>> seen;
    PollingStarter starter;
    starter.onWatchedPoll = [&] {
        seen.emplace_back(host.bar.texts.size(), host.bar.values.size());
    };
    RunEnvironment env;
    env.converter = &converter;
    env.starter = &starter;
    env.processEvents = [] {};
    env.jobs = [] { return QuietParallelRun::GetParam(); };
    run.emplace(host, env);
    run->start();
    EXPECT_EQ(messages(), std::vector<QString>({"Done."}));
    ASSERT_EQ(seen.size(), 300u);

    // The short files all finish while the long one runs; the poll that first sees the last
    // of their values is the first quiet one. The counter is then on the bar after 50 quiet
    // polls, as in a run one at a time: the 51st sees it, the 50th does not.
    const std::size_t shortValues = static_cast<std::size_t>(GetParam() - 1);
    const auto lastFinish = std::find_if(seen.begin(), seen.end(),
                                         [&](const auto& at) { return at.second == shortValues; });
    ASSERT_NE(lastFinish, seen.end());
    const auto firstCounter = std::find_if(seen.begin(), seen.end(), [&](const auto& at) {
        return at.first > 0 && host.bar.texts[at.first - 1].contains("Please wait.. ");
    });
    ASSERT_NE(firstCounter, seen.end());
    EXPECT_EQ(firstCounter - lastFinish, kCounterFirstPoll);
    const QString lastStarted = QStringLiteral("Processing: short%1.jpg").arg(GetParam() - 1);
    EXPECT_EQ(host.bar.texts[firstCounter->first - 1], lastStarted + ", Please wait.. 0");
    for (std::size_t text = 0; text + 1 < firstCounter->first; ++text)
        EXPECT_FALSE(host.bar.texts[text].contains("Please wait"))
            << host.bar.texts[text].toStdString();
}

INSTANTIATE_TEST_SUITE_P(Jobs, QuietParallelRun, ::testing::Values(2, 3));

// A JPEG named x.png listed after x.jpg: the run keeps every listed source's name from the
// start, so x.jpg's result, placed first, takes "x (2).png" and the listed x.png is left as it
// was, one converter at a time or several.
class ListedSourceUnderTheResultsName : public ConversionRunTest,
                                        public ::testing::WithParamInterface<int> {};

TEST_P(ListedSourceUnderTheResultsName, IsNeverReplaced) {
    host.toChosenFolder = false;
    host.besideSource = true;
    const QString jpeg = source("src/x.jpg", "the JPEG");
    const QByteArray photo = "a JPEG under a PNG name";
    const QString named = source("src/x.png", photo);
    jobs = GetParam();
    convert();
    EXPECT_EQ(readFile(named), photo);
    EXPECT_EQ(readFile(path("src/x (2).png")), resultOf(jpeg));
    EXPECT_EQ(filesIn("src"), QStringList({"x (2).png", "x.jpg", "x.png"}));
    EXPECT_EQ(messages(), std::vector<QString>({"Done.\n\n1 of 2 files could not be converted:\n"
                                                "x.png: destination is the source file"}));
    EXPECT_TRUE(filesIn("tmp").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Jobs, ListedSourceUnderTheResultsName, ::testing::Values(1, 2));

// The stop button ends the running converters, keeps what is in place and says how far the
// run got, for a stop on the first, a middle and the last file, one or several at once.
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
    [](const auto& info) { return std::string(info.param.name); });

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
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Cases, KeptDates,
                         ::testing::Values(DatesCase{"kept", true, false, 1},
                                           DatesCase{"keptSeveralAtOnce", true, false, 3},
                                           DatesCase{"keptAcrossFileSystems", true, true, 1},
                                           DatesCase{"untouched", false, false, 1},
                                           DatesCase{"untouchedAcrossFileSystems", false, true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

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
                         [](const auto& info) {
                             return std::string(settingTextOf(info.param).toLatin1());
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
    [](const auto& info) { return std::string(info.param.name); });

// A name's control characters are shown escaped wherever the run shows the name, so a name
// that holds a line break cannot print a line that reads like another file's.
TEST(ShownNames, ControlCharactersAreEscaped) {
    const struct {
        const char* name;
        QByteArray path;
        QString shown;
    } cases[] = {
        {"plain", "/p/a.jpg", "/p/a.jpg"},
        {"lineBreak", "/p/a\nb.jpg: gone", "/p/a\\nb.jpg: gone"},
        {"tabAndReturn", "/p/a\tb\r.jpg", "/p/a\\tb\\r.jpg"},
        {"otherControls", QByteArray("/p/\x01\x1b[2J\x7f\x1f.jpg"),
         "/p/\\x01\\x1B[2J\\x7F\\x1F.jpg"},
        {"nul", QByteArray("/p/a\0b.jpg", 10), "/p/a\\x00b.jpg"},
        {"nonAscii", "/p/\xc3\xa9t\xc3\xa9.jpg", QString::fromUtf8("/p/\xc3\xa9t\xc3\xa9.jpg")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shownTextOf(c.path), c.shown) << c.name;
        EXPECT_EQ(makeFileEntry(c.path).text, c.shown) << c.name;
    }
}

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

TEST(ConverterMessages, EarlyEndBelongsOnlyToTheFileWhoseLineSaysSo) {
    const QByteArray said =
        "/w/temp-1.jpg: data ended early: 12 of 480 rows decoded\n"
        "/w/temp-2.jpg: Not a JPEG file: starts with 0x42 0x41\n"
        "/w/temp-3.jpg: warning: the ICC profile is left out\n"
        "/w/temp-4.jpg: data ended early: lots\n";
    const struct {
        const char* file;
        std::optional<QString> earlyEnd;
        bool failed;
    } cases[] = {
        {"/w/temp-1.jpg", QString("data ended early: 12 of 480 rows decoded"), false},
        {"/w/temp-2.jpg", std::nullopt, true},
        {"/w/temp-3.jpg", std::nullopt, false},
        // Not the converter's form: an ordinary failure.
        {"/w/temp-4.jpg", std::nullopt, true},
        {"/w/temp-5.jpg", std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(earlyEndOf(said, c.file), c.earlyEnd) << c.file;
        EXPECT_EQ(saysFileFailed(said, c.file), c.failed) << c.file;
    }
}

// The options as they stood at Start hold for the whole run: the window's answers change as
// soon as the first entry is shown on the bar (a half-typed folder that exists, the other
// save option, both ticks cleared), and every result still follows the options of the start.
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

namespace pelomar {
namespace {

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
    const QByteArray result =
        (host.toChosenFolder ? QFile::encodeName(path("out")) : folder) + "/caf\xe9.png";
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
        env.processEvents = [&] {
            if (!stuck->blocking) return;
            if (++eventsWhileStuck == 3) run->stop();
        };
        run.emplace(host, env);
        run->start();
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
        env.processEvents = [&] {
            if (++eventRounds != 5) return;
            if (c.windowCloses)
                run->requestStop();
            else
                run->stop();
        };
        run.emplace(host, env);
        run->start();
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
    env.processEvents = [&] {
        if (++eventRounds != 5) return;
        stoppedAfterMs = clock.elapsed();
        run->stop();
    };
    run.emplace(host, env);
    clock.start();
    run->start();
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

struct MessageCase {
    const char* name;
    ConverterEnd end;
    QString expected;
};

TEST(ConverterMessages, NameTheUsersFileAndTheTemporaryFolder) {
    ConverterFileNames names;
    names.runFolder = "/tmp/pelomar-run-abc123";
    names.workFolder = names.runFolder + "/slot-1";
    names.temporarySource = names.workFolder + "/temp-2.jpg";
    names.temporaryResult = names.workFolder + "/temp-2.png";
    names.temporaryRoot = "/tmp";
    names.userName = "holiday.jpg";
    const QByteArray own = names.temporarySource.toUtf8() + ": ";
    const std::vector<MessageCase> cases = {
        {"fullTemporaryFolder",
         {false, 1,
          own + "cannot write " + names.temporaryResult.toUtf8() + ": no space left on device\n"},
         "no space left in the temporary folder /tmp"},
        {"refusedTemporaryFolder",
         {false, 1,
          own + "cannot write " + names.temporaryResult.toUtf8() + ": permission denied\n"},
         "the temporary folder /tmp refused the work: permission denied"},
        {"reasonAfterAWarning",
         {false, 1, own + "warning: the EXIF data is left out\n" + own + "damaged JPEG data\n"},
         "damaged JPEG data"},
        {"temporaryNameInTheReason",
         {false, 1, own + "cannot read " + names.temporarySource.toUtf8() + ": gone\n"},
         "cannot read holiday.jpg: gone"},
        {"crash", {true, 11, {}}, "converter crashed"},
        {"silentFailure", {false, 2, {}}, "converter failed with exit code 2"},
        {"noResult", {false, 0, {}}, "converter wrote no result"},
    };
    for (const MessageCase& c : cases)
        EXPECT_EQ(converterFailureReason(c.end, names), c.expected) << c.name;
}

struct TallyCase {
    const char* name;
    int failures;
    bool stopped;
    QString expected;
};

TEST(RunTallyMessage, CountsAndNamesUpToTenFailures) {
    const std::vector<TallyCase> cases = {
        {"clean", 0, false, "Done."},
        {"stopped", 0, true, "Stopped.\n\n1 of 13 files were converted."},
        {"oneFailure", 1, false, "Done.\n\n1 of 2 files could not be converted:\nf1.jpg: gone"},
        {"twelveFailures", 12, false,
         "Done.\n\n12 of 13 files could not be converted:\nf1.jpg: gone\nf2.jpg: gone\n"
         "f3.jpg: gone\nf4.jpg: gone\nf5.jpg: gone\nf6.jpg: gone\nf7.jpg: gone\nf8.jpg: gone\n"
         "f9.jpg: gone\nf10.jpg: gone\nand 2 more"},
    };
    for (const TallyCase& c : cases) {
        RunTally tally;
        tally.begin(13);
        tally.attempted();
        tally.converted("/out", true);
        for (int i = 1; i <= c.failures; ++i) {
            tally.attempted();
            tally.failed(QStringLiteral("f%1.jpg").arg(i), "gone");
        }
        EXPECT_EQ(tally.finalMessage(c.stopped), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace pelomar
