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
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DropOnly);
    setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    header()->setStretchLastSection(false);
    setColumnCount(0);
}

namespace {

QTreeWidgetItem* newEntry(const QString& path) {
    auto* item = new QTreeWidgetItem(QStringList{path});
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

}  // namespace

void FileListView::addEntry(const QString& path) {
    addTopLevelItem(newEntry(path));
}

void FileListView::addEntries(const QStringList& paths) {
    if (paths.isEmpty()) return;
    QList<QTreeWidgetItem*> items;
    items.reserve(paths.size());
    for (const QString& path : paths) items.append(newEntry(path));
    addTopLevelItems(items);
}

bool FileListView::containsPath(const QString& path) const {
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (topLevelItem(i)->text(0) == path) {
            return true;
        }
    }
    return false;
}

int FileListView::count() const {
    return topLevelItemCount();
}

std::optional<QString> FileListView::entryText(int row) const {
    if (const QTreeWidgetItem* item = topLevelItem(row)) {
        return item->text(0);
    }
    return std::nullopt;
}

void FileListView::setEntryText(int row, const QString& text) {
    if (QTreeWidgetItem* item = topLevelItem(row)) {
        item->setText(0, text);
    }
}

QStringList FileListView::entries() const {
    QStringList texts;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        texts << topLevelItem(i)->text(0);
    }
    return texts;
}

void FileListView::removeSelectedEntry() {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty()) {
        return;
    }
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
    emit dropped(event);
}

}  // namespace pelomar
