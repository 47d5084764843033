// The command line as scripts and the conversion run use it, in-process, and the real binary
// once end to end.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <fstream>
#include <sstream>

#include "converter/command_line.h"
#include "converter/converter.h"
#include "fixtures.h"

extern char** environ;

using namespace fixtures;
using pelomar::converter::destinationFor;
using pelomar::converter::runCommandLine;

namespace {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome run(std::vector<std::string> args) {
    std::ostringstream out, err;
    int status = runCommandLine(args, out, err);
    return {status, out.str(), err.str()};
}

Bytes smallJpeg() {
    JpegRecipe s;
    s.width = 20;
    s.height = 10;
    return encodeJpeg(s);
}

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
    for (const Row& row : std::vector<Row>{
             {{}, "no input files"},
             {{"-out", "png"}, "no input files"},
             {{"-out", "jpg", "a.jpg"}, "unsupported output format \"jpg\""},
             {{"-out"}, "-out needs a value"},
             {{"-x", "a.jpg"}, "unknown option -x"},
             {{"-j", "0", "a.jpg"}, "-j needs a number"},
             {{"-j", "two", "a.jpg"}, "-j needs a number"},
             {{"--level", "max", "a.jpg"}, "--level must be fast, default or best"},
             {{"-o", "/no/such/folder", "a.jpg"}, "/no/such/folder is not a folder"},
         }) {
        Outcome r = run(row.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(row.mentions), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
    Outcome help = run({"-h"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: pelomar-convert -out png"), std::string::npos);
    Outcome version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("pelomar-convert ", 0), 0u);
}

TEST(CommandLine, ConvertsEachFileBesideItAndReportsEachFailureOnOneLine) {
    TempDir dir;
    writeFile(dir / "good.jpg", smallJpeg());
    writeFile(dir / "other.photo.jpeg", smallJpeg());
    writeFile(dir / "bad.jpg", std::string("this is text"));
    std::string bad = (dir / "bad.jpg").string();
    Outcome r = run({"-out", "png", (dir / "good.jpg").string(), bad, (dir / "other.photo.jpeg").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(r.err, bad + ": not a JPEG file\n");
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"bad.jpg", "good.jpg", "good.png", "other.photo.jpeg", "other.photo.png"}));
}

TEST(CommandLine, OptionsForScripting) {
    TempDir dir;
    std::filesystem::create_directory(dir / "out");
    std::vector<std::string> args = {"-j", "3", "--level", "best", "-o", (dir / "out").string(), "-out", "png"};
    for (int k = 0; k < 5; ++k) {
        std::string name = "f" + std::to_string(k) + ".jpg";
        writeFile(dir / name, smallJpeg());
        args.push_back((dir / name).string());
    }
    Outcome r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "out"), {}), 5);
    EXPECT_TRUE(readPng(readFile(dir / "out" / "f4.png")));
}

TEST(CommandLine, DecodableDamageIsAWarningNotAFailure) {
    TempDir dir;
    Bytes jpeg = smallJpeg();
    jpeg.resize(jpeg.size() - 40);
    writeFile(dir / "cut.jpg", jpeg);
    Outcome r = run({"-out", "png", (dir / "cut.jpg").string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.rfind((dir / "cut.jpg").string() + ": warning: truncated at byte ", 0), 0u) << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "cut.png"));
}

Outcome runBinary(const std::vector<std::string>& args, const std::filesystem::path& captureDir) {
    std::vector<std::string> all = {PELOMAR_CONVERT_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    auto outPath = captureDir / "stdout.txt", errPath = captureDir / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return {-1, "", "spawn failed"};
    int status = 0;
    waitpid(pid, &status, 0);
    Bytes out = readFile(outPath), err = readFile(errPath);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(out.begin(), out.end()),
            std::string(err.begin(), err.end())};
}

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
    EXPECT_TRUE(png->image.pixels == refereeDecode(jpeg)->pixels);
    std::string check = "pngcheck -q '" + (work / "temp.png").string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0);

    writeFile(work / "temp.jpg", std::string("not an image"));
    std::filesystem::remove(work / "temp.png");
    Outcome failed = runBinary({"-out", "png", (work / "temp.jpg").string()}, capture.path());
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, (work / "temp.jpg").string() + ": not a JPEG file\n");
    EXPECT_EQ(work.entries(), std::vector<std::string>{"temp.jpg"});
}

}  // namespace
