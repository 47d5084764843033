#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "converter/command_line.h"
#include "converter/file_output.h"

#ifdef PELOMAR_SANDBOX_PROBE
#include "tests/converter/probe/sandbox_probe.h"
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PELOMAR_ADDRESS_SANITIZER
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(PELOMAR_ADDRESS_SANITIZER)
// The leak check at exit stops the process's threads from a helper process that it traces,
// which the sandbox refuses; the in-process tests check the same code for leaks.
extern "C" int __lsan_is_turned_off() {
    return 1;
}
#endif

namespace {

extern "C" void onTerminatingSignal(int signal) {
    // Leave no half-written temporary file behind, then die of the same signal.
    pelomar::converter::removePendingTemporaryFiles();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

unsigned terminalColumns(int fd) {
    if (!::isatty(fd)) return 0;
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

}  // namespace

int main(int argc, char** argv) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, onTerminatingSignal);
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args(argv + 1, argv + argc);
    pelomar::converter::Startup startup;
    startup.terminalColumns = terminalColumns(STDERR_FILENO);
#ifdef PELOMAR_WITHOUT_SANDBOX
    startup.sandbox = false;
#endif
#ifdef PELOMAR_SANDBOX_PROBE
    args = pelomar::probe::takeProbeOptions(std::move(args), startup);
#endif
    return pelomar::converter::runCommandLine(args, std::cout, std::cerr, startup);
}
