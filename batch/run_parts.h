// The rooms of a conversion run that only the run itself uses: one entry on its way, the steps
// that take it from the list to its destination, and the part files on their way.
#pragma once

#include <time.h>

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "batch/conversion_run.h"
#include "batch/part_journal.h"
#include "support/error_report.h"

namespace pelomar {

// Source text of the run's error reports.
QString runReportSource();

// The steps of one entry: once the run has been asked to stop, nothing more runs or is reported.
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
struct ConversionRun::PartFiles {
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

// One entry on its way: where it came from, where its result goes, and how it fared.
struct ConversionRun::Entry {
    // Its place among the entries listed when the run began (0 for the first).
    int index = 0;
    FileEntry source;
    // Removed from the list before its turn came: neither converted nor a failure.
    bool passedOver = false;
    // Its result from an earlier run stands for it, and the run's choice is to skip such files:
    // converted without a converter.
    bool alreadyDone = false;
    QByteArray destination;
    bool toChosenFolder = false;
    // The output folder under which the destination's folders are made when its tree is kept;
    // empty when the result lands in a folder that must already be there.
    QByteArray treeBase;
    // The source's modification time when it was copied.
    std::optional<timespec> sourceTime;
    QString folder;  // the slot folder its converter works in
    QString tempSource;
    QString tempResult;
    QString barText;
    double barValue = 0;
    std::optional<QString> reason;
    // The converter wrote the PNG but the JPEG's data ended early: why, once it is placed, the
    // entry still counts among the failures.
    std::optional<QString> endedEarly;
    // The finished result beside its destination, waiting for its name.
    QByteArray staged;
    // Why the source's modification time could not be given to the result, when it could not.
    std::optional<QString> dateNotKept;
};

class ConversionRun::EntrySteps {
  public:
    explicit EntrySteps(ConversionRun& run) : m_run(run) {}

    // Reads the entry, shows it on the bar and copies its source into folder as stem.jpg, its
    // result to come stem.png. Empty when a stop came.
    std::optional<Entry> prepare(EntryId id, int index, int count, const QString& folder,
                                 bool barByStart, const QString& stem = QStringLiteral("temp"));
    // The converter's command for these entries, converted one after the other.
    CommandLine converterCommand(const std::vector<const Entry*>& entries, bool several) const;
    // After the converter ended: stages the result beside its destination and, unless hold,
    // places it; records a failure's reason. The temporary files go in any case.
    void conclude(Entry& entry, std::int32_t exitCode, const WaitOutcome& outcome, bool hold);
    // Gives a staged result its name.
    void place(Entry& entry);
    // Counts the entry's outcome in the run's tally.
    void record(const Entry& entry);
    // Counts the entry as converted, its result in place.
    void countConverted(const Entry& entry);
    // The file holds a whole PNG. Empty when a stop came first.
    std::optional<bool> holdsCompletePng(const QString& file);
    void removeTemporary(const QString& file);
    // Copies the entry's source into its temporary source (again, for a second attempt) and
    // notes the source's time. Empty when the copy is there, else why not ("stopped" when the
    // run gave up waiting).
    std::optional<QString> copyIn(Entry& entry);

  private:
    ConversionRun& m_run;
};

template <class T>
std::optional<T> ConversionRun::onFileWorker(std::function<T()> job) {
    if (m_stopRequested) return std::nullopt;
    return m_files.call<T>(
        [job = std::move(job), hook = m_env.beforeFileCall] {
            if (hook) hook();
            return job();
        },
        [this] {
            letEventsRun();
            return m_stopRequested;
        });
}

}  // namespace pelomar
