#include "filelist/folder_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <utility>

#include "support/error_report.h"
#include "support/path_routines.h"

namespace pelomar {

using DirectoryId = std::pair<dev_t, ino_t>;

// Shared by the nested invocations of one scan.
struct FolderTreeScan::State {
    MessageBoxes& boxes;
    ScanPacer& pacer;
    // When not empty, each folder's listing also gathers the names of its files that match
    // this pattern and can be opened, under the folder's entry in files.
    QString pattern;
    std::set<DirectoryId> visited;
    QHash<QString, QStringList> files;
    // Entries this scan has opened and listed: they exist, and they are no hidden system
    // folders (see folderWasListed).
    QSet<QString> listed;
    bool stopped = false;
};

ScanPacer::ScanPacer(Clock clock) : m_clock(std::move(clock)) {
    if (!m_clock) {
        m_clock = [] {
            using namespace std::chrono;
            return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
        };
    }
}

void ScanPacer::setStopCondition(std::function<bool()> stopRequested) {
    m_stopRequested = std::move(stopRequested);
}

void ScanPacer::setBeforeEvents(std::function<void()> beforeEvents) {
    m_beforeEvents = std::move(beforeEvents);
}

bool ScanPacer::stopRequested() const {
    return m_stopRequested && m_stopRequested();
}

bool ScanPacer::letEventsRunWhenDue() {
    if (stopRequested()) return false;
    if (m_lastRun && m_clock() - *m_lastRun < kIntervalMs) return true;
    if (m_beforeEvents) m_beforeEvents();
    // Twice: events handled in the first pass (a timer, a pointer move, an exposure) ask for
    // repaints, which the second pass carries out now instead of at the next turn.
    letPendingEventsRun();
    letPendingEventsRun();
    // Counted from the end of the events, so that slow events still leave the scan its time.
    m_lastRun = m_clock();
    return !stopRequested();
}

namespace {

using ScanState = FolderTreeScan::State;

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

// Whether the hidden-system test can leave out a folder that has just been opened and listed.
// FileAttributes never gives the system bit, so it cannot; reading the attributes of every
// folder twice only to learn that would cost more calls than the listing itself.
constexpr bool kListedFoldersCanBeHiddenSystem = false;

// A failure of the listing that drops the folder from the list: it cannot be read, or it is
// gone. Any other failure only ends its listing.
bool dropsTheEntry(int error) {
    return error == EACCES || error == EPERM || error == ENOENT || error == ENOTDIR;
}

bool isDotOrDotDot(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// The listed name as text; empty when its bytes are no text in the file-name encoding, so that
// a path built from the text would name something else or nothing.
std::optional<QString> decodedName(const char* listed) {
    const qsizetype size = qsizetype(std::strlen(listed));
    // Most names are plain ASCII, which every encoding takes as it is.
    if (std::all_of(listed, listed + size, [](char c) { return (c & 0x80) == 0; }))
        return QString::fromLatin1(listed, size);
    QString name = QFile::decodeName(QByteArray::fromRawData(listed, size));
    if (QFile::encodeName(name) != QByteArrayView(listed, size)) return std::nullopt;
    return name;
}

// Whether a listed entry is a regular file that opening for reading accepts. Regular files are
// opened relative to the open folder, which spares a path lookup per file; links and entries
// of unknown type take the full test. The listing has told the type already, so the opened
// file is not examined again: that would be a third system call per file, where a large scan
// spends most of its time.
bool listedFileIsAccessible(int folder, const dirent* item, const QString& path) {
    if (item->d_type == DT_LNK || item->d_type == DT_UNKNOWN) return fileIsAccessible(path);
    if (item->d_type != DT_REG) return false;
    // O_NONBLOCK: should the entry have become a pipe meanwhile, opening it must not hang.
    const int fd = ::openat(folder, item->d_name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Appends the entry's name to names when it is a file that matches the pattern and can be
// opened. prefix is the folder with its separator.
void takeMatchingFile(int folder, const dirent* item, const QString& prefix, const QString& pattern,
                      QStringList& names) {
    if (item->d_type == DT_DIR) return;
    const std::optional<QString> name = decodedName(item->d_name);
    if (!name || !matchesWildcard(*name, pattern)) return;
    if (listedFileIsAccessible(folder, item, prefix + *name)) names.append(*name);
}

// Reads the open folder of a list entry: its usable sub-folders go to found and, when the scan
// has a pattern, its matching files to the scan's table. Returns 0, or the error that ended the
// listing.
int listFolder(const QString& entry, DIR* dir, QStringList& found, ScanState& state) {
    const PathStyle style = PathStyle::native();
    const int folder = ::dirfd(dir);
    QStringList* files = state.pattern.isEmpty() ? nullptr : &state.files[entry];
    for (;;) {
        errno = 0;
        const dirent* item = ::readdir(dir);
        if (!item) return errno;
        // Passed over first, so that no time goes into the folder itself and its parent.
        if (isDotOrDotDot(item->d_name)) continue;

        struct stat target {};
        bool haveTarget = false;
        bool isFolder = item->d_type == DT_DIR;
        if (item->d_type == DT_LNK || item->d_type == DT_UNKNOWN) {
            // A link to a folder is a sub-folder, as a junction is on Windows; that is how
            // cycles come about, and why the scan remembers the folders it has visited.
            haveTarget = ::fstatat(folder, item->d_name, &target, 0) == 0;
            isFolder = haveTarget && S_ISDIR(target.st_mode);
        }
        // Asked for files too: a folder of many files must not hold up the events.
        if (!state.pacer.letEventsRunWhenDue()) {
            state.stopped = true;
            return 0;
        }
        if (!isFolder) {
            if (files) takeMatchingFile(folder, item, entry, state.pattern, *files);
            continue;
        }

        // A name that is no text names no folder that could be listed.
        const std::optional<QString> name = decodedName(item->d_name);
        if (!name || name->size() >= style.maxPath) continue;
        if (hasBadCharacters(*name)) continue;
        if (!haveTarget)
            haveTarget = ::fstatat(folder, item->d_name, &target, AT_SYMLINK_NOFOLLOW) == 0;
        if (haveTarget && !state.visited.insert({target.st_dev, target.st_ino}).second) continue;
        found.append(entry + *name + style.separator);
    }
}

bool folderWasListed(const QString& entry, const ScanState& state) {
    return !kListedFoldersCanBeHiddenSystem && state.listed.contains(entry);
}

void expandLevel(QStringList& folders, bool recursive, ScanState& state) {
    const PathStyle style = PathStyle::native();
    StepRunner run(state.boxes,
                   reportSource("AddFolder.GetSubDirectories2016", kFolderScanReportProduct));
    QStringList found;

    // Until the first entry passes the hidden-system test, failures are reported; from then on
    // until the deeper levels are done, they are the listing's own business.
    bool listingFailuresAreSilent = false;

    for (qsizetype i = 0; i < folders.size();) {
        const QString entry = folders.at(i);
        // A folder is opened for its listing first: one that opens exists, and what became of
        // one that does not open is asked the long way.
        DIR* dir = nullptr;
        if (entry.size() < style.maxPath) dir = ::opendir(QFile::encodeName(entry).constData());
        const auto closeFolder = qScopeGuard([&] {
            if (dir) ::closedir(dir);
        });
        if (!dir && !folderExists(entry)) {
            ++i;
            continue;
        }
        if (entry.size() >= style.maxPath) {
            ++i;
            continue;
        }

        int error = 0;
        std::optional<int> attributes;
        if (!dir || kListedFoldersCanBeHiddenSystem) {
            attributes = fileAttributes(entry);
            if (!attributes) {
                error = ENOENT;
                if (!listingFailuresAreSilent)
                    run.step(112, [&] {
                        throw StepFailure(QStringLiteral("Path not found: %1").arg(entry));
                    });
            }
        }
        if (!state.pacer.letEventsRunWhenDue()) {
            state.stopped = true;
            return;
        }

        if (error == 0 || !listingFailuresAreSilent) {
            // Attributes that could not be read decide nothing, so the folder is
            // listed and its listing tells what became of it.
            const bool listed =
                isRootFolder(entry) || !attributes || !isHiddenSystemFolder(*attributes);
            if (!listed) {
                ++i;
                continue;
            }
            listingFailuresAreSilent = true;
            if (!dir) dir = ::opendir(QFile::encodeName(entry).constData());
            if (!dir) {
                error = errno;
            } else {
                error = listFolder(entry, dir, found, state);
                if (state.stopped) return;
                if (error == 0) state.listed.insert(entry);
            }
            // A listing that ended early is read again when its files are wanted.
            if (error != 0) state.files.remove(entry);
        }

        if (error != 0 && dropsTheEntry(error)) {
            // The first entry with exactly this text goes, even when it is an earlier one.
            const qsizetype at = folders.indexOf(entry);
            if (at >= 0) {
                folders.removeAt(at);
                if (at <= i) continue;  // the entry after it has moved into place i
            }
        }
        ++i;
    }

    if (recursive && !found.isEmpty()) {
        expandLevel(found, true, state);
        if (state.stopped) return;
    }

    // The sub-folders found join the list behind it, unless hidden system folders.
    for (const QString& folder : std::as_const(found)) {
        const bool wasListed = folderWasListed(folder, state);
        if (!wasListed && !folderExists(folder)) continue;
        if (!state.pacer.letEventsRunWhenDue()) {
            state.stopped = true;
            return;
        }
        const bool taken = wasListed || run.test(158, [&] {
            if (isRootFolder(folder)) return true;
            const std::optional<int> value = fileAttributes(folder);
            failIf(!value, QStringLiteral("Path not found: %1").arg(folder));
            return !isHiddenSystemFolder(*value);
        });
        if (taken) folders.append(folder);
    }
}

void rememberChosenFolders(const QStringList& folders, ScanState& state) {
    for (const QString& entry : folders)
        if (const auto id = directoryId(entry)) state.visited.insert(*id);
}

}  // namespace

void collectSubfolders(QStringList& folders, bool recursive, MessageBoxes& boxes) {
    ScanPacer pacer;
    collectSubfolders(folders, recursive, boxes, pacer);
}

void collectSubfolders(QStringList& folders, bool recursive, MessageBoxes& boxes,
                       ScanPacer& pacer) {
    ScanState state{boxes, pacer, {}, {}, {}, {}, false};
    rememberChosenFolders(folders, state);
    expandLevel(folders, recursive, state);
}

QStringList listFolderFiles(const QString& folder, const QString& pattern, ScanPacer* pacer) {
    QString prefix = folder;
    if (!prefix.endsWith(nativeSeparator())) prefix.append(nativeSeparator());

    QStringList names;
    DIR* dir = ::opendir(QFile::encodeName(prefix).constData());
    if (!dir) return names;
    while (const dirent* item = ::readdir(dir)) {
        if (pacer && !pacer->letEventsRunWhenDue()) break;
        takeMatchingFile(::dirfd(dir), item, prefix, pattern, names);
    }
    ::closedir(dir);
    return names;
}

bool hasBadCharacters(const QString& name) {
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

std::optional<QString> acceptName(const QString& folder, const QString& name,
                                  bool knownAccessible) {
    if (name.startsWith(QLatin1Char('~'))) return std::nullopt;
    const QString path = folder + nativeSeparator() + name;
    if (!knownAccessible && !fileIsAccessible(path)) return std::nullopt;
    // Only a dot-name carries the hidden bit, so only a dot-name can be exactly 34.
    if (name.startsWith(QLatin1Char('.'))) {
        const std::optional<int> attributes = fileAttributes(path);
        if (!attributes || *attributes == AttrArchive + AttrHidden) return std::nullopt;
    }
    return cleanPath(path);
}

}  // namespace

std::optional<QString> acceptFoundFile(const QString& folder, const QString& name) {
    return acceptName(folder, name, false);
}

std::optional<QString> acceptListedFile(const QString& folder, const QString& name) {
    return acceptName(folder, name, true);
}

FolderTreeScan::FolderTreeScan(const QString& pattern, MessageBoxes& boxes, ScanPacer& pacer)
    : m_state(std::make_unique<State>(State{boxes, pacer, pattern, {}, {}, {}, false})) {}

FolderTreeScan::~FolderTreeScan() = default;

void FolderTreeScan::expand(QStringList& folders) {
    rememberChosenFolders(folders, *m_state);
    expandLevel(folders, true, *m_state);
}

QStringList FolderTreeScan::listFolderFiles(const QString& entry) {
    if (m_state->stopped || m_state->pacer.stopRequested()) return {};
    const auto read = m_state->files.constFind(entry);
    if (read != m_state->files.constEnd()) {
        QStringList names = *read;
        m_state->files.erase(read);
        return names;
    }
    return pelomar::listFolderFiles(entry.chopped(1), m_state->pattern, &m_state->pacer);
}

QStringList acceptedFilesOfFolderEntry(const QString& entry, const QString& pattern) {
    QStringList accepted;
    if (entry.isEmpty()) return accepted;
    const QString folder = entry.chopped(1);
    for (const QString& name : listFolderFiles(folder, pattern))
        if (std::optional<QString> path = acceptListedFile(folder, name))
            accepted.append(std::move(*path));
    return accepted;
}

QStringList scanFolderTree(const QString& folder, const QString& pattern, MessageBoxes& boxes) {
    ScanPacer pacer;
    FolderTreeScan scan(pattern, boxes, pacer);
    QStringList folders{folder + nativeSeparator()};
    scan.expand(folders);
    QStringList files;
    for (const QString& entry : std::as_const(folders)) {
        const QString entryFolder = entry.chopped(1);
        for (const QString& name : scan.listFolderFiles(entry))
            if (std::optional<QString> path = acceptListedFile(entryFolder, name))
                files.append(std::move(*path));
    }
    return files;
}

}  // namespace pelomar
