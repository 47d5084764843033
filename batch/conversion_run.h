// The conversion run behind "Start Converting To PNG": every list entry, in list order, becomes a
// PNG under its base name in the chosen output folder or beside its source.
//
// The run works in a private folder that it creates inside the temporary folder for each run
// (mode 0700, unique name) and removes at its end. The converter is run from an in-memory copy
// of the program's resource, so a temporary folder mounted noexec does not stop it; where that
// is not possible it is written fresh into the private folder. Each source is copied there as
// temp.jpg, so nothing that merely lies in a shared temporary folder is ever run or read. The
// folder is locked for as long as its run lasts, so that the next start of the program can tell
// it from one that a killed program left behind. A result reaches its destination complete or
// not at all. The final "Done." names the files that could not be converted.
//
// With more than one job, that many converters run at once, each in a slot folder of its own
// inside the private folder; small sources go to a converter several at a time. A finished
// result waits there until every entry before it has been placed, so destinations and " (2)"
// names come out exactly as in a run one at a time.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "batch/converter_resource.h"
#include "batch/process_runner.h"
#include "batch/run_folder.h"
#include "support/path_routines.h"

namespace pelomar {

class MessageBoxes;
class ProgressBarControl;

// What the run needs of the window. Everything is read at the moment the run needs it.
class RunHost {
  public:
    virtual ~RunHost() = default;
    virtual int entryCount() const = 0;
    // Text of the entry at position index (0 for the first); empty when that row no longer
    // exists.
    virtual std::optional<QString> entryText(int index) const = 0;
    virtual bool saveToChosenFolder() const = 0;
    virtual bool saveBesideSource() const = 0;
    virtual QString outputFolder() const = 0;
    // The window's pointer: busy (the hourglass) or the default.
    virtual void setBusyPointer(bool busy) = 0;
    virtual ProgressBarControl& progressBar() = 0;
    virtual MessageBoxes& messageBoxes() = 0;
    // The run has begun converting (true) or has ended, just before its final message (false):
    // the window turns its start button into a stop button for that time.
    virtual void runBusyChanged(bool /*busy*/) {}
    // Shows a folder in the desktop's file manager.
    virtual void openFolder(const QString& /*folder*/) {}
};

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
    struct Failure {
        QString name;
        QString reason;
    };

    // One entry on its way: where it came from, where its result goes, and how it fared.
    struct Entry {
        int index = 0;
        QString source;
        QString destination;
        bool toChosenFolder = false;
        QString folder;  // the slot folder its converter works in
        QString tempSource;
        QString tempResult;
        QString barText;
        double barValue = 0;
        std::optional<QString> reason;
        // A finished result waiting for the entries before it to be placed.
        QString heldResult;
    };

    class ParallelRun;

    void convertOneAtATime(int count);
    void convertInParallel(int count, int jobs);
    // Reads the entry, shows it on the bar and copies its source into folder. Empty when the
    // list no longer has this entry or a stop came.
    // The copy is named stem.jpg, its result stem.png.
    std::optional<Entry> prepareEntry(int index, int count, const QString& folder, bool barByStart,
                                      const QString& stem = QStringLiteral("temp"));
    // The converter's command for these entries, converted one after the other.
    CommandLine converterCommand(const std::vector<const Entry*>& entries, bool several) const;
    // After the converter ended: places the result (or holds it, in a parallel run) and records
    // a failure.
    void concludeEntry(Entry& entry, std::int32_t exitCode, const WaitOutcome& outcome, bool hold);
    void placeEntry(Entry& entry);
    void recordOutcome(const Entry& entry);
    void noteResultFolder(const Entry& entry);
    // Returns the reason when the result could not be placed.
    std::optional<QString> placeResult(const QString& source, const QString& destination,
                                       const QString& result);
    std::optional<QString> publishFile(const QString& result, const QString& target);
    CopyOptions copyOptions(bool syncToDisk);
    QString describeConverterFailure(int exitCode, const WaitOutcome& outcome,
                                     const QString& tempSource, const QString& folder) const;
    bool createWorkFolder(QString* error);
    void removeWorkFolder();
    void processEvents();
    QString finalMessage() const;
    QString failureSummary() const;
    void killRunning();

    RunHost& m_host;
    RunEnvironment m_env;
    bool m_isConverting = false;
    bool m_stopRequested = false;
    // The stop came from the stop button, not from a closing window.
    bool m_stoppedByUser = false;
    // The final message is on its way; a stop has nothing left to end.
    bool m_finishing = false;
    // The converters running at this moment.
    QList<RunningProcess*> m_running;
    // The part file that a copy is writing at this moment, if any.
    QString m_partFile;

    // State of one run.
    RunFolder m_runFolder;
    QString m_workFolder;
    // The converter runs from memory where it can, else from its file in the work folder.
    InMemoryProgram m_converterInMemory;
    QString m_converterPath;
    int m_attempted = 0;
    int m_converted = 0;
    int m_entryTotal = 0;
    // Every result so far went to the one chosen folder (empty until the first one).
    bool m_allToOneFolder = true;
    QString m_resultFolder;
    QList<Failure> m_failures;
    // Destinations written by this run, and the source each came from.
    QHash<QString, QString> m_written;
};

}  // namespace pelomar
