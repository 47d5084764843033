#include "batch/conversion_run.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>

#include "batch/converter_resource.h"
#include "batch/run_parts.h"
#include "support/error_report.h"
#include "support/file_actions.h"
#include "support/file_queries.h"
#include "support/message_boxes.h"
#include "support/path_rules.h"
#include "support/progress_bar_control.h"

namespace pelomar {

namespace {

// How long the clean-up at a run's end waits for a file system before it leaves the rest to
// finish on its own.
constexpr int kCleanUpWaitMs = 2000;

// Runs job on a thread of its own and waits at most waitMs for it, without letting events run:
// for a window that is closing.
void runForAtMost(std::function<void()> job, int waitMs) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ended = done->get_future();
    try {
        std::thread([job = std::move(job), done] {
            job();
            done->set_value();
        }).detach();
    } catch (const std::system_error&) {
        return;
    }
    ended.wait_for(std::chrono::milliseconds(waitMs));
}

}  // namespace

QString runReportSource() {
    return reportSource("Form1.PushButton2_Click");
}

OutputOptions outputOptionsOf(const RunHost& host) {
    OutputOptions options;
    if (host.saveToChosenFolder())
        options.destination = OutputOptions::Destination::ChosenFolder;
    else if (host.saveBesideSource())
        options.destination = OutputOptions::Destination::BesideSource;
    options.folder = host.outputFolder();
    options.keepSubfolders = host.keepSubfolders();
    options.keepFileDates = host.keepFileDates();
    options.existing = host.existingPng();
    return options;
}

int jobsFromSetting(const std::optional<QString>& stored, int defaultJobs) {
    if (!stored || stored->isEmpty() || stored->size() > 9) return defaultJobs;
    for (const QChar c : *stored)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return defaultJobs;
    const int jobs = stored->toInt();
    return jobs >= 1 && jobs <= kMaxJobs ? jobs : defaultJobs;
}

ConversionRun::ConversionRun(RunHost& host, RunEnvironment environment)
    : m_host(host), m_env(std::move(environment)), m_partFiles(std::make_shared<PartFiles>()) {
    // A source larger than the file-size limit must fail its entry with a reason, not end the
    // program in the middle of a copy.
    ignoreFileSizeSignal();
}

ConversionRun::~ConversionRun() {
    killRunning();
    *m_cancel = true;
    removeLeftoversNow();
}

QString ConversionRun::temporaryRoot() {
    const QString temp = qEnvironmentVariable("TEMP");
    return QDir::toNativeSeparators(temp.isEmpty() ? QDir::tempPath() : temp);
}

void ConversionRun::letEventsRun() {
    if (m_env.processEvents)
        m_env.processEvents();
    else if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

bool ConversionRun::cleanUpOnFileWorker(std::function<void()> job, int waitMs) {
    QElapsedTimer waited;
    waited.start();
    return m_files.run(
        [job = std::move(job), hook = m_env.beforeFileCall] {
            if (hook) hook();
            job();
        },
        [&] {
            letEventsRun();
            return waited.hasExpired(waitMs);
        });
}

void ConversionRun::killRunning() {
    for (RunningProcess* process : std::as_const(m_running)) process->kill();
}

void ConversionRun::requestStop() {
    m_stopRequested = true;
    m_stoppedByUser = false;
    *m_cancel = true;
    killRunning();
    // The program may end as soon as this returns.
    removeLeftoversNow();
}

void ConversionRun::stop() {
    if (!m_isConverting || m_stopRequested || m_finishing) return;
    m_stopRequested = true;
    m_stoppedByUser = true;
    *m_cancel = true;
    // The run's own loop removes its part files and the run folder once control is back there.
    killRunning();
}

bool ConversionRun::createWorkFolder(QString* error) {
    auto folder = std::make_shared<RunFolder>();
    auto journal = std::make_shared<PartJournal>();
    struct Made {
        bool created = false;
        QString why;
        QString root;
    };
    // The temporary folder's own name is looked up here too: it may lie on a share that hangs.
    const auto made = onFileWorker<Made>([folder, journal] {
        Made outcome;
        outcome.root = temporaryRoot();
        outcome.created = folder->create(outcome.root, &outcome.why) &&
                          journal->create(folder->path(), &outcome.why);
        if (!outcome.created) folder->remove();
        return outcome;
    });
    if (!made) return false;
    if (!made->created) {
        *error = made->why;
        return false;
    }
    m_temporaryRoot = made->root;
    m_runFolder = folder;
    m_workFolder = folder->path();
    m_partFiles->keepJournal(journal);
    return true;
}

std::function<void()> ConversionRun::takeLeftovers() {
    m_converterInMemory.release();
    m_converterPath.clear();
    auto folder = std::exchange(m_runFolder, nullptr);
    const std::set<QByteArray> parts = m_partFiles->take();
    m_workFolder.clear();
    if (!folder && parts.empty()) return {};
    return [folder, parts] {
        for (const QByteArray& part : parts) ::unlink(part.constData());
        if (folder) folder->remove();
    };
}

void ConversionRun::removeWorkFolder() {
    if (auto removal = takeLeftovers()) cleanUpOnFileWorker(std::move(removal), kCleanUpWaitMs);
}

void ConversionRun::removeLeftoversNow() {
    if (auto removal = takeLeftovers()) runForAtMost(std::move(removal), kCleanUpWaitMs);
}

void ConversionRun::start() {
    StepRunner steps(m_host.messageBoxes(), runReportSource());
    // Nothing is reported or shown once the window has asked the run to stop.
    StopAwareSteps whileNotStopped(m_host.messageBoxes(), m_stopRequested);
    // After the stop button the run still cleans up and says how far it got; after the window
    // closed it does neither.
    auto windowGone = [&] { return m_stopRequested && !m_stoppedByUser; };
    auto closingStep = [&](int number, const std::function<void()>& action) {
        if (windowGone()) return false;
        return steps.step(number, action);
    };
    auto inform = [&](const QString& text) {
        m_host.messageBoxes().inform(QString(), text, MessageBoxes::Icon::None);
    };

    if (steps.test(100, [&] { return m_isConverting; })) return;
    steps.step(102, [&] {
        m_isConverting = true;
        m_stopRequested = false;
        m_stoppedByUser = false;
        // A fresh flag: a call left behind by an earlier stop keeps seeing its own.
        m_cancel = std::make_shared<std::atomic<bool>>(false);
        m_tally.begin(0);
        // Typing in the folder box or ticking an option during the run changes the next one.
        m_options = outputOptionsOf(m_host);
        m_placement = std::make_shared<ResultPlacement>(m_options.existing);
    });

    // The run converts the entries listed as it begins; the window's events may run from the
    // next step on, and entries added then wait for the next run.
    std::vector<EntryId> ids;
    bool pointerBusy = false;
    if (steps.test(108, [&] {
            ids = m_host.listedEntries();
            return ids.empty();
        })) {
        steps.step(198, [&] { inform(QCoreApplication::translate("Run", "No files added.")); });
    } else if (steps.test(110, [&] {
                   return m_options.destination == OutputOptions::Destination::Nowhere;
               })) {
        // Stored settings can leave both options clear; no result would have anywhere to go.
        steps.step(192, [&] {
            inform(QCoreApplication::translate(
                "Run", "Choose where the PNG files go: into a folder or beside each source."));
        });
    } else if (steps.test(110, [&] {
                   if (m_options.destination != OutputOptions::Destination::ChosenFolder)
                       return false;
                   // On the file worker too: the chosen folder may be a share that hangs. The
                   // window's events run meanwhile, under the busy pointer.
                   m_host.setBusyPointer(true);
                   pointerBusy = true;
                   const std::optional<bool> there = onFileWorker<bool>(
                       [folder = m_options.folder] { return folderExists(folder); });
                   if (there.value_or(false)) return false;
                   if (!windowGone()) m_host.setBusyPointer(false);
                   return true;
               })) {
        // A stop while the folder was looked at: nothing has begun, so nothing is said.
        whileNotStopped.step(196, [&] {
            inform(QCoreApplication::translate(
                "Run", "Folder does not exist. Please select another folder."));
        });
    } else {
        m_host.runBusyChanged(true);
        whileNotStopped.step(110, [&] {
            if (!pointerBusy) m_host.setBusyPointer(true);
        });
        QByteArray converter;
        whileNotStopped.step(112, [&] {
            if (m_env.converter) converter = m_env.converter->converterBytes();
            failIf(converter.isEmpty(), QStringLiteral("The converter program is missing from "
                                                       "the program's resources."));
        });
        whileNotStopped.step(114, [&] {
            // Without the converter's bytes step 112 has already said so.
            if (converter.isEmpty()) return;
            QString error;
            const bool created = createWorkFolder(&error);
            if (m_stopRequested) return;
            failIf(!created, error);
            // From memory first: a temporary folder mounted noexec cannot start a program.
            if (m_converterInMemory.load(converter)) {
                m_converterPath = m_converterInMemory.path();
                return;
            }
            const QString path = m_workFolder + nativeSeparator() + converterFileName();
            const auto written = onFileWorker<
                std::pair<bool, QString>>([converter, path]() -> std::pair<bool, QString> {
                QString why;
                if (!writeBytesIfMissing(converter, path, &why)) return {false, why};
                if (!QFile::setPermissions(path,
                                           QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
                    return {false, QStringLiteral("Cannot make the converter runnable: ") + path};
                return {true, QString()};
            });
            if (!written) return;
            failIf(!written->first, written->second);
            m_converterPath = path;
        });
        m_tally.begin(static_cast<int>(ids.size()));
        // No result ever takes the name of a listed source.
        std::vector<QByteArray> sources;
        for (const EntryId id : ids)
            if (auto entry = m_host.listedEntry(id)) sources.push_back(entry->path);
        onFileWorker<bool>([placement = m_placement, sources = std::move(sources)] {
            for (const QByteArray& source : sources)
                if (auto identity = identityOf(source)) placement->protectSource(*identity);
            return true;
        });
        const int count = static_cast<int>(ids.size());
        const int jobs = m_env.jobs ? std::clamp(m_env.jobs(), 1, kMaxJobs) : 1;
        if (jobs > 1 && count > 1)
            convertInParallel(ids, std::min(jobs, count));
        else
            convertOneAtATime(ids);

        // The window has gone: requestStop() has already cleaned up.
        if (windowGone()) {
            m_isConverting = false;
            return;
        }
        // Success is said only once every result's name is on disk as well.
        if (const auto synced = onFileWorker<std::optional<QString>>(
                [placement = m_placement] { return placement->syncWritten(); });
            synced && *synced)
            m_tally.failed(m_options.folder, **synced);
        closingStep(182, [&] { removeWorkFolder(); });
        closingStep(184, [&] { m_host.setBusyPointer(false); });
        closingStep(186, [&] { m_host.progressBar().setValue(0); });
        closingStep(188, [&] {
            m_host.progressBar().setText(QCoreApplication::translate("Run", "Progress Bar"));
        });
        // From here on a stop has nothing left to end: the message below is the only one.
        m_finishing = true;
        m_host.runEnded(m_stoppedByUser, m_tally.convertedCount(), m_tally.failureCount());
        m_host.runBusyChanged(false);
        steps.step(194, [&] {
            const QString folder = m_tally.oneResultFolder();
            if (m_stoppedByUser || folder.isEmpty()) {
                inform(m_tally.finalMessage(m_stoppedByUser));
            } else if (m_host.messageBoxes().informOfferingFolder(QString(),
                                                                  m_tally.finalMessage(false))) {
                m_host.openFolder(folder);
            }
        });
    }
    steps.step(200, [&] {
        m_isConverting = false;
        m_finishing = false;
    });
}

void ConversionRun::convertOneAtATime(const std::vector<EntryId>& ids) {
    const int count = static_cast<int>(ids.size());
    EntrySteps entrySteps(*this);
    for (int i = 0; i < count && !m_stopRequested; ++i) {
        std::optional<Entry> entry =
            entrySteps.prepare(ids[static_cast<std::size_t>(i)], i, count, m_workFolder, true);
        if (!entry || m_stopRequested || entry->passedOver) continue;
        if (entry->alreadyDone) {
            entrySteps.countConverted(*entry);
            m_host.entryEnded(entry->source.id);
            continue;
        }
        StopAwareSteps steps(m_host.messageBoxes(), m_stopRequested);
        std::int32_t exitCode = 0;
        WaitOutcome outcome;
        if (!entry->reason) {
            CommandLine command;
            steps.step(168, [&] { command = entrySteps.converterCommand({&*entry}, false); });
            steps.step(170, [&] {
                WaitOptions options;
                options.starter = m_env.starter;
                options.pollIntervalMs = m_env.pollIntervalMs;
                options.processEvents = [this] { letEventsRun(); };
                options.stopRequested = [this] { return m_stopRequested; };
                options.processChanged = [this](RunningProcess* process) {
                    m_running.clear();
                    if (process) m_running.append(process);
                };
                // The bar's value as a whole number, halves to even as the control reads it.
                const auto startValue = static_cast<std::int32_t>(std::nearbyint(entry->barValue));
                exitCode = runProcessAndWait(command, &m_host.progressBar(), entry->barText,
                                             startValue, count, options, &outcome);
            });
            if (m_stopRequested) return;
            entrySteps.conclude(*entry, exitCode, outcome, false);
        }
        entrySteps.record(*entry);
        m_host.entryEnded(entry->source.id);
    }
}

}  // namespace pelomar
