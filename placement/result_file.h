// A result on its way into its folder. Where the file system offers unnamed files (O_TMPFILE),
// the result has no name at all until it is whole and on disk, so a killed process leaves
// nothing behind; elsewhere it is a hidden part file (".pelomar-<16 hex digits>.part"), locked
// while it lives, which the next run into that folder removes if its writer has gone.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "placement/unique_fd.h"

namespace pelomar::placement {

struct PendingPart;

// How a rename that must not replace is done. Each way falls back to the next where the file
// system refuses it.
enum class NoReplaceWay {
    // renameat2 with RENAME_NOREPLACE.
    Kernel,
    // A hard link under the new name, then the old name removed (file systems without the
    // flag, such as many network file systems).
    HardLink,
    // The new name made as an empty file of our own, then renamed over (file systems that
    // have neither, such as vfat on old kernels).
    Placeholder,
};

// A file's identity, with its birth time where the file system keeps one: an inode number that
// the file system hands to a new file again then no longer passes for the old one.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t bornSeconds = 0;
    std::uint32_t bornNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
    auto operator<=>(const FileStamp&) const = default;
};

// The stamp of the file open on fd, or of name in folderFd (not following a link); zero when it
// cannot be had.
FileStamp stampOf(int fd);
FileStamp stampOf(int folderFd, const std::string& name);

// Whether name has the shape of a part file's name.
bool isPartFileName(const std::string& name);
// A new part file's name: ".pelomar-" and 16 hex digits of a per-process sequence, ".part".
std::string newPartFileName();

class ResultFile {
  public:
    ResultFile() = default;
    ~ResultFile() { discard(); }
    ResultFile(const ResultFile&) = delete;
    ResultFile& operator=(const ResultFile&) = delete;

    // Creates the file in folderFd. 0 when done, else the error.
    int create(int folderFd);
    // Takes a part file that another step made in folderFd under partName (open on fd).
    int adopt(int folderFd, const std::string& partName);
    int fd() const { return m_fd.get(); }
    bool unnamed() const { return m_unnamed; }
    const std::string& partName() const { return m_partName; }

    // Starts writing what is written so far to the disk, without waiting for it.
    void startWriteBack();
    // Waits until the file's bytes are on disk. 0 when done, else the error.
    int makeDurable();
    // Gives the file name in its folder. Without replace, EEXIST when the name is taken, and the
    // file stays ready for another name; with replace a file of that name is replaced. 0 when
    // done, else the error.
    int nameAs(const std::string& name, bool replace);
    // Removes the file when it has not been named.
    void discard();
    FileStamp stamp() const { return stampOf(m_fd.get()); }

    // Test seams: pretend the file system offers no unnamed files, or only the later ways of
    // renaming without replacing.
    static void allowUnnamed(bool allowed);
    static void useFirstWay(NoReplaceWay way);

  private:
    int makePart(int folderFd);
    int linkUnnamedAs(const std::string& name);

    int m_folderFd = -1;
    UniqueFd m_fd;
    bool m_unnamed = false;
    bool m_named = false;
    std::string m_partName;
    // The part file's entry in the list that a signal handler clears up.
    PendingPart* m_pending = nullptr;
};

// Removes the part files in folderFd that this user left behind and that nobody is writing any
// more (their lock is free). Returns how many went.
int removeAbandonedParts(int folderFd);

// Renames from (in fromFolder) to to (in toFolder) only if nothing has the name to yet,
// decided by the file system so that two processes cannot both win. 0 when done, else the
// error (EEXIST: the name is taken). Folders are descriptors, or AT_FDCWD for paths.
int renameWithoutReplacing(int fromFolder, const std::string& from, int toFolder,
                           const std::string& to, NoReplaceWay firstWay = NoReplaceWay::Kernel);

// Deletes the part files of every ResultFile still open. Safe to call from a signal handler.
void removePendingPartFiles() noexcept;

}  // namespace pelomar::placement
