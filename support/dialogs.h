// Small interfaces for the outside effects that the window's commands use, so that tests can
// answer them: the open-file dialog and opening a folder in the file manager.
#pragma once

#include <QString>

namespace pelomar {

struct OpenFileRequest {
    QString fileName;
    unsigned flags = 0;
    QString title;
    // Description and pattern separated by '|', with a trailing '|'.
    QString filter;
};

struct OpenFileResult {
    // Empty on cancel; one full path; or the folder, then each name, separated by NUL. A file
    // from another folder than the first is given by its full path instead of its name.
    QString fileName;
    // The chosen names did not fit the dialog's buffer.
    bool bufferTooSmall = false;
};

class OpenFileDialog {
public:
    virtual ~OpenFileDialog() = default;
    virtual OpenFileResult showOpen(const OpenFileRequest& request) = 0;
};

class FolderOpener {
public:
    virtual ~FolderOpener() = default;
    // Shows the folder in the platform's file manager; failures are ignored.
    virtual void openFolder(const QString& folder) = 0;
};

}  // namespace pelomar
