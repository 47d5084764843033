/*
 * Checks parseProgramArguments, which turns the raw argument bytes and a working folder into
 * either a list of full paths or an exit status with a message. The table resolves relative names,
 * dots, file addresses, empty arguments and the double dash against the fixed folder
 * /home/ann/work and checks that bytes that are no UTF-8 survive. The two plain tests check that
 * help and version end the program with status 0 and a message, and that an unknown option ends it
 * with status 2 and a usage text.
 */
#include "app/program_arguments.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace pelomar {
namespace {

// arguments leaves out the program's name, which the test puts in front; expected lists full paths
// in the order given.
struct PathsCase {
    const char* name;
    QByteArrayList arguments;  // after the program's name
    QByteArrayList expected;
};

void PrintTo(const PathsCase& c, std::ostream* os) {
    *os << c.name;
}

class ArgumentPaths : public ::testing::TestWithParam<PathsCase> {};

// No exit status means the program goes on with the paths; the working folder is fixed so expected
// paths can be written out in full.
TEST_P(ArgumentPaths, BecomeFullPathsInTheGivenOrder) {
    const ProgramArguments line =
        parseProgramArguments(QByteArrayList{"pelomar"} + GetParam().arguments, "/home/ann/work");
    EXPECT_FALSE(line.exitStatus.has_value());
    EXPECT_EQ(line.paths, GetParam().expected);
}

// Paths are cleaned as well as completed: "." and ".." resolve and a trailing separator drops,
// e.g. "../ann/z.jpg" from /home/ann/work gives /home/ann/ann/z.jpg, while a repeated argument
// stays twice.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentPaths,
    ::testing::Values(
        PathsCase{"none", {}, {}},
        PathsCase{"full_paths_unchanged", {"/b/2.jpg", "/a/1.jpg"}, {"/b/2.jpg", "/a/1.jpg"}},
        PathsCase{"relative_to_working_folder",
                  {"x.jpg", "sub/y.JPG"},
                  {"/home/ann/work/x.jpg", "/home/ann/work/sub/y.JPG"}},
        PathsCase{"dots_and_trailing_separator",
                  {"./photos/", "../ann/z.jpg", "."},
                  {"/home/ann/work/photos", "/home/ann/ann/z.jpg", "/home/ann/work"}},
        PathsCase{"file_address", {"file:///tmp/with%20space.jpg"}, {"/tmp/with space.jpg"}},
        PathsCase{"empty_argument_skipped", {"", "a.jpg"}, {"/home/ann/work/a.jpg"}},
        PathsCase{"after_double_dash_a_dash_name_is_a_path",
                  {"--", "-odd.jpg"},
                  {"/home/ann/work/-odd.jpg"}},
        PathsCase{"same_path_twice_kept",
                  {"a.jpg", "a.jpg"},
                  {"/home/ann/work/a.jpg", "/home/ann/work/a.jpg"}},
        PathsCase{"non_latin_names", {"фото/снимок.jpg"}, {"/home/ann/work/фото/снимок.jpg"}},
        // Bytes that are no UTF-8 (a Latin-1 name) reach the list as they are, never as
        // replacement marks, whether given as a path or as an address.
        PathsCase{"latin1_name_keeps_its_bytes", {"caf\xe9.jpg"}, {"/home/ann/work/caf\xe9.jpg"}},
        PathsCase{
            "latin1_address_keeps_its_bytes", {"file:///tmp/caf%E9.jpg"}, {"/tmp/caf\xe9.jpg"}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// The trailing "a.jpg" shows that these options win over paths: the list comes back empty even
// though a path was given.
TEST(ProgramArguments, HelpAndVersionEndTheProgramWithoutError) {
    for (const char* option : {"--help", "-h", "--version", "-v"}) {
        const ProgramArguments line = parseProgramArguments({"pelomar", option, "a.jpg"}, "/tmp");
        ASSERT_TRUE(line.exitStatus.has_value()) << option;
        EXPECT_EQ(*line.exitStatus, 0) << option;
        EXPECT_FALSE(line.message.isEmpty()) << option;
        EXPECT_TRUE(line.paths.isEmpty()) << option;
    }
    EXPECT_TRUE(
        parseProgramArguments({"pelomar", "--help"}, "/tmp").message.contains("[FILE|FOLDER]..."));
    EXPECT_TRUE(
        parseProgramArguments({"pelomar", "--version"}, "/tmp").message.contains(PELOMAR_VERSION));
}

// "--help-all" counts as unknown rather than as help, so options are matched whole, not by prefix.
TEST(ProgramArguments, UnknownOptionIsABadCommandLine) {
    for (const char* option : {"--frobnicate", "--help-all", "-x"}) {
        // Strips every leading dash to get the name the message is expected to quote, e.g.
        // "--frobnicate" gives 'frobnicate'.
        const QString name = QString(option).remove(QRegularExpression("^-+"));
        const ProgramArguments line = parseProgramArguments({"pelomar", option, "a.jpg"}, "/tmp");
        ASSERT_TRUE(line.exitStatus.has_value()) << option;
        EXPECT_EQ(*line.exitStatus, 2) << option;
        EXPECT_TRUE(line.message.contains("'" + name + "'")) << option;
        EXPECT_TRUE(line.message.contains("Usage: pelomar")) << option;
        EXPECT_TRUE(line.paths.isEmpty()) << option;
    }
}

}  // namespace
}  // namespace pelomar
