#include "converter/command_line.h"

#include <sys/stat.h>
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
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <thread>

#include "converter/converter.h"
#include "converter/file_output.h"
#include "converter/progress_line.h"
#include "converter/result_placement.h"
#include "converter/sandbox.h"
#include "converter/shown_name.h"

namespace pelomar::converter {
namespace {

std::string describeError(int error) {
    std::string text = std::strerror(error);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

constexpr char kUsage[] =
    "Usage: pelomar-convert -out png [options] FILE...\n"
    "Converts each JPEG FILE to PNG, written beside it under its base name plus \".png\"\n"
    "(holiday.jpg gives holiday.png), replacing a file of that name from an earlier run.\n"
    "Two files of one invocation never share a result: the later one in the argument order\n"
    "is written as \"holiday (2).png\", \"holiday (3).png\"... and named on standard error.\n"
    "\n"
    "Options:\n"
    "  -out png           output format; PNG is the only one\n"
    "  -o DIR             write the PNG files into DIR instead\n"
    "  --keep-tree ROOT   with -o: each FILE below the folder ROOT is written to the same\n"
    "                     path below DIR (ROOT/a/b/x.jpg gives DIR/a/b/x.png), folders made\n"
    "                     as needed; a FILE outside ROOT fails\n"
    "  --existing WHAT    what a PNG already there gets: replace (the default), skip (it is\n"
    "                     left alone and the file counts as converted, so a run that was cut\n"
    "                     short can be started again) or number (both are kept)\n"
    "  --keep-dates       give each PNG the modification time of its JPEG\n"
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
    "Exit status: 0 when every file was converted (or skipped), 1 when some failed, 3 when\n"
    "none failed but the data of some ended early (each is still converted, its missing rows\n"
    "grey, and named on standard error with how many of its rows were decoded), 2 for a bad\n"
    "command line. Each failure is reported on one line of standard error: the file, then the\n"
    "reason. On a terminal, one more line shows how far a run of several files has got.\n";

// A file named on the command line, or a list of them to read once all options are known.
struct Source {
    std::string path;
    bool isList = false;
};

// The folder tree that --keep-tree keeps: as given (for messages) and resolved.
struct KeptTree {
    std::string given;
    std::filesystem::path root;
};

struct CommandLine {
    std::vector<Source> sources;
    std::optional<std::filesystem::path> outputFolder;
    std::optional<KeptTree> keptTree;
    Existing existing = Existing::Replace;
    bool keepDates = false;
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
        } else if (arg == "--keep-tree" || arg.starts_with("--keep-tree=")) {
            std::optional<std::string> folder =
                arg == "--keep-tree" ? value(arg) : arg.substr(std::strlen("--keep-tree="));
            if (!folder) return std::nullopt;
            std::error_code ec;
            std::filesystem::path root = std::filesystem::canonical(*folder, ec);
            if (ec || !std::filesystem::is_directory(root, ec)) {
                problem = "--keep-tree: " + *folder + " is not a folder";
                return std::nullopt;
            }
            line.keptTree = KeptTree{*folder, root};
        } else if (arg == "--existing" || arg.starts_with("--existing=")) {
            std::optional<std::string> name =
                arg == "--existing" ? value(arg) : arg.substr(std::strlen("--existing="));
            if (!name) return std::nullopt;
            auto existing = existingFromName(*name);
            if (!existing) {
                problem = "--existing must be replace, skip or number, not \"" + *name + "\"";
                return std::nullopt;
            }
            line.existing = *existing;
        } else if (arg == "--keep-dates") {
            line.keepDates = true;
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
    if (line.keptTree && !line.outputFolder) {
        problem = "--keep-tree needs -o, the folder that the tree is kept in";
        return std::nullopt;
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
    FileId id;
    Reservation reservation;
    int fd = -1;
};

// Makes the folders of a kept tree before the lock-down, which grants writing in folders that
// exist. Each folder is made once; a folder that cannot be made fails every file bound for it.
class TreeFolders {
  public:
    // Empty when folder is there (or now made), else why not, naming the folder.
    const std::string& make(const std::filesystem::path& folder) {
        auto known = m_made.find(folder);
        if (known != m_made.end()) return known->second;
        std::string problem;
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            if (folder.has_parent_path() && folder.parent_path() != folder)
                problem = make(folder.parent_path());
            if (problem.empty() && ::mkdir(folder.c_str(), 0777) != 0) {
                int error = errno;
                if (error != EEXIST)
                    problem =
                        "cannot make the folder " + folder.string() + ": " + describeError(error);
                else if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                    problem =
                        "cannot make the folder " + folder.string() + ": a file is in the way";
            }
        }
        return m_made.emplace(folder, problem).first->second;
    }

  private:
    std::map<std::filesystem::path, std::string> m_made;
};

// Where the result of file, open on fd, goes; empty with problem set when it has none.
std::filesystem::path destinationOf(const CommandLine& line, const std::string& file,
                                    TreeFolders& folders, std::string& problem) {
    if (!line.keptTree) return destinationFor(file, line.outputFolder);
    std::filesystem::path path(file);
    std::error_code ec;
    std::filesystem::path folder =
        std::filesystem::canonical(path.has_parent_path() ? path.parent_path() : ".", ec);
    std::optional<std::filesystem::path> destination;
    if (!ec)
        destination =
            keptTreeDestination(line.keptTree->root, folder, path.filename(), *line.outputFolder);
    if (!destination) {
        problem = "not under " + line.keptTree->given;
        return {};
    }
    problem = folders.make(destination->parent_path());
    return problem.empty() ? *destination : std::filesystem::path();
}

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
    ResultPlacement placement(line->existing);
    TreeFolders treeFolders;
    for (std::string& file : *files) {
        int fd = -1;
        Result opened = openSource(file, fd);
        std::string problem = opened.reason;
        std::optional<FileId> id;
        std::filesystem::path destination;
        if (opened.ok()) {
            struct stat st {};
            if (::fstat(fd, &st) == 0) id = FileId{st.st_dev, st.st_ino};
            destination = destinationOf(*line, file, treeFolders, problem);
        }
        if (!problem.empty() || !id) {
            err << shownName(file) << ": " << (problem.empty() ? "cannot read it" : problem)
                << "\n";
            anyFailed = true;
            if (fd >= 0) ::close(fd);
            continue;
        }
        if ((!sandbox || sandbox->allowReading(fd)) && !namedThroughDescriptor(file)) {
            ::close(fd);
            fd = -1;
        }
        placement.addSource(*id);
        inputs.push_back({std::move(file), std::move(destination), *id, {}, fd});
    }
    files.reset();

    // Names are handed out in argument order, whichever conversion ends first.
    std::set<std::filesystem::path> folders;
    std::erase_if(inputs, [&](Input& input) {
        input.reservation = placement.reserve(input.id, input.destination);
        if (input.reservation.failure.empty()) {
            folders.insert(input.reservation.reserved.parent_path());
            return false;
        }
        err << shownName(input.name) << ": " << input.reservation.failure << "\n";
        anyFailed = true;
        if (input.fd >= 0) ::close(input.fd);
        return true;
    });
    err.flush();

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t jobs = std::min<std::size_t>(line->jobs ? line->jobs : cores, inputs.size());
    Options options;
    options.level = line->level;
    options.keepModificationTime = line->keepDates;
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
                err << shownName(input.name) << ": cannot enter the sandbox: " << failure << "\n";
            return 1;
        }
    }
    if (startup.afterLockDown) startup.afterLockDown();

    ProgressLine progress(err, inputs.size(), startup.terminalColumns);
    std::atomic<std::size_t> next{0};
    std::mutex reportMutex;
    bool anyEndedEarly = false;
    auto work = [&] {
        for (std::size_t i = next++; i < inputs.size(); i = next++) {
            const Input& input = inputs[i];
            {
                std::lock_guard lock(reportMutex);
                progress.started(input.name);
            }
            Result result;
            Placed placed;
            if (placement.skipsAtOnce(input.reservation)) {
                placed.kind = Placed::Kind::Skipped;
            } else {
                Options fileOptions = options;
                if (startup.whileConverting)
                    fileOptions.beforeDecoding = [&startup, &input] {
                        startup.whileConverting(input.name);
                    };
                AtomicFile out(input.reservation.reserved);
                int fd = input.fd;
                if (fd < 0) result = openSource(input.name, fd);
                if (result.ok()) result = convertFile(fd, out, fileOptions);
                if (fd >= 0 && fd != input.fd) ::close(fd);
                if (result.ok()) placed = placement.place(out, input.reservation);
                if (result.ok() && placed.kind == Placed::Kind::Failed) {
                    result.status = placed.refused ? Status::Refused : Status::WriteFailed;
                    result.reason = placed.reason;
                    result.warnings.clear();
                }
            }
            std::lock_guard lock(reportMutex);
            const std::string name = shownName(input.name);
            const bool numbered =
                placed.kind == Placed::Kind::Placed && placed.where != input.destination;
            const bool endedEarly = result.ok() && result.dataEndedEarly();
            if (!result.warnings.empty() || !result.ok() || numbered || endedEarly)
                progress.erase();
            for (std::size_t k = 0; k < result.warnings.size(); ++k) {
                // The line on how far the data went says it better than the first warning.
                if (k == 0 && endedEarly && result.fileEndedEarly) continue;
                err << name << ": warning: " << result.warnings[k] << "\n";
            }
            if (endedEarly) {
                err << name << ": data ended early: " << result.rowsDecoded << " of "
                    << result.height << " rows decoded\n";
                anyEndedEarly = true;
            }
            if (numbered)
                err << name << ": written as " << shownName(placed.where.string()) << "\n";
            if (!result.ok()) {
                err << name << ": " << result.reason << "\n";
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
    if (anyFailed) return 1;
    return anyEndedEarly ? 3 : 0;
}

}  // namespace pelomar::converter
