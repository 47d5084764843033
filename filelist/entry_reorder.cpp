#include "filelist/entry_reorder.h"

#include "filelist/file_list_view.h"
#include "support/cursor_file.h"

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

void EntryReorder::beginDrag() {
    m_dragFlag = true;
}

void EntryReorder::endDrag() {
    m_dragFlag = false;
    m_list.viewport()->setCursor(Qt::ArrowCursor);
}

std::optional<int> EntryReorder::draggedRow() const {
    if (!m_draggedEntry.isValid()) return std::nullopt;
    return m_draggedEntry.row();
}

void EntryReorder::moveDraggedEntry(const QPoint& positionInList) {
    if (!m_dragFlag) return;
    if (m_movesRefused && m_movesRefused()) return;
    QTreeWidgetItem* targetItem = m_list.itemAt(positionInList);
    const std::optional<int> dragged = draggedRow();
    if (!targetItem || !dragged) return;
    const int target = m_list.indexOfTopLevelItem(targetItem);
    // Rows that show one text look the same either way round.
    if (*m_list.entryText(*dragged) == *m_list.entryText(target)) return;

    m_list.exchangeEntries(*dragged, target);
    m_list.setCurrentItem(targetItem);
    m_draggedEntry = QPersistentModelIndex(m_list.indexOfRow(targetItem));

    // The bands are fixed on the screen, whatever the window's place.
    const int screenY = m_cursorScreenPosition().y();
    if (screenY < kScrollUpBelowY && target >= 1) {
        m_list.scrollRowIntoView(target - 1);
    } else if (screenY >= kScrollDownFromY && target + 1 < m_list.count()) {
        m_list.scrollRowIntoView(target + 1);
    }
}

}  // namespace pelomar
