#pragma once
// Runs test work the way pelomar-convert runs its conversions: on a thread that first locks
// itself down with the program's own sandbox, allowed to read only the files and to write only
// in the folders the test names. Landlock and seccomp bind the thread that enters them and the
// threads it starts, so the test program's other threads stay free to make fixtures.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "converter/converter.h"
#include "converter/sandbox.h"

namespace fixtures {

struct SandboxRights {
    std::vector<std::filesystem::path> read;
    std::vector<std::filesystem::path> writeIn;
};

// Runs work on a fresh thread and returns what it returns; the thread is not locked down, as
// work (runCommandLine) locks it down itself.
template <class Work>
auto onFreshThread(Work work) -> decltype(work()) {
    std::optional<decltype(work())> result;
    std::thread([&] { result.emplace(work()); }).join();
    return std::move(*result);
}

template <class Work>
auto lockedDown(const SandboxRights& rights, Work work) -> decltype(work()) {
    std::optional<decltype(work())> result;
    std::string failure;
    std::thread([&] {
        pelomar::converter::Sandbox sandbox;
        for (const auto& file : rights.read) sandbox.allowReading(file);
        for (const auto& folder : rights.writeIn) sandbox.allowWritingIn(folder);
        pelomar::converter::prepareForSandbox();
        failure = sandbox.lockDown();
        if (failure.empty()) result.emplace(work());
    }).join();
    if (!failure.empty()) throw std::runtime_error("cannot lock the test thread down: " + failure);
    return std::move(*result);
}

// The library's conversions, each on a thread locked down as the program's would be: an
// in-memory conversion may touch no file at all.
inline pelomar::converter::Result convertLockedDown(
    std::span<const std::uint8_t> jpeg, std::vector<std::uint8_t>& png,
    const pelomar::converter::Options& options = {}) {
    return lockedDown({}, [&] { return pelomar::converter::convertJpegToPng(jpeg, png, options); });
}

inline pelomar::converter::Result convertFileLockedDown(
    const std::filesystem::path& source, const std::filesystem::path& destination,
    const pelomar::converter::Options& options = {}) {
    SandboxRights rights{{source}, {destination.parent_path()}};
    return lockedDown(
        rights, [&] { return pelomar::converter::convertFile(source, destination, options); });
}

}  // namespace fixtures
