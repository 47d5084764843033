// The file list: one row per source file, its text the file's full path.
#pragma once

#include <QTreeWidget>
#include <optional>

namespace pelomar {

class FileListView : public QTreeWidget {
    Q_OBJECT
  public:
    explicit FileListView(QWidget* parent = nullptr);

    void addEntry(const QString& path);
    // Appends the paths in order, as AddListEntry one by one would, with one insertion into
    // the view: far cheaper for thousands of rows.
    void addEntries(const QStringList& paths);
    bool containsPath(const QString& path) const;
    int count() const;
    // Rows count from 0, as everywhere in Qt. Empty when the row does not exist (the list may
    // shrink while a command works).
    std::optional<QString> entryText(int row) const;
    void setEntryText(int row, const QString& text);
    QStringList entries() const;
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
};

}  // namespace pelomar
