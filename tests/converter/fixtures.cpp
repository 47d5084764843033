/*
 * Builds test inputs and independent readers for checking the converter. encodeJpeg turns a
 * JpegRecipe into JPEG bytes through libjpeg, embedding marker payloads made by exifSegment,
 * iccSegments and the profile helpers. refereeDecode and readPng decode results through libjpeg
 * and libpng, and each turns a library error into nullopt by a longjmp back to its own setjmp.
 * upright reorients a decoded image the way an EXIF orientation asks, so the converter's output
 * can be predicted. TempDir, the file helpers and runProgram give tests a scratch folder and a way
 * to run a program with its streams captured to files there.
 */
#include "fixtures.h"

#include <fcntl.h>
#include <jpeglib.h>
#include <lcms2.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

// Passed to posix_spawn so the child gets this process's environment.
extern char** environ;

namespace fixtures {
namespace {

// The number of samples per pixel that encodeJpeg hands libjpeg. YCbCr and StoredRgb fall to the
// default of 3 because both take RGB input.
int componentsOf(JpegColour colour) {
    switch (colour) {
        case JpegColour::Gray:
            return 1;
        case JpegColour::TwoChannels:
            return 2;
        case JpegColour::Cmyk:
        case JpegColour::Ycck:
            return 4;
        default:
            return 3;
    }
}

// A deterministic row-major texture with components interleaved; coordinate ramps, an XOR term and
// coarse bands give edges and gradients rather than a flat field. The sum can exceed 255 and is
// kept modulo 256 by the cast.
Bytes pattern(int width, int height, int components) {
    Bytes pixels(std::size_t(width) * height * components);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c) {
                int v =
                    x * 5 + y * 3 + c * 70 + ((x ^ (y * 3)) & 15) * 4 + ((x / 7 + y / 5) % 3) * 30;
                pixels[(std::size_t(y) * width + x) * components + c] =
                    static_cast<std::uint8_t>(v);
            }
        }
    }
    return pixels;
}

// Appends the low size bytes of value, most significant first when bigEndian: 42 with size 2 gives
// 00 2A big-endian and 2A 00 little-endian.
void appendBytes(Bytes& out, std::uint32_t value, int size, bool bigEndian) {
    for (int k = 0; k < size; ++k) {
        int shift = bigEndian ? 8 * (size - 1 - k) : 8 * k;
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// pub must stay the first member so the error manager pointer libjpeg passes to error_exit can be
// cast back to JpegError to reach jump.
struct JpegError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// Cursor for libpng's read callback: at counts the bytes of data already handed out.
struct PngInput {
    std::span<const std::uint8_t> data;
    std::size_t at = 0;
};

}  // namespace

// Follows libjpeg's required order: the input colour space is set before jpeg_set_defaults, which
// derives the stored colour space and header flags from it; overrides come next, then start,
// markers, scanlines and finish. Errors go to libjpeg's standard handler, which ends the process
// rather than returning.
Bytes encodeJpeg(const JpegRecipe& recipe) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates and grows buffer itself and sets size at finish; the buffer is
    // released with free after it is copied out.
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(recipe.width);
    c.image_height = static_cast<JDIMENSION>(recipe.height);
    c.input_components = componentsOf(recipe.colour);
    // TwoChannels has no libjpeg colour space, so it is marked unknown and its two components are
    // stored as given.
    switch (recipe.colour) {
        case JpegColour::Gray:
            c.in_color_space = JCS_GRAYSCALE;
            break;
        case JpegColour::Cmyk:
        case JpegColour::Ycck:
            c.in_color_space = JCS_CMYK;
            break;
        case JpegColour::TwoChannels:
            c.in_color_space = JCS_UNKNOWN;
            break;
        default:
            c.in_color_space = JCS_RGB;
            break;
    }
    jpeg_set_defaults(&c);
    // StoredRgb keeps RGB in the file without conversion to YCbCr, and Ycck stores the CMYK input
    // as YCCK. Both calls must follow jpeg_set_defaults, which would otherwise reset the colour
    // space.
    if (recipe.colour == JpegColour::StoredRgb) jpeg_set_colorspace(&c, JCS_RGB);
    if (recipe.colour == JpegColour::Ycck) jpeg_set_colorspace(&c, JCS_YCCK);
    jpeg_set_quality(&c, recipe.quality, TRUE);
    // A gray image has one component and so keeps 1 x 1. With the default 2 x 2, a YCbCr image
    // keeps luma at full resolution and halves chroma both ways.
    for (int k = 0; k < c.num_components; ++k) {
        c.comp_info[k].h_samp_factor = k == 0 && c.num_components > 1 ? recipe.hSample : 1;
        c.comp_info[k].v_samp_factor = k == 0 && c.num_components > 1 ? recipe.vSample : 1;
    }
    // Called once the colour space is final, because the progression script depends on the number
    // of components.
    if (recipe.progressive) jpeg_simple_progression(&c);
    c.arith_code = recipe.arithmetic ? TRUE : FALSE;
    c.optimize_coding = recipe.optimiseCoding ? TRUE : FALSE;
    // When restart_in_rows is non-zero, libjpeg computes the restart interval from it and ignores
    // restart_interval.
    c.restart_in_rows = recipe.restartRows;
    c.restart_interval = static_cast<unsigned>(recipe.restartBlocks);
    // Overrides the flag that jpeg_set_colorspace set, so a JFIF header appears only when asked
    // for and only for the two colour spaces JFIF covers.
    c.write_JFIF_header =
        recipe.jfif && (recipe.colour == JpegColour::YCbCr || recipe.colour == JpegColour::Gray);
    c.density_unit = static_cast<UINT8>(recipe.densityUnit);
    c.X_density = static_cast<UINT16>(recipe.xDensity);
    c.Y_density = static_cast<UINT16>(recipe.yDensity);
    // Set after jpeg_set_colorspace, which turns the Adobe marker on for CMYK and YCCK; other
    // colours keep the library's choice.
    if (recipe.colour == JpegColour::Cmyk || recipe.colour == JpegColour::Ycck)
        c.write_Adobe_marker = recipe.adobeMarker ? TRUE : FALSE;
    // jpeg_write_marker is allowed only between jpeg_start_compress and the first scanline, so the
    // recipe's markers land after the headers the library writes.
    jpeg_start_compress(&c, TRUE);
    for (const auto& [marker, payload] : recipe.markers)
        jpeg_write_marker(&c, marker, payload.data(), static_cast<unsigned>(payload.size()));

    // Rows are taken at next_scanline * rowBytes: row 2 of a 48-wide RGB image starts at byte 2 *
    // 144 = 288.
    Bytes pixels = recipe.pixels.empty() ? pattern(recipe.width, recipe.height, c.input_components)
                                         : recipe.pixels;
    const std::size_t rowBytes = std::size_t(recipe.width) * c.input_components;
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = pixels.data() + c.next_scanline * rowBytes;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// Decodes with default settings as the pixel reference. A libjpeg error calls error_exit, which
// longjmps to the setjmp below; there the decoder is destroyed and nullopt is returned. The empty
// emit_message discards warnings.
std::optional<Image> refereeDecode(std::span<const std::uint8_t> jpeg) {
    jpeg_decompress_struct d{};
    JpegError err{};
    Image image;
    d.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = [](j_common_ptr cinfo) {
        std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
    };
    err.pub.emit_message = [](j_common_ptr, int) {};
    jpeg_create_decompress(&d);
    // Placed after jpeg_create_decompress so the cleanup after a jump always has a created object
    // to destroy.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&d);
        return std::nullopt;
    }
    jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&d, TRUE);
    // Chooses the output from the stored colour space: gray stays gray, CMYK and YCCK both come
    // out as CMYK, and every other space is requested as RGB.
    switch (d.jpeg_color_space) {
        case JCS_GRAYSCALE:
            d.out_color_space = JCS_GRAYSCALE;
            break;
        case JCS_CMYK:
        case JCS_YCCK:
            d.out_color_space = JCS_CMYK;
            break;
        default:
            d.out_color_space = JCS_RGB;
            break;
    }
    // Output size and component count are known only after jpeg_start_decompress, so the buffer is
    // sized here.
    jpeg_start_decompress(&d);
    image.width = static_cast<int>(d.output_width);
    image.height = static_cast<int>(d.output_height);
    image.channels = d.output_components;
    image.pixels.resize(std::size_t(image.width) * image.height * image.channels);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row =
            image.pixels.data() + std::size_t(d.output_scanline) * image.width * image.channels;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return image;
}

// No transformations are requested, so rows hold samples as stored: palette indices stay indices
// and 16-bit samples take two bytes. A libpng error calls png_longjmp back to the setjmp, and the
// read callback raises an error when asked for bytes past the end of the span.
std::optional<Png> readPng(std::span<const std::uint8_t> bytes) {
    png_structp p = png_create_read_struct(
        PNG_LIBPNG_VER_STRING, nullptr,
        [](png_structp failing, png_const_charp) { png_longjmp(failing, 1); },
        [](png_structp, png_const_charp) {});
    png_infop info = png_create_info_struct(p);
    PngInput input{bytes};
    Png png;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(p))) {
        png_destroy_read_struct(&p, &info, nullptr);
        return std::nullopt;
    }
    // libpng pulls all data through this callback; input and the callback's state both live in
    // this frame, for the whole read.
    png_set_read_fn(p, &input, [](png_structp reading, png_bytep out, png_size_t n) {
        auto* in = static_cast<PngInput*>(png_get_io_ptr(reading));
        if (in->at + n > in->data.size()) png_error(reading, "read past the end");
        std::memcpy(out, in->data.data() + in->at, n);
        in->at += n;
    });
    png_read_info(p, info);
    png.image.width = static_cast<int>(png_get_image_width(p, info));
    png.image.height = static_cast<int>(png_get_image_height(p, info));
    png.image.channels = png_get_channels(p, info);
    png.colourType = png_get_color_type(p, info);
    png.bitDepth = png_get_bit_depth(p, info);
    // Counts bytes at the stored depth and channel count: 40 pixels of 8-bit RGB give 120.
    std::size_t rowBytes = png_get_rowbytes(p, info);
    png.image.pixels.resize(rowBytes * png.image.height);
    for (int y = 0; y < png.image.height; ++y)
        rows.push_back(png.image.pixels.data() + y * rowBytes);
    png_read_image(p, rows.data());
    // png_read_end also reads chunks placed after the image data, so metadata stored after IDAT is
    // in info as well.
    png_read_end(p, info);

    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileSize = 0;
    // Copied out now because these pointers belong to libpng's info struct, which
    // png_destroy_read_struct frees. The profile name and compression method are ignored.
    if (png_get_iCCP(p, info, &name, &compression, &profile, &profileSize))
        png.icc = Bytes(profile, profile + profileSize);
    png_uint_32 exifSize = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(p, info, &exifSize, &exif)) png.exif = Bytes(exif, exif + exifSize);
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    // unit keeps the pHYs unit code: 1 is per metre and 0 is unknown.
    if (png_get_pHYs(p, info, &x, &y, &unit)) {
        png.phys = std::make_pair(x, y);
        png.physUnit = unit;
    }
    png_textp texts = nullptr;
    int textCount = 0;
    png_get_text(p, info, &texts, &textCount);
    // libpng gathers tEXt, zTXt and iTXt entries in file order; each key and text is copied before
    // the struct is destroyed.
    for (int k = 0; k < textCount; ++k) png.texts.emplace_back(texts[k].key, texts[k].text);
    png_destroy_read_struct(&p, &info, nullptr);
    return png;
}

// Each of the three moves builds a new image by asking, for every output pixel, which input pixel
// to copy. Orientation 6 is transpose then flipH: out(x, y) = in(y, H-1-x), a quarter turn
// clockwise, so a 48 x 32 image comes out 32 x 48. Values outside 2 to 8 return the image
// unchanged.
Image upright(const Image& stored, int orientation) {
    auto offset = [](const Image& im, int x, int y) {
        return (std::size_t(y) * im.width + x) * im.channels;
    };
    // Only the axes change when swapAxes is set; the pixel count stays that of the input.
    auto remap = [&](const Image& in, bool swapAxes, auto source) {
        Image out{
            swapAxes ? in.height : in.width, swapAxes ? in.width : in.height, in.channels, {}};
        out.pixels.resize(in.pixels.size());
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x) {
                auto [sx, sy] = source(x, y, in);
                std::memcpy(out.pixels.data() + offset(out, x, y),
                            in.pixels.data() + offset(in, sx, sy), in.channels);
            }
        return out;
    };
    auto flipH = [&](const Image& in) {
        return remap(in, false,
                     [](int x, int y, const Image& i) { return std::pair(i.width - 1 - x, y); });
    };
    auto flipV = [&](const Image& in) {
        return remap(in, false,
                     [](int x, int y, const Image& i) { return std::pair(x, i.height - 1 - y); });
    };
    auto transpose = [&](const Image& in) {
        return remap(in, true, [](int x, int y, const Image&) { return std::pair(y, x); });
    };
    switch (orientation) {
        case 2:
            return flipH(stored);
        case 3:
            return flipV(flipH(stored));
        case 4:
            return flipV(stored);
        case 5:
            return transpose(stored);
        case 6:
            return flipH(transpose(stored));
        case 7:
            return flipV(flipH(transpose(stored)));
        case 8:
            return flipV(transpose(stored));
        default:
            return stored;
    }
}

// Writes an IFD0 of 12-byte entries in ascending tag order, then a zero next-IFD link, then the
// values too large for an entry. A segment offset is a TIFF offset plus the 6 signature bytes.
Bytes exifSegment(int orientation, bool bigEndian, std::uint32_t xDpi, std::uint32_t yDpi,
                  bool exifIfd) {
    // The TIFF structure's offsets count from its byte-order mark, after the signature.
    Bytes tiff = {'E', 'x', 'i', 'f', 0, 0};
    tiff.push_back(bigEndian ? 'M' : 'I');
    tiff.push_back(bigEndian ? 'M' : 'I');
    appendBytes(tiff, 42, 2, bigEndian);
    appendBytes(tiff, 8, 4, bigEndian);
    // A resolution takes three entries: XResolution, YResolution and ResolutionUnit.
    int entries = (orientation ? 1 : 0) + (xDpi ? 3 : 0) + (exifIfd ? 1 : 0);
    appendBytes(tiff, static_cast<std::uint32_t>(entries), 2, bigEndian);
    // Values start after the header (8 bytes), the count (2), the entries and the link (4). With
    // orientation and resolution there are 4 entries, giving 8 + 2 + 48 + 4 = 62.
    std::uint32_t valuesAt = 8 + 2 + 12 * entries + 4;
    // Each entry is tag, type and count, then a four-byte value field. A SHORT fills the first two
    // bytes and zero pads the rest; otherwise the field holds a 32-bit value or offset.
    auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                     std::uint32_t value, bool inline16) {
        appendBytes(tiff, tag, 2, bigEndian);
        appendBytes(tiff, type, 2, bigEndian);
        appendBytes(tiff, count, 4, bigEndian);
        if (inline16) {
            appendBytes(tiff, value, 2, bigEndian);
            appendBytes(tiff, 0, 2, bigEndian);
        } else {
            appendBytes(tiff, value, 4, bigEndian);
        }
    };
    if (orientation) entry(0x0112, 3, 1, static_cast<std::uint32_t>(orientation), true);
    if (xDpi) {
        // RATIONAL values (type 5) take eight bytes and so live out of line, YResolution's 8 bytes
        // after XResolution's. Unit 2 means inches.
        entry(0x011A, 5, 1, valuesAt, false);
        entry(0x011B, 5, 1, valuesAt + 8, false);
        entry(0x0128, 3, 1, 2, true);
    }
    // The EXIF IFD follows IFD0's values.
    if (exifIfd) entry(0x8769, 4, 1, valuesAt + (xDpi ? 16 : 0), false);
    appendBytes(tiff, 0, 4, bigEndian);
    if (xDpi) {
        // Each rational is written as numerator then denominator, for example 300/1.
        for (std::uint32_t v : {xDpi, 1u, yDpi, 1u}) appendBytes(tiff, v, 4, bigEndian);
    }
    if (exifIfd) {
        // The EXIF IFD: one entry with its four-byte value inline, then a zero link.
        appendBytes(tiff, 1, 2, bigEndian);
        appendBytes(tiff, 0x9000, 2, bigEndian);  // ExifVersion, UNDEFINED, four bytes inline
        appendBytes(tiff, 7, 2, bigEndian);
        appendBytes(tiff, 4, 4, bigEndian);
        tiff.insert(tiff.end(), {'0', '2', '3', '2'});
        appendBytes(tiff, 0, 4, bigEndian);
    }
    return tiff;
}

// Each share is ceil(size / count) bytes and the last takes what remains, so 10 bytes in 3 give 4,
// 4 and 2. If count exceeds the size, the extra segments carry no profile bytes.
std::vector<Bytes> iccSegments(const Bytes& profile, int count) {
    std::vector<Bytes> segments;
    std::size_t per = (profile.size() + count - 1) / count;
    for (int k = 0; k < count; ++k) {
        Bytes seg = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
        seg.push_back(static_cast<std::uint8_t>(k + 1));
        seg.push_back(static_cast<std::uint8_t>(count));
        std::size_t from = std::min(profile.size(), per * k),
                    to = std::min(profile.size(), per * (k + 1));
        seg.insert(seg.end(), profile.begin() + from, profile.begin() + to);
        segments.push_back(std::move(seg));
    }
    return segments;
}

// Takes ownership and closes the profile. The first call, with no buffer, only reports the size;
// the second fills the buffer.
Bytes saveProfile(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

Bytes srgbProfile() {
    return saveProfile(cmsCreate_sRGBProfile());
}

Bytes grayProfile() {
    // A 2.2 gamma curve and D50 white point; the curve is freed once the profile is built.
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
    cmsFreeToneCurve(gamma);
    return saveProfile(profile);
}

// Full cyan (255) with inverted set is written as 0.
Bytes flatCmyk(int width, int height, int c, int m, int y, int k, bool inverted) {
    Bytes pixels;
    for (int i = 0; i < width * height; ++i) {
        for (int v : {c, m, y, k})
            pixels.push_back(static_cast<std::uint8_t>(inverted ? 255 - v : v));
    }
    return pixels;
}

// mkdtemp replaces the XXXXXX in place and creates the folder, readable only by its owner. Failure
// throws, so a constructed TempDir always has a path.
TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "pelomar-converter-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

// Grants the owner full rights on everything inside first, so remove_all can delete what a test
// made read-only. Errors from the calls that take ec are ignored.
TempDir::~TempDir() {
    std::error_code ec;
    for (auto& entry : std::filesystem::recursive_directory_iterator(m_path, ec))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

// Lists top-level names only, not subfolders; throws if the folder cannot be read.
std::vector<std::string> TempDir::entries() const {
    std::vector<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(m_path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened gives empty bytes.
Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates the file or truncates an existing one.
void writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
    writeFile(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// argv[0] is program as given, so there is no PATH search. Standard output always goes to
// stdout.txt in captureDir, truncated. The child is waited for, then its capture files are read
// back.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& captureDir, const ProgramStreams& streams) {
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of all, which outlive posix_spawn.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto outPath = captureDir / "stdout.txt", errPath = captureDir / "stderr.txt";
    const std::string input = streams.input.empty() ? "/dev/null" : streams.input.string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // errorFd takes precedence over mergeErrors. The merge duplicates descriptor 1 after it is
    // opened, so both streams share one open file and offset and their lines interleave as
    // written.
    if (streams.errorFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, streams.errorFd, 2);
    else if (streams.mergeErrors)
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    // A descriptor duplicated onto itself loses close-on-exec.
    for (int fd : streams.inherited) posix_spawn_file_actions_adddup2(&actions, fd, fd);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A failed spawn returns status -1 with the reason in err, and nothing is waited for.
    if (spawned != 0) return {-1, "", "spawn failed: " + std::string(std::strerror(spawned))};
    int status = 0;
    // Retries when a signal interrupts the wait.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ProgramRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    Bytes out = readFile(outPath);
    run.out.assign(out.begin(), out.end());
    // Only a separate stderr.txt is read back: with mergeErrors the errors are already in out, and
    // with errorFd they are not captured.
    if (streams.errorFd < 0 && !streams.mergeErrors) {
        Bytes err = readFile(errPath);
        run.err.assign(err.begin(), err.end());
    }
    return run;
}

}  // namespace fixtures
