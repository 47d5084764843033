// Moving an entry up or down the list by dragging it with the mouse.
//
// The moving entry travels by exchanging places with the row under the mouse: moving slowly
// carries it along row by row, a jump exchanges the two rows directly. Each entry keeps its
// identity and path wherever it goes.
#pragma once

#include <QCursor>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QString>
#include <functional>
#include <optional>

class QTreeWidgetItem;

namespace pelomar {

class FileListView;

class EntryReorder {
  public:
    // Screen rows above and below which an exchange scrolls the neighbouring row into view.
    static constexpr int kScrollUpBelowY = 305;
    static constexpr int kScrollDownFromY = 365;

    // movesRefused answers true while entries must keep their places: a conversion run takes
    // them by position, so a move then would skip one entry and convert another twice.
    EntryReorder(FileListView& list, QString dragCursorFile,
                 std::function<QPoint()> cursorScreenPosition, std::function<bool()> movesRefused);

    void pickEntry();
    void beginDrag();
    void endDrag();
    // The part of the list's pointer-move handler that moves the entry; nothing moves while
    // moves are refused.
    void moveDraggedEntry(const QPoint& positionInList);

    bool dragFlag() const { return m_dragFlag; }
    // The row that holds the moving text; none when there is none (also when that row has
    // since been removed).
    std::optional<int> draggedRow() const;

  private:
    void showDragCursor();

    FileListView& m_list;
    QString m_dragCursorFile;
    std::function<QPoint()> m_cursorScreenPosition;
    std::function<bool()> m_movesRefused;
    std::optional<QCursor> m_dragCursor;
    bool m_dragCursorLoaded = false;
    bool m_dragFlag = false;
    // Invalidated by the model when its row is removed or the list is cleared.
    QPersistentModelIndex m_draggedEntry;
};

}  // namespace pelomar
