// Files and folders dropped on the list from a file manager.
#pragma once

#include <QStringList>
#include <Qt>

class QMimeData;

namespace pelomar {

class FileListView;
class MessageBoxes;

// The local files and folders that the dragged data offers, in their order; empty when it
// offers none (text, web links, ...).
QStringList droppedLocalPaths(const QMimeData* data);

// The answer to a drag of files: the list only reads the paths, so it takes a copy, or a link
// when the source offers no copy. Never a move, which would let the source delete the person's
// files, whatever the source proposes (a shift-drag proposes a move). IgnoreAction when the
// source offers neither.
Qt::DropAction readOnlyDropAction(Qt::DropActions offered);

// A dropped file is appended as it is; a dropped folder adds every acceptable file of its tree.
void addDroppedPaths(FileListView& list, const QStringList& paths, MessageBoxes& boxes);

}  // namespace pelomar
