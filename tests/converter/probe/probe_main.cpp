// pelomar-convert-probe: the real program (same process set-up, same lock-down) with the
// probe's options in front of its own.
#include "converter/program.h"
#include "tests/converter/probe/sandbox_probe.h"

int main(int argc, char** argv) {
    pelomar::converter::Startup startup;
    // Asked before the probe opens anything of its own.
    startup.inheritedDescriptors = pelomar::converter::openDescriptorsAboveStandard();
    std::vector<std::string> args =
        pelomar::probe::takeProbeOptions({argv + 1, argv + argc}, startup);
    return pelomar::converter::runProgram(args, std::move(startup));
}
