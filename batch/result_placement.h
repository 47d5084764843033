// Where each result of a run goes, and how it gets there. Names are paths as the file system
// knows them (bytes, not text): a file name that is not valid UTF-8 keeps its bytes in its
// result's name.
//
// The placement shared with the converter decides: below the folder the results go into no
// link is followed, a result gets its name only once it is on disk, and when the name is taken
// what holds it decides (a listed source or another source's result makes the result take the
// next number, " (2)"; a file from an earlier run is replaced, left alone or numbered past, as
// the run's choice for existing files says). This side adds the window's own steps: moving the
// converter's result out of the run's private folder, and the messages in the window's terms.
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
#include <memory>
#include <optional>

#include "batch/output_options.h"
#include "placement/folder_walk.h"
#include "placement/result_placement.h"

namespace pelomar {

// One file, whatever path leads to it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

// The file that path leads to (through links); empty when there is none.
std::optional<FileIdentity> identityOf(const QByteArray& path);

// The user's words for why a folder for results cannot be had, with the folder's name and the
// system's own text as they are.
QString folderProblemReason(const placement::FolderProblem& problem);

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

struct StageOptions {
    // The folder that the user chose, when the destination lies in a kept tree below it: the
    // folders between are made as needed, and a link among them is refused. Empty: the
    // destination's own folder must be there.
    QByteArray treeBase;
    // Set from another thread: a copy in progress ends and leaves nothing behind.
    const std::atomic<bool>* cancel = nullptr;
    // Told every part file before it is written (onDisk true) and once it is gone (false), so
    // that a closing program can remove it. A staged result stays noted until it is placed.
    std::function<void(const QByteArray& file, bool onDisk)> partFile;
    // Called after every chunk of a copy across file systems.
    std::function<void()> afterCopyChunk;
    // Given to the result before it moves, through its open descriptor.
    std::optional<timespec> modificationTime;
    // How it is given: 0, or the error. Null: futimens.
    std::function<int(int fd, const timespec& time)> setFileTime;
};

// What staging a result gave.
struct Staged {
    // The part file beside the destination, waiting for its name; empty after a failure.
    QByteArray file;
    // Why not, when the result could not be staged.
    std::optional<QString> failure;
    // The modification time could not be given: the reason (the result is staged anyway).
    std::optional<QString> dateNotKept;
};

// The results of one run.
class ResultPlacement {
  public:
    explicit ResultPlacement(ExistingPng existing = ExistingPng::Replace);
    ~ResultPlacement();

    // A listed source: no result ever takes its name.
    void protectSource(const FileIdentity& source);

    // Puts the finished result into a hidden part file in the destination's folder: a rename
    // on one file system, else a copy. Its final name is given by place().
    Staged stage(const QByteArray& result, const QByteArray& destination,
                 const StageOptions& options = {});

    // Gives the staged result its name: destination, or the first free numbered name after
    // it, once it is on disk. whole: the source's data was whole. The reason when it cannot;
    // the staged file is then gone. A result skipped for this source's earlier result (or a
    // file from elsewhere) is removed here and counts as placed, at that file's name.
    std::optional<QString> place(const QByteArray& staged, const QByteArray& source,
                                 const QByteArray& destination, QByteArray* placedAt = nullptr,
                                 bool whole = true);

    // Whether destination (or a numbered name after it) already holds this source's result,
    // whole and made from the source as it is now, so that with the choice to skip such files
    // the source need not be converted at all. treeBase as in StageOptions.
    bool alreadyDone(const QByteArray& source, const QByteArray& destination,
                     const QByteArray& treeBase);

    // Every name given so far, and every folder made, on disk. The reason when not.
    std::optional<QString> syncWritten();

    // The files this run wrote so far.
    std::size_t writtenCount() const { return m_written; }

  private:
    // The folder destination lies in, and the walk that opened it (when walk is given).
    const placement::Folder* folderFor(const QByteArray& destination, const QByteArray& treeBase,
                                       QString* why, bool make = true,
                                       placement::FolderWalk** walk = nullptr);
    placement::FolderWalk* walkOf(const QByteArray& base);

    placement::ResultPlacement m_shared;
    std::map<QByteArray, std::unique_ptr<placement::FolderWalk>> m_walks;
    // Each staged file's folder and the walk that opened it.
    std::map<QByteArray, std::pair<const placement::Folder*, placement::FolderWalk*>> m_staged;
    std::size_t m_written = 0;
};

}  // namespace pelomar
