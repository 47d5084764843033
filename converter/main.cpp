#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "converter/command_line.h"
#include "converter/file_output.h"

namespace {

extern "C" void onTerminatingSignal(int signal) {
    // Leave no half-written temporary file behind, then die of the same signal.
    pelomar::converter::removePendingTemporaryFiles();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

int main(int argc, char** argv) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, onTerminatingSignal);
    std::vector<std::string> args(argv + 1, argv + argc);
    return pelomar::converter::runCommandLine(args, std::cout, std::cerr);
}
