// Questions about files and folders on disk. They never fail: a path that cannot be examined
// answers false (or nothing).
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace pelomar {

// Attribute bits as the folder scan and file filters test them.
enum FileAttribute : int {
    AttrReadOnly = 1,
    AttrHidden = 2,
    AttrSystem = 4,
    AttrDirectory = 16,
    AttrArchive = 32,
    AttrSymlink = 1024,
};

// The path names an existing file or folder (a dangling link does not).
bool pathExists(const QString& path);
// The path names an existing folder; a trailing separator makes no difference.
bool folderExists(const QString& path);

// The same questions for a path given as the file system's own bytes, which may be no valid
// text.
bool nativeFolderExists(const QByteArray& path);
// The path is a regular file (or a link to one) that can be opened for reading.
bool nativeFileIsAccessible(const QByteArray& path);
// 16 for a folder or 32 for anything else, +2 for a dot-name, +1 when the user cannot
// write it, +1024 for a symbolic link. Empty when the path cannot be examined.
std::optional<int> nativeFileAttributes(const QByteArray& path);

}  // namespace pelomar
