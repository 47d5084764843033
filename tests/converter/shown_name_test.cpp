// File names in the converter's messages: control bytes escaped, everything else as it is.

#include "converter/shown_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ShownName, EscapesControlBytesAndBackslashesOnly) {
    struct Row {
        std::string name, shown;
    };
    for (const Row& row : std::vector<Row>{
             {"photo.jpg", "photo.jpg"},
             {"", ""},
             {"a\nb.jpg", "a\\nb.jpg"},
             {"tab\there", "tab\\there"},
             {"cr\rlf\n", "cr\\rlf\\n"},
             {std::string("nul\0.jpg", 8), "nul\\x00.jpg"},
             {"\x01\x1b[31m\x1f", "\\x01\\x1b[31m\\x1f"},
             {"del\x7f", "del\\x7f"},
             {"back\\slash\\n", "back\\\\slash\\\\n"},
             {"space and ~ stay", "space and ~ stay"},
             // UTF-8 and bytes that are no UTF-8 at all pass untouched.
             {"\xC3\xA9t\xC3\xA9.jpg", "\xC3\xA9t\xC3\xA9.jpg"},
             {"\x80\xFF\xC3", "\x80\xFF\xC3"},
         }) {
        EXPECT_EQ(pelomar::converter::shownName(row.name), row.shown) << row.shown;
    }
}

}  // namespace
