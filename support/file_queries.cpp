#include "support/file_queries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

namespace pelomar {

namespace {

// The last name of a path, ignoring trailing separators ("a/b/" gives "b").
QByteArray lastName(const QByteArray& path) {
    qsizetype end = path.size();
    while (end > 0 && path.at(end - 1) == '/') --end;
    if (end == 0) return QByteArray();
    const qsizetype start = path.lastIndexOf('/', end - 1) + 1;
    return path.mid(start, end - start);
}

}  // namespace

bool pathExists(const QString& path) {
    if (path.isEmpty()) return false;
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

bool folderExists(const QString& path) {
    return nativeFolderExists(QFile::encodeName(path));
}

bool nativeFolderExists(const QByteArray& path) {
    if (path.isEmpty()) return false;
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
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

}  // namespace pelomar
