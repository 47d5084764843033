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
#include <QTranslator>
#include <QTreeWidget>

#include "app/translations.h"
#include "filelist/file_list_view.h"
#include "tests/gui/form_fixture.h"

namespace pelomar::testing {
namespace {

class TranslatedForm : public FormFixture {
  protected:
    // Translators live as the application's children; deleting one takes it out again, so the
    // other tests see the English source texts.
    void TearDown() override {
        form.reset();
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
    for (QPushButton* button : {form.addFilesButton, form.addFolderButton, form.startButton,
                                form.clearListButton, form.loadSamplesButton, form.browseButton}) {
        checkFits(clipped, button->accessibleName(), button->text(),
                  buttonNeeds(button, button->text()), button->width());
    }
    // The start button turns into the stop button during a run.
    const QString stop = QCoreApplication::translate("MainWindow", "Stop Converting");
    checkFits(clipped, QStringLiteral("stop"), stop, buttonNeeds(form.startButton, stop),
              form.startButton->width());
    for (QRadioButton* option : {form.saveToFolderOption, form.saveBesideSourceOption}) {
        checkFits(clipped, option->accessibleName(), option->text(), option->sizeHint().width(),
                  option->width());
    }
    for (QCheckBox* option : {form.keepSubfoldersOption, form.keepFileDatesOption}) {
        checkFits(clipped, option->accessibleName(), option->text(), option->sizeHint().width(),
                  option->width());
        // The two check boxes sit right of the option rows: they must not reach past the group.
        checkFits(clipped, option->accessibleName() + QStringLiteral(" (group)"), option->text(),
                  option->x() + option->sizeHint().width(), form.saveOptionGroup->width());
    }
    // The choice for existing PNGs: its label, and the combo box's longest item.
    checkFits(clipped, form.existingLabel->objectName(), form.existingLabel->text(),
              form.existingLabel->sizeHint().width(), form.existingLabel->width());
    checkFits(clipped, form.existingChoice->accessibleName(), form.existingChoice->currentText(),
              form.existingChoice->sizeHint().width(), form.existingChoice->width());
    QGroupBox* group = form.saveOptionGroup;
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
    QHeaderView* header = form.fileList->header();
    const QString heading = form.fileList->headerItem()->text(0);
    checkFits(clipped, QStringLiteral("header"), heading,
              header->fontMetrics().horizontalAdvance(heading) + 8,
              form.fileList->viewport()->width());
    return clipped;
}

class EachLanguage : public TranslatedForm, public ::testing::WithParamInterface<const char*> {};

TEST_P(EachLanguage, EveryCaptionFitsItsControl) {
    ASSERT_TRUE(installTranslations(*qApp, QLocale(QString::fromLatin1(GetParam()))));
    MainWindow& window = startForm();
    // The window really speaks the language, or the measuring below would be of English.
    EXPECT_NE(window.addFilesButton->text(), QStringLiteral("Add Image File(s)"));
    EXPECT_NE(window.keepFileDatesOption->text(), QStringLiteral("Keep file dates"));
    for (const Clipped& c : clippedCaptions(window)) {
        ADD_FAILURE() << GetParam() << ": " << c.control.toStdString() << " \""
                      << c.text.toStdString() << "\" needs " << c.needed << " px, has "
                      << c.available;
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, EachLanguage,
                         ::testing::Values("de_DE", "fr_FR", "es_ES", "it_IT", "pt_BR", "pl_PL",
                                           "ja_JP"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(TranslatedForm, EnglishCaptionsFitTheirControls) {
    MainWindow& window = startForm();
    EXPECT_EQ(window.addFilesButton->text(), QStringLiteral("Add Image File(s)"));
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
    EXPECT_EQ(window.addFilesButton->text(), QStringLiteral("Add Image File(s)"));
    EXPECT_EQ(window.keepSubfoldersOption->text(), QStringLiteral("Keep subfolders"));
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
    [](const auto& info) { return std::string(info.param.name); });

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

}  // namespace
}  // namespace pelomar::testing
