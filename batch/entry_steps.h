// The steps of one entry, from the list to its destination: read from the list and shown on the
// bar, its source copied into a converter's folder, the converter's outcome concluded, its result
// staged beside its destination and given its name, and its outcome counted. Every file-system
// call goes to the run's file worker; what comes back arrives as a call on the window's thread.
// Each step is reported under its RunStep number.
#pragma once

#include <time.h>

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "batch/process_runner.h"
#include "batch/run_context.h"
#include "filelist/file_entry.h"

namespace pelomar {

// One entry on its way: where it came from, where its result goes, and how it fared.
struct RunEntry {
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
    // The source's modification time and size when it was copied.
    std::optional<timespec> sourceTime;
    qint64 sourceBytes = 0;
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
    // Given to a converter with others, it got neither a result nor a failure of its own (the
    // converter crashed or gave up before it): it is to be converted again on its own.
    bool again = false;
};

using EntryDone = std::function<void(std::unique_ptr<RunEntry>)>;

// What the file worker does to conclude one entry; made in entry_steps.cpp.
struct ConcludeWork;

// How one converter ended, for the entries it was given.
struct ConverterRun {
    std::int32_t exitCode = 0;
    ProcessOutcome outcome;
    // It was given several entries, to convert one after the other.
    bool several = false;
};

class EntrySteps {
  public:
    explicit EntrySteps(RunContext& run) : m_run(run) {}

    // Reads the entry from the list and shows it on the bar (its value too when barByStart),
    // and works out where its result goes and where its source is copied to: folder/stem.jpg,
    // its result to come folder/stem.png. Empty when a stop came.
    std::optional<RunEntry> prepare(EntryId id, int index, int count, const QString& folder,
                                    bool barByStart, const QString& stem);
    // On the file worker: with the choice to skip, looks for an earlier result that stands for
    // the source; else copies the source in and notes its time and size, or why not.
    void fetchSource(std::unique_ptr<RunEntry> entry, EntryDone done);
    // Copies the source in again, for another try in another folder.
    void copyIn(std::unique_ptr<RunEntry> entry, EntryDone done);
    // The converter's command for these entries, converted one after the other.
    CommandLine converterCommand(const std::vector<const RunEntry*>& entries, bool several) const;
    // After the converter ended: each entry's result is staged beside its destination, or its
    // failure's reason noted, and its temporary files go (the source's stays for an entry to be
    // tried again). The entries come back in the order given.
    void conclude(std::vector<std::unique_ptr<RunEntry>> entries, const ConverterRun& converter,
                  std::function<void(std::vector<std::unique_ptr<RunEntry>>)> done);
    // Gives a staged result its name and counts the entry.
    void place(std::unique_ptr<RunEntry> entry, EntryDone done);
    // Counts a failed entry's reason in the run's tally.
    void record(const RunEntry& entry);
    // Counts the entry as converted, its result in place.
    void countConverted(const RunEntry& entry);
    // The folder a converted entry counts under: the one "Open Folder" opens.
    static QString convertedFolderOf(const RunEntry& entry);
    // Removes the run's temporary files; nothing waits for it.
    void removeTemporaries(const QStringList& files);

  private:
    // The file worker's part of concluding the entry.
    ConcludeWork concludeWork(const RunEntry& entry, bool finished, bool decidedByResult) const;
    // Why the converter gave no result for the entry: it did not start, it left something
    // that is no PNG (wroteSomething), or what it said.
    QString converterFailure(const RunEntry& entry, std::int32_t exitCode,
                             const ProcessOutcome& outcome, bool wroteSomething) const;
    // The entry's first failure is the one it keeps.
    static void fail(RunEntry& entry, const QString& why);
    // The reason for a converter's failure on this entry, in the user's terms.
    QString failureReason(const RunEntry& entry, std::int32_t exitCode,
                          const ProcessOutcome& outcome) const;

    RunContext& m_run;
};

}  // namespace pelomar
