// The command line as scripts and the conversion run use it, in-process, and the real binary
// end to end.

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "command_line_runs.h"
#include "converter/command_line.h"
#include "converter/converter.h"
#include "converter/progress_line.h"
#include "fixtures.h"

using namespace fixtures;
using pelomar::converter::destinationFor;
using pelomar::converter::runCommandLine;

namespace {

// Each row gives a source, an optional output folder and the expected result. Only the last
// extension is replaced by .png, so holiday.photo.jpg keeps its inner dot; an uppercase .JPEG is
// replaced like .jpg; a name with no extension gets .png added; a name that is only ".jpg" is kept
// whole as the base, giving .jpg.png; and with a folder the source's directory gives way to that
// folder.
TEST(DestinationName, FollowsTheBaseNameRule) {
    struct Row {
        std::string source, folder, expected;
    };
    for (const Row& row : std::vector<Row>{
             {"/pics/holiday.photo.jpg", "", "/pics/holiday.photo.png"},
             {"/pics/noextension", "", "/pics/noextension.png"},
             {"/pics/.jpg", "", "/pics/.jpg.png"},
             {"/pics/a.JPEG", "", "/pics/a.png"},
             {"a.jpg", "", "a.png"},
             {"/pics/a.jpg", "/out", "/out/a.png"},
         }) {
        // An empty folder string in a row stands for no -o at all, so the optional stays empty
        // rather than holding an empty path.
        std::optional<std::filesystem::path> folder;
        if (!row.folder.empty()) folder = row.folder;
        EXPECT_EQ(destinationFor(row.source, folder).string(), row.expected) << row.source;
    }
}

TEST(BadCommandLine, ExitsWithTwoAndSaysWhy) {
    struct Row {
        std::vector<std::string> args;
        std::string mentions;
    };
    // Each row must be rejected as a usage error. "-j 0" and "--jobs=0" are refused like words, so
    // the count has to be at least one. "--keep" is ambiguous because both --keep-dates and
    // --keep-tree begin with it. "-0x" shows bundled letters: -0 is taken and the x after it is
    // reported as an unknown option.
    for (const Row& row : std::vector<Row>{
             {{}, "no input files"},
             {{"-out", "png"}, "no input files"},
             {{"-out", "jpg", "a.jpg"}, "unsupported output format \"jpg\""},
             {{"-out"}, "-out needs a value"},
             {{"-x", "a.jpg"}, "unknown option -x"},
             {{"-j", "0", "a.jpg"}, "-j needs a number"},
             {{"-j", "two", "a.jpg"}, "-j needs a number"},
             {{"--threads", "0", "a.jpg"}, "--threads needs a number"},
             {{"--threads", "1x", "a.jpg"}, "--threads needs a number"},
             {{"--level", "max", "a.jpg"}, "--level must be fast, default or best"},
             {{"-o", "/dev/null/folder", "a.jpg"}, "/dev/null/folder is not a folder"},
             {{"--jobs=0", "a.jpg"}, "--jobs needs a number"},
             {{"-jx", "a.jpg"}, "-j needs a number"},
             {{"--keep-dates=yes", "a.jpg"}, "--keep-dates takes no value"},
             {{"--keep", "a.jpg"}, "option --keep is ambiguous"},
             {{"--frobnicate", "a.jpg"}, "unknown option --frobnicate"},
             {{"-0x", "a.jpg"}, "unknown option -x"},
             {{"--keep-tree", "/tmp", "a.jpg"}, "--keep-tree needs -o"},
             {{"--keep-tree", "/no/such/tree", "-o", "/tmp", "a.jpg"},
              "--keep-tree: /no/such/tree is not a folder"},
             {{"-o", "/tmp", "--keep-tree"}, "--keep-tree needs a value"},
             {{"--existing", "overwrite", "a.jpg"},
              "--existing must be replace, skip or number, not \"overwrite\""},
             {{"--existing=", "a.jpg"}, "--existing must be replace, skip or number, not \"\""},
             {{"a.jpg", "--existing"}, "--existing needs a value"},
         }) {
        // Exit status 2 is kept for a bad command line, apart from 1 for failed files and 3 for
        // warnings.
        Outcome r = run(row.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(row.mentions), std::string::npos) << r.err;
        // The first line break must be the last character, so the message is exactly one line. On
        // an empty err both sides would be npos, so it is the check above, for a non-empty
        // mention, that rules out silence.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

// Asked-for help and version are not errors, so both exit 0 and write to standard output, where a
// pipe into a pager or grep reads them.
TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
    Outcome help = run({"-h"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: pelomar-convert -out png"), std::string::npos);
    Outcome version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    // rfind with position 0 only matches at the start, so this is a starts-with test.
    EXPECT_EQ(version.out.rfind("pelomar-convert ", 0), 0u);
    // The version text carries a further line that begins "sandbox: ".
    EXPECT_NE(version.out.find("\nsandbox: "), std::string::npos) << version.out;
}

// Every spelling a GNU program takes, beside those that worked before.
TEST(CommandLine, TakesOptionsAsGnuProgramsDo) {
    struct Row {
        const char* name;
        std::vector<std::string> options;
    };
    // Each row is one spelling of the same conversion; "OUT" in a row stands for a folder that
    // does not yet exist.
    for (const Row& row : std::vector<Row>{
             {"short value attached", {"-j4"}},
             {"short value apart", {"-j", "4"}},
             {"long value apart", {"--jobs", "4"}},
             {"long value attached", {"--jobs=4"}},
             {"abbreviated long name", {"--thr=2", "--lev", "fast"}},
             {"bundled letters", {"-0j2"}},
             {"output folder attached", {"-oOUT"}},
             {"long output folder", {"--output=OUT"}},
         }) {
        // SCOPED_TRACE adds the row's name to every failure reported inside this loop iteration.
        SCOPED_TRACE(row.name);
        TempDir dir;
        writeFile(dir / "a.jpg", smallJpeg());
        std::vector<std::string> args = {"-out", "png"};
        bool toOut = false;
        for (std::string option : row.options) {
            // Substitutes the real folder for the OUT placeholder and records that the result
            // should then be found there instead of beside the source.
            if (const auto at = option.find("OUT"); at != std::string::npos) {
                option.replace(at, 3, (dir / "out").string());
                toOut = true;
            }
            args.push_back(option);
        }
        args.push_back((dir / "a.jpg").string());
        Outcome r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(std::filesystem::exists(toOut ? dir / "out" / "a.png" : dir / "a.png"));
    }
    // -v is taken as a short form of --version.
    Outcome version = run({"-v"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("pelomar-convert ", 0), 0u);
}

// After "--" an argument that looks like an option is a file; and a missing output folder is
// made, as the window makes the folders of a kept tree.
TEST(CommandLine, DoubleDashEndsTheOptionsAndTheOutputFolderIsMade) {
    TempDir dir;
    writeFile(dir / "a.jpg", smallJpeg());
    Outcome r = run({"-out", "png", "-o", (dir / "new" / "out").string(), "--",
                     (dir / "a.jpg").string(), "-h"});
    // Status 1, not help and 0, shows that "-h" after "--" was taken as a file name, which here
    // does not exist.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.empty()) << "no help: " << r.out;
    EXPECT_EQ(r.err.rfind("-h: ", 0), 0u) << r.err;
    // The output folder lay two levels below anything that existed, so every missing level was
    // made.
    EXPECT_TRUE(std::filesystem::exists(dir / "new" / "out" / "a.png"));
}

// One unreadable source must not stop the others: each good file is converted and the run still
// ends with status 1.
TEST(CommandLine, ConvertsEachFileBesideItAndReportsEachFailureOnOneLine) {
    TempDir dir;
    writeFile(dir / "good.jpg", smallJpeg());
    writeFile(dir / "other.photo.jpeg", smallJpeg());
    writeFile(dir / "bad.jpg", std::string("this is text"));
    std::string bad = (dir / "bad.jpg").string();
    Outcome r =
        run({"-out", "png", (dir / "good.jpg").string(), bad, (dir / "other.photo.jpeg").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.empty());
    // The failure line is the source path, a colon and the reason, with nothing written for the
    // files that worked.
    EXPECT_EQ(r.err, bad + ": not a JPEG file\n");
    // entries() is compared with a sorted list: results sit beside their sources, bad.jpg has no
    // result, and nothing else is left in the folder.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"bad.jpg", "good.jpg", "good.png",
                                                       "other.photo.jpeg", "other.photo.png"}));
}

TEST(CommandLine, OptionsForScripting) {
    TempDir dir;
    std::filesystem::create_directory(dir / "out");
    // Three jobs with one thread each, the best level and an existing output folder, all in one
    // run.
    std::vector<std::string> args = {"-j",      "3",    "--threads", "1",
                                     "--level", "best", "-o",        (dir / "out").string(),
                                     "-out",    "png"};
    for (int k = 0; k < 5; ++k) {
        std::string name = "f" + std::to_string(k) + ".jpg";
        writeFile(dir / name, smallJpeg());
        args.push_back((dir / name).string());
    }
    Outcome r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty());
    // Exactly five entries in the output folder means one PNG for each source and nothing left
    // over from writing.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "out"), {}), 5);
    EXPECT_TRUE(readPng(readFile(dir / "out" / "f4.png")));
}

TEST(CommandLine, DecodableDamageIsAWarningNotAFailure) {
    TempDir dir;
    Bytes jpeg = smallJpeg();
    // Cutting the last 40 bytes leaves a JPEG that still decodes, though incompletely.
    jpeg.resize(jpeg.size() - 40);
    writeFile(dir / "cut.jpg", jpeg);
    Outcome r = run({"-out", "png", (dir / "cut.jpg").string()});
    // Status 3 marks a run with warnings only; the PNG is still written below.
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err.rfind((dir / "cut.jpg").string() + ": data ended early: ", 0), 0u) << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "cut.png"));
}

// With --reason-codes each failure's reason begins with its code, whatever part of the run
// found it; the reason itself reads as without the option.
TEST(CommandLine, ReasonCodesGoBeforeEachFailuresReason) {
    struct Row {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        std::vector<std::string> options;
        std::string line;  // after "FILE: "
    };
    TempDir dir;
    std::filesystem::create_directory(dir / "tree");
    // All rows share one folder, each under its own name. missing.jpg is deliberately never made,
    // and outside.jpg lies beside tree rather than in it, so --keep-tree has no place for its
    // result.
    const std::vector<Row> rows = {
        {"empty.jpg", [](auto& at) { writeFile(at, std::string()); }, {}, "[empty] empty file"},
        {"text.jpg",
         [](auto& at) { writeFile(at, std::string("this is text")); },
         {},
         "[not-jpeg] not a JPEG file"},
        {"cut.jpg",
         [](auto& at) { writeFile(at, std::string("\xff\xd8\xff")); },
         {},
         "[truncated] truncated at byte 3"},
        {"nothing.jpg",
         [](auto& at) { writeFile(at, std::string("\xff\xd8\xff\xd9")); },
         {},
         "[damaged] damaged JPEG data: JPEG datastream contains no image"},
        {"folder.jpg",
         [](auto& at) { std::filesystem::create_directory(at); },
         {},
         "[read-failed] it is a folder, not a file"},
        {"missing.jpg",
         [](auto&) {},
         {},
         "[read-failed] cannot read it: no such file or directory"},
        {"outside.jpg",
         [](auto& at) { writeFile(at, smallJpeg()); },
         {"-o", (dir / "out").string(), "--keep-tree", (dir / "tree").string()},
         "[no-destination] not under " + (dir / "tree").string()},
    };
    // Each row is run alone, so the whole of err must be that row's single line.
    for (const Row& row : rows) {
        const std::filesystem::path file = dir / row.name;
        row.make(file);
        std::vector<std::string> args = {"-out", "png", "--reason-codes"};
        args.insert(args.end(), row.options.begin(), row.options.end());
        args.push_back(file.string());
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 1) << row.name;
        EXPECT_EQ(r.err, file.string() + ": " + row.line + "\n") << row.name;
    }
}

// A name with a line break in it could otherwise print a line that reads as another file's
// failure.
TEST(CommandLine, NamesAreShownWithTheirControlCharactersEscaped) {
    // The name holds a line break and text that mimics another file's failure line.
    TempDir dir;
    writeFile(dir / "x.jpg: not a JPEG file\nphoto.jpg", std::string("this is text"));
    Outcome r = run({"-out", "png", (dir / "x.jpg: not a JPEG file\nphoto.jpg").string()});
    EXPECT_EQ(r.status, 1);
    // The break is printed as a backslash and n, so the whole failure stays on one line while the
    // folder part is printed unchanged.
    EXPECT_EQ(r.err,
              dir.path().string() + "/x.jpg: not a JPEG file\\nphoto.jpg: not a JPEG file\n");
}

// The real binary, run the way the conversion run calls it, must stay silent on success and leave
// only the source and its PNG.
TEST(RealBinary, ConvertsTheWayTheConversionRunCallsIt) {
    TempDir work, capture;
    Bytes jpeg = smallJpeg();
    writeFile(work / "temp.jpg", jpeg);
    Outcome ok = runBinary({"-out", "png", (work / "temp.jpg").string()}, capture.path());
    EXPECT_EQ(ok.status, 0);
    EXPECT_TRUE(ok.out.empty());
    EXPECT_TRUE(ok.err.empty()) << ok.err;
    EXPECT_EQ(work.entries(), (std::vector<std::string>{"temp.jpg", "temp.png"}));
    auto png = readPng(readFile(work / "temp.png"));
    ASSERT_TRUE(png);
    // The pixels must equal those of refereeDecode of the same JPEG, so the conversion loses
    // nothing.
    EXPECT_TRUE(png->image.pixels == refereeDecode(jpeg)->pixels);
    // The path is put in single quotes for the shell; std::system returns 0 only when pngcheck
    // runs and accepts the file.
    std::string check = "pngcheck -q '" + (work / "temp.png").string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0);

    // The same name now holds text, and the earlier result is removed, so a leftover PNG cannot
    // pass the check below.
    writeFile(work / "temp.jpg", std::string("not an image"));
    std::filesystem::remove(work / "temp.png");
    Outcome failed = runBinary({"-out", "png", (work / "temp.jpg").string()}, capture.path());
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, (work / "temp.jpg").string() + ": not a JPEG file\n");
    // A failed conversion leaves no result and nothing else beside the source.
    EXPECT_EQ(work.entries(), std::vector<std::string>{"temp.jpg"});
}

// A result never takes the place of its own source, whichever name or link leads to it.
TEST(CommandLine, RefusesToWriteOverItsOwnSource) {
    struct Row {
        std::string name;
        // Makes the case in dir and returns the arguments after "-out png".
        std::function<std::vector<std::string>(const TempDir& dir)> make;
    };
    const Bytes jpeg = smallJpeg();
    for (const Row& row : std::vector<Row>{
             {"a JPEG named .png",
              [&](const TempDir& dir) {
                  // The source itself is named .png, so its result name is the source's own path.
                  writeFile(dir / "photo.png", jpeg);
                  return std::vector<std::string>{(dir / "photo.png").string()};
              }},
             {"a hard link named .png",
              [&](const TempDir& dir) {
                  writeFile(dir / "photo.jpg", jpeg);
                  // The hard link gives the source's data a second name, which is exactly the
                  // result name of photo.jpg.
                  std::filesystem::create_hard_link(dir / "photo.jpg", dir / "photo.png");
                  return std::vector<std::string>{(dir / "photo.jpg").string()};
              }},
             {"a symbolic link named .png",
              [&](const TempDir& dir) {
                  writeFile(dir / "photo.jpg", jpeg);
                  // The link target is relative, so photo.png resolves to photo.jpg in the same
                  // folder.
                  std::filesystem::create_symlink("photo.jpg", dir / "photo.png");
                  return std::vector<std::string>{(dir / "photo.jpg").string()};
              }},
             {"-o through a link to the source's folder",
              [&](const TempDir& dir) {
                  std::filesystem::create_directory(dir / "pics");
                  writeFile(dir / "pics" / "photo.png", jpeg);
                  // same is a link to pics, so -o same puts the result at pics/photo.png, the
                  // source itself.
                  std::filesystem::create_directory_symlink("pics", dir / "same");
                  return std::vector<std::string>{"-o", (dir / "same").string(),
                                                  (dir / "pics" / "photo.png").string()};
              }},
         }) {
        TempDir dir;
        std::vector<std::string> args = row.make(dir);
        // Every make ends its arguments with the source path, so it is read here before "-out png"
        // is put in front.
        const std::string source = args.back();
        args.insert(args.begin(), {"-out", "png"});
        Outcome r = run(args);
        EXPECT_EQ(r.status, 1) << row.name;
        EXPECT_EQ(r.err, source + ": destination is the source file\n") << row.name;
        // The source must still hold the exact JPEG bytes.
        EXPECT_EQ(readFile(source), jpeg) << row.name;
        // Any name that begins with a dot, anywhere under the folder, counts as something left
        // behind by the refused run.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
            EXPECT_NE(entry.path().filename().string().front(), '.')
                << row.name << ": left " << entry.path();
    }
}

// find ... | pelomar-convert --files-from - meets whatever lies in the tree.
TEST(CommandLine, AnythingButARegularFileFailsAtOnceAndTheRestIsConverted) {
    // A plain file, a FIFO, a device, a folder and another plain file, in that order, as a find
    // over a tree could list them.
    TempDir dir;
    writeFile(dir / "a.jpg", smallJpeg());
    // Opening a FIFO for reading blocks while no writer has it open, so this also checks that the
    // run does not wait on it.
    ASSERT_EQ(::mkfifo((dir / "fifo.jpg").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.jpg");
    writeFile(dir / "z.jpg", smallJpeg());
    const std::string fifo = (dir / "fifo.jpg").string(), folder = (dir / "folder.jpg").string();
    Outcome r = run({"-out", "png", (dir / "a.jpg").string(), fifo, "/dev/null", folder,
                     (dir / "z.jpg").string()});
    EXPECT_EQ(r.status, 1);
    // The three failures are reported in argument order; a folder gets its own reason, unlike the
    // FIFO and /dev/null.
    EXPECT_EQ(r.err, fifo + ": not a regular file\n/dev/null: not a regular file\n" + folder +
                         ": it is a folder, not a file\n");
    // pngWidth gives 0 for a missing or unreadable PNG, so a positive width shows both files
    // around the failures were converted.
    EXPECT_GT(pngWidth(dir / "a.png"), 0);
    EXPECT_GT(pngWidth(dir / "z.png"), 0);
}

// The temporary file beside a result has a short name of its own, so every result whose name
// the file system allows can be written; one whose name it does not allow fails for that
// reason alone.
TEST(CommandLine, LongNamesConvertUpToTheLongestLegalResultName) {
    struct Row {
        std::size_t baseBytes;
        std::string extension;
        bool converts;
    };
    // The result name is the base plus ".png", four bytes more: 233, 240 and 251 give results of
    // 237, 244 and 255 bytes, which all convert, while 252 gives 256 bytes and fails, as a limit
    // of 255 bytes a name requires. The source 252 plus ".j" is itself only 254 bytes, so only the
    // result's name is too long.
    for (const Row& row : std::vector<Row>{
             {233, ".jpg", true},
             {240, ".jpeg", true},
             {251, ".jpg", true},
             {251, "", true},
             {252, ".j", false},
         }) {
        TempDir dir;
        // Multi-byte characters, as names in other scripts have them, and the rest ASCII.
        std::string base;
        while (base.size() + 2 <= row.baseBytes / 2) base += "\xC3\xA9";
        // For 233 bytes, two-byte pairs are added while the size plus two stays within 116, giving
        // 116 bytes, and then 117 x's make 233 bytes exactly; the name thus mixes multi-byte
        // characters with ASCII.
        base.append(row.baseBytes - base.size(), 'x');
        const std::filesystem::path source = dir / (base + row.extension);
        writeFile(source, smallJpeg());
        Outcome r = run({"-out", "png", source.string()});
        const std::string label = std::to_string(row.baseBytes) + row.extension;
        // Neither a conversion nor a failure here may warn about the name.
        EXPECT_EQ(r.status, row.converts ? 0 : 1) << label;
        EXPECT_EQ(r.err.find("warning"), std::string::npos) << label << ": " << r.err;
        if (row.converts) {
            EXPECT_EQ(r.err, "") << label;
            EXPECT_GT(pngWidth(dir / (base + ".png")), 0) << label;
        } else {
            // The failure names both the source and the result it could not write, with the
            // system's reason.
            EXPECT_EQ(r.err, source.string() + ": cannot write " +
                                 (dir / (base + ".png")).string() + ": file name too long\n")
                << label;
        }
        // Two entries mean the source and its result; one means the source alone, with no
        // temporary file left behind.
        EXPECT_EQ(dir.entries().size(), row.converts ? 2u : 1u) << label;
    }
}

// Lists as find, xargs and GNU parallel hand them over: one path a line (or NUL-ended with -0),
// spaces kept, empty lines skipped, in command-line order among the other paths, with the
// usual options.
TEST(FilesFrom, ConvertsEveryListedPath) {
    // Each row hands the same list over one way: as a named file, with "=", on standard input, or
    // NUL-separated with -0.
    struct Row {
        std::string name;
        std::vector<std::string> listArgs;  // "LIST" stands for the list file
        bool fromStandardInput;
        char separator;
    };
    for (const Row& row : std::vector<Row>{
             {"file", {"--files-from", "LIST"}, false, '\n'},
             {"file with =", {"--files-from=LIST"}, false, '\n'},
             {"standard input", {"--files-from", "-"}, true, '\n'},
             {"NUL-separated", {"-0", "--files-from", "-"}, true, '\0'},
         }) {
        TempDir dir;
        std::filesystem::create_directory(dir / "out");
        std::string list;
        // The leading blanks and the inner space must survive as part of the path.
        for (std::string name : {"a.jpg", "with space.jpg", "  leading blanks.jpg"}) {
            writeFile(dir / name, smallJpeg());
            list += (dir / name).string() + row.separator + row.separator;  // and an empty line
        }
        // Each path was followed by two separators; this drops only the final one, so the list
        // ends with one separator after its last path and no empty entry after it.
        list.pop_back();  // the last path without its line end
        // c.jpg is given on the command line, not in the list, and must be converted along with
        // the listed paths.
        writeFile(dir / "c.jpg", smallJpeg());
        writeFile(dir / "list.txt", list);
        std::vector<std::string> args = {
            "-out", "png", "-o", (dir / "out").string(), "-j", "2", (dir / "c.jpg").string()};
        for (const std::string& arg : row.listArgs) {
            std::string a = arg;
            if (auto at = a.find("LIST"); at != std::string::npos)
                a.replace(at, 4, (dir / "list.txt").string());
            args.push_back(a);
        }
        // Standard input carries the list only for the "-" rows; the file rows read list.txt and
        // get empty input.
        Outcome r = run(args, row.fromStandardInput ? list : "");
        EXPECT_EQ(r.status, 0) << row.name << ": " << r.err;
        EXPECT_EQ(r.err, "") << row.name;
        std::vector<std::string> made;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "out"))
            made.push_back(entry.path().filename());
        // Directory order is unspecified, so the names are sorted before they are compared.
        std::sort(made.begin(), made.end());
        // The blanks at the start of a name are kept in its result.
        EXPECT_EQ(made, (std::vector<std::string>{"  leading blanks.png", "a.png", "c.png",
                                                  "with space.png"}))
            << row.name;
    }
}

TEST(FilesFrom, FailuresAreNamedLikeThoseOnTheCommandLine) {
    TempDir dir;
    writeFile(dir / "good.jpg", smallJpeg());
    writeFile(dir / "bad.jpg", std::string("text"));
    std::string missing = (dir / "missing.jpg").string(), bad = (dir / "bad.jpg").string();
    // One job keeps the conversions in list order, so the two failure lines come in a known order.
    Outcome r = run({"-out", "png", "-j", "1", "--files-from", "-"},
                    (dir / "good.jpg").string() + "\n" + missing + "\n" + bad + "\n");
    // A listed file that is missing or bad is a file failure with status 1, reported word for word
    // as on the command line.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, missing + ": cannot read it: no such file or directory\n" + bad +
                         ": not a JPEG file\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "good.png"));
}

// A list of only empty lines converts nothing and succeeds, unlike a bare command line with no
// inputs, which exits 2.
TEST(FilesFrom, AnEmptyListHasNothingToDo) {
    Outcome r = run({"-out", "png", "--files-from", "-"}, "\n\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

// A list that cannot be read is a usage error with status 2, like any other bad option value.
TEST(FilesFrom, AListThatCannotBeReadIsABadCommandLine) {
    Outcome r = run({"-out", "png", "--files-from", "/no/such/list"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--files-from: cannot read /no/such/list: no such file or directory"),
              std::string::npos)
        << r.err;
    // A folder given as the list gets its own reason rather than a read error.
    Outcome folder = run({"-out", "png", "--files-from", "/tmp"});
    EXPECT_EQ(folder.status, 2);
    EXPECT_NE(folder.err.find("--files-from: /tmp is a folder, not a list"), std::string::npos)
        << folder.err;
    Outcome noValue = run({"-out", "png", "--files-from"});
    EXPECT_EQ(noValue.status, 2);
    EXPECT_NE(noValue.err.find("--files-from needs a value"), std::string::npos) << noValue.err;
}

TEST(FilesFrom, RealBinaryReadsItsStandardInput) {
    TempDir dir, capture;
    writeFile(dir / "one photo.jpg", smallJpeg());
    writeFile(dir / "two.jpg", smallJpeg());
    // The list lies in the capture folder, so the image folder's entries hold only the sources and
    // their results.
    writeFile(capture / "list",
              (dir / "one photo.jpg").string() + "\n" + (dir / "two.jpg").string() + "\n");
    ProgramStreams streams;
    // The list file is the binary's standard input, as when find is piped into it.
    streams.input = capture / "list";
    Outcome r = runBinary({"-out", "png", "--files-from", "-"}, capture.path(), streams);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"one photo.jpg", "one photo.png", "two.jpg", "two.png"}));
}

TEST(ProgressText, SaysHowFarTheRunHasGot) {
    struct Row {
        std::size_t done, total;
        std::string name;
        double elapsed;
        std::size_t width;
        std::string expected;
    };
    // Worked rows: 1 file in 2.0 s is 0.5 files/s, and 3 left take 6 s, "0:06"; 30 in 2 s is 15
    // files/s, and 70 left take 4.7 s, shown as "0:05"; 9999 left at 1 file/s are 9999 s,
    // "2:46:39". With no time elapsed there is no rate, and once every file is done there is no
    // time left. Rates under 10 keep one decimal.
    for (const Row& row : std::vector<Row>{
             {0, 3, "a.jpg", 0.0, 80, "[0/3] a.jpg"},
             {1, 4, "b.jpg", 2.0, 80, "[1/4] b.jpg  0.5 files/s  0:06 left"},
             {30, 100, "c.jpg", 2.0, 80, "[30/100] c.jpg  15 files/s  0:05 left"},
             {1, 10000, "d.jpg", 1.0, 80, "[1/10000] d.jpg  1.0 files/s  2:46:39 left"},
             {4, 4, "e.jpg", 2.0, 80, "[4/4] e.jpg  2.0 files/s"},
             {1, 2, "a-rather-long-name.jpg", 1.0, 40, "[1/2] ...ame.jpg  1.0 files/s  0:01 left"},
             {0, 2, "\xC3\xA4\xC3\xB6\xC3\xBC.jpg", 0.0, 13, "[0/2] \xC3\xA4\xC3\xB6\xC3\xBC.jpg"},
             {0, 2, "\xC3\xA4\xC3\xB6\xC3\xBC.jpg", 0.0, 12, "[0/2] ...jpg"},
         }) {
        // With width 40 the whole line would be 52 columns, so the name is cut from its front to
        // "...ame.jpg" and the line is exactly 40. The last two rows count the multi-byte name by
        // characters: it fits whole in 13 columns though its bytes pass 13, and in 12 it becomes
        // "...jpg".
        EXPECT_EQ(
            pelomar::converter::progressText(row.done, row.total, row.name, row.elapsed, row.width),
            row.expected);
    }
}

// Scripts and logs see only the failure lines.
TEST(Progress, NothingButFailuresWhenStandardErrorIsNotATerminal) {
    // Standard error here is captured, not a terminal, so no progress line may appear among the
    // failures.
    TempDir dir, capture;
    std::vector<std::string> args = {"-out", "png", "-j", "1"};
    for (std::string name : {"a.jpg", "b.jpg", "c.jpg"}) {
        writeFile(dir / name, smallJpeg());
        args.push_back((dir / name).string());
    }
    // b.jpg is written over with text after the loop, so it fails while a and c convert.
    writeFile(dir / "b.jpg", std::string("text"));
    Outcome r = runBinary(args, capture.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, (dir / "b.jpg").string() + ": not a JPEG file\n");
}

// A pseudo-terminal of 100 columns takes the binary's standard error, so the run sees a terminal
// and draws its progress line.
TEST(Progress, OneLineKeptUpToDateOnATerminal) {
    int master = -1, slave = -1;
    winsize size{};
    size.ws_col = 100;
    size.ws_row = 30;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
    std::string screen;
    // The reader drains the terminal while the binary runs, so its writes never fill the
    // terminal's buffer and stall.
    std::thread reader([&] {
        char buffer[4096];
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            screen.append(buffer, static_cast<std::size_t>(n));
    });
    TempDir dir, capture;
    std::vector<std::string> args = {"-out", "png", "-j", "1"};
    for (std::string name : {"a.jpg", "b.jpg", "c.jpg"}) {
        writeFile(dir / name, smallJpeg());
        args.push_back((dir / name).string());
    }
    writeFile(dir / "b.jpg", std::string("text"));
    ProgramStreams streams;
    streams.errorFd = slave;
    Outcome r = runBinary(args, capture.path(), streams);
    ::close(slave);  // the reader sees the end once no one holds the terminal open
    // Joined before the checks, so screen is complete and no longer written by the reader.
    reader.join();
    ::close(master);

    EXPECT_EQ(r.status, 1);
    // Each progress update starts with a carriage return, which redraws the same line.
    EXPECT_NE(screen.find("\r[0/3] a.jpg"), std::string::npos) << screen;
    EXPECT_NE(screen.find("[3/3] c.jpg"), std::string::npos) << screen;
    // The failure line stands on a line of its own, from the first column.
    std::string failure = "\r" + (dir / "b.jpg").string() + ": not a JPEG file\r\n";
    // The terminal turns each line break into "\r\n", so the failure line, started after a
    // carriage return, appears as shown.
    EXPECT_NE(screen.find(failure), std::string::npos) << screen;
    // At the end the progress line is blanked and the cursor is back in the first column.
    ASSERT_GE(screen.size(), 2u);
    EXPECT_EQ(screen.back(), '\r');
    // Searching back from the second-to-last byte finds the carriage return before the final one,
    // which bounds the last line drawn.
    std::size_t lastStart = screen.rfind('\r', screen.size() - 2);
    ASSERT_NE(lastStart, std::string::npos);
    std::string last = screen.substr(lastStart + 1, screen.size() - lastStart - 2);
    EXPECT_FALSE(last.empty());
    // That last line holds only spaces, so the progress text was overwritten with blanks.
    EXPECT_EQ(last.find_first_not_of(' '), std::string::npos) << "last line: " << last;
}

// The window starts the converter from memory, through /proc/self/fd.
TEST(RealBinary, RunsFromAMemoryFile) {
    // The binary is copied into an anonymous memory file; the close-on-exec flag keeps the
    // descriptor out of programs that are started.
    int memory = ::memfd_create("pelomar-convert", MFD_CLOEXEC);
    ASSERT_GE(memory, 0);
    Bytes program = readFile(PELOMAR_CONVERT_BINARY);
    ASSERT_EQ(::write(memory, program.data(), program.size()),
              static_cast<ssize_t>(program.size()));
    // /proc/self/fd/N names that descriptor, so the binary can be run by a path with no file on
    // disk.
    const std::string path = "/proc/self/fd/" + std::to_string(memory);

    TempDir work, capture;
    Bytes jpeg = smallJpeg();
    writeFile(work / "temp.jpg", jpeg);
    ProgramRun converted =
        runProgram(path, {"-out", "png", (work / "temp.jpg").string()}, capture.path());
    // The version is asked for from memory too, so its sandbox line is checked under the same
    // start.
    ProgramRun version = runProgram(path, {"--version"}, capture.path());
    ::close(memory);
    EXPECT_EQ(converted.status, 0) << converted.err;
    EXPECT_EQ(converted.err, "");
    auto png = readPng(readFile(work / "temp.png"));
    ASSERT_TRUE(png);
    EXPECT_TRUE(png->image.pixels == refereeDecode(jpeg)->pixels);
    EXPECT_NE(version.out.find("\nsandbox: "), std::string::npos) << version.out;
}

}  // namespace
