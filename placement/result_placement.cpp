#include "placement/result_placement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

namespace pelomar::placement {
namespace {

constexpr char kIsTheSource[] = "destination is the source file";
// Far more than any folder holds of one name; only a file system that calls every name taken
// gets this far.
constexpr unsigned kMaxNumber = 1000000;
// A name that another program takes and frees again and again could keep a placing going.
constexpr int kMaxVanished = 16;

std::string inFolder(const Folder& folder, const std::string& name) {
    if (folder.shown.empty()) return name;
    return folder.shown + (folder.shown.ends_with('/') ? "" : "/") + name;
}

// A regular file that this user may not write (by its mode or by the file system's say).
bool isReadOnlyFile(const Folder& folder, const std::string& name) {
    struct stat info {};
    return ::fstatat(folder.fd.get(), name.c_str(), &info, 0) == 0 && S_ISREG(info.st_mode) &&
           (!(info.st_mode & S_IWUSR) || ::faccessat(folder.fd.get(), name.c_str(), W_OK, 0) != 0);
}

}  // namespace

// What holds a name that a result wants.
enum class ResultPlacement::Holder {
    Nothing,
    TheSource,     // the very file being converted (a JPEG named x.png)
    ListedSource,  // another file that this run reads
    OtherResult,   // another source's result: of this run, or by its record
    SameResult,    // this source's result of this run (the source listed twice)
    UpToDate,      // this source's earlier result, standing for it as it is now
    Stale,         // this source's earlier result, of an older or damaged source
    Unknown,       // a file with no record: from elsewhere, or from before records
    Unreadable,    // a file whose record could not be read
};

std::optional<Existing> existingFromName(std::string_view name) {
    if (name == "replace") return Existing::Replace;
    if (name == "skip") return Existing::Skip;
    if (name == "number") return Existing::Number;
    return std::nullopt;
}

std::optional<FileId> fileIdOf(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileId{info.st_dev, info.st_ino};
}

std::string baseNameOf(const std::string& fileName) {
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || dot == 0) return fileName;
    return fileName.substr(0, dot);
}

std::string numberedName(const std::string& name, unsigned n) {
    if (n <= 1) return name;
    const std::string base = baseNameOf(name);
    return base + " (" + std::to_string(n) + ")" + name.substr(base.size());
}

std::optional<FolderNames> namesBelow(const std::string& root, const std::string& folder) {
    std::string prefix = root;
    while (prefix.size() > 1 && prefix.ends_with('/')) prefix.pop_back();
    if (folder == prefix) return FolderNames{};
    if (!prefix.ends_with('/')) prefix += '/';
    // Compared part by part, so that a sibling whose name merely begins like root is no part
    // of it.
    if (!folder.starts_with(prefix)) return std::nullopt;
    FolderNames names;
    std::size_t start = prefix.size();
    while (start <= folder.size()) {
        const std::size_t slash = std::min(folder.find('/', start), folder.size());
        std::string name = folder.substr(start, slash - start);
        if (name == "..") return std::nullopt;
        if (!name.empty() && name != ".") names.push_back(std::move(name));
        start = slash + 1;
    }
    return names;
}

void ResultPlacement::addSource(FileId id) {
    std::lock_guard lock(m_mutex);
    m_sources.insert(id);
}

bool ResultPlacement::reservedByAnother(const Folder& folder, const std::string& name,
                                        FileId source) const {
    auto holder = m_reserved.find({FileId{folder.device, folder.inode}, name});
    return holder != m_reserved.end() && holder->second != source;
}

ResultPlacement::Holder ResultPlacement::holderOf(const Folder& folder, const std::string& name,
                                                  const Source& source) const {
    const int dir = folder.fd.get();
    struct stat reached {};
    if (::fstatat(dir, name.c_str(), &reached, 0) == 0) {
        const FileId id{reached.st_dev, reached.st_ino};
        if (id == source.id) return Holder::TheSource;
        if (m_sources.contains(id)) return Holder::ListedSource;
    }
    const FileStamp stamp = stampOf(dir, name);
    if (stamp.inode == 0) return Holder::Nothing;
    if (auto written = m_written.find(stamp); written != m_written.end())
        return written->second == source.id ? Holder::SameResult : Holder::OtherResult;
    const FoundRecord found = findRecord(dir, name);
    switch (found.lookup) {
        case RecordLookup::Found:
            if (!sameSource(found.record, source.record)) return Holder::OtherResult;
            return upToDate(found.record, source.record) ? Holder::UpToDate : Holder::Stale;
        case RecordLookup::None:
            return Holder::Unknown;
        case RecordLookup::Unreadable:
            return Holder::Unreadable;
    }
    return Holder::Unknown;
}

Reservation ResultPlacement::reserve(const Source& source, const Folder& folder,
                                     const std::string& name) {
    Reservation reservation;
    reservation.folder = &folder;
    reservation.name = name;
    reservation.reserved = name;
    std::lock_guard lock(m_mutex);
    const Existing existing = m_rules.existing;
    for (unsigned n = 1; n <= kMaxNumber; ++n) {
        const std::string candidate = numberedName(name, n);
        if (reservedByAnother(folder, candidate, source.id)) continue;
        const Holder holder = holderOf(folder, candidate, source);
        bool take = false;
        switch (holder) {
            case Holder::Nothing:
            case Holder::SameResult:
                take = true;
                break;
            case Holder::TheSource:
                if (n == 1) {
                    reservation.failure = kIsTheSource;
                    reservation.why = Failure::IsTheSource;
                    return reservation;
                }
                break;
            case Holder::ListedSource:
            case Holder::OtherResult:
                break;
            case Holder::UpToDate:
                take = existing != Existing::Number;
                reservation.done = existing == Existing::Skip;
                break;
            case Holder::Stale:
                take = existing != Existing::Number;
                break;
            case Holder::Unknown:
                take = existing != Existing::Number;
                reservation.done = existing == Existing::Skip;
                break;
            case Holder::Unreadable:
                take = existing == Existing::Replace;
                break;
        }
        if (!take) continue;
        m_reserved.emplace(std::pair{FileId{folder.device, folder.inode}, candidate}, source.id);
        reservation.reserved = candidate;
        reservation.number = n;
        return reservation;
    }
    reservation.failure = "no free name for " + inFolder(folder, name);
    reservation.why = Failure::NoFreeName;
    return reservation;
}

// What placing a result does about a name that a file holds already.
enum class ResultPlacement::Answer { TryAgain, IsTheSource, Replace, Skip, NextNumber };

ResultPlacement::Answer ResultPlacement::answerFor(Holder holder, Existing existing) {
    switch (holder) {
        case Holder::Nothing:
            return Answer::TryAgain;
        case Holder::TheSource:
            return Answer::IsTheSource;
        case Holder::ListedSource:
        case Holder::OtherResult:
            return Answer::NextNumber;
        case Holder::SameResult:
            return Answer::Replace;
        case Holder::Stale:
            return existing != Existing::Number ? Answer::Replace : Answer::NextNumber;
        // This source's result that stands for it, or a file from elsewhere: what the choice
        // for existing files is about.
        case Holder::UpToDate:
        case Holder::Unknown:
            if (existing == Existing::Skip) return Answer::Skip;
            return existing == Existing::Replace ? Answer::Replace : Answer::NextNumber;
        case Holder::Unreadable:
            return existing == Existing::Replace ? Answer::Replace : Answer::NextNumber;
    }
    return Answer::NextNumber;
}

Placed ResultPlacement::place(ResultFile& result, const Reservation& reservation,
                              const Source& source, FolderWalk& walk) {
    const Folder& folder = *reservation.folder;
    Placed outcome;
    auto failed = [&](Failure why, std::string reason) {
        result.discard();
        outcome.kind = Placed::Kind::Failed;
        outcome.why = why;
        outcome.reason = std::move(reason);
        return outcome;
    };
    auto cannotWrite = [&](const std::string& name, int error) {
        outcome.error = error;
        return failed(Failure::CannotWrite,
                      "cannot write " + inFolder(folder, name) + ": " + describeError(error));
    };
    // The record goes with the file where the file system keeps attributes, so that even a
    // reader that may not open the file can tell whose result it is.
    const std::vector<std::uint8_t> record = encodeRecord(source.record);
    ::fsetxattr(result.fd(), kRecordAttribute, record.data(), record.size(), 0);
    // Only whole results get a name: after a power cut a name holds all of its file or is not
    // there.
    if (const int error = result.makeDurable(); error != 0)
        return cannotWrite(reservation.reserved, error);
    const FileStamp stamp = result.stamp();

    std::lock_guard lock(m_mutex);
    const Existing existing = m_rules.existing;
    auto named = [&](const std::string& name) {
        m_written[stamp] = source.id;
        walk.noteWritten(folder);
        outcome.kind = Placed::Kind::Placed;
        outcome.name = name;
        return outcome;
    };
    unsigned n = reservation.number;
    int vanished = 0;
    while (n <= kMaxNumber) {
        const std::string target = numberedName(reservation.name, n);
        int error = result.nameAs(target, false);
        if (error == 0) return named(target);
        if (error != EEXIST) return cannotWrite(target, error);

        switch (answerFor(holderOf(folder, target, source), existing)) {
            case Answer::TryAgain:
                // Gone again at once (another process's placing or clean-up): the next try
                // decides.
                if (++vanished < kMaxVanished) continue;
                return cannotWrite(target, EEXIST);
            case Answer::IsTheSource:
                return failed(Failure::IsTheSource, kIsTheSource);
            case Answer::Skip:
                result.discard();
                outcome.kind = Placed::Kind::Skipped;
                outcome.name = target;
                return outcome;
            case Answer::Replace:
                if (m_rules.keepReadOnlyFiles && isReadOnlyFile(folder, target))
                    return failed(Failure::ReadOnly, "destination is read-only");
                error = result.nameAs(target, true);
                if (error == 0) return named(target);
                return cannotWrite(target, error);
            case Answer::NextNumber:
                break;
        }
        do {
            ++n;
        } while (n <= kMaxNumber &&
                 reservedByAnother(folder, numberedName(reservation.name, n), source.id));
    }
    return failed(Failure::NoFreeName, "no free name for " + inFolder(folder, reservation.name));
}

}  // namespace pelomar::placement
