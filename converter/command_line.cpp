#include "converter/command_line.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>

#include "converter/converter.h"

namespace pelomar::converter {
namespace {

constexpr char kUsage[] =
    "usage: pelomar-convert -out png [options] FILE...\n"
    "Converts each JPEG FILE to PNG, written beside it under its base name plus \".png\"\n"
    "(holiday.jpg gives holiday.png), replacing a file of that name.\n"
    "\n"
    "  -out png        output format; PNG is the only one\n"
    "  -o DIR          write the PNG files into DIR instead\n"
    "  -j N            convert N files at once (default: the number of cores)\n"
    "  --level LEVEL   compression: fast, default or best\n"
    "  -h, --help      show this help\n"
    "  --version       show the version\n"
    "\n"
    "Exit status: 0 when every file was converted, 1 when some failed, 2 for a bad command line.\n"
    "Each failure is reported on one line of standard error: the file, then the reason.\n";

struct CommandLine {
    std::vector<std::string> files;
    std::optional<std::filesystem::path> outputFolder;
    unsigned jobs = 0;
    Level level = Level::Default;
    bool help = false;
    bool version = false;
};

std::optional<CommandLine> parse(const std::vector<std::string>& args, std::string& problem) {
    CommandLine line;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            line.files.push_back(arg);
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
        } else if (arg == "-out") {
            auto format = value(arg);
            if (!format) return std::nullopt;
            std::string lower = *format;
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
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
        } else if (arg == "-j") {
            auto count = value(arg);
            if (!count) return std::nullopt;
            unsigned n = 0;
            auto [end, ec] = std::from_chars(count->data(), count->data() + count->size(), n);
            if (ec != std::errc() || end != count->data() + count->size() || n < 1 || n > 1024) {
                problem = "-j needs a number from 1 to 1024, not \"" + *count + "\"";
                return std::nullopt;
            }
            line.jobs = n;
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
    if (!line.help && !line.version && line.files.empty()) {
        problem = "no input files";
        return std::nullopt;
    }
    return line;
}

}  // namespace

int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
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
        return 0;
    }

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t jobs = std::min<std::size_t>(line->jobs ? line->jobs : cores, line->files.size());
    Options options;
    options.level = line->level;
    options.threads = std::max<unsigned>(1, static_cast<unsigned>(cores / jobs));

    std::atomic<std::size_t> next{0};
    std::atomic<bool> anyFailed{false};
    std::mutex reportMutex;
    auto work = [&] {
        for (std::size_t i = next++; i < line->files.size(); i = next++) {
            const std::string& file = line->files[i];
            Result result = convertFile(file, destinationFor(file, line->outputFolder), options);
            std::lock_guard lock(reportMutex);
            for (const std::string& warning : result.warnings) err << file << ": warning: " << warning << "\n";
            if (!result.ok()) {
                err << file << ": " << result.reason << "\n";
                anyFailed = true;
            }
            err.flush();
        }
    };
    std::vector<std::thread> workers;
    for (std::size_t k = 1; k < jobs; ++k) workers.emplace_back(work);
    work();
    for (auto& worker : workers) worker.join();
    return anyFailed ? 1 : 0;
}

}  // namespace pelomar::converter
