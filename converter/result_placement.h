#pragma once
// Where the results of one pelomar-convert invocation land: each source's result under its
// destination name, a later source whose result would meet an earlier one's under " (2)",
// " (3)"..., and what a file already there from elsewhere gets (replaced, left alone, kept
// beside). Names are reserved in argument order before any conversion starts, so that the
// numbering does not depend on which conversion finishes first; the file system has the last
// word when a result is put in place, so a name that two paths reach, or another process
// writing into the same folder, never costs a result.

#include <sys/types.h>

#include <compare>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace pelomar::converter {

class AtomicFile;

// What happens to a file that already has a result's name and that this invocation did not
// write.
enum class Existing { Replace, Skip, Number };

std::optional<Existing> existingFromName(std::string_view name);

// A file as the file system knows it, whatever path leads to it.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    auto operator<=>(const FileId&) const = default;
};

// The file at path (following links), or nullopt when there is none.
std::optional<FileId> fileIdOf(const std::filesystem::path& path);

// destination with " (n)" before its extension: "x.png" and 2 give "x (2).png"; 1 gives
// destination itself.
std::filesystem::path numberedName(const std::filesystem::path& destination, unsigned n);

// Where the result of a source under a kept folder tree goes: out, then the path of the
// source's folder below root, then the source's base name with ".png". root and sourceFolder
// are resolved paths (no links, no "..", as std::filesystem::canonical gives them); nullopt
// when sourceFolder is neither root nor beneath it.
std::optional<std::filesystem::path> keptTreeDestination(const std::filesystem::path& root,
                                                         const std::filesystem::path& sourceFolder,
                                                         const std::filesystem::path& sourceName,
                                                         const std::filesystem::path& out);

// The name a source's result is to have, fixed in argument order.
struct Reservation {
    FileId source;
    // The name the result would have on its own, and the one reserved for it.
    std::filesystem::path destination;
    std::filesystem::path reserved;
    unsigned number = 1;
    // Why the source cannot have a result at all; empty when it can.
    std::string failure;
};

// How a result's placing ended.
struct Placed {
    enum class Kind { Placed, Skipped, Failed } kind = Kind::Failed;
    std::filesystem::path where;  // the result's name, when placed
    std::string reason;           // why not, when failed
    bool refused = false;         // the failure was the sandbox's refusal
};

class ResultPlacement {
  public:
    explicit ResultPlacement(Existing existing) : m_existing(existing) {}

    // Every source of the invocation, before the first reservation: no result replaces one.
    void addSource(FileId source);
    // Called once per source, in argument order.
    Reservation reserve(FileId source, const std::filesystem::path& destination);
    // With Existing::Skip, whether the reserved name already holds a file that this invocation
    // did not write, so that the source need not be converted at all.
    bool skipsAtOnce(const Reservation& reservation) const;
    // Puts a finished result in place under its reserved name, or the next number free in
    // the file system. Safe to call from several threads.
    Placed place(AtomicFile& result, const Reservation& reservation);

  private:
    // A name in a folder, the folder known by its file identity where it can be.
    using NameKey = std::pair<FileId, std::string>;
    NameKey keyOf(const std::filesystem::path& path) const;
    bool reservedByAnother(const NameKey& key, FileId source) const;

    Existing m_existing;
    std::set<FileId> m_sources;
    std::map<NameKey, FileId> m_reserved;
    // Results this invocation wrote, and the source each came from.
    std::map<FileId, FileId> m_written;
    mutable std::map<std::filesystem::path, FileId> m_folders;
    mutable std::mutex m_mutex;
};

}  // namespace pelomar::converter
