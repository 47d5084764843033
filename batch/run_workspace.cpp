/*
 * Sets up a run's workspace in two trips between the file worker and the event loop. prepare makes
 * the run folder and its part journal on the worker. folderMade then records them in the run
 * context and tries to load the converter from memory. Only when that does not succeed does
 * writeConverter write the converter into the folder, again on the worker. Each path ends in
 * ready. takeLeftovers clears what these steps put into the run context and returns the removal
 * job, which removeLeftoversNow runs with a bounded wait.
 */
#include "batch/run_workspace.h"

#include <unistd.h>

#include <QFile>
#include <chrono>
#include <future>
#include <thread>

#include "support/file_actions.h"
#include "support/path_rules.h"

namespace pelomar {

namespace {

// Runs job on a thread of its own and waits at most waitMs for it, without letting events run:
// for a window that is closing.
void runForAtMost(std::function<void()> job, int waitMs) {
    // The promise is shared so that the detached thread still holds it after this function has
    // stopped waiting.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ended = done->get_future();
    try {
        std::thread([job = std::move(job), done] {
            job();
            done->set_value();
        }).detach();
    } catch (const std::system_error&) {
        // When no thread can be started, nothing is removed.
        return;
    }
    // After waitMs this function returns, and the job goes on alone on its thread.
    ended.wait_for(std::chrono::milliseconds(waitMs));
}

}  // namespace

void RunWorkspace::prepare(QByteArray converter, std::function<void()> ready) {
    auto folder = std::make_shared<RunFolder>();
    auto journal = std::make_shared<PartJournal>();
    // The temporary folder's own name is looked up there too: it may lie on a share that hangs.
    m_run.onFiles(
        [folder, journal] {
            Made outcome;
            outcome.root = runTemporaryRoot();
            // The journal is made only when the folder was made.
            outcome.created = folder->create(outcome.root, &outcome.why) &&
                              journal->create(folder->path(), &outcome.why);
            // A folder whose journal failed is removed again.
            if (!outcome.created) folder->remove();
            return outcome;
        },
        [this, folder, journal, converter = std::move(converter),
         ready = std::move(ready)](const Made& made) mutable {
            folderMade(made, folder, journal, std::move(converter), std::move(ready));
        });
}

void RunWorkspace::folderMade(const Made& made, const std::shared_ptr<RunFolder>& folder,
                              const std::shared_ptr<PartJournal>& journal, QByteArray converter,
                              std::function<void()> ready) {
    StopAwareSteps steps(m_run.host.messageBoxes(), m_run.stopping);
    bool inMemory = false;
    steps.step(kStepRunFolder, [&] {
        failIf(!made.created, made.why);
        m_run.temporaryRoot = made.root;
        m_folder = folder;
        m_run.workFolder = folder->path();
        m_run.partFiles->keepJournal(journal);
        // From memory first: a temporary folder mounted noexec cannot start a program.
        if (m_inMemory.load(converter)) {
            m_run.converterPath = m_inMemory.path();
            m_run.converterDescriptor = m_inMemory.descriptor();
            inMemory = true;
        }
    });
    // ready comes even after a failure, so the run goes on without a converter.
    if (!made.created || inMemory) {
        ready();
        return;
    }
    writeConverter(std::move(converter), std::move(ready));
}

void RunWorkspace::writeConverter(QByteArray converter, std::function<void()> ready) {
    const QString path = m_run.workFolder + nativeSeparator() + converterFileName();
    struct Written {
        bool done = false;
        QString why;
    };
    m_run.onFiles(
        [converter = std::move(converter), path] {
            Written outcome;
            if (!writeBytesIfMissing(converter, path, &outcome.why)) return outcome;
            // Only the owner may read, write and start the converter.
            if (!QFile::setPermissions(path,
                                       QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
                outcome.why = QStringLiteral("Cannot make the converter runnable: ") + path;
                return outcome;
            }
            outcome.done = true;
            return outcome;
        },
        [this, path, ready = std::move(ready)](const Written& written) {
            StopAwareSteps steps(m_run.host.messageBoxes(), m_run.stopping);
            // converterPath is set only when the write and the permissions both succeeded.
            steps.step(kStepRunFolder, [&] {
                failIf(!written.done, written.why);
                m_run.converterPath = path;
            });
            ready();
        });
}

std::function<void()> RunWorkspace::takeLeftovers() {
    // The run context's converter, folder and part files are cleared, so the next run starts from
    // nothing.
    m_inMemory.release();
    m_run.converterPath.clear();
    m_run.converterDescriptor = -1;
    // Taking the folder out means a second call finds nothing and returns an empty job.
    auto folder = std::exchange(m_folder, nullptr);
    const std::set<QByteArray> parts = m_run.partFiles->take();
    m_run.workFolder.clear();
    if (!folder && parts.empty()) return {};
    return [folder, parts] {
        // Part files are unlinked before the folder is removed, and unlink errors are not checked.
        for (const QByteArray& part : parts) ::unlink(part.constData());
        if (folder) folder->remove();
    };
}

void RunWorkspace::removeLeftoversNow() {
    if (auto removal = takeLeftovers()) runForAtMost(std::move(removal), kCleanUpWaitMs);
}

}  // namespace pelomar
