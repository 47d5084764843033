#pragma once

#include "support/pointer_shape.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>

namespace pelomar {

class FileListView;
class FileWorker;
class FolderPicker;
class MessageBoxes;
class SettingsStore;

struct AddFolderContext {
    FileListView& list;
    FolderPicker& picker;
    SettingsStore& settings;
    MessageBoxes& boxes;
    // Sets the window's pointer code (the hourglass while the scan works).
    std::function<void(PointerShape)> setMousePointer;
    // The folder chosen last time; kept by the window for the life of the program.
    QString& lastFolder;
    // True once the window is closing: the scan stops where it is.
    std::function<bool()> windowClosing;
    // Milliseconds on a monotonic clock, by which the scan lets the window's events run;
    // empty for the system's steady clock.
    std::function<qint64()> clock;
    // Where the scan's file-system calls run.
    FileWorker& worker;
    // Called on the worker's thread before each folder is opened; empty in the program. Tests
    // hold a folder there to stand in for a file system that stopped answering.
    std::function<void(const QByteArray&)> beforeFolderRead;
};

// "Add All File(s) In Folder": every JPEG file of a chosen folder tree is appended to the list.
void addAllFilesInFolderCommand(AddFolderContext context);

}  // namespace pelomar
