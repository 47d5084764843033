// The texts of a run: converter lines in the user's terms, shown names, and the final tally.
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

// Line break, tab and return become \n, \t and \r; other control bytes, 0x7F and NUL become \x
// with two upper-case hex digits; valid UTF-8 is shown as text. shownTextOf and makeFileEntry must
// agree on every row.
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

// earlyEndOf gives the reason only for a line in the converter's form "data ended early: N of M
// rows decoded", and only for the file it names; "lots" breaks that form and counts as an ordinary
// failure, a warning is no failure, and a file with no line is neither.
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

struct MessageCase {
    const char* name;
    ConverterEnd end;
    QString expected;
};

// Each case goes from the converter's end and its text to the reason shown to the user; the
// temporary source is shown as the user's name.
TEST(ConverterMessages, NameTheUsersFileAndTheTemporaryFolder) {
    ConverterFileNames names;
    names.runFolder = "/tmp/pelomar-run-abc123";
    names.workFolder = names.runFolder + "/slot-1";
    names.temporarySource = names.workFolder + "/temp-2.jpg";
    names.temporaryResult = names.workFolder + "/temp-2.png";
    names.temporaryRoot = "/tmp";
    names.userName = "holiday.jpg";
    // Every converter line begins with the temporary source and ": ", which the reason leaves out.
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

// The counts come from attempted(), not from begin(): with one failure, "1 of 2" means one
// converted plus one failed, while a stop with no failures reports 1 of the 13 begun; only the
// first ten failures are named, and the other 2 are counted.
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
