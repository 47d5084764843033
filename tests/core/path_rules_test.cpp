/*
 * Table-driven checks for the byte-path helpers that split a path into folder and file name,
 * collapse repeated separators and drop an extension. Each suite feeds BytesCase rows through one
 * helper and compares the returned bytes exactly. The rows establish that only '/' separates, that
 * bytes which are no valid text come back unchanged, and what empty input gives. PrintTo and
 * caseName make gtest show and name each row by its name rather than by its bytes.
 */
#include "support/path_rules.h"

#include <gtest/gtest.h>

namespace pelomar {
namespace {

// One row of a table; name becomes part of the test's name, so it must hold only letters, digits
// and underscores and be unique within its suite.
struct BytesCase {
    const char* name;
    QByteArray input;
    QByteArray expected;
};

// Lets gtest print a failing row by its name instead of dumping its QByteArray members, which may
// hold bytes that are no text.
void PrintTo(const BytesCase& c, std::ostream* os) {
    *os << c.name;
}

// A generic lambda shared by every suite here, naming each instance after its row, e.g.
// Table/FolderPart.Splits/root_file.
const auto caseName = [](const auto& paramInfo) { return std::string(paramInfo.param.name); };

class FolderPart : public ::testing::TestWithParam<BytesCase> {};
TEST_P(FolderPart, Splits) {
    EXPECT_EQ(folderPart(GetParam().input), GetParam().expected);
}
// The folder part keeps its trailing separator, so folder part plus file name gives back the
// input; with no '/' it is empty, e.g. "b.jpg" gives "".
INSTANTIATE_TEST_SUITE_P(Table, FolderPart,
                         ::testing::Values(BytesCase{"file_in_folder", "/a/b.jpg", "/a/"},
                                           BytesCase{"bare_name", "b.jpg", ""},
                                           BytesCase{"folder_with_separator", "/a/", "/a/"},
                                           BytesCase{"root_file", "/b.jpg", "/"},
                                           BytesCase{"backslash_is_no_separator", R"(a\b)", ""},
                                           BytesCase{"not_text", "/\xe9t\xe9\xff/x.jpg",
                                                     "/\xe9t\xe9\xff/"},
                                           BytesCase{"empty", "", ""}),
                         caseName);

class FileNamePart : public ::testing::TestWithParam<BytesCase> {};
TEST_P(FileNamePart, Splits) {
    EXPECT_EQ(fileNamePart(GetParam().input), GetParam().expected);
}
// The file name is everything after the last '/', the whole input when there is no '/', and empty
// when the input ends in '/'.
INSTANTIATE_TEST_SUITE_P(
    Table, FileNamePart,
    ::testing::Values(BytesCase{"file_in_folder", "/a/b.jpg", "b.jpg"},
                      BytesCase{"bare_name", "b.jpg", "b.jpg"},
                      BytesCase{"folder_with_separator", "/a/", ""},
                      BytesCase{"backslash_is_no_separator", R"(a\b)", R"(a\b)"},
                      BytesCase{"not_text", "/a/caf\xe9\x80.jpg", "caf\xe9\x80.jpg"},
                      BytesCase{"empty", "", ""}),
    caseName);

class CleanNativePath : public ::testing::TestWithParam<BytesCase> {};
TEST_P(CleanNativePath, Cleans) {
    EXPECT_EQ(cleanNativePath(GetParam().input), GetParam().expected);
}
// The rows fix the result for runs of separators at the start, inside and alone: any leading run
// ends as one '/', a lone or all-separator path as "/", while backslashes and bytes that are no
// text are never touched.
INSTANTIATE_TEST_SUITE_P(
    Table, CleanNativePath,
    ::testing::Values(
        BytesCase{"doubled_inside", "/out//a.png", "/out/a.png"},
        BytesCase{"two_leading_become_one", "//server/share//a.png", "/server/share/a.png"},
        BytesCase{"four_leading_become_one", "////server/a", "/server/a"},
        BytesCase{"one_leading_stays", "/x/y", "/x/y"}, BytesCase{"single_separator", "/", "/"},
        BytesCase{"separators_only", "/////", "/"}, BytesCase{"empty", "", ""},
        BytesCase{"relative", "a//b", "a/b"}, BytesCase{"three_inside_become_two", "a///b", "a//b"},
        BytesCase{"four_inside_become_two", "a////b", "a//b"},
        BytesCase{"root_joined", "//x.jpg", "/x.jpg"},
        BytesCase{"backslashes_untouched", R"(a\\b)", R"(a\\b)"},
        BytesCase{"utf8_kept", "/Fotos//日本/ä.jpg", "/Fotos/日本/ä.jpg"},
        // Bytes that are no valid text pass through unchanged.
        BytesCase{"not_text_kept", "/\xff\xfe//\x80\xe9.jpg", "/\xff\xfe/\x80\xe9.jpg"}),
    caseName);

class StripExtensionTable : public ::testing::TestWithParam<BytesCase> {};
TEST_P(StripExtensionTable, Strips) {
    EXPECT_EQ(stripExtension(GetParam().input), GetParam().expected);
}
// Only the part after the last dot is dropped, and a dot in first place starts no extension:
// ".jpg" stays, ".a.jpg" loses only ".jpg", and "photo." loses its bare dot.
INSTANTIATE_TEST_SUITE_P(Table, StripExtensionTable,
                         ::testing::Values(BytesCase{"two_dots", "a.b.jpg", "a.b"},
                                           BytesCase{"no_dot", "photo", "photo"},
                                           BytesCase{"leading_dot_only", ".jpg", ".jpg"},
                                           BytesCase{"empty", "", ""},
                                           BytesCase{"dot_in_second_place", "a.jpg", "a"},
                                           BytesCase{"trailing_dot", "photo.", "photo"},
                                           BytesCase{"hidden_with_extension", ".a.jpg", ".a"},
                                           BytesCase{"not_text", "\xe9\xff.jpg", "\xe9\xff"}),
                         caseName);

}  // namespace
}  // namespace pelomar
