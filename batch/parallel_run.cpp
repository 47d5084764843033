// The run with several converters at once. Each converter has a slot folder of its own, so the
// temporary names never meet; finished entries are placed strictly in list order, and a result
// that must wait for the entries before it waits beside its destination, not in the temporary
// folder.
//
// Converters side by side share the temporary folder, so one of them may find it full where it
// alone would not have. An entry that fails for the temporary folder while another converter
// ran is therefore not counted as failed: from then on the run goes one converter at a time,
// and once the others have ended that entry is tried again alone, as a run one at a time would
// have tried it.
#include <sys/stat.h>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "batch/converter_messages.h"
#include "batch/process_runner.h"
#include "batch/run_parts.h"
#include "support/progress_bar_control.h"

namespace pelomar {

namespace {

// Small sources go to one converter several at a time: starting a process costs more than
// converting a small picture, and on some machines process starts barely run side by side.
// A batch stops growing once its sources reach this many bytes or files.
constexpr qint64 kBatchBytes = 1 << 20;
constexpr int kMaxBatchFiles = 32;

}  // namespace

class ConversionRun::ParallelRun {
  public:
    ParallelRun(ConversionRun& run, std::vector<EntryId> ids, int jobs)
        : m_run(run),
          m_ids(std::move(ids)),
          m_count(static_cast<int>(m_ids.size())),
          m_jobs(jobs),
          m_entrySteps(run),
          m_steps(run.m_host.messageBoxes(), runReportSource()) {}
    void convert();

  private:
    // A slot's converter and the entries it was given, in list order.
    struct Slot {
        QString folder;
        std::vector<std::unique_ptr<Entry>> entries;
        std::size_t given = 0;
        std::unique_ptr<RunningProcess> process;
        // Another converter ran while this one did.
        bool crowded = false;
    };

    bool stopping() const { return m_run.m_stopRequested; }
    void openSlots();
    // Starts converters in the free slots: as many as there are slots, or after a failure for
    // the temporary folder only while no other runs, the entries set aside first.
    void startConverters();
    // Copies the next entries into the slot: one, or several small ones while every slot still
    // keeps work until the end of the list.
    void gatherEntries(Slot& slot);
    // Starts the slot's converter on its first `files` entries; false when it could not start,
    // and then those entries are finished with the reason.
    bool startConverter(Slot& slot, std::size_t files);
    void waitForConverters();
    void converterEnded(Slot& slot);
    // An entry that failed for the temporary folder while other converters ran is set aside for
    // another try alone, and the run goes on one converter at a time. False: its failure stands.
    bool tryAgainAlone(std::unique_ptr<Entry>& entry, bool crowded);
    // Sets the slot's entries aside, their copies removed, to be converted one at a time.
    void setAside(Slot& slot);
    // Moves the first entry set aside into the slot and copies its source there again.
    void takeSetAside(Slot& slot);
    void finish(std::unique_ptr<Entry> entry);
    void placeInOrder();
    void endConverters();
    // One more poll without a finished file: from the counter's first poll on, the bar shows
    // the "Please wait.. " counter after the text of the file started last.
    void quietPoll();

    ConversionRun& m_run;
    const std::vector<EntryId> m_ids;
    const int m_count;
    const int m_jobs;
    EntrySteps m_entrySteps;
    StepRunner m_steps;
    QStringList m_freeSlots;
    std::vector<std::unique_ptr<Slot>> m_busy;
    // Finished entries by list position, waiting for the entries before them to be placed.
    std::map<int, std::unique_ptr<Entry>> m_finished;
    // Entries to be converted again, or still, one at a time, by list position.
    std::map<int, std::unique_ptr<Entry>> m_setAside;
    bool m_oneAtATime = false;
    int m_nextToStart = 0;
    int m_nextToPlace = 0;
    int m_finishedCount = 0;
    int m_quietPolls = 0;
    QString m_lastStartedText;
};

void ConversionRun::convertInParallel(const std::vector<EntryId>& ids, int jobs) {
    ParallelRun(*this, ids, jobs).convert();
}

void ConversionRun::ParallelRun::convert() {
    openSlots();
    // Wakes the sleep in the event loop at least once every poll interval.
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [this] { quietPoll(); });
    heartbeat.start(m_run.m_env.pollIntervalMs);
    while (!stopping() && m_nextToPlace < m_count) {
        startConverters();
        if (stopping() || m_nextToPlace >= m_count) break;
        waitForConverters();
    }
    endConverters();
}

void ConversionRun::ParallelRun::startConverters() {
    while (!stopping() && !m_freeSlots.isEmpty()) {
        if (m_oneAtATime && !m_busy.empty()) return;
        const bool again = m_oneAtATime && !m_setAside.empty();
        if (!again && m_nextToStart >= m_count) return;
        auto slot = std::make_unique<Slot>();
        slot->folder = m_freeSlots.takeFirst();
        if (again)
            takeSetAside(*slot);
        else
            gatherEntries(*slot);
        // A failure while gathering turned the run to one converter at a time.
        if (m_oneAtATime && !m_busy.empty()) setAside(*slot);
        if (!stopping() && !slot->entries.empty() && startConverter(*slot, slot->entries.size()))
            m_busy.push_back(std::move(slot));
        else
            m_freeSlots.append(slot->folder);
    }
}

void ConversionRun::ParallelRun::quietPoll() {
    if (stopping() || ++m_quietPolls < kCounterFirstPoll) return;
    m_run.m_host.progressBar().setText(counterText(m_lastStartedText, m_quietPolls));
}

void ConversionRun::ParallelRun::openSlots() {
    const QString workFolder = m_run.m_workFolder;
    QStringList made;
    if (!workFolder.isEmpty()) {
        const auto folders = m_run.onFileWorker<QStringList>([workFolder, jobs = m_jobs] {
            QStringList folders;
            for (int slot = 0; slot < jobs; ++slot) {
                const QString folder =
                    workFolder + nativeSeparator() + QStringLiteral("slot-%1").arg(slot);
                if (QDir().mkdir(folder)) folders.append(folder);
            }
            return folders;
        });
        if (folders) made = *folders;
    }
    m_freeSlots = made;
    if (m_freeSlots.isEmpty()) m_freeSlots.append(workFolder);
}

void ConversionRun::ParallelRun::gatherEntries(Slot& slot) {
    const int share = (m_count - m_nextToStart + m_jobs - 1) / m_jobs;
    const int most = m_oneAtATime ? 1 : std::clamp(share, 1, kMaxBatchFiles);
    qint64 bytes = 0;
    while (!stopping() && m_nextToStart < m_count && static_cast<int>(slot.entries.size()) < most &&
           bytes < kBatchBytes) {
        const int index = m_nextToStart++;
        const QString stem = slot.entries.empty()
                                 ? QStringLiteral("temp")
                                 : QStringLiteral("temp-%1").arg(slot.entries.size() + 1);
        std::optional<Entry> prepared = m_entrySteps.prepare(
            m_ids[static_cast<std::size_t>(index)], index, m_count, slot.folder, false, stem);
        if (stopping()) return;
        auto entry = std::make_unique<Entry>(prepared ? std::move(*prepared) : Entry{});
        entry->index = index;
        entry->folder = slot.folder;
        if (!entry->passedOver) m_lastStartedText = entry->barText;
        if (entry->alreadyDone) {
            finish(std::move(entry));
            continue;
        }
        if (entry->passedOver || entry->reason) {
            // The copies already in this slot and the other converters' files share the folder.
            const bool crowded = !m_busy.empty() || !slot.entries.empty();
            if (tryAgainAlone(entry, crowded)) return;
            finish(std::move(entry));
            continue;
        }
        const auto size = m_run.onFileWorker<qint64>([copy = QFile::encodeName(entry->tempSource)] {
            struct stat info {};
            return ::stat(copy.constData(), &info) == 0 && S_ISREG(info.st_mode)
                       ? static_cast<qint64>(info.st_size)
                       : qint64(-1);
        });
        if (!size) return;
        if (*size >= 0) {
            bytes += *size;
            slot.entries.push_back(std::move(entry));
            continue;
        }
        entry->reason = QStringLiteral("source file could not be copied");
        finish(std::move(entry));
    }
}

bool ConversionRun::ParallelRun::startConverter(Slot& slot, std::size_t files) {
    std::vector<const Entry*> given;
    for (std::size_t k = 0; k < files; ++k) given.push_back(slot.entries[k].get());
    CommandLine command;
    // The last files of the run have cores to themselves once the others end.
    const bool others = m_count - 1 - given.back()->index >= m_jobs - 1;
    m_steps.step(168, [&] { command = m_entrySteps.converterCommand(given, others); });
    QString failure;
    m_steps.step(170, [&] {
        QtProcessStarter qtStarter;
        ProcessStarter& starter = m_run.m_env.starter ? *m_run.m_env.starter : qtStarter;
        int errorNumber = 0;
        slot.process = starter.start(command, &errorNumber);
        if (!slot.process)
            failure =
                QStringLiteral("converter could not be started: ") + qt_error_string(errorNumber);
    });
    if (slot.process) {
        slot.given = files;
        m_run.m_running.append(slot.process.get());
        slot.crowded = false;
        for (auto& other : m_busy) {
            if (other.get() == &slot || !other->process) continue;
            other->crowded = true;
            slot.crowded = true;
        }
        return true;
    }
    for (std::size_t k = 0; k < files; ++k) {
        std::unique_ptr<Entry> entry = std::move(slot.entries.front());
        slot.entries.erase(slot.entries.begin());
        if (!entry->reason) entry->reason = failure;
        finish(std::move(entry));
    }
    return false;
}

void ConversionRun::ParallelRun::waitForConverters() {
    // With the program's own event loop, the run sleeps until something happens: a converter's
    // end wakes it as a click does, and the heartbeat at least every poll interval. A stand-in
    // for the events cannot wake it, so then the converter started first is waited on for a few
    // milliseconds, the others are only asked, and each round in which none ended counts as a
    // poll.
    const bool sleepInEvents = !m_run.m_env.processEvents && QCoreApplication::instance();
    if (sleepInEvents)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    else
        m_run.letEventsRun();
    bool anyEnded = false;
    for (std::size_t i = 0; i < m_busy.size() && !stopping();) {
        Slot& slot = *m_busy[i];
        const int wait =
            (i == 0 && !anyEnded && !sleepInEvents) ? std::min(m_run.m_env.pollIntervalMs, 5) : 0;
        if (!slot.process->waitForEnd(wait)) {
            ++i;
            continue;
        }
        anyEnded = true;
        converterEnded(slot);
        if (m_oneAtATime) setAside(slot);
        // What a batch left unconverted goes on, one file per converter.
        while (!stopping() && !slot.entries.empty() && !startConverter(slot, 1)) {
        }
        if (slot.process) {
            ++i;
            continue;
        }
        m_freeSlots.append(slot.folder);
        m_busy.erase(m_busy.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // A round whose converters all went on, as a poll one at a time counts once the wait has
    // gone unanswered.
    if (!sleepInEvents && !anyEnded) quietPoll();
}

// Each entry the converter was given is concluded, except that an entry of several that has
// neither a result nor a failure of its own (the converter crashed or gave up before it) stays
// in the slot to be converted again on its own, so that it fares exactly as in a run one at a
// time.
void ConversionRun::ParallelRun::converterEnded(Slot& slot) {
    m_run.m_running.removeOne(slot.process.get());
    WaitOutcome outcome;
    outcome.started = true;
    outcome.crashed = slot.process->crashed();
    outcome.standardError = slot.process->standardError();
    const std::int32_t exitCode = slot.process->exitCode();
    slot.process.reset();
    const std::size_t given = std::exchange(slot.given, 0);
    if (given == 1) {
        std::unique_ptr<Entry> entry = std::move(slot.entries.front());
        slot.entries.erase(slot.entries.begin());
        m_entrySteps.conclude(*entry, exitCode, outcome, true);
        if (!tryAgainAlone(entry, slot.crowded)) finish(std::move(entry));
        return;
    }
    QStringList batch;
    for (std::size_t k = 0; k < given; ++k) batch << slot.entries[k]->tempSource;
    std::vector<std::unique_ptr<Entry>> again;
    for (std::size_t k = 0; k < given && !stopping(); ++k) {
        std::unique_ptr<Entry> entry = std::move(slot.entries[k]);
        WaitOutcome own = outcome;
        own.crashed = false;
        own.standardError = linesAbout(outcome.standardError, entry->tempSource, batch);
        if (saysFileFailed(own.standardError, entry->tempSource)) {
            m_entrySteps.conclude(*entry, exitCode != 0 ? exitCode : 1, own, true);
            if (tryAgainAlone(entry, slot.crowded)) continue;
        } else if (m_entrySteps.holdsCompletePng(entry->tempResult).value_or(false)) {
            m_entrySteps.conclude(*entry, 0, own, true);
        } else {
            m_entrySteps.removeTemporary(entry->tempResult);
            again.push_back(std::move(entry));
            continue;
        }
        finish(std::move(entry));
    }
    slot.entries.erase(slot.entries.begin(),
                       slot.entries.begin() + static_cast<std::ptrdiff_t>(given));
    slot.entries.insert(slot.entries.begin(), std::make_move_iterator(again.begin()),
                        std::make_move_iterator(again.end()));
}

bool ConversionRun::ParallelRun::tryAgainAlone(std::unique_ptr<Entry>& entry, bool crowded) {
    if (!crowded || stopping() || !entry->reason) return false;
    const QString& root = m_run.m_temporaryRoot;
    const QString& reason = *entry->reason;
    // Every reason that blames the temporary folder begins with one of these.
    const bool temporaryFolder =
        reason == temporaryFolderFailure(QString::fromLocal8Bit(std::strerror(ENOSPC)), root) ||
        reason.startsWith(temporaryFolderFailure(QString(), root));
    if (!temporaryFolder) return false;
    m_oneAtATime = true;
    entry->reason.reset();
    const int index = entry->index;
    m_setAside.emplace(index, std::move(entry));
    return true;
}

void ConversionRun::ParallelRun::setAside(Slot& slot) {
    for (auto& entry : slot.entries) {
        m_entrySteps.removeTemporary(entry->tempSource);
        m_entrySteps.removeTemporary(entry->tempResult);
        const int index = entry->index;
        m_setAside.emplace(index, std::move(entry));
    }
    slot.entries.clear();
}

void ConversionRun::ParallelRun::takeSetAside(Slot& slot) {
    std::unique_ptr<Entry> entry = std::move(m_setAside.begin()->second);
    m_setAside.erase(m_setAside.begin());
    // Nothing else is in the slots now, so the slot's first names are free.
    entry->folder = slot.folder;
    entry->tempSource = slot.folder + nativeSeparator() + QStringLiteral("temp.jpg");
    entry->tempResult = slot.folder + nativeSeparator() + QStringLiteral("temp.png");
    m_lastStartedText = entry->barText;
    m_run.m_host.progressBar().setText(entry->barText);
    const std::optional<QString> why = m_entrySteps.copyIn(*entry);
    if (stopping()) return;
    if (why) {
        entry->reason = *why;
        finish(std::move(entry));
        return;
    }
    slot.entries.push_back(std::move(entry));
}

void ConversionRun::ParallelRun::finish(std::unique_ptr<Entry> entry) {
    ++m_finishedCount;
    if (!stopping()) {
        m_run.m_host.entryEnded(entry->source.id);
        ProgressBarControl& bar = m_run.m_host.progressBar();
        bar.setValue(static_cast<double>(m_finishedCount) / m_count * 100.0);
        if (m_quietPolls >= kCounterFirstPoll) bar.setText(m_lastStartedText);
    }
    m_quietPolls = 0;
    m_finished.emplace(entry->index, std::move(entry));
    placeInOrder();
}

void ConversionRun::ParallelRun::placeInOrder() {
    for (auto it = m_finished.find(m_nextToPlace); it != m_finished.end();
         it = m_finished.find(m_nextToPlace)) {
        if (stopping()) return;
        Entry& entry = *it->second;
        if (entry.alreadyDone) m_entrySteps.countConverted(entry);
        if (!entry.staged.isEmpty() && !entry.reason) m_entrySteps.place(entry);
        m_entrySteps.record(entry);
        m_finished.erase(it);
        ++m_nextToPlace;
    }
}

// A stop or a closing window: every converter still running is ended before the run folder
// goes; results not yet in place go with the run's part files.
void ConversionRun::ParallelRun::endConverters() {
    for (auto& slot : m_busy) {
        if (!slot->process) continue;
        m_run.m_running.removeOne(slot->process.get());
        slot->process->kill();
    }
}

}  // namespace pelomar
