// Files and folders dropped on the list from a file manager.
#pragma once

#include <QByteArrayList>
#include <Qt>
#include <functional>

class QMimeData;

namespace pelomar {

class FileListView;
class FileWorker;
class MessageBoxes;

// The local files and folders that the dragged data offers, in their order, as the file
// system's own path bytes (an address's percent-escapes are undone byte by byte, so a name that
// is no valid UTF-8 keeps its bytes); empty when it offers none (text, web links, ...).
QByteArrayList droppedLocalPaths(const QMimeData* data);

// The answer to a drag of files: the list only reads the paths, so it takes a copy, or a link
// when the source offers no copy. Never a move, which would let the source delete the person's
// files, whatever the source proposes (a shift-drag proposes a move). IgnoreAction when the
// source offers neither.
Qt::DropAction readOnlyDropAction(Qt::DropActions offered);

// A dropped file is appended as it is; a dropped folder adds every acceptable file of its tree,
// each remembering that folder as its tree. The file-system calls run on the worker while this
// thread waits with its events running; once stop answers true nothing more is added.
void addDroppedPaths(FileListView& list, const QByteArrayList& paths, MessageBoxes& boxes,
                     FileWorker& worker, const std::function<bool()>& stop = {});

}  // namespace pelomar
