// The converter's coded reasons in the user's language, under the German translation that the
// build makes for the window.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>

#include "batch/converter_messages.h"
#include "core_test_support.h"

using namespace pelomar;

namespace {

class CodedReasons : public ::testing::Test {
  protected:
    void SetUp() override {
        pelomar::testing::testApplication();
        ASSERT_TRUE(m_german.load(QStringLiteral("pelomar_de"),
                                  QStringLiteral(PELOMAR_TRANSLATIONS_FOLDER)));
        ASSERT_TRUE(QCoreApplication::installTranslator(&m_german));
        ASSERT_TRUE(m_dir.isValid());
        m_names.runFolder = m_dir.path();
        m_names.workFolder = m_names.runFolder + "/slot-1";
        m_names.temporarySource = m_names.workFolder + "/temp-2.jpg";
        m_names.temporaryResult = m_names.workFolder + "/temp-2.png";
        m_names.temporaryRoot = "/tmp";
        m_names.userName = "urlaub.jpg";
        ASSERT_TRUE(QDir().mkpath(m_names.workFolder));
    }
    void TearDown() override { QCoreApplication::removeTranslator(&m_german); }

    // The converter's end as the run sees it, for the given source bytes.
    ConverterEnd convert(const QByteArray& source) {
        QFile file(m_names.temporarySource);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(source);
        file.close();
        QProcess converter;
        converter.start(QStringLiteral(PELOMAR_CONVERT_BINARY),
                        {"-out", "png", "--reason-codes", m_names.temporarySource});
        EXPECT_TRUE(converter.waitForFinished(30000));
        return {false, converter.exitCode(), converter.readAllStandardError()};
    }
    ConverterEnd said(const QByteArray& reason) {
        return {false, 1, m_names.temporarySource.toUtf8() + ": " + reason + "\n"};
    }

    QTranslator m_german;
    QTemporaryDir m_dir;
    ConverterFileNames m_names;
};

// Each code the converter writes: from a real run where a small file makes it fail so, else as
// the converter writes it.
TEST_F(CodedReasons, EachCodeBecomesTheTranslatedReason) {
    struct Case {
        const char* code;
        std::optional<QByteArray> source;  // converted for real
        QByteArray line;                   // else the converter's reason as written
        const char* german;
    };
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
        SCOPED_TRACE(c.code);
        const ConverterEnd end = c.source ? convert(*c.source) : said(c.line);
        if (c.source) {
            EXPECT_EQ(end.exitCode, 1);
            EXPECT_TRUE(end.standardError.contains(": [" + QByteArray(c.code) + "] "))
                << end.standardError.toStdString();
        }
        EXPECT_EQ(converterFailureReason(end, m_names), QString::fromUtf8(c.german));
    }
}

// A write into the temporary folder is still named as the temporary folder's failure, and a
// code this window does not know shows the converter's own words with the user's name.
TEST_F(CodedReasons, TheTemporaryFolderAndUnknownCodesKeepTheirOwnReasons) {
    const QByteArray full = "[write-failed] cannot write " + m_names.temporaryResult.toUtf8() +
                            ": no space left on device";
    EXPECT_EQ(converterFailureReason(said(full), m_names),
              QString::fromUtf8("kein Platz mehr im temporären Ordner /tmp"));
    const QByteArray unknown =
        "[colour-drift] colours of " + m_names.temporarySource.toUtf8() + " drift";
    EXPECT_EQ(converterFailureReason(said(unknown), m_names), "colours of urlaub.jpg drift");
    EXPECT_EQ(converterFailureReason(said("not a JPEG file"), m_names), "not a JPEG file");
}

}  // namespace
