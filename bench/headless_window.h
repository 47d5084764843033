// What a benchmark needs to build the real main window without a person in front of it: file
// dialogs that are never answered, a file manager that is never opened, and one folder for the
// program, the desktop and the settings.
#pragma once

#include <QString>

#include "app/main_window.h"
#include "support/dialogs.h"
#include "support/folder_picker.h"
#include "support/message_boxes.h"
#include "support/settings_store.h"

namespace pelomar::bench {

class NoOpenFileDialog : public OpenFileDialog {
  public:
    OpenFileResult showOpen(const OpenFileRequest&) override { return {}; }
};

class NoFolderOpener : public FolderOpener {
  public:
    void openFolder(const QString&, QObject*, std::function<void()>) override {}
};

// Owns the unanswered dialogs; the message boxes, the folder picker and the settings are the
// benchmark's own.
class HeadlessWindowServices {
  public:
    MainWindowServices services(MessageBoxes& boxes, FolderPicker& picker, SettingsStore& settings,
                                const QString& folder) {
        MainWindowServices services;
        services.messageBoxes = &boxes;
        services.folderPicker = &picker;
        services.openFileDialog = &m_openDialog;
        services.folderOpener = &m_opener;
        services.settings = &settings;
        services.programFolder = folder;
        services.desktopFolder = [folder] { return folder; };
        return services;
    }

  private:
    NoOpenFileDialog m_openDialog;
    NoFolderOpener m_opener;
};

}  // namespace pelomar::bench
