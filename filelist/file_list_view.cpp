/*
 * Keeps one row per file entry in a flat QTreeWidget, each row an EntryItem that carries its
 * FileEntry, plus a table from entry identity to row item so that lookups by identity need no pass
 * over the rows. Adding entries fills that table, exchanging entries repoints it, and the model's
 * removal and reset signals empty it, so it follows the rows however they leave. Keys, mouse and
 * drag events are turned into signals for the window's handlers instead of being acted on here.
 */
#include "filelist/file_list_view.h"

#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

namespace pelomar {

FileListView::FileListView(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    // Rows move by the window's own drag handling; the view never starts a drag itself.
    setDragEnabled(false);
    setAcceptDrops(true);
    // Drag and drop events are delivered to the viewport, so it must accept drops as well as the
    // view.
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DropOnly);
    setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    header()->setStretchLastSection(false);
    setColumnCount(0);
    // Rows leave the model by removal or by clear(), which is no virtual of the view.
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& removedFrom, int first, int last) {
                // Only top-level rows carry entries. The signal comes before the rows go, so
                // entryItem(row) still finds each item whose identity must leave the table.
                if (!removedFrom.isValid()) forgetRows(first, last);
            });
    connect(model(), &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { m_itemsById.clear(); });
}

FileListView::~FileListView() {
    // The model goes with the view's children, after the table: it must not reach back here.
    disconnect(model(), nullptr, this, nullptr);
}

// A row and the entry it shows.
class FileListView::EntryItem : public QTreeWidgetItem {
  public:
    explicit EntryItem(FileEntry entry)
        : QTreeWidgetItem(QStringList{entry.text}), m_entry(std::move(entry)) {
        setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
    const FileEntry& entry() const { return m_entry; }
    void setEntry(FileEntry entry) {
        m_entry = std::move(entry);
        setText(0, m_entry.text);
    }

  private:
    FileEntry m_entry;
};

void FileListView::addEntry(const FileEntry& entry) {
    addEntries({entry});
}

void FileListView::addEntry(const QString& path) {
    addEntry(makeFileEntry(path));
}

void FileListView::addEntries(const std::vector<FileEntry>& entries) {
    if (entries.empty()) return;
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(entries.size()));
    for (const FileEntry& entry : entries) {
        auto* item = new EntryItem(entry);
        // The view takes ownership of the items at addTopLevelItems; the table only points at
        // them.
        m_itemsById.insert(entry.id, item);
        items.append(item);
    }
    addTopLevelItems(items);
}

FileListView::EntryItem* FileListView::entryItem(int row) const {
    // An out-of-range row gives a null item, which entryText and entryAt turn into an empty
    // result.
    return static_cast<EntryItem*>(topLevelItem(row));
}

void FileListView::forgetRows(int first, int last) {
    for (int row = first; row <= last; ++row)
        if (const EntryItem* item = entryItem(row)) m_itemsById.remove(item->entry().id);
}

bool FileListView::containsPath(const QByteArray& path) const {
    for (int i = 0; i < topLevelItemCount(); ++i) {
        // Bytes are compared, so two names that show the same text but differ in their bytes count
        // as different paths; each call is one pass over every row.
        if (entryItem(i)->entry().path == path) {
            return true;
        }
    }
    return false;
}

int FileListView::count() const {
    return topLevelItemCount();
}

std::optional<QString> FileListView::entryText(int row) const {
    if (const EntryItem* item = entryItem(row)) {
        return item->entry().text;
    }
    return std::nullopt;
}

std::optional<FileEntry> FileListView::entryAt(int row) const {
    if (const EntryItem* item = entryItem(row)) {
        return item->entry();
    }
    return std::nullopt;
}

QStringList FileListView::entries() const {
    QStringList texts;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        texts << entryItem(i)->entry().text;
    }
    return texts;
}

std::vector<EntryId> FileListView::entryIds() const {
    std::vector<EntryId> ids;
    ids.reserve(size_t(topLevelItemCount()));
    for (int i = 0; i < topLevelItemCount(); ++i) ids.push_back(entryItem(i)->entry().id);
    return ids;
}

std::optional<FileEntry> FileListView::entryById(EntryId id) const {
    // value() gives a null pointer for an identity not in the table, which becomes the empty
    // result.
    if (const EntryItem* item = m_itemsById.value(id)) return item->entry();
    return std::nullopt;
}

std::optional<int> FileListView::rowOf(EntryId id) const {
    // The row is asked of the view on each call, so it follows the entry as rows around it are
    // added, removed or exchanged.
    if (EntryItem* item = m_itemsById.value(id)) return indexOfTopLevelItem(item);
    return std::nullopt;
}

void FileListView::exchangeEntries(int first, int second) {
    EntryItem* one = entryItem(first);
    EntryItem* other = entryItem(second);
    // A missing row, or the same row twice, leaves both rows as they are.
    if (!one || !other || one == other) return;
    FileEntry moving = one->entry();
    one->setEntry(other->entry());
    other->setEntry(std::move(moving));
    // The items stay in their rows and only their entries move, so each identity is pointed at its
    // new item: with ids 7 in row 2 and 9 in row 5, afterwards 9 maps to row 2's item and 7 to row
    // 5's, insert overwriting the old pairs.
    m_itemsById.insert(one->entry().id, one);
    m_itemsById.insert(other->entry().id, other);
}

void FileListView::removeSelectedEntry() {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    // Taking the item out of the view raises rowsAboutToBeRemoved, which drops its identity from
    // the table before the item is deleted.
    delete takeTopLevelItem(indexOfTopLevelItem(selected.front()));
}

void FileListView::scrollRowIntoView(int row) {
    if (QTreeWidgetItem* item = topLevelItem(row)) {
        scrollToItem(item);
        emit scrolledIntoView(row);
    }
}

void FileListView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete) {
        // Delete never reaches the base class; the window's handler decides what removal means.
        emit keyDown(event->key());
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void FileListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeWidget::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

void FileListView::mousePressEvent(QMouseEvent* event) {
    QTreeWidget::mousePressEvent(event);
    // Emitted after the base handling, so the selection already reflects the press; the item is
    // null over empty space.
    emit mouseDown(itemAt(event->position().toPoint()));
}

void FileListView::mouseMoveEvent(QMouseEvent* event) {
    // The view's own rubber-band and drag-select behaviour stays off: rows move by text.
    emit mouseMoved(event->position().toPoint(), event->buttons());
}

void FileListView::mouseReleaseEvent(QMouseEvent* event) {
    QTreeWidget::mouseReleaseEvent(event);
    emit mouseUp();
}

void FileListView::dragEnterEvent(QDragEnterEvent* event) {
    // Drag-enter carries the same decision as drag-over.
    emit dragOver(event);
}

void FileListView::dragMoveEvent(QDragMoveEvent* event) {
    emit dragOver(event);
}

void FileListView::dropEvent(QDropEvent* event) {
    // The base handler never runs, so the view inserts nothing itself; accepting the drop is left
    // to the signal's receivers.
    emit dropped(event);
}

}  // namespace pelomar
