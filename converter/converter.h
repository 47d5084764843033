#pragma once
// pelomar-convert as a library: JPEG in, PNG out, pixel-exact with libjpeg-turbo's decoder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "converter/instruction_set.h"
#include "placement/source_record.h"
#include "placement/unique_fd.h"

namespace pelomar::converter {

class AtomicFile;

enum class Level { Fast, Default, Best };

struct Options {
    Level level = Level::Default;
    // Threads that compress one image; 0 means one per core.
    unsigned threads = 0;
    // The build of the encoder's row loops; the widest the processor runs unless a test or a
    // benchmark wants another (one the processor lacks falls back to the plain build).
    InstructionSet instructionSet = bestInstructionSet();
    // Bytes the conversion may use; 0 means what the machine has available right now.
    std::uint64_t memoryLimit = 0;
    // The PNG gets the source file's modification time.
    bool keepModificationTime = false;
    // The source that the PNG is made from, recorded in it after the image data (where it is
    // known whether the data was whole), so that a later run can tell its own result.
    std::optional<placement::SourceRecord> origin;
    // Runs on the converting thread just before the first byte of image data is read, where
    // a taken-over decoder would act. Only the sandbox tests set it.
    std::function<void()> beforeDecoding;
};

enum class Status {
    Ok,
    ReadFailed,
    Empty,
    NotJpeg,
    Truncated,
    Damaged,
    Unsupported,
    TooLarge,
    OutOfMemory,
    WriteFailed,
    Refused,  // the sandbox refused a call made during the conversion
};

struct Result {
    Status status = Status::Ok;
    // One plain line saying why the conversion failed; empty on success.
    std::string reason;
    // Things that went wrong but did not stop the conversion (damaged data, dropped metadata).
    std::vector<std::string> warnings;
    // How far the image data went: the rows of the image as stored (before any turn), from the
    // top down to the end of the band of blocks where its data stopped, of its height. The rows
    // below hold only what libjpeg-turbo makes of missing data, exactly as its djpeg shows them.
    std::uint32_t rowsDecoded = 0;
    std::uint32_t height = 0;
    // The file ended inside the image; warnings then begins with the line that says where.
    bool fileEndedEarly = false;

    bool ok() const { return status == Status::Ok; }
    // The image data stopped before the image did: the file ended, or the data of a scan did.
    bool dataEndedEarly() const { return fileEndedEarly || rowsDecoded < height; }
};

// Images with more pixels than this are refused before anything large is allocated.
inline constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 30;

Result convertJpegToPng(std::span<const std::uint8_t> jpeg, std::vector<std::uint8_t>& png,
                        const Options& options = {});

// Streams the PNG into a temporary file beside the destination and renames it over the
// destination only when it is complete; on failure nothing is left behind.
Result convertFile(const std::filesystem::path& source, const std::filesystem::path& destination,
                   const Options& options = {});
// The same for a source already open for reading on sourceFd, which stays open.
Result convertFile(int sourceFd, const std::filesystem::path& destination,
                   const Options& options = {});
// Writes the PNG into out and finishes it there, under its temporary name, for the caller to
// put in place; after a failure out holds nothing.
Result convertFile(int sourceFd, AtomicFile& out, const Options& options = {});
// Opens source for reading as convertFile does, without waiting on a pipe or a device: anything
// but a regular file fails at once. On failure fd holds nothing and the result says why.
Result openSource(const std::filesystem::path& source, placement::UniqueFd& fd);

// Opens and reads now what conversions later ask of the system (the memory figures, the
// number of cores), so that they still get it once the sandbox has closed the file system.
void prepareForSandbox();

// The source's base name (before its last ".", unless that dot starts the name) plus ".png",
// in outputFolder when given, else beside the source.
std::filesystem::path destinationFor(const std::filesystem::path& source,
                                     const std::optional<std::filesystem::path>& outputFolder);

// A stable name for each kind of failure ("not-jpeg", "damaged", ...), for programs that read
// the command line's report; Ok has none.
const char* reasonCode(Status status);

const char* levelName(Level level);
std::optional<Level> levelFromName(std::string_view name);

}  // namespace pelomar::converter
