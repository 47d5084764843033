/*
 * Fills the startup settings from the inherited descriptors, clears the sandbox when built without
 * it, and runs the program on the arguments.
 */
#include "converter/program.h"

int main(int argc, char** argv) {
    pelomar::converter::Startup startup;
    startup.inheritedDescriptors = pelomar::converter::openDescriptorsAboveStandard();
#ifdef PELOMAR_WITHOUT_SANDBOX
    startup.sandbox = false;
#endif
    return pelomar::converter::runProgram({argv + 1, argv + argc}, std::move(startup));
}
