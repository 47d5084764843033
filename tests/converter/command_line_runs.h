#pragma once
// Running pelomar-convert from the tests: in-process through runCommandLine, or the real binary.

#include <sstream>
#include <string>
#include <vector>

#include "converter/command_line.h"
#include "fixtures.h"
#include "locked_down.h"

namespace fixtures {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// In-process, on a thread of its own, since the command line locks the thread it runs on down.
inline Outcome run(std::vector<std::string> args, const std::string& standardInput = "") {
    std::ostringstream out, err;
    std::istringstream in(standardInput);
    pelomar::converter::Startup startup;
    startup.input = &in;
    int status =
        onFreshThread([&] { return pelomar::converter::runCommandLine(args, out, err, startup); });
    return {status, out.str(), err.str()};
}

inline Outcome runBinary(const std::vector<std::string>& args,
                         const std::filesystem::path& captureDir,
                         const ProgramStreams& streams = {}) {
    ProgramRun r = runProgram(PELOMAR_CONVERT_BINARY, args, captureDir, streams);
    return {r.status, r.out, r.err};
}

// A small JPEG; its width tells the results of several sources apart.
inline Bytes smallJpeg(int width = 20) {
    JpegRecipe s;
    s.width = width;
    s.height = 10;
    return encodeJpeg(s);
}

// The width of the PNG at path, or 0 when there is no readable PNG there.
inline int pngWidth(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return 0;
    auto png = readPng(readFile(path));
    return png ? png->image.width : 0;
}

}  // namespace fixtures
