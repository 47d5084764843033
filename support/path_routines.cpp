#include "support/path_routines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <future>
#include <memory>
#include <system_error>
#include <vector>

namespace pelomar {

namespace {

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

QString systemErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The last name of a path, ignoring trailing separators ("a/b/" gives "b").
QByteArray lastName(const QByteArray& path) {
    qsizetype end = path.size();
    while (end > 0 && path.at(end - 1) == '/') --end;
    if (end == 0) return QByteArray();
    const qsizetype start = path.lastIndexOf('/', end - 1) + 1;
    return path.mid(start, end - start);
}

// Collapses each "ss" into "s", scanning left to right without overlap, in one pass.
QString collapsePairs(QStringView text, QChar separator) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        result.append(text[i]);
        if (text[i] == separator && i + 1 < text.size() && text[i + 1] == separator) ++i;
    }
    return result;
}

}  // namespace

void letPendingEventsRun() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

QString folderPart(const QString& path, const PathStyle& style) {
    const qsizetype last = path.lastIndexOf(style.separator);
    return last < 0 ? QString() : path.left(last + 1);
}

QString fileNamePart(const QString& path, const PathStyle& style) {
    return path.mid(path.lastIndexOf(style.separator) + 1);
}

QString stripExtension(const QString& name) {
    // A dot in first place starts a name such as ".jpg"; it is not an extension.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 1 ? name.left(dot) : name;
}

QString cleanPath(const QString& path, const PathStyle& style) {
    const QChar sep = style.separator;
    if (path.isEmpty() || path.front() != sep) return collapsePairs(path, sep);

    qsizetype rest = 0;
    while (rest < path.size() && path.at(rest) == sep) ++rest;
    const QString lead = style.keepLeadingPair ? QString(2, sep) : QString(sep);
    return lead + collapsePairs(QStringView(path).mid(rest), sep);
}

bool pathExists(const QString& path) {
    if (path.isEmpty()) return false;
    struct stat info {};
    return ::stat(encoded(path).constData(), &info) == 0;
}

bool folderExists(const QString& path) {
    return nativeFolderExists(encoded(path));
}

bool nativeFolderExists(const QByteArray& path) {
    if (path.isEmpty()) return false;
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isSameFile(const QString& first, const QString& second) {
    if (first.isEmpty() || second.isEmpty()) return false;
    struct stat one {};
    struct stat other {};
    return ::stat(encoded(first).constData(), &one) == 0 &&
           ::stat(encoded(second).constData(), &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

bool fileIsAccessible(const QString& path) {
    return nativeFileIsAccessible(encoded(path));
}

bool nativeFileIsAccessible(const QByteArray& name) {
    if (name.isEmpty()) return false;
    struct stat info {};
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::optional<int> fileAttributes(const QString& path) {
    return nativeFileAttributes(encoded(path));
}

std::optional<int> nativeFileAttributes(const QByteArray& name) {
    if (name.isEmpty()) return std::nullopt;
    struct stat own {};
    if (::lstat(name.constData(), &own) != 0) return std::nullopt;

    int value = 0;
    bool isFolder = S_ISDIR(own.st_mode);
    if (S_ISLNK(own.st_mode)) {
        value |= AttrSymlink;
        // A link to a folder is a folder, as a directory junction is on Windows.
        struct stat target {};
        isFolder = ::stat(name.constData(), &target) == 0 && S_ISDIR(target.st_mode);
    }
    value |= isFolder ? AttrDirectory : AttrArchive;

    const QByteArray ownName = lastName(name);
    if (ownName.startsWith('.') && ownName != "." && ownName != "..") value |= AttrHidden;
    // Only a real denial counts: a dangling link is not read-only, merely pointing nowhere.
    if (::access(name.constData(), W_OK) != 0 && (errno == EACCES || errno == EROFS))
        value |= AttrReadOnly;
    return value;
}

QByteArray cleanNativePath(const QByteArray& path) {
    // Latin-1 gives each byte a character of its own and '/' stands only for '/', so the text
    // rule cleans the bytes unchanged.
    return cleanPath(QString::fromLatin1(path)).toLatin1();
}

namespace {

// One copy as the copying thread sees it: plain bytes and numbers, no Qt objects shared.
struct CopyJob {
    QByteArray source;
    QByteArray part;
    QByteArray destination;
    bool syncToDisk = false;
    std::function<void()> afterChunk;
    std::atomic<bool> cancel{false};
    // The caller's own stop, when it has one.
    const std::atomic<bool>* externalCancel = nullptr;
    bool cancelled() const { return cancel || (externalCancel && *externalCancel); }
    // Only a part file that this copy made is ever removed.
    bool partCreated = false;
    bool keepModificationTime = false;
};

// What went wrong on the copying thread: the system's error number, or a text of our own.
// Error numbers become texts on the caller's thread.
struct CopyJobFailure {
    CopyFailure::Side side;
    int errorNumber = 0;
    QString text;
};

// Small enough that a stop is noticed soon even on a medium that delivers a megabyte a second.
constexpr qsizetype kCopyChunkBytes = 256 * 1024;

class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    // The result of close(): some file systems report a failed write only here.
    int close() {
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 ? 0 : ::close(fd);
    }

  private:
    int m_fd;
};

std::optional<CopyJobFailure> copyBytes(CopyJob& job) {
    using Side = CopyFailure::Side;
    const auto systemFailure = [](Side side) { return CopyJobFailure{side, errno, {}}; };

    // Non-blocking so that a pipe in the source's place is refused instead of waited for.
    Descriptor in(::open(job.source.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (in.get() < 0) return systemFailure(Side::Source);
    struct stat source {};
    if (::fstat(in.get(), &source) != 0) return systemFailure(Side::Source);
    if (!S_ISREG(source.st_mode))
        return CopyJobFailure{Side::Source, 0, QStringLiteral("it is not a regular file")};
    // The size when the copy begins is the size the copy must reach: a file that ends sooner
    // was cut short by its medium, one that goes on changed meanwhile.
    const qint64 expected = source.st_size;

    Descriptor out(
        ::open(job.part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
    if (out.get() < 0) return systemFailure(Side::Destination);
    job.partCreated = true;

    std::vector<char> buffer(kCopyChunkBytes);
    qint64 copied = 0;
    for (;;) {
        if (job.cancelled()) return CopyJobFailure{Side::Stopped, 0, QStringLiteral("stopped")};
        const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return systemFailure(Side::Source);
        if (got == 0) break;
        if (!writeAllBytes(out.get(), buffer.data(), static_cast<std::size_t>(got)))
            return systemFailure(Side::Destination);
        copied += got;
        if (job.afterChunk) job.afterChunk();
    }
    if (copied < expected)
        return CopyJobFailure{
            Side::Source, 0,
            QStringLiteral("it ended after %1 of %2 bytes").arg(copied).arg(expected)};
    if (copied > expected)
        return CopyJobFailure{Side::Source, 0, QStringLiteral("it changed while it was copied")};

    struct stat copy {};
    if (::fstat(out.get(), &copy) != 0) return systemFailure(Side::Destination);
    if (copy.st_size != expected)
        return CopyJobFailure{
            Side::Destination, 0,
            QStringLiteral("the copy holds %1 of %2 bytes").arg(copy.st_size).arg(expected)};
    // Some file systems cannot sync; what they hold is as safe as they make it.
    if (job.keepModificationTime) {
        const timespec times[2] = {{0, UTIME_OMIT}, source.st_mtim};
        if (::futimens(out.get(), times) != 0) return systemFailure(Side::Destination);
    }
    if (job.syncToDisk && ::fsync(out.get()) != 0 && errno != EINVAL)
        return systemFailure(Side::Destination);
    if (out.close() != 0) return systemFailure(Side::Destination);
    if (job.cancelled()) return CopyJobFailure{Side::Stopped, 0, QStringLiteral("stopped")};
    if (::rename(job.part.constData(), job.destination.constData()) != 0)
        return systemFailure(Side::Destination);
    return std::nullopt;
}

std::optional<CopyJobFailure> copyAndTidy(CopyJob& job) {
    auto failure = copyBytes(job);
    if (failure && job.partCreated) ::unlink(job.part.constData());
    return failure;
}

}  // namespace

bool writeAllBytes(int descriptor, const char* data, std::size_t size) {
    for (std::size_t written = 0; written < size;) {
        const ssize_t n = ::write(descriptor, data + written, size - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // A write that takes nothing and names no error: the disk is full.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

void ignoreFileSizeSignal() {
#ifdef SIGXFSZ
    // Without this, a write past the file-size limit ends the program (and, inherited, the
    // converter) instead of failing with EFBIG, which the caller can name.
    static const bool ignored = [] {
        struct sigaction action {};
        action.sa_handler = SIG_IGN;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGXFSZ, &action, nullptr) == 0;
    }();
    (void)ignored;
#endif
}

std::optional<CopyFailure> copyWholeFile(const QString& source, const QString& destination,
                                         const CopyOptions& options) {
    ignoreFileSizeSignal();
    if (source.isEmpty()) return CopyFailure{CopyFailure::Side::Source, QStringLiteral("no file")};
    if (destination.isEmpty())
        return CopyFailure{CopyFailure::Side::Destination, QStringLiteral("no file")};

    const QString part = folderPart(destination) + QString::fromLatin1(partFileNameIn({}));
    if (options.partFileChosen) options.partFileChosen(part);

    auto job = std::make_shared<CopyJob>();
    job->source = encoded(source);
    job->part = encoded(part);
    job->destination = encoded(destination);
    job->syncToDisk = options.syncToDisk;
    job->afterChunk = options.afterChunk;

    std::optional<CopyJobFailure> failure;
    std::future<std::optional<CopyJobFailure>> running;
    try {
        running = std::async(std::launch::async, [job] { return copyAndTidy(*job); });
    } catch (const std::system_error&) {
        // No thread to be had: the copy still has to happen, on this thread.
    }
    if (running.valid()) {
        while (running.wait_for(std::chrono::milliseconds(kCopyEventIntervalMs)) !=
               std::future_status::ready) {
            if (options.letEventsRun)
                options.letEventsRun();
            else
                letPendingEventsRun();
            if (options.stopRequested && options.stopRequested()) job->cancel = true;
        }
        failure = running.get();
    } else {
        failure = copyAndTidy(*job);
    }
    if (options.partFileChosen) options.partFileChosen(QString());

    if (!failure) return std::nullopt;
    return CopyFailure{failure->side, failure->errorNumber != 0
                                          ? systemErrorText(failure->errorNumber)
                                          : failure->text};
}

namespace {
const char kPartFilePrefix[] = ".pelomar-";
const char kPartFileSuffix[] = ".part";
constexpr qsizetype kPartFileDigits = 16;
}  // namespace

QByteArray partFileNameIn(const QByteArray& folder) {
    // Short and hidden, so that it fits beside any name and says who left it.
    return folder + kPartFilePrefix +
           QByteArray::number(QRandomGenerator::global()->generate64(), 16)
               .rightJustified(kPartFileDigits, '0') +
           kPartFileSuffix;
}

bool isPartFileName(const QByteArray& name) {
    const qsizetype prefix = qsizetype(sizeof kPartFilePrefix) - 1;
    const qsizetype suffix = qsizetype(sizeof kPartFileSuffix) - 1;
    if (name.size() != prefix + kPartFileDigits + suffix) return false;
    if (!name.startsWith(kPartFilePrefix) || !name.endsWith(kPartFileSuffix)) return false;
    for (const char c : name.mid(prefix, kPartFileDigits))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::optional<CopyFailure> copyFileHere(const QByteArray& source, const QByteArray& destination,
                                        const DirectCopyOptions& options) {
    ignoreFileSizeSignal();
    if (source.isEmpty()) return CopyFailure{CopyFailure::Side::Source, QStringLiteral("no file")};
    if (destination.isEmpty())
        return CopyFailure{CopyFailure::Side::Destination, QStringLiteral("no file")};
    const qsizetype slash = destination.lastIndexOf('/');
    CopyJob job;
    job.source = source;
    job.part = partFileNameIn(slash < 0 ? QByteArray() : destination.left(slash + 1));
    job.destination = destination;
    job.syncToDisk = options.syncToDisk;
    job.afterChunk = options.afterChunk;
    job.externalCancel = options.cancel;
    job.keepModificationTime = options.keepModificationTime;
    if (options.partFileChosen) options.partFileChosen(job.part);
    const auto failure = copyAndTidy(job);
    if (options.partFileChosen) options.partFileChosen(QByteArray());
    if (!failure) return std::nullopt;
    return CopyFailure{failure->side, failure->errorNumber != 0
                                          ? systemErrorText(failure->errorNumber)
                                          : failure->text};
}

bool copyFileChecked(const QString& source, const QString& destination, QString* error,
                     const CopyOptions& options) {
    const auto fail = [&](const QString& reason) {
        if (error) *error = reason;
        return false;
    };
    const auto spaceTrimmed = [](const QString& text) {
        qsizetype begin = 0;
        qsizetype end = text.size();
        while (begin < end && text.at(begin) == QLatin1Char(' ')) ++begin;
        while (end > begin && text.at(end - 1) == QLatin1Char(' ')) --end;
        return text.mid(begin, end - begin);
    };
    if (spaceTrimmed(source).isEmpty()) return fail(QStringLiteral("no source file"));
    if (spaceTrimmed(destination).isEmpty()) return fail(QStringLiteral("no destination"));

    const QString cleanSource = cleanPath(source);
    const QString cleanDestination = cleanPath(destination);
    if (!fileIsAccessible(cleanSource)) return fail(QStringLiteral("source file cannot be read"));
    if (!folderExists(folderPart(cleanDestination)))
        return fail(QStringLiteral("destination folder missing"));
    if (auto failure = copyWholeFile(cleanSource, cleanDestination, options))
        return fail(failure->reason);
    return true;
}

void copyFileQuiet(const QString& source, const QString& destination) {
    copyWholeFile(source, destination);
}

void deleteFileQuiet(const QString& path) {
    if (path.isEmpty()) return;
    if (::unlink(encoded(path).constData()) == 0) return;
    forceDeleteFile(path);
}

bool forceDeleteFile(const QString& path, QString* error) {
    const auto fail = [&](const QString& reason) {
        if (error) *error = QStringLiteral("Cannot delete \"%1\": %2").arg(path, reason);
        return false;
    };
    if (path.isEmpty()) return fail(QStringLiteral("File not found"));

    const QByteArray name = encoded(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0) return fail(systemErrorText(errno));
    if (S_ISDIR(info.st_mode)) return fail(QStringLiteral("It is a folder, not a file"));
    // Unlinking ignores the file's own mode here, but not on every platform; and chmod would
    // follow a link to its target, which is not ours to change.
    const bool madeWritable = !S_ISLNK(info.st_mode) && !(info.st_mode & S_IWUSR) &&
                              ::chmod(name.constData(), (info.st_mode & 07777) | S_IWUSR) == 0;
    if (::unlink(name.constData()) != 0) {
        const int unlinkError = errno;
        // A file that stays must stay as protected as it was.
        if (madeWritable) ::chmod(name.constData(), info.st_mode & 07777);
        return fail(systemErrorText(unlinkError));
    }
    return true;
}

bool writeBytesIfMissing(const QByteArray& bytes, const QString& path, QString* error) {
    if (pathExists(path)) return true;

    const auto fail = [&](const QString& reason) {
        if (error) *error = QStringLiteral("Cannot write \"%1\": %2").arg(path, reason);
        return false;
    };
    QFile file(path);
    // NewOnly refuses anything that appeared meanwhile, a dangling link included, so the
    // bytes never land at a place that someone else prepared.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return fail(file.errorString());
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    const QString reason = file.errorString();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        // A short file would pass for a complete one at the next call, so it goes.
        file.remove();
        return fail(reason);
    }
    return true;
}

}  // namespace pelomar
