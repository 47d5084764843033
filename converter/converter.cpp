/*
 * Converts one JPEG into a PNG, taking the JPEG from a byte span or an open file descriptor and
 * writing the PNG to a vector or an AtomicFile. convertJpegToPng and the convertFile overloads
 * install a RefusalScope and call guarded, which turns allocation and thread failures from
 * convertStream into results. convertStream reads the header, chooses a Layout, checks the pixel
 * and memory limits, and writes the leading chunks. It then streams decoded rows into the encoder,
 * or keeps the whole image to turn it first, before writing an optional origin record and IEND.
 * prepareForSandbox must run before the lock-down so that the cached core count and the
 * /proc/meminfo descriptor already exist. Any call the sandbox refused during a conversion
 * replaces its result with Status::Refused.
 */
#include "converter/converter.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libdeflate.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "converter/cmyk.h"
#include "converter/file_output.h"
#include "converter/jpeg_decoder.h"
#include "converter/metadata.h"
#include "converter/png_writer.h"
#include "converter/sandbox.h"

namespace pelomar::converter {
namespace {

// Target size of one batch of decoded rows (256 KiB); for example, a 4000-pixel RGB row of 12000
// bytes gives 21 rows per batch.
constexpr std::size_t kBatchBytes = std::size_t{256} << 10;

unsigned coreCount() {
    // Computed once and cached. hardware_concurrency may report 0, so at least 1 is used.
    static const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return cores;
}

unsigned resolveThreads(unsigned threads) {
    // A thread count of 0 means one thread per core.
    return threads ? threads : coreCount();
}

// /proc/meminfo stays open for the life of the process: reading it again from the start gives
// the figures of that moment, also after the sandbox has closed the file system.
int memoryInfoFile() {
    // Opened only on the first call, and a failed open (-1) is cached as well, so later reads then
    // report 0.
    static const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    return fd;
}

// Reads from offset 0 with pread, so the shared descriptor's position never matters. The kernel
// gives MemAvailable in kB, hence the factor of 1024. Returns 0 when the file, the read or the
// field is missing.
std::uint64_t memoryAvailableFromKernel() {
    const int fd = memoryInfoFile();
    if (fd < 0) return 0;
    char text[4096];
    ssize_t size = ::pread(fd, text, sizeof text - 1, 0);
    if (size <= 0) return 0;
    text[size] = '\0';
    const char* line = std::strstr(text, "MemAvailable:");
    if (!line) return 0;
    return std::strtoull(line + std::strlen("MemAvailable:"), nullptr, 10) * 1024;
}

// Falls back to the available physical pages when the kernel figure is 0, then caps the value by
// the soft RLIMIT_AS and RLIMIT_DATA. For example, 8 GB available under a 2 GB address-space limit
// gives 2 GB. UINT64_MAX means no figure is known.
std::uint64_t availableMemory() {
    std::uint64_t available = memoryAvailableFromKernel();
    if (available == 0) {
        long pages = ::sysconf(_SC_AVPHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
        if (pages > 0 && size > 0) available = std::uint64_t(pages) * std::uint64_t(size);
    }
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit limit{};
        if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            available =
                available ? std::min<std::uint64_t>(available, limit.rlim_cur) : limit.rlim_cur;
    }
    return available ? available : UINT64_MAX;
}

std::string megabytes(std::uint64_t bytes) {
    // Rounds up to whole decimal megabytes: 1 byte gives "1 MB", and 1000001 bytes give "2 MB".
    return std::to_string((bytes + 999999) / 1000000) + " MB";
}

std::string dimensions(std::uint64_t width, std::uint64_t height) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// PNG chunks store integers most significant byte first.
void putBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Checks only the bit patterns of lead and continuation bytes, so that a comment with non-ASCII
// text can be stored as UTF-8 in iTXt.
bool isValidUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // A lead byte of the form 110xxxxx takes 1 continuation byte, 1110xxxx takes 2 and
        // 11110xxx takes 3. The value 9 marks a byte that cannot start a sequence.
        std::size_t extra = c < 0x80         ? 0
                            : (c >> 5) == 6  ? 1
                            : (c >> 4) == 14 ? 2
                            : (c >> 3) == 30 ? 3
                                             : 9;
        // The last continuation byte, at i + extra, must lie inside the text; a sequence cut off
        // at the end fails.
        if (extra == 9 || i + extra >= text.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
        }
        i += extra + 1;
    }
    return true;
}

// Chooses tEXt for pure ASCII text or for text that is not valid UTF-8, and iTXt for valid UTF-8
// with non-ASCII bytes. sizeof includes the keyword's terminating NUL.
void writeComment(PngChunkWriter& png, const std::string& text) {
    static constexpr char kKeyword[] = "Comment";
    std::vector<std::uint8_t> data(kKeyword, kKeyword + sizeof kKeyword);  // keyword and its NUL
    bool ascii = std::all_of(text.begin(), text.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii || !isValidUtf8(text)) {
        // tEXt is Latin-1, which any byte sequence without NUL is.
        data.insert(data.end(), text.begin(), text.end());
        png.chunk("tEXt", data);
        return;
    }
    // Not compressed, no language tag, no translated keyword.
    data.insert(data.end(), {0, 0, 0, 0});
    data.insert(data.end(), text.begin(), text.end());
    png.chunk("iTXt", data);
}

// Builds an iCCP chunk: the profile name, its NUL, method byte 0, then a zlib stream. The buffer
// is sized to libdeflate's bound and then trimmed to the compressed size.
void writeProfile(PngChunkWriter& png, std::span<const std::uint8_t> profile) {
    static constexpr char kName[] = "ICC profile";
    std::vector<std::uint8_t> data(kName, kName + sizeof kName);
    data.push_back(0);  // deflate
    const Compressor compressor = makeCompressor(9);
    std::size_t at = data.size();
    data.resize(at + libdeflate_zlib_compress_bound(compressor.get(), profile.size()));
    std::size_t size = libdeflate_zlib_compress(compressor.get(), profile.data(), profile.size(),
                                                data.data() + at, data.size() - at);
    data.resize(at + size);
    png.chunk("iCCP", data);
}

// pHYs holds 9 bytes: the pixels per unit along x, then along y, then the unit, where 1 means
// metres and 0 gives only the aspect ratio.
void writeDensity(PngChunkWriter& png, const Density& density) {
    std::vector<std::uint8_t> data;
    putBigEndian32(data, density.x);
    putBigEndian32(data, density.y);
    data.push_back(density.metres ? 1 : 0);
    png.chunk("pHYs", data);
}

// Output row y of the upright image, for orientations that need the whole image; the others
// are handled row by row as they are decoded.
void orientedRows(const std::uint8_t* image, std::size_t width, std::size_t height,
                  unsigned channels, int orientation, std::size_t firstRow, std::size_t count,
                  std::uint8_t* out) {
    const std::size_t rowBytes = width * channels;
    // Orientations 2 to 4 keep the width: 2 mirrors each row, 3 takes the rows from the bottom and
    // mirrors them, and 4 takes the rows from the bottom unchanged.
    if (orientation <= 4) {
        for (std::size_t r = 0; r < count; ++r) {
            std::size_t oy = firstRow + r;
            // With a height of 100, orientations 3 and 4 make output row 0 from source row 99.
            std::size_t sy = orientation == 2 ? oy : height - 1 - oy;
            const std::uint8_t* src = image + sy * rowBytes;
            std::uint8_t* dst = out + r * rowBytes;
            if (orientation == 4) {
                std::memcpy(dst, src, rowBytes);
                continue;
            }
            for (std::size_t x = 0; x < width; ++x)
                std::memcpy(dst + x * channels, src + (width - 1 - x) * channels, channels);
        }
        return;
    }
    // Output rows are source columns. Walking the batch's rows inside each output column
    // reads neighbouring bytes of one source row, which keeps the cache useful.
    const std::size_t outWidth = height, outRowBytes = outWidth * channels;
    for (std::size_t ox = 0; ox < outWidth; ++ox) {
        // Orientations 5 and 8 take output column ox from source row ox, and 6 and 7 from the
        // bottom. For example, with orientation 6 and a height of 100, output column 0 comes from
        // source row 99, which turns the image clockwise.
        std::size_t sy = (orientation == 5 || orientation == 8) ? ox : height - 1 - ox;
        const std::uint8_t* srcRow = image + sy * rowBytes;
        for (std::size_t r = 0; r < count; ++r) {
            std::size_t oy = firstRow + r;
            // Orientations 5 and 6 read source columns from the left, and 7 and 8 from the right.
            std::size_t sx = (orientation == 5 || orientation == 6) ? oy : width - 1 - oy;
            std::memcpy(out + r * outRowBytes + ox * channels, srcRow + sx * channels, channels);
        }
    }
}

// Swaps pixels pairwise from both ends toward the middle, channel by channel; a row 1 pixel wide
// is left as it is.
void mirrorRows(std::uint8_t* rows, std::size_t count, std::size_t width, unsigned channels) {
    for (std::size_t r = 0; r < count; ++r) {
        std::uint8_t* row = rows + r * width * channels;
        for (std::size_t a = 0, b = width - 1; a < b; ++a, --b) {
            for (unsigned c = 0; c < channels; ++c)
                std::swap(row[a * channels + c], row[b * channels + c]);
        }
    }
}

// Sets the status and the reason on the given result and returns a copy, so warnings gathered so
// far are kept.
Result failed(Result& result, Status status, std::string reason) {
    result.status = status;
    result.reason = std::move(reason);
    return result;
}

// How the JPEG's colours are decoded and stored in the PNG.
struct Layout {
    J_COLOR_SPACE decoded = JCS_RGB;
    PngColour colour = PngColour::Rgb;
    unsigned channels = 3;
    // Decoded as CMYK, four channels, and turned into RGB before encoding.
    bool cmyk = false;
};

// YCbCr and RGB are decoded as RGB. CMYK and YCCK are decoded as four CMYK channels and stored as
// three RGB ones. Any other space yields nullopt, which the caller reports as Unsupported.
std::optional<Layout> layoutFor(J_COLOR_SPACE space) {
    switch (space) {
        case JCS_GRAYSCALE:
            return Layout{JCS_GRAYSCALE, PngColour::Gray, 1, false};
        case JCS_YCbCr:
        case JCS_RGB:
            return Layout{JCS_RGB, PngColour::Rgb, 3, false};
        case JCS_CMYK:
        case JCS_YCCK:
            return Layout{JCS_CMYK, PngColour::Rgb, 3, true};
        default:
            return std::nullopt;
    }
}

// The shape of the conversion, fixed once the header and the metadata are read.
struct Plan {
    Layout layout;
    std::uint64_t width = 0, height = 0;
    // The image as the PNG stores it, upright.
    std::uint64_t outWidth = 0, outHeight = 0;
    int orientation = 1;
    bool transposed = false;
    // Orientations other than a plain or mirrored one need the whole image before encoding.
    bool wholeImage = false;
    unsigned threads = 1;
    std::size_t batchRows = 1;
    // Bytes the conversion may use.
    std::uint64_t memoryLimit = 0;

    // CMYK rows hold 4 bytes per pixel before conversion. For a width of 1000, that is 4000
    // decoded bytes against 3000 stored.
    std::size_t decodedRowBytes() const { return width * (layout.cmyk ? 4 : layout.channels); }
    std::size_t rowBytes() const { return width * layout.channels; }
    std::uint32_t pngWidth() const { return static_cast<std::uint32_t>(outWidth); }
    std::uint32_t pngHeight() const { return static_cast<std::uint32_t>(outHeight); }
};

Plan planFor(const jpeg_decompress_struct& info, const Layout& layout, int orientation,
             const Options& options) {
    Plan plan;
    plan.layout = layout;
    plan.width = info.image_width;
    plan.height = info.image_height;
    plan.orientation = orientation;
    // EXIF orientations 5 to 8 swap the axes, so a 4000 x 3000 image with orientation 6 becomes a
    // PNG of 3000 x 4000.
    plan.transposed = orientation >= 5;
    plan.outWidth = plan.transposed ? plan.height : plan.width;
    plan.outHeight = plan.transposed ? plan.width : plan.height;
    // Orientations 1 and 2 are streamed batch by batch, while 3 to 8 keep the whole image in
    // memory.
    plan.wholeImage = orientation > 2;
    plan.threads = resolveThreads(options.threads);
    // At least 1 row per batch for very wide images and at most the image height; for 12000-byte
    // rows, 262144 / 12000 gives 21.
    plan.batchRows = std::clamp<std::size_t>(kBatchBytes / plan.decodedRowBytes(), 1, plan.height);
    // A memory limit of 0 in the options means whatever the system has available.
    plan.memoryLimit = options.memoryLimit ? options.memoryLimit : availableMemory();
    return plan;
}

// Sums the decoder's own need, the encoder's need, the decoded and converted batch buffers, and
// two output rows. When the image has to be turned, the whole image is added, which is 36,000,000
// bytes for 4000 x 3000 RGB.
std::uint64_t memoryNeeded(const JpegDecoder& decoder, const Plan& plan, Level level) {
    const unsigned channels = plan.layout.channels;
    std::uint64_t needed = decoder.memoryNeeded() +
                           ImageDataEncoder::memoryNeeded(level, plan.pngWidth(), plan.pngHeight(),
                                                          channels, plan.threads) +
                           plan.batchRows * (plan.decodedRowBytes() + plan.rowBytes()) +
                           2 * plan.outWidth * channels;
    if (plan.wholeImage) needed += plan.width * plan.height * channels;
    return needed;
}

// The ICC profiles that fit the image's colours: one that converts CMYK into RGB, or one that
// the PNG carries. A profile for other colours is left out with a warning.
struct Profiles {
    std::optional<std::vector<std::uint8_t>> cmyk;
    std::optional<std::vector<std::uint8_t>> carried;
};

// The wanted space follows the layout: CMYK when converting, Gray for one channel, otherwise RGB.
// A CMYK profile is kept only for the conversion, because the PNG is stored as RGB.
Profiles sortProfile(std::optional<std::vector<std::uint8_t>> profile, const Layout& layout,
                     std::vector<std::string>& warnings) {
    Profiles profiles;
    if (!profile) return profiles;
    const IccSpace wanted = layout.cmyk            ? IccSpace::Cmyk
                            : layout.channels == 1 ? IccSpace::Gray
                                                   : IccSpace::Rgb;
    if (iccSpace(*profile) != wanted)
        warnings.push_back("the ICC profile is left out: it does not describe the image's colours");
    else if (layout.cmyk)
        profiles.cmyk = std::move(profile);
    else
        profiles.carried = std::move(profile);
    return profiles;
}

// The chunks before the image data: the header, the colour profile, the density, the EXIF
// data and the comments.
void writeLeadingChunks(PngChunkWriter& png, const Plan& plan, const JpegDecoder& decoder,
                        const std::vector<SavedMarker>& markers,
                        const std::optional<ExifInfo>& exif, const Profiles& profiles) {
    // The header comes first, and the profile, density and EXIF chunks must all come before the
    // image data.
    writeHeader(png, plan.pngWidth(), plan.pngHeight(), plan.layout.colour);
    if (profiles.carried) writeProfile(png, *profiles.carried);
    std::optional<Density> density =
        exif && exif->density ? exif->density : jfifDensity(decoder.info());
    if (density) {
        // The PNG's axes are the source's turned, so a density of 300 x 150 becomes 150 x 300.
        if (plan.transposed) std::swap(density->x, density->y);
        writeDensity(png, *density);
    }
    if (exif) png.chunk("eXIf", exif->tiff);
    for (const std::string& text : comments(markers)) writeComment(png, text);
}

// Decodes every row. Rows that need no turning go to the encoder at once; the others are kept
// in image for writeTurnedImage. False when the decoder failed.
bool decodeRows(JpegDecoder& decoder, const Plan& plan, std::optional<CmykToRgb>& toRgb,
                PngChunkWriter& png, ImageDataEncoder& encoder, std::vector<std::uint8_t>& image) {
    const Layout& layout = plan.layout;
    const std::size_t rowBytes = plan.rowBytes();
    std::vector<std::uint8_t> decoded(plan.batchRows * plan.decodedRowBytes());
    std::vector<std::uint8_t> converted(layout.cmyk ? plan.batchRows * rowBytes : 0);
    if (plan.wholeImage) image.resize(plan.height * rowBytes);
    // Stops early once a PNG write has failed; the caller checks png.failed() itself.
    for (std::size_t y = 0; y < plan.height && !png.failed();) {
        const std::size_t n = std::min<std::size_t>(plan.batchRows, plan.height - y);
        // Whole-image rows without CMYK are decoded straight into image, which saves a copy. CMYK
        // rows are first decoded into the batch buffer and then converted into image.
        std::uint8_t* target =
            plan.wholeImage && !layout.cmyk ? image.data() + y * rowBytes : decoded.data();
        if (!decoder.readRows(target, n)) return false;
        if (layout.cmyk) {
            std::uint8_t* rgb = plan.wholeImage ? image.data() + y * rowBytes : converted.data();
            toRgb->convert(target, rgb, n * plan.width);
            target = rgb;
        }
        if (!plan.wholeImage) {
            // Orientation 2 needs only each row reversed, which is done in place on the batch
            // before encoding.
            if (plan.orientation == 2) mirrorRows(target, n, plan.width, layout.channels);
            encoder.addRows(target, n);
        }
        y += n;
    }
    return true;
}

void writeTurnedImage(const Plan& plan, const std::vector<std::uint8_t>& image, PngChunkWriter& png,
                      ImageDataEncoder& encoder) {
    const unsigned channels = plan.layout.channels;
    const std::size_t outRowBytes = plan.outWidth * channels;
    // At least 16 rows per batch, so that turning walks along source rows in runs.
    const std::size_t outBatch =
        std::min<std::size_t>(std::max<std::size_t>(kBatchBytes / outRowBytes, 16), plan.outHeight);
    std::vector<std::uint8_t> rows(outBatch * outRowBytes);
    for (std::size_t y = 0; y < plan.outHeight && !png.failed(); y += outBatch) {
        const std::size_t n = std::min<std::size_t>(outBatch, plan.outHeight - y);
        orientedRows(image.data(), plan.width, plan.height, channels, plan.orientation, y, n,
                     rows.data());
        encoder.addRows(rows.data(), n);
    }
}

// What the decoder found once the image data is read: its warnings and how far the data went.
void noteDecoderEnd(JpegDecoder& decoder, const Plan& plan, Result& result) {
    // A failure reported by finish is kept as a warning, and the decoder's summary of warnings is
    // placed first in the list.
    if (!decoder.finish()) result.warnings.push_back(decoder.reason());
    if (std::string summary = decoder.warningSummary(); !summary.empty())
        result.warnings.insert(result.warnings.begin(), summary);
    result.rowsDecoded = decoder.rowsDecoded();
    result.height = static_cast<std::uint32_t>(plan.height);
    // rowsDecoded and height let the caller say how much of the image was decoded; fileEndedEarly
    // is taken from reachedEnd.
    result.fileEndedEarly = decoder.reachedEnd();
}

// A result that cannot be written is the whole story: the image data left unread then is no
// damage of the JPEG's, and nothing else found on the way matters any more.
Result writeFailed() {
    Result failure;
    return failed(failure, Status::WriteFailed, "cannot write the PNG");
}

// The limit is given in the message as 1 gigapixel; a fresh Result carries no warnings.
Result tooManyPixels(std::uint64_t width, std::uint64_t height) {
    Result result;
    return failed(result, Status::TooLarge,
                  "image is " + dimensions(width, height) + ", more than the 1 gigapixel limit");
}

Result tooMuchMemory(const Plan& plan, std::uint64_t needed) {
    Result result;
    return failed(result, Status::TooLarge,
                  "image is " + dimensions(plan.width, plan.height) + " and needs " +
                      megabytes(needed) + " of memory, more than the " +
                      megabytes(plan.memoryLimit) + " available");
}

// Order of steps: the header, then the pixel limit before anything is allocated, then the
// metadata, the plan and the memory check, all before decoder.start. Only after that are chunks
// written and rows decoded.
Result convertStream(JpegDecoder& decoder, ByteSink& sink, const Options& options) {
    Result result;
    if (!decoder.readHeader()) return failed(result, decoder.status(), decoder.reason());
    const jpeg_decompress_struct& info = decoder.info();
    const std::optional<Layout> layout = layoutFor(info.jpeg_color_space);
    if (!layout)
        return failed(
            result, Status::Unsupported,
            "unsupported colour layout (" + std::to_string(info.num_components) + " components)");
    // The product is taken in 64 bits, so two large 32-bit dimensions cannot overflow it.
    if (std::uint64_t{info.image_width} * info.image_height > kMaxPixels)
        return tooManyPixels(info.image_width, info.image_height);

    const std::vector<SavedMarker> markers = decoder.savedMarkers();
    std::optional<std::vector<std::uint8_t>> profile = assembleIccProfile(markers, result.warnings);
    const std::optional<ExifInfo> exif = readExif(markers, result.warnings);
    const Plan plan = planFor(info, *layout, exif ? exif->orientation : 1, options);
    if (const std::uint64_t needed = memoryNeeded(decoder, plan, options.level);
        needed > plan.memoryLimit)
        return tooMuchMemory(plan, needed);
    const Profiles profiles = sortProfile(std::move(profile), *layout, result.warnings);

    // The decoder is given the same memory limit that the plan was checked against.
    if (!decoder.start(layout->decoded, plan.memoryLimit))
        return failed(result, decoder.status(), decoder.reason());
    std::optional<CmykToRgb> toRgb;
    if (layout->cmyk) {
        // Adobe's applications store CMYK inverted and mark their files; YCCK always has the mark.
        const std::span<const std::uint8_t> cmykProfile =
            profiles.cmyk ? std::span<const std::uint8_t>(*profiles.cmyk)
                          : std::span<const std::uint8_t>();
        // The converter receives the profile, which is empty when there is none, and whether an
        // Adobe marker was seen.
        toRgb.emplace(cmykProfile, info.saw_Adobe_marker);
        if (!cmykProfile.empty() && !toRgb->usesProfile())
            result.warnings.push_back(
                "the CMYK profile could not be used; colours are converted without it");
    }

    PngChunkWriter png(sink);
    writeLeadingChunks(png, plan, decoder, markers, exif, profiles);
    ImageDataEncoder encoder(png, options.level, plan.pngWidth(), plan.pngHeight(),
                             layout->channels, plan.threads, options.instructionSet);
    std::vector<std::uint8_t> image;
    if (!decodeRows(decoder, plan, toRgb, png, encoder, image))
        return failed(result, decoder.status(), decoder.reason());
    // Checked before noteDecoderEnd, so that a write failure is not reported as data that ended
    // early.
    if (png.failed()) return writeFailed();
    noteDecoderEnd(decoder, plan, result);
    if (plan.wholeImage) writeTurnedImage(plan, image, png, encoder);
    // The encoder is finished only while writes still succeed.
    if (!png.failed()) encoder.finish();
    if (options.origin) {
        placement::SourceRecord origin = *options.origin;
        // The origin record notes whether all the data was read. It is written after the image
        // data and before IEND.
        origin.complete = !result.dataEndedEarly();
        png.chunk(placement::kRecordChunkType, placement::encodeRecord(origin));
    }
    png.chunk("IEND", {});
    if (png.failed()) return writeFailed();
    return result;
}

constexpr char kFolderReason[] = "it is a folder, not a file";
constexpr char kNotRegularReason[] = "not a regular file";

// Why a source open on fd cannot be converted (a folder, a pipe, a device), or null.
const char* notAFileReason(int fd) {
    // Returns null both for a regular file and when fstat fails, so only a known non-regular type
    // stops the conversion.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISREG(st.st_mode)) return nullptr;
    return S_ISDIR(st.st_mode) ? kFolderReason : kNotRegularReason;
}

// Only bad_alloc and system_error, such as a thread that cannot be started, become results; any
// other exception propagates.
Result guarded(JpegDecoder& decoder, ByteSink& sink, const Options& options) {
    try {
        return convertStream(decoder, sink, options);
    } catch (const std::bad_alloc&) {
        Result result;
        return failed(result, Status::OutOfMemory, "not enough memory to convert it");
    } catch (const std::system_error& e) {
        Result result;
        return failed(result, Status::OutOfMemory,
                      std::string("cannot start a thread: ") + e.what());
    }
}

}  // namespace

Result convertJpegToPng(std::span<const std::uint8_t> jpeg, std::vector<std::uint8_t>& png,
                        const Options& options) {
    // The vector is emptied first and again on any failure, so the caller never sees partial
    // output.
    png.clear();
    RefusedCalls refused;
    RefusalScope scope(&refused);
    // The hook runs inside the refusal scope, so calls it makes are recorded as well.
    if (options.beforeDecoding) options.beforeDecoding();
    JpegDecoder decoder;
    decoder.setSource(jpeg);
    VectorSink sink(png);
    Result result = guarded(decoder, sink, options);
    // A refused call replaces whatever the conversion returned, warnings included.
    if (refused.any()) {
        Result refusal;
        result = failed(refusal, Status::Refused, refused.reason());
    }
    if (!result.ok()) png.clear();
    return result;
}

// Must be called before the lock-down: it fixes the core count and opens /proc/meminfo while both
// are still reachable.
void prepareForSandbox() {
    coreCount();
    memoryInfoFile();
}

Result openSource(const std::filesystem::path& source, placement::UniqueFd& fd) {
    Result result;
    // A pipe would wait for a writer, and a device might; neither is a photo.
    placement::UniqueFd opened(
        ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!opened) {
        int error = errno;
        // The caller's descriptor is emptied on every failure.
        fd.reset();
        if (refusedBySandbox(error, source, R_OK))
            return failed(result, Status::Refused, "cannot read it: refused by the sandbox");
        std::string text = std::strerror(error);
        // strerror's capital letter is lowered so that the message reads "cannot read it: no such
        // file or directory".
        if (!text.empty())
            text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
        return failed(result, Status::ReadFailed, "cannot read it: " + text);
    }
    if (const char* reason = notAFileReason(opened.get())) {
        fd.reset();
        return failed(result, Status::ReadFailed, reason);
    }
    // Reads of a regular file never wait anyway; a file lock could otherwise make them fail.
    ::fcntl(opened.get(), F_SETFL, ::fcntl(opened.get(), F_GETFL) & ~O_NONBLOCK);
    fd = std::move(opened);
    return result;
}

// The descriptor stays open through the conversion and is closed when fd goes out of scope.
Result convertFile(const std::filesystem::path& source, const std::filesystem::path& destination,
                   const Options& options) {
    placement::UniqueFd fd;
    Result result = openSource(source, fd);
    if (!result.ok()) return result;
    return convertFile(fd.get(), destination, options);
}

Result convertFile(int sourceFd, const std::filesystem::path& destination, const Options& options) {
    AtomicFile out(destination);
    Result result = convertFile(sourceFd, out, options);
    // Commit runs only after a successful conversion. A failed commit becomes the whole result and
    // drops the warnings.
    if (result.ok() && !out.commit()) {
        result.status = out.refused() ? Status::Refused : Status::WriteFailed;
        result.reason = out.error();
        result.warnings.clear();
    }
    return result;
}

Result convertFile(int sourceFd, AtomicFile& out, const Options& options) {
    Result result;
    // The descriptor may come from the caller, so its type is checked here as well.
    if (const char* reason = notAFileReason(sourceFd))
        return failed(result, Status::ReadFailed, reason);
    struct stat source {};
    // The source's modification time is copied only when requested and when fstat succeeds.
    if (options.keepModificationTime && ::fstat(sourceFd, &source) == 0)
        out.setModificationTime(source.st_mtim);
    RefusedCalls refused;
    RefusalScope scope(&refused);
    if (options.beforeDecoding) options.beforeDecoding();
    JpegDecoder decoder;
    decoder.setSource(sourceFd);
    result = guarded(decoder, out, options);
    if (refused.any()) {
        // Whatever the conversion made of a refused call, its result is not trusted.
        out.discard();
        Result refusal;
        return failed(refusal, Status::Refused, refused.reason());
    }
    // Finishing the file is left to this function, and committing it to the caller.
    if (result.ok() && !out.finish()) {
        result.status = out.refused() ? Status::Refused : Status::WriteFailed;
        result.reason = out.error();
        result.warnings.clear();
    } else if (!result.ok()) {
        // When the file reports its own error, that text is more specific than the generic write
        // message and replaces it.
        if (result.status == Status::WriteFailed && !out.error().empty()) {
            if (out.refused()) result.status = Status::Refused;
            result.reason = out.error();
        }
        // Any failed conversion leaves no output file behind.
        out.discard();
    }
    return result;
}

std::filesystem::path destinationFor(const std::filesystem::path& source,
                                     const std::optional<std::filesystem::path>& outputFolder) {
    std::string name = source.filename().string();
    std::size_t dot = name.rfind('.');
    // Only the last extension is removed, so "a.b.jpeg" gives "a.b.png". A name starting with its
    // only dot is kept whole, so ".jpg" gives ".jpg.png".
    std::string base = (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
    // Without an output folder, the PNG goes next to its source.
    std::filesystem::path folder = outputFolder ? *outputFolder : source.parent_path();
    return folder / (base + ".png");
}

const char* reasonCode(Status status) {
    switch (status) {
        case Status::Ok:
            // A successful conversion has an empty code.
            return "";
        case Status::ReadFailed:
            return "read-failed";
        case Status::Empty:
            return "empty";
        case Status::NotJpeg:
            return "not-jpeg";
        case Status::Truncated:
            return "truncated";
        case Status::Damaged:
            return "damaged";
        case Status::Unsupported:
            return "unsupported";
        case Status::TooLarge:
            return "too-large";
        case Status::OutOfMemory:
            return "out-of-memory";
        case Status::WriteFailed:
            return "write-failed";
        case Status::Refused:
            return "refused";
    }
    return "";
}

const char* levelName(Level level) {
    switch (level) {
        case Level::Fast:
            return "fast";
        case Level::Default:
            return "default";
        case Level::Best:
            return "best";
    }
    return "default";
}

std::optional<Level> levelFromName(std::string_view name) {
    for (Level level : {Level::Fast, Level::Default, Level::Best}) {
        // Names must match exactly, including case; anything else yields nullopt.
        if (name == levelName(level)) return level;
    }
    return std::nullopt;
}

}  // namespace pelomar::converter
