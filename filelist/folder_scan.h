// The folder scan (module AddFolder): a folder tree becomes a breadth-first folder list, and the
// files of each listed folder that match a pattern become file list entries.
//
// Folder list entries end with the separator. Listing order is the file system's own; nothing
// is sorted. A scan visits every directory once, however many links lead to it, so link cycles
// end.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

namespace pelomar {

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

// Appends to the list every readable sub-folder below its entries, level by level (with
// recursive false: the first level only). Listed entries that turn out unreadable or missing
// are removed. Unexpected failures are reported through the boxes and the scan goes on.
void collectSubfolders(QStringList& folders, bool recursive, MessageBoxes& boxes);
void collectSubfolders(QStringList& folders, bool recursive, MessageBoxes& boxes, ScanPacer& pacer);

// Names (without folder) of the files directly in the folder that match the pattern and can be
// opened for reading. Never lists folders. A folder that cannot be listed gives no names.
QStringList listFolderFiles(const QString& folder, const QString& pattern,
                            ScanPacer* pacer = nullptr);

// True when the name holds a control character (below 32, or 127 to 159) or a "?".
bool hasBadCharacters(const QString& name);

// Windows-style wildcard match of a whole name: "*" any run, "?" one character, letter case
// ignored; "*.*" matches every name, with or without a dot.
bool matchesWildcard(const QString& name, const QString& pattern);

// The found-file rule for one listed name of a folder (given without trailing separator):
// the cleaned path when the file is taken, empty when it is skipped ("~" names, files that
// cannot be opened, plain dot-files).
std::optional<QString> acceptFoundFile(const QString& folder, const QString& name);
// The same rule for a name that ListFolderFiles has just given, which it has therefore just
// opened: opening it a second time a moment later would decide nothing new.
std::optional<QString> acceptListedFile(const QString& folder, const QString& name);

// One scan of a folder tree for the files that match a pattern, as the add-folder command and
// the folder drop run it. Each folder is read once: while a folder is open for the folder
// list, the names of its matching files are read and tested too, so the file phase needs no
// second listing of every folder.
class FolderTreeScan {
  public:
    FolderTreeScan(const QString& pattern, MessageBoxes& boxes, ScanPacer& pacer);
    ~FolderTreeScan();
    FolderTreeScan(const FolderTreeScan&) = delete;
    FolderTreeScan& operator=(const FolderTreeScan&) = delete;

    // collectSubfolders with recursion on.
    void expand(QStringList& folders);
    // ListFolderFiles of one folder list entry (which ends with the separator) with the
    // pattern: as the expansion read it, or read now when the expansion did not list it.
    QStringList listFolderFiles(const QString& entry);

    struct State;

  private:
    std::unique_ptr<State> m_state;
};

// The taken files of one folder list entry (which ends with the separator), in listing order.
QStringList acceptedFilesOfFolderEntry(const QString& entry, const QString& pattern);

// The whole scan of one folder as the folder drop runs it: the taken files of the folder
// itself, then those of its sub-folders, breadth-first.
QStringList scanFolderTree(const QString& folder, const QString& pattern, MessageBoxes& boxes);

}  // namespace pelomar
