#pragma once
// File names as the converter prints them in its messages.

#include <string>
#include <string_view>

namespace pelomar::converter {

// name with every control byte written as an escape (\n, \t, \r, else \xHH) and each
// backslash doubled, so that one message stays one line and cannot pass for another file's.
// Every other byte, UTF-8 or not, is kept as it is.
std::string shownName(std::string_view name);

}  // namespace pelomar::converter
