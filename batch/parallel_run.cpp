// Converters side by side share the temporary folder, so one of them may find it full where it
// alone would not have. An entry that fails for the temporary folder while another converter
// ran is therefore not counted as failed: from then on the run goes one converter at a time,
// and once the others have ended that entry is tried again alone, as a run one at a time would
// have tried it.
#include "batch/parallel_run.h"

#include <QCoreApplication>
#include <QDir>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "batch/conversion_run.h"
#include "batch/converter_messages.h"
#include "support/message_boxes.h"
#include "support/path_rules.h"
#include "support/progress_bar_control.h"

namespace pelomar {

namespace {

// Small sources go to one converter several at a time: starting a process costs more than
// converting a small picture, and on some machines process starts barely run side by side.
// A batch stops growing once its sources reach this many bytes or files.
constexpr qint64 kBatchBytes = 1 << 20;
constexpr int kMaxBatchFiles = 32;

}  // namespace

ParallelRun::ParallelRun(RunContext& run, std::vector<EntryId> ids, int jobs,
                         std::function<void()> ended)
    : m_run(run),
      m_ids(std::move(ids)),
      m_count(static_cast<int>(m_ids.size())),
      m_jobs(jobs),
      m_ended(std::move(ended)),
      m_entrySteps(run),
      m_steps(run.host.messageBoxes(), runReportSource()) {
    QObject::connect(&m_heartbeat, &QTimer::timeout, [this] { tick(); });
}

ParallelRun::~ParallelRun() {
    endConverters();
}

void ParallelRun::begin() {
    const QString workFolder = m_run.workFolder;
    m_heartbeat.start(m_run.env.pollIntervalMs);
    // One at a time, the converter works in the run's folder itself.
    if (oneSlot() || workFolder.isEmpty()) {
        m_freeSlots = QStringList{workFolder};
        advance();
        return;
    }
    m_run.onFiles(
        [workFolder, jobs = m_jobs] {
            QStringList folders;
            for (int slot = 0; slot < jobs; ++slot) {
                const QString folder =
                    workFolder + nativeSeparator() + QStringLiteral("slot-%1").arg(slot);
                if (QDir().mkdir(folder)) folders.append(folder);
            }
            return folders;
        },
        [this, workFolder](QStringList folders) {
            m_freeSlots = folders.isEmpty() ? QStringList{workFolder} : folders;
            advance();
        });
}

void ParallelRun::advance() {
    if (stopping() || m_done) return;
    if (m_nextToPlace >= m_count && !m_placing) {
        m_done = true;
        m_heartbeat.stop();
        m_ended();
        return;
    }
    fillSlot();
}

void ParallelRun::fillSlot() {
    if (stopping() || m_filling || m_freeSlots.isEmpty()) return;
    if (m_oneAtATime && !m_busy.empty()) return;
    // One at a time, each file is in place before the next one begins.
    if (oneSlot() && (m_placing || !m_finished.empty())) return;
    const bool again = m_oneAtATime && !m_setAside.empty();
    if (!again && m_nextToStart >= m_count) return;
    auto slot = std::make_unique<Slot>();
    slot->folder = m_freeSlots.takeFirst();
    if (again) {
        takeSetAside(std::move(slot));
        return;
    }
    m_filling = std::make_unique<Filling>();
    m_filling->slot = std::move(slot);
    // Several small files to one converter, while every slot still keeps work until the end of
    // the list; one at a time never.
    const int share = (m_count - m_nextToStart + m_jobs - 1) / m_jobs;
    m_filling->most = m_oneAtATime || oneSlot() ? 1 : std::clamp(share, 1, kMaxBatchFiles);
    gatherNext();
}

void ParallelRun::gatherNext() {
    while (!stopping()) {
        Slot& slot = *m_filling->slot;
        if (m_nextToStart >= m_count || static_cast<int>(slot.entries.size()) >= m_filling->most ||
            m_filling->bytes >= kBatchBytes) {
            slotFilled();
            return;
        }
        const int index = m_nextToStart++;
        const QString stem = slot.entries.empty()
                                 ? QStringLiteral("temp")
                                 : QStringLiteral("temp-%1").arg(slot.entries.size() + 1);
        std::optional<RunEntry> prepared = m_entrySteps.prepare(
            m_ids[static_cast<std::size_t>(index)], index, m_count, slot.folder, oneSlot(), stem);
        if (stopping()) return;
        auto entry = std::make_unique<RunEntry>(prepared ? std::move(*prepared) : RunEntry{});
        entry->index = index;
        entry->folder = slot.folder;
        if (entry->passedOver) {
            finish(std::move(entry));
            continue;
        }
        m_lastStartedText = entry->barText;
        m_entrySteps.fetchSource(std::move(entry), [this](std::unique_ptr<RunEntry> fetched) {
            gathered(std::move(fetched));
        });
        return;
    }
}

void ParallelRun::gathered(std::unique_ptr<RunEntry> entry) {
    if (stopping()) return;
    Slot& slot = *m_filling->slot;
    if (entry->alreadyDone) {
        finish(std::move(entry));
    } else if (entry->reason) {
        // The copies already in this slot and the other converters' files share the folder.
        const bool crowded = !m_busy.empty() || !slot.entries.empty();
        if (tryAgainAlone(entry, crowded)) {
            slotFilled();
            return;
        }
        finish(std::move(entry));
    } else {
        m_filling->bytes += entry->sourceBytes;
        slot.entries.push_back(std::move(entry));
    }
    gatherNext();
}

void ParallelRun::slotFilled() {
    std::unique_ptr<Slot> slot = std::move(m_filling->slot);
    m_filling.reset();
    // A failure while gathering turned the run to one converter at a time.
    if (m_oneAtATime && !m_busy.empty()) setAside(*slot);
    if (!stopping() && !slot->entries.empty() && startConverter(*slot, slot->entries.size()))
        m_busy.push_back(std::move(slot));
    else
        m_freeSlots.append(slot->folder);
    advance();
}

void ParallelRun::takeSetAside(std::unique_ptr<Slot> slot) {
    std::unique_ptr<RunEntry> entry = std::move(m_setAside.begin()->second);
    m_setAside.erase(m_setAside.begin());
    // Nothing else is in the slots now, so the slot's first names are free.
    entry->folder = slot->folder;
    entry->tempSource = slot->folder + nativeSeparator() + QStringLiteral("temp.jpg");
    entry->tempResult = slot->folder + nativeSeparator() + QStringLiteral("temp.png");
    m_lastStartedText = entry->barText;
    m_run.host.progressBar().setText(entry->barText);
    m_filling = std::make_unique<Filling>();
    m_filling->slot = std::move(slot);
    m_entrySteps.copyIn(std::move(entry), [this](std::unique_ptr<RunEntry> copied) {
        if (stopping()) return;
        std::unique_ptr<Slot> filled = std::move(m_filling->slot);
        m_filling.reset();
        if (copied->reason) {
            finish(std::move(copied));
        } else {
            filled->entries.push_back(std::move(copied));
            if (startConverter(*filled, 1)) {
                m_busy.push_back(std::move(filled));
                advance();
                return;
            }
        }
        m_freeSlots.append(filled->folder);
        advance();
    });
}

bool ParallelRun::startConverter(Slot& slot, std::size_t files) {
    std::vector<const RunEntry*> given;
    for (std::size_t k = 0; k < files; ++k) given.push_back(slot.entries[k].get());
    CommandLine command;
    // The last files of the run have cores to themselves once the others end.
    const bool others = m_count - 1 - given.back()->index >= m_jobs - 1;
    m_steps.step(kStepConverterCommand,
                 [&] { command = m_entrySteps.converterCommand(given, others); });
    QString failure;
    m_steps.step(kStepStartConverter, [&] {
        QtProcessStarter qtStarter;
        ProcessStarter& starter = m_run.env.starter ? *m_run.env.starter : qtStarter;
        int errorNumber = 0;
        slot.process = starter.start(command, &errorNumber);
        if (!slot.process)
            failure =
                QStringLiteral("converter could not be started: ") + qt_error_string(errorNumber);
    });
    if (slot.process) {
        slot.given = files;
        m_run.running.append(slot.process.get());
        slot.crowded = false;
        for (auto& other : m_busy) {
            if (other.get() == &slot || !other->process) continue;
            other->crowded = true;
            slot.crowded = true;
        }
        // The end is looked at from the event loop, never inside the process's own signal.
        slot.process->whenEnded(
            [this] { QTimer::singleShot(0, &m_heartbeat, [this] { concludeEnded(); }); });
        if (oneSlot()) {
            m_quietPolls = 0;
            // The bar's value as a whole number, halves to even as the control reads it.
            m_startValue = static_cast<std::int32_t>(std::nearbyint(given.front()->barValue));
        }
        return true;
    }
    for (std::size_t k = 0; k < files; ++k) {
        std::unique_ptr<RunEntry> entry = std::move(slot.entries.front());
        slot.entries.erase(slot.entries.begin());
        if (!entry->reason) entry->reason = failure;
        finish(std::move(entry));
    }
    return false;
}

void ParallelRun::tick() {
    if (stopping() || m_done) return;
    if (!concludeEnded()) quietPoll();
}

bool ParallelRun::concludeEnded() {
    if (stopping()) return false;
    bool anyEnded = false;
    // Concluding never adds or removes a slot before its conclusion comes back.
    for (std::size_t i = 0; i < m_busy.size(); ++i) {
        Slot& slot = *m_busy[i];
        if (!slot.process || slot.concluding || !slot.process->hasEnded()) continue;
        anyEnded = true;
        converterEnded(slot);
    }
    return anyEnded;
}

// Each entry the converter was given is concluded, except that an entry of several that has
// neither a result nor a failure of its own (the converter crashed or gave up before it) stays
// in the slot to be converted again on its own, so that it fares exactly as in a run one at a
// time.
void ParallelRun::converterEnded(Slot& slot) {
    slot.concluding = true;
    m_run.running.removeOne(slot.process.get());
    ConverterRun converter;
    converter.outcome.startErrorNumber = slot.process->startErrorNumber();
    converter.outcome.started = converter.outcome.startErrorNumber == 0;
    converter.outcome.crashed = slot.process->crashed();
    converter.outcome.standardError = slot.process->standardError();
    converter.exitCode = slot.process->exitCode();
    slot.process.reset();
    const std::size_t given = std::exchange(slot.given, 0);
    converter.several = given > 1;
    std::vector<std::unique_ptr<RunEntry>> entries;
    for (std::size_t k = 0; k < given; ++k) entries.push_back(std::move(slot.entries[k]));
    slot.entries.erase(slot.entries.begin(),
                       slot.entries.begin() + static_cast<std::ptrdiff_t>(given));
    // One at a time the counter gives way to the file's own text once its converter ends.
    if (oneSlot()) m_run.host.progressBar().setText(entries.front()->barText);
    Slot* ended = &slot;
    m_entrySteps.conclude(std::move(entries), converter,
                          [this, ended](std::vector<std::unique_ptr<RunEntry>> done) {
                              concluded(*ended, std::move(done));
                          });
}

void ParallelRun::concluded(Slot& slot, std::vector<std::unique_ptr<RunEntry>> entries) {
    slot.concluding = false;
    std::vector<std::unique_ptr<RunEntry>> again;
    for (auto& entry : entries) {
        if (entry->again) {
            entry->again = false;
            again.push_back(std::move(entry));
            continue;
        }
        if (tryAgainAlone(entry, slot.crowded)) continue;
        finish(std::move(entry));
    }
    if (stopping()) return;
    slot.entries.insert(slot.entries.begin(), std::make_move_iterator(again.begin()),
                        std::make_move_iterator(again.end()));
    if (m_oneAtATime) setAside(slot);
    // What a batch left unconverted goes on, one file per converter.
    while (!stopping() && !slot.entries.empty() && !startConverter(slot, 1)) {
    }
    if (!slot.process) {
        m_freeSlots.append(slot.folder);
        const auto at = std::find_if(m_busy.begin(), m_busy.end(),
                                     [&](const auto& busy) { return busy.get() == &slot; });
        if (at != m_busy.end()) m_busy.erase(at);
    }
    advance();
}

bool ParallelRun::tryAgainAlone(std::unique_ptr<RunEntry>& entry, bool crowded) {
    if (!crowded || stopping() || !entry->reason) return false;
    const QString& root = m_run.temporaryRoot;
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

void ParallelRun::setAside(Slot& slot) {
    for (auto& entry : slot.entries) {
        m_entrySteps.removeTemporaries({entry->tempSource, entry->tempResult});
        const int index = entry->index;
        m_setAside.emplace(index, std::move(entry));
    }
    slot.entries.clear();
}

void ParallelRun::finish(std::unique_ptr<RunEntry> entry) {
    ++m_finishedCount;
    if (!stopping() && !entry->passedOver) m_run.host.entryEnded(entry->source.id);
    if (!stopping() && !oneSlot()) {
        ProgressBarControl& bar = m_run.host.progressBar();
        bar.setValue(static_cast<double>(m_finishedCount) / m_count * 100.0);
        if (m_quietPolls >= kCounterFirstPoll) bar.setText(m_lastStartedText);
    }
    m_quietPolls = 0;
    const int index = entry->index;
    m_finished.emplace(index, std::move(entry));
    placeInOrder();
}

void ParallelRun::placeInOrder() {
    while (!m_placing && !stopping()) {
        const auto it = m_finished.find(m_nextToPlace);
        if (it == m_finished.end()) return;
        std::unique_ptr<RunEntry> entry = std::move(it->second);
        m_finished.erase(it);
        if (entry->alreadyDone) m_entrySteps.countConverted(*entry);
        if (!entry->staged.isEmpty() && !entry->reason) {
            m_placing = true;
            m_entrySteps.place(std::move(entry), [this](std::unique_ptr<RunEntry> placed) {
                m_entrySteps.record(*placed);
                ++m_nextToPlace;
                m_placing = false;
                placeInOrder();
                advance();
            });
            return;
        }
        m_entrySteps.record(*entry);
        ++m_nextToPlace;
    }
}

void ParallelRun::quietPoll() {
    if (stopping()) return;
    // One at a time, only the wait for a converter counts.
    const bool converting = std::any_of(m_busy.begin(), m_busy.end(),
                                        [](const auto& slot) { return slot->process != nullptr; });
    if (oneSlot() && !converting) return;
    if (++m_quietPolls < kCounterFirstPoll) return;
    ProgressBarControl& bar = m_run.host.progressBar();
    bar.setText(counterText(m_lastStartedText, m_quietPolls));
    if (oneSlot() && (m_quietPolls - kCounterFirstPoll) % kPushEveryPolls == 0)
        bar.setValue(pushedValue(m_count, m_startValue, m_quietPolls));
}

void ParallelRun::endConverters() {
    m_heartbeat.stop();
    for (auto& slot : m_busy) {
        if (!slot->process) continue;
        m_run.running.removeOne(slot->process.get());
        slot->process->kill();
    }
}

}  // namespace pelomar
