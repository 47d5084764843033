// Inputs that cannot be converted fail with one plain reason, leave no file behind and leave
// an existing destination alone; damaged input that libjpeg-turbo still decodes converts with
// a warning.

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <random>
#include <sstream>

#include "converter/command_line.h"
#include "converter/converter.h"
#include "converter/file_output.h"
#include "fixtures.h"
#include "locked_down.h"
#include "placement/result_file.h"

using namespace fixtures;
using pelomar::converter::Options;
using pelomar::converter::Status;

namespace {

Bytes sampleJpeg(bool progressive = false) {
    JpegRecipe s;
    s.width = 96;
    s.height = 64;
    s.progressive = progressive;
    return encodeJpeg(s);
}

// Offset of the first byte of entropy-coded data (just after the first SOS segment).
std::size_t scanStart(const Bytes& jpeg) {
    for (std::size_t i = 2; i + 3 < jpeg.size();) {
        std::size_t length = std::size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
        if (jpeg[i + 1] == 0xDA) return i + 2 + length;
        i += 2 + length;
    }
    return 0;
}

Bytes with65500Square() {
    Bytes jpeg = sampleJpeg();
    for (std::size_t i = 2; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = jpeg[i + 7] = 0xFF;
            jpeg[i + 6] = jpeg[i + 8] = 0xDC;  // 65500
            break;
        }
    }
    return jpeg;
}

// A progressive JPEG whose last scan is repeated until it has scans in all, as a file made to
// keep the decoder busy would be: each copy is a few bytes, each costs a pass over the image.
Bytes withScans(int scans) {
    JpegRecipe recipe;
    recipe.progressive = true;
    Bytes jpeg = encodeJpeg(recipe);
    std::size_t lastScan = 0;
    int found = 0;
    // Inside entropy-coded data every 0xFF byte is followed by 0x00, so this finds only markers.
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
            lastScan = i;
            ++found;
        }
    }
    const std::size_t end = jpeg.size() - 2;  // the end-of-image marker
    const Bytes scan(jpeg.begin() + static_cast<std::ptrdiff_t>(lastScan),
                     jpeg.begin() + static_cast<std::ptrdiff_t>(end));
    Bytes out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(end));
    for (; found < scans; ++found) out.insert(out.end(), scan.begin(), scan.end());
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

struct BrokenCase {
    std::string name;
    std::function<Bytes()> make;
    Status status;
    std::string reason;
};

std::vector<BrokenCase> brokenCases() {
    std::vector<BrokenCase> cases;
    cases.push_back({"Empty", [] { return Bytes(); }, Status::Empty, "empty file"});
    cases.push_back({"RandomBytes",
                     [] {
                         std::mt19937 rng(7);
                         Bytes b(5000);
                         for (auto& v : b) v = static_cast<std::uint8_t>(rng());
                         b[0] = 0x13;
                         return b;
                     },
                     Status::NotJpeg, "not a JPEG file"});
    cases.push_back({"PngNamedJpg",
                     [] {
                         Bytes png;
                         pelomar::converter::convertJpegToPng(sampleJpeg(), png);
                         return png;
                     },
                     Status::NotJpeg, "not a JPEG file"});
    cases.push_back({"TruncatedInHeader",
                     [] {
                         Bytes jpeg = sampleJpeg();
                         return Bytes(jpeg.begin(), jpeg.begin() + 100);
                     },
                     Status::Truncated, "truncated at byte 100"});
    cases.push_back({"OnlyTheStartMarker",
                     [] {
                         return Bytes{0xFF, 0xD8};
                     },
                     Status::Truncated, "truncated at byte 2"});
    cases.push_back({"HeaderClaims65500Square", with65500Square, Status::TooLarge,
                     "image is 65500 x 65500 pixels, more than the 1 gigapixel limit"});
    cases.push_back({"TwoChannelJpeg",
                     [] {
                         JpegRecipe s;
                         s.colour = JpegColour::TwoChannels;
                         s.hSample = s.vSample = 1;
                         return encodeJpeg(s);
                     },
                     Status::Unsupported, "unsupported colour layout (2 components)"});
    cases.push_back({"OneScanMoreThanTheLimit", [] { return withScans(501); }, Status::Damaged,
                     "too many scans in this JPEG"});
    return cases;
}

class BrokenInput : public testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenInput, FailsCleanly) {
    const BrokenCase& c = GetParam();
    TempDir dir;
    writeFile(dir / "in.jpg", c.make());
    writeFile(dir / "in.png", std::string("existing file"));
    auto result = convertFileLockedDown(dir / "in.jpg", dir / "in.png");
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.jpg", "in.png"}));
    Bytes kept = readFile(dir / "in.png");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "existing file");
}

// The same through the command line: exit status 1 and the one line that the conversion
// run shows to the user.
TEST_P(BrokenInput, CommandLineExitsWithOneAndOneLine) {
    const BrokenCase& c = GetParam();
    TempDir dir;
    std::string source = (dir / "in.jpg").string();
    writeFile(source, c.make());
    writeFile(dir / "in.png", std::string("existing file"));
    std::ostringstream out, err;
    EXPECT_EQ(onFreshThread([&] {
                  return pelomar::converter::runCommandLine({"-out", "png", source}, out, err);
              }),
              1);
    EXPECT_EQ(err.str(), source + ": " + c.reason + "\n");
    EXPECT_TRUE(out.str().empty());
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.jpg", "in.png"}));
    Bytes kept = readFile(dir / "in.png");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "existing file");
}

// The limit leaves every real file alone: one at the limit still gives libjpeg's pixels.
TEST(ScanLimit, FileAtTheLimitConverts) {
    const Bytes jpeg = withScans(500);
    Bytes png;
    auto result = convertLockedDown(jpeg, png);
    ASSERT_TRUE(result.ok()) << result.reason;
    auto decoded = readPng(png);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->image.pixels == refereeDecode(jpeg)->pixels);
}

TEST(MemoryLimit, RefusalSaysHowMuchIsNeededAndLeavesNothing) {
    TempDir dir;
    writeFile(dir / "in.jpg", sampleJpeg(true));
    writeFile(dir / "in.png", std::string("existing file"));
    Options tight;
    tight.memoryLimit = 100000;
    auto result = convertFileLockedDown(dir / "in.jpg", dir / "in.png", tight);
    EXPECT_EQ(result.status, Status::TooLarge);
    EXPECT_EQ(result.reason.rfind("image is 96 x 64 pixels and needs ", 0), 0u) << result.reason;
    EXPECT_NE(result.reason.find(" MB of memory, more than the 1 MB available"), std::string::npos)
        << result.reason;
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.jpg", "in.png"}));
}

struct MetadataWarning {
    std::string name;
    int marker;
    Bytes payload;
    std::string line;
};

class DroppedMetadata : public testing::TestWithParam<MetadataWarning> {};

TEST_P(DroppedMetadata, ConvertsWithAWarningLine) {
    const MetadataWarning& c = GetParam();
    JpegRecipe recipe;
    recipe.markers.push_back({c.marker, c.payload});
    TempDir dir;
    std::string source = (dir / "in.jpg").string();
    writeFile(source, encodeJpeg(recipe));
    std::ostringstream out, err;
    EXPECT_EQ(onFreshThread([&] {
                  return pelomar::converter::runCommandLine({"-out", "png", source}, out, err);
              }),
              0);
    EXPECT_EQ(err.str(), source + ": warning: " + c.line + "\n");
    EXPECT_TRUE(readPng(readFile(dir / "in.png")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DroppedMetadata,
    testing::Values(
        MetadataWarning{"IccSegmentMissing", JPEG_APP0 + 2, iccSegments(srgbProfile(), 2)[1],
                        "the ICC profile is left out: its segments are missing or repeated"},
        MetadataWarning{"ExifLongerThanItsSegment", JPEG_APP0 + 1,
                        [] {
                            Bytes exif = exifSegment(6, false, 72, 72);
                            exif[14] = 0x40;  // IFD0 claims 64 entries
                            return exif;
                        }(),
                        "the EXIF data is left out: an entry points outside it"}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

INSTANTIATE_TEST_SUITE_P(Cases, BrokenInput, testing::ValuesIn(brokenCases()),
                         [](const auto& paramInfo) { return paramInfo.param.name; });

struct DamagedCase {
    std::string name;
    bool progressive;
    std::function<Bytes(const Bytes&)> damage;
    std::string warningStart;
};

class DamagedButDecodable : public testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedButDecodable, GivesLibjpegsPixelsAndAWarning) {
    const DamagedCase& c = GetParam();
    Bytes jpeg = c.damage(sampleJpeg(c.progressive));
    auto expected = refereeDecode(jpeg);
    ASSERT_TRUE(expected);
    TempDir dir;
    writeFile(dir / "in.jpg", jpeg);
    auto result = convertFileLockedDown(dir / "in.jpg", dir / "in.png");
    ASSERT_TRUE(result.ok()) << result.reason;
    ASSERT_FALSE(result.warnings.empty());
    EXPECT_EQ(result.warnings[0].rfind(c.warningStart, 0), 0u) << result.warnings[0];
    auto png = readPng(readFile(dir / "in.png"));
    ASSERT_TRUE(png);
    EXPECT_TRUE(png->image.pixels == expected->pixels);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedButDecodable,
    testing::Values(DamagedCase{"TruncatedInScan", false,
                                [](const Bytes& j) {
                                    return Bytes(j.begin(),
                                                 j.begin() + (scanStart(j) + j.size()) / 2);
                                },
                                "truncated at byte "},
                    DamagedCase{"TruncatedProgressive", true,
                                [](const Bytes& j) {
                                    return Bytes(j.begin(), j.begin() + j.size() * 2 / 3);
                                },
                                "truncated at byte "},
                    DamagedCase{"StrayMarkerInScan", false,
                                [](const Bytes& j) {
                                    Bytes d = j;
                                    std::size_t at = (scanStart(j) + j.size()) / 2;
                                    d[at] = 0xFF;
                                    d[at + 1] = 0xD3;  // a restart marker where none belongs
                                    return d;
                                },
                                "corrupt JPEG data"}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

// Offset of the first byte of entropy-coded data of the last scan.
std::size_t lastScanStart(const Bytes& jpeg) {
    std::size_t start = 0;
    // Inside entropy-coded data every 0xFF byte is followed by 0x00, so this finds only markers.
    for (std::size_t i = 0; i + 3 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)
            start = i + 2 + (std::size_t(jpeg[i + 2]) << 8 | jpeg[i + 3]);
    }
    return start;
}

// sampleJpeg's colour is sampled at half height, so each band of whole blocks is 16 rows high.
constexpr int kBandRows = 16;

// The first row in which two decodes of one size differ; their height when none does.
int firstDifferingRow(const Image& a, const Image& b) {
    const std::size_t rowBytes = std::size_t(a.width) * a.channels;
    for (int y = 0; y < a.height; ++y) {
        if (!std::equal(a.pixels.begin() + y * rowBytes, a.pixels.begin() + (y + 1) * rowBytes,
                        b.pixels.begin() + y * rowBytes))
            return y;
    }
    return a.height;
}

struct CutCase {
    std::string name;
    bool progressive;
    // Where the file is cut, given the whole file.
    std::function<std::size_t(const Bytes&)> cutAt;
};

// A file cut short, and the rows its data reached, judged from libjpeg-turbo's own decodes:
// the first band of the cut file that it decodes otherwise than the whole file is where the
// data stopped (colour blending reaches one row up into the band before), and the data reached
// down to that band's end.
struct CutFile {
    Bytes jpeg;
    Image decoded;
    std::uint32_t rowsReached = 0;
};

CutFile cutFile(const CutCase& c) {
    const Bytes whole = sampleJpeg(c.progressive);
    CutFile cut;
    cut.jpeg.assign(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.cutAt(whole)));
    auto decoded = refereeDecode(cut.jpeg);
    auto wholeDecoded = refereeDecode(whole);
    if (!decoded || !wholeDecoded) return cut;
    cut.decoded = *decoded;
    const int differs = firstDifferingRow(*wholeDecoded, *decoded);
    cut.rowsReached = static_cast<std::uint32_t>(
        std::min(((differs + 1) / kBandRows + 1) * kBandRows, decoded->height));
    return cut;
}

class DataEndedEarly : public testing::TestWithParam<CutCase> {};

TEST_P(DataEndedEarly, ResultSaysHowManyRowsTheDataReached) {
    const CutFile cut = cutFile(GetParam());
    ASSERT_EQ(cut.decoded.height, 64);
    Bytes png;
    auto result = convertLockedDown(cut.jpeg, png);
    ASSERT_TRUE(result.ok()) << result.reason;
    EXPECT_TRUE(result.fileEndedEarly);
    EXPECT_TRUE(result.dataEndedEarly());
    EXPECT_EQ(result.height, 64u);
    EXPECT_EQ(result.rowsDecoded, cut.rowsReached);
}

// The file is converted all the same, with libjpeg-turbo's pixels; one line says how far its
// data went, in place of the warning that the file ended, and the exit status says so too.
TEST_P(DataEndedEarly, CommandLineNamesTheRowsAndExitsWithThree) {
    const CutFile cut = cutFile(GetParam());
    TempDir dir;
    const std::string source = (dir / "cut.jpg").string();
    writeFile(source, cut.jpeg);
    std::ostringstream out, err;
    EXPECT_EQ(onFreshThread([&] {
                  return pelomar::converter::runCommandLine({"-out", "png", source}, out, err);
              }),
              3);
    EXPECT_EQ(err.str(), source + ": data ended early: " + std::to_string(cut.rowsReached) +
                             " of 64 rows decoded\n");
    auto png = readPng(readFile(dir / "cut.png"));
    ASSERT_TRUE(png);
    EXPECT_TRUE(png->image.pixels == cut.decoded.pixels);

    // Such a PNG never counts as done: started again with skip, the file is converted again;
    // once the whole file is there, its PNG stands for it and is left alone.
    auto runSkip = [&] {
        std::ostringstream ignored;
        return onFreshThread([&] {
            return pelomar::converter::runCommandLine({"-out", "png", "--existing", "skip", source},
                                                      ignored, ignored);
        });
    };
    struct stat first {};
    ASSERT_EQ(::stat((dir / "cut.png").c_str(), &first), 0);
    EXPECT_EQ(runSkip(), 3);
    struct stat again {};
    ASSERT_EQ(::stat((dir / "cut.png").c_str(), &again), 0);
    EXPECT_NE(again.st_ino, first.st_ino) << "the damaged result was kept as done";
    writeFile(source, sampleJpeg(GetParam().progressive));
    EXPECT_EQ(runSkip(), 0);
    ASSERT_EQ(::stat((dir / "cut.png").c_str(), &first), 0);
    EXPECT_EQ(runSkip(), 0);
    ASSERT_EQ(::stat((dir / "cut.png").c_str(), &again), 0);
    EXPECT_EQ(again.st_ino, first.st_ino) << "a whole result was converted again";
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, DataEndedEarly,
    testing::Values(
        CutCase{"BaselineAtATenthOfItsScan", false,
                [](const Bytes& j) { return scanStart(j) + (j.size() - scanStart(j)) / 10; }},
        CutCase{"BaselineHalfwayThroughItsScan", false,
                [](const Bytes& j) { return (scanStart(j) + j.size()) / 2; }},
        CutCase{"BaselineNearTheEndOfItsScan", false,
                [](const Bytes& j) { return scanStart(j) + (j.size() - scanStart(j)) * 9 / 10; }},
        CutCase{"BaselineWithoutItsEndMarker", false, [](const Bytes& j) { return j.size() - 2; }},
        CutCase{"ProgressiveHalfwayThroughItsLastScan", true,
                [](const Bytes& j) { return (lastScanStart(j) + j.size()) / 2; }},
        CutCase{
            "ProgressiveNearTheStartOfItsLastScan", true,
            [](const Bytes& j) { return lastScanStart(j) + (j.size() - lastScanStart(j)) / 5; }}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

TEST(DataEndedEarly, WholeFileReachesEveryRow) {
    Bytes png;
    auto result = convertLockedDown(sampleJpeg(true), png);
    ASSERT_TRUE(result.ok()) << result.reason;
    EXPECT_FALSE(result.dataEndedEarly());
    EXPECT_EQ(result.rowsDecoded, 64u);
    EXPECT_EQ(result.height, 64u);
}

// A failure outweighs a file whose data ended early.
TEST(DataEndedEarly, AFailureStillExitsWithOne) {
    TempDir dir;
    const Bytes whole = sampleJpeg();
    writeFile(dir / "cut.jpg",
              Bytes(whole.begin(), whole.begin() + (scanStart(whole) + whole.size()) / 2));
    writeFile(dir / "bad.jpg", std::string("not an image"));
    std::ostringstream out, err;
    EXPECT_EQ(
        onFreshThread([&] {
            return pelomar::converter::runCommandLine(
                {"-out", "png", "-j", "1", (dir / "cut.jpg").string(), (dir / "bad.jpg").string()},
                out, err);
        }),
        1);
    EXPECT_NE(err.str().find((dir / "cut.jpg").string() + ": data ended early: "),
              std::string::npos)
        << err.str();
    EXPECT_NE(err.str().find((dir / "bad.jpg").string() + ": not a JPEG file\n"), std::string::npos)
        << err.str();
}

// Rows stream from decoder to encoder, so a baseline image needs memory for a few rows only;
// turning it, or the best level, needs the whole image and is refused under the same limit.
TEST(MemoryLimit, StreamedImageFitsWhereAWholeImageWouldNot) {
    JpegRecipe tall;
    tall.width = 256;
    tall.height = 20000;  // 15 MB of pixels
    Bytes plain = encodeJpeg(tall);
    tall.markers.push_back({JPEG_APP0 + 1, exifSegment(6, false)});
    Bytes turned = encodeJpeg(tall);

    Options limited;
    limited.memoryLimit = 12'000'000;
    limited.threads = 2;
    Bytes png;
    auto streamed = convertLockedDown(plain, png, limited);
    ASSERT_TRUE(streamed.ok()) << streamed.reason;
    EXPECT_TRUE(readPng(png)->image.pixels == refereeDecode(plain)->pixels);

    auto whole = convertLockedDown(turned, png, limited);
    EXPECT_EQ(whole.status, Status::TooLarge);
    EXPECT_NE(whole.reason.find("image is 256 x 20000 pixels and needs"), std::string::npos)
        << whole.reason;
    EXPECT_TRUE(png.empty());

    limited.level = pelomar::converter::Level::Best;
    EXPECT_EQ(convertLockedDown(plain, png, limited).status, Status::TooLarge);
}

TEST(WriteFailure, MissingFolderLeavesNothing) {
    TempDir dir;
    writeFile(dir / "in.jpg", sampleJpeg());
    auto destination = dir / "missing" / "in.png";
    auto result = convertFileLockedDown(dir / "in.jpg", destination);
    EXPECT_EQ(result.status, Status::WriteFailed);
    EXPECT_EQ(result.reason,
              "cannot write " + destination.string() + ": no such file or directory");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.jpg"});
}

TEST(WriteFailure, DestinationThatIsAFolderStaysAndNoTemporaryRemains) {
    TempDir dir;
    writeFile(dir / "in.jpg", sampleJpeg());
    std::filesystem::create_directory(dir / "in.png");
    auto result = convertFileLockedDown(dir / "in.jpg", dir / "in.png");
    EXPECT_EQ(result.status, Status::WriteFailed);
    EXPECT_EQ(result.reason, "cannot write " + (dir / "in.png").string() + ": is a directory");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.jpg", "in.png"}));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "in.png"));
}

TEST(WriteFailure, ReadOnlyFolder) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write into a read-only folder, so the denial cannot be produced";
    TempDir dir;
    writeFile(dir / "in.jpg", sampleJpeg());
    writeFile(dir / "in.png", std::string("existing file"));
    ::chmod(dir.path().c_str(), 0555);
    auto result = convertFileLockedDown(dir / "in.jpg", dir / "in.png");
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(result.status, Status::WriteFailed);
    EXPECT_EQ(result.reason, "cannot write " + (dir / "in.png").string() + ": permission denied");
    Bytes kept = readFile(dir / "in.png");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "existing file");
}

TEST(Interruption, PendingTemporaryFilesAreRemovedAndTheDestinationKept) {
    TempDir dir;
    writeFile(dir / "out.png", std::string("existing file"));
    {
        // A file system without unnamed files: the result is a part file beside its destination.
        pelomar::placement::ResultFile::allowUnnamed(false);
        pelomar::converter::AtomicFile file(dir / "out.png");
        const std::uint8_t bytes[4] = {1, 2, 3, 4};
        ASSERT_TRUE(file.write(bytes));
        pelomar::placement::ResultFile::allowUnnamed(true);
        ASSERT_EQ(dir.entries().size(), 2u) << "the part file lies beside the destination";
        // What the program's signal handler does when the run is interrupted.
        pelomar::placement::removePendingPartFiles();
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.png"});
    }
    Bytes kept = readFile(dir / "out.png");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "existing file");
}

TEST(ReadFailure, MissingSource) {
    TempDir dir;
    auto result = convertFileLockedDown(dir / "nothing.jpg", dir / "nothing.png");
    EXPECT_EQ(result.status, Status::ReadFailed);
    EXPECT_EQ(result.reason, "cannot read it: no such file or directory");
    EXPECT_TRUE(dir.entries().empty());
}

TEST(Success, ReplacesExistingDestinationWithAFullPng) {
    TempDir dir;
    Bytes jpeg = sampleJpeg();
    writeFile(dir / "in.jpg", jpeg);
    writeFile(dir / "in.png", std::string("old"));
    auto result = convertFileLockedDown(dir / "in.jpg", dir / "in.png");
    ASSERT_TRUE(result.ok()) << result.reason;
    EXPECT_TRUE(result.warnings.empty());
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.jpg", "in.png"}));
    auto png = readPng(readFile(dir / "in.png"));
    ASSERT_TRUE(png);
    EXPECT_TRUE(png->image.pixels == refereeDecode(jpeg)->pixels);
}

}  // namespace
