// Actions on files: the whole-or-nothing copy and the part files it writes, writing a new file,
// and removing files.
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>

namespace pelomar {

struct CopyFailure {
    enum class Side { Source, Destination, Stopped };
    Side side;
    // The system's reason, or what was wrong with the copy.
    QString reason;
};

struct DirectCopyOptions {
    // Flushes the copy to the disk before it takes the destination's name.
    bool syncToDisk = false;
    // Set from another thread: the copy ends at its next chunk with nothing left behind.
    const std::atomic<bool>* cancel = nullptr;
    // Called after every chunk. Tests slow a copy down with it to stand in for a slow medium.
    std::function<void()> afterChunk;
    // Told the part file before it is written and an empty name once it is gone or renamed.
    std::function<void(const QByteArray&)> partFileChosen;
    // The copy gets the source's modification time before it takes its name.
    bool keepModificationTime = false;
};

// Copies the whole source to destination on the calling thread (a file worker's): the bytes go
// to a part file beside destination, which takes destination's name (replacing a file there)
// only when it holds as many bytes as the source had when the copy began. On any failure
// destination is left as it was and the part file is removed. Empty on success.
std::optional<CopyFailure> copyFileHere(const QByteArray& source, const QByteArray& destination,
                                        const DirectCopyOptions& options = {});
// A short hidden name, of fixed length, for a file on its way into folder (empty or ending with
// a separator).
QByteArray partFileNameIn(const QByteArray& folder);
// The name (no folder) has exactly the shape that partFileNameIn gives.
bool isPartFileName(const QByteArray& name);

// A write past the process's file-size limit fails with EFBIG from now on, in this program and
// in the programs it starts, instead of ending them.
void ignoreFileSizeSignal();

// Writes all size bytes to the open file, going on after interrupted and partial writes. False
// with errno set when it cannot; a write that takes nothing counts as a full disk (ENOSPC).
bool writeAllBytes(int descriptor, const char* data, std::size_t size);
// Writes the bytes to a new file unless something already exists at the path. On failure returns
// false and describes why.
bool writeBytesIfMissing(const QByteArray& bytes, const QString& path, QString* error = nullptr);

// Removes the file, read-only or not; never reports.
void deleteFileQuiet(const QString& path);
// Removes the file even when it is read-only. On failure returns false and describes why.
bool forceDeleteFile(const QString& path, QString* error = nullptr);

}  // namespace pelomar
