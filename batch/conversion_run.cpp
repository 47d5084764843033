#include "batch/conversion_run.h"

#include <QCoreApplication>
#include <algorithm>

#include "batch/converter_resource.h"
#include "batch/parallel_run.h"
#include "support/error_report.h"
#include "support/file_actions.h"
#include "support/file_queries.h"
#include "support/message_boxes.h"
#include "support/progress_bar_control.h"

namespace pelomar {

QString runReportSource() {
    return reportSource("Form1.PushButton2_Click");
}

int jobsFromSetting(const std::optional<QString>& stored, int defaultJobs) {
    if (!stored || stored->isEmpty() || stored->size() > 9) return defaultJobs;
    for (const QChar c : *stored)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return defaultJobs;
    const int jobs = stored->toInt();
    return jobs >= 1 && jobs <= kMaxJobs ? jobs : defaultJobs;
}

ConversionRun::ConversionRun(RunHost& host, RunEnvironment environment)
    : m_host(host), m_env(std::move(environment)), m_run(host, m_env, m_files) {
    // A source larger than the file-size limit must fail its entry with a reason, not end the
    // program in the middle of a copy.
    ignoreFileSizeSignal();
    m_cleanUpWait.setSingleShot(true);
    QObject::connect(&m_cleanUpWait, &QTimer::timeout, &m_receiver, [this] {
        // The clean-up is left to finish on its own thread.
        m_files.abandon();
        showEnd();
    });
}

ConversionRun::~ConversionRun() {
    killRunning();
    *m_run.cancel = true;
    m_parallel.reset();
    m_workspace.removeLeftoversNow();
}

void ConversionRun::killRunning() {
    for (RunningProcess* process : std::as_const(m_run.running)) process->kill();
    if (m_parallel) m_parallel->endConverters();
}

void ConversionRun::requestStop() {
    m_run.stopping = true;
    m_stoppedByUser = false;
    *m_run.cancel = true;
    killRunning();
    // Whatever a file system still holds is left to its thread; nothing of it comes back.
    m_files.abandon();
    m_cleanUpWait.stop();
    // The program may end as soon as this returns.
    m_workspace.removeLeftoversNow();
    m_phase = Phase::Idle;
}

void ConversionRun::stop() {
    if (m_phase == Phase::Idle || m_run.stopping || m_finishing) return;
    m_run.stopping = true;
    m_stoppedByUser = true;
    *m_run.cancel = true;
    killRunning();
    // A call stuck in a file system keeps its thread; the run ends without it.
    m_files.abandon();
    const Phase phase = m_phase;
    const bool cleaningUp = m_cleanUpWait.isActive();
    m_cleanUpWait.stop();
    // The rest comes from the event loop: a stop may come from inside the run's own calls.
    QTimer::singleShot(0, &m_receiver, [this, phase, cleaningUp] {
        if (phase == Phase::CheckingFolder) {
            // Nothing has begun, so nothing is said.
            m_host.setBusyPointer(false);
            endRun();
        } else if (cleaningUp) {
            showEnd();
        } else {
            finishRun();
        }
    });
}

void ConversionRun::start() {
    StepRunner steps(m_host.messageBoxes(), runReportSource());
    auto inform = [&](const QString& text) {
        m_host.messageBoxes().inform(QString(), text, MessageBoxes::Icon::None);
    };

    if (steps.test(kStepAlreadyConverting, [&] { return isConverting(); })) return;
    steps.step(kStepBegin, [&] {
        m_run.stopping = false;
        m_stoppedByUser = false;
        m_finishing = false;
        m_parallel.reset();
        m_run.placing.clear();
        // A fresh flag: a call left behind by an earlier stop keeps seeing its own.
        m_run.cancel = std::make_shared<std::atomic<bool>>(false);
        m_run.tally.begin(0);
        // Typing in the folder box or ticking an option during the run changes the next one.
        m_run.options = m_host.outputOptions();
        m_run.placement = std::make_shared<ResultPlacement>(m_run.options.existing);
    });

    // The run converts the entries listed as it begins; entries added later wait for the next.
    if (steps.test(kStepReadList, [&] {
            m_ids = m_host.listedEntries();
            return m_ids.empty();
        })) {
        steps.step(kStepNoFilesMessage,
                   [&] { inform(QCoreApplication::translate("Run", "No files added.")); });
    } else if (steps.test(kStepNoDestination, [&] {
                   return m_run.options.destination == OutputOptions::Destination::Nowhere;
               })) {
        // Stored settings can leave both options clear; no result would have anywhere to go.
        steps.step(kStepNoDestinationMessage, [&] {
            inform(QCoreApplication::translate(
                "Run", "Choose where the PNG files go: into a folder or beside each source."));
        });
    } else if (m_run.options.destination == OutputOptions::Destination::ChosenFolder) {
        // On the file worker: the chosen folder may be a share that hangs. The window answers
        // meanwhile, under the busy pointer.
        m_phase = Phase::CheckingFolder;
        m_host.setBusyPointer(true);
        m_run.onFiles([folder = m_run.options.folder] { return folderExists(folder); },
                      [this](bool there) { checkedFolder(there); });
    } else {
        beginConverting();
    }
}

void ConversionRun::checkedFolder(bool there) {
    if (there) {
        beginConverting();
        return;
    }
    m_host.setBusyPointer(false);
    StopAwareSteps steps(m_host.messageBoxes(), m_run.stopping);
    steps.step(kStepFolderMissingMessage, [&] {
        m_host.messageBoxes().inform(
            QString(),
            QCoreApplication::translate("Run",
                                        "Folder does not exist. Please select another folder."),
            MessageBoxes::Icon::None);
    });
    endRun();
}

void ConversionRun::beginConverting() {
    m_host.runBusyChanged(true);
    StopAwareSteps steps(m_host.messageBoxes(), m_run.stopping);
    // The look at the chosen folder has already shown the busy pointer.
    if (m_phase != Phase::CheckingFolder)
        steps.step(kStepBusyPointer, [&] { m_host.setBusyPointer(true); });
    m_converter.clear();
    steps.step(kStepConverterBytes, [&] {
        if (m_env.converter) m_converter = m_env.converter->converterBytes();
        failIf(m_converter.isEmpty(), QStringLiteral("The converter program is missing from "
                                                     "the program's resources."));
    });
    m_phase = Phase::Converting;
    // Without the converter's bytes step 112 has already said so.
    if (m_converter.isEmpty()) {
        convertEntries();
        return;
    }
    m_workspace.prepare(m_converter, [this] { convertEntries(); });
}

void ConversionRun::convertEntries() {
    if (m_run.stopping) return;
    m_run.tally.begin(static_cast<int>(m_ids.size()));
    // No result ever takes the name of a listed source.
    std::vector<QByteArray> sources;
    for (const EntryId id : m_ids)
        if (auto entry = m_host.listedEntry(id)) sources.push_back(entry->path);
    m_run.onFiles(
        [placement = m_run.placement, sources = std::move(sources)] {
            for (const QByteArray& source : sources)
                if (auto identity = identityOf(source)) placement->protectSource(*identity);
        },
        [this] {
            const int count = static_cast<int>(m_ids.size());
            const int jobs = m_env.jobs ? std::clamp(m_env.jobs(), 1, kMaxJobs) : 1;
            const int converters = jobs > 1 && count > 1 ? std::min(jobs, count) : 1;
            m_parallel = std::make_unique<ParallelRun>(m_run, m_ids, converters, [this] {
                // From the event loop: the converters' own calls are still on the stack.
                QTimer::singleShot(0, &m_receiver, [this] { finishRun(); });
            });
            m_parallel->begin();
        });
}

void ConversionRun::finishRun() {
    // The window has gone: requestStop() has already cleaned up.
    if (m_run.stopping && !m_stoppedByUser) return;
    m_phase = Phase::Finishing;
    if (m_run.stopping) {
        cleanUp();
        return;
    }
    // Success is said only once every result's name is on disk as well.
    m_run.onFiles([placement = m_run.placement] { return placement->syncWritten(); },
                  [this](std::optional<QString> why) {
                      if (why) m_run.tally.failed(m_run.options.folder, *why);
                      cleanUp();
                  });
}

void ConversionRun::cleanUp() {
    std::function<void()> removal = m_workspace.takeLeftovers();
    // After a stop the results already in place are still made durable, as far as the file
    // systems answer within the clean-up's wait.
    if (m_run.stopping)
        removal = [removal, placement = m_run.placement] {
            if (placement) placement->syncWritten();
            if (removal) removal();
        };
    if (!removal) {
        showEnd();
        return;
    }
    m_cleanUpWait.start(kCleanUpWaitMs);
    m_files.then(
        [removal = std::move(removal), hook = m_env.beforeFileCall] {
            if (hook) hook();
            removal();
        },
        [this] {
            if (!m_cleanUpWait.isActive()) return;
            m_cleanUpWait.stop();
            showEnd();
        });
}

void ConversionRun::showEnd() {
    if (m_run.stopping && !m_stoppedByUser) return;
    StepRunner steps(m_host.messageBoxes(), runReportSource());
    steps.step(kStepIdlePointer, [&] { m_host.setBusyPointer(false); });
    steps.step(kStepBarReset, [&] { m_host.progressBar().setValue(0); });
    steps.step(kStepBarIdleText, [&] {
        m_host.progressBar().setText(QCoreApplication::translate("Run", "Progress Bar"));
    });
    // From here on a stop has nothing left to end: the message below is the only one.
    m_finishing = true;
    // Results that reached their place before the stop, whose answer the stop dropped.
    for (const auto& entry : m_run.placing) {
        const RunContext::Placing& placing = entry.second;
        if (placing.inPlace->load()) m_run.tally.converted(placing.folder, placing.toChosenFolder);
    }
    m_run.placing.clear();
    const RunTally& tally = m_run.tally;
    m_host.runEnded(m_stoppedByUser, tally.convertedCount(), tally.failureCount());
    m_host.runBusyChanged(false);
    steps.step(kStepFinalMessage, [&] {
        const QString folder = tally.oneResultFolder();
        if (m_stoppedByUser || folder.isEmpty()) {
            m_host.messageBoxes().inform(QString(), tally.finalMessage(m_stoppedByUser),
                                         MessageBoxes::Icon::None);
        } else if (m_host.messageBoxes().informOfferingFolder(QString(),
                                                              tally.finalMessage(false))) {
            m_host.openFolder(folder);
        }
    });
    endRun();
}

void ConversionRun::endRun() {
    StepRunner steps(m_host.messageBoxes(), runReportSource());
    steps.step(kStepEnd, [&] {
        m_phase = Phase::Idle;
        m_finishing = false;
    });
}

}  // namespace pelomar
