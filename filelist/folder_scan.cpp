#include "filelist/folder_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "filelist/file_entry.h"
#include "filelist/name_order.h"
#include "support/error_report.h"
#include "support/file_queries.h"
#include "support/file_worker.h"
#include "support/path_routines.h"
#include "support/path_rules.h"

namespace pelomar {

using DirectoryId = std::pair<dev_t, ino_t>;

struct ScanReadAhead;

// Shared by the nested invocations of one scan.
struct FolderTreeScan::State {
    State(MessageBoxes& boxes, ScanPacer& pacer, QString pattern, FileWorker* worker)
        : boxes(boxes), pacer(pacer), pattern(std::move(pattern)), worker(worker) {
        if (!this->worker) {
            ownWorker = std::make_unique<FileWorker>();
            this->worker = ownWorker.get();
        }
    }

    // Runs file-system work on the worker and waits for it; empty (and the scan stopped) when
    // the wait was given up.
    template <class T>
    std::optional<T> fileWork(std::function<T()> job) {
        if (stopped) return std::nullopt;
        std::optional<T> outcome =
            worker->call<T>(std::move(job), [this] { return pacer.stopRequested(); });
        if (!outcome) stopped = true;
        return outcome;
    }

    MessageBoxes& boxes;
    ScanPacer& pacer;
    // When not empty, each folder's listing also gathers the names of its files that match
    // this pattern and can be opened, under the folder's entry in files.
    QString pattern;
    FileWorker* worker = nullptr;
    std::unique_ptr<FileWorker> ownWorker;
    std::function<void(const QByteArray&)> beforeFolderRead;
    std::set<DirectoryId> visited;
    // Folders the worker has read ahead of their turn, by entry.
    std::unique_ptr<ScanReadAhead> readAhead;
    QHash<QByteArray, QList<ListedFile>> files;
    // Entries this scan has opened and listed: they exist, and they are no hidden system
    // folders (see folderWasListed).
    QSet<QByteArray> listed;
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

// The report's description of an entry that is not there, in the user's language.
QString pathNotFound() {
    return QCoreApplication::translate("FileList", "Path not found: %1");
}

using ScanState = FolderTreeScan::State;

// The root of the file system, also when written with a doubled separator ("//").
bool isRootFolder(const QByteArray& entry) {
    if (entry.isEmpty()) return false;
    return std::all_of(entry.begin(), entry.end(), [](char c) { return c == '/'; });
}

// The length rule counts the path as the list shows it.
bool isTooLong(const QByteArray& path) {
    return displayTextOf(path).size() >= PathStyle::native().maxPath;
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

// The listed name as the list shows it; bytes that are no text become replacement marks.
QString nameText(const QByteArray& name) {
    // Most names are plain ASCII, which every encoding takes as it is.
    if (std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; }))
        return QString::fromLatin1(name);
    return displayTextOf(name);
}

// Whether a listed entry is a regular file that opening for reading accepts. Regular files are
// opened relative to the open folder, which spares a path lookup per file; links and entries
// of unknown type take the full test. The listing has told the type already, so the opened
// file is not examined again: that would be a third system call per file, where a large scan
// spends most of its time.
bool listedFileIsAccessible(int folder, const dirent* item, const QByteArray& path) {
    if (item->d_type == DT_LNK || item->d_type == DT_UNKNOWN) return nativeFileIsAccessible(path);
    if (item->d_type != DT_REG) return false;
    // O_NONBLOCK: should the entry have become a pipe meanwhile, opening it must not hang.
    const int fd = ::openat(folder, item->d_name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Whether the entry is a file that matches the pattern and can be opened. prefix is the
// folder with its separator.
bool isMatchingFile(int folder, const dirent* item, const QByteArray& prefix,
                    const QString& pattern) {
    if (item->d_type == DT_DIR) return false;
    const QByteArray name(item->d_name);
    if (!matchesNamePattern(nameText(name), pattern)) return false;
    return listedFileIsAccessible(folder, item, prefix + name);
}

std::optional<QByteArray> acceptName(const QByteArray& folder, const QByteArray& name,
                                     bool knownAccessible) {
    if (name.startsWith('~')) return std::nullopt;
    const QByteArray path = folder + '/' + name;
    if (!knownAccessible && !nativeFileIsAccessible(path)) return std::nullopt;
    // Only a dot-name carries the hidden bit, so only a dot-name can be exactly 34.
    if (name.startsWith('.')) {
        const std::optional<int> attributes = nativeFileAttributes(path);
        if (!attributes || *attributes == AttrArchive + AttrHidden) return std::nullopt;
    }
    return cleanNativePath(path);
}

// One entry of a folder's listing, as the worker read it.
struct ListedItem {
    QByteArray name;
    bool isFolder = false;
    // The folder's device and inode, when they could be read.
    std::optional<DirectoryId> target;
    // A file that matches the pattern and can be opened.
    std::optional<ListedFile> file;
};

// What the worker learnt of one folder list entry.
struct FolderReading {
    // Whether the folder opened. It is closed again on the worker once read.
    bool opened = false;
    // When the folder did not open: whether it exists, and its attributes.
    bool exists = true;
    std::optional<int> attributes;
    // The error that ended the listing, or that kept the folder from opening; 0 when none.
    int error = 0;
    bool read = false;
    std::vector<ListedItem> items;
};

// Reads every entry of the open folder. Runs on the worker.
void readOpenFolder(const QByteArray& entry, const QString& pattern, DIR* dir,
                    FolderReading& reading) {
    const int folder = ::dirfd(dir);
    reading.read = true;
    for (;;) {
        errno = 0;
        const dirent* item = ::readdir(dir);
        if (!item) {
            reading.error = errno;
            // Files and sub-folders go into the list as a file manager shows them, not in the
            // directory's own order (on ext4 a hash of the names, so all but random).
            NameOrder().sort(reading.items, [](const ListedItem& i) { return i.name; });
            return;
        }
        // Passed over first, so that no time goes into the folder itself and its parent.
        if (isDotOrDotDot(item->d_name)) continue;

        ListedItem listed;
        listed.name = QByteArray(item->d_name);
        struct stat target {};
        bool haveTarget = false;
        listed.isFolder = item->d_type == DT_DIR;
        if (item->d_type == DT_LNK || item->d_type == DT_UNKNOWN) {
            // A link to a folder is a sub-folder, as a junction is on Windows; that is how
            // cycles come about, and why the scan remembers the folders it has visited.
            haveTarget = ::fstatat(folder, item->d_name, &target, 0) == 0;
            listed.isFolder = haveTarget && S_ISDIR(target.st_mode);
        }
        if (!listed.isFolder) {
            if (pattern.isEmpty() || !isMatchingFile(folder, item, entry, pattern)) continue;
            listed.file = ListedFile{listed.name, acceptName(entry.chopped(1), listed.name, true)};
        } else {
            if (!haveTarget)
                haveTarget = ::fstatat(folder, item->d_name, &target, AT_SYMLINK_NOFOLLOW) == 0;
            if (haveTarget) listed.target = DirectoryId{target.st_dev, target.st_ino};
        }
        reading.items.push_back(std::move(listed));
    }
}

// Opens a folder list entry and reads it when it opens. Runs on the worker.
FolderReading openAndReadFolder(const QByteArray& entry, const QString& pattern,
                                const std::function<void(const QByteArray&)>& beforeRead) {
    if (beforeRead) beforeRead(entry);
    FolderReading reading;
    DIR* dir = isTooLong(entry) ? nullptr : ::opendir(entry.constData());
    if (dir) {
        reading.opened = true;
        readOpenFolder(entry, pattern, dir, reading);
        ::closedir(dir);
        return reading;
    }
    reading.error = errno;
    reading.exists = nativeFolderExists(entry);
    if (reading.exists && !isTooLong(entry)) reading.attributes = nativeFileAttributes(entry);
    return reading;
}

// Takes a folder's reading into the scan: its usable sub-folders go to found and, when the
// scan has a pattern, its matching files to the scan's table. Returns 0, or the error that
// ended the listing.
int takeReading(const QByteArray& entry, const FolderReading& reading, QByteArrayList& found,
                ScanState& state) {
    QList<ListedFile>* files = state.pattern.isEmpty() ? nullptr : &state.files[entry];
    for (const ListedItem& item : reading.items) {
        // Asked for files too: a folder of many files must not hold up the events.
        if (!state.pacer.letEventsRunWhenDue()) {
            state.stopped = true;
            return 0;
        }
        if (!item.isFolder) {
            if (files && item.file) files->append(*item.file);
            continue;
        }
        const QString name = nameText(item.name);
        if (name.size() >= PathStyle::native().maxPath) continue;
        if (hasBadCharacters(name)) continue;
        if (item.target && !state.visited.insert(*item.target).second) continue;
        found.append(entry + item.name + '/');
    }
    return reading.error;
}

}  // namespace

using FolderReadings = std::vector<std::pair<QByteArray, FolderReading>>;

struct ScanReadAhead {
    std::map<QByteArray, FolderReading> readings;
    // The next folders' readings, which the worker makes while the scan takes in the ones before
    // them. Filled in on the worker's thread; complete once a later call to the worker returns.
    std::shared_ptr<FolderReadings> next;
};

namespace {

// A round trip to the worker costs more than reading a small folder, so the worker reads the
// entries from i on, several at once, for up to kReadAheadMs or kReadAheadFolders; the scan
// takes their readings in order as before. While it does, the worker already reads the next
// ones.
constexpr int kReadAheadFolders = 64;
constexpr qint64 kReadAheadMs = 20;

FolderReadings readFolders(const QByteArrayList& wanted, const QString& pattern,
                           const std::function<void(const QByteArray&)>& beforeRead) {
    FolderReadings done;
    const auto start = std::chrono::steady_clock::now();
    for (const QByteArray& folder : wanted) {
        done.emplace_back(folder, openAndReadFolder(folder, pattern, beforeRead));
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kReadAheadMs))
            break;
    }
    return done;
}

// Has the worker read the folders from index from on, without waiting for it.
void readAheadFrom(const QByteArrayList& folders, qsizetype from, ScanState& state) {
    if (from < 0 || from >= folders.size() || state.stopped) return;
    auto next = std::make_shared<FolderReadings>();
    state.worker->post([next, wanted = folders.mid(from, kReadAheadFolders),
                        pattern = state.pattern, beforeRead = state.beforeFolderRead] {
        *next = readFolders(wanted, pattern, beforeRead);
    });
    state.readAhead->next = std::move(next);
}

// Keeps the readings of a batch for their turns. A later reading of an entry that is listed
// twice is read again when its turn comes.
void keepReadings(FolderReadings& batch, std::map<QByteArray, FolderReading>& readings) {
    readings.clear();
    for (auto& [folder, reading] : batch) readings.emplace(folder, std::move(reading));
}

std::optional<FolderReading> readingOf(const QByteArrayList& folders, qsizetype i,
                                       ScanState& state) {
    const QByteArray& entry = folders.at(i);
    if (!state.readAhead) state.readAhead = std::make_unique<ScanReadAhead>();
    ScanReadAhead& ahead = *state.readAhead;
    auto found = ahead.readings.find(entry);
    if (found == ahead.readings.end() && ahead.next) {
        // Jobs run in order: once this empty one is back, the readings ahead are complete.
        if (!state.fileWork<bool>([] { return true; })) return std::nullopt;
        const std::shared_ptr<FolderReadings> batch = std::exchange(ahead.next, nullptr);
        if (!batch->empty()) {
            const qsizetype after = folders.indexOf(batch->back().first, i);
            keepReadings(*batch, ahead.readings);
            found = ahead.readings.find(entry);
            if (found != ahead.readings.end() && after >= 0)
                readAheadFrom(folders, after + 1, state);
        }
    }
    if (found == ahead.readings.end()) {
        // Nothing read ahead for this entry: the worker reads it and the ones after it now.
        std::optional<FolderReadings> batch = state.fileWork<FolderReadings>(
            [wanted = folders.mid(i, kReadAheadFolders), pattern = state.pattern,
             beforeRead = state.beforeFolderRead] {
                return readFolders(wanted, pattern, beforeRead);
            });
        if (!batch) return std::nullopt;
        keepReadings(*batch, ahead.readings);
        found = ahead.readings.find(entry);
        readAheadFrom(folders, i + static_cast<qsizetype>(batch->size()), state);
    }
    FolderReading reading = std::move(found->second);
    ahead.readings.erase(found);
    return reading;
}

bool folderWasListed(const QByteArray& entry, const ScanState& state) {
    return !kListedFoldersCanBeHiddenSystem && state.listed.contains(entry);
}

void expandLevel(QByteArrayList& folders, bool recursive, ScanState& state) {
    StepRunner run(state.boxes,
                   reportSource("AddFolder.GetSubDirectories2016", kFolderScanReportProduct));
    QByteArrayList found;

    // Until the first entry passes the hidden-system test, failures are reported; from then on
    // until the deeper levels are done, they are the listing's own business.
    bool listingFailuresAreSilent = false;

    for (qsizetype i = 0; i < folders.size();) {
        const QByteArray entry = folders.at(i);
        // A folder is opened for its listing first: one that opens exists, and what became of
        // one that does not open is asked the long way.
        const QString pattern = state.pattern;
        std::optional<FolderReading> reading = readingOf(folders, i, state);
        if (!reading) return;
        const bool opened = reading->opened;
        if (!opened && !reading->exists) {
            ++i;
            continue;
        }
        if (isTooLong(entry)) {
            ++i;
            continue;
        }

        int error = 0;
        std::optional<int> attributes;
        if (!opened || kListedFoldersCanBeHiddenSystem) {
            attributes = reading->attributes;
            if (!attributes) {
                error = ENOENT;
                if (!listingFailuresAreSilent)
                    run.step(112,
                             [&] { throw StepFailure(pathNotFound().arg(displayTextOf(entry))); });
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
            if (!opened) {
                // A second try: the folder may have come back since.
                reading = state.fileWork<FolderReading>([entry, pattern] {
                    FolderReading again;
                    DIR* dir = ::opendir(entry.constData());
                    if (!dir) {
                        again.error = errno;
                        return again;
                    }
                    again.opened = true;
                    readOpenFolder(entry, pattern, dir, again);
                    ::closedir(dir);
                    return again;
                });
                if (!reading) return;
            }
            if (!reading->read) {
                error = reading->error;
            } else {
                error = takeReading(entry, *reading, found, state);
                if (state.stopped) return;
                if (error == 0) state.listed.insert(entry);
            }
            // A listing that ended early is read again when its files are wanted.
            if (error != 0) state.files.remove(entry);
        }

        if (error != 0 && dropsTheEntry(error)) {
            // The first entry with exactly these bytes goes, even when it is an earlier one.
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
    for (const QByteArray& folder : std::as_const(found)) {
        const bool wasListed = folderWasListed(folder, state);
        std::optional<int> attributes;
        if (!wasListed) {
            struct Examined {
                bool exists = false;
                std::optional<int> attributes;
            };
            const std::optional<Examined> examined = state.fileWork<Examined>([folder] {
                Examined result;
                result.exists = nativeFolderExists(folder);
                if (result.exists && !isRootFolder(folder))
                    result.attributes = nativeFileAttributes(folder);
                return result;
            });
            if (!examined) return;
            if (!examined->exists) continue;
            attributes = examined->attributes;
        }
        if (!state.pacer.letEventsRunWhenDue()) {
            state.stopped = true;
            return;
        }
        const bool taken = wasListed || run.test(158, [&] {
            if (isRootFolder(folder)) return true;
            failIf(!attributes, pathNotFound().arg(displayTextOf(folder)));
            return !isHiddenSystemFolder(*attributes);
        });
        if (taken) folders.append(folder);
    }
}

void rememberChosenFolders(const QByteArrayList& folders, ScanState& state) {
    const std::optional<std::vector<DirectoryId>> ids =
        state.fileWork<std::vector<DirectoryId>>([folders] {
            std::vector<DirectoryId> found;
            for (const QByteArray& entry : folders) {
                struct stat info {};
                if (::stat(entry.constData(), &info) == 0 && S_ISDIR(info.st_mode))
                    found.push_back({info.st_dev, info.st_ino});
            }
            return found;
        });
    if (ids) state.visited.insert(ids->begin(), ids->end());
}

// The names that listFolderFiles gives, each with the found-file rule applied. Runs on the
// worker.
QList<ListedFile> listAndAcceptFiles(const QByteArray& folder, const QString& pattern) {
    QList<ListedFile> files;
    for (const QByteArray& name : listFolderFiles(folder, pattern))
        files.append({name, acceptName(folder, name, true)});
    return files;
}

}  // namespace

void collectSubfolders(QByteArrayList& folders, bool recursive, MessageBoxes& boxes) {
    ScanPacer pacer;
    collectSubfolders(folders, recursive, boxes, pacer);
}

void collectSubfolders(QByteArrayList& folders, bool recursive, MessageBoxes& boxes,
                       ScanPacer& pacer, FileWorker* worker) {
    ScanState state(boxes, pacer, {}, worker);
    rememberChosenFolders(folders, state);
    expandLevel(folders, recursive, state);
}

QByteArrayList listFolderFiles(const QByteArray& folder, const QString& pattern, ScanPacer* pacer) {
    QByteArray prefix = folder;
    if (!prefix.endsWith('/')) prefix.append('/');

    QByteArrayList names;
    DIR* dir = ::opendir(prefix.constData());
    if (!dir) return names;
    while (const dirent* item = ::readdir(dir)) {
        if (pacer && !pacer->letEventsRunWhenDue()) break;
        if (isMatchingFile(::dirfd(dir), item, prefix, pattern)) names.append(item->d_name);
    }
    ::closedir(dir);
    NameOrder().sort(names);
    return names;
}

bool hasBadCharacters(const QString& name) {
    for (QChar c : name) {
        const char16_t code = c.unicode();
        if (code < 32 || (code >= 127 && code <= 159) || code == u'?') return true;
    }
    return false;
}

bool matchesWildcard(const QString& name, QStringView pattern) {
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

bool matchesNamePattern(const QString& name, const QString& pattern) {
    for (const QStringView wildcard : QStringView(pattern).tokenize(u' ', Qt::SkipEmptyParts))
        if (matchesWildcard(name, wildcard)) return true;
    return false;
}

std::optional<QByteArray> acceptFoundFile(const QByteArray& folder, const QByteArray& name) {
    return acceptName(folder, name, false);
}

std::optional<QByteArray> acceptListedFile(const QByteArray& folder, const QByteArray& name) {
    return acceptName(folder, name, true);
}

FolderTreeScan::FolderTreeScan(const QString& pattern, MessageBoxes& boxes, ScanPacer& pacer,
                               FileWorker* worker)
    : m_state(std::make_unique<State>(boxes, pacer, pattern, worker)) {}

FolderTreeScan::~FolderTreeScan() = default;

void FolderTreeScan::setBeforeFolderRead(std::function<void(const QByteArray&)> hook) {
    m_state->beforeFolderRead = std::move(hook);
}

void FolderTreeScan::expand(QByteArrayList& folders) {
    rememberChosenFolders(folders, *m_state);
    expandLevel(folders, true, *m_state);
}

bool FolderTreeScan::stopped() const {
    return m_state->stopped || m_state->pacer.stopRequested();
}

QList<ListedFile> FolderTreeScan::listFolderFiles(const QByteArray& entry) {
    if (stopped()) return {};
    const auto read = m_state->files.constFind(entry);
    if (read != m_state->files.constEnd()) {
        QList<ListedFile> files = *read;
        m_state->files.erase(read);
        return files;
    }
    const QString pattern = m_state->pattern;
    const auto beforeRead = m_state->beforeFolderRead;
    const QByteArray folder = entry.chopped(1);
    std::optional<QList<ListedFile>> listed =
        m_state->fileWork<QList<ListedFile>>([folder, pattern, beforeRead, entry] {
            if (beforeRead) beforeRead(entry);
            return listAndAcceptFiles(folder, pattern);
        });
    if (!listed) return {};
    // The events run at every file, as they would during a listing here.
    for (qsizetype i = 0; i < listed->size(); ++i) {
        if (!m_state->pacer.letEventsRunWhenDue()) {
            m_state->stopped = true;
            listed->resize(i);
            break;
        }
    }
    return *listed;
}

QByteArrayList acceptedFilesOfFolderEntry(const QByteArray& entry, const QString& pattern) {
    QByteArrayList accepted;
    if (entry.isEmpty()) return accepted;
    for (const ListedFile& file : listAndAcceptFiles(entry.chopped(1), pattern))
        if (file.path) accepted.append(*file.path);
    return accepted;
}

QByteArrayList scanFolderTree(const QByteArray& folder, const QString& pattern, MessageBoxes& boxes,
                              FileWorker* worker, std::function<bool()> stop) {
    ScanPacer pacer;
    pacer.setStopCondition(std::move(stop));
    FolderTreeScan scan(pattern, boxes, pacer, worker);
    QByteArrayList folders{folder + '/'};
    scan.expand(folders);
    QByteArrayList files;
    for (const QByteArray& entry : std::as_const(folders))
        for (const ListedFile& file : scan.listFolderFiles(entry))
            if (file.path) files.append(*file.path);
    return files;
}

}  // namespace pelomar
