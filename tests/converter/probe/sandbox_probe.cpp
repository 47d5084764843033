#include "tests/converter/probe/sandbox_probe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

namespace pelomar::probe {
namespace {

void report(const std::string& what, int error) {
    if (error == 0)
        std::printf("probe: %s: allowed\n", what.c_str());
    else
        std::printf("probe: %s: refused (%s)\n", what.c_str(), std::strerror(error));
    std::fflush(stdout);
}

int tryRead(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    char byte;
    int error = ::read(fd, &byte, 1) < 0 ? errno : 0;
    ::close(fd);
    return error;
}

int tryWrite(const std::string& path) {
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

int tryConnect(int fd, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0
                                                                                           : errno;
}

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
        return e.code().value();
    }
}

}  // namespace

std::vector<std::string> takeProbeOptions(std::vector<std::string> args,
                                          converter::Startup& startup) {
    std::vector<std::function<void()>> attempts;
    std::string socketWhileConverting;
    std::size_t i = 0;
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
        } else if (option == "--probe-socket-while-converting") {
            socketWhileConverting = value();
        } else {
            std::fprintf(stderr, "probe: unknown option %s\n", option.c_str());
            std::exit(2);
        }
    }
    startup.afterLockDown = [attempts] {
        for (const auto& attempt : attempts) attempt();
    };
    if (!socketWhileConverting.empty()) {
        startup.whileConverting = [socketWhileConverting](const std::string& file) {
            if (file.ends_with(socketWhileConverting))
                report("socket while converting " + file, trySocket());
        };
    }
    args.erase(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(i));
    return args;
}

}  // namespace pelomar::probe
