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

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

#include "batch/converter_resource.h"
#include "batch/run_context.h"
#include "batch/run_folder.h"
#include "batch/run_host.h"
#include "batch/run_workspace.h"

namespace pelomar {

class ParallelRun;

// How many converters a run keeps going at once: the stored text of the "Jobs" setting when it
// is a whole number from 1 to 64, else defaultJobs (a missing or damaged value is not reported).
int jobsFromSetting(const std::optional<QString>& stored, int defaultJobs);
inline constexpr int kMaxJobs = 64;

// The run never waits: start() returns at once, and the run goes on from the window's event
// loop, driven by the file worker's answers, its converters' ends and a timer.
class ConversionRun {
  public:
    ConversionRun(RunHost& host, RunEnvironment environment);
    ~ConversionRun();
    ConversionRun(const ConversionRun&) = delete;
    ConversionRun& operator=(const ConversionRun&) = delete;

    // The start button's click. Does nothing while a run is busy.
    void start();
    bool isConverting() const { return m_phase != Phase::Idle; }

    // For a window that closes during a run: the running converters are ended, no further entry
    // is started, nothing more is shown, and the run's private folder is removed before this
    // returns (a file system that does not answer is given a short while).
    void requestStop();

    // The stop button: the running converters are ended, no further entry is started, every
    // result already in place stays, and the run ends with "Stopped." and how far it got, at
    // once, whatever call a stuck file system still holds. Does nothing when no run is busy or
    // a stop is already under way.
    void stop();

  private:
    enum class Phase {
        Idle,
        // The chosen folder is being looked at; nothing has begun.
        CheckingFolder,
        // The run's folder and converter are being made ready, then the entries converted.
        Converting,
        // The results are being made durable, the run's folder removed, the message shown.
        Finishing,
    };

    void checkedFolder(bool there);
    void beginConverting();
    void convertEntries();
    // Every entry placed, or a stop: the results are synced, the run's folder removed, and the
    // final message shown.
    void finishRun();
    void cleanUp();
    void showEnd();
    void endRun();
    void killRunning();

    RunHost& m_host;
    RunEnvironment m_env;
    FileWorker m_files;
    RunContext m_run;
    Phase m_phase = Phase::Idle;
    // The stop came from the stop button, not from a closing window.
    bool m_stoppedByUser = false;
    // The final message is on its way; a stop has nothing left to end.
    bool m_finishing = false;
    std::vector<EntryId> m_ids;
    QByteArray m_converter;
    RunWorkspace m_workspace{m_run};
    std::unique_ptr<ParallelRun> m_parallel;
    // Gives up on a clean-up that a file system holds, so the run still ends.
    QTimer m_cleanUpWait;
    // Receives the calls the run makes to itself from the event loop.
    QObject m_receiver;
};

}  // namespace pelomar
