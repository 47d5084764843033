#include "filelist/folder_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <optional>
#include <set>
#include <utility>

#include "filelist/name_order.h"
#include "support/file_actions.h"
#include "support/file_queries.h"
#include "support/file_worker.h"
#include "support/path_rules.h"

namespace pelomar {

namespace {

using DirectoryId = std::pair<dev_t, ino_t>;

// The length rule counts the path as the list shows it.
bool isTooLong(const QByteArray& path) {
    return displayTextOf(path).size() >= PathStyle::native().maxPath;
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

// Whether the folder lies on a local file system where the permission bits and access lists
// alone decide whether a file opens for reading. There the kernel's permission check gives the
// answer that an open would give, for one system call instead of two and without making an
// open file. Network shares, FUSE and unknown file systems may decide only when the file is
// opened (a server's own access rules, mount options that fake the bits), so there each file is
// really opened.
bool permissionsDecideOpening(int folder) {
    struct statfs info {};
    if (::fstatfs(folder, &info) != 0) return false;
    switch (info.f_type) {
        case EXT4_SUPER_MAGIC:  // also ext2 and ext3
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case TMPFS_MAGIC:
        case F2FS_SUPER_MAGIC:
            return true;
        default:
            return false;
    }
}

// Whether a listed entry is a regular file that opening for reading accepts. Regular files are
// tested relative to the open folder, which spares a path lookup per file; links and entries of
// unknown type take the full test (prefix is the folder with its separator). The listing has
// told the type already, so the file is not examined again: that would be one more system call
// per file, where a large scan spends most of its time.
bool listedFileIsAccessible(int folder, bool byPermissions, const dirent* item,
                            const QByteArray& prefix) {
    if (item->d_type == DT_LNK || item->d_type == DT_UNKNOWN)
        return nativeFileIsAccessible(prefix + item->d_name);
    if (item->d_type != DT_REG) return false;
    // The real user is the effective one: the program never runs set-user-ID.
    if (byPermissions) return ::faccessat(folder, item->d_name, R_OK, 0) == 0;
    // O_NONBLOCK: should the entry have become a pipe meanwhile, opening it must not hang.
    const int fd = ::openat(folder, item->d_name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Whether the entry is a file that matches the pattern and can be opened. name is the entry's
// name as text; prefix is the folder with its separator.
bool isMatchingFile(int folder, bool byPermissions, const dirent* item, const QString& name,
                    const QByteArray& prefix, const QString& pattern) {
    if (item->d_type == DT_DIR) return false;
    if (!matchesNamePattern(name, pattern)) return false;
    return listedFileIsAccessible(folder, byPermissions, item, prefix);
}

// The found-file rule for a listed file that is known to open: false for "~" names (temporary
// or lock files by custom) and plain dot-files.
bool isTakenFile(const QByteArray& prefix, const QByteArray& name) {
    if (name.startsWith('~')) return false;
    // A dot-name is hidden; only a hidden file that is also read-only (35, not 34) is taken.
    if (name.startsWith('.')) {
        const std::optional<int> attributes = nativeFileAttributes(prefix + name);
        if (!attributes || *attributes == AttrArchive + AttrHidden) return false;
    }
    return true;
}

// One entry of a folder's listing.
struct ListedItem {
    QByteArray name;
    // The name as the list shows it, before control characters are escaped.
    QString text;
    bool isFolder = false;
    // The folder's device and inode, when they could be read.
    std::optional<DirectoryId> target;
};

// Every entry of a folder that matters to the scan, in name order: the sub-folders, and the
// files that match the pattern, open and pass the found-file rule. Empty when the folder does
// not open; a listing that fails half-way keeps what it read.
std::vector<ListedItem> readFolder(const QByteArray& entry, const QString& pattern,
                                   const NameOrder& order) {
    std::vector<ListedItem> items;
    if (isTooLong(entry)) return items;
    DIR* dir = ::opendir(entry.constData());
    if (!dir) return items;
    const int folder = ::dirfd(dir);
    const bool byPermissions = permissionsDecideOpening(folder);
    while (const dirent* item = ::readdir(dir)) {
        // Passed over first, so that no time goes into the folder itself and its parent.
        if (isDotOrDotDot(item->d_name)) continue;

        ListedItem listed;
        listed.name = QByteArray(item->d_name);
        listed.text = nameText(listed.name);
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
            if (!isMatchingFile(folder, byPermissions, item, listed.text, entry, pattern)) continue;
            if (!isTakenFile(entry, listed.name)) continue;
        } else {
            if (!haveTarget)
                haveTarget = ::fstatat(folder, item->d_name, &target, AT_SYMLINK_NOFOLLOW) == 0;
            if (haveTarget) listed.target = DirectoryId{target.st_dev, target.st_ino};
        }
        items.push_back(std::move(listed));
    }
    ::closedir(dir);
    // Files and sub-folders go into the list as a file manager shows them, not in the
    // directory's own order (on ext4 a hash of the names, so all but random).
    order.sort(
        items, [](const ListedItem& i) { return i.name; },
        [](const ListedItem& i) { return i.text; });
    return items;
}

}  // namespace

struct FolderTreeWalk::State {
    QByteArray root;
    QString pattern;
    std::function<void(const QByteArray&)> beforeFolderRead;
    bool begun = false;
    std::atomic<bool> cancelled{false};
    // Folder entries (each ending with the separator) still to read, in breadth-first order.
    std::deque<QByteArray> folders;
    std::set<DirectoryId> visited;
    // Entries found and not yet given.
    std::deque<FileEntry> found;
    // Made on the thread that reads the folders.
    std::optional<NameOrder> order;

    void begin() {
        begun = true;
        struct stat info {};
        if (::stat(root.constData(), &info) == 0 && S_ISDIR(info.st_mode))
            visited.insert({info.st_dev, info.st_ino});
        // A root such as "/" gains a doubled separator here, which cleanNativePath removes
        // from each file.
        folders.push_back(root + '/');
    }

    void readNextFolder() {
        const QByteArray entry = folders.front();
        folders.pop_front();
        if (beforeFolderRead) beforeFolderRead(entry);
        if (!order) order.emplace();
        // The folder's part of each found path is cleaned and turned into text once: a cleaned
        // path is the cleaned folder followed by the name, and its text the folder's text
        // followed by the name's.
        std::optional<QByteArray> cleanFolder;
        QString folderText;
        for (ListedItem& item : readFolder(entry, pattern, *order)) {
            if (!item.isFolder) {
                if (!cleanFolder) {
                    cleanFolder = cleanNativePath(entry);
                    folderText = shownTextOf(*cleanFolder);
                }
                found.push_back(makeFileEntry(*cleanFolder + item.name,
                                              folderText + escapeControlCharacters(item.text),
                                              root));
                continue;
            }
            const QString& name = item.text;
            if (name.size() >= PathStyle::native().maxPath) continue;
            if (hasBadCharacters(name)) continue;
            if (item.target && !visited.insert(*item.target).second) continue;
            folders.push_back(entry + item.name + '/');
        }
    }
};

FolderTreeWalk::FolderTreeWalk(QByteArray root, QString pattern,
                               std::function<void(const QByteArray&)> beforeFolderRead)
    : m_state(std::make_shared<State>()) {
    m_state->root = std::move(root);
    m_state->pattern = std::move(pattern);
    m_state->beforeFolderRead = std::move(beforeFolderRead);
}

FolderTreeWalk::Batch FolderTreeWalk::next(size_t maxEntries, qint64 maxMs) {
    State& state = *m_state;
    if (!state.begun) state.begin();
    const auto start = std::chrono::steady_clock::now();
    if (state.cancelled) return {{}, true};
    while (state.found.size() < maxEntries && !state.folders.empty() && !state.cancelled) {
        state.readNextFolder();
        if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(maxMs)) break;
    }
    Batch batch;
    const size_t taken = std::min(maxEntries, state.found.size());
    batch.entries.reserve(taken);
    for (size_t i = 0; i < taken; ++i) {
        batch.entries.push_back(std::move(state.found.front()));
        state.found.pop_front();
    }
    batch.last = state.found.empty() && state.folders.empty();
    return batch;
}

void FolderTreeWalk::cancel() {
    m_state->cancelled = true;
}

FolderTreeScan::FolderTreeScan(FileWorker& worker) : m_worker(worker) {}

FolderTreeScan::~FolderTreeScan() {
    stop();
}

void FolderTreeScan::setBeforeFolderRead(std::function<void(const QByteArray&)> hook) {
    m_beforeFolderRead = std::move(hook);
}

void FolderTreeScan::start(const QByteArray& root, const QString& pattern, Found found,
                           std::function<void()> finished) {
    stop();
    m_walk = std::make_unique<FolderTreeWalk>(root, pattern, m_beforeFolderRead);
    m_found = std::move(found);
    m_finished = std::move(finished);
    ++m_scan;
    m_running = true;
    // Two requests on their way: the worker reads the next folders while this thread takes in
    // the batch before them.
    askForMore();
    askForMore();
}

void FolderTreeScan::askForMore() {
    m_worker.then(
        [walk = *m_walk]() mutable { return walk.next(kBatchEntries, kBatchMs); },
        [this, scan = m_scan](FolderTreeWalk::Batch batch) { take(scan, std::move(batch)); });
}

void FolderTreeScan::take(std::uint64_t scan, FolderTreeWalk::Batch batch) {
    // A request that was on its way when the walk ended finds nothing more.
    if (scan != m_scan || !m_running) return;
    if (!batch.last) askForMore();
    if (!batch.entries.empty()) m_found(std::move(batch.entries));
    // found may have stopped the scan.
    if (!batch.last || scan != m_scan || !m_running) return;
    m_running = false;
    m_walk.reset();
    if (m_finished) std::exchange(m_finished, {})();
}

void FolderTreeScan::stop() {
    if (!m_running) return;
    m_running = false;
    ++m_scan;
    // A walk stuck in the file system reads no further once its call returns.
    m_walk->cancel();
    m_walk.reset();
    m_worker.abandon();
}

QByteArrayList listFolderFiles(const QByteArray& folder, const QString& pattern) {
    QByteArray prefix = folder;
    if (!prefix.endsWith('/')) prefix.append('/');

    QByteArrayList names;
    DIR* dir = ::opendir(prefix.constData());
    if (!dir) return names;
    const bool byPermissions = permissionsDecideOpening(::dirfd(dir));
    while (const dirent* item = ::readdir(dir)) {
        const QByteArray name(item->d_name);
        if (isMatchingFile(::dirfd(dir), byPermissions, item, nameText(name), prefix, pattern))
            names.append(name);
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

}  // namespace pelomar
