// Where results land: names within one invocation, kept folder trees, files already there,
// two processes writing into one folder, and the sources' dates.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "command_line_runs.h"
#include "converter/converter.h"
#include "converter/file_output.h"
#include "fixtures.h"
#include "placement/folder_walk.h"
#include "placement/result_placement.h"

using namespace fixtures;
namespace fs = std::filesystem;
using pelomar::converter::AtomicFile;
using pelomar::placement::Existing;
using pelomar::placement::FileId;
using pelomar::placement::Placed;
using pelomar::placement::ResultPlacement;

namespace {

// Every file below root, by its path below root, and the width of the PNG there (0 for
// anything else), hidden temporary files included.
std::map<std::string, int> tree(const fs::path& root) {
    // The map is keyed by path, so comparing it with an expected map ignores the order the
    // iterator yields entries. Folders themselves never appear, only files, so an empty folder
    // left behind goes unnoticed.
    std::map<std::string, int> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file())
            found[entry.path().lexically_relative(root).string()] = pngWidth(entry.path());
    }
    return found;
}

// Sources given in argument order, each as (path below the test folder, JPEG width), and where
// each result must land: (path below the test folder, width), nothing else beside the sources.
struct Case {
    // Used as the gtest parameter name, so it must hold only letters, digits and underscores.
    std::string name;
    // A path may appear twice, and then it is passed twice on the command line.
    std::vector<std::pair<std::string, int>> sources;
    std::vector<std::string> options;  // "DIR/" stands for the test folder
    // Only the results. runCase adds the sources (width 0) and the files in before to the
    // expectation.
    std::map<std::string, int> results;
    std::vector<std::string> numberedNotes;  // sources named on stderr with their new name
    std::map<std::string, int> before = {};  // files there before the run (PNGs of that width)
};

// Builds a fresh folder for each call: the files that are there before, then the sources. It runs
// the program with jobs passed to -j and compares the whole tree and the set of stderr lines with
// the case.
void runCase(const Case& c, unsigned jobs) {
    TempDir dir;
    // Replaces every "DIR/" with the test folder and a slash, so "DIR/out" becomes "<folder>/out"
    // and "DIR/b/x.jpg: written as DIR/out/x (2).png" gets both halves replaced.
    auto inDir = [&](std::string text) {
        for (auto at = text.find("DIR/"); at != std::string::npos; at = text.find("DIR/", at))
            text.replace(at, 4, dir.path().string() + "/");
        return text;
    };
    // emplace does not overwrite, so a result and an earlier file at the same path expect the
    // result. In ResultsOfAnEarlierRunAreReplaced, out/x.png stays at 11 rather than 30.
    std::map<std::string, int> expected = c.results;
    for (const auto& [path, width] : c.before) {
        expected.emplace(path, width);
        fs::create_directories((dir / path).parent_path());
        // Width 0 means a file that is not a picture, which tree also reports as 0.
        if (width == 0) {
            writeFile(dir / path, std::string("not a picture"));
            continue;
        }
        Bytes png;
        // Earlier PNGs come from converting a JPEG of the wanted width, so tree reads that width
        // back from them. A failure here ends runCase before the program runs.
        ASSERT_TRUE(pelomar::converter::convertJpegToPng(smallJpeg(width), png).ok());
        writeFile(dir / path, png);
    }
    std::vector<std::string> args = {"-out", "png", "-j", std::to_string(jobs)};
    for (const std::string& option : c.options) args.push_back(inDir(option));
    // Sources are written after the earlier files and count as width 0 in the tree, because they
    // are JPEGs. A repeated path is simply written again.
    for (const auto& [path, width] : c.sources) {
        fs::create_directories((dir / path).parent_path());
        writeFile(dir / path, smallJpeg(width));
        args.push_back((dir / path).string());
        expected[path] = 0;
    }
    // Outcome carries the exit status and everything written on standard error.
    Outcome r = run(args);
    std::string label = c.name + " with -j " + std::to_string(jobs);
    EXPECT_EQ(r.status, 0) << label << ": " << r.err;
    // Comparing the whole tree also catches stray files, such as a hidden temporary that was never
    // renamed or a result at a wrong name.
    EXPECT_EQ(tree(dir.path()), expected) << label << ": " << r.err;
    std::string notes;
    // The expected stderr is one line per note. With no notes, stderr must be empty.
    for (const std::string& note : c.numberedNotes) notes += inDir(note) + "\n";
    // Lines may come in any order with several jobs.
    auto lines = [](const std::string& text) {
        std::multiset<std::string> set;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) set.insert(line);
        return set;
    };
    EXPECT_EQ(lines(r.err), lines(notes)) << label;
}

class SameNames : public testing::TestWithParam<Case> {};

// No result of one invocation replaces another: the later source in argument order gets the
// next number, whether one file converts at a time or several.
TEST_P(SameNames, LaterSourcesAreNumberedInArgumentOrder) {
    // Each run goes into its own folder, because the TempDir lives inside runCase. One job and
    // four jobs must give the same names.
    for (unsigned jobs : {1u, 4u}) runCase(GetParam(), jobs);
}

// In JpgAndJpegSideBySide, y.jpeg comes first in the arguments and so keeps y.png, while y.jpg and
// y.JPG get (2) and (3). The out/keep file shows that unrelated files in the output folder are
// left alone.
INSTANTIATE_TEST_SUITE_P(
    Placement, SameNames,
    testing::Values(Case{"TwoFoldersIntoOne",
                         {{"a/x.jpg", 11}, {"b/x.jpg", 12}},
                         {"-o", "DIR/out"},
                         {{"out/x.png", 11}, {"out/x (2).png", 12}},
                         {"DIR/b/x.jpg: written as DIR/out/x (2).png"},
                         {{"out/keep", 0}}},
                    Case{"JpgAndJpegSideBySide",
                         {{"y.jpeg", 11}, {"y.jpg", 12}, {"y.JPG", 13}},
                         {},
                         {{"y.png", 11}, {"y (2).png", 12}, {"y (3).png", 13}},
                         {"DIR/y.jpg: written as DIR/y (2).png",
                          "DIR/y.JPG: written as DIR/y (3).png"}},
                    Case{"ResultsOfAnEarlierRunAreReplaced",
                         {{"a/x.jpg", 11}, {"b/x.jpg", 12}},
                         {"-o", "DIR/out"},
                         {{"out/x.png", 11}, {"out/x (2).png", 12}},
                         {"DIR/b/x.jpg: written as DIR/out/x (2).png"},
                         {{"out/x.png", 30}, {"out/x (2).png", 31}}},
                    Case{"ASourceNamedLikeAResultKeepsItsName",
                         {{"p.jpg", 11}, {"p (2).jpg", 12}, {"q/p.jpg", 13}},
                         {"-o", "DIR/out"},
                         {{"out/p.png", 11}, {"out/p (2).png", 12}, {"out/p (3).png", 13}},
                         {"DIR/q/p.jpg: written as DIR/out/p (3).png"},
                         {{"out/keep", 0}}},
                    Case{"TheSameSourceTwiceIsOneResult",
                         {{"t.jpg", 11}, {"t.jpg", 11}},
                         {},
                         {{"t.png", 11}},
                         {}}),
    [](const testing::TestParamInfo<Case>& paramInfo) { return paramInfo.param.name; });

TEST(SameNames, ASourceThatIsAlsoAnotherSourcesResultFailsAloneAndIsKept) {
    TempDir dir;
    writeFile(dir / "s.jpg", smallJpeg(11));
    writeFile(dir / "s.png", smallJpeg(12));
    Outcome r = run({"-out", "png", (dir / "s.jpg").string(), (dir / "s.png").string()});
    EXPECT_EQ(r.status, 1);
    // The failure is reported before the other source's note even though s.png comes second in the
    // arguments, so the clash is found before any conversion.
    EXPECT_EQ(r.err, (dir / "s.png").string() + ": destination is the source file\n" +
                         (dir / "s.jpg").string() + ": written as " + (dir / "s (2).png").string() +
                         "\n");
    // The failing source must be untouched, byte for byte.
    EXPECT_EQ(readFile(dir / "s.png"), smallJpeg(12));
}

class ExistingPolicy : public testing::TestWithParam<Case> {};

TEST_P(ExistingPolicy, DecidesWhatAFileAlreadyThereGets) {
    for (unsigned jobs : {1u, 3u}) runCase(GetParam(), jobs);
}

// In SkipStillNumbersWithinOneInvocation, the names are reserved first: x.png, x (2).png and x
// (3).png. Then skip applies per name. a/x.jpg and c/x.jpg find files there and are skipped,
// keeping 30 and 31, and only b/x.jpg is written.
INSTANTIATE_TEST_SUITE_P(
    Placement, ExistingPolicy,
    testing::Values(
        Case{"ReplaceIsTheDefault", {{"a.jpg", 11}}, {}, {{"a.png", 11}}, {}, {{"a.png", 30}}},
        Case{"Replace",
             {{"a.jpg", 11}},
             {"--existing", "replace"},
             {{"a.png", 11}},
             {},
             {{"a.png", 30}}},
        Case{"SkipLeavesTheFileAndConvertsTheRest",
             {{"a.jpg", 11}, {"b.jpg", 12}},
             {"--existing", "skip"},
             {{"a.png", 30}, {"b.png", 12}},
             {},
             {{"a.png", 30}}},
        Case{"SkipStillNumbersWithinOneInvocation",
             {{"a/x.jpg", 11}, {"b/x.jpg", 12}, {"c/x.jpg", 13}},
             {"--existing=skip", "-o", "DIR/out"},
             {{"out/x.png", 30}, {"out/x (2).png", 12}, {"out/x (3).png", 31}},
             {"DIR/b/x.jpg: written as DIR/out/x (2).png"},
             {{"out/x.png", 30}, {"out/x (3).png", 31}}},
        Case{"NumberKeepsBoth",
             {{"a.jpg", 11}},
             {"--existing", "number"},
             {{"a.png", 30}, {"a (2).png", 31}, {"a (3).png", 11}},
             {"DIR/a.jpg: written as DIR/a (3).png"},
             {{"a.png", 30}, {"a (2).png", 31}}},
        // Names are reserved in argument order, past the files already there, so the numbers
        // do not depend on which conversion ends first.
        Case{"NumberPassesOverNamesHeldForLaterSources",
             {{"a/x.jpg", 11}, {"b/x.jpg", 12}},
             {"--existing", "number", "-o", "DIR/out"},
             {{"out/x.png", 30}, {"out/x (2).png", 11}, {"out/x (3).png", 12}},
             {"DIR/a/x.jpg: written as DIR/out/x (2).png",
              "DIR/b/x.jpg: written as DIR/out/x (3).png"},
             {{"out/x.png", 30}}}),
    [](const testing::TestParamInfo<Case>& paramInfo) { return paramInfo.param.name; });

class KeptTreeRun : public testing::TestWithParam<Case> {};

// The path below the --keep-tree folder is rebuilt below -o. The option is accepted both as two
// arguments and as --keep-tree=.
TEST_P(KeptTreeRun, ResultsLandAtTheirPathBelowTheOutputFolder) {
    for (unsigned jobs : {1u, 3u}) runCase(GetParam(), jobs);
}

INSTANTIATE_TEST_SUITE_P(
    Placement, KeptTreeRun,
    testing::Values(
        Case{"SameNamesInDifferentFolders",
             {{"in/IMG_1.jpg", 11}, {"in/a/IMG_1.jpg", 12}, {"in/a/b/c/IMG_1.jpeg", 13}},
             {"--keep-tree", "DIR/in", "-o", "DIR/out"},
             {{"out/IMG_1.png", 11}, {"out/a/IMG_1.png", 12}, {"out/a/b/c/IMG_1.png", 13}},
             {},
             {{"out/keep", 0}}},
        Case{"SideBySideNamesAreStillNumbered",
             {{"in/a/y.jpg", 11}, {"in/a/y.jpeg", 12}},
             {"--keep-tree=DIR/in", "-o", "DIR/out"},
             {{"out/a/y.png", 11}, {"out/a/y (2).png", 12}},
             {"DIR/in/a/y.jpeg: written as DIR/out/a/y (2).png"},
             {{"out/keep", 0}}},
        Case{"SkipResumesASliceCutShort",
             {{"in/a/1.jpg", 11}, {"in/a/2.jpg", 12}, {"in/b/3.jpg", 13}},
             {"--keep-tree", "DIR/in", "-o", "DIR/out", "--existing", "skip"},
             {{"out/a/1.png", 30}, {"out/a/2.png", 12}, {"out/b/3.png", 13}},
             {},
             {{"out/a/1.png", 30}}}),
    [](const testing::TestParamInfo<Case>& paramInfo) { return paramInfo.param.name; });

// The tree is judged on resolved folders: neither ".." nor a sibling whose name begins like
// the root's nor a link out of the tree is under it; a folder that cannot be made fails the
// files bound for it. The rest converts, with the sandbox on.
TEST(KeptTreeRun, FilesOutsideTheTreeOrWithoutAFolderFailAlone) {
    // Expected failures, in argument order: in/../x.jpg resolves to the test folder, inx/y.jpg
    // only shares a name prefix with in, and in/link/z.jpg resolves into elsewhere. The two files
    // under in/blocked need out/blocked, where a file sits.
    TempDir dir;
    fs::create_directories(dir / "in" / "ok");
    fs::create_directories(dir / "inx");
    fs::create_directories(dir / "elsewhere");
    fs::create_directories(dir / "out");
    writeFile(dir / "out" / "blocked", std::string("a file where a folder should go"));
    // The link points out of the tree, so z.jpg is physically written into elsewhere.
    fs::create_directory_symlink(dir / "elsewhere", dir / "in" / "link");
    std::vector<std::string> paths = {"in/ok/a.jpg",   "in/../x.jpg",      "inx/y.jpg",
                                      "in/link/z.jpg", "in/blocked/b.jpg", "in/blocked/c.jpg"};
    std::vector<std::string> args = {
        "-out", "png", "--keep-tree", (dir / "in").string(), "-o", (dir / "out").string()};
    for (const std::string& path : paths) {
        fs::create_directories((dir / path).parent_path());
        writeFile(dir / path, smallJpeg());
        args.push_back((dir / path).string());
    }
    Outcome r = run(args);
    EXPECT_EQ(r.status, 1);
    const std::string notUnder = ": not under " + (dir / "in").string() + "\n";
    const std::string noFolder = ": cannot make the folder " + (dir / "out" / "blocked").string() +
                                 ": a file is in the way\n";
    // The two blocked files each get their own line, so the folder failure is reported per file,
    // not once.
    EXPECT_EQ(r.err, (dir / "in/../x.jpg").string() + notUnder + (dir / "inx/y.jpg").string() +
                         notUnder + (dir / "in/link/z.jpg").string() + notUnder +
                         (dir / "in/blocked/b.jpg").string() + noFolder +
                         (dir / "in/blocked/c.jpg").string() + noFolder);
    // Only in/ok/a.jpg converts, at 20, the width this test expects smallJpeg() to give with no
    // argument. The blocking file is unchanged.
    EXPECT_EQ(tree(dir / "out"), (std::map<std::string, int>{{"blocked", 0}, {"ok/a.png", 20}}));
}

// Two processes writing into one folder, each with its own placement, racing for one name:
// with skip exactly one result is there and the other process skips; with number both are.
TEST(ExistingPolicy, TwoWritersRacingForOneNameLoseNothing) {
    // A hundred rounds per policy, so that the two threads meet in different orders.
    for (Existing existing : {Existing::Skip, Existing::Number, Existing::Replace}) {
        for (int round = 0; round < 100; ++round) {
            TempDir dir;
            std::atomic<int> ready{0};
            Placed outcomes[2];
            auto writer = [&](int k) {
                // Each thread has its own placement and folder walk, so no reservation is shared
                // in memory, as with two processes.
                ResultPlacement placement({existing, false});
                pelomar::placement::FolderWalk walk;
                std::string problem;
                ASSERT_TRUE(walk.openBase(dir.path().string(), &problem)) << problem;
                // One source, converted by two processes at once.
                pelomar::placement::Source source;
                // Different inode numbers make the two sources different files under the same
                // path.
                source.id = FileId{1, static_cast<ino_t>(1000 + k)};
                source.record.path = "/photos/x.jpg";
                // Neither placement knows of the other, so both reserve x.png.
                auto reservation = placement.reserve(source, *walk.base(), "x.png");
                AtomicFile file(walk.base()->fd.get(), dir / reservation.reserved);
                // Writer 0 writes 'a' and writer 1 writes 'b', so the Number case can tell the two
                // results apart.
                const std::uint8_t byte = static_cast<std::uint8_t>('a' + k);
                file.write(std::span(&byte, 1));
                file.finish();
                // A spin barrier: neither thread places its file until both have finished writing,
                // so the two place calls race.
                ++ready;
                while (ready.load() < 2) {
                }
                outcomes[k] = placement.place(file.file(), reservation, source, walk);
            };
            std::thread first(writer, 0), second(writer, 1);
            first.join();
            second.join();
            std::map<std::string, int> kinds;
            // Anything neither placed nor skipped is counted under its reason text, so an
            // unexpected failure shows up in the mismatch.
            for (const Placed& p : outcomes)
                ++kinds[p.kind == Placed::Kind::Placed    ? "placed"
                        : p.kind == Placed::Kind::Skipped ? "skipped"
                                                          : p.reason];
            std::vector<std::string> entries = dir.entries();
            const std::string label = "policy " + std::to_string(static_cast<int>(existing));
            if (existing == Existing::Number) {
                EXPECT_EQ(kinds, (std::map<std::string, int>{{"placed", 2}})) << label;
                // The expected list puts "x (2).png" first, as byte order does, since a space
                // sorts before a dot.
                EXPECT_EQ(entries, (std::vector<std::string>{"x (2).png", "x.png"})) << label;
                EXPECT_NE(readFile(dir / "x.png"), readFile(dir / "x (2).png")) << label;
            } else if (existing == Existing::Skip) {
                EXPECT_EQ(kinds, (std::map<std::string, int>{{"placed", 1}, {"skipped", 1}}))
                    << label;
                EXPECT_EQ(entries, std::vector<std::string>{"x.png"}) << label;
            } else {
                EXPECT_EQ(kinds, (std::map<std::string, int>{{"placed", 2}})) << label;
                EXPECT_EQ(entries, std::vector<std::string>{"x.png"}) << label;
            }
            // Stops at the first failing round instead of repeating the same failure hundreds of
            // times.
            if (HasFailure()) return;
        }
    }
}

// The real program, twice at once over the same sources into one folder: every result is
// there once with skip, and twice with number.
TEST(ExistingPolicy, TwoProgramsIntoOneFolder) {
    for (std::string existing : {"skip", "number"}) {
        // Each program gets its own capture folder, so the two runs do not share output files.
        TempDir dir, captureA, captureB;
        fs::create_directory(dir / "out");
        std::vector<std::string> args = {"-out",       "png",    "-j", "2",
                                         "--existing", existing, "-o", (dir / "out").string()};
        // Widths 10 to 49 make each result identify its source.
        const int count = 40;
        for (int k = 0; k < count; ++k) {
            std::string name = std::to_string(k) + ".jpg";
            writeFile(dir / name, smallJpeg(10 + k));
            args.push_back((dir / name).string());
        }
        Outcome a, b;
        // The second program runs on another thread while the first runs here, over the same
        // arguments and output folder.
        std::thread other([&] { b = runBinary(args, captureB.path()); });
        a = runBinary(args, captureA.path());
        other.join();
        EXPECT_EQ(a.status, 0) << a.err;
        EXPECT_EQ(b.status, 0) << b.err;
        std::map<std::string, int> expected;
        for (int k = 0; k < count; ++k) expected[std::to_string(k) + ".png"] = 10 + k;
        std::map<std::string, int> found = tree(dir / "out");
        if (existing == "skip") {
            EXPECT_EQ(found, expected);
            // With skip, the losing program skips silently: neither writes anything to stderr.
            EXPECT_EQ(a.err + b.err, "");
        } else {
            // Each source twice: once under its name and once numbered, by one program each.
            std::map<std::string, int> plain, numbered;
            for (const auto& [name, width] : found)
                (name.find(" (2)") == std::string::npos ? plain : numbered)[name] = width;
            EXPECT_EQ(plain, expected);
            EXPECT_EQ(numbered.size(), static_cast<std::size_t>(count));
            for (int k = 0; k < count; ++k)
                EXPECT_EQ(numbered[std::to_string(k) + " (2).png"], 10 + k) << k;
        }
    }
}

TEST(KeepDates, EachResultGetsItsSourcesModificationTime) {
    struct Row {
        std::string name;
        std::vector<std::string> options;
        bool kept;
    };
    for (const Row& row : std::vector<Row>{
             {"with --keep-dates", {"--keep-dates"}, true},
             {"with --keep-dates and a kept tree",
              {"--keep-dates", "--keep-tree", "DIR", "-o", "OUT"},
              true},
             {"without", {}, false},
         }) {
        TempDir dir, out;
        fs::create_directory(dir / "sub");
        writeFile(dir / "sub" / "a.jpg", smallJpeg());
        // The first entry is the access time and the second the modification time. The nanoseconds
        // check that precision finer than a microsecond is carried over.
        const timespec old[2] = {{1000000000, 0}, {981173106, 123456789}};  // 2001-02-03
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "sub" / "a.jpg").c_str(), old, 0), 0);
        std::vector<std::string> args = {"-out", "png"};
        for (std::string option : row.options)
            args.push_back(option == "DIR"   ? dir.path().string()
                           : option == "OUT" ? out.path().string()
                                             : option);
        args.push_back((dir / "sub" / "a.jpg").string());
        Outcome r = run(args);
        ASSERT_EQ(r.status, 0) << row.name << ": " << r.err;
        // Only the kept-tree row has more than one option, and its result lands below out rather
        // than beside the source.
        const bool keptTree = row.options.size() > 1;
        fs::path png = keptTree ? out / "sub" / "a.png" : dir / "sub" / "a.png";
        struct stat st {};
        ASSERT_EQ(::stat(png.c_str(), &st), 0) << row.name;
        // Seconds and nanoseconds must match exactly. Without --keep-dates, the result carries the
        // time it was written, which differs from the old date.
        const bool same =
            st.st_mtim.tv_sec == old[1].tv_sec && st.st_mtim.tv_nsec == old[1].tv_nsec;
        EXPECT_EQ(same, row.kept) << row.name;
    }
}

}  // namespace
