// Which source a result was made from. Each PNG carries a record of its source (the source's
// path, size and modification time, and whether its data was whole), so that a later run can
// tell its own earlier result from another photo's PNG that happens to have the same name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelomar::placement {

// The PNG chunk that holds the record: ancillary, private and not safe to copy, since an
// editor that changes the picture makes it no longer the source's result.
inline constexpr char kRecordChunkType[5] = "pmSR";
// The extended attribute that holds the same bytes where the file system keeps attributes.
inline constexpr char kRecordAttribute[] = "user.pelomar.source";

struct SourceRecord {
    // The source's absolute path as the run named it (bytes, not text).
    std::string path;
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::uint32_t modifiedNanoseconds = 0;
    // False when the source's data ended early and the picture was completed with grey.
    bool complete = true;

    bool operator==(const SourceRecord&) const = default;
};

// The record of the file at path as it is now (following links: the source is what it reads);
// empty when the file cannot be looked at.
std::optional<SourceRecord> recordOfSource(const std::string& path);

std::vector<std::uint8_t> encodeRecord(const SourceRecord& record);
std::optional<SourceRecord> decodeRecord(const std::uint8_t* data, std::size_t size);

// A result made from source: the same path, or the same file name, size and time (the tree
// was moved since).
bool sameSource(const SourceRecord& result, const SourceRecord& source);
// A result that stands for source as it is now: the same source, unchanged, and whole.
bool upToDate(const SourceRecord& result, const SourceRecord& source);

// The record that the PNG open on fd carries, read from its last chunks; empty when it has none
// or is no PNG.
std::optional<SourceRecord> readRecordFromPng(int fd);

// What a file in folderFd says of its source.
enum class RecordLookup { Found, None, Unreadable };
struct FoundRecord {
    RecordLookup lookup = RecordLookup::None;
    SourceRecord record;
};
// Looks at the file name in folderFd without following a link: its extended attribute, else its
// PNG chunk. Unreadable when neither could be read (the sandbox may refuse reading).
FoundRecord findRecord(int folderFd, const std::string& name);

}  // namespace pelomar::placement
