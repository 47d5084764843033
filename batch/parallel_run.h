// The converters of one run. Each converter has a slot folder of its own, so the temporary names
// never meet; finished entries are placed strictly in list order, and a result that must wait
// for the entries before it waits beside its destination, not in the temporary folder. With one
// slot the run goes one file at a time, the bar's value telling which file is being worked on.
//
// Nothing here waits: file-system calls come back from the file worker, a converter's end comes
// as a call from the event loop, and a timer counts the polls without a finished file that bring
// the "Please wait.. " counter (and, one file at a time, the pushes of the bar's value).
#pragma once

#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "batch/entry_steps.h"
#include "batch/run_context.h"

namespace pelomar {

class ParallelRun {
  public:
    // ended is called once every entry has been placed and counted; never after a stop.
    ParallelRun(RunContext& run, std::vector<EntryId> ids, int jobs, std::function<void()> ended);
    ~ParallelRun();
    ParallelRun(const ParallelRun&) = delete;
    ParallelRun& operator=(const ParallelRun&) = delete;

    void begin();
    // A stop: every converter still running is ended and nothing more starts; results not yet
    // in place go with the run's part files.
    void endConverters();

  private:
    // A slot's converter and the entries it was given, in list order.
    struct Slot {
        QString folder;
        std::vector<std::unique_ptr<RunEntry>> entries;
        std::size_t given = 0;
        std::unique_ptr<RunningProcess> process;
        // Another converter ran while this one did.
        bool crowded = false;
        // Its converter has ended and its entries are being concluded.
        bool concluding = false;
    };
    // The slot whose entries are being gathered and copied in, one at a time.
    struct Filling {
        std::unique_ptr<Slot> slot;
        int most = 1;
        qint64 bytes = 0;
    };

    bool stopping() const { return m_run.stopping; }
    bool oneSlot() const { return m_jobs == 1; }
    // Starts what can start now, and ends the run once every entry is placed.
    void advance();
    // Fills the next free slot: as many as there are slots, or after a failure for the
    // temporary folder only while no other converter runs, the entries set aside first.
    void fillSlot();
    // Takes the next entry into the filling slot, or starts its converter once it is full.
    void gatherNext();
    void gathered(std::unique_ptr<RunEntry> entry);
    void slotFilled();
    // Starts the slot's converter on its first `files` entries; false when it could not start,
    // and then those entries are finished with the reason.
    bool startConverter(Slot& slot, std::size_t files);
    // Each tick: converters that ended are concluded; a tick without one counts as a poll.
    void tick();
    bool concludeEnded();
    void converterEnded(Slot& slot);
    void concluded(Slot& slot, std::vector<std::unique_ptr<RunEntry>> entries);
    // An entry that failed for the temporary folder while other converters ran is set aside for
    // another try alone, and the run goes on one converter at a time. False: its failure stands.
    bool tryAgainAlone(std::unique_ptr<RunEntry>& entry, bool crowded);
    // Sets the slot's entries aside, their copies removed, to be converted one at a time.
    void setAside(Slot& slot);
    // Moves the first entry set aside into the slot and copies its source there again.
    void takeSetAside(std::unique_ptr<Slot> slot);
    void finish(std::unique_ptr<RunEntry> entry);
    void placeInOrder();
    // One more poll without a finished file: from the counter's first poll on, the bar shows
    // the "Please wait.. " counter after the text of the file started last.
    void quietPoll();

    RunContext& m_run;
    const std::vector<EntryId> m_ids;
    const int m_count;
    const int m_jobs;
    std::function<void()> m_ended;
    EntrySteps m_entrySteps;
    StepRunner m_steps;
    QTimer m_heartbeat;
    QStringList m_freeSlots;
    std::vector<std::unique_ptr<Slot>> m_busy;
    std::unique_ptr<Filling> m_filling;
    // Finished entries by list position, waiting for the entries before them to be placed.
    std::map<int, std::unique_ptr<RunEntry>> m_finished;
    // Entries to be converted again, or still, one at a time, by list position.
    std::map<int, std::unique_ptr<RunEntry>> m_setAside;
    bool m_oneAtATime = false;
    bool m_placing = false;
    bool m_done = false;
    int m_nextToStart = 0;
    int m_nextToPlace = 0;
    int m_finishedCount = 0;
    int m_quietPolls = 0;
    QString m_lastStartedText;
    // One file at a time: the bar's value as its converter started, for the pushes.
    std::int32_t m_startValue = 0;
};

}  // namespace pelomar
