// Where results land: the folders below the output folder, the records that tell whose result a
// PNG is, the decisions about names that are taken, and results that have no name until whole.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "placement/folder_walk.h"
#include "placement/result_file.h"
#include "placement/result_placement.h"
#include "placement/source_record.h"

namespace fs = std::filesystem;
using namespace pelomar::placement;

namespace {

class TempDir {
  public:
    TempDir() {
        char pattern[] = "/tmp/pelomar-placement-XXXXXX";
        m_path = ::mkdtemp(pattern);
    }
    ~TempDir() { fs::remove_all(m_path); }
    const fs::path& path() const { return m_path; }
    fs::path operator/(const std::string& name) const { return m_path / name; }

  private:
    fs::path m_path;
};

std::vector<std::string> entriesOf(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string bigEndian(std::uint32_t value) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(value >> (24 - 8 * i));
    return out;
}

std::uint32_t crcOf(const std::string& bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        c ^= byte;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

std::string chunk(const std::string& type, const std::string& data) {
    return bigEndian(static_cast<std::uint32_t>(data.size())) + type + data +
           bigEndian(crcOf(type + data));
}

// The end of a PNG as the converter writes it: the record of its source, then IEND. What comes
// before does not matter to the reader of records.
std::string pngTailWith(const SourceRecord& record) {
    const std::vector<std::uint8_t> bytes = encodeRecord(record);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IDAT", "pixels") +
           chunk(kRecordChunkType, std::string(bytes.begin(), bytes.end())) + chunk("IEND", "");
}

SourceRecord recordOf(const std::string& path, std::uint64_t size, bool complete = true) {
    SourceRecord record;
    record.path = path;
    record.size = size;
    record.modifiedSeconds = 1700000000;
    record.modifiedNanoseconds = 5;
    record.complete = complete;
    return record;
}

}  // namespace

TEST(FolderWalk, NoLinkBelowTheChosenFolderIsFollowed) {
    struct Row {
        std::string name;
        std::function<void(const fs::path& out, const fs::path& elsewhere)> plant;
        FolderNames names;
        std::string expected;  // the message, with OUT for the chosen folder; empty: opened
    };
    const std::vector<Row> rows = {
        {"plain folders are made", [](auto&, auto&) {}, {"photos", "sub"}, ""},
        {"a link to a folder elsewhere",
         [](const fs::path& out, const fs::path& elsewhere) {
             fs::create_directory_symlink(elsewhere, out / "photos");
         },
         {"photos", "sub"},
         "OUT/photos is a symbolic link: not followed"},
        {"a link deeper down",
         [](const fs::path& out, const fs::path& elsewhere) {
             fs::create_directory(out / "photos");
             fs::create_directory_symlink(elsewhere, out / "photos" / "sub");
         },
         {"photos", "sub"},
         "OUT/photos/sub is a symbolic link: not followed"},
        {"a link to a folder inside the output folder",
         [](const fs::path& out, const fs::path&) {
             fs::create_directory(out / "real");
             fs::create_directory_symlink("real", out / "photos");
         },
         {"photos"},
         "OUT/photos is a symbolic link: not followed"},
        {"a link that leads nowhere",
         [](const fs::path& out, const fs::path&) {
             fs::create_symlink("missing", out / "photos");
         },
         {"photos"},
         "OUT/photos is a symbolic link: not followed"},
        {"a file in the way",
         [](const fs::path& out, const fs::path&) { writeText(out / "photos", "x"); },
         {"photos"},
         "cannot make the folder OUT/photos: a file is in the way"},
        {"a name that climbs out",
         [](auto&, auto&) {},
         {".."},
         "OUT/..: not a folder name that can be kept"},
    };
    for (const Row& row : rows) {
        TempDir dir;
        fs::create_directories(dir / "out");
        fs::create_directories(dir / "elsewhere");
        row.plant(dir / "out", dir / "elsewhere");
        // The chosen folder may itself be a link: the user named it.
        fs::create_directory_symlink(dir / "out", dir / "OUT");
        FolderWalk walk;
        std::string problem;
        ASSERT_TRUE(walk.openBase((dir / "OUT").string(), &problem)) << problem;
        const Folder* folder = walk.folderBelow(row.names, true, &problem);
        if (row.expected.empty()) {
            ASSERT_NE(folder, nullptr) << row.name << ": " << problem;
            EXPECT_TRUE(fs::is_directory(dir / "out" / "photos" / "sub")) << row.name;
        } else {
            EXPECT_EQ(folder, nullptr) << row.name;
            std::string expected = row.expected;
            expected.replace(expected.find("OUT"), 3, (dir / "OUT").string());
            EXPECT_EQ(problem, expected) << row.name;
        }
        EXPECT_TRUE(entriesOf(dir / "elsewhere").empty())
            << row.name << ": made something elsewhere";
    }
}

TEST(Names, NumbersAndFoldersBelowARoot) {
    EXPECT_EQ(numberedName("x.png", 1), "x.png");
    EXPECT_EQ(numberedName("x.png", 2), "x (2).png");
    EXPECT_EQ(numberedName("x.y.png", 12), "x.y (12).png");
    EXPECT_EQ(numberedName(".jpg.png", 3), ".jpg (3).png");
    struct Row {
        std::string root, folder;
        std::optional<FolderNames> expected;
    };
    for (const Row& row : std::vector<Row>{
             {"/photos", "/photos", FolderNames{}},
             {"/photos/", "/photos/2023/june", FolderNames{"2023", "june"}},
             {"/photos", "/photos/..x", FolderNames{"..x"}},
             {"/", "/photos", FolderNames{"photos"}},
             {"/photos", "/photosx", std::nullopt},
             {"/photos", "/", std::nullopt},
             {"/photos/2023", "/photos", std::nullopt},
             {"/photos", "/photos/../etc", std::nullopt},
         }) {
        EXPECT_EQ(namesBelow(row.root, row.folder), row.expected) << row.root << " " << row.folder;
    }
}

TEST(SourceRecords, SurviveTheirWayThroughAPngAndTellSourcesApart) {
    const SourceRecord record = recordOf("/photos/x.jpg", 1234, false);
    const std::vector<std::uint8_t> bytes = encodeRecord(record);
    EXPECT_EQ(decodeRecord(bytes.data(), bytes.size()), record);

    TempDir dir;
    writeText(dir / "x.png", pngTailWith(record));
    writeText(dir / "plain.png", std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IEND", ""));
    std::string damaged = pngTailWith(record);
    damaged[damaged.size() - 20] ^= 1;  // inside the record: its check sum no longer holds
    writeText(dir / "damaged.png", damaged);
    const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    EXPECT_EQ(findRecord(folder, "x.png").lookup, RecordLookup::Found);
    EXPECT_EQ(findRecord(folder, "x.png").record, record);
    EXPECT_EQ(findRecord(folder, "plain.png").lookup, RecordLookup::None);
    EXPECT_EQ(findRecord(folder, "damaged.png").lookup, RecordLookup::None);
    ::close(folder);

    // The same source by its path, or by its name, size and time after a move; not a
    // same-named photo of another folder or size.
    EXPECT_TRUE(sameSource(record, recordOf("/photos/x.jpg", 99)));
    EXPECT_TRUE(sameSource(record, recordOf("/moved/x.jpg", 1234)));
    EXPECT_FALSE(sameSource(record, recordOf("/other/x.jpg", 99)));
    EXPECT_FALSE(sameSource(record, recordOf("/photos/x.JPG", 1234 + 1)));
    // A result of damaged data never stands for its source; a whole one does until it changes.
    EXPECT_FALSE(upToDate(record, recordOf("/photos/x.jpg", 1234)));
    EXPECT_TRUE(upToDate(recordOf("/photos/x.jpg", 1234), recordOf("/photos/x.jpg", 1234)));
    EXPECT_FALSE(upToDate(recordOf("/photos/x.jpg", 1234), recordOf("/photos/x.jpg", 1235)));
}

// What a name already held gets, with each existing-file choice. The folder holds x.png, the
// earlier result of /p/x.jpg, whole and up to date; y.png, a PNG from elsewhere without a
// record; z.png, the result of damaged data of /p/z.jpg; and the listed file w.png.
TEST(Reservations, ANameHeldByAnotherSourcesResultIsNeverTaken) {
    struct Row {
        Existing existing;
        std::string source;
        std::string reserved;
        bool done;
    };
    const std::vector<Row> rows = {
        // Another photo of the same name: its PNG is neither done for this one nor replaced.
        {Existing::Skip, "/p/x.JPG", "x (2).png", false},
        {Existing::Replace, "/p/x.JPG", "x (2).png", false},
        {Existing::Skip, "/p/x.jpg", "x.png", true},
        {Existing::Replace, "/p/x.jpg", "x.png", false},
        {Existing::Number, "/p/x.jpg", "x (2).png", false},
        {Existing::Skip, "/p/y.jpg", "y.png", true},
        {Existing::Replace, "/p/y.jpg", "y.png", false},
        // Damaged data is converted again by a second run with skip.
        {Existing::Skip, "/p/z.jpg", "z.png", false},
        // A listed file is never a result's name, also when it could not be read.
        {Existing::Replace, "/p/w.jpg", "w (2).png", false},
    };
    for (const Row& row : rows) {
        TempDir dir;
        writeText(dir / "x.png", pngTailWith(recordOf("/p/x.jpg", 10)));
        writeText(dir / "y.png", "a PNG from elsewhere");
        writeText(dir / "z.png", pngTailWith(recordOf("/p/z.jpg", 10, false)));
        writeText(dir / "w.png", "listed");
        FolderWalk walk;
        std::string problem;
        ASSERT_TRUE(walk.openBase(dir.path().string(), &problem));
        ResultPlacement placement({row.existing, false});
        placement.addSource(*fileIdOf((dir / "w.png").string()));
        Source source;
        source.id = FileId{1, 1};
        source.record = recordOf(row.source, 10);
        const std::string name = baseNameOf(fs::path(row.source).filename().string()) + ".png";
        const Reservation reservation = placement.reserve(source, *walk.base(), name);
        EXPECT_EQ(reservation.reserved, row.reserved) << row.source;
        EXPECT_EQ(reservation.done, row.done) << row.source;
    }
}

TEST(Placing, AResultIsNamedWholeAndNothingElseIsLeft) {
    for (bool unnamed : {true, false}) {
        TempDir dir;
        FolderWalk walk;
        std::string problem;
        ASSERT_TRUE(walk.openBase(dir.path().string(), &problem));
        ResultFile::allowUnnamed(unnamed);
        ResultPlacement placement({Existing::Replace, false});
        Source source;
        source.id = FileId{1, 1};
        source.record = recordOf("/p/a.jpg", 3);
        {
            ResultFile file;
            ASSERT_EQ(file.create(walk.base()->fd.get()), 0);
            ASSERT_EQ(::write(file.fd(), "abc", 3), 3);
            // Unnamed while it is written, where the file system allows; else one hidden part.
            EXPECT_EQ(entriesOf(dir.path()).size(), unnamed ? 0u : 1u);
            const Reservation reservation = placement.reserve(source, *walk.base(), "a.png");
            const Placed placed = placement.place(file, reservation, source, walk);
            EXPECT_EQ(placed.kind, Placed::Kind::Placed);
        }
        {
            // Given up before it was whole: nothing stays behind.
            ResultFile file;
            ASSERT_EQ(file.create(walk.base()->fd.get()), 0);
            ASSERT_EQ(::write(file.fd(), "xyz", 3), 3);
        }
        ResultFile::allowUnnamed(true);
        EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"a.png"});
        EXPECT_EQ(walk.syncWritten(), "");
        // The result tells whose it is, to a later run.
        const FoundRecord found = findRecord(walk.base()->fd.get(), "a.png");
        EXPECT_EQ(found.lookup, RecordLookup::Found);
        EXPECT_EQ(found.record.path, "/p/a.jpg");
    }
}

TEST(Placing, OnlyPartFilesWhoseWriterIsGoneAreRemoved) {
    TempDir dir;
    const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    writeText(dir / ".pelomar-0123456789abcdef.part", "left by a killed run");
    writeText(dir / ".pelomar-0123456789ABCDEF.part", "not a part file's name");
    writeText(dir / "photo.png", "a result");
    ResultFile::allowUnnamed(false);
    ResultFile living;
    ASSERT_EQ(living.create(folder), 0);
    ResultFile::allowUnnamed(true);
    EXPECT_EQ(removeAbandonedParts(folder), 1);
    std::vector<std::string> expected = {".pelomar-0123456789ABCDEF.part", living.partName(),
                                         "photo.png"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entriesOf(dir.path()), expected);
    living.discard();
    ::close(folder);
}
