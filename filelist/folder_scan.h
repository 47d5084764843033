// The folder scan (module AddFolder): a folder tree becomes a breadth-first folder list, and the
// files of each listed folder that match a pattern become file list entries.
//
// Folder list entries end with the separator. Listing order is the file system's own; nothing
// is sorted. A scan visits every directory once, however many links lead to it, so link cycles
// end.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace pelomar {

class MessageBoxes;

inline constexpr char kFolderScanSource[] =
    "in DorvikTitle2021/08/31.AddFolder.GetSubDirectories2016 ";

// Appends to the list every readable sub-folder below its entries, level by level (with
// recursive false: the first level only). Listed entries that turn out unreadable or missing
// are removed. Unexpected failures are reported through the boxes and the scan goes on.
void GetSubDirectories2016(QStringList& folders, bool recursive, MessageBoxes& boxes);

// Names (without folder) of the files directly in the folder that match the pattern and can be
// opened for reading. Never lists folders. A folder that cannot be listed gives no names.
QStringList ListFolderFiles(const QString& folder, const QString& pattern);

// True when the name holds a control character (below 32, or 127 to 159) or a "?".
bool HasBadCharacters(const QString& name);

// Windows-style wildcard match of a whole name: "*" any run, "?" one character, letter case
// ignored; "*.*" matches every name, with or without a dot.
bool matchesWildcard(const QString& name, const QString& pattern);

// The found-file rule for one listed name of a folder (given without trailing separator):
// the cleaned path when the file is taken, empty when it is skipped ("~" names, files that
// cannot be opened, plain dot-files).
std::optional<QString> acceptFoundFile(const QString& folder, const QString& name);

// The taken files of one folder list entry (which ends with the separator), in listing order.
QStringList acceptedFilesOfFolderEntry(const QString& entry, const QString& pattern);

// The whole scan of one folder as the folder drop and the add-folder command run it: the taken
// files of the folder itself, then those of its sub-folders, breadth-first.
QStringList scanFolderTree(const QString& folder, const QString& pattern, MessageBoxes& boxes);

}  // namespace pelomar
