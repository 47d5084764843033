// Rules for paths given as the file system's own bytes: splitting off the folder and the name,
// the name without its extension, and cleaning doubled separators. Nothing here touches the
// file system, and no path is ever turned into text on the way.
#pragma once

#include <QByteArray>
#include <QString>

namespace pelomar {

struct PathStyle {
    char separator;
    // Longest path (and longest single name) that the folder scan accepts.
    int maxPath;

    static PathStyle native() { return {'/', 4096}; }
};

// The separator as text, for joining a folder and a name that are already text.
inline QString nativeSeparator() {
    return QString(QLatin1Char(PathStyle::native().separator));
}

// Up to and including the last separator; empty when there is none.
QByteArray folderPart(const QByteArray& path);
// After the last separator; the whole path when there is none.
QByteArray fileNamePart(const QByteArray& path);
// The name before its last '.', unless that dot is the first byte.
QByteArray stripExtension(const QByteArray& name);
// Collapses doubled separators in one left-to-right pass; a leading run of separators means
// the root and becomes one.
QByteArray cleanNativePath(const QByteArray& path);

}  // namespace pelomar
