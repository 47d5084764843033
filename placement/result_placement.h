// Where results land, for the window's runs and the command-line converter alike: the name a
// result takes (a number " (2)", " (3)"... when the name is held by something it must not
// replace), what a file already there gets, and the step that gives a whole result its name.
//
// The file system has the last word: a result takes its name with a link or rename that never
// replaces, and when the name is taken, what holds it decides. A listed source, another
// source's result of this run, or a PNG whose record names another source make the result take
// the next number; the file the source itself is fails it; anything else is what the existing
// choice is about (replaced, left alone, or kept beside).
#pragma once

#include <sys/types.h>

#include <compare>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "placement/folder_walk.h"
#include "placement/result_file.h"
#include "placement/source_record.h"

namespace pelomar::placement {

// What happens to a file that already has a result's name and that this run did not write.
enum class Existing { Replace, Skip, Number };
std::optional<Existing> existingFromName(std::string_view name);

// A file as the file system knows it, whatever path leads to it.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    auto operator<=>(const FileId&) const = default;
};
// The file at path (following links), or nullopt when there is none.
std::optional<FileId> fileIdOf(const std::string& path);

// The file name's part before its last '.', unless that dot is its first character.
std::string baseNameOf(const std::string& fileName);
// name with " (n)" before its extension: "x.png" and 2 give "x (2).png"; 1 gives name itself.
std::string numberedName(const std::string& name, unsigned n);
// The names of the folders from root down to folder (both resolved paths, without links or
// ".."): "/p" and "/p/a/b" give {"a", "b"}; nullopt when folder is not root or below it.
std::optional<FolderNames> namesBelow(const std::string& root, const std::string& folder);

// One source of a run, as the placement knows it.
struct Source {
    FileId id;
    SourceRecord record;
};

// Why a result has no name.
enum class Failure { None, IsTheSource, ReadOnly, CannotWrite, NoFreeName };

// The name that a source's result is to have, fixed before it is converted.
struct Reservation {
    const Folder* folder = nullptr;
    // The name the result would have on its own, and the one reserved for it.
    std::string name;
    std::string reserved;
    unsigned number = 1;
    // A result of this source is there already and stands for it: no need to convert.
    bool done = false;
    // Why the source cannot have a result at all; empty when it can.
    std::string failure;
    Failure why = Failure::None;
};

struct Placed {
    enum class Kind { Placed, Skipped, Failed } kind = Kind::Failed;
    std::string name;    // the name in the folder, when placed or skipped
    std::string reason;  // why not, when failed
    Failure why = Failure::None;
    int error = 0;  // the system's error, with CannotWrite
};

struct PlacementRules {
    Existing existing = Existing::Replace;
    // A file without its owner's write permission is not replaced, even by a user who could.
    bool keepReadOnlyFiles = false;
};

class ResultPlacement {
  public:
    explicit ResultPlacement(PlacementRules rules) : m_rules(rules) {}

    // Every path the run lists, taken before the first reservation, whether or not it can be
    // read: no result ever replaces one.
    void addSource(FileId id);
    // Reserves the name for source's result in folder, in the order the sources are listed, so
    // that the numbers do not depend on which conversion ends first.
    Reservation reserve(const Source& source, const Folder& folder, const std::string& name);
    // Gives the whole result its name: the reserved one, or the next free number. The file
    // reaches the disk before it is named; walk syncs the folder later. Safe to call from
    // several threads.
    Placed place(ResultFile& result, const Reservation& reservation, const Source& source,
                 FolderWalk& walk);

  private:
    enum class Holder;
    enum class Answer;
    static Answer answerFor(Holder holder, Existing existing);
    Holder holderOf(const Folder& folder, const std::string& name, const Source& source) const;
    bool reservedByAnother(const Folder& folder, const std::string& name, FileId source) const;

    PlacementRules m_rules;
    std::set<FileId> m_sources;
    std::map<std::pair<FileId, std::string>, FileId> m_reserved;
    // Each result this run named, and the source it came from.
    std::map<FileStamp, FileId> m_written;
    mutable std::mutex m_mutex;
};

}  // namespace pelomar::placement
