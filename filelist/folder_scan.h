// The folder scan (module AddFolder): the files of a folder tree that match a pattern become
// file list entries, folder by folder in breadth-first order.
//
// Each folder's files and sub-folders come in natural name order (NameOrder), whatever order the
// file system lists them in. A scan visits every directory once, however many links lead to it,
// so link cycles end.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "filelist/file_entry.h"

namespace pelomar {

class FileWorker;

// Paths in the scan are the file system's own bytes, never text turned back into bytes: a name
// that is not valid UTF-8 (old archives, cameras) is listed like any other. Rules that look at a
// name (the pattern, bad characters, "~" and dot-names, the path length) look at its text as
// the list shows it.

// Names (without folder) of the files directly in the folder that match the pattern and can be
// opened for reading, in natural name order. Never lists folders. A folder that cannot be listed
// gives no names. Runs on the calling thread.
QByteArrayList listFolderFiles(const QByteArray& folder, const QString& pattern);

// True when the name holds a control character (below 32, or 127 to 159) or a "?".
bool hasBadCharacters(const QString& name);

// Windows-style wildcard match of a whole name: "*" any run, "?" one character, letter case
// ignored; "*.*" matches every name, with or without a dot.
bool matchesWildcard(const QString& name, QStringView pattern);

// Whether the name matches any of the pattern's wildcards, which are separated by spaces as in
// a file dialog's filter ("*.jpg *.jpeg"). A scan's pattern takes this form.
bool matchesNamePattern(const QString& name, const QString& pattern);

// The names of JPEG files in any letter case: what the file dialog offers and what Add All
// File(s) In Folder takes.
inline const QString kJpegNamePattern = QStringLiteral("*.jpg *.jpeg *.jpe *.jfif");

// The walk through one folder tree, a few folders at a time. Plain and blocking: it makes the
// file-system calls itself, so it runs on the file worker's thread. Unreadable or vanished
// folders are passed over silently; a file is taken when it matches the pattern, can be opened,
// does not start with "~" and is no plain dot-file.
class FolderTreeWalk {
  public:
    // root is the chosen folder as given (no trailing separator, or "/"); every entry found
    // remembers it as its tree. beforeFolderRead, when set, runs just before each folder is
    // opened (tests hold a folder there).
    FolderTreeWalk(QByteArray root, QString pattern,
                   std::function<void(const QByteArray&)> beforeFolderRead = {});

    struct Batch {
        std::vector<FileEntry> entries;
        // Nothing is left to read.
        bool last = false;
    };
    // The next entries in order: reads folders until maxEntries are found or maxMs have passed,
    // and gives at most maxEntries (the rest of a large folder comes in the next batches).
    Batch next(size_t maxEntries, qint64 maxMs);
    // Ends the walk from any thread: a next() under way returns after the folder it reads.
    void cancel();

  private:
    struct State;
    std::shared_ptr<State> m_state;
};

// A folder tree scan run from the window's thread: the walk runs on the worker, and its
// findings come back in batches, in order, as queued calls. Nothing waits.
class FolderTreeScan {
  public:
    // Entries per batch: enough to keep the hand-offs between the threads few, few enough that
    // the list takes one batch well within a repaint's time.
    static constexpr size_t kBatchEntries = 500;
    // A batch comes back after this long even when it holds fewer entries (sparse trees, slow
    // disks), so that the list fills as the scan goes.
    static constexpr qint64 kBatchMs = 20;

    explicit FolderTreeScan(FileWorker& worker);
    // Stops a scan still running.
    ~FolderTreeScan();
    FolderTreeScan(const FolderTreeScan&) = delete;
    FolderTreeScan& operator=(const FolderTreeScan&) = delete;

    // Runs on the worker's thread just before each folder is opened; empty in the program.
    void setBeforeFolderRead(std::function<void(const QByteArray&)> hook);

    using Found = std::function<void(std::vector<FileEntry>)>;
    // Starts the scan of the tree below root and returns at once. found gets each batch that
    // holds entries, in order; finished comes once after the last. Both come on the thread
    // that made the worker. A scan already running is stopped first.
    void start(const QByteArray& root, const QString& pattern, Found found,
               std::function<void()> finished);
    // Ends the scan where it is: no more calls come. A folder read stuck in the file system is
    // left to return on its own (the worker gives up on its jobs).
    void stop();
    bool isRunning() const { return m_running; }

  private:
    void askForMore();
    void take(std::uint64_t scan, FolderTreeWalk::Batch batch);

    FileWorker& m_worker;
    std::function<void(const QByteArray&)> m_beforeFolderRead;
    std::unique_ptr<FolderTreeWalk> m_walk;
    Found m_found;
    std::function<void()> m_finished;
    // Tells the batches of one scan from those of an earlier one still on their way.
    std::uint64_t m_scan = 0;
    bool m_running = false;
};

}  // namespace pelomar
