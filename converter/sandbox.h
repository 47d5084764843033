#pragma once
// The converter decodes files that strangers made, with a decoder that has had memory-safety
// bugs. Before it reads the first byte of image data it gives up every right it does not need,
// so that a decoder taken over by a crafted file can touch nothing but the files of the run.

#include <atomic>
#include <filesystem>
#include <string>

#include "placement/unique_fd.h"

namespace pelomar::converter {

// The Landlock ABI version this kernel offers; 0 when it has no Landlock.
int landlockAbi();
// Whether this kernel filters system calls with seccomp.
bool seccompAvailable();
// What the lock-down can use here: "landlock ABI 7, seccomp", "seccomp", ..., or "none".
std::string sandboxSummary();

// Gathers what the converter may touch, then locks the calling thread down. From then on the
// thread, and every thread it starts, may read only the files allowed here; may create, write,
// rename and remove files only in the folders allowed here; and may not reach the network,
// start programs, trace or create processes, mount file systems or change namespaces. Each
// refused call fails with an error rather than ending the process. Called while the thread is
// the process's only one, it locks the whole process down.
// Where the kernel lacks Landlock or seccomp, the part it has is used.
class Sandbox {
  public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // The file open on fd may be read again by its name. False when the file cannot be named
    // in a rule (a pipe, say): the caller must keep fd open and read it through that.
    bool allowReading(int fd);
    bool allowReading(const std::filesystem::path& file);
    // Results may be created, written, renamed into place and removed in folder (and, as
    // Landlock grants by folder tree, beneath it). A folder that cannot be opened is left out.
    void allowWritingIn(const std::filesystem::path& folder);
    // The same for the folder open on folderFd, whatever its name leads to by now.
    void allowWritingIn(int folderFd);
    // Empty when done, else why the lock-down failed; the thread may then be partly locked.
    std::string lockDown();

  private:
    placement::UniqueFd m_ruleset;
    int m_abi = 0;
};

// The calls the sandbox refused on the threads that worked on one conversion.
struct RefusedCalls {
    std::atomic<unsigned> count{0};
    std::atomic<long> firstCall{-1};

    bool any() const { return count.load() != 0; }
    // "refused by the sandbox: socket()"
    std::string reason() const;
};

// While a scope lives, calls the sandbox refuses on this thread are counted in calls.
class RefusalScope {
  public:
    explicit RefusalScope(RefusedCalls* calls);
    ~RefusalScope();
    RefusalScope(const RefusalScope&) = delete;
    RefusalScope& operator=(const RefusalScope&) = delete;

  private:
    RefusedCalls* m_previous;
};

// Where refusals on this thread are counted now, to hand to threads that work on its behalf.
RefusedCalls* currentRefusals();

// Whether error, from an operation on path that needs the access mode (R_OK, W_OK), was the
// sandbox's refusal rather than the file system's permissions: the kernel's permission check
// allows what Landlock refused.
bool refusedBySandbox(int error, const std::filesystem::path& path, int mode);

}  // namespace pelomar::converter
