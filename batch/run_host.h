// What a conversion run needs of the window, and of the world around it.
#pragma once

#include <time.h>

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "batch/converter_resource.h"
#include "batch/output_options.h"
#include "batch/process_runner.h"
#include "filelist/file_entry.h"

namespace pelomar {

class MessageBoxes;
class ProgressBarControl;

// What the run needs of the window, asked at the moment the run needs it.
class RunHost {
  public:
    virtual ~RunHost() = default;
    // The entries listed now, in list order.
    virtual std::vector<EntryId> listedEntries() const = 0;
    // The entry with this id while it is still listed; empty once it has been removed.
    virtual std::optional<FileEntry> listedEntry(EntryId id) const = 0;
    // Where the results go and how they land, as the window's options stand now; a run asks
    // once, as it starts.
    virtual OutputOptions outputOptions() const = 0;
    // The window's pointer: busy (the hourglass) or the default.
    virtual void setBusyPointer(bool busy) = 0;
    virtual ProgressBarControl& progressBar() = 0;
    virtual MessageBoxes& messageBoxes() = 0;
    // The run has begun converting (true) or has ended, just before its final message (false):
    // the window turns its start button into a stop button for that time.
    virtual void runBusyChanged(bool /*busy*/) {}
    // The run has ended, just before runBusyChanged(false): stopped by the stop button or not,
    // with the final counts of its message.
    virtual void runEnded(bool /*stopped*/, int /*converted*/, int /*failed*/) {}
    // Shows a folder in the desktop's file manager.
    virtual void openFolder(const QString& /*folder*/) {}
    // The run has dealt with this entry: converted it, failed to, or found its PNG there.
    virtual void entryEnded(EntryId /*id*/) {}
};

struct RunEnvironment {
    // Required: where the converter program comes from.
    ConverterSource* converter = nullptr;
    // Null: real processes.
    ProcessStarter* starter = nullptr;
    // How often the run looks at its converters and counts a quiet poll.
    int pollIntervalMs = kPollIntervalMs;
    // Called on the copying thread after every chunk of a copy; tests slow copies down with it
    // to stand in for a slow medium.
    std::function<void()> afterCopyChunk;
    // Read at the start of each run: how many converters may run at once. Empty: one.
    std::function<int()> jobs;
    // Called on the file worker's thread before each of the run's file-system calls; tests
    // make it block to stand in for a file system that never answers.
    std::function<void()> beforeFileCall;
    // Gives the file open on fd its modification time: 0, or the error. Null: futimens. Tests
    // refuse it to stand in for a file system that keeps no dates (some shares and FAT disks).
    std::function<int(int fd, const timespec& time)> setFileTime;
};

}  // namespace pelomar
