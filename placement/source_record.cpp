/*
 * Builds, stores and finds the record that ties a result PNG to its source. A record is a fixed
 * head (version, complete flag, size, modification seconds and nanoseconds, big-endian) followed
 * by up to kMaxPath bytes of the source's path. findRecord looks first in the file's extended
 * attribute, then in a chunk lying just before the PNG's IEND, which is accepted only when its
 * length and CRC-32 agree. sameSource and upToDate then compare the found record with the current
 * source's.
 */
#include "placement/source_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "placement/unique_fd.h"

namespace pelomar::placement {
namespace {

constexpr std::uint8_t kVersion = 1;
// 1 version byte + 1 complete byte + 8 size bytes + 8 seconds bytes + 4 nanoseconds bytes = 22.
constexpr std::size_t kFixedBytes = 22;
// A path longer than this is not recorded in full, and the record then never matches by path.
constexpr std::size_t kMaxPath = 4096;
// The record lies just before IEND; this much of the file's end always holds it.
constexpr std::size_t kTailBytes = kMaxPath + kFixedBytes + 12 + 12;

// Appends the low `bytes` bytes of value, most significant first: 0x0102 with 2 bytes gives {0x01,
// 0x02}; higher bytes are dropped.
void putBig(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Inverse of putBig: {0x01, 0x02} with 2 bytes gives 0x0102.
std::uint64_t getBig(const std::uint8_t* p, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | p[i];
    return value;
}

// The reflected CRC-32 that PNG chunks carry; the table is built once, on first use, and later
// calls share it.
std::uint32_t crc32Of(const std::uint8_t* data, std::size_t size) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// "a/b.jpg" gives "b.jpg"; a path with no slash is returned whole.
std::string fileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// stat follows links, so size and time are those of the file the path leads to; nullopt when it
// cannot be reached.
std::optional<SourceRecord> recordOfSource(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    SourceRecord record;
    record.path = path;
    record.size = static_cast<std::uint64_t>(info.st_size);
    record.modifiedSeconds = info.st_mtim.tv_sec;
    record.modifiedNanoseconds = static_cast<std::uint32_t>(info.st_mtim.tv_nsec);
    return record;
}

std::vector<std::uint8_t> encodeRecord(const SourceRecord& record) {
    std::vector<std::uint8_t> out;
    out.push_back(kVersion);
    out.push_back(record.complete ? 1 : 0);
    putBig(out, record.size, 8);
    putBig(out, static_cast<std::uint64_t>(record.modifiedSeconds), 8);
    putBig(out, record.modifiedNanoseconds, 4);
    // Only the first kMaxPath bytes of a longer path are stored.
    const std::size_t pathBytes = std::min(record.path.size(), kMaxPath);
    out.insert(out.end(), record.path.begin(), record.path.begin() + pathBytes);
    return out;
}

std::optional<SourceRecord> decodeRecord(const std::uint8_t* data, std::size_t size) {
    // Accepts 22 to 4118 bytes, version 1 and a flag byte of 0 or 1 only.
    if (size < kFixedBytes || size > kFixedBytes + kMaxPath || data[0] != kVersion || data[1] > 1)
        return std::nullopt;
    SourceRecord record;
    record.complete = data[1] == 1;
    record.size = getBig(data + 2, 8);
    record.modifiedSeconds = static_cast<std::int64_t>(getBig(data + 10, 8));
    record.modifiedNanoseconds = static_cast<std::uint32_t>(getBig(data + 18, 4));
    // The path is every byte after the head and may be empty.
    record.path.assign(reinterpret_cast<const char*>(data + kFixedBytes), size - kFixedBytes);
    return record;
}

bool sameSource(const SourceRecord& result, const SourceRecord& source) {
    // An empty recorded path never matches by path; otherwise the file name plus identical size
    // and time still match a source that was moved to another folder.
    if (!result.path.empty() && result.path == source.path) return true;
    return fileNameOf(result.path) == fileNameOf(source.path) && result.size == source.size &&
           result.modifiedSeconds == source.modifiedSeconds &&
           result.modifiedNanoseconds == source.modifiedNanoseconds;
}

// Needs the complete flag as well, and the size and time again because sameSource may have matched
// by path alone.
bool upToDate(const SourceRecord& result, const SourceRecord& source) {
    return sameSource(result, source) && result.complete && result.size == source.size &&
           result.modifiedSeconds == source.modifiedSeconds &&
           result.modifiedNanoseconds == source.modifiedNanoseconds;
}

std::optional<SourceRecord> readRecordFromPng(int fd) {
    struct stat info {};
    // At least the 8-byte signature plus two 12-byte chunks, since an empty chunk is length, type
    // and CRC.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 8 + 12 + 12)
        return std::nullopt;
    const auto fileSize = static_cast<std::size_t>(info.st_size);
    const std::size_t want = std::min(fileSize, kTailBytes);
    std::vector<std::uint8_t> tail(want);
    const off_t from = static_cast<off_t>(fileSize - want);
    std::size_t got = 0;
    while (got < want) {
        const ssize_t n =
            ::pread(fd, tail.data() + got, want - got, from + static_cast<off_t>(got));
        // A read interrupted by a signal is retried; 0 bytes (the file shrank) or an error gives
        // up.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        got += static_cast<std::size_t>(n);
    }
    static const std::uint8_t kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    // The file must end with the empty IEND chunk and its fixed CRC.
    if (std::memcmp(tail.data() + want - 12, kEnd, 12) != 0) return std::nullopt;
    // The record chunk ends where IEND begins: find the type whose length leads exactly there
    // and whose check sum holds.
    const std::size_t endOfRecord = want - 12;
    // Tries every valid data length: with 30 data bytes the chunk starts 42 bytes before IEND and
    // must declare length 30, with its CRC over the type and data.
    for (std::size_t dataBytes = kFixedBytes; dataBytes <= kFixedBytes + kMaxPath; ++dataBytes) {
        if (dataBytes + 12 > endOfRecord) break;
        const std::uint8_t* chunk = tail.data() + endOfRecord - dataBytes - 12;
        if (std::memcmp(chunk + 4, kRecordChunkType, 4) != 0) continue;
        if (getBig(chunk, 4) != dataBytes) continue;
        if (getBig(chunk + 8 + dataBytes, 4) != crc32Of(chunk + 4, dataBytes + 4)) continue;
        return decodeRecord(chunk + 8, dataBytes);
    }
    return std::nullopt;
}

FoundRecord findRecord(int folderFd, const std::string& name) {
    FoundRecord found;
    // O_PATH needs no read permission; O_NOFOLLOW opens a link itself rather than its target.
    UniqueFd path(::openat(folderFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!path) {
        found.lookup = RecordLookup::Unreadable;
        return found;
    }
    // Through the descriptor's name in /proc: reading an attribute needs no right to read the
    // file, which the converter's sandbox may not grant in its output folders.
    const std::string procName = "/proc/self/fd/" + std::to_string(path.get());
    std::array<std::uint8_t, kFixedBytes + kMaxPath> bytes{};
    // The buffer fits the largest valid record; a larger or invalid attribute falls through to
    // reading the PNG.
    const ssize_t n = ::getxattr(procName.c_str(), kRecordAttribute, bytes.data(), bytes.size());
    if (n > 0) {
        if (auto record = decodeRecord(bytes.data(), static_cast<std::size_t>(n))) {
            found.lookup = RecordLookup::Found;
            found.record = *record;
            return found;
        }
    }
    // O_NONBLOCK keeps opening a FIFO from blocking; with O_NOFOLLOW a link fails here and counts
    // as None.
    UniqueFd file(::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) {
        // A link or a special file holds no record; a file that may not be read is unknown.
        found.lookup =
            errno == EACCES || errno == EPERM ? RecordLookup::Unreadable : RecordLookup::None;
        return found;
    }
    if (auto record = readRecordFromPng(file.get())) {
        found.lookup = RecordLookup::Found;
        found.record = *record;
    }
    return found;
}

}  // namespace pelomar::placement
