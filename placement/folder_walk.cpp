/*
 * Opens the chosen output folder and then, one name at a time, the folders below it, each relative
 * to its parent's descriptor and never through a symbolic link. Every opened folder is kept in
 * m_below under its joined path key, so later requests for the same path reuse the descriptor
 * instead of asking the disk again. Parents of folders made on the way and folders noted as
 * written collect in m_toSync, and syncWrittenFolders fsyncs them all on several threads at once.
 * m_mutex guards the base, the map and the sync set; describe turns each FolderProblem into
 * English.
 */
#include "placement/folder_walk.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

namespace pelomar::placement {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr std::size_t kSyncThreads = 16;

std::unique_ptr<Folder> folderFrom(int fd, std::string shown) {
    auto folder = std::make_unique<Folder>();
    folder->fd.reset(fd);
    folder->shown = std::move(shown);
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
        folder->device = info.st_dev;
        folder->inode = info.st_ino;
    }
    return folder;
}

bool acceptableName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// openat2 refuses every link on the way in one call; where the kernel lacks it the walk opens
// one folder at a time with O_NOFOLLOW.
int openBeneath(int parent, const std::string& name) {
#ifdef SYS_openat2
    open_how how{};
    how.flags = kFolderFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, parent, name.c_str(), &how, sizeof how);
    // Only ENOSYS and EPERM send the open on to the older way; any other failure, such as ENOENT,
    // is the answer.
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
#endif
    // name holds no '/', so it is the last and only part of the path, and O_NOFOLLOW refuses a
    // link there.
    return ::openat(parent, name.c_str(), kFolderFlags | O_NOFOLLOW);
}

}  // namespace

void raiseOpenFileLimit() {
    rlimit limit{};
    // A failure to read or raise the limit is ignored; the process keeps its soft limit.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

std::string describeError(int error) {
    std::string text = std::strerror(error);
    // "No such file or directory" becomes "no such file or directory"; a capital followed by
    // another capital, as in an abbreviation, is kept.
    if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
        !std::isupper(static_cast<unsigned char>(text[1])))
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

std::string describe(const FolderProblem& problem) {
    using Kind = FolderProblem::Kind;
    const std::string& shown = problem.shown;
    switch (problem.kind) {
        case Kind::None:
            return {};
        case Kind::NoOutputFolder:
            return "no output folder";
        case Kind::CannotOpen:
            return shown + ": " + describeError(problem.error);
        case Kind::NameNotKept:
            return shown + ": not a folder name that can be kept";
        case Kind::CannotMake:
            return "cannot make the folder " + shown + ": " + describeError(problem.error);
        case Kind::SymbolicLink:
            return shown + " is a symbolic link: not followed";
        case Kind::FileInTheWay:
            return "cannot make the folder " + shown + ": a file is in the way";
        case Kind::CannotSaveNames:
            return "cannot save the folder's new names to disk: " + describeError(problem.error);
    }
    return {};
}

bool FolderWalk::openBase(const std::string& chosen, std::string* problem) {
    FolderProblem why;
    const bool opened = openBase(chosen, &why);
    if (!opened) *problem = describe(why);
    return opened;
}

bool FolderWalk::openBase(const std::string& chosen, FolderProblem* problem) {
    const int fd = ::open(chosen.empty() ? "." : chosen.c_str(), kFolderFlags);
    if (fd < 0) {
        *problem = {FolderProblem::Kind::CannotOpen, chosen, errno};
        return false;
    }
    std::lock_guard lock(m_mutex);
    m_base = folderFrom(fd, chosen);
    return true;
}

const Folder* FolderWalk::openStep(const Folder& parent, const std::string& name,
                                   const std::string& key, bool make, FolderProblem* problem) {
    using Kind = FolderProblem::Kind;
    // A path opened before comes straight from the map, before its name is checked or the disk
    // asked again.
    if (auto known = m_below.find(key); known != m_below.end()) return known->second.get();
    const std::string shown = parent.shown + (parent.shown.ends_with('/') ? "" : "/") + name;
    if (!acceptableName(name)) {
        *problem = {Kind::NameNotKept, shown, 0};
        return nullptr;
    }
    bool made = false;
    int fd = openBeneath(parent.fd.get(), name);
    // A missing folder is made only when make is set; EEXIST, from another maker or from a file or
    // link at the name, goes on to the second open, whose failure is explained below.
    if (fd < 0 && errno == ENOENT && make) {
        if (::mkdirat(parent.fd.get(), name.c_str(), 0777) == 0)
            made = true;
        else if (errno != EEXIST) {
            *problem = {Kind::CannotMake, shown, errno};
            return nullptr;
        }
        fd = openBeneath(parent.fd.get(), name);
    }
    if (fd < 0) {
        const int error = errno;
        struct stat info {};
        // The failed open is explained by what lies at the name: a link or a non-folder gets its
        // own kind, anything else the error saved just above, before fstatat could overwrite
        // errno.
        if (::fstatat(parent.fd.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(info.st_mode)) {
                *problem = {Kind::SymbolicLink, shown, 0};
                return nullptr;
            }
            if (!S_ISDIR(info.st_mode)) {
                *problem = {Kind::FileInTheWay, shown, 0};
                return nullptr;
            }
        }
        *problem = {make ? Kind::CannotMake : Kind::CannotOpen, shown, error};
        return nullptr;
    }
    // A new folder's name must reach the disk with the results inside it.
    if (made) m_toSync.insert(parent.fd.get());
    // Stored only on success, so a failed step is tried again on the next call.
    auto& slot = m_below[key];
    slot = folderFrom(fd, shown);
    return slot.get();
}

const Folder* FolderWalk::folderBelow(const FolderNames& names, bool make, std::string* problem) {
    FolderProblem why;
    const Folder* folder = folderBelow(names, make, &why);
    if (!folder) *problem = describe(why);
    return folder;
}

const Folder* FolderWalk::folderBelow(const FolderNames& names, bool make, FolderProblem* problem) {
    // The lock is held for the whole walk and openStep relies on it; an empty names list gives the
    // base folder itself.
    std::lock_guard lock(m_mutex);
    if (!m_base) {
        *problem = {FolderProblem::Kind::NoOutputFolder, {}, 0};
        return nullptr;
    }
    const Folder* folder = m_base.get();
    // key grows by one "/name" per step, so names {a, b} look up "/a" and then "/a/b".
    std::string key;
    for (const std::string& name : names) {
        key += '/';
        key += name;
        folder = openStep(*folder, name, key, make, problem);
        if (!folder) return nullptr;
    }
    return folder;
}

void FolderWalk::noteWritten(const Folder& folder) {
    std::lock_guard lock(m_mutex);
    m_toSync.insert(folder.fd.get());
}

std::string FolderWalk::syncWritten() {
    return describe(syncWrittenFolders());
}

FolderProblem FolderWalk::syncWrittenFolders() {
    std::lock_guard lock(m_mutex);
    const std::vector<int> folders(m_toSync.begin(), m_toSync.end());
    // The lock stays held through every sync, so noteWritten and folderBelow wait until this
    // returns; the set is emptied up front, and a failure puts no folder back.
    m_toSync.clear();
    // Each sync waits for the disk; several at once are committed together, which matters when
    // a kept tree has made thousands of folders.
    std::atomic<std::size_t> next{0};
    std::mutex failureMutex;
    FolderProblem failure;
    auto syncSome = [&] {
        for (std::size_t i = next++; i < folders.size(); i = next++) {
            // EINVAL and EROFS, a folder that cannot be synced or a read-only file system, count
            // as done.
            if (::fsync(folders[i]) == 0 || errno == EINVAL || errno == EROFS) continue;
            const int error = errno;
            std::lock_guard failed(failureMutex);
            if (failure.kind == FolderProblem::Kind::None)
                failure = {FolderProblem::Kind::CannotSaveNames, {}, error};
        }
    };
    // One thread per eight folders, at most 16: 20 folders give (20 + 7) / 8 = 3 threads, the
    // caller and two helpers; with none noted there is no helper and the caller's loop ends at
    // once.
    const std::size_t threads = std::min<std::size_t>(kSyncThreads, (folders.size() + 7) / 8);
    std::vector<std::thread> helpers;
    for (std::size_t k = 1; k < threads; ++k) helpers.emplace_back(syncSome);
    syncSome();
    for (auto& helper : helpers) helper.join();
    return failure;
}

}  // namespace pelomar::placement
