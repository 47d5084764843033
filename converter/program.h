#pragma once
// The process around runCommandLine, shared by pelomar-convert and the builds of it that tests
// and benchmarks use, each of which has a main of its own that only chooses the Startup.

#include <string>
#include <vector>

#include "converter/command_line.h"

namespace pelomar::converter {

// The descriptors above standard error that are open now. Asked first thing in main, it names
// what the process inherited from whoever started it.
std::vector<int> openDescriptorsAboveStandard();

// Sets up the process (the signals that end it, the terminal's width), then runs the command
// line args (without the program name) and returns the exit status.
int runProgram(const std::vector<std::string>& args, Startup startup);

}  // namespace pelomar::converter
