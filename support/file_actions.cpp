#include "support/file_actions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include "support/file_queries.h"

namespace pelomar {

namespace {

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

QString systemErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// One copy as the copying code sees it: plain bytes and numbers.
struct CopyJob {
    QByteArray source;
    QByteArray part;
    QByteArray destination;
    bool syncToDisk = false;
    std::function<void()> afterChunk;
    const std::atomic<bool>* cancel = nullptr;
    bool cancelled() const { return cancel && *cancel; }
    // Only a part file that this copy made is ever removed.
    bool partCreated = false;
    bool keepModificationTime = false;
};

// What went wrong: the system's error number, or a text of our own.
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
    job.cancel = options.cancel;
    job.keepModificationTime = options.keepModificationTime;
    if (options.partFileChosen) options.partFileChosen(job.part);
    const auto failure = copyAndTidy(job);
    if (options.partFileChosen) options.partFileChosen(QByteArray());
    if (!failure) return std::nullopt;
    return CopyFailure{failure->side, failure->errorNumber != 0
                                          ? systemErrorText(failure->errorNumber)
                                          : failure->text};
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
