#include "support/path_rules.h"

namespace pelomar {

namespace {

constexpr char kSeparator = '/';

// Collapses each "ss" into "s", scanning left to right without overlap, in one pass.
QByteArray collapsePairs(QByteArrayView bytes) {
    QByteArray result;
    result.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        result.append(bytes[i]);
        if (bytes[i] == kSeparator && i + 1 < bytes.size() && bytes[i + 1] == kSeparator) ++i;
    }
    return result;
}

}  // namespace

QByteArray folderPart(const QByteArray& path) {
    const qsizetype last = path.lastIndexOf(kSeparator);
    return last < 0 ? QByteArray() : path.left(last + 1);
}

QByteArray fileNamePart(const QByteArray& path) {
    return path.mid(path.lastIndexOf(kSeparator) + 1);
}

QByteArray stripExtension(const QByteArray& name) {
    // A dot in first place starts a name such as ".jpg"; it is not an extension.
    const qsizetype dot = name.lastIndexOf('.');
    return dot >= 1 ? name.left(dot) : name;
}

QByteArray cleanNativePath(const QByteArray& path) {
    if (path.isEmpty() || path.front() != kSeparator) return collapsePairs(path);
    qsizetype rest = 0;
    while (rest < path.size() && path.at(rest) == kSeparator) ++rest;
    return kSeparator + collapsePairs(QByteArrayView(path).sliced(rest));
}

}  // namespace pelomar
