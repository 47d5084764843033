#include "converter/result_placement.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "converter/converter.h"
#include "converter/file_output.h"

namespace pelomar::converter {
namespace {

constexpr char kIsTheSource[] = "destination is the source file";
// Far more than any folder holds of one name; only a file system that calls every name taken
// gets this far.
constexpr unsigned kMaxNumber = 1000000;

}  // namespace

std::optional<Existing> existingFromName(std::string_view name) {
    if (name == "replace") return Existing::Replace;
    if (name == "skip") return Existing::Skip;
    if (name == "number") return Existing::Number;
    return std::nullopt;
}

std::optional<FileId> fileIdOf(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

std::filesystem::path numberedName(const std::filesystem::path& destination, unsigned n) {
    if (n <= 1) return destination;
    std::filesystem::path name = destination.stem();
    name += " (" + std::to_string(n) + ")";
    name += destination.extension();
    return destination.parent_path() / name;
}

std::optional<std::filesystem::path> keptTreeDestination(const std::filesystem::path& root,
                                                         const std::filesystem::path& sourceFolder,
                                                         const std::filesystem::path& sourceName,
                                                         const std::filesystem::path& out) {
    // Compared part by part, so that a sibling whose name merely begins like root is no part
    // of it.
    std::filesystem::path below = sourceFolder.lexically_relative(root);
    if (below.empty() || *below.begin() == "..") return std::nullopt;
    return destinationFor(sourceName, below == "." ? out : out / below);
}

void ResultPlacement::addSource(FileId source) {
    m_sources.insert(source);
}

ResultPlacement::NameKey ResultPlacement::keyOf(const std::filesystem::path& path) const {
    std::filesystem::path folder = path.parent_path();
    auto known = m_folders.find(folder);
    if (known == m_folders.end()) {
        std::optional<FileId> id = fileIdOf(folder.empty() ? "." : folder);
        // A folder that cannot be looked at is known by its path text alone.
        if (!id) return {FileId{}, path.string()};
        known = m_folders.emplace(folder, *id).first;
    }
    return {known->second, path.filename().string()};
}

bool ResultPlacement::reservedByAnother(const NameKey& key, FileId source) const {
    auto holder = m_reserved.find(key);
    return holder != m_reserved.end() && holder->second != source;
}

Reservation ResultPlacement::reserve(FileId source, const std::filesystem::path& destination) {
    Reservation reservation{source, destination, destination, 1, {}};
    std::lock_guard lock(m_mutex);
    for (unsigned n = 1; n <= kMaxNumber; ++n) {
        std::filesystem::path candidate = numberedName(destination, n);
        std::optional<FileId> existing = fileIdOf(candidate);
        if (n == 1 && existing == source) {
            reservation.failure = kIsTheSource;
            return reservation;
        }
        NameKey key = keyOf(candidate);
        if (reservedByAnother(key, source)) continue;
        // No result replaces a file that this invocation is to read.
        if (existing && m_sources.count(*existing)) continue;
        m_reserved.emplace(std::move(key), source);
        reservation.reserved = candidate;
        reservation.number = n;
        return reservation;
    }
    reservation.failure = "no free name for " + destination.string();
    return reservation;
}

bool ResultPlacement::skipsAtOnce(const Reservation& reservation) const {
    if (m_existing != Existing::Skip) return false;
    struct stat st {};
    if (::lstat(reservation.reserved.c_str(), &st) != 0) return false;
    std::lock_guard lock(m_mutex);
    return !m_written.count(FileId{st.st_dev, st.st_ino});
}

Placed ResultPlacement::place(AtomicFile& result, const Reservation& reservation) {
    std::lock_guard lock(m_mutex);
    // Without a reason of its own, the failure is the one the result met.
    auto failedWith = [&result](std::string reason) {
        Placed outcome;
        outcome.refused = reason.empty() && result.refused();
        outcome.reason = reason.empty() ? result.error() : std::move(reason);
        return outcome;
    };
    auto placedAt = [&](const std::filesystem::path& target) {
        m_written[FileId{result.device(), result.inode()}] = reservation.source;
        return Placed{Placed::Kind::Placed, target, {}, false};
    };
    std::filesystem::path target = reservation.reserved;
    unsigned n = reservation.number;
    int vanished = 0;
    while (n <= kMaxNumber) {
        Placement placement = result.placeAt(target, false);
        if (placement == Placement::Placed) return placedAt(target);
        if (placement == Placement::Failed) return failedWith({});

        // The name is taken: by what decides whether it may be replaced.
        bool replace = false;
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0) {
            // Gone again at once (another process's placing or clean-up): try the name again.
            if (errno == ENOENT && ++vanished < 16) continue;
            return failedWith("cannot write " + target.string() + ": " + std::strerror(errno));
        }
        auto written = m_written.find(FileId{st.st_dev, st.st_ino});
        std::optional<FileId> reached = fileIdOf(target);
        if (written != m_written.end()) {
            // The same source listed twice gives one result, as a second run would.
            replace = written->second == reservation.source;
        } else if (reached && m_sources.count(*reached)) {
            if (*reached == reservation.source) {
                result.discard();
                return failedWith(kIsTheSource);
            }
        } else if (m_existing == Existing::Skip) {
            result.discard();
            return Placed{Placed::Kind::Skipped, target, {}, false};
        } else {
            replace = m_existing == Existing::Replace;
        }
        if (replace) {
            if (result.placeAt(target, true) == Placement::Placed) return placedAt(target);
            return failedWith({});
        }
        do {
            target = numberedName(reservation.destination, ++n);
        } while (n <= kMaxNumber && reservedByAnother(keyOf(target), reservation.source));
    }
    result.discard();
    return failedWith("no free name for " + reservation.destination.string());
}

}  // namespace pelomar::converter
