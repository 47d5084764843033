// Files and folders dropped on the list from a file manager.
#pragma once

#include <QByteArrayList>
#include <Qt>

class QMimeData;

namespace pelomar {

// The local files and folders that the dragged data offers, in their order, as the file
// system's own path bytes (an address's percent-escapes are undone byte by byte, so a name that
// is no valid UTF-8 keeps its bytes); empty when it offers none (text, web links, ...).
QByteArrayList droppedLocalPaths(const QMimeData* data);

// The answer to a drag of files: the list only reads the paths, so it takes a copy, or a link
// when the source offers no copy. Never a move, which would let the source delete the person's
// files, whatever the source proposes (a shift-drag proposes a move). IgnoreAction when the
// source offers neither.
Qt::DropAction readOnlyDropAction(Qt::DropActions offered);

}  // namespace pelomar
