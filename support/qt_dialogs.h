// The Qt implementations of the dialog interfaces, used by the real program.
#pragma once

#include "support/dialogs.h"
#include "support/folder_picker.h"
#include "support/message_boxes.h"

class QWidget;

namespace pelomar {

class QtMessageBoxes : public MessageBoxes {
  public:
    explicit QtMessageBoxes(QWidget* owner = nullptr) : m_owner(owner) {}
    void setOwner(QWidget* owner) { m_owner = owner; }
    void inform(const QString& title, const QString& text, Icon icon) override;
    bool askYesNo(const QString& title, const QString& text) override;
    bool informOfferingFolder(const QString& title, const QString& text) override;

  private:
    QWidget* m_owner;
};

class QtFolderPicker : public FolderPicker {
  public:
    explicit QtFolderPicker(QWidget* owner = nullptr) : m_owner(owner) {}
    void setOwner(QWidget* owner) { m_owner = owner; }
    QString browseForFolder(const QString& prompt, const QString& startFolder) override;

  private:
    QWidget* m_owner;
};

class QtOpenFileDialog : public OpenFileDialog {
  public:
    // How many characters of picked files one command takes (see pickedFilesLength).
    static constexpr qsizetype kCapacity = 256 * 1024;

    explicit QtOpenFileDialog(QWidget* owner = nullptr) : m_owner(owner) {}
    void setOwner(QWidget* owner) { m_owner = owner; }
    OpenFileResult showOpen(const OpenFileRequest& request) override;

  private:
    QWidget* m_owner;
};

// Opens folders with xdg-open, which fails when no program on the desktop takes folders.
class QtFolderOpener : public FolderOpener {
  public:
    void openFolder(const QString& folder, QObject* context, std::function<void()> failed) override;
};

// The picked files' length as the limit counts it: the first file's folder once, then each
// file's name, or its full path when it lies in another folder, each with one character between.
// A single file counts its full path.
qsizetype pickedFilesLength(const QStringList& paths);
// The dialog's answer for the picked paths: too many files once their length reaches capacity.
OpenFileResult openFileResultFor(const QStringList& paths, qsizetype capacity);

}  // namespace pelomar
