#include "converter/program.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <iostream>

#include "converter/file_output.h"
#include "placement/folder_walk.h"
#include "placement/result_file.h"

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

namespace pelomar::converter {
namespace {

extern "C" void onTerminatingSignal(int signal) {
    // Leave no half-written temporary file behind, then die of the same signal.
    placement::removePendingPartFiles();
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

std::vector<int> openDescriptorsAboveStandard() {
    std::vector<int> open;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        const int own = ::dirfd(folder);
        while (const dirent* entry = ::readdir(folder)) {
            char* end = nullptr;
            const long fd = std::strtol(entry->d_name, &end, 10);
            if (end != entry->d_name && *end == '\0' && fd > STDERR_FILENO && fd != own)
                open.push_back(static_cast<int>(fd));
        }
        ::closedir(folder);
        return open;
    }
    // Without /proc, every number up to a bound that keeps the start quick.
    const long last = std::min(::sysconf(_SC_OPEN_MAX), 65536L);
    for (int fd = STDERR_FILENO + 1; fd < last; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0) open.push_back(fd);
    }
    return open;
}

int runProgram(const std::vector<std::string>& args, Startup startup) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, onTerminatingSignal);
    std::ios::sync_with_stdio(false);
    placement::raiseOpenFileLimit();
    startup.terminalColumns = terminalColumns(STDERR_FILENO);
    return runCommandLine(args, std::cout, std::cerr, startup);
}

}  // namespace pelomar::converter
