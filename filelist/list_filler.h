// Fills the list from folder trees and dropped paths without holding up the window: every
// file-system call runs on the file worker, and the list takes what it finds as the worker's
// answers come back. One filling at a time; the window refuses list commands meanwhile.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>
#include <vector>

#include "filelist/file_entry.h"
#include "filelist/folder_scan.h"

namespace pelomar {

class FileListView;
class FileWorker;

class ListFiller {
  public:
    // A scan's findings go into the list at most this often, and at most this many at a time.
    // Each insertion makes the view lay out all of its rows again, so taking every batch as it
    // comes would cost time that grows with the square of the list's length; and the window
    // paints only between two insertions, so one must not take too long.
    static constexpr int kListUpdateMs = 50;
    static constexpr size_t kEntriesPerUpdate = 4000;

    ListFiller(FileListView& list, FileWorker& worker);
    // The list it fills.
    FileListView& list() { return m_list; }
    // Stops a filling still at work.
    ~ListFiller();
    ListFiller(const ListFiller&) = delete;
    ListFiller& operator=(const ListFiller&) = delete;

    // Called with true as a filling begins and with false once it has ended or was stopped.
    void setBusyChanged(std::function<void(bool)> busyChanged);
    // Runs on the worker's thread before each folder is opened; empty in the program. Tests
    // hold a folder there to stand in for a file system that stopped answering.
    void setBeforeFolderRead(std::function<void(const QByteArray&)> hook);

    bool isBusy() const { return m_busy; }

    // Appends every file of the tree below folder (as given, no trailing separator) that
    // matches the pattern, each remembering folder as its tree. False, doing nothing, while
    // another filling is at work.
    bool addFolderTree(const QByteArray& folder, const QString& pattern);
    // Dropped or named paths, in their order: a file is appended as it is; a folder adds every
    // acceptable file of its tree, each remembering that folder as its tree. False, doing
    // nothing, while another filling is at work.
    bool addPaths(const QByteArrayList& paths);

    // Appends those of the files (full paths as text) that exist and are not listed yet, each a
    // file of its own, then calls added. False, doing nothing, while another filling is at work.
    bool addExistingFiles(const QStringList& paths, std::function<void()> added);

    // Ends the filling where it is: nothing more is added, also nothing that was found but is
    // not shown yet. A call stuck in the file system is left to return on its own.
    void stop();

  private:
    struct Pending {
        QByteArray path;
        // Empty while it is not known whether path is a folder.
        QString folderPattern;
    };
    bool begin(std::deque<Pending> pending);
    void takeNext();
    void scanFolder(const QByteArray& folder, const QString& pattern);
    void takeFound(std::vector<FileEntry> found);
    // Lists the next of the findings that wait, and goes on once the last is listed after the
    // scan has ended.
    void showFound();
    void end();

    FileListView& m_list;
    FileWorker& m_worker;
    FolderTreeScan m_scan;
    std::function<void(bool)> m_busyChanged;
    std::deque<Pending> m_pending;
    // Found by the scan, not yet in the list.
    std::deque<FileEntry> m_unshown;
    // The scan has ended; the filling goes on once its findings are all listed.
    bool m_scanEnded = false;
    QTimer m_showTimer;
    QElapsedTimer m_sinceShown;
    bool m_busy = false;
};

}  // namespace pelomar
