// The folders that results go into. The folder the user chose is opened as named (it may be a
// link); below it no symbolic link is ever followed: each folder of a kept tree is opened, or
// made, relative to the one above it, so a link that someone else planted in a shared output
// folder cannot send a result anywhere else.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "placement/unique_fd.h"

namespace pelomar::placement {

// One folder, open for the life of the walk that opened it.
struct Folder {
    UniqueFd fd;
    // The path as messages show it: the chosen folder as given, then the names below it.
    std::string shown;
    dev_t device = 0;
    ino_t inode = 0;
};

// The names of the folders below the chosen one, one name each; empty, ".", ".." and names
// with a '/' are refused when the folder is opened.
using FolderNames = std::vector<std::string>;

// Why a folder for results cannot be had, or its new names not saved: what it is about, the
// folder as messages show it, and the system's error where there is one. Callers that speak
// the user's language word it themselves; describe() gives the English words.
struct FolderProblem {
    enum class Kind {
        None,
        NoOutputFolder,   // no chosen folder is open
        CannotOpen,       // "OUT: no such file or directory"
        NameNotKept,      // "OUT/..: not a folder name that can be kept"
        CannotMake,       // "cannot make the folder OUT/a: permission denied"
        SymbolicLink,     // "OUT/a is a symbolic link: not followed"
        FileInTheWay,     // "cannot make the folder OUT/a: a file is in the way"
        CannotSaveNames,  // "cannot save the folder's new names to disk: i/o error"
    };
    Kind kind = Kind::None;
    std::string shown;
    int error = 0;
};
std::string describe(const FolderProblem& problem);

class FolderWalk {
  public:
    // Opens the chosen folder. problem says why not ("OUT: no such file or directory").
    bool openBase(const std::string& chosen, std::string* problem);
    bool openBase(const std::string& chosen, FolderProblem* problem);

    // The folder below the chosen one, made as needed when make is true. Null with problem set
    // when it cannot be: a symbolic link on the way is named ("OUT/photos is a symbolic link:
    // not followed"), and so is a file in the way. The folder stays open as long as the walk.
    // Safe to call from several threads.
    const Folder* folderBelow(const FolderNames& names, bool make, std::string* problem);
    const Folder* folderBelow(const FolderNames& names, bool make, FolderProblem* problem);
    const Folder* base() const { return m_base.get(); }

    // A result was named in folder: it is synced by syncWritten().
    void noteWritten(const Folder& folder);
    // Makes every name given in the noted folders, and every folder made, reach the disk.
    // Empty when done, else the first failure.
    std::string syncWritten();
    FolderProblem syncWrittenFolders();

  private:
    const Folder* openStep(const Folder& parent, const std::string& name, const std::string& key,
                           bool make, FolderProblem* problem);

    std::mutex m_mutex;
    std::unique_ptr<Folder> m_base;
    std::map<std::string, std::unique_ptr<Folder>> m_below;
    std::set<int> m_toSync;
};

// Each folder that results go into stays open for the run, and a kept tree can have thousands:
// the process may then open as many files as the system's hard limit allows, not only the
// usual soft limit of 1024.
void raiseOpenFileLimit();

// The text of error for messages: "no such file or directory".
std::string describeError(int error);

}  // namespace pelomar::placement
