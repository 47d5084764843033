// The file list: one row per source file. Each row holds its file's entry (path bytes, shown
// text, folder tree, identity); the row shows the entry's text.
#pragma once

#include <QHash>
#include <QTreeWidget>
#include <optional>
#include <vector>

#include "filelist/file_entry.h"

namespace pelomar {

class FileListView : public QTreeWidget {
    Q_OBJECT
  public:
    explicit FileListView(QWidget* parent = nullptr);
    ~FileListView() override;

    void addEntry(const FileEntry& entry);
    // A file known only by its text (typed paths, Qt's dialogs, tests).
    void addEntry(const QString& path);
    // Appends the entries in order, as addEntry one by one would, with one insertion into
    // the view: far cheaper for thousands of rows.
    void addEntries(const std::vector<FileEntry>& entries);
    // Whether an entry with exactly these path bytes is listed.
    bool containsPath(const QByteArray& path) const;
    int count() const;
    // Rows count from 0, as everywhere in Qt. Empty when the row does not exist (the list may
    // shrink while a command works).
    std::optional<QString> entryText(int row) const;
    std::optional<FileEntry> entryAt(int row) const;
    QStringList entries() const;
    // The identities of the listed entries, in list order.
    std::vector<EntryId> entryIds() const;
    // The entry with this identity while it is listed; empty once it has been removed.
    std::optional<FileEntry> entryById(EntryId id) const;
    // The row that holds the entry; empty once it has been removed.
    std::optional<int> rowOf(EntryId id) const;
    // The two rows trade their entries: each entry keeps its identity and moves to the other row.
    void exchangeEntries(int first, int second);
    void removeSelectedEntry();
    QModelIndex indexOfRow(QTreeWidgetItem* item) const { return indexFromItem(item); }
    void scrollRowIntoView(int row);

  signals:
    // Raw events for the window's handlers.
    void keyDown(int key);
    void doubleClicked();
    void mouseDown(QTreeWidgetItem* itemUnderMouse);
    void mouseMoved(const QPoint& position, Qt::MouseButtons buttons);
    void mouseUp();
    void dragOver(QDragMoveEvent* event);
    void dropped(QDropEvent* event);
    void scrolledIntoView(int row);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    class EntryItem;
    EntryItem* entryItem(int row) const;
    void forgetRows(int first, int last);

    // Every listed entry's row item by identity, kept in step with the model: rows that leave
    // it (removal, clear) leave this table through the model's own signals.
    QHash<EntryId, EntryItem*> m_itemsById;
};

}  // namespace pelomar
