#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace pelomar::converter {

// How the program was started, beyond its arguments.
struct Startup {
    // Where "--files-from -" reads; the process's standard input when null.
    std::istream* input = nullptr;
    // Standard error is a terminal this many columns wide; 0 when it is not a terminal.
    unsigned terminalColumns = 0;
    // Lock down before the first image is read. Only the benchmark's comparison build clears it.
    bool sandbox = true;
    // Descriptors above standard error that the process inherited from whoever started it:
    // closed before the lock-down, so that a taken-over decoder finds none of them.
    std::vector<int> inheritedDescriptors;
    // Seams for the sandbox probe, set only by the test build of the program: one runs once
    // the lock-down is in place, the other on the converting thread for each file, where a
    // taken-over decoder would act.
    std::function<void()> afterLockDown;
    std::function<void(const std::string& file)> whileConverting;
};

// The whole pelomar-convert program apart from process set-up: parses args (without the
// program name) and the lists they name, opens every input (naming those that cannot be
// opened), locks the calling thread down (Sandbox; in the program it is then the only thread,
// so the whole process is locked), converts, reports on err, and returns the exit status
// (0 all converted, 1 some failed, 3 none failed but the data of some ended early, 2 bad
// command line).
int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const Startup& startup = {});

}  // namespace pelomar::converter
