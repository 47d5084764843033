// The converter's coded reasons in the user's language, under the German translation that the
// build makes for the window.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>
#include <cerrno>
#include <functional>

#include "batch/converter_messages.h"
#include "batch/result_placement.h"
#include "core_test_support.h"
#include "placement/folder_walk.h"

using namespace pelomar;

namespace {

// Fixture that puts the build's German translation in front of every tr() lookup and lays out the
// run and work folders whose paths the converter's messages carry, so each test compares whole
// German sentences built from those paths.
class CodedReasons : public ::testing::Test {
  protected:
    void SetUp() override {
        pelomar::testing::testApplication();
        // ASSERT rather than EXPECT: if the catalogue is missing from the translations folder,
        // SetUp stops, and the tests never compare German against English text.
        ASSERT_TRUE(m_german.load(QStringLiteral("pelomar_de"),
                                  QStringLiteral(PELOMAR_TRANSLATIONS_FOLDER)));
        // The translator is installed application-wide, so TearDown must remove it; otherwise each
        // later test would stack another copy onto the same application.
        ASSERT_TRUE(QCoreApplication::installTranslator(&m_german));
        ASSERT_TRUE(m_dir.isValid());
        // Every name lives under the temporary folder. temporarySource is the file convert()
        // writes and the prefix of every converter line. userName is what the unknown-code test
        // expects in its place, and temporaryRoot is the folder the out-of-space reason names.
        m_names.runFolder = m_dir.path();
        m_names.workFolder = m_names.runFolder + "/slot-1";
        m_names.temporarySource = m_names.workFolder + "/temp-2.jpg";
        m_names.temporaryResult = m_names.workFolder + "/temp-2.png";
        m_names.temporaryRoot = "/tmp";
        m_names.userName = "urlaub.jpg";
        // The work folder must exist before convert() opens temporarySource for writing.
        ASSERT_TRUE(QDir().mkpath(m_names.workFolder));
    }
    void TearDown() override { QCoreApplication::removeTranslator(&m_german); }

    // The converter's end as the run sees it, for the given source bytes.
    ConverterEnd convert(const QByteArray& source) {
        // Truncate matters because every case reuses one path; a short source must not keep the
        // tail of a longer earlier one.
        QFile file(m_names.temporarySource);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(source);
        file.close();
        QProcess converter;
        // With --reason-codes, the converter's lines take the form "<path>: [code] ...", which the
        // loop in the first test checks for real runs.
        converter.start(QStringLiteral(PELOMAR_CONVERT_BINARY),
                        {"-out", "png", "--reason-codes", m_names.temporarySource});
        // On a timeout the EXPECT fails, but the test goes on and reads whatever exit code and
        // output the process has.
        EXPECT_TRUE(converter.waitForFinished(30000));
        // Built in the same shape as said(), so real and written lines reach
        // converterFailureReason the same way.
        return {false, converter.exitCode(), converter.readAllStandardError()};
    }
    // Builds a failed end without running anything: exit code 1 and one line prefixed with the
    // temporary source path, e.g. ".../slot-1/temp-2.jpg: [refused] refused by the sandbox:
    // socket\n".
    ConverterEnd said(const QByteArray& reason) {
        // The trailing newline matches what a real run writes, so the parser sees the same line
        // ending either way.
        return {false, 1, m_names.temporarySource.toUtf8() + ": " + reason + "\n"};
    }

    QTranslator m_german;
    QTemporaryDir m_dir;
    ConverterFileNames m_names;
};

// Each code the converter writes: from a real run where a small file makes it fail so, else as
// the converter writes it.
TEST_F(CodedReasons, EachCodeBecomesTheTranslatedReason) {
    // A case has either source bytes, which are run through the real converter, or a line the
    // converter would write, which goes through said().
    struct Case {
        const char* code;
        std::optional<QByteArray> source;  // converted for real
        QByteArray line;                   // else the converter's reason as written
        const char* german;
    };
    // A path outside the work folder, so this write-failed case expects the general PNG write
    // reason; the second test uses the temporary result path and gets the temporary-folder reason
    // instead.
    const QByteArray elsewhere = "/home/ann/pictures/urlaub.png";
    const std::vector<Case> cases = {
        {"empty", QByteArray(), {}, "leere Datei"},
        {"not-jpeg", QByteArray("this is text"), {}, "keine JPEG-Datei"},
        {"truncated", QByteArray("\xff\xd8\xff"), {}, "die Datei endet zu früh"},
        {"damaged",
         QByteArray("\xff\xd8\xff\xd9"),
         {},
         "beschädigte JPEG-Daten: JPEG datastream contains no image"},
        {"unsupported",
         {},
         "[unsupported] unsupported colour layout (2 components)",
         "nicht unterstützte JPEG-Art"},
        {"too-large",
         {},
         "[too-large] image is 40000 x 40000 pixels, more than the 1 gigapixel limit",
         "das Bild ist zu groß zum Umwandeln"},
        {"out-of-memory",
         {},
         "[out-of-memory] not enough memory to convert it",
         "nicht genug Arbeitsspeicher zum Umwandeln"},
        {"read-failed",
         {},
         "[read-failed] cannot read it: permission denied",
         "kann nicht gelesen werden: permission denied"},
        {"write-failed",
         {},
         "[write-failed] cannot write " + elsewhere + ": permission denied",
         "die PNG-Datei kann nicht geschrieben werden"},
        {"refused",
         {},
         "[refused] refused by the sandbox: socket",
         "von der Sandbox verweigert: socket"},
        {"no-destination",
         {},
         "[no-destination] no free name for temp-2.png",
         "für die PNG-Datei gibt es keinen Ablageort"},
        {"no-sandbox",
         {},
         "[no-sandbox] cannot enter the sandbox: cannot enter Landlock",
         "die Sandbox kann nicht betreten werden: cannot enter Landlock"},
    };
    for (const Case& c : cases) {
        // Names the code in any failure message, since all cases share one assertion site.
        SCOPED_TRACE(c.code);
        const ConverterEnd end = c.source ? convert(*c.source) : said(c.line);
        // Only real runs are checked against the binary: exit code 1 and the bracketed code after
        // ": ". This ties the table's codes to what the converter really writes.
        if (c.source) {
            EXPECT_EQ(end.exitCode, 1);
            EXPECT_TRUE(end.standardError.contains(": [" + QByteArray(c.code) + "] "))
                << end.standardError.toStdString();
        }
        // Some expected texts keep the converter's English tail after the colon, e.g. "permission
        // denied" or "socket", because only the lead-in is translated.
        EXPECT_EQ(converterFailureReason(end, m_names), QString::fromUtf8(c.german));
    }
}

// A write into the temporary folder is still named as the temporary folder's failure, and a
// code this window does not know shows the converter's own words with the user's name.
TEST_F(CodedReasons, TheTemporaryFolderAndUnknownCodesKeepTheirOwnReasons) {
    // The failed write names temporaryResult, which lies inside the work folder, so the expected
    // reason names temporaryRoot ("/tmp") and the out-of-space cause rather than the file.
    const QByteArray full = "[write-failed] cannot write " + m_names.temporaryResult.toUtf8() +
                            ": no space left on device";
    EXPECT_EQ(converterFailureReason(said(full), m_names),
              QString::fromUtf8("kein Platz mehr im temporären Ordner /tmp"));
    // The path inside the message is temporarySource; the expected result drops the code and
    // prefix and puts userName in its place.
    const QByteArray unknown =
        "[colour-drift] colours of " + m_names.temporarySource.toUtf8() + " drift";
    EXPECT_EQ(converterFailureReason(said(unknown), m_names), "colours of urlaub.jpg drift");
    // A line with no bracketed code comes back unchanged after the prefix is removed.
    EXPECT_EQ(converterFailureReason(said("not a JPEG file"), m_names), "not a JPEG file");
}

// The reasons the run gives itself, in German and, without the translation, in the English
// that the tally and the tests have always shown.
TEST_F(CodedReasons, TheRunsOwnReasonsAreTranslated) {
    // Each reason is a function because it is asked for twice, once with the translator and once
    // without.
    struct Case {
        const char* name;
        std::function<QString()> reason;
        const char* english;
        const char* german;
    };
    using Kind = placement::FolderProblem::Kind;
    const QString denied = QStringLiteral("permission denied");
    // FolderWalk takes a std::string base, so the path is encoded to local file-name bytes.
    const QByteArray out = QFile::encodeName(m_dir.path() + "/OUT");
    // OUT holds a real folder, a symbolic link to it and a plain file; each is an obstacle for one
    // walkTo case, while ".." needs no entry.
    ASSERT_TRUE(QDir().mkpath(m_dir.path() + "/OUT/real"));
    ASSERT_TRUE(QFile::link(m_dir.path() + "/OUT/real", m_dir.path() + "/OUT/link"));
    QFile inTheWay(m_dir.path() + "/OUT/file");
    ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
    inTheWay.close();
    // A real walk below OUT, and the reason it gives for the folder it could not have.
    const auto walkTo = [&](const std::string& name) {
        placement::FolderWalk walk;
        placement::FolderProblem problem;
        // The base must open; the folder below it must not, so that problem is filled in for
        // folderProblemReason.
        EXPECT_TRUE(walk.openBase(out.toStdString(), &problem));
        EXPECT_EQ(walk.folderBelow({name}, true, &problem), nullptr);
        return folderProblemReason(problem);
    };
    // Expected texts write %1 for OUT, because the walk's reasons carry the full temporary path.
    const QString shownOut = m_dir.path() + "/OUT";
    const std::vector<Case> cases = {
        {"source missing", [] { return runFailureReason(RunFailure::SourceMissing); },
         "source file missing", "Quelldatei fehlt"},
        {"source unreadable", [] { return runFailureReason(RunFailure::SourceUnreadable); },
         "source file cannot be read", "Quelldatei kann nicht gelesen werden"},
        {"source not copied", [&] { return runFailureReason(RunFailure::SourceNotCopied, denied); },
         "source file could not be copied: permission denied",
         "Quelldatei konnte nicht kopiert werden: permission denied"},
        {"converter not written", [] { return runFailureReason(RunFailure::ConverterNotWritten); },
         "converter could not be written", "Umwandler konnte nicht geschrieben werden"},
        {"converter not started",
         [&] { return runFailureReason(RunFailure::ConverterNotStarted, denied); },
         "converter could not be started: permission denied",
         "Umwandler konnte nicht gestartet werden: permission denied"},
        {"no valid PNG", [] { return runFailureReason(RunFailure::NoValidPng); },
         "converter wrote no valid PNG", "Umwandler hat keine gültige PNG-Datei geschrieben"},
        {"output folder missing", [] { return runFailureReason(RunFailure::OutputFolderMissing); },
         "output folder missing", "Zielordner fehlt"},
        {"result unreadable",
         [&] { return runFailureReason(RunFailure::ResultUnreadable, denied); },
         "result cannot be read: permission denied",
         "Ergebnis kann nicht gelesen werden: permission denied"},
        {"destination not writable",
         [&] { return runFailureReason(RunFailure::DestinationNotWritable, denied); },
         "destination cannot be written: permission denied",
         "Ziel kann nicht geschrieben werden: permission denied"},
        {"destination is the source",
         [] { return runFailureReason(RunFailure::DestinationIsSource); },
         "destination is the source file", "Ziel ist die Quelldatei"},
        {"destination read-only", [] { return runFailureReason(RunFailure::DestinationReadOnly); },
         "destination is read-only", "Ziel ist schreibgeschützt"},
        {"data ended early, one row",
         [] { return *earlyEndOf("x.jpg: data ended early: 0 of 1 rows decoded\n", "x.jpg"); },
         "data ended early: 0 of 1 rows decoded", "Daten enden vorzeitig: 0 von 1 Zeile dekodiert"},
        {"data ended early, rows",
         [] {
             // The warning line comes first to show that earlyEndOf finds the early-end line among
             // others. Here 480 rows gives "Zeilen", while the single row above gives "Zeile".
             return *earlyEndOf(
                 "x.jpg: warning: odd\nx.jpg: data ended early: 17 of 480 rows "
                 "decoded\n",
                 "x.jpg");
         },
         "data ended early: 17 of 480 rows decoded",
         "Daten enden vorzeitig: 17 von 480 Zeilen dekodiert"},
        {"symbolic link on the way", [&] { return walkTo("link"); },
         "%1/link is a symbolic link: not followed",
         "%1/link ist ein symbolischer Link: wird nicht verfolgt"},
        {"file in the way", [&] { return walkTo("file"); },
         "cannot make the folder %1/file: a file is in the way",
         "Ordner %1/file kann nicht angelegt werden: eine Datei steht im Weg"},
        {"name not kept", [&] { return walkTo(".."); }, "%1/..: not a folder name that can be kept",
         "%1/..: kein Ordnername, der beibehalten werden kann"},
        {"folder not made",
         [] {
             // A problem built by hand: EACCES shows as "permission denied" in both languages, so
             // only the surrounding words change.
             return folderProblemReason({Kind::CannotMake, "/out/a", EACCES});
         },
         "cannot make the folder /out/a: permission denied",
         "Ordner /out/a kann nicht angelegt werden: permission denied"},
        {"names not saved",
         [] {
             // With no path, the reason names no folder; EIO's text stays English in both
             // expectations.
             return folderProblemReason({Kind::CannotSaveNames, {}, EIO});
         },
         "cannot save the folder's new names to disk: input/output error",
         "die neuen Namen des Ordners können nicht auf dem Datenträger gesichert werden: "
         "input/output error"},
    };
    // Each case checks German first, then removes the translator for the English check and puts it
    // back, so the next case again starts in German.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.reason(), QString::fromUtf8(c.german).replace("%1", shownOut));
        // EXPECT failures do not return, so the translator is always reinstalled before the next
        // case; TearDown removes it at the end.
        QCoreApplication::removeTranslator(&m_german);
        EXPECT_EQ(c.reason(), QString::fromUtf8(c.english).replace("%1", shownOut));
        QCoreApplication::installTranslator(&m_german);
    }
}

}  // namespace
