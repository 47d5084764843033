// A real main window, built on fakes for every dialog and on private folders for the
// settings and the program folder.
#pragma once

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <deque>
#include <memory>
#include <vector>

#include "app/main_window.h"
#include "support/dialogs.h"
#include "support/folder_picker.h"
#include "support/settings_store.h"
#include "tests/core/fake_message_boxes.h"
#include "tests/gui/window_controls.h"

namespace pelomar::testing {

class FakeFolderPicker : public FolderPicker {
  public:
    QString browseForFolder(const QString& prompt, const QString& startFolder) override {
        calls.push_back({prompt, startFolder});
        if (answers.empty()) return {};
        const QString answer = answers.front();
        answers.pop_front();
        return answer;
    }
    struct Call {
        QString prompt;
        QString startFolder;
    };
    std::vector<Call> calls;
    std::deque<QString> answers;
};

class FakeOpenFileDialog : public OpenFileDialog {
  public:
    OpenFileResult showOpen(const OpenFileRequest& request) override {
        requests.push_back(request);
        return next;
    }
    std::vector<OpenFileRequest> requests;
    OpenFileResult next;
};

class FakeFolderOpener : public FolderOpener {
  public:
    void openFolder(const QString& folder, QObject* context,
                    std::function<void()> failed) override {
        opened.push_back(folder);
        // As the real opener learns it: later, once the program that was to open it ended.
        if (!opens) QTimer::singleShot(0, context, failed);
    }
    std::vector<QString> opened;
    // false: no program on the desktop takes folders.
    bool opens = true;
};

inline bool writeTextFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class FormFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        programFolder = m_root.filePath("program");
        desktop = m_root.filePath("Desktop");
        QDir().mkpath(programFolder);
        QDir().mkpath(desktop);
        settingsFolder = m_root.filePath("config");
        settings = std::make_unique<SettingsStore>(settingsFolder);
    }

    // The fakes and private folders that every test window is built on.
    MainWindowServices testServices() {
        MainWindowServices services;
        services.messageBoxes = &boxes;
        services.folderPicker = &picker;
        services.openFileDialog = &openDialog;
        services.folderOpener = &opener;
        services.settings = settings.get();
        services.programFolder = programFolder;
        services.desktopFolder = [this] { return desktop; };
        services.cursorScreenPosition = [this] { return screenPosition; };
        return services;
    }

    // Builds the window and runs its start-up, as the program does before showing it.
    MainWindow& startForm(const MainWindowServices& services) {
        m_form = std::make_unique<MainWindow>(services);
        m_form->load();
        return *m_form;
    }
    MainWindow& startForm() { return startForm(testServices()); }

    // Starts again on the same settings, as a restart of the program would.
    MainWindow& restartForm() {
        m_form.reset();
        settings = std::make_unique<SettingsStore>(settingsFolder);
        return startForm();
    }

    QString path(const QString& relative) const { return m_root.filePath(relative); }

    // Lets the window's events run until it has finished filling its list (a folder, a drop,
    // the samples); false when it has not within waitMs. QTest::qWaitFor is what the QTRY
    // macros wait with; its answer goes to a GoogleTest assertion, which a QTRY failure would
    // not reach.
    static bool listFilled(MainWindow& form, int waitMs = 5000) {
        return QTest::qWaitFor([&] { return !form.isFillingList(); }, waitMs);
    }

    std::vector<FakeMessageBoxes::Shown> reports() const {
        std::vector<FakeMessageBoxes::Shown> found;
        for (const auto& shown : boxes.shown) {
            if (shown.title == QLatin1String("Application Error")) found.push_back(shown);
        }
        return found;
    }

    QTemporaryDir m_root;
    QString programFolder;
    QString desktop;
    QString settingsFolder;
    std::unique_ptr<SettingsStore> settings;
    FakeMessageBoxes boxes;
    FakeFolderPicker picker;
    FakeOpenFileDialog openDialog;
    FakeFolderOpener opener;
    // Where the tests put the pointer on the screen: inside the list's scroll band.
    QPoint screenPosition{0, 330};
    std::unique_ptr<MainWindow> m_form;
};

}  // namespace pelomar::testing
