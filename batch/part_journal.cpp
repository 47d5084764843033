#include "batch/part_journal.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>
#include <vector>

#include "support/file_actions.h"

namespace pelomar {

namespace {

// The folder part and the name of an absolute path: "/out/.x" gives "/out" and ".x".
bool splitAbsolute(const QByteArray& path, QByteArray* folder, QByteArray* name) {
    if (!path.startsWith('/')) return false;
    const qsizetype slash = path.lastIndexOf('/');
    *folder = slash == 0 ? QByteArray("/") : path.left(slash);
    *name = path.mid(slash + 1);
    return true;
}

// Removes path when it is still a part file of this user.
bool removePartFile(const QByteArray& path) {
    QByteArray folder, name;
    if (!splitAbsolute(path, &folder, &name) || !isPartFileName(name)) return false;
    // The folders on the way may be links (an output folder reached through one is common);
    // the part file's own name never is followed, and it is judged and removed relative to the
    // folder that was opened.
    const int folderFd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return false;
    struct stat status {};
    const bool ours = ::fstatat(folderFd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISREG(status.st_mode) && status.st_uid == ::geteuid();
    const bool removed = ours && ::unlinkat(folderFd, name.constData(), 0) == 0;
    ::close(folderFd);
    return removed;
}

}  // namespace

PartJournal::~PartJournal() {
    if (m_descriptor >= 0) ::close(m_descriptor);
}

bool PartJournal::create(const QString& runFolder, QString* error) {
    const QByteArray path = QFile::encodeName(runFolder) + '/' + kPartJournalName;
    const int descriptor = ::open(
        path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        *error = QStringLiteral("Cannot create %1: %2")
                     .arg(QFile::decodeName(path), qt_error_string(errno));
        return false;
    }
    if (m_descriptor >= 0) ::close(m_descriptor);
    m_descriptor = descriptor;
    return true;
}

bool PartJournal::add(const QByteArray& file) const {
    if (m_descriptor < 0 || file.isEmpty() || file.contains('\0')) return false;
    QByteArray record = file;
    if (!record.startsWith('/')) {
        std::vector<char> buffer(PATH_MAX + 1);
        if (!::getcwd(buffer.data(), buffer.size())) return false;
        record = QByteArray(buffer.data()) + '/' + record;
    }
    record += '\0';
    std::lock_guard lock(m_mutex);
    const off_t end = ::lseek(m_descriptor, 0, SEEK_END);
    ssize_t written = 0;
    do {
        written = ::write(m_descriptor, record.constData(), static_cast<size_t>(record.size()));
    } while (written < 0 && errno == EINTR);
    if (written == record.size()) return true;
    // A cut record would run into the next one: the journal goes back to whole records.
    if (written > 0 && end >= 0) {
        [[maybe_unused]] const int ignored = ::ftruncate(m_descriptor, end);
    }
    return false;
}

void readPartJournal(int descriptor, const std::function<void(const QByteArray&)>& visit) {
    QByteArray record;
    // Inside a record too long to be a path, until its NUL.
    bool skipping = false;
    std::vector<char> chunk(64 * 1024);
    for (;;) {
        const ssize_t got = ::read(descriptor, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        // What is left without its NUL is a record cut off by the end of its program.
        if (got <= 0) return;
        const char* at = chunk.data();
        const char* const end = at + got;
        while (at < end) {
            const auto* nul = static_cast<const char*>(std::memchr(at, '\0', end - at));
            const char* const stop = nul ? nul : end;
            if (!skipping) record.append(at, stop - at);
            if (record.size() > PATH_MAX) {
                skipping = true;
                record.clear();
            }
            if (!nul) break;
            if (!skipping) visit(record);
            record.clear();
            skipping = false;
            at = nul + 1;
        }
    }
}

int removeJournaledPartFiles(int runFolder) {
    const int journal = ::openat(runFolder, kPartJournalName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (journal < 0) return 0;
    int removed = 0;
    struct stat status {};
    if (::fstat(journal, &status) == 0 && S_ISREG(status.st_mode)) {
        readPartJournal(journal, [&](const QByteArray& path) {
            if (removePartFile(path)) ++removed;
        });
    }
    ::close(journal);
    return removed;
}

}  // namespace pelomar
