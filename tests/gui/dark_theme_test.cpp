// A dark desktop hands the program Fusion with a dark palette. Every text of the window, its list
// and its message boxes must stay readable then: measured on the rendered window, each text
// stands out from what lies behind it by a contrast of at least 4.5 to 1.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QTreeWidgetItem>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "filelist/file_list_view.h"
#include "support/progress_bar.h"
#include "support/qt_dialogs.h"
#include "tests/gui/form_fixture.h"

namespace pelomar::testing {
namespace {

// The palette of a typical dark desktop theme.
QPalette darkPalette() {
    QPalette palette;
    const QColor window(45, 45, 48);
    const QColor base(30, 30, 32);
    const QColor text(230, 230, 230);
    const QColor dimmed(140, 140, 140);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, dimmed);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(58, 58, 62));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Link, QColor(90, 160, 240));
    palette.setColor(QPalette::Highlight, QColor(42, 110, 200));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Light, QColor(80, 80, 84));
    palette.setColor(QPalette::Midlight, QColor(66, 66, 70));
    palette.setColor(QPalette::Mid, QColor(40, 40, 42));
    palette.setColor(QPalette::Dark, QColor(20, 20, 22));
    palette.setColor(QPalette::Shadow, Qt::black);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, dimmed);
    return palette;
}

// WCAG's relative luminance and contrast ratio.
double luminance(QRgb pixel) {
    auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(pixel)) + 0.7152 * channel(qGreen(pixel)) +
           0.0722 * channel(qBlue(pixel));
}

double contrast(QRgb a, QRgb b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Measure {
    int textPixels = 0;
    double ratio = 0;
};

// The text's pixels are those that change when the text is taken away, and what was under each
// of them then is its background. A glyph's edges are blended with the background, so the
// text's contrast is that of its strongest tenth of pixels.
Measure measureText(const QImage& withText, const QImage& withoutText, const QRect& area) {
    std::vector<double> ratios;
    const QRect inside = area.intersected(withText.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb a = withText.pixel(x, y) | 0xff000000;
            const QRgb b = withoutText.pixel(x, y) | 0xff000000;
            if (a != b) ratios.push_back(contrast(a, b));
        }
    }
    Measure measure;
    measure.textPixels = static_cast<int>(ratios.size());
    if (ratios.empty()) return measure;
    std::sort(ratios.begin(), ratios.end());
    measure.ratio = ratios[ratios.size() * 9 / 10];
    return measure;
}

// One text of the window: the control it is on and how to take it away. A control with several
// texts names the part of itself that each one fills, and each is measured alone.
struct WindowText {
    const char* label;
    std::function<QWidget*(MainWindow&)> control;
    std::function<void(MainWindow&)> removeText;
    std::function<std::vector<QRect>(MainWindow&)> parts = {};
};

std::vector<QRect> listRows(MainWindow& f) {
    std::vector<QRect> rows;
    for (int row = 0; row < fileListOf(f)->topLevelItemCount(); ++row)
        rows.push_back(fileListOf(f)->visualItemRect(fileListOf(f)->topLevelItem(row)));
    return rows;
}

void blankButton(QPushButton* button) {
    button->setText(QString());
}

const std::vector<WindowText>& windowTexts() {
    static const std::vector<WindowText> texts = {
        {"AddFilesButton", [](MainWindow& f) { return addFilesButtonOf(f); },
         [](MainWindow& f) { blankButton(addFilesButtonOf(f)); }},
        {"AddFolderButton", [](MainWindow& f) { return addFolderButtonOf(f); },
         [](MainWindow& f) { blankButton(addFolderButtonOf(f)); }},
        {"StartButton", [](MainWindow& f) { return startButtonOf(f); },
         [](MainWindow& f) { blankButton(startButtonOf(f)); }},
        {"ClearListButton", [](MainWindow& f) { return clearListButtonOf(f); },
         [](MainWindow& f) { blankButton(clearListButtonOf(f)); }},
        {"LoadSamplesButton", [](MainWindow& f) { return loadSamplesButtonOf(f); },
         [](MainWindow& f) { blankButton(loadSamplesButtonOf(f)); }},
        {"BrowseButton", [](MainWindow& f) { return browseButtonOf(f); },
         [](MainWindow& f) { blankButton(browseButtonOf(f)); }},
        {"SaveOptionTitle", [](MainWindow& f) { return saveOptionGroupOf(f); },
         // A blank title keeps the title's row, so the frame below it stays where it was.
         [](MainWindow& f) { saveOptionGroupOf(f)->setTitle(QStringLiteral(" ")); }},
        {"SaveToFolderOption", [](MainWindow& f) { return saveToFolderOptionOf(f); },
         [](MainWindow& f) { saveToFolderOptionOf(f)->setText(QString()); }},
        {"SaveBesideSourceOption", [](MainWindow& f) { return saveBesideSourceOptionOf(f); },
         [](MainWindow& f) { saveBesideSourceOptionOf(f)->setText(QString()); }},
        {"OutputFolder", [](MainWindow& f) { return outputFolderEditOf(f); },
         [](MainWindow& f) {
             const QSignalBlocker quiet(outputFolderEditOf(f));
             outputFolderEditOf(f)->setText(QString());
         }},
        {"ProgressBar", [](MainWindow& f) { return progressBarOf(f); },
         [](MainWindow& f) { progressBarOf(f)->setText(QString()); }},
        {"ListEntries", [](MainWindow& f) { return fileListOf(f)->viewport(); },
         [](MainWindow& f) {
             for (int row = 0; row < fileListOf(f)->topLevelItemCount(); ++row)
                 fileListOf(f)->topLevelItem(row)->setText(0, QString());
         },
         listRows},
        {"ListHeader", [](MainWindow& f) { return fileListOf(f)->header(); },
         [](MainWindow& f) { fileListOf(f)->setHeaderLabels({QString()}); }},
    };
    return texts;
}

// Runs the test under Fusion and the dark palette and puts the application's own back after.
class DarkThemeTest : public FormFixture {
  protected:
    void SetUp() override {
        FormFixture::SetUp();
        m_styleName = QApplication::style()->name();
        m_palette = QApplication::palette();
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(darkPalette());
    }
    void TearDown() override {
        m_form.reset();
        QApplication::setStyle(QStyleFactory::create(m_styleName));
        QApplication::setPalette(m_palette);
        FormFixture::TearDown();
    }

    // A window as a person sees it: a list with entries, one selected, and an output folder.
    MainWindow& filledForm() {
        MainWindow& f = startForm();
        for (const char* name : {"/home/alex/Pictures/Holiday/beach.jpg",
                                 "/home/alex/Pictures/Holiday/harbour at night.jpg",
                                 "/home/alex/Pictures/Holiday/old town.jpg"})
            fileListOf(f)->addEntry(QString::fromUtf8(name));
        fileListOf(f)->setCurrentItem(fileListOf(f)->topLevelItem(1));
        progressBarOf(f)->setValue(40);
        f.resize(f.size());
        return f;
    }

    QString m_styleName;
    QPalette m_palette;
};

class DarkWindowTextTest : public DarkThemeTest, public ::testing::WithParamInterface<int> {};

TEST_P(DarkWindowTextTest, StandsOutFromItsBackground) {
    const WindowText& text = windowTexts()[static_cast<size_t>(GetParam())];
    MainWindow& f = filledForm();
    QWidget* control = text.control(f);
    const std::vector<QRect> parts =
        text.parts ? text.parts(f) : std::vector<QRect>{control->rect()};
    ASSERT_FALSE(parts.empty());

    const QImage withText = f.grab().toImage();
    text.removeText(f);
    const QImage withoutText = f.grab().toImage();

    for (size_t i = 0; i < parts.size(); ++i) {
        const QRect area(control->mapTo(&f, parts[i].topLeft()), parts[i].size());
        const Measure measure = measureText(withText, withoutText, area);
        ASSERT_GT(measure.textPixels, 10) << "no text found on " << text.label << " part " << i;
        EXPECT_GE(measure.ratio, 4.5)
            << text.label << " part " << i << ": contrast " << measure.ratio << ":1";
    }
}

INSTANTIATE_TEST_SUITE_P(Window, DarkWindowTextTest,
                         ::testing::Range(0, static_cast<int>(windowTexts().size())),
                         [](const auto& paramInfo) {
                             return std::string(windowTexts()[size_t(paramInfo.param)].label);
                         });

// The message boxes belong to the window, so anything the window puts on its controls would
// reach them too.
TEST_F(DarkThemeTest, MessageBoxTextStandsOutFromItsBackground) {
    MainWindow& f = filledForm();
    QtMessageBoxes qtBoxes;
    qtBoxes.setOwner(&f);
    Measure measure;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (label) {
            const QImage withText = box->grab().toImage();
            const QString kept = label->text();
            label->setText(QString());
            const QImage withoutText = box->grab().toImage();
            label->setText(kept);
            measure = measureText(withText, withoutText,
                                  QRect(label->mapTo(box, QPoint(0, 0)), label->size()));
        }
        box->accept();
    });
    qtBoxes.inform(QStringLiteral("Pelomar"), QStringLiteral("6 file(s) converted."),
                   MessageBoxes::Icon::None);
    ASSERT_GT(measure.textPixels, 10) << "the message box showed no text";
    EXPECT_GE(measure.ratio, 4.5) << "contrast " << measure.ratio << ":1";
}

}  // namespace
}  // namespace pelomar::testing
