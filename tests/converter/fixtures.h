#pragma once
// Builders for test inputs (JPEGs encoded on the fly with libjpeg) and independent readers
// for checking the output (libjpeg-turbo's own decode as the pixel referee, libpng for PNG).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;

enum class JpegColour { YCbCr, Gray, StoredRgb, Cmyk, Ycck, TwoChannels };

struct JpegRecipe {
    int width = 48;
    int height = 32;
    JpegColour colour = JpegColour::YCbCr;
    // Sampling factors of the first component; the others use 1 x 1.
    int hSample = 2;
    int vSample = 2;
    bool progressive = false;
    bool arithmetic = false;
    bool optimiseCoding = false;
    int restartRows = 0;
    int restartBlocks = 0;
    int quality = 85;
    bool adobeMarker = true;  // CMYK and YCCK only
    bool jfif = true;
    int densityUnit = 0;  // JFIF: 0 aspect only, 1 per inch, 2 per cm
    int xDensity = 1;
    int yDensity = 1;
    // Markers written after the headers, in order: (marker code, payload).
    std::vector<std::pair<int, Bytes>> markers;
    // Input samples (width * height * components); a textured pattern when empty.
    Bytes pixels;
};

Bytes encodeJpeg(const JpegRecipe& recipe);

struct Image {
    int width = 0;
    int height = 0;
    int channels = 0;
    Bytes pixels;
};

// What djpeg would write: default settings, RGB for colour, gray for gray, raw CMYK for CMYK.
// Warnings are ignored, as djpeg ignores them.
std::optional<Image> refereeDecode(std::span<const std::uint8_t> jpeg);

struct Png {
    Image image;
    int colourType = -1;
    int bitDepth = 0;
    std::optional<Bytes> icc;
    std::optional<Bytes> exif;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> phys;
    int physUnit = -1;
    std::vector<std::pair<std::string, std::string>> texts;
};

// Reads a PNG with libpng, expanding nothing; nullopt when libpng rejects it.
std::optional<Png> readPng(std::span<const std::uint8_t> png);

// Flips and turns the way the EXIF orientation says, built from the three primitive moves.
Image upright(const Image& stored, int orientation);

// An EXIF APP1 payload ("Exif\0\0" and a TIFF structure) with one IFD0 holding the given
// orientation (0 leaves it out) and, when xDpi > 0, a resolution in dots per inch; with
// exifIfd, IFD0 also links to an EXIF IFD that holds the EXIF version.
Bytes exifSegment(int orientation, bool bigEndian, std::uint32_t xDpi = 0, std::uint32_t yDpi = 0,
                  bool exifIfd = false);

// APP2 payloads holding profile split into count segments.
std::vector<Bytes> iccSegments(const Bytes& profile, int count);
// The profile's bytes; closes the profile.
Bytes saveProfile(void* profile);
Bytes srgbProfile();
Bytes grayProfile();

// A patch of one CMYK value (0 = no ink), stored inverted (255 = no ink) when inverted is set, as
// Adobe writes it.
Bytes flatCmyk(int width, int height, int c, int m, int y, int k, bool inverted);

class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }
    // Names of everything in the folder, sorted.
    std::vector<std::string> entries() const;

  private:
    std::filesystem::path m_path;
};

// How a program started by runProgram ended and what it wrote.
struct ProgramRun {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

struct ProgramStreams {
    std::filesystem::path input;  // standard input, /dev/null when empty
    bool mergeErrors = false;     // standard error into out as well, keeping the order of lines
    int errorFd = -1;             // standard error to this descriptor instead (a terminal, say)
    std::vector<int> inherited;   // descriptors the program inherits at the same numbers
};

// Starts program with args (no shell) and waits for it; captureDir holds its output meanwhile.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& captureDir, const ProgramStreams& streams = {});

Bytes readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
void writeFile(const std::filesystem::path& path, const std::string& text);

}  // namespace fixtures
