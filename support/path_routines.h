// Shared path and file routines: splitting, testing, cleaning, copying and deleting paths.
//
// The splitting and cleaning rules depend on the platform's path style: '/' on Linux, where a
// leading run of separators means the root and becomes one; '\' on Windows, where a leading
// pair marks a network path and is kept. Both styles are available everywhere so that both
// are tested on every machine; the functions default to the native one.
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>

namespace pelomar {

struct PathStyle {
    QChar separator;
    // true: any leading run of separators becomes exactly two (Windows network paths);
    // false: it becomes exactly one (POSIX root).
    bool keepLeadingPair;
    // Longest path (and longest single name) that the folder scan accepts.
    int maxPath;

    static PathStyle windows() { return {QLatin1Char('\\'), true, 260}; }
    static PathStyle posix() { return {QLatin1Char('/'), false, 4096}; }
    static PathStyle native() { return posix(); }
};

// The platform's separator as text, for joining a folder and a name.
inline QString nativeSeparator() {
    return QString(PathStyle::native().separator);
}

// Attribute bits as the folder scan and file filters test them.
enum FileAttribute : int {
    AttrReadOnly = 1,
    AttrHidden = 2,
    AttrSystem = 4,
    AttrDirectory = 16,
    AttrArchive = 32,
    AttrSymlink = 1024,
};

// Lets pending events of the application run; does nothing while no application object exists
// (command-line tools and most tests).
void letPendingEventsRun();

// --- Texts only: nothing here touches the file system. ---

// Up to and including the last separator; empty when there is none.
QString folderPart(const QString& path, const PathStyle& style = PathStyle::native());
// After the last separator; the whole text when there is none.
QString fileNamePart(const QString& path, const PathStyle& style = PathStyle::native());
// The name before its last '.', unless that dot is the first character.
QString stripExtension(const QString& name);
// Collapses doubled separators in one left-to-right pass; normalises the leading run.
QString cleanPath(const QString& path, const PathStyle& style = PathStyle::native());

// --- Questions: never fail, answer false. ---

// The path names an existing file or folder (a dangling link does not).
bool pathExists(const QString& path);
// The path names an existing folder; a trailing separator makes no difference.
bool folderExists(const QString& path);
// The path is a regular file (or a link to one) that can be opened for reading.
bool fileIsAccessible(const QString& path);
// Both paths name one existing file (one device and inode), also through a link.
bool isSameFile(const QString& first, const QString& second);
// 16 for a folder or 32 for anything else, +2 for a dot-name, +1 when the user cannot
// write it, +1024 for a symbolic link. Empty when the path cannot be examined.
std::optional<int> fileAttributes(const QString& path);

// The same for a path given as the file system's own bytes, which may be no valid text.
bool nativeFolderExists(const QByteArray& path);
bool nativeFileIsAccessible(const QByteArray& path);
std::optional<int> nativeFileAttributes(const QByteArray& path);
// cleanPath for bytes, in the native style.
QByteArray cleanNativePath(const QByteArray& path);

// --- Actions. ---

// How a copy keeps the window alive and how it is stopped. The bytes move on a thread of their
// own, so that a slow or stalled medium never holds up the window's thread.
struct CopyOptions {
    // Flushes the copy to the disk before it takes the destination's name.
    bool syncToDisk = false;
    // Lets pending window events run; called at least every kCopyEventIntervalMs while the copy
    // works. Null: the application's events.
    std::function<void()> letEventsRun;
    // Asked after events ran: true abandons the copy, which then leaves nothing behind.
    std::function<bool()> stopRequested;
    // Told the name of the part file before the copy begins to write it, so that a program
    // that must end at once can remove it.
    std::function<void(const QString&)> partFileChosen;
    // Called on the copying thread after every chunk. Tests slow a copy down with it to stand
    // in for a slow medium.
    std::function<void()> afterChunk;
};

constexpr int kCopyEventIntervalMs = 20;

struct CopyFailure {
    enum class Side { Source, Destination, Stopped };
    Side side;
    // The system's reason, or what was wrong with the copy.
    QString reason;
};

// A write past the process's file-size limit fails with EFBIG from now on, in this program and
// in the programs it starts, instead of ending them.
void ignoreFileSizeSignal();

// Copies the whole source to destination: the bytes go to a part file beside destination,
// which takes destination's name (replacing a file there) only when it holds as many bytes as
// the source had when the copy began. On any failure destination is left as it was and the
// part file is removed. Empty on success.
std::optional<CopyFailure> copyWholeFile(const QString& source, const QString& destination,
                                         const CopyOptions& options = {});
// The same copy on the calling thread (a file worker's), for paths as bytes. cancel, when set
// from another thread, ends the copy with nothing left behind.
struct DirectCopyOptions {
    bool syncToDisk = false;
    const std::atomic<bool>* cancel = nullptr;
    std::function<void()> afterChunk;
    // Told the part file before it is written and an empty name once it is gone or renamed.
    std::function<void(const QByteArray&)> partFileChosen;
    // The copy gets the source's modification time before it takes its name.
    bool keepModificationTime = false;
};
std::optional<CopyFailure> copyFileHere(const QByteArray& source, const QByteArray& destination,
                                        const DirectCopyOptions& options = {});
// A short hidden name, of fixed length, for a file on its way into folder (empty or ending with
// a separator).
QByteArray partFileNameIn(const QByteArray& folder);
// The name (no folder) has exactly the shape that partFileNameIn gives.
bool isPartFileName(const QByteArray& name);

// Copies when the source is accessible and the destination's folder exists, as CopyWholeFile
// does. On failure returns false and describes why.
bool copyFileChecked(const QString& source, const QString& destination, QString* error = nullptr,
                     const CopyOptions& options = {});
// Copies, replacing the destination; every failure is ignored.
void copyFileQuiet(const QString& source, const QString& destination);
// Removes the file, read-only or not; never reports.
void deleteFileQuiet(const QString& path);
// Removes the file even when it is read-only. On failure returns false and describes why.
bool forceDeleteFile(const QString& path, QString* error = nullptr);
// Writes the bytes to a new file unless something already exists at the path. On failure returns
// false and describes why.
bool writeBytesIfMissing(const QByteArray& bytes, const QString& path, QString* error = nullptr);

// Writes all size bytes to the open file, going on after interrupted and partial writes. False
// with errno set when it cannot; a write that takes nothing counts as a full disk (ENOSPC).
bool writeAllBytes(int descriptor, const char* data, std::size_t size);

}  // namespace pelomar
