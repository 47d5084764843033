// The window in each shipped language: every caption fits its fixed-size control, and a
// language or translation file that cannot be used leaves the window in English.
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QToolTip>
#include <QTranslator>
#include <QTreeWidget>

#include "app/translations.h"
#include "batch/converter_messages.h"
#include "batch/run_tally.h"
#include "filelist/file_list_view.h"
#include "support/error_report.h"
#include "tests/gui/form_fixture.h"

namespace pelomar::testing {
namespace {

class TranslatedForm : public FormFixture {
  protected:
    // Translators live as the application's children; deleting one takes it out again, so the
    // other tests see the English source texts.
    void TearDown() override {
        m_form.reset();
        qDeleteAll(qApp->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly));
        FormFixture::TearDown();
    }
};

// A caption whose widest line the control cannot show in full.
struct Clipped {
    QString control;
    QString text;
    int needed = 0;
    int available = 0;
};

void checkFits(std::vector<Clipped>& clipped, const QString& control, const QString& text,
               int needed, int available) {
    if (needed > available) clipped.push_back({control, text, needed, available});
}

// Each caption of the window against the room its control has.
std::vector<Clipped> clippedCaptions(MainWindow& form) {
    std::vector<Clipped> clipped;
    // A push button's text needs its width plus the style's margin and frame on each side (the
    // button's size hint would add the style's smallest button width, which is no text's).
    const auto buttonNeeds = [](QPushButton* button, const QString& text) {
        QStyle* style = button->style();
        return button->fontMetrics().horizontalAdvance(text) +
               2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
               2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    };
    for (QPushButton* button :
         {addFilesButtonOf(form), addFolderButtonOf(form), startButtonOf(form),
          clearListButtonOf(form), loadSamplesButtonOf(form), browseButtonOf(form)}) {
        checkFits(clipped, button->accessibleName(), button->text(),
                  buttonNeeds(button, button->text()), button->width());
    }
    // The start button turns into the stop button during a run.
    const QString stop = QCoreApplication::translate("MainWindow", "Stop Converting");
    checkFits(clipped, QStringLiteral("stop"), stop, buttonNeeds(startButtonOf(form), stop),
              startButtonOf(form)->width());
    for (QRadioButton* option : {saveToFolderOptionOf(form), saveBesideSourceOptionOf(form)}) {
        checkFits(clipped, option->accessibleName(), option->text(), option->sizeHint().width(),
                  option->width());
    }
    for (QCheckBox* option : {keepSubfoldersOptionOf(form), keepFileDatesOptionOf(form)}) {
        checkFits(clipped, option->accessibleName(), option->text(), option->sizeHint().width(),
                  option->width());
        // The two check boxes sit right of the option rows: they must not reach past the group.
        checkFits(clipped, option->accessibleName() + QStringLiteral(" (group)"), option->text(),
                  option->x() + option->sizeHint().width(), saveOptionGroupOf(form)->width());
    }
    // The choice for existing PNGs: its label, and the combo box's longest item.
    checkFits(clipped, existingLabelOf(form)->objectName(), existingLabelOf(form)->text(),
              existingLabelOf(form)->sizeHint().width(), existingLabelOf(form)->width());
    checkFits(clipped, existingChoiceOf(form)->accessibleName(),
              existingChoiceOf(form)->currentText(), existingChoiceOf(form)->sizeHint().width(),
              existingChoiceOf(form)->width());
    QGroupBox* group = saveOptionGroupOf(form);
    QStyleOptionGroupBox groupOption;
    groupOption.initFrom(group);
    groupOption.text = group->title();
    groupOption.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect label = group->style()->subControlRect(QStyle::CC_GroupBox, &groupOption,
                                                       QStyle::SC_GroupBoxLabel, group);
    checkFits(clipped, QStringLiteral("group"), group->title(),
              group->fontMetrics().horizontalAdvance(group->title()), label.width());
    checkFits(clipped, QStringLiteral("group (frame)"), group->title(), label.right(),
              group->width());
    QHeaderView* header = fileListOf(form)->header();
    const QString heading = fileListOf(form)->headerItem()->text(0);
    checkFits(clipped, QStringLiteral("header"), heading,
              header->fontMetrics().horizontalAdvance(heading) + 8,
              fileListOf(form)->viewport()->width());
    return clipped;
}

class EachLanguage : public TranslatedForm, public ::testing::WithParamInterface<const char*> {};

TEST_P(EachLanguage, EveryCaptionFitsItsControl) {
    ASSERT_TRUE(installTranslations(*qApp, QLocale(QString::fromLatin1(GetParam()))));
    MainWindow& window = startForm();
    // The window really speaks the language, or the measuring below would be of English.
    EXPECT_NE(addFilesButtonOf(window)->text(), QStringLiteral("Add Image File(s)"));
    EXPECT_NE(keepFileDatesOptionOf(window)->text(), QStringLiteral("Keep file dates"));
    for (const Clipped& c : clippedCaptions(window)) {
        ADD_FAILURE() << GetParam() << ": " << c.control.toStdString() << " \""
                      << c.text.toStdString() << "\" needs " << c.needed << " px, has "
                      << c.available;
    }
}

// A long tip breaks into lines of a readable width instead of one line across the screen.
TEST_P(EachLanguage, LongToolTipsAreWrapped) {
    ASSERT_TRUE(installTranslations(*qApp, QLocale(QString::fromLatin1(GetParam()))));
    MainWindow& window = startForm();
    window.show();
    for (QCheckBox* option : {keepSubfoldersOptionOf(window), keepFileDatesOptionOf(window)}) {
        QToolTip::showText(option->mapToGlobal(QPoint(5, 5)), option->toolTip(), option);
        QWidget* tip = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->inherits("QTipLabel") && widget->isVisible()) tip = widget;
        ASSERT_TRUE(tip) << option->text().toStdString();
        const int lineHeight = tip->fontMetrics().height();
        // Qt breaks a rich-text tip at about 80 average characters, plus its margins.
        const int widthLimit = 82 * tip->fontMetrics().averageCharWidth();
        EXPECT_LE(tip->width(), widthLimit) << GetParam() << ": " << option->text().toStdString();
        // The keep-subfolders tip is two sentences: longer than one such line in every language.
        if (option == keepSubfoldersOptionOf(window)) {
            EXPECT_GE(tip->height(), 2 * lineHeight) << GetParam();
        }
        QToolTip::hideText();
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, EachLanguage,
                         ::testing::Values("de_DE", "fr_FR", "es_ES", "it_IT", "pt_BR", "pl_PL",
                                           "ja_JP"),
                         [](const auto& paramInfo) { return std::string(paramInfo.param); });

TEST_F(TranslatedForm, EnglishCaptionsFitTheirControls) {
    MainWindow& window = startForm();
    EXPECT_EQ(addFilesButtonOf(window)->text(), QStringLiteral("Add Image File(s)"));
    EXPECT_TRUE(clippedCaptions(window).empty());
}

// A locale, and the folder its translation is looked for in.
struct UnusableTranslation {
    const char* name;
    const char* locale;
    QByteArray qmBytes;  // written as pelomar_de.qm; empty: no file at all
};

class UnusableTranslations : public TranslatedForm,
                             public ::testing::WithParamInterface<UnusableTranslation> {};

TEST_P(UnusableTranslations, LeaveTheWindowInEnglishSilently) {
    const UnusableTranslation& c = GetParam();
    const QString folder = path(QStringLiteral("i18n"));
    QDir().mkpath(folder);
    if (!c.qmBytes.isEmpty()) {
        ASSERT_TRUE(writeTextFile(folder + QStringLiteral("/pelomar_de.qm"), c.qmBytes));
    }
    EXPECT_FALSE(installTranslations(*qApp, QLocale(QString::fromLatin1(c.locale)), folder));
    MainWindow& window = startForm();
    EXPECT_EQ(addFilesButtonOf(window)->text(), QStringLiteral("Add Image File(s)"));
    EXPECT_EQ(keepSubfoldersOptionOf(window)->text(), QStringLiteral("Keep subfolders"));
    EXPECT_TRUE(boxes.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableTranslations,
    ::testing::Values(UnusableTranslation{"UnknownLanguage", "xx_XX", {}},
                      UnusableTranslation{"MissingFile", "de_DE", {}},
                      UnusableTranslation{"GarbageFile", "de_DE", QByteArray(600, '\x5a')},
                      // The .qm magic number followed by a cut-off section.
                      UnusableTranslation{"TruncatedFile", "de_DE",
                                          QByteArray::fromHex("3cb86418caef9c95cd211cbf60a1bd"
                                                              "dd42ff00ff00ff")}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// The built-in translations are found from a regional locale's language and for Brazil's own.
TEST_F(TranslatedForm, RegionalLocaleFindsItsLanguage) {
    struct Case {
        const char* locale;
        const char* addFiles;
    };
    for (const Case& c :
         {Case{"de_AT", "Bilddatei(en) hinzufügen"}, Case{"pt_BR", "Adicionar imagens"},
          Case{"ja_JP", "画像ファイルを追加"}}) {
        SCOPED_TRACE(c.locale);
        ASSERT_TRUE(installTranslations(*qApp, QLocale(QString::fromLatin1(c.locale))));
        EXPECT_EQ(QCoreApplication::translate("MainWindow", "Add Image File(s)"),
                  QString::fromUtf8(c.addFiles));
        qDeleteAll(qApp->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly));
    }
}

// The error box in the user's language, but with the routine's name as support knows it.
TEST_F(TranslatedForm, TheErrorBoxSpeaksTheLanguageAndKeepsTheRoutine) {
    struct Case {
        const char* locale;
        const char* title;
        const char* unknown;
        const char* atLine;
        const char* request;
    };
    const QString source = reportSource("Form1.PushButton1_Click");
    for (const Case& c : {Case{"de_DE", "Programmfehler", "Unbekannter Fehler", "in Zeile 118",
                               "Bitte senden Sie ein Bildschirmfoto dieser Meldung per E-Mail an "},
                          Case{"ja_JP", "アプリケーションエラー", "不明なエラー", "118 行目",
                               "このメッセージのスクリーンショットを "}}) {
        SCOPED_TRACE(c.locale);
        ASSERT_TRUE(installTranslations(*qApp, QLocale(QString::fromLatin1(c.locale))));
        const QString request = QString::fromUtf8(c.request) + supportAddress();
        StepRunner steps(boxes, source);
        steps.step(118, [] { throw 0; });
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].title, QString::fromUtf8(c.title));
        EXPECT_TRUE(boxes.shown[0].text.startsWith(QString::fromUtf8(c.unknown) + "\r\n" + source +
                                                   QString::fromUtf8(c.atLine) + "\r\r" + request))
            << boxes.shown[0].text.toStdString();
        boxes.shown.clear();
        qDeleteAll(qApp->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly));
    }
}

// The reasons the window itself gives for a converter's end, in the user's language.
TEST_F(TranslatedForm, TheWindowsOwnFailureReasonsAreTranslated) {
    ASSERT_TRUE(installTranslations(*qApp, QLocale(QStringLiteral("de_DE"))));
    ConverterEnd crashed;
    crashed.crashed = true;
    ConverterEnd failed;
    failed.exitCode = 70;
    EXPECT_EQ(converterFailureReason(crashed, {}), QString::fromUtf8("Umwandler abgestürzt"));
    EXPECT_EQ(converterFailureReason(failed, {}),
              QString::fromUtf8("Umwandler mit Exit-Code 70 gescheitert"));
    EXPECT_EQ(converterFailureReason({}, {}),
              QString::fromUtf8("Umwandler hat kein Ergebnis geschrieben"));
    EXPECT_EQ(temporaryFolderFailure(QStringLiteral("Read-only file system"), "/tmp"),
              QString::fromUtf8(
                  "der temporäre Ordner /tmp hat die Arbeit verweigert: Read-only file system"));
}

// A stopped run's count in each language's plural forms: French and Brazilian Portuguese take
// the singular for 0 too, Polish has a form for 2-4 (also 22-24, not 12-14) and one for the
// rest, Japanese has none.
struct PluralCase {
    const char* locale;
    int converted;
    const char* line;  // the message's last line, "%n of 30 ..." in the language
};

class PluralForms : public TranslatedForm, public ::testing::WithParamInterface<PluralCase> {};

TEST_P(PluralForms, CountsTakeTheirLanguagesForm) {
    const PluralCase& c = GetParam();
    ASSERT_TRUE(installTranslations(*qApp, QLocale(QString::fromLatin1(c.locale))));
    RunTally tally;
    tally.begin(30);
    for (int i = 0; i < c.converted; ++i) tally.converted(QStringLiteral("/out"), true);
    EXPECT_EQ(tally.finalMessage(true).split(QLatin1Char('\n')).last(), QString::fromUtf8(c.line));
}

INSTANTIATE_TEST_SUITE_P(
    Shipped, PluralForms,
    ::testing::Values(PluralCase{"de_DE", 0, "0 von 30 Dateien wurden umgewandelt."},
                      PluralCase{"de_DE", 1, "1 von 30 Dateien wurde umgewandelt."},
                      PluralCase{"de_DE", 2, "2 von 30 Dateien wurden umgewandelt."},
                      PluralCase{"de_DE", 5, "5 von 30 Dateien wurden umgewandelt."},
                      PluralCase{"de_DE", 22, "22 von 30 Dateien wurden umgewandelt."},
                      PluralCase{"fr_FR", 0, "0 fichier sur 30 a été converti."},
                      PluralCase{"fr_FR", 1, "1 fichier sur 30 a été converti."},
                      PluralCase{"fr_FR", 2, "2 fichiers sur 30 ont été convertis."},
                      PluralCase{"fr_FR", 5, "5 fichiers sur 30 ont été convertis."},
                      PluralCase{"fr_FR", 22, "22 fichiers sur 30 ont été convertis."},
                      PluralCase{"es_ES", 0, "Se convirtieron 0 de 30 archivos."},
                      PluralCase{"es_ES", 1, "Se convirtió 1 de 30 archivos."},
                      PluralCase{"es_ES", 2, "Se convirtieron 2 de 30 archivos."},
                      PluralCase{"es_ES", 5, "Se convirtieron 5 de 30 archivos."},
                      PluralCase{"es_ES", 22, "Se convirtieron 22 de 30 archivos."},
                      PluralCase{"it_IT", 0, "0 file su 30 sono stati convertiti."},
                      PluralCase{"it_IT", 1, "1 file su 30 è stato convertito."},
                      PluralCase{"it_IT", 2, "2 file su 30 sono stati convertiti."},
                      PluralCase{"it_IT", 5, "5 file su 30 sono stati convertiti."},
                      PluralCase{"it_IT", 22, "22 file su 30 sono stati convertiti."},
                      PluralCase{"pt_BR", 0, "0 de 30 arquivos foi convertido."},
                      PluralCase{"pt_BR", 1, "1 de 30 arquivos foi convertido."},
                      PluralCase{"pt_BR", 2, "2 de 30 arquivos foram convertidos."},
                      PluralCase{"pt_BR", 5, "5 de 30 arquivos foram convertidos."},
                      PluralCase{"pt_BR", 22, "22 de 30 arquivos foram convertidos."},
                      PluralCase{"pl_PL", 0, "Przekonwertowano 0 plików z 30."},
                      PluralCase{"pl_PL", 1, "Przekonwertowano 1 plik z 30."},
                      PluralCase{"pl_PL", 2, "Przekonwertowano 2 pliki z 30."},
                      PluralCase{"pl_PL", 5, "Przekonwertowano 5 plików z 30."},
                      PluralCase{"pl_PL", 12, "Przekonwertowano 12 plików z 30."},
                      PluralCase{"pl_PL", 22, "Przekonwertowano 22 pliki z 30."},
                      PluralCase{"ja_JP", 0, "30 個中 0 個のファイルを変換しました。"},
                      PluralCase{"ja_JP", 1, "30 個中 1 個のファイルを変換しました。"},
                      PluralCase{"ja_JP", 2, "30 個中 2 個のファイルを変換しました。"},
                      PluralCase{"ja_JP", 5, "30 個中 5 個のファイルを変換しました。"},
                      PluralCase{"ja_JP", 22, "30 個中 22 個のファイルを変換しました。"}),
    [](const auto& paramInfo) {
        return std::string(paramInfo.param.locale) + "_" +
               std::to_string(paramInfo.param.converted);
    });

}  // namespace
}  // namespace pelomar::testing
