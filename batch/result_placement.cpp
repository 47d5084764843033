#include "batch/result_placement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "support/path_routines.h"

namespace pelomar {

namespace {

// Path bytes as Latin-1 text: one character per byte, so the text rules of the path routines
// work on any name and give its bytes back unchanged.
QString asLatin1(const QByteArray& path) {
    return QString::fromLatin1(path);
}

// What a newly created file gets: the converter may have made its result private to us.
mode_t newFileMode() {
    static const mode_t mask = [] {
        const mode_t current = ::umask(0);
        ::umask(current);
        return current;
    }();
    return 0666 & ~mask;
}

// Errors that say the file system does not offer a way of renaming, not that this rename is
// wrong.
bool wayUnsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == EPERM || error == ENOTSUP ||
           error == EOPNOTSUPP;
}

int renameByKernel(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    return errno;
}

int renameByHardLink(const QByteArray& from, const QByteArray& to) {
    if (::link(from.constData(), to.constData()) != 0) return errno;
    // Both names lead to the result now; the old one is only a leftover if it stays.
    ::unlink(from.constData());
    return 0;
}

int renameOverPlaceholder(const QByteArray& from, const QByteArray& to) {
    const int fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return errno;
    ::close(fd);
    if (::rename(from.constData(), to.constData()) == 0) return 0;
    const int error = errno;
    ::unlink(to.constData());
    return error;
}

bool isReadOnly(const QByteArray& path) {
    struct stat info {};
    if (::stat(path.constData(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
    // A file without its owner's write permission counts as read-only even for a user (root)
    // who could write it.
    return !(info.st_mode & S_IWUSR) || ::access(path.constData(), W_OK) != 0;
}

bool isFolder(const QByteArray& path) {
    struct stat info {};
    return !path.isEmpty() && ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

QString systemReason(int error) {
    return qt_error_string(error);
}

}  // namespace

std::optional<FileIdentity> identityOf(const QByteArray& path) {
    struct stat info {};
    if (path.isEmpty() || ::stat(path.constData(), &info) != 0) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

QByteArray folderOf(const QByteArray& path) {
    return folderPart(asLatin1(path)).toLatin1();
}

QByteArray baseNameOf(const QByteArray& path) {
    return stripExtension(fileNamePart(asLatin1(path))).toLatin1();
}

QByteArray cleanPathOf(const QByteArray& path) {
    return cleanPath(asLatin1(path)).toLatin1();
}

QByteArray numberedName(const QByteArray& destination, int n) {
    return folderOf(destination) + baseNameOf(destination) + " (" + QByteArray::number(n) + ").png";
}

int renameWithoutReplacing(const QByteArray& from, const QByteArray& to, NoReplaceWay firstWay) {
    int error = ENOSYS;
    switch (firstWay) {
        case NoReplaceWay::Kernel:
            error = renameByKernel(from, to);
            if (!wayUnsupported(error)) return error;
            [[fallthrough]];
        case NoReplaceWay::HardLink:
            error = renameByHardLink(from, to);
            if (!wayUnsupported(error)) return error;
            [[fallthrough]];
        case NoReplaceWay::Placeholder:
            return renameOverPlaceholder(from, to);
    }
    return error;
}

QByteArray partFileIn(const QByteArray& folder) {
    return partFileNameIn(folder);
}

std::optional<QString> ResultPlacement::stage(const QByteArray& result,
                                              const QByteArray& destination, QByteArray* staged,
                                              const StageOptions& options) {
    const QByteArray folder = folderOf(destination);
    if (destination.isEmpty() || !isFolder(folder)) return QStringLiteral("output folder missing");
    ::chmod(result.constData(), newFileMode());
    const QString cannotWrite = QStringLiteral("destination cannot be written: ");
    const auto note = [&](const QByteArray& file, bool onDisk) {
        if (options.partFile && !file.isEmpty()) options.partFile(file, onDisk);
    };
    for (int attempt = 0; attempt < 10; ++attempt) {
        const QByteArray part = partFileIn(folder);
        note(part, true);
        const int error = renameWithoutReplacing(result, part);
        if (error == 0) {
            *staged = part;
            return std::nullopt;
        }
        note(part, false);
        if (error == EEXIST) continue;
        if (error != EXDEV) return cannotWrite + systemReason(error);

        // Another file system: a copy that reaches the disk before it takes the part's name.
        DirectCopyOptions copy;
        copy.syncToDisk = true;
        copy.cancel = options.cancel;
        copy.afterChunk = options.afterCopyChunk;
        QByteArray copying;
        copy.partFileChosen = [&](const QByteArray& file) {
            note(copying, false);
            copying = file;
            note(copying, true);
        };
        note(part, true);
        const auto failure = copyFileHere(result, part, copy);
        note(copying, false);
        if (failure) note(part, false);
        if (!failure) {
            ::unlink(result.constData());
            *staged = part;
            return std::nullopt;
        }
        switch (failure->side) {
            case CopyFailure::Side::Source:
                return QStringLiteral("result cannot be read: ") + failure->reason;
            case CopyFailure::Side::Destination:
                return cannotWrite + failure->reason;
            case CopyFailure::Side::Stopped:
                return QStringLiteral("stopped");
        }
    }
    return cannotWrite + systemReason(EEXIST);
}

std::optional<QString> ResultPlacement::place(const QByteArray& staged, const QByteArray& source,
                                              const QByteArray& destination, QByteArray* placedAt,
                                              NoReplaceWay way) {
    const std::optional<FileIdentity> from = identityOf(source);
    const std::optional<FileIdentity> result = identityOf(staged);
    const QString cannotWrite = QStringLiteral("destination cannot be written: ");
    const auto placed = [&](const QByteArray& target) -> std::optional<QString> {
        if (result) m_written[*result] = from;
        if (placedAt) *placedAt = target;
        return std::nullopt;
    };
    // A name that another program takes and frees again and again could keep this going.
    int vanished = 0;
    for (int n = 1; n < 100000;) {
        const QByteArray target = n == 1 ? destination : numberedName(destination, n);
        const int error = renameWithoutReplacing(staged, target, way);
        if (error == 0) return placed(target);
        if (error != EEXIST) return cannotWrite + systemReason(error);

        const std::optional<FileIdentity> there = identityOf(target);
        if (!there) {
            // Gone meanwhile, or a link that leads nowhere: the next try decides.
            if (++vanished < 3) continue;
            if (::rename(staged.constData(), target.constData()) != 0)
                return cannotWrite + systemReason(errno);
            return placed(target);
        }
        // A source named like its own result (a JPEG called holiday.png) would be replaced.
        if (from && *there == *from) return QStringLiteral("destination is the source file");
        const auto written = m_written.find(*there);
        const bool anotherResult = written != m_written.end() && written->second != from;
        if (m_sources.contains(*there) || anotherResult) {
            ++n;
            continue;
        }
        // A file from an earlier run, or this source's own result again: replaced.
        if (isReadOnly(target)) return QStringLiteral("destination is read-only");
        if (::rename(staged.constData(), target.constData()) != 0)
            return cannotWrite + systemReason(errno);
        return placed(target);
    }
    return cannotWrite + systemReason(EEXIST);
}

}  // namespace pelomar
