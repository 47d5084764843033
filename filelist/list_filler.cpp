#include "filelist/list_filler.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "filelist/file_list_view.h"
#include "support/file_actions.h"
#include "support/file_queries.h"
#include "support/file_worker.h"
#include "support/path_rules.h"

namespace pelomar {

namespace {

// A folder as given, without the separators that may end it; the root stays "/".
QByteArray withoutTrailingSeparator(QByteArray path) {
    while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    return path;
}

// What a dropped folder adds: every file, whatever its name.
const QString kEveryName = QStringLiteral("*.*");

}  // namespace

ListFiller::ListFiller(FileListView& list, FileWorker& worker)
    : m_list(list), m_worker(worker), m_scan(worker) {
    m_showTimer.setSingleShot(true);
    QObject::connect(&m_showTimer, &QTimer::timeout, &m_showTimer, [this] { showFound(); });
}

ListFiller::~ListFiller() {
    // Without telling anyone: the window is going.
    m_busyChanged = {};
    stop();
}

void ListFiller::setBusyChanged(std::function<void(bool)> busyChanged) {
    m_busyChanged = std::move(busyChanged);
}

void ListFiller::setBeforeFolderRead(std::function<void(const QByteArray&)> hook) {
    m_scan.setBeforeFolderRead(std::move(hook));
}

bool ListFiller::addFolderTree(const QByteArray& folder, const QString& pattern) {
    return begin({Pending{folder, pattern}});
}

bool ListFiller::addPaths(const QByteArrayList& paths) {
    std::deque<Pending> pending;
    for (const QByteArray& path : paths) pending.push_back({path, {}});
    return begin(std::move(pending));
}

bool ListFiller::addExistingFiles(const QStringList& paths, std::function<void()> added) {
    if (m_busy) return false;
    m_busy = true;
    if (m_busyChanged) m_busyChanged(true);
    std::vector<FileEntry> entries;
    for (const QString& path : paths) entries.push_back(makeFileEntry(path));
    m_worker.then(
        [paths] {
            std::vector<bool> exist;
            for (const QString& path : paths) exist.push_back(pathExists(path));
            return exist;
        },
        [this, entries, added = std::move(added)](std::vector<bool> exist) {
            // Whether one is listed already is asked by its bytes, which name one file, where
            // two different names could show one text.
            for (size_t i = 0; i < entries.size(); ++i)
                if (exist[i] && !m_list.containsPath(entries[i].path)) m_list.addEntry(entries[i]);
            end();
            if (added) added();
        });
    return true;
}

bool ListFiller::begin(std::deque<Pending> pending) {
    if (m_busy) return false;
    if (pending.empty()) return true;
    m_pending = std::move(pending);
    // The first findings of a filling are shown at once.
    m_sinceShown.invalidate();
    m_busy = true;
    if (m_busyChanged) m_busyChanged(true);
    takeNext();
    return true;
}

void ListFiller::takeNext() {
    if (m_pending.empty()) {
        end();
        return;
    }
    Pending next = std::move(m_pending.front());
    m_pending.pop_front();
    if (!next.folderPattern.isEmpty()) {
        scanFolder(next.path, next.folderPattern);
        return;
    }
    m_worker.then([path = next.path] { return nativeFileAttributes(path); },
                  [this, path = next.path](std::optional<int> attributes) {
                      if (attributes && (*attributes & AttrDirectory)) {
                          scanFolder(withoutTrailingSeparator(path), kEveryName);
                          return;
                      }
                      // A file, or a path that names nothing: listed as given.
                      m_list.addEntry(makeFileEntry(path));
                      takeNext();
                  });
}

void ListFiller::scanFolder(const QByteArray& folder, const QString& pattern) {
    m_scan.start(
        folder, pattern, [this](std::vector<FileEntry> found) { takeFound(std::move(found)); },
        [this] {
            m_scanEnded = true;
            showFound();
        });
}

void ListFiller::takeFound(std::vector<FileEntry> found) {
    m_unshown.insert(m_unshown.end(), std::make_move_iterator(found.begin()),
                     std::make_move_iterator(found.end()));
    if (m_showTimer.isActive()) return;
    const qint64 since = m_sinceShown.isValid() ? m_sinceShown.elapsed() : kListUpdateMs;
    m_showTimer.start(int(std::max<qint64>(0, kListUpdateMs - since)));
}

void ListFiller::showFound() {
    m_showTimer.stop();
    if (!m_unshown.empty()) {
        const size_t count = std::min(kEntriesPerUpdate, m_unshown.size());
        std::vector<FileEntry> shown(std::make_move_iterator(m_unshown.begin()),
                                     std::make_move_iterator(m_unshown.begin() + qsizetype(count)));
        m_unshown.erase(m_unshown.begin(), m_unshown.begin() + qsizetype(count));
        m_list.addEntries(shown);
        m_sinceShown.start();
    }
    // The rest, when the scan found more than one insertion takes, right after the window's
    // next events.
    if (!m_unshown.empty()) {
        m_showTimer.start(0);
        return;
    }
    if (!m_scanEnded) return;
    m_scanEnded = false;
    takeNext();
}

void ListFiller::stop() {
    if (!m_busy) return;
    m_showTimer.stop();
    m_unshown.clear();
    m_scanEnded = false;
    m_pending.clear();
    m_scan.stop();
    // The attribute look-up of a dropped path may be on its way too.
    m_worker.abandon();
    end();
}

void ListFiller::end() {
    m_busy = false;
    if (m_busyChanged) m_busyChanged(false);
}

}  // namespace pelomar
