#include "converter/command_line.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <thread>

#include "converter/converter.h"
#include "converter/progress_line.h"
#include "converter/sandbox.h"

namespace pelomar::converter {
namespace {

std::string describeError(int error) {
    std::string text = std::strerror(error);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

constexpr char kUsage[] =
    "usage: pelomar-convert -out png [options] FILE...\n"
    "Converts each JPEG FILE to PNG, written beside it under its base name plus \".png\"\n"
    "(holiday.jpg gives holiday.png), replacing a file of that name.\n"
    "\n"
    "  -out png           output format; PNG is the only one\n"
    "  -o DIR             write the PNG files into DIR instead\n"
    "  -j N               convert N files at once (default: the number of cores)\n"
    "  --threads N        compress each file with N threads (default: cores / files at once)\n"
    "  --level LEVEL      compression: fast, default or best\n"
    "  --files-from LIST  also convert the files named in LIST, one path a line;\n"
    "                     - reads the list from standard input\n"
    "  -0, --null         paths in the lists end with a NUL byte instead (find -print0)\n"
    "  -h, --help         show this help\n"
    "  --version          show the version and the sandbox this system allows\n"
    "\n"
    "Before it reads any image, the converter locks itself down where the system allows it:\n"
    "it may then read only its input files and write only its results.\n"
    "\n"
    "Exit status: 0 when every file was converted, 1 when some failed, 2 for a bad command line.\n"
    "Each failure is reported on one line of standard error: the file, then the reason.\n"
    "On a terminal, one more line shows how far a run of several files has got.\n";

// A file named on the command line, or a list of them to read once all options are known.
struct Source {
    std::string path;
    bool isList = false;
};

struct CommandLine {
    std::vector<Source> sources;
    std::optional<std::filesystem::path> outputFolder;
    unsigned jobs = 0;
    unsigned threads = 0;
    Level level = Level::Default;
    bool nullSeparated = false;
    bool help = false;
    bool version = false;
};

// The value of -j or --threads: a whole number from 1 to 1024.
std::optional<unsigned> parseCount(const std::string& option, const std::string& text,
                                   std::string& problem) {
    unsigned n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || n < 1 || n > 1024) {
        problem = option + " needs a number from 1 to 1024, not \"" + text + "\"";
        return std::nullopt;
    }
    return n;
}

std::optional<CommandLine> parse(const std::vector<std::string>& args, std::string& problem) {
    CommandLine line;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            line.sources.push_back({arg});
            continue;
        }
        auto value = [&](const std::string& option) -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                problem = option + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            line.help = true;
        } else if (arg == "--version") {
            line.version = true;
        } else if (arg == "-0" || arg == "--null") {
            line.nullSeparated = true;
        } else if (arg == "--files-from" || arg.starts_with("--files-from=")) {
            std::optional<std::string> list;
            if (arg == "--files-from") {
                list = value(arg);
                if (!list) return std::nullopt;
            } else {
                list = arg.substr(13);
            }
            line.sources.push_back({*list, true});
        } else if (arg == "-out") {
            auto format = value(arg);
            if (!format) return std::nullopt;
            std::string lower = *format;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            if (lower != "png") {
                problem = "unsupported output format \"" + *format + "\"; only png is supported";
                return std::nullopt;
            }
        } else if (arg == "-o") {
            auto folder = value(arg);
            if (!folder) return std::nullopt;
            std::error_code ec;
            if (!std::filesystem::is_directory(*folder, ec)) {
                problem = "-o: " + *folder + " is not a folder";
                return std::nullopt;
            }
            line.outputFolder = *folder;
        } else if (arg == "-j" || arg == "--threads") {
            auto text = value(arg);
            if (!text) return std::nullopt;
            auto count = parseCount(arg, *text, problem);
            if (!count) return std::nullopt;
            (arg == "-j" ? line.jobs : line.threads) = *count;
        } else if (arg == "--level" || arg.starts_with("--level=")) {
            std::optional<std::string> name;
            if (arg == "--level") {
                name = value(arg);
                if (!name) return std::nullopt;
            } else {
                name = arg.substr(8);
            }
            auto level = levelFromName(*name);
            if (!level) {
                problem = "--level must be fast, default or best, not \"" + *name + "\"";
                return std::nullopt;
            }
            line.level = *level;
        } else {
            problem = "unknown option " + arg;
            return std::nullopt;
        }
    }
    if (!line.help && !line.version && line.sources.empty()) {
        problem = "no input files";
        return std::nullopt;
    }
    return line;
}

// The files to convert, in command-line order, each list read in its place. Empty lines are
// skipped; every other line is a path as it stands, spaces and all. Empty lists are no error:
// a search that found nothing has nothing to convert.
std::optional<std::vector<std::string>> gatherFiles(const CommandLine& line,
                                                    std::istream& standardInput,
                                                    std::string& problem) {
    std::vector<std::string> files;
    const char separator = line.nullSeparated ? '\0' : '\n';
    for (const Source& source : line.sources) {
        if (!source.isList) {
            files.push_back(source.path);
            continue;
        }
        std::ifstream file;
        if (source.path != "-") {
            std::error_code ec;
            if (std::filesystem::is_directory(source.path, ec)) {
                problem = "--files-from: " + source.path + " is a folder, not a list";
                return std::nullopt;
            }
            file.open(source.path, std::ios::binary);
            if (!file) {
                problem = "--files-from: cannot read " + source.path + ": " + describeError(errno);
                return std::nullopt;
            }
        }
        std::istream& list = source.path == "-" ? standardInput : file;
        for (std::string path; std::getline(list, path, separator);) {
            if (!path.empty()) files.push_back(std::move(path));
        }
        if (list.bad()) {
            problem = "--files-from: cannot read " +
                      (source.path == "-" ? std::string("standard input") : source.path);
            return std::nullopt;
        }
    }
    return files;
}

// A name such as /dev/fd/3 reaches its file through a descriptor the process inherited, which
// is closed before the lock-down: such a file is read through the descriptor opened here.
bool namedThroughDescriptor(const std::string& file) {
    std::error_code error;
    const std::string name = std::filesystem::absolute(file, error).lexically_normal().string();
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/"}) {
        if (name.starts_with(prefix)) return true;
    }
    return false;
}

// A file that opened, where its result goes, and its descriptor when the sandbox cannot let
// it be opened again by name.
struct Input {
    std::string name;
    std::filesystem::path destination;
    int fd = -1;
};

}  // namespace

int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const Startup& startup) {
    std::string problem;
    std::optional<CommandLine> line = parse(args, problem);
    if (!line) {
        err << "pelomar-convert: " << problem << " (pelomar-convert -h shows how to use it)\n";
        return 2;
    }
    if (line->help) {
        out << kUsage;
        return 0;
    }
    if (line->version) {
        out << "pelomar-convert " << PELOMAR_VERSION << "\n";
        out << "sandbox: " << (startup.sandbox ? sandboxSummary() : "off in this build") << "\n";
        return 0;
    }
    std::optional<std::vector<std::string>> files =
        gatherFiles(*line, startup.input ? *startup.input : std::cin, problem);
    if (!files) {
        err << "pelomar-convert: " << problem << " (pelomar-convert -h shows how to use it)\n";
        return 2;
    }

    // Every input is opened before the lock-down, so that one that cannot be opened is named
    // for what it is, and the lock-down knows each file it must leave readable.
    bool anyFailed = false;
    std::optional<Sandbox> sandbox;
    if (startup.sandbox) sandbox.emplace();
    std::vector<Input> inputs;
    std::set<std::filesystem::path> folders;
    for (std::string& file : *files) {
        int fd = -1;
        Result opened = openSource(file, fd);
        if (!opened.ok()) {
            err << file << ": " << opened.reason << "\n";
            anyFailed = true;
            continue;
        }
        if ((!sandbox || sandbox->allowReading(fd)) && !namedThroughDescriptor(file)) {
            ::close(fd);
            fd = -1;
        }
        std::filesystem::path destination = destinationFor(file, line->outputFolder);
        folders.insert(destination.parent_path());
        inputs.push_back({std::move(file), std::move(destination), fd});
    }
    files.reset();
    err.flush();

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t jobs = std::min<std::size_t>(line->jobs ? line->jobs : cores, inputs.size());
    Options options;
    options.level = line->level;
    options.threads =
        line->threads
            ? line->threads
            : std::max<unsigned>(1, static_cast<unsigned>(cores / std::max<std::size_t>(jobs, 1)));

    for (int fd : startup.inheritedDescriptors) ::close(fd);
    if (sandbox && !inputs.empty()) {
        for (const auto& folder : folders) sandbox->allowWritingIn(folder);
        prepareForSandbox();
        if (std::string failure = sandbox->lockDown(); !failure.empty()) {
            for (const Input& input : inputs)
                err << input.name << ": cannot enter the sandbox: " << failure << "\n";
            return 1;
        }
    }
    if (startup.afterLockDown) startup.afterLockDown();

    ProgressLine progress(err, inputs.size(), startup.terminalColumns);
    std::atomic<std::size_t> next{0};
    std::mutex reportMutex;
    auto work = [&] {
        for (std::size_t i = next++; i < inputs.size(); i = next++) {
            const Input& input = inputs[i];
            {
                std::lock_guard lock(reportMutex);
                progress.started(input.name);
            }
            Options fileOptions = options;
            if (startup.whileConverting)
                fileOptions.beforeDecoding = [&startup, &input] {
                    startup.whileConverting(input.name);
                };
            Result result = input.fd >= 0 ? convertFile(input.fd, input.destination, fileOptions)
                                          : convertFile(input.name, input.destination, fileOptions);
            std::lock_guard lock(reportMutex);
            if (!result.warnings.empty() || !result.ok()) progress.erase();
            for (const std::string& warning : result.warnings)
                err << input.name << ": warning: " << warning << "\n";
            if (!result.ok()) {
                err << input.name << ": " << result.reason << "\n";
                anyFailed = true;
            }
            progress.finished();
            err.flush();
        }
    };
    std::vector<std::thread> workers;
    for (std::size_t k = 1; k < jobs; ++k) workers.emplace_back(work);
    work();
    for (auto& worker : workers) worker.join();
    progress.erase();
    for (const Input& input : inputs) {
        if (input.fd >= 0) ::close(input.fd);
    }
    return anyFailed ? 1 : 0;
}

}  // namespace pelomar::converter
