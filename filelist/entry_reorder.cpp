#include "filelist/entry_reorder.h"

#include "filelist/file_list_view.h"
#include "app/cursor_file.h"

namespace pelomar {

EntryReorder::EntryReorder(FileListView& list, QString dragCursorFile,
                           std::function<QPoint()> cursorScreenPosition,
                           std::function<bool()> movesRefused)
    : m_list(list),
      m_dragCursorFile(std::move(dragCursorFile)),
      m_cursorScreenPosition(std::move(cursorScreenPosition)),
      m_movesRefused(std::move(movesRefused)) {}

void EntryReorder::showDragCursor() {
    if (!m_dragCursorLoaded) {
        m_dragCursorLoaded = true;
        // Without the cursor file the entry still moves; only the pointer stays plain.
        m_dragCursor = loadCursorFile(m_dragCursorFile);
    }
    if (m_dragCursor) {
        m_list.viewport()->setCursor(*m_dragCursor);
    }
}

void EntryReorder::pickEntry() {
    showDragCursor();
    // The view never drags entries out of the list (its own drag is off from the start).
    const QList<QTreeWidgetItem*> selected = m_list.selectedItems();
    m_draggedEntry = selected.isEmpty()
                         ? QPersistentModelIndex()
                         : QPersistentModelIndex(m_list.indexOfRow(selected.front()));
}

void EntryReorder::beginDrag() { m_dragFlag = true; }

void EntryReorder::endDrag() {
    m_dragFlag = false;
    m_list.viewport()->setCursor(Qt::ArrowCursor);
}

int EntryReorder::draggedPosition() const {
    return m_draggedEntry.isValid() ? m_draggedEntry.row() + 1 : 0;
}

void EntryReorder::moveDraggedEntry(const QPoint& positionInList) {
    if (!m_dragFlag) return;
    if (m_movesRefused && m_movesRefused()) return;
    const int target = m_list.positionOf(m_list.itemAt(positionInList));
    const int dragged = draggedPosition();
    if (target == 0 || dragged == 0) return;
    const QString movingText = *m_list.entryText(dragged);
    const QString targetText = *m_list.entryText(target);
    if (movingText == targetText) return;

    m_list.setEntryText(dragged, targetText);
    m_list.setEntryText(target, movingText);
    m_list.setCurrentItem(m_list.row(target));
    m_draggedEntry = QPersistentModelIndex(m_list.indexOfRow(m_list.row(target)));

    // The bands are fixed on the screen, whatever the window's place.
    const int screenY = m_cursorScreenPosition().y();
    if (screenY < kScrollUpBelowY && target >= 2) {
        m_list.scrollRowIntoView(target - 1);
    } else if (screenY >= kScrollDownFromY && target + 1 <= m_list.count()) {
        m_list.scrollRowIntoView(target + 1);
    }
}

}  // namespace pelomar
