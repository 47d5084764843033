// The folder scan (module AddFolder): a folder tree becomes a breadth-first folder list, and the
// files of each listed folder that match a pattern become file list entries.
//
// Folder list entries end with the separator. Each folder's files and sub-folders come in
// natural name order (NameOrder), whatever order the file system lists them in. A scan visits every
// directory once, however many links lead to it, so link cycles end.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

namespace pelomar {

class FileWorker;
class MessageBoxes;

// Shares the window's thread with a long scan. Letting events run at every folder and every
// file would spend more time on events than on the scan; letting them run only between
// folders freezes the window wherever one folder is slow to read. So the scan asks at every
// folder and file, and the events run whenever kIntervalMs has passed since they last ran
// (and at the first asking, so that events already waiting never wait for the scan).
class ScanPacer {
  public:
    // Milliseconds on a monotonic clock.
    using Clock = std::function<qint64()>;
    // Well inside the 100 ms within which a window has to repaint to look alive, so that a
    // slow step between two askings still leaves it in time.
    static constexpr qint64 kIntervalMs = 40;

    // Without a clock, the system's steady clock.
    explicit ScanPacer(Clock clock = {});

    // The scan ends early, where it is, once this answers true (the window is closing).
    void setStopCondition(std::function<bool()> stopRequested);
    // Runs just before the events, so that the window shows what the scan has found so far.
    void setBeforeEvents(std::function<void()> beforeEvents);

    // Lets pending events run when their time has come. False once the scan should stop.
    bool letEventsRunWhenDue();
    bool stopRequested() const;

  private:
    Clock m_clock;
    std::function<bool()> m_stopRequested;
    std::function<void()> m_beforeEvents;
    std::optional<qint64> m_lastRun;
};

// Paths in the scan are the file system's own bytes, never text turned back into bytes: a name
// that is not valid UTF-8 (old archives, cameras) is listed like any other. Rules that look at a
// name (the pattern, bad characters, "~" and dot-names, the path length) look at its text as
// the list shows it.
//
// Every file-system call of a scan runs on the worker's thread; the calling thread waits for
// each folder's reading with its events running, and the pacer lets them run at the same
// places (every folder, every file) as the results come back. A wait ends early once the
// pacer's stop condition holds, leaving a stuck call to finish on its own.

// Appends to the list every readable sub-folder below its entries, level by level (with
// recursive false: the first level only). Listed entries that turn out unreadable or missing
// are removed. Unexpected failures are reported through the boxes and the scan goes on.
// Without a worker, the scan makes one of its own.
void collectSubfolders(QByteArrayList& folders, bool recursive, MessageBoxes& boxes);
void collectSubfolders(QByteArrayList& folders, bool recursive, MessageBoxes& boxes,
                       ScanPacer& pacer, FileWorker* worker = nullptr);

// Names (without folder) of the files directly in the folder that match the pattern and can be
// opened for reading, in natural name order. Never lists folders. A folder that cannot be listed
// gives no names. Runs on the calling thread.
QByteArrayList listFolderFiles(const QByteArray& folder, const QString& pattern,
                               ScanPacer* pacer = nullptr);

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

// The found-file rule for one listed name of a folder (given without trailing separator):
// the cleaned path when the file is taken, empty when it is skipped ("~" names, files that
// cannot be opened, plain dot-files).
std::optional<QByteArray> acceptFoundFile(const QByteArray& folder, const QByteArray& name);
// The same rule for a name that ListFolderFiles has just given, which it has therefore just
// opened: opening it a second time a moment later would decide nothing new.
std::optional<QByteArray> acceptListedFile(const QByteArray& folder, const QByteArray& name);

// A file that a folder's listing gave: its name, and its cleaned path when the found-file
// rule takes it.
struct ListedFile {
    QByteArray name;
    std::optional<QByteArray> path;

    friend bool operator==(const ListedFile&, const ListedFile&) = default;
};

// One scan of a folder tree for the files that match a pattern, as the add-folder command and
// the folder drop run it. Each folder is read once: while a folder is open for the folder
// list, the names of its matching files are read and tested too, so the file phase needs no
// second listing of every folder.
class FolderTreeScan {
  public:
    // Without a worker, the scan makes one of its own.
    FolderTreeScan(const QString& pattern, MessageBoxes& boxes, ScanPacer& pacer,
                   FileWorker* worker = nullptr);
    ~FolderTreeScan();
    FolderTreeScan(const FolderTreeScan&) = delete;
    FolderTreeScan& operator=(const FolderTreeScan&) = delete;

    // Called on the worker's thread just before each folder is opened. Tests hold a folder
    // there to stand in for a file system that stopped answering.
    void setBeforeFolderRead(std::function<void(const QByteArray&)> hook);

    // collectSubfolders with recursion on.
    void expand(QByteArrayList& folders);
    // ListFolderFiles of one folder list entry (which ends with the separator) with the
    // pattern, each name with its found-file rule applied: as the expansion read it, or read
    // now when the expansion did not list it.
    QList<ListedFile> listFolderFiles(const QByteArray& entry);
    // True once the scan has ended early (a stop, or a wait given up).
    bool stopped() const;

    struct State;

  private:
    std::unique_ptr<State> m_state;
};

// The taken files of one folder list entry (which ends with the separator), in name order.
QByteArrayList acceptedFilesOfFolderEntry(const QByteArray& entry, const QString& pattern);

// The whole scan of one folder as the folder drop runs it: the taken files of the folder
// itself, then those of its sub-folders, breadth-first. The scan ends where it is once stop
// answers true.
QByteArrayList scanFolderTree(const QByteArray& folder, const QString& pattern, MessageBoxes& boxes,
                              FileWorker* worker = nullptr, std::function<bool()> stop = {});

}  // namespace pelomar
