// Small interfaces for the outside effects that the window's commands use, so that tests can
// answer them: the open-file dialog and opening a folder in the file manager.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QObject;

namespace pelomar {

struct OpenFileRequest {
    QString title;
    // Qt's form: "Description (pattern)".
    QString filter;
};

struct OpenFileResult {
    // The full path of each picked file, in the order picked; none on cancel.
    QStringList paths;
    // More files were picked than one command takes; paths is then empty.
    bool tooManyFiles = false;
};

class OpenFileDialog {
  public:
    virtual ~OpenFileDialog() = default;
    virtual OpenFileResult showOpen(const OpenFileRequest& request) = 0;
};

class FolderOpener {
  public:
    virtual ~FolderOpener() = default;
    // Shows the folder in the platform's file manager. When no program opened it, failed runs
    // later, from the event loop, unless context is gone by then.
    virtual void openFolder(const QString& folder, QObject* context,
                            std::function<void()> failed) = 0;
};

}  // namespace pelomar
