/*
 * Pulls metadata out of the markers the JPEG decoder saved: the ICC profile joined from APP2
 * segments, the EXIF TIFF block, JFIF density and COM texts. TiffReader does bounds checks and
 * reads in either byte order. IfdWalk uses it to visit IFD0 and every directory linked from it, so
 * that an out-of-range pointer anywhere rejects the whole block. While visiting IFD0 it also
 * records orientation and resolution. readExif then copies the block with each orientation value
 * rewritten to 1. perMetre turns inch or centimetre densities into PNG's per-metre units.
 */
#include "converter/metadata.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace pelomar::converter {
namespace {

constexpr char kIccSignature[] = "ICC_PROFILE";  // followed by a NUL, 12 bytes
constexpr std::size_t kIccHeader = 14;           // signature, sequence number, count
constexpr char kExifSignature[6] = {'E', 'x', 'i', 'f', 0, 0};

constexpr std::uint16_t kTagOrientation = 0x0112;
constexpr std::uint16_t kTagXResolution = 0x011A;
constexpr std::uint16_t kTagYResolution = 0x011B;
constexpr std::uint16_t kTagResolutionUnit = 0x0128;
constexpr std::uint16_t kTagExifIfd = 0x8769;
constexpr std::uint16_t kTagGpsIfd = 0x8825;
constexpr std::uint16_t kTagInteropIfd = 0xA005;

bool isIccSegment(const SavedMarker& m) {
    // The comparison covers all of kIccSignature, its trailing NUL included. The size check also
    // guarantees that bytes 12 and 13 (sequence number and count) exist for assembleIccProfile.
    return m.marker == JPEG_APP0 + 2 && m.data.size() >= kIccHeader &&
           std::memcmp(m.data.data(), kIccSignature, sizeof kIccSignature) == 0;
}

// Bounds-checked reads of a TIFF structure in either byte order.
class TiffReader {
  public:
    explicit TiffReader(std::span<const std::uint8_t> data) : m_data(data) {
        // The byte order is taken from the first byte alone; readExif checks the rest of the
        // header.
        m_bigEndian = data.size() >= 2 && data[0] == 'M';
    }

    bool has(std::uint64_t offset, std::uint64_t size) const {
        // The test is written as a subtraction so that offset + size can never wrap. For example,
        // has(size(), 0) is true and has(size(), 1) is false.
        return offset <= m_data.size() && size <= m_data.size() - offset;
    }
    // u16 and u32 do no bounds checks of their own; every caller calls has first.
    std::uint16_t u16(std::size_t at) const {
        return m_bigEndian ? static_cast<std::uint16_t>(m_data[at] << 8 | m_data[at + 1])
                           : static_cast<std::uint16_t>(m_data[at + 1] << 8 | m_data[at]);
    }
    std::uint32_t u32(std::size_t at) const {
        return m_bigEndian ? (std::uint32_t{u16(at)} << 16) | u16(at + 2)
                           : (std::uint32_t{u16(at + 2)} << 16) | u16(at);
    }
    bool bigEndian() const { return m_bigEndian; }
    std::size_t size() const { return m_data.size(); }

  private:
    std::span<const std::uint8_t> m_data;
    bool m_bigEndian = false;
};

unsigned typeSize(std::uint16_t type) {
    switch (type) {
        case 1:
        case 2:
        case 6:
        case 7:
            return 1;  // BYTE, ASCII, SBYTE, UNDEFINED
        case 3:
        case 8:
            return 2;  // SHORT, SSHORT
        case 4:
        case 9:
        case 11:
        case 13:
            return 4;  // LONG, SLONG, FLOAT, IFD
        case 5:
        case 10:
        case 12:
            return 8;  // RATIONAL, SRATIONAL, DOUBLE
        default:
            return 0;
    }
}

struct IfdWalk {
    explicit IfdWalk(const TiffReader& reader) : tiff(reader) {}

    const TiffReader& tiff;
    std::set<std::uint32_t> visited;
    // Where IFD0's orientation values sit: all of them, since readers differ on which of
    // several entries they honour.
    std::vector<std::size_t> orientationAt;
    int orientation = 1;
    std::uint32_t xRes[2] = {0, 0}, yRes[2] = {0, 0};
    std::uint16_t resolutionUnit = 2;
    bool hasResolution = false;

    // Checks that every entry, value and linked directory lies inside the data.
    bool walk(std::uint32_t offset, int depth, bool isIfd0) {
        // Going deeper than four links fails the walk. An offset that was already seen ends that
        // branch quietly with true, so a loop of directories stops instead of recursing.
        if (depth > 4 || !visited.insert(offset).second) return depth <= 4;
        if (!tiff.has(offset, 2)) return false;
        std::uint16_t count = tiff.u16(offset);
        // Each entry is 12 bytes and a 4-byte next-directory offset follows them. For example, 3
        // entries need 40 bytes after the count.
        if (!tiff.has(offset + 2, std::uint64_t{count} * 12 + 4)) return false;
        for (std::uint16_t k = 0; k < count; ++k) {
            std::size_t entry = offset + 2 + std::size_t{k} * 12;
            std::uint16_t tag = tiff.u16(entry), type = tiff.u16(entry + 2);
            std::uint32_t n = tiff.u32(entry + 4);
            // An unknown type has size 0, so its value is treated as inline and nothing is checked
            // for it.
            std::uint64_t bytes = std::uint64_t{typeSize(type)} * n;
            std::size_t valueAt = entry + 8;
            // A value of at most 4 bytes lives in the entry's own value field. A longer one is
            // reached through an offset, and that span is bounds-checked.
            if (bytes > 4) {
                valueAt = tiff.u32(entry + 8);
                if (!tiff.has(valueAt, bytes)) return false;
            }
            // Only IFD0's own tags are read; sub-directories are walked only for their bounds.
            if (isIfd0) readTag(tag, type, n, valueAt);
            // A sub-directory pointer is followed only when it is a single LONG or IFD value.
            if ((tag == kTagExifIfd || tag == kTagGpsIfd || tag == kTagInteropIfd) && n == 1 &&
                (type == 4 || type == 13)) {
                if (!walk(tiff.u32(valueAt), depth + 1, false)) return false;
            }
        }
        // This offset lies just past the entries, inside the span already checked above.
        std::uint32_t next = tiff.u32(offset + 2 + std::size_t{count} * 12);
        if (next != 0 && !walk(next, depth + 1, false)) return false;
        return true;
    }

    void readTag(std::uint16_t tag, std::uint16_t type, std::uint32_t n, std::size_t valueAt) {
        // Only the first value is read. If there are several orientation entries, the last one
        // decides, but every position is kept for rewriting. A value outside 1 to 8 falls back to
        // 1.
        if (tag == kTagOrientation && type == 3 && n >= 1) {
            orientationAt.push_back(valueAt);
            int value = tiff.u16(valueAt);
            orientation = value >= 1 && value <= 8 ? value : 1;
        } else if ((tag == kTagXResolution || tag == kTagYResolution) && type == 5 && n >= 1) {
            std::uint32_t* target = tag == kTagXResolution ? xRes : yRes;
            target[0] = tiff.u32(valueAt);
            target[1] = tiff.u32(valueAt + 4);
            hasResolution = true;
        } else if (tag == kTagResolutionUnit && type == 3 && n >= 1) {
            // Any unit other than 2 or 3 later causes readExif to ignore the resolution.
            resolutionUnit = tiff.u16(valueAt);
        }
    }
};

std::uint32_t perMetre(double value, int unit) {
    // unit 2 is inches, 3 centimetres, as in both EXIF and (as 1 and 2) JFIF
    double metres = unit == 2 ? value / 0.0254 : value * 100.0;
    // A result of 0 means no usable density. The negated comparison also rejects NaN. For example,
    // 72 dots per inch gives 72 / 0.0254 = 2834.6, which rounds to 2835.
    if (!(metres >= 1.0) || metres > 2147483647.0) return 0;
    return static_cast<std::uint32_t>(std::lround(metres));
}

}  // namespace

IccSpace iccSpace(std::span<const std::uint8_t> profile) {
    // The data colour space is the 4-byte field at offset 16 of the ICC header, so shorter input
    // has none.
    if (profile.size() < 20) return IccSpace::None;
    std::string space(reinterpret_cast<const char*>(profile.data() + 16), 4);
    if (space == "GRAY") return IccSpace::Gray;
    if (space == "RGB ") return IccSpace::Rgb;
    if (space == "CMYK") return IccSpace::Cmyk;
    return IccSpace::Other;
}

std::optional<std::vector<std::uint8_t>> assembleIccProfile(const std::vector<SavedMarker>& markers,
                                                            std::vector<std::string>& warnings) {
    std::vector<const SavedMarker*> segments;
    for (const SavedMarker& m : markers) {
        if (isIccSegment(m)) segments.push_back(&m);
    }
    if (segments.empty()) return std::nullopt;

    auto drop = [&warnings](const std::string& why) -> std::optional<std::vector<std::uint8_t>> {
        warnings.push_back("the ICC profile is left out: " + why);
        return std::nullopt;
    };
    // The count comes from the first segment, and every other segment must state the same count.
    unsigned count = segments.front()->data[13];
    // Requiring as many segments as the count says catches both extra and missing segments before
    // any are placed.
    if (count == 0 || count != segments.size()) return drop("its segments are missing or repeated");
    std::vector<const SavedMarker*> ordered(count, nullptr);
    for (const SavedMarker* m : segments) {
        unsigned seq = m->data[12];
        // Sequence numbers start at 1. A slot that is already filled means a repeat, and a segment
        // cut off by the end of the file spoils the whole profile.
        if (m->data[13] != count || seq < 1 || seq > count || ordered[seq - 1] || !m->complete)
            return drop("its segments are missing or repeated");
        ordered[seq - 1] = m;
    }
    std::vector<std::uint8_t> profile;
    // Every slot is filled here, since count segments went into count distinct slots.
    for (const SavedMarker* m : ordered)
        profile.insert(profile.end(), m->data.begin() + kIccHeader, m->data.end());

    if (profile.size() < 128) return drop("it is too short to be a profile");
    // The profile's first four bytes hold its total size, big-endian.
    std::uint32_t declared = std::uint32_t{profile[0]} << 24 | std::uint32_t{profile[1]} << 16 |
                             std::uint32_t{profile[2]} << 8 | profile[3];
    if (declared > profile.size() || declared < 128)
        return drop("its size field does not match its data");
    // Some writers pad the last segment; the profile itself says where it ends.
    profile.resize(declared);
    // Parsing with Little CMS only tests that the bytes form a profile; the handle is closed and
    // the raw bytes are returned.
    cmsHPROFILE handle =
        cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
    if (!handle) return drop("it cannot be read as a profile");
    cmsCloseProfile(handle);
    return profile;
}

std::optional<ExifInfo> readExif(const std::vector<SavedMarker>& markers,
                                 std::vector<std::string>& warnings) {
    const SavedMarker* segment = nullptr;
    // Only the first APP1 segment that begins with the EXIF signature is used.
    for (const SavedMarker& m : markers) {
        if (m.marker == JPEG_APP0 + 1 && m.data.size() >= sizeof kExifSignature &&
            std::memcmp(m.data.data(), kExifSignature, sizeof kExifSignature) == 0) {
            segment = &m;
            break;
        }
    }
    if (!segment) return std::nullopt;

    // The TIFF structure starts right after the six-byte signature, so every offset inside it
    // counts from here.
    std::span<const std::uint8_t> data = std::span(segment->data).subspan(sizeof kExifSignature);
    auto drop = [&warnings](const char* why) -> std::optional<ExifInfo> {
        warnings.push_back(std::string("the EXIF data is left out: ") + why);
        return std::nullopt;
    };
    if (!segment->complete) return drop("the file ends inside it");
    TiffReader tiff(data);
    // A TIFF header needs eight bytes: the II or MM byte-order mark, the number 42, then the
    // offset of IFD0.
    if (data.size() < 8 ||
        !((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M')) ||
        tiff.u16(2) != 42)
        return drop("it has no valid TIFF header");
    IfdWalk walk(tiff);
    if (!walk.walk(tiff.u32(4), 0, true)) return drop("an entry points outside it");

    ExifInfo info;
    info.tiff.assign(data.begin(), data.end());
    info.orientation = walk.orientation;
    // The pixels are turned upright, so the copy must no longer ask for a turn.
    for (std::size_t at : walk.orientationAt) {
        bool big = tiff.bigEndian();
        info.tiff[at] = big ? 0 : 1;
        info.tiff[at + 1] = big ? 1 : 0;
    }
    // Both denominators must be nonzero and the unit must be inch or centimetre. For example,
    // 300/1 per inch becomes 11811 per metre.
    if (walk.hasResolution && walk.xRes[1] && walk.yRes[1] &&
        (walk.resolutionUnit == 2 || walk.resolutionUnit == 3)) {
        Density d{true, perMetre(double(walk.xRes[0]) / walk.xRes[1], walk.resolutionUnit),
                  perMetre(double(walk.yRes[0]) / walk.yRes[1], walk.resolutionUnit)};
        // A density is kept only when both axes convert.
        if (d.x && d.y) info.density = d;
    }
    return info;
}

std::optional<Density> jfifDensity(const jpeg_decompress_struct& info) {
    // A zero density on either axis says nothing, so no density is returned.
    if (!info.saw_JFIF_marker || info.X_density == 0 || info.Y_density == 0) return std::nullopt;
    if (info.density_unit == 1 || info.density_unit == 2) {
        // JFIF uses 1 for inches and 2 for centimetres, one less than EXIF, which is why one is
        // added before calling perMetre.
        Density d{true, perMetre(info.X_density, info.density_unit + 1),
                  perMetre(info.Y_density, info.density_unit + 1)};
        if (d.x && d.y) return d;
        return std::nullopt;
    }
    // Unit 0 gives only an aspect ratio, and equal values mean square pixels, which adds nothing.
    if (info.density_unit == 0 && info.X_density != info.Y_density)
        return Density{false, info.X_density, info.Y_density};
    return std::nullopt;
}

std::vector<std::string> comments(const std::vector<SavedMarker>& markers) {
    std::vector<std::string> texts;
    for (const SavedMarker& m : markers) {
        if (m.marker != JPEG_COM) continue;
        // A text chunk ends at its first NUL; many writers end the comment with one.
        auto end = std::find(m.data.begin(), m.data.end(), std::uint8_t{0});
        std::string text(m.data.begin(), end);
        // A comment that is empty, or that starts with a NUL, is skipped.
        if (!text.empty()) texts.push_back(std::move(text));
    }
    return texts;
}

}  // namespace pelomar::converter
