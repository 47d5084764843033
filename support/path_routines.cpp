#include "support/path_routines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace pelomar {

namespace {

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

QString systemErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The last name of a path, ignoring trailing separators ("a/b/" gives "b").
QString lastName(const QString& path) {
    const QChar sep = PathStyle::native().separator;
    qsizetype end = path.size();
    while (end > 0 && path.at(end - 1) == sep) --end;
    if (end == 0) return QString();
    const qsizetype start = path.lastIndexOf(sep, end - 1) + 1;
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

QString GetFolderPart(const QString& path, const PathStyle& style) {
    const qsizetype last = path.lastIndexOf(style.separator);
    return last < 0 ? QString() : path.left(last + 1);
}

QString GetFileNamePart(const QString& path, const PathStyle& style) {
    return path.mid(path.lastIndexOf(style.separator) + 1);
}

QString StripExtension(const QString& name) {
    // A dot in first place starts a name such as ".jpg"; it is not an extension.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 1 ? name.left(dot) : name;
}

QString CleanPath(const QString& path, const PathStyle& style) {
    const QChar sep = style.separator;
    if (path.isEmpty() || path.front() != sep) return collapsePairs(path, sep);

    qsizetype rest = 0;
    while (rest < path.size() && path.at(rest) == sep) ++rest;
    const QString lead = style.keepLeadingPair ? QString(2, sep) : QString(sep);
    return lead + collapsePairs(QStringView(path).mid(rest), sep);
}

bool PathExists(const QString& path) {
    if (path.isEmpty()) return false;
    struct stat info {};
    return ::stat(encoded(path).constData(), &info) == 0;
}

bool FolderExists(const QString& path) {
    if (path.isEmpty()) return false;
    struct stat info {};
    return ::stat(encoded(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FileIsAccessible(const QString& path) {
    if (path.isEmpty()) return false;
    const QByteArray name = encoded(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::optional<int> FileAttributes(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    const QByteArray name = encoded(path);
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

    const QString ownName = lastName(path);
    if (ownName.startsWith(QLatin1Char('.')) && ownName != QLatin1String(".") &&
        ownName != QLatin1String(".."))
        value |= AttrHidden;
    // Only a real denial counts: a dangling link is not read-only, merely pointing nowhere.
    if (::access(name.constData(), W_OK) != 0 && (errno == EACCES || errno == EROFS))
        value |= AttrReadOnly;
    return value;
}

void CopyFileChecked(const QString& source, const QString& destination) {
    const auto spaceTrimmed = [](const QString& text) {
        qsizetype begin = 0;
        qsizetype end = text.size();
        while (begin < end && text.at(begin) == QLatin1Char(' ')) ++begin;
        while (end > begin && text.at(end - 1) == QLatin1Char(' ')) --end;
        return text.mid(begin, end - begin);
    };
    if (spaceTrimmed(source).isEmpty() || spaceTrimmed(destination).isEmpty()) return;

    const QString cleanSource = CleanPath(source);
    const QString cleanDestination = CleanPath(destination);
    if (!FileIsAccessible(cleanSource)) return;
    if (!FolderExists(GetFolderPart(cleanDestination))) return;
    CopyFileQuiet(cleanSource, cleanDestination);
}

void CopyFileQuiet(const QString& source, const QString& destination) {
    std::error_code ignored;
    std::filesystem::copy_file(std::filesystem::path(encoded(source).toStdString()),
                               std::filesystem::path(encoded(destination).toStdString()),
                               std::filesystem::copy_options::overwrite_existing, ignored);
}

void DeleteFileQuiet(const QString& path) {
    letPendingEventsRun();
    if (path.isEmpty()) return;
    if (::unlink(encoded(path).constData()) == 0) return;
    ForceDeleteFile(path);
}

bool ForceDeleteFile(const QString& path, QString* error) {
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

bool WriteBytesIfMissing(const QByteArray& bytes, const QString& path, QString* error) {
    letPendingEventsRun();
    if (PathExists(path)) return true;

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
