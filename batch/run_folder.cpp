#include "batch/run_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <ctime>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "batch/part_journal.h"

namespace pelomar {

namespace {

const char kLockName[] = "lock";
// The lock file is made and locked under this name, then renamed: a "lock" that exists is
// always held by its run already.
const char kNewLockName[] = "lock.new";
constexpr int kSuffixLength = 6;
// A folder without a lock file whose content changed less long ago may be a run being set up.
constexpr time_t kUnlockedGraceSeconds = 60 * 60;
// Run folders hold plain files; deeper trees are not ours.
constexpr int kDeepestLevel = 8;

}  // namespace

bool isRunFolderName(const QString& name) {
    const QString prefix = QString::fromLatin1(kRunFolderPrefix);
    if (!name.startsWith(prefix) || name.size() != prefix.size() + kSuffixLength) return false;
    for (const QChar c : name.mid(prefix.size()))
        if (c.unicode() > 127 || !c.isLetterOrNumber()) return false;
    return true;
}

RunFolder::~RunFolder() {
    unlock();
}

void RunFolder::unlock() {
    if (m_lock >= 0) ::close(m_lock);
    m_lock = -1;
}

bool RunFolder::create(const QString& root, QString* error) {
    remove();
    // mkdtemp underneath: a fresh folder that only this user may enter.
    QTemporaryDir folder(QDir(root).filePath(QString::fromLatin1(kRunFolderPrefix) +
                                             QString(kSuffixLength, QLatin1Char('X'))));
    if (!folder.isValid()) {
        *error = QStringLiteral("Cannot create a private folder in %1: %2")
                     .arg(root, folder.errorString());
        return false;
    }
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray folderName = QFile::encodeName(folder.path());
    const int folderFd = ::open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int lock = -1;
    bool locked = false;
    if (folderFd >= 0) {
        // Closed on exec: a converter that outlives this program must not keep its folder.
        lock = ::openat(folderFd, kNewLockName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0600);
        locked = lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0 &&
                 ::renameat(folderFd, kNewLockName, folderFd, kLockName) == 0;
    }
    const int cause = errno;
    if (folderFd >= 0) ::close(folderFd);
    if (!locked) {
        if (lock >= 0) ::close(lock);
        *error = QStringLiteral("Cannot mark the private folder %1 as in use: %2")
                     .arg(QDir::toNativeSeparators(folder.path()), qt_error_string(cause));
        return false;  // the folder goes with QTemporaryDir
    }
    m_lock = lock;
    folder.setAutoRemove(false);
    m_path = QDir::toNativeSeparators(folder.path());
    return true;
}

void RunFolder::remove() {
    if (!m_path.isEmpty()) QDir(m_path).removeRecursively();
    m_path.clear();
    unlock();
}

namespace {

std::vector<std::string> entryNames(int folderFd) {
    std::vector<std::string> names;
    const int listFd = ::dup(folderFd);
    if (listFd < 0) return names;
    DIR* listing = ::fdopendir(listFd);
    if (!listing) {
        ::close(listFd);
        return names;
    }
    ::rewinddir(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(listing);
    return names;
}

// Empties the folder open as folderFd. Every step is relative to an open folder and never
// follows a symbolic link: a link inside is removed as the link it is.
bool removeContents(int folderFd, int level) {
    bool complete = true;
    for (const std::string& name : entryNames(folderFd)) {
        if (::unlinkat(folderFd, name.c_str(), 0) == 0) continue;
        if (errno != EISDIR || level >= kDeepestLevel) {
            complete = false;
            continue;
        }
        const int inner =
            ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner < 0) {
            complete = false;
            continue;
        }
        complete = removeContents(inner, level + 1) && complete;
        ::close(inner);
        if (::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) != 0) complete = false;
    }
    return complete;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes root/name when it is an abandoned run folder of this user.
bool removeIfAbandoned(int rootFd, const std::string& name) {
    struct stat seen {};
    if (::fstatat(rootFd, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISDIR(seen.st_mode) || seen.st_uid != ::geteuid()) return false;
    const int folderFd =
        ::openat(rootFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0) return false;
    // The same folder that was looked at, not one put in its place since.
    struct stat opened {};
    bool abandoned =
        ::fstat(folderFd, &opened) == 0 && sameFile(seen, opened) && opened.st_uid == ::geteuid();

    // Held by this function until the folder is gone, so that two programs starting at once
    // do not both work on it.
    const int lock =
        abandoned ? ::openat(folderFd, kLockName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
    if (abandoned && lock >= 0) {
        struct stat lockStatus {};
        abandoned = ::fstat(lock, &lockStatus) == 0 && S_ISREG(lockStatus.st_mode) &&
                    ::flock(lock, LOCK_EX | LOCK_NB) == 0;
    } else if (abandoned) {
        abandoned = errno == ENOENT && opened.st_mtime < ::time(nullptr) - kUnlockedGraceSeconds;
    }

    bool removed = false;
    // The results its run had waiting beside their destinations go first; the journal that
    // names them goes with the folder.
    if (abandoned) removeJournaledPartFiles(folderFd);
    if (abandoned && removeContents(folderFd, 1))
        removed = ::unlinkat(rootFd, name.c_str(), AT_REMOVEDIR) == 0;
    if (lock >= 0) ::close(lock);
    ::close(folderFd);
    return removed;
}

}  // namespace

int removeAbandonedRunFolders(const QString& root) {
    const int rootFd =
        ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) return 0;
    int removed = 0;
    for (const std::string& name : entryNames(rootFd)) {
        if (!isRunFolderName(QFile::decodeName(name.c_str()))) continue;
        if (removeIfAbandoned(rootFd, name)) ++removed;
    }
    ::close(rootFd);
    return removed;
}

void startRemovingAbandonedRunFolders(const QString& root) {
    try {
        std::thread([root] { removeAbandonedRunFolders(root); }).detach();
    } catch (const std::system_error&) {
        // The next start tries again.
    }
}

QString runTemporaryRoot() {
    const QString temp = qEnvironmentVariable("TEMP");
    return QDir::toNativeSeparators(temp.isEmpty() ? QDir::tempPath() : temp);
}

}  // namespace pelomar
