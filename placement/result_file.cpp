/*
 * Writes each result inside its target folder and gives it its final name only once it is whole.
 * create makes an unnamed file where the file system allows, else a hidden part file whose name
 * isPartFileName recognises; nameAs then links or renames it into place, with or without replacing
 * what is there, and discard drops it. A part file is locked with flock while its writer lives and
 * listed in the g_pending slots, so removePendingPartFiles can unlink it from a signal handler and
 * removeAbandonedParts in another run leaves it alone. The usual order is create or adopt, write,
 * startWriteBack and makeDurable, then nameAs.
 */
#include "placement/result_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>

namespace pelomar::placement {

// A fixed char array, so the signal-time removal reads no std::string; 32 bytes hold the
// 30-character part name and its terminator.
struct PendingPart {
    int folderFd;
    char name[32];
};

namespace {

std::atomic<bool> g_unnamedAllowed{true};
std::atomic<NoReplaceWay> g_firstWay{NoReplaceWay::Kernel};

// Part files being written, for removePendingPartFiles: a plain array of atomics, since a signal
// handler may read it at any moment. More places than the converter accepts files at once.
std::array<std::atomic<const PendingPart*>, 4096> g_pending{};

// Takes the first empty slot by compare-exchange, so two writers never claim the same one.
void registerPending(const PendingPart* part) {
    for (auto& slot : g_pending) {
        const PendingPart* expected = nullptr;
        if (slot.compare_exchange_strong(expected, part)) return;
    }
}

void unregisterPending(const PendingPart* part) {
    for (auto& slot : g_pending) {
        const PendingPart* expected = part;
        if (slot.compare_exchange_strong(expected, nullptr)) return;
    }
}

std::uint64_t randomSeed() {
    std::random_device device;
    return (std::uint64_t{device()} << 32) ^ device() ^ static_cast<std::uint64_t>(::getpid());
}

}  // namespace

std::string newPartFileName() {
    // Starts at a random point per process and advances by a fixed step on each call; a name that
    // is taken anyway shows up as EEXIST and the callers retry.
    static std::atomic<std::uint64_t> counter{randomSeed()};
    char name[32];
    // %016llx gives exactly 16 lower-case hex digits, the form isPartFileName accepts.
    std::snprintf(name, sizeof name, ".pelomar-%016llx.part",
                  static_cast<unsigned long long>(counter.fetch_add(0x9E3779B97F4A7C15ull)));
    return name;
}

namespace {

FileStamp stampFrom(const struct statx& info) {
    FileStamp stamp;
    stamp.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    stamp.inode = info.stx_ino;
    // Birth time stays 0 where the file system does not report it.
    if (info.stx_mask & STATX_BTIME) {
        stamp.bornSeconds = info.stx_btime.tv_sec;
        stamp.bornNanoseconds = info.stx_btime.tv_nsec;
    }
    return stamp;
}

// Errors that say the file system does not offer a way of renaming, not that this rename is
// wrong.
bool wayUnsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == EPERM || error == ENOTSUP ||
           error == EOPNOTSUPP;
}

}  // namespace

FileStamp stampOf(int fd) {
    struct statx info {};
    // A negative descriptor or a failed statx gives the empty stamp.
    if (fd < 0 || ::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &info) != 0) return {};
    return stampFrom(info);
}

FileStamp stampOf(int folderFd, const std::string& name) {
    struct statx info {};
    if (::statx(folderFd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &info) != 0)
        return {};
    return stampFrom(info);
}

bool isPartFileName(const std::string& name) {
    static constexpr std::string_view kPrefix = ".pelomar-", kSuffix = ".part";
    if (name.size() != kPrefix.size() + 16 + kSuffix.size()) return false;
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
    for (std::size_t i = kPrefix.size(); i < kPrefix.size() + 16; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

void ResultFile::allowUnnamed(bool allowed) {
    g_unnamedAllowed = allowed;
}

void ResultFile::useFirstWay(NoReplaceWay way) {
    g_firstWay = way;
}

int ResultFile::create(int folderFd) {
    discard();
    m_folderFd = folderFd;
    m_named = false;
    if (g_unnamedAllowed) {
        // O_TMPFILE opens a file with no name in folderFd; it disappears when closed unless nameAs
        // links it.
        const int fd = ::openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_fd.reset(fd);
            m_unnamed = true;
            return 0;
        }
        // Only a file system without unnamed files goes on to a part file.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != ENOENT && errno != EINVAL)
            return errno;
    }
    return makePart(folderFd);
}

int ResultFile::makePart(int folderFd) {
    // Up to 100 fresh names are tried while each is already taken; after that EEXIST is returned.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = newPartFileName();
        const int fd = ::openat(folderFd, name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        m_fd.reset(fd);
        m_unnamed = false;
        m_partName = std::move(name);
        // Held while the file lives: a clean-up by another run leaves a locked part alone.
        ::flock(fd, LOCK_EX | LOCK_NB);
        // Heap-allocated and owned by this object until nameAs or discard unregisters and deletes
        // it.
        auto* pending = new PendingPart{folderFd, {}};
        std::snprintf(pending->name, sizeof pending->name, "%s", m_partName.c_str());
        registerPending(pending);
        m_pending = pending;
        return 0;
    }
    return EEXIST;
}

int ResultFile::adopt(int folderFd, const std::string& partName) {
    discard();
    // Opens an existing part without creating one; it is not entered in g_pending, but discard
    // still unlinks it by name.
    const int fd = ::openat(folderFd, partName.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    m_folderFd = folderFd;
    m_fd.reset(fd);
    m_unnamed = false;
    m_named = false;
    m_partName = partName;
    ::flock(fd, LOCK_EX | LOCK_NB);
    return 0;
}

void ResultFile::startWriteBack() {
    // Starts writing dirty pages out without waiting, so the later makeDurable has less left to
    // wait for.
    if (m_fd) ::sync_file_range(m_fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

int ResultFile::makeDurable() {
    if (!m_fd) return EBADF;
    // EINVAL and EROFS, where no sync is possible for this file, count as durable.
    if (::fdatasync(m_fd.get()) != 0 && errno != EINVAL && errno != EROFS) return errno;
    return 0;
}

int ResultFile::linkUnnamedAs(const std::string& name) {
    // Fails with EEXIST when name exists, so this way never replaces.
    if (::linkat(m_fd.get(), "", m_folderFd, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM) return errno;
    // Older kernels let only a privileged process link a descriptor; its name in /proc works
    // for anyone who holds it.
    const std::string procName = "/proc/self/fd/" + std::to_string(m_fd.get());
    if (::linkat(AT_FDCWD, procName.c_str(), m_folderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    return errno;
}

int ResultFile::nameAs(const std::string& name, bool replace) {
    // Refused when no file is open or it already has its name.
    if (!m_fd || m_named) return EBADF;
    int error = 0;
    if (m_unnamed && !replace) {
        error = linkUnnamedAs(name);
    } else if (m_unnamed) {
        // An unnamed file cannot replace a name at once: it gets a part file's name first.
        std::string part;
        for (int attempt = 0; attempt < 100; ++attempt) {
            part = newPartFileName();
            error = linkUnnamedAs(part);
            // Only a taken part name is retried; any other error ends the loop.
            if (error != EEXIST) break;
        }
        // renameat replaces name in one step; if it fails, the part link is removed again so no
        // leftover stays.
        if (error == 0 && ::renameat(m_folderFd, part.c_str(), m_folderFd, name.c_str()) != 0) {
            error = errno;
            ::unlinkat(m_folderFd, part.c_str(), 0);
        }
    } else if (replace) {
        error =
            ::renameat(m_folderFd, m_partName.c_str(), m_folderFd, name.c_str()) == 0 ? 0 : errno;
    } else {
        // A part file that must not replace goes through renameWithoutReplacing, starting at the
        // process-wide first way.
        error = renameWithoutReplacing(m_folderFd, m_partName, m_folderFd, name, g_firstWay);
    }
    if (error != 0) return error;
    // Once named, discard leaves the file on disk, and the pending entry is dropped since no part
    // is left to remove.
    m_named = true;
    if (m_pending) {
        unregisterPending(m_pending);
        delete m_pending;
        m_pending = nullptr;
    }
    m_partName.clear();
    return 0;
}

void ResultFile::discard() {
    // Only a part file that was never named is unlinked; an unnamed one vanishes when m_fd is
    // reset below.
    if (m_fd && !m_named && !m_unnamed && !m_partName.empty())
        ::unlinkat(m_folderFd, m_partName.c_str(), 0);
    if (m_pending) {
        unregisterPending(m_pending);
        delete m_pending;
        m_pending = nullptr;
    }
    m_fd.reset();
    m_partName.clear();
    m_unnamed = false;
}

int renameWithoutReplacing(int fromFolder, const std::string& from, int toFolder,
                           const std::string& to, NoReplaceWay firstWay) {
    int error = ENOSYS;
    // Starts at firstWay and falls through to the next way only when wayUnsupported says that way
    // is not offered; the error of the last way tried is returned.
    switch (firstWay) {
        case NoReplaceWay::Kernel:
            if (::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0)
                return 0;
            error = errno;
            if (!wayUnsupported(error)) return error;
            [[fallthrough]];
        case NoReplaceWay::HardLink:
            if (::linkat(fromFolder, from.c_str(), toFolder, to.c_str(), 0) == 0) {
                // Both names lead to the result now; the old one is only a leftover if it stays.
                ::unlinkat(fromFolder, from.c_str(), 0);
                return 0;
            }
            error = errno;
            if (!wayUnsupported(error)) return error;
            [[fallthrough]];
        case NoReplaceWay::Placeholder: {
            // An exclusive create claims the name for this file alone, and the rename then
            // replaces only that empty claim.
            {
                const UniqueFd claim(::openat(toFolder, to.c_str(),
                                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                                              0600));
                if (!claim) return errno;
            }
            // If the rename fails, the claimed name is removed again and the rename's error
            // returned.
            if (::renameat(fromFolder, from.c_str(), toFolder, to.c_str()) == 0) return 0;
            error = errno;
            ::unlinkat(toFolder, to.c_str(), 0);
            return error;
        }
    }
    return error;
}

int removeAbandonedParts(int folderFd) {
    // A descriptor of its own, opened on ".", so closedir does not close the caller's folderFd.
    UniqueFd listFd(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listFd) return 0;
    DIR* folder = ::fdopendir(listFd.get());
    if (!folder) return 0;
    // The listing owns the descriptor from here on.
    listFd.release();
    int removed = 0;
    while (const dirent* item = ::readdir(folder)) {
        const std::string name = item->d_name;
        if (!isPartFileName(name)) continue;
        UniqueFd part(
            ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat info {};
        // Skips anything that cannot be opened, is not a plain file, or belongs to another user;
        // O_NONBLOCK keeps the open from waiting on a special file.
        if (!part || ::fstat(part.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::geteuid())
            continue;
        // A writer that still lives holds the lock.
        if (::flock(part.get(), LOCK_EX | LOCK_NB) != 0) continue;
        if (::unlinkat(folderFd, name.c_str(), 0) == 0) ++removed;
    }
    ::closedir(folder);
    return removed;
}

void removePendingPartFiles() noexcept {
    for (auto& slot : g_pending) {
        // Reads each slot once; a slot emptied meanwhile is skipped, and the unlink uses only the
        // stored descriptor and fixed name.
        if (const PendingPart* part = slot.load()) ::unlinkat(part->folderFd, part->name, 0);
    }
}

}  // namespace pelomar::placement
