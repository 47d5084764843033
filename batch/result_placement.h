// Where each result of a run goes, and how it gets there. Names are paths as the file system
// knows them (bytes, not text): a file name that is not valid UTF-8 keeps its bytes in its
// result's name.
//
// The file system decides collisions, not the texts of paths: two paths to one folder (a link)
// or a disk that ignores case lead to one file, and only its device and inode tell. A result
// takes its name with a rename that never replaces; when the name is taken, what holds it
// decides: a listed source or another source's result of this run makes the result take the
// next number (" (2)", " (3)"); a file from an earlier run is replaced, left alone or numbered
// past, as the run's choice for existing files says.
//
// Everything here calls the file system directly and may block on it: the run calls it from
// its file worker, never from the window's thread.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <QByteArray>
#include <QString>
#include <atomic>
#include <compare>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "batch/output_options.h"

namespace pelomar {

// One file, whatever path leads to it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

// The file that path leads to (through links); empty when there is none.
std::optional<FileIdentity> identityOf(const QByteArray& path);

// --- Names: bytes in, bytes out; nothing here touches the file system. ---

// Up to and including the last '/'; empty when there is none.
QByteArray folderOf(const QByteArray& path);
// The file name's part before its last '.', unless that dot is its first character.
QByteArray baseNameOf(const QByteArray& path);
// destination with " (n)" before its ".png": "a.png" and 3 give "a (3).png".
QByteArray numberedName(const QByteArray& destination, int n);

// Where the result of source goes in outputFolder when folder trees are kept: below the tree
// root's own name and the source's folders below that root, as "cp -r" places them. A source
// without a tree root, or one that is not under it, lands in outputFolder itself; so does one
// whose path would climb out of it ("." or ".." as a folder's name).
QByteArray keptTreeDestination(const QByteArray& outputFolder, const QByteArray& treeRoot,
                               const QByteArray& source);

// --- The file system. ---

// Makes the folders of folder that are missing below base, which must already be there (when
// it is not, nothing is made: the caller names the missing output folder). The reason,
// naming the folder, when one cannot be made.
std::optional<QString> makeFoldersBelow(const QByteArray& base, const QByteArray& folder);

// How a rename that must not replace is done. Each way falls back to the next where the file
// system refuses it.
enum class NoReplaceWay {
    // renameat2 with RENAME_NOREPLACE.
    Kernel,
    // A hard link under the new name, then the old name removed (file systems without the
    // flag).
    HardLink,
    // The new name made as an empty file of our own, then renamed over (file systems that
    // have neither, such as vfat on old kernels).
    Placeholder,
};

// Renames from to to unless something already has that name. 0 on success, else the error
// number (EEXIST when the name is taken).
int renameWithoutReplacing(const QByteArray& from, const QByteArray& to,
                           NoReplaceWay firstWay = NoReplaceWay::Kernel);

struct StageOptions {
    // Set from another thread: a copy in progress ends and leaves nothing behind.
    const std::atomic<bool>* cancel = nullptr;
    // Told every part file before it is written (onDisk true) and once it is gone (false), so
    // that a closing program can remove it. A staged result stays noted until it is placed.
    std::function<void(const QByteArray& file, bool onDisk)> partFile;
    // Called after every chunk of a copy across file systems.
    std::function<void()> afterCopyChunk;
    // Given to the result before it moves, through its open descriptor, and kept by a copy.
    std::optional<timespec> modificationTime;
};

// The results of one run.
class ResultPlacement {
  public:
    explicit ResultPlacement(ExistingPng existing = ExistingPng::Replace) : m_existing(existing) {}

    // A listed source: no result ever takes its name.
    void protectSource(const FileIdentity& source) { m_sources.insert(source); }

    // Puts the finished result into a hidden part file in the destination's folder: a rename
    // on one file system, else a copy that reaches the disk. Its final name is given by
    // place(). The reason when that cannot be done.
    std::optional<QString> stage(const QByteArray& result, const QByteArray& destination,
                                 QByteArray* staged, const StageOptions& options = {});

    // Gives the staged result its name: destination, or the first free numbered name after
    // it. The reason when it cannot; then the staged file is left for the caller to remove.
    // A result skipped for a file from an earlier run is removed here and counts as placed,
    // at that file's name.
    std::optional<QString> place(const QByteArray& staged, const QByteArray& source,
                                 const QByteArray& destination, QByteArray* placedAt = nullptr,
                                 NoReplaceWay way = NoReplaceWay::Kernel);

    // The files this run wrote so far.
    std::size_t writtenCount() const { return m_written.size(); }

  private:
    ExistingPng m_existing;
    std::set<FileIdentity> m_sources;
    // Each result this run wrote, and the source it came from.
    std::map<FileIdentity, std::optional<FileIdentity>> m_written;
};

}  // namespace pelomar
