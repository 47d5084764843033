#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace pelomar::converter {

// The whole pelomar-convert program apart from process set-up: parses args (without the
// program name), converts, reports on err, and returns the exit status (0 all converted,
// 1 some failed, 2 bad command line).
int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace pelomar::converter
