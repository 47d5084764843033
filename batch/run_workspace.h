// A run's private workspace: its folder inside the temporary folder, the journal of the part
// files it puts beside destinations, and the converter it starts, from memory where it can and
// else written into the folder.
#pragma once

#include <QByteArray>
#include <functional>
#include <memory>

#include "batch/converter_resource.h"
#include "batch/run_context.h"
#include "batch/run_folder.h"

namespace pelomar {

class RunWorkspace {
  public:
    explicit RunWorkspace(RunContext& run) : m_run(run) {}

    // Makes the workspace for a converter of these bytes, its file-system calls on the run's
    // file worker, then calls ready from the event loop. A failure is reported under its step
    // and leaves the run without a converter, so that each entry fails with its reason. After a
    // stop, ready never comes.
    void prepare(QByteArray converter, std::function<void()> ready);

    // Forgets the folder and the part files, and hands back the job that removes them; empty
    // when there is nothing to remove.
    std::function<void()> takeLeftovers();
    // Removes them now, for a closing window: without letting events run, and giving up on a
    // file system that does not answer within the clean-up's wait.
    void removeLeftoversNow();

  private:
    struct Made {
        bool created = false;
        QString why;
        QString root;
    };
    void folderMade(const Made& made, const std::shared_ptr<RunFolder>& folder,
                    const std::shared_ptr<PartJournal>& journal, QByteArray converter,
                    std::function<void()> ready);
    void writeConverter(QByteArray converter, std::function<void()> ready);

    RunContext& m_run;
    std::shared_ptr<RunFolder> m_folder;
    InMemoryProgram m_inMemory;
};

// How long a run's clean-up waits for a file system before it leaves the rest to finish on its
// own.
inline constexpr int kCleanUpWaitMs = 2000;

}  // namespace pelomar
