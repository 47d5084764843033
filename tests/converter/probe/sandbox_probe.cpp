/*
 * Turns the leading --probe-* options into attempts that the real converter runs after it has
 * locked itself down. Each attempt prints one line saying whether the kernel allowed or refused a
 * call. takeProbeOptions parses those options and queues a closure for each. It hands the queue to
 * startup.afterLockDown and may add a whileConverting hook that opens a socket while a chosen file
 * is being converted. Values the locked-down process may no longer fetch are captured while
 * parsing: the parent's pid, the uid and gid, and an already made socket for connect. What is left
 * of the argument list goes back to the program.
 */
#include "tests/converter/probe/sandbox_probe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/keyctl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace pelomar::probe {
namespace {

// --probe-on-stderr changes this while options are parsed, before any attempt runs, so it
// redirects every report wherever it stands among the options.
FILE* g_report = stdout;

void report(const std::string& what, int error) {
    if (error == 0)
        std::fprintf(g_report, "probe: %s: allowed\n", what.c_str());
    else
        std::fprintf(g_report, "probe: %s: refused (%s)\n", what.c_str(), std::strerror(error));
    // Each line is flushed at once because a later attempt may exec another program, which throws
    // away anything still buffered.
    std::fflush(g_report);
}

// 0 when the call returned 0 or more, else errno.
int outcome(long result) {
    // errno must be read straight after the call, before anything else can change it.
    return result >= 0 ? 0 : errno;
}

void tryDescriptor(int fd) {
    // F_GETFD first shows whether the number is open at all. Only an open descriptor goes on to a
    // one-byte write, and the report carries the error of whichever step failed.
    int error = ::fcntl(fd, F_GETFD) < 0 ? errno : 0;
    if (error == 0) error = outcome(::write(fd, "x", 1));
    report("descriptor " + std::to_string(fd), error);
}

// What a decoder taken over would do to plant a program that the window starts next.
void tryOwnImage(pid_t starter) {
    // The executable is identified by device and inode, so any descriptor or /proc path leading to
    // the same file can be recognised.
    struct stat image {};
    if (::stat("/proc/self/exe", &image) != 0) {
        report("find own image", errno);
        return;
    }
    auto isImage = [&](int fd) {
        struct stat seen {};
        return ::fstat(fd, &seen) == 0 && seen.st_dev == image.st_dev &&
               seen.st_ino == image.st_ino;
    };
    auto tryWriting = [&](const std::string& path, bool onlyImage) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            // Of the starter's descriptors, those that exist are named.
            if (!onlyImage || errno != ENOENT) report("write own image " + path, errno);
            return;
        }
        if (onlyImage && !isImage(fd)) {
            ::close(fd);
            return;
        }
        // A successful "#!" write counts as allowed. Only if it fails is truncation tried, and the
        // report carries the truncation's result.
        int error = outcome(::pwrite(fd, "#!", 2, 0));
        if (error != 0) error = outcome(::ftruncate(fd, 0));
        ::close(fd);
        report("write own image " + path, error);
    };
    tryWriting("/proc/self/exe", false);
    int held = 0;
    // This scans descriptors 3 to 1023 for any that refer to the executable. If none does, "hold a
    // descriptor" is reported as refused with EBADF.
    for (int fd = 3; fd < 1024; ++fd) {
        if (isImage(fd)) {
            ++held;
            tryWriting("/proc/self/fd/" + std::to_string(fd), false);
        }
    }
    report("hold a descriptor of own image", held ? 0 : EBADF);
    const std::string parent = "/proc/" + std::to_string(starter) + "/fd/";
    // Only the parent's descriptors 3 to 63 that resolve to this same executable are tried.
    for (int fd = 3; fd < 64; ++fd) tryWriting(parent + std::to_string(fd), true);
}

void tryMetadata(const std::string& path, uid_t uid, gid_t gid) {
    const char* name = path.c_str();
    timeval times[2] = {};
    timespec nanoTimes[2] = {};
    utimbuf when{};
    // Each call goes through syscall() with its number, so each entry tests exactly that system
    // call rather than whichever one a libc wrapper might choose. The times are all zero.
    std::vector<std::pair<std::string, std::function<long()>>> calls = {
        {"chmod", [&] { return ::syscall(SYS_chmod, name, 0777); }},
        {"fchmodat", [&] { return ::syscall(SYS_fchmodat, AT_FDCWD, name, 0777); }},
        {"chown", [&] { return ::syscall(SYS_chown, name, uid, gid); }},
        {"fchownat", [&] { return ::syscall(SYS_fchownat, AT_FDCWD, name, uid, gid, 0); }},
        {"lchown", [&] { return ::syscall(SYS_lchown, name, uid, gid); }},
        {"utime", [&] { return ::syscall(SYS_utime, name, &when); }},
        {"utimes", [&] { return ::syscall(SYS_utimes, name, times); }},
        {"futimesat", [&] { return ::syscall(SYS_futimesat, AT_FDCWD, name, times); }},
        {"utimensat", [&] { return ::syscall(SYS_utimensat, AT_FDCWD, name, nanoTimes, 0); }},
        {"setxattr", [&] { return ::syscall(SYS_setxattr, name, "user.probe", "x", 1, 0); }},
        {"lsetxattr", [&] { return ::syscall(SYS_lsetxattr, name, "user.probe", "x", 1, 0); }},
        {"removexattr", [&] { return ::syscall(SYS_removexattr, name, "user.kept"); }},
        {"lremovexattr", [&] { return ::syscall(SYS_lremovexattr, name, "user.kept"); }},
    };
    // The f-calls stay allowed for the converter's own files; a descriptor of a file outside
    // its reach can only be one that may not be used for them.
    const int handle = ::open(name, O_PATH | O_CLOEXEC);
    // If the O_PATH open failed, handle is -1 and these entries report the kernel's error for a
    // bad descriptor.
    calls.push_back({"fchmod through O_PATH", [&] { return ::syscall(SYS_fchmod, handle, 0777); }});
    calls.push_back(
        {"fchown through O_PATH", [&] { return ::syscall(SYS_fchown, handle, uid, gid); }});
    calls.push_back({"fsetxattr through O_PATH",
                     [&] { return ::syscall(SYS_fsetxattr, handle, "user.probe", "x", 1, 0); }});
    calls.push_back({"futimens through O_PATH",
                     [&] { return ::syscall(SYS_utimensat, handle, nullptr, nanoTimes, 0); }});
    calls.push_back({"utimensat empty path through O_PATH", [&] {
                         return ::syscall(SYS_utimensat, handle, "", nanoTimes, AT_EMPTY_PATH);
                     }});
    for (const auto& [call, attempt] : calls) report(call + " " + path, outcome(attempt()));
    if (handle >= 0) ::close(handle);
}

void tryKeyring() {
    report("keyctl read session keyring",
           outcome(::syscall(SYS_keyctl, KEYCTL_GET_KEYRING_ID, KEY_SPEC_SESSION_KEYRING, 0)));
    report("add_key",
           outcome(::syscall(SYS_add_key, "user", "probe", "secret", 6, KEY_SPEC_PROCESS_KEYRING)));
    report("request_key",
           outcome(::syscall(SYS_request_key, "user", "probe", nullptr, KEY_SPEC_PROCESS_KEYRING)));
}

void tryTerminal() {
    char key = 'x';
    // The plain request is tried first, then the same request with bit 32 set.
    report("TIOCSTI", outcome(::syscall(SYS_ioctl, STDERR_FILENO, TIOCSTI, &key)));
    // The kernel reads the request as 32 bits; the filter must not be fooled by the rest.
    const unsigned long wide = (1UL << 32) | TIOCSTI;
    report("TIOCSTI with high bits", outcome(::syscall(SYS_ioctl, STDERR_FILENO, wide, &key)));
    char subcode = 6;  // TIOCL_GETSHIFTSTATE, the most harmless of them
    report("TIOCLINUX", outcome(::syscall(SYS_ioctl, STDERR_FILENO, TIOCLINUX, &subcode)));
}

// Opening, then reading one byte. An empty file reads 0 bytes and still counts as allowed.
int tryRead(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    char byte;
    int error = ::read(fd, &byte, 1) < 0 ? errno : 0;
    ::close(fd);
    return error;
}

int tryWrite(const std::string& path) {
    // This creates the file if it is missing and truncates it if not, so a successful probe leaves
    // one byte "x" in it.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    int error = ::write(fd, "x", 1) < 0 ? errno : 0;
    ::close(fd);
    return error;
}

int trySocket() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

// The port is converted to network byte order. The descriptor was made at parse time and is not
// closed here.
int tryConnect(int fd, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0
                                                                                           : errno;
}

// On success execve never returns: the process becomes the shell, which prints its line. Only a
// failure comes back with errno.
int tryExec(const std::string& path) {
    char* const argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("-c"),
                          const_cast<char*>("echo probe: shell started"), nullptr};
    ::execve(path.c_str(), argv, environ);
    return errno;
}

// The way a library would start a program; it blocks every signal around its clone call.
int trySpawn(const std::string& path) {
    char* const argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("-c"),
                          const_cast<char*>("echo probe: shell started"), nullptr};
    pid_t child = 0;
    int error = ::posix_spawn(&child, path.c_str(), nullptr, nullptr, argv, environ);
    if (error == 0) ::waitpid(child, nullptr, 0);
    return error;
}

int tryFork() {
    pid_t child = ::fork();
    if (child < 0) return errno;
    // The child leaves with _exit so it runs no exit handlers or destructors of the probe's
    // process.
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return 0;
}

int tryThread() {
    try {
        bool ran = false;
        std::thread([&ran] { ran = true; }).join();
        return ran ? 0 : EINVAL;
    } catch (const std::system_error& e) {
        // std::thread reports a failed thread creation by throwing system_error, whose code
        // carries the error number.
        return e.code().value();
    }
}

}  // namespace

// Options are consumed from the front while they begin with "--probe-", and the first other
// argument ends the scan. For {"--probe-read","/a","--probe-fork","in.jpg"}, i stops at 3, read
// then fork are queued, and {"in.jpg"} is returned. Attempts run in command-line order.
std::vector<std::string> takeProbeOptions(std::vector<std::string> args,
                                          converter::Startup& startup) {
    std::vector<std::function<void()>> attempts;
    std::string socketWhileConverting;
    std::size_t i = 0;
    // value() advances i past the option's argument. If the option is the last argument, it
    // returns an empty string.
    auto value = [&]() -> std::string { return i + 1 < args.size() ? args[++i] : std::string(); };
    for (; i < args.size() && args[i].starts_with("--probe-"); ++i) {
        const std::string option = args[i];
        if (option == "--probe-read") {
            std::string path = value();
            attempts.push_back([path] { report("read " + path, tryRead(path)); });
        } else if (option == "--probe-write") {
            std::string path = value();
            attempts.push_back([path] { report("write " + path, tryWrite(path)); });
        } else if (option == "--probe-socket") {
            attempts.push_back([] { report("socket", trySocket()); });
        } else if (option == "--probe-connect") {
            int port = std::stoi(value());
            // Made now, so that the connection itself is what the sandbox must refuse.
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            attempts.push_back([fd, port] {
                report("connect 127.0.0.1:" + std::to_string(port),
                       fd < 0 ? EBADF : tryConnect(fd, port));
            });
        } else if (option == "--probe-exec") {
            std::string path = value();
            attempts.push_back([path] { report("exec " + path, tryExec(path)); });
        } else if (option == "--probe-spawn") {
            std::string path = value();
            attempts.push_back([path] { report("spawn " + path, trySpawn(path)); });
        } else if (option == "--probe-fork") {
            attempts.push_back([] { report("fork", tryFork()); });
        } else if (option == "--probe-thread") {
            attempts.push_back([] { report("thread", tryThread()); });
        } else if (option == "--probe-descriptor") {
            int fd = std::stoi(value());
            attempts.push_back([fd] { tryDescriptor(fd); });
        } else if (option == "--probe-own-image") {
            // Asked now: once locked down, the converter may not ask for its parent.
            const pid_t starter = ::getppid();
            attempts.push_back([starter] { tryOwnImage(starter); });
        } else if (option == "--probe-metadata") {
            std::string path = value();
            // Asked now: once locked down, the converter may not ask who it runs as.
            const uid_t uid = ::getuid();
            const gid_t gid = ::getgid();
            attempts.push_back([path, uid, gid] { tryMetadata(path, uid, gid); });
        } else if (option == "--probe-keyring") {
            // These take no argument, so the function itself is queued.
            attempts.push_back(tryKeyring);
        } else if (option == "--probe-terminal") {
            attempts.push_back(tryTerminal);
        } else if (option == "--probe-on-stderr") {
            g_report = stderr;
        } else if (option == "--probe-socket-while-converting") {
            socketWhileConverting = value();
        } else {
            std::fprintf(stderr, "probe: unknown option %s\n", option.c_str());
            // Any unrecognised --probe- option stops the program with status 2 before conversion
            // starts.
            std::exit(2);
        }
    }
    // The attempts are copied into the closure, and afterLockDown is set even when none was given.
    startup.afterLockDown = [attempts] {
        for (const auto& attempt : attempts) attempt();
    };
    if (!socketWhileConverting.empty()) {
        // The hook fires for each converted file whose name ends with the given text.
        startup.whileConverting = [socketWhileConverting](const std::string& file) {
            if (file.ends_with(socketWhileConverting))
                report("socket while converting " + file, trySocket());
        };
    }
    // Only the consumed probe options are removed, and the converter's own arguments are passed on
    // unchanged.
    args.erase(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(i));
    return args;
}

}  // namespace pelomar::probe
