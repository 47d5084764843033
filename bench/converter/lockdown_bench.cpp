// What entering the sandbox costs one converter process: builds the Landlock rules for one
// input and one destination folder and locks a fresh thread down, many times over, and prints
// the mean time of each part.
// usage: pelomar_lockdown_bench FILE [TIMES]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "converter/sandbox.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: pelomar_lockdown_bench FILE [TIMES]\n");
        return 2;
    }
    const std::filesystem::path file = std::filesystem::absolute(argv[1]);
    const int times = argc > 2 ? std::atoi(argv[2]) : 200;
    using Clock = std::chrono::steady_clock;
    double rules = 0, lockDown = 0;
    for (int i = 0; i < times; ++i) {
        // Each lock-down binds its thread for good, so each gets a thread of its own.
        std::thread([&] {
            auto start = Clock::now();
            pelomar::converter::Sandbox sandbox;
            sandbox.allowReading(file);
            sandbox.allowWritingIn(file.parent_path());
            auto ruled = Clock::now();
            if (std::string problem = sandbox.lockDown(); !problem.empty()) {
                std::fprintf(stderr, "cannot lock down: %s\n", problem.c_str());
                std::exit(1);
            }
            auto locked = Clock::now();
            rules += std::chrono::duration<double, std::milli>(ruled - start).count();
            lockDown += std::chrono::duration<double, std::milli>(locked - ruled).count();
        }).join();
    }
    std::printf("sandbox: %s\n", pelomar::converter::sandboxSummary().c_str());
    std::printf("lock-down per process: %.3f ms (rules %.3f ms, entering %.3f ms), mean of %d\n",
                (rules + lockDown) / times, rules / times, lockDown / times, times);
}
