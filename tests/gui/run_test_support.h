// A real window running real conversions: small JPEGs made on the spot, a private "TEMP" for
// every test, and a hook that acts while the run lets window events through.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>
#include <random>
#include <vector>

#include "batch/converter_resource.h"
#include "filelist/file_list_view.h"
#include "support/progress_bar.h"
#include "tests/core/process_test_support.h"
#include "tests/gui/form_fixture.h"

// Failed comparisons of texts show the texts. Internal linkage: no clash with another test
// file's printer.
[[maybe_unused]] static void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace pelomar::testing {

// A converter that is whatever bytes the test gives it, usually a shell script.
class ScriptConverter : public ConverterSource {
  public:
    explicit ScriptConverter(QByteArray script) : m_bytes(std::move(script)) {}
    QByteArray converterBytes() override { return m_bytes; }

  private:
    QByteArray m_bytes;
};

// The real converter, started half a second late each time: time enough for a test to use the
// list while the run waits for it, before the next file shows the busy pointer again.
class SlowConverter : public ScriptConverter {
  public:
    SlowConverter()
        : ScriptConverter(QByteArray("#!/bin/sh\nsleep 0.5\nexec '") +
                          QByteArray(PELOMAR_CONVERTER_BUILD_PATH) + "' \"$@\"\n") {}
};

// The fixture's recording boxes, with a look at the window at the moment a box comes up.
class ObservedMessageBoxes : public MessageBoxes {
  public:
    explicit ObservedMessageBoxes(FakeMessageBoxes& recorder) : m_recorder(recorder) {}
    void inform(const QString& title, const QString& text, Icon icon) override {
        if (onShown) onShown();
        m_recorder.inform(title, text, icon);
    }
    bool askYesNo(const QString& title, const QString& text) override {
        if (onShown) onShown();
        return m_recorder.askYesNo(title, text);
    }
    bool informOfferingFolder(const QString& title, const QString& text) override {
        if (onShown) onShown();
        return m_recorder.informOfferingFolder(title, text);
    }
    std::function<void()> onShown;

  private:
    FakeMessageBoxes& m_recorder;
};

// Calls action whenever the window processes events, from the first time control comes back
// to the event loop until action answers true. A zero-interval timer is due on every pass, so
// it fires inside the run's own event processing: between files and on each poll of the
// converter.
class DuringRun {
  public:
    explicit DuringRun(std::function<bool()> action) : m_action(std::move(action)) {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // A nested event loop inside the action must not run the action again.
            if (m_inside) return;
            m_inside = true;
            ++m_calls;
            if (m_action()) {
                m_timer.stop();
                m_done = true;
            }
            m_inside = false;
        });
        m_timer.start();
    }
    bool done() const { return m_done; }
    int calls() const { return m_calls; }

  private:
    QTimer m_timer;
    std::function<bool()> m_action;
    bool m_inside = false;
    bool m_done = false;
    int m_calls = 0;
};

// The process has ended (see processIsGoneOrZombie). Gives the kill a few seconds to land,
// events running.
inline bool processEnded(qint64 pid) {
    return QTest::qWaitFor([pid] { return processIsGoneOrZombie(pid); }, 5000);
}

inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Everything in a folder, hidden names included, sorted by name.
inline QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// A PNG that was written to its end: the signature, a last IEND chunk, and a decodable image.
inline bool isCompletePng(const QString& path) {
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    static const QByteArray iend("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    const QByteArray bytes = fileBytes(path);
    if (!bytes.startsWith(signature) || !bytes.endsWith(iend)) return false;
    QImageReader reader(path, "png");
    return !reader.read().isNull();
}

// Both decode to the same pixels: the PNG as written, the JPEG as libjpeg-turbo reads it
// through Qt with default settings.
inline ::testing::AssertionResult samePixels(const QString& pngPath, const QString& jpegPath) {
    const std::string png = pngPath.toStdString();
    const std::string jpeg = jpegPath.toStdString();
    if (!isCompletePng(pngPath))
        return ::testing::AssertionFailure() << png << " is not a whole PNG";
    const QImage result = QImage(pngPath, "png").convertToFormat(QImage::Format_RGB32);
    const QImage original = QImage(jpegPath, "jpg").convertToFormat(QImage::Format_RGB32);
    if (original.isNull()) return ::testing::AssertionFailure() << jpeg << " cannot be decoded";
    if (result.size() != original.size())
        return ::testing::AssertionFailure()
               << png << " is " << result.width() << "x" << result.height() << ", " << jpeg
               << " is " << original.width() << "x" << original.height();
    for (int y = 0; y < result.height(); ++y)
        for (int x = 0; x < result.width(); ++x)
            if (result.pixel(x, y) != original.pixel(x, y))
                return ::testing::AssertionFailure()
                       << png << " differs from " << jpeg << " at " << x << "," << y;
    return ::testing::AssertionSuccess();
}

class RunFixture : public FormFixture {
  protected:
    void SetUp() override {
        FormFixture::SetUp();
        temp = path("tmp");
        out = path("out");
        ASSERT_TRUE(QDir().mkpath(temp));
        ASSERT_TRUE(QDir().mkpath(out));
        m_tempWasSet = qEnvironmentVariableIsSet("TEMP");
        m_savedTemp = qgetenv("TEMP");
        qputenv("TEMP", temp.toUtf8());
    }

    void TearDown() override {
        // The window goes first: a run it still holds ends while TEMP is ours.
        m_form.reset();
        if (m_tempWasSet)
            qputenv("TEMP", m_savedTemp);
        else
            qunsetenv("TEMP");
        FormFixture::TearDown();
    }

    // The window on the given converter (null: the one built into the program), shown so
    // that clicks reach its buttons as a user's would.
    MainWindow& startRunForm(ConverterSource* converter = nullptr) {
        MainWindowServices services = testServices();
        services.messageBoxes = &observedBoxes;
        services.converter = converter;
        startForm(services);
        m_form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_form.get()));
        return *m_form;
    }

    // A small JPEG with a colour ramp and some noise, so that chroma and rounding show up in
    // a pixel comparison. Different seeds give different pictures.
    QString makeJpeg(const QString& relative, QSize size = QSize(23, 17), unsigned seed = 1) {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QImage image(size, QImage::Format_RGB32);
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> noise(-40, 40);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y,
                               qRgb(qBound(0, x * 255 / size.width() + noise(random), 255),
                                    qBound(0, y * 255 / size.height() + noise(random), 255),
                                    qBound(0, int(seed * 37 % 256) + noise(random), 255)));
        EXPECT_TRUE(image.save(file, "JPG")) << file.toStdString();
        return file;
    }

    void addEntries(const QStringList& files) {
        for (const QString& file : files) fileListOf(*m_form)->addEntry(file);
    }

    void chooseOutputFolder(const QString& folderText) {
        saveToFolderOptionOf(*m_form)->click();
        outputFolderEditOf(*m_form)->setText(folderText);
    }
    void chooseBesideSource() { saveBesideSourceOptionOf(*m_form)->click(); }
    // The "Jobs" setting, read at the start of each run.
    void setJobs(const QString& text) {
        ASSERT_TRUE(settings->write(QStringLiteral("Jobs"), text));
    }

    // "Add All File(s) In Folder" on an empty folder, waited for. During a run the command
    // ends soon and gives back the default pointer, which lets the list be changed while the
    // run goes on.
    void addEmptyFolder() {
        QDir().mkpath(path("nothing here"));
        picker.answers = {path("nothing here")};
        QTest::mouseClick(addFolderButtonOf(*m_form), Qt::LeftButton);
        EXPECT_TRUE(listFilled(*m_form));
    }

    // "Start Converting To PNG", clicked; returns once the run has ended, its events having run
    // meanwhile as the window's own loop would run them.
    void clickStart() {
        QTest::mouseClick(startButtonOf(*m_form), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !m_form || !m_form->isConverting(); }, 120000))
            << "the run did not end";
    }

    std::vector<QString> messages() const {
        std::vector<QString> texts;
        for (const auto& shown : boxes.shown) texts.push_back(shown.text);
        return texts;
    }

    bool overrideCursorIsBusy() const {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        return cursor && cursor->shape() == Qt::WaitCursor;
    }

    QString temp;
    QString out;
    ObservedMessageBoxes observedBoxes{boxes};

  private:
    bool m_tempWasSet = false;
    QByteArray m_savedTemp;
};

}  // namespace pelomar::testing
