#include "filelist/folder_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "support/error_report.h"
#include "support/path_routines.h"

namespace pelomar {

namespace {

using DirectoryId = std::pair<dev_t, ino_t>;

// Shared by the nested invocations of one scan.
struct ScanState {
    MessageBoxes& boxes;
    std::set<DirectoryId> visited;
};

std::optional<DirectoryId> directoryId(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return DirectoryId{info.st_dev, info.st_ino};
}

// The root of the file system, also when written with a doubled separator ("//").
bool isRootFolder(const QString& entry) {
    if (entry.isEmpty()) return false;
    for (QChar c : entry)
        if (c != PathStyle::native().separator) return false;
    return true;
}

// Hidden system folders (directory + hidden + system, with or without reparse point) stay out
// with their whole subtree. Such values never occur on Linux, where no system bit exists.
bool isHiddenSystemFolder(int attributes) {
    return attributes == 22 || attributes == 1046;
}

// A failure of the listing that drops the folder from the list: it cannot be read, or it is
// gone. Any other failure only ends its listing.
bool dropsTheEntry(int error) {
    return error == EACCES || error == EPERM || error == ENOENT || error == ENOTDIR;
}

bool isDirectoryEntry(const QByteArray& folder, const dirent* entry) {
    if (entry->d_type == DT_DIR) return true;
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) return false;
    // A link to a folder is a sub-folder, as a junction is on Windows; that is how cycles come
    // about, and why the scan remembers the folders it has visited.
    struct stat info {};
    return ::stat((folder + entry->d_name).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Appends the usable sub-folders of the entry to found; returns 0, or the error that ended the
// listing.
int listSubFolders(const QString& entry, QStringList& found, ScanState& state) {
    const PathStyle style = PathStyle::native();
    const QByteArray folder = QFile::encodeName(entry);
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return errno;

    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* item = ::readdir(dir);
        if (!item) {
            error = errno;
            break;
        }
        // step 130, taken first so that no time goes into the folder itself and its parent
        if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0) continue;
        if (!isDirectoryEntry(folder, item)) continue;

        letPendingEventsRun();                                     // step 120
        const QString name = QFile::decodeName(item->d_name);      // step 122
        if (name.size() >= style.maxPath) continue;                // step 124
        if (HasBadCharacters(name)) continue;                      // steps 126, 128
        const QString subFolder = entry + name + style.separator;  // steps 132, 134
        if (const auto id = directoryId(subFolder); id && !state.visited.insert(*id).second)
            continue;
        found.append(subFolder);
    }
    ::closedir(dir);
    return error;
}

void expand(QStringList& folders, bool recursive, ScanState& state) {
    const PathStyle style = PathStyle::native();
    StepRunner run(state.boxes, QString::fromLatin1(kFolderScanSource));
    QStringList found;  // steps 100 to 104

    // Until the first entry passes the hidden-system test, failures are reported; from then on
    // until the deeper levels are done, they are the listing's own business (see step 138).
    bool listingFailuresAreSilent = false;

    // step 106
    for (qsizetype i = 0; i < folders.size();) {
        const QString entry = folders.at(i);
        if (!FolderExists(entry)) {  // step 108
            ++i;
            continue;
        }
        if (entry.size() >= style.maxPath) {  // step 110
            ++i;
            continue;
        }

        int error = 0;
        std::optional<int> attributes = FileAttributes(entry);  // step 112
        if (!attributes) {
            error = ENOENT;
            if (!listingFailuresAreSilent)
                run.step(112, [&] {
                    throw StepFailure(QStringLiteral("Path not found: %1").arg(entry));
                });
        }
        letPendingEventsRun();  // step 114

        if (error == 0 || !listingFailuresAreSilent) {
            // step 116; attributes that could not be read decide nothing, so the folder is
            // listed and its listing tells what became of it.
            const bool listed =
                isRootFolder(entry) || !attributes || !isHiddenSystemFolder(*attributes);
            if (!listed) {
                ++i;
                continue;
            }
            listingFailuresAreSilent = true;
            error = listSubFolders(entry, found, state);  // steps 118 to 134
        }

        // step 138
        if (error != 0 && dropsTheEntry(error)) {
            // steps 140 to 148: the first entry with exactly this text goes
            const qsizetype at = folders.indexOf(entry);
            if (at >= 0) {
                folders.removeAt(at);
                if (at <= i) continue;  // the entry after it has moved into place i
            }
        }
        ++i;
    }

    if (recursive && !found.isEmpty()) expand(found, true, state);  // step 150

    // step 152
    for (const QString& folder : std::as_const(found)) {
        if (!FolderExists(folder)) continue;  // step 154
        letPendingEventsRun();                // step 156
        const bool taken = run.test(158, [&] {
            if (isRootFolder(folder)) return true;
            const std::optional<int> value = FileAttributes(folder);
            failIf(!value, QStringLiteral("Path not found: %1").arg(folder));
            return !isHiddenSystemFolder(*value);
        });
        if (taken) folders.append(folder);  // step 160
    }
}

}  // namespace

void GetSubDirectories2016(QStringList& folders, bool recursive, MessageBoxes& boxes) {
    ScanState state{boxes, {}};
    for (const QString& entry : std::as_const(folders))
        if (const auto id = directoryId(entry)) state.visited.insert(*id);
    expand(folders, recursive, state);
}

namespace {

// Whether a listed entry is a regular file that opening for reading accepts. Regular files are
// opened relative to the open folder, which spares a path lookup per file; links and entries
// of unknown type take the full test.
bool listedFileIsAccessible(DIR* dir, const dirent* item, const QString& path) {
    if (item->d_type == DT_LNK || item->d_type == DT_UNKNOWN) return FileIsAccessible(path);
    if (item->d_type != DT_REG) return false;
    // O_NONBLOCK: should the entry have become a pipe meanwhile, opening it must not hang.
    const int fd =
        ::openat(::dirfd(dir), item->d_name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return regular;
}

}  // namespace

QStringList ListFolderFiles(const QString& folder, const QString& pattern) {
    QString prefix = folder;
    if (!prefix.endsWith(nativeSeparator())) prefix.append(nativeSeparator());

    QStringList names;
    DIR* dir = ::opendir(QFile::encodeName(prefix).constData());
    if (!dir) return names;
    while (const dirent* item = ::readdir(dir)) {
        if (item->d_type == DT_DIR) continue;
        const QString name = QFile::decodeName(item->d_name);
        if (!matchesWildcard(name, pattern)) continue;
        // Names that do not survive decoding fail here too: the decoded path names nothing.
        if (listedFileIsAccessible(dir, item, prefix + name)) names.append(name);
    }
    ::closedir(dir);
    return names;
}

bool HasBadCharacters(const QString& name) {
    for (QChar c : name) {
        const char16_t code = c.unicode();
        if (code < 32 || (code >= 127 && code <= 159) || code == u'?') return true;
    }
    return false;
}

bool matchesWildcard(const QString& name, const QString& pattern) {
    if (pattern == QLatin1String("*.*") || pattern == QLatin1String("*")) return true;

    const auto same = [](QChar a, QChar b) { return a.toCaseFolded() == b.toCaseFolded(); };
    qsizetype n = 0;
    qsizetype p = 0;
    qsizetype starAt = -1;   // last "*" seen in the pattern
    qsizetype resumeAt = 0;  // where in the name that "*" resumes matching
    while (n < name.size()) {
        if (p < pattern.size() && pattern.at(p) == QLatin1Char('*')) {
            starAt = p++;
            resumeAt = n;
        } else if (p < pattern.size() &&
                   (pattern.at(p) == QLatin1Char('?') || same(pattern.at(p), name.at(n)))) {
            ++p;
            ++n;
        } else if (starAt >= 0) {
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern.at(p) == QLatin1Char('*')) ++p;
    return p == pattern.size();
}

namespace {

std::optional<QString> acceptListedFile(const QString& folder, const QString& name,
                                        bool knownAccessible) {
    if (name.startsWith(QLatin1Char('~'))) return std::nullopt;
    const QString path = folder + nativeSeparator() + name;
    if (!knownAccessible && !FileIsAccessible(path)) return std::nullopt;
    // Only a dot-name carries the hidden bit, so only a dot-name can be exactly 34.
    if (name.startsWith(QLatin1Char('.'))) {
        const std::optional<int> attributes = FileAttributes(path);
        if (!attributes || *attributes == AttrArchive + AttrHidden) return std::nullopt;
    }
    return CleanPath(path);
}

}  // namespace

std::optional<QString> acceptFoundFile(const QString& folder, const QString& name) {
    return acceptListedFile(folder, name, false);
}

QStringList acceptedFilesOfFolderEntry(const QString& entry, const QString& pattern) {
    QStringList accepted;
    if (entry.isEmpty()) return accepted;
    const QString folder = entry.chopped(1);
    // ListFolderFiles has just opened each of these very paths; opening them again a moment
    // later would double the cost of a large scan and decide nothing new.
    const QStringList names = ListFolderFiles(folder, pattern);
    for (const QString& name : names)
        if (std::optional<QString> path = acceptListedFile(folder, name, true))
            accepted.append(std::move(*path));
    return accepted;
}

QStringList scanFolderTree(const QString& folder, const QString& pattern, MessageBoxes& boxes) {
    QStringList folders{folder + nativeSeparator()};
    GetSubDirectories2016(folders, true, boxes);
    QStringList files;
    for (const QString& entry : std::as_const(folders))
        files += acceptedFilesOfFolderEntry(entry, pattern);
    return files;
}

}  // namespace pelomar
