#include "batch/result_placement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QList>
#include <cerrno>
#include <cstdio>

#include "filelist/file_entry.h"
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

// Through the open file, so the time lands on the very file that was checked; the result lies
// in the run's private folder, where nobody else can swap it.
std::optional<QString> setModificationTime(const QByteArray& file, const timespec& time) {
    const int fd = ::open(file.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return systemReason(errno);
    const timespec times[2] = {{0, UTIME_OMIT}, time};
    const int error = ::futimens(fd, times) == 0 ? 0 : errno;
    ::close(fd);
    if (error != 0) return systemReason(error);
    return std::nullopt;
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

QByteArray keptTreeDestination(const QByteArray& outputFolder, const QByteArray& treeRoot,
                               const QByteArray& source) {
    const QByteArray fileName = baseNameOf(source) + ".png";
    const QByteArray flat = outputFolder + '/' + fileName;
    if (treeRoot.isEmpty()) return flat;
    QByteArray root = cleanNativePath(treeRoot);
    while (root.size() > 1 && root.endsWith('/')) root.chop(1);
    const QByteArray rootWithSeparator = root.endsWith('/') ? root : root + '/';
    const QByteArray path = cleanNativePath(source);
    if (!path.startsWith(rootWithSeparator)) return flat;

    // The root's own name first ("/" has none), then each folder below it.
    QList<QByteArray> folders{root.mid(root.lastIndexOf('/') + 1)};
    const QList<QByteArray> below = path.mid(rootWithSeparator.size()).split('/');
    folders.append(below.mid(0, below.size() - 1));
    QByteArray destination = outputFolder;
    for (const QByteArray& folder : folders) {
        if (folder.isEmpty()) continue;
        if (folder == "." || folder == "..") return flat;
        destination += '/' + folder;
    }
    return destination + '/' + fileName;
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

std::optional<QString> makeFoldersBelow(const QByteArray& base, const QByteArray& folder) {
    QByteArray made = cleanNativePath(base);
    while (made.size() > 1 && made.endsWith('/')) made.chop(1);
    const QByteArray target = cleanNativePath(folder);
    if (!isFolder(made) || !target.startsWith(made == "/" ? made : made + '/')) return std::nullopt;
    const auto cannotMake = [](const QByteArray& path, const QString& why) {
        return QStringLiteral("cannot make the folder %1: %2").arg(shownTextOf(path), why);
    };
    for (const QByteArray& name : target.mid(made.size()).split('/')) {
        if (name.isEmpty()) continue;
        made += (made.endsWith('/') ? "" : "/") + name;
        if (::mkdir(made.constData(), 0777) == 0) continue;
        const int error = errno;
        if (error != EEXIST) return cannotMake(made, systemReason(error));
        // A file, or a link that leads to no folder, holds the name.
        if (!isFolder(made)) return cannotMake(made, QStringLiteral("a file is in the way"));
    }
    return std::nullopt;
}

std::optional<QString> ResultPlacement::stage(const QByteArray& result,
                                              const QByteArray& destination, QByteArray* staged,
                                              const StageOptions& options) {
    const QByteArray folder = folderOf(destination);
    if (destination.isEmpty() || !isFolder(folder)) return QStringLiteral("output folder missing");
    ::chmod(result.constData(), newFileMode());
    if (options.modificationTime) {
        if (const auto why = setModificationTime(result, *options.modificationTime))
            return QStringLiteral("the file date cannot be set: ") + *why;
    }
    const QString cannotWrite = QStringLiteral("destination cannot be written: ");
    const auto note = [&](const QByteArray& file, bool onDisk) {
        if (options.partFile && !file.isEmpty()) options.partFile(file, onDisk);
    };
    for (int attempt = 0; attempt < 10; ++attempt) {
        const QByteArray part = partFileNameIn(folder);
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
        copy.keepModificationTime = options.modificationTime.has_value();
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
        // A file from an earlier run goes as the run's choice says; this source's own result
        // of this run is replaced.
        if (written == m_written.end() && m_existing == ExistingPng::Number) {
            ++n;
            continue;
        }
        if (written == m_written.end() && m_existing == ExistingPng::Skip) {
            // The file stands for this source's result: another source of this run that
            // comes to its name takes the next number, as it would after a replacement.
            ::unlink(staged.constData());
            m_written[*there] = from;
            if (placedAt) *placedAt = target;
            return std::nullopt;
        }
        if (isReadOnly(target)) return QStringLiteral("destination is read-only");
        if (::rename(staged.constData(), target.constData()) != 0)
            return cannotWrite + systemReason(errno);
        return placed(target);
    }
    return cannotWrite + systemReason(EEXIST);
}

}  // namespace pelomar
