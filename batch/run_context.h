// What the parts of one conversion run share: the window it works for, its options and folders,
// the file worker that makes its file-system calls, and the part files on their way.
#pragma once

#include <time.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "batch/output_options.h"
#include "batch/part_journal.h"
#include "batch/result_placement.h"
#include "batch/run_host.h"
#include "batch/run_tally.h"
#include "support/error_report.h"
#include "support/file_worker.h"

namespace pelomar {

class MessageBoxes;

// Source text of the run's error reports.
QString runReportSource();

// The step numbers that the run's error reports quote, one name for each step. Three steps have
// always been reported under 110, and still are.
enum RunStep : int {
    kStepAlreadyConverting = 100,
    kStepBegin = 102,
    kStepReadList = 108,
    kStepNoDestination = 110,
    kStepChosenFolderMissing = 110,
    kStepBusyPointer = 110,
    kStepConverterBytes = 112,
    kStepRunFolder = 114,
    kStepEntryPointer = 118,
    kStepReadEntry = 120,
    kStepBarValue = 122,
    kStepBarText = 124,
    kStepBaseName = 128,
    kStepTemporarySource = 130,
    kStepTemporaryResult = 132,
    kStepToChosenFolder = 134,
    kStepChosenDestination = 136,
    kStepBesideSource = 138,
    kStepBesideDestination = 140,
    kStepCleanDestination = 142,
    kStepCopySource = 144,
    kStepConverterCommand = 168,
    kStepStartConverter = 170,
    kStepConcluded = 172,
    kStepPlace = 174,
    kStepIdlePointer = 184,
    kStepBarReset = 186,
    kStepBarIdleText = 188,
    kStepNoDestinationMessage = 192,
    kStepFinalMessage = 194,
    kStepFolderMissingMessage = 196,
    kStepNoFilesMessage = 198,
    kStepEnd = 200,
};

// Steps that do nothing, and report nothing, once the run has been asked to stop.
class StopAwareSteps {
  public:
    StopAwareSteps(MessageBoxes& boxes, const bool& stopRequested)
        : m_steps(boxes, runReportSource()), m_stopRequested(stopRequested) {}
    bool step(int number, const std::function<void()>& action) {
        return !m_stopRequested && m_steps.step(number, action);
    }
    bool test(int number, const std::function<bool()>& condition) {
        return !m_stopRequested && m_steps.test(number, condition);
    }

  private:
    StepRunner m_steps;
    const bool& m_stopRequested;
};

// Part files that lie beside a destination: a result on its way or one waiting for its name.
// Shared with the file worker's jobs, which note each one before it is made and once it is gone.
struct RunPartFiles {
    std::mutex mutex;
    std::set<QByteArray> files;
    // The run folder's record of them, for the next start after a killed run; none between runs.
    std::shared_ptr<const PartJournal> journal;

    void note(const QByteArray& file, bool onDisk) {
        std::shared_ptr<const PartJournal> journalNow;
        {
            std::lock_guard lock(mutex);
            if (onDisk)
                files.insert(file);
            else
                files.erase(file);
            if (onDisk) journalNow = journal;
        }
        // On the file worker's thread, before the file is made. A record that cannot be
        // written (a full temporary folder) leaves this part file to the run's own clean-up.
        if (journalNow) journalNow->add(file);
    }
    void keepJournal(std::shared_ptr<const PartJournal> runJournal) {
        std::lock_guard lock(mutex);
        journal = std::move(runJournal);
    }
    std::set<QByteArray> take() {
        std::lock_guard lock(mutex);
        journal.reset();
        return std::exchange(files, {});
    }
};

// One run's shared state. The run owns it; its steps and its converters borrow it.
struct RunContext {
    RunContext(RunHost& runHost, const RunEnvironment& environment, FileWorker& fileWorker)
        : host(runHost), env(environment), files(fileWorker) {}

    RunHost& host;
    const RunEnvironment& env;
    FileWorker& files;

    // A stop came: nothing more starts and nothing more is reported.
    bool stopping = false;
    // Taken from the window as the run starts; the only options the run follows.
    OutputOptions options;
    std::shared_ptr<ResultPlacement> placement;
    std::shared_ptr<RunPartFiles> partFiles = std::make_shared<RunPartFiles>();
    // Seen by the file worker's jobs: a copy in progress ends.
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    RunTally tally;
    // The run's private folder and the temporary folder that holds it, as named when it began.
    QString workFolder;
    QString temporaryRoot;
    // The converter: from memory where it can, else from its file in the work folder.
    QString converterPath;
    int converterDescriptor = -1;
    // The converters running at this moment.
    QList<RunningProcess*> running;
    // Results being put in place on the file worker, whose answer has not come back yet. A
    // stop drops those answers, so the results that did reach their place are counted from
    // here (inPlace is set on the worker once the result is there to stay).
    struct Placing {
        std::shared_ptr<std::atomic<bool>> inPlace;
        QString folder;
        bool toChosenFolder = false;
    };
    std::map<quint64, Placing> placing;
    quint64 placingCount = 0;

    // Runs job on the file worker (after the tests' hook), and done with its outcome back on the
    // window's thread. Nothing is started once a stop came, and a stop drops the done calls
    // still to come.
    template <class Job, class Done>
    void onFiles(Job job, Done done) {
        if (stopping) return;
        files.then(
            [job = std::move(job), hook = env.beforeFileCall]() mutable {
                if (hook) hook();
                return job();
            },
            std::move(done));
    }
};

}  // namespace pelomar
