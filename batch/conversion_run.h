// The conversion run behind "Start Converting To PNG": every list entry, in list order, becomes a
// PNG under its base name in the chosen output folder or beside its source.
//
// The run works in a private folder that it creates inside the temporary folder for each run
// (mode 0700, unique name) and removes at its end. The converter is run from an in-memory copy
// of the program's resource, so a temporary folder mounted noexec does not stop it; where that
// is not possible it is written fresh into the private folder. Each source is copied there as
// temp.jpg, so nothing that merely lies in a shared temporary folder is ever run or read. The
// folder is locked for as long as its run lasts, so that the next start of the program can tell
// it from one that a killed program left behind; a journal in it names every part file the run
// puts beside a destination, so that the next start removes those too. A result reaches its
// destination complete or not at all. The final "Done." names the files that could not be
// converted.
//
// The run follows the list's entries by their identity: the entries listed when it starts are
// converted in that order, each exactly once if it is still listed when its turn comes; one
// removed meanwhile is passed over. Files are named by their own path bytes throughout.
// Every file-system call of the run is made on a file worker's thread, so a stuck file system
// never freezes the window, and a stop ends the run even while such a call hangs.
//
// With more than one job, that many converters run at once, each in a slot folder of its own
// inside the private folder; small sources go to a converter several at a time. A finished
// result waits in a hidden part file beside its destination (not in the temporary folder)
// until every entry before it has been placed, so destinations and " (2)" names come out
// exactly as in a run one at a time.
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "batch/converter_resource.h"
#include "batch/output_options.h"
#include "batch/process_runner.h"
#include "batch/result_placement.h"
#include "batch/run_folder.h"
#include "batch/run_tally.h"
#include "filelist/file_entry.h"
#include "support/file_worker.h"
#include "support/path_rules.h"

namespace pelomar {

class MessageBoxes;
class ProgressBarControl;

// What the run needs of the window. The output options are read once, as a run starts (see
// outputOptionsOf); everything else at the moment the run needs it.
class RunHost {
  public:
    virtual ~RunHost() = default;
    // The entries listed now, in list order.
    virtual std::vector<EntryId> listedEntries() const = 0;
    // The entry with this id while it is still listed; empty once it has been removed.
    virtual std::optional<FileEntry> listedEntry(EntryId id) const = 0;
    virtual bool saveToChosenFolder() const = 0;
    virtual bool saveBesideSource() const = 0;
    virtual QString outputFolder() const = 0;
    // With results going to the chosen folder: an entry found in a folder tree lands under
    // that folder's own name and its path below it, as a recursive copy would place it.
    virtual bool keepSubfolders() const { return false; }
    // Each result gets its source's modification time.
    virtual bool keepFileDates() const { return false; }
    // What becomes of a result whose name a file from an earlier run holds.
    virtual ExistingPng existingPng() const { return ExistingPng::Replace; }
    // The window's pointer: busy (the hourglass) or the default.
    virtual void setBusyPointer(bool busy) = 0;
    virtual ProgressBarControl& progressBar() = 0;
    virtual MessageBoxes& messageBoxes() = 0;
    // The run has begun converting (true) or has ended, just before its final message (false):
    // the window turns its start button into a stop button for that time.
    virtual void runBusyChanged(bool /*busy*/) {}
    // The run has ended, just before runBusyChanged(false): stopped by the stop button or not,
    // with the final counts of its message.
    virtual void runEnded(bool /*stopped*/, int /*converted*/, int /*failed*/) {}
    // Shows a folder in the desktop's file manager.
    virtual void openFolder(const QString& /*folder*/) {}
    // The run has dealt with this entry: converted it, failed to, or found its PNG there.
    virtual void entryEnded(EntryId /*id*/) {}
};

// The host's output options as they stand now.
OutputOptions outputOptionsOf(const RunHost& host);

// How many converters a run keeps going at once: the stored text of the "Jobs" setting when it
// is a whole number from 1 to 64, else defaultJobs (a missing or damaged value is not reported).
int jobsFromSetting(const std::optional<QString>& stored, int defaultJobs);
inline constexpr int kMaxJobs = 64;

struct RunEnvironment {
    // Required: where the converter program comes from.
    ConverterSource* converter = nullptr;
    // Null: real processes.
    ProcessStarter* starter = nullptr;
    int pollIntervalMs = kPollIntervalMs;
    // Null: QCoreApplication::processEvents().
    std::function<void()> processEvents;
    // Called on the copying thread after every chunk of a copy; tests slow copies down with it
    // to stand in for a slow medium.
    std::function<void()> afterCopyChunk;
    // Read at the start of each run: how many converters may run at once. Empty: one.
    std::function<int()> jobs;
    // Called on the file worker's thread before each of the run's file-system calls; tests
    // make it block to stand in for a file system that never answers.
    std::function<void()> beforeFileCall;
    // Gives the file open on fd its modification time: 0, or the error. Null: futimens. Tests
    // refuse it to stand in for a file system that keeps no dates (some shares and FAT disks).
    std::function<int(int fd, const timespec& time)> setFileTime;
};

// The run lets window events run while it works, so the window may call requestStop() or click
// again from inside start(); the object itself must outlive that call.
class ConversionRun {
  public:
    ConversionRun(RunHost& host, RunEnvironment environment);
    ~ConversionRun();
    ConversionRun(const ConversionRun&) = delete;
    ConversionRun& operator=(const ConversionRun&) = delete;

    // The start button's click. Returns when the run has ended, or at once while one is running.
    void start();
    bool isConverting() const { return m_isConverting; }

    // For a window that closes during a run: the running converter is ended, no further entry
    // is started, nothing more is shown, and the run's private folder is removed before this
    // returns. The click handler then returns as soon as control comes back to it.
    void requestStop();

    // The stop button: the running converters are ended, no further entry is started, every
    // result already in place stays, and the run ends with "Stopped." and how far it got.
    // Does nothing when no run is busy or a stop is already under way.
    void stop();

    // The folder that holds the run's private folders: "TEMP" when set and not empty, else the
    // system's temporary folder.
    static QString temporaryRoot();

  private:
    class EntrySteps;
    class ParallelRun;
    struct Entry;

    void convertOneAtATime(const std::vector<EntryId>& ids);
    void convertInParallel(const std::vector<EntryId>& ids, int jobs);
    // The one place where the window's events run during a run: each entry's turn, every wait
    // for a file-system call (at least every FileWorker::kGiveUpPollMs) and every poll of a
    // running converter.
    void letEventsRun();
    // Runs job on the file worker while the window's events run. Empty when a stop came first:
    // then a stuck call is left to end on its own and its outcome is discarded.
    template <class T>
    std::optional<T> onFileWorker(std::function<T()> job);
    // The same for cleaning up, which also runs after a stop: waits at most waitMs.
    bool cleanUpOnFileWorker(std::function<void()> job, int waitMs);
    bool createWorkFolder(QString* error);
    // Forgets the run folder and the part files, and hands back the job that removes them.
    std::function<void()> takeLeftovers();
    void removeWorkFolder();
    // Removes the part files still on their way and the run's folder; after a closing window,
    // without letting events run and giving up after a short while.
    void removeLeftoversNow();
    void killRunning();

    RunHost& m_host;
    RunEnvironment m_env;
    bool m_isConverting = false;
    bool m_stopRequested = false;
    // Seen by the file worker's jobs: a copy in progress ends.
    std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
    // The stop came from the stop button, not from a closing window.
    bool m_stoppedByUser = false;
    // The final message is on its way; a stop has nothing left to end.
    bool m_finishing = false;
    // The converters running at this moment.
    QList<RunningProcess*> m_running;

    struct PartFiles;
    // Part files on their way to a destination, for a closing window to remove.
    std::shared_ptr<PartFiles> m_partFiles;
    FileWorker m_files;

    // State of one run.
    std::shared_ptr<RunFolder> m_runFolder;
    QString m_workFolder;
    // The folder that holds m_workFolder, as temporaryRoot() named it when the run began.
    QString m_temporaryRoot;
    // The converter runs from memory where it can, else from its file in the work folder.
    InMemoryProgram m_converterInMemory;
    QString m_converterPath;
    // Taken from the host as the run starts; the only options the run follows.
    OutputOptions m_options;
    std::shared_ptr<ResultPlacement> m_placement;
    RunTally m_tally;
};

}  // namespace pelomar
