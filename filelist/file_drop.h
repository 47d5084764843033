// Files and folders dropped on the list from a file manager.
#pragma once

#include <QStringList>

class QMimeData;

namespace pelomar {

class FileListView;
class MessageBoxes;

// The local files and folders that the dragged data offers, in their order; empty when it
// offers none (text, web links, ...).
QStringList droppedLocalPaths(const QMimeData* data);

// A dropped file is appended as it is; a dropped folder adds every acceptable file of its tree.
void addDroppedPaths(FileListView& list, const QStringList& paths, MessageBoxes& boxes);

}  // namespace pelomar
