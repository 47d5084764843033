#include "converter/command_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string_view>
#include <thread>
#include <utility>

#include "converter/converter.h"
#include "converter/file_output.h"
#include "converter/progress_line.h"
#include "converter/sandbox.h"
#include "converter/shown_name.h"
#include "placement/folder_walk.h"
#include "placement/result_placement.h"
#include "placement/unique_fd.h"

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
    "  -o, --output DIR   write the PNG files into DIR instead (made if missing)\n"
    "  --keep-tree ROOT   with -o: each FILE below the folder ROOT is written to the same\n"
    "                     path below DIR (ROOT/a/b/x.jpg gives DIR/a/b/x.png), folders made\n"
    "                     as needed; a FILE outside ROOT fails\n"
    "  --existing WHAT    what a PNG already there gets: replace (the default), skip (it is\n"
    "                     left alone and the file counts as converted, so a run that was cut\n"
    "                     short can be started again) or number (both are kept)\n"
    "  --keep-dates       give each PNG the modification time of its JPEG\n"
    "  --reason-codes     begin each failure's reason with a code in brackets that stays the\n"
    "                     same in every version, for programs that read the failures:\n"
    "                     empty, not-jpeg, truncated, damaged, unsupported, too-large,\n"
    "                     out-of-memory, read-failed, write-failed, refused, no-destination\n"
    "                     or no-sandbox (\"photo.jpg: [not-jpeg] not a JPEG file\")\n"
    "  --origin PATH      the next FILE is a copy of PATH: its PNG records PATH as its\n"
    "                     source (each PNG records its source, so that a later run can\n"
    "                     tell its own results from other photos' PNGs of the same name)\n"
    "  -j, --jobs N       convert N files at once (default: the number of cores)\n"
    "  --threads N        compress each file with N threads (default: cores / files at once)\n"
    "  --level LEVEL      compression: fast, default or best; best makes files about 2 %\n"
    "                     smaller (never larger than default) and takes some 80 times\n"
    "                     default's encoding time, about 0.2 s a megapixel on one core\n"
    "  --files-from LIST  also convert the files named in LIST, one path a line;\n"
    "                     - reads the list from standard input\n"
    "  -0, --null         paths in the lists end with a NUL byte instead (find -print0)\n"
    "  -h, --help         show this help\n"
    "  -v, --version      show the version and the sandbox this system allows\n"
    "  --                 every argument after it is a FILE, even one that begins with -\n"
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
    placement::Existing existing = placement::Existing::Replace;
    bool keepDates = false;
    unsigned jobs = 0;
    unsigned threads = 0;
    Level level = Level::Default;
    bool nullSeparated = false;
    // Files named with --origin: the source each one's PNG records instead of the file itself.
    std::map<std::string, std::string> origins;
    // Each failure's reason begins with its code: "[not-jpeg] not a JPEG file".
    bool reasonCodes = false;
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

// The options, as GNU getopt_long knows them: a long name (any unambiguous beginning of it will
// do), the single letter, if any, and whether a value follows.
struct KnownOption {
    const char* name;
    char letter;
    bool takesValue;
};
constexpr KnownOption kOptions[] = {
    {"help", 'h', false},       {"version", 'v', false},  {"null", '0', false},
    {"output", 'o', true},      {"jobs", 'j', true},      {"threads", 0, true},
    {"level", 0, true},         {"files-from", 0, true},  {"keep-tree", 0, true},
    {"existing", 0, true},      {"keep-dates", 0, false}, {"origin", 0, true},
    {"reason-codes", 0, false},
};

// One option of the command line, spelled out: its long name, and its value when it takes one.
struct GivenOption {
    std::string name;
    std::optional<std::string> value;
    // As the user wrote it, for messages.
    std::string spelling;
};

const KnownOption* optionNamed(const std::string& given, std::string& problem) {
    const KnownOption* found = nullptr;
    for (const KnownOption& known : kOptions) {
        if (given == known.name) return &known;
        if (!std::string_view(known.name).starts_with(given)) continue;
        if (found) {
            problem = "option --" + given + " is ambiguous";
            return nullptr;
        }
        found = &known;
    }
    if (!found) problem = "unknown option --" + given;
    return found;
}

const KnownOption* optionLettered(char letter) {
    for (const KnownOption& known : kOptions)
        if (known.letter == letter) return &known;
    return nullptr;
}

// The value of an option that takes one: the value written into the option's own argument
// (--name=value, -xVALUE) when there is one, else the argument after i.
std::optional<std::string> optionValue(const std::vector<std::string>& args, std::size_t& i,
                                       std::optional<std::string> attached,
                                       const std::string& spelling, std::string& problem) {
    if (attached) return attached;
    if (i + 1 >= args.size()) {
        problem = spelling + " needs a value";
        return std::nullopt;
    }
    return args[++i];
}

// The options in the argument at i, as GNU programs take them: --name=value, --name value,
// -xVALUE, -x VALUE and bundled letters (-0h). "-out" is the one option of a dash and a word,
// from before these conventions. i moves past a value taken from the next argument.
std::optional<std::vector<GivenOption>> readOptions(const std::vector<std::string>& args,
                                                    std::size_t& i, std::string& problem) {
    const std::string& arg = args[i];
    if (arg == "-out") {
        auto format = optionValue(args, i, std::nullopt, arg, problem);
        if (!format) return std::nullopt;
        return std::vector<GivenOption>{{"out", format, arg}};
    }
    if (arg.starts_with("--")) {
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(2, equals == std::string::npos ? equals : equals - 2);
        const KnownOption* known = optionNamed(name, problem);
        if (!known) return std::nullopt;
        const std::string spelling = std::string("--") + known->name;
        GivenOption option{known->name, std::nullopt, spelling};
        std::optional<std::string> attached;
        if (equals != std::string::npos) attached = arg.substr(equals + 1);
        if (attached && !known->takesValue) {
            problem = spelling + " takes no value";
            return std::nullopt;
        }
        if (known->takesValue) {
            option.value = optionValue(args, i, attached, spelling, problem);
            if (!option.value) return std::nullopt;
        }
        return std::vector<GivenOption>{option};
    }
    std::vector<GivenOption> given;
    for (std::size_t k = 1; k < arg.size(); ++k) {
        const KnownOption* known = optionLettered(arg[k]);
        const std::string spelling = std::string("-") + arg[k];
        if (!known) {
            problem = "unknown option " + spelling;
            return std::nullopt;
        }
        GivenOption option{known->name, std::nullopt, spelling};
        if (known->takesValue) {
            // The rest of the argument is the value, or else the next argument is.
            std::optional<std::string> attached;
            if (k + 1 < arg.size()) attached = arg.substr(k + 1);
            option.value = optionValue(args, i, attached, spelling, problem);
            if (!option.value) return std::nullopt;
            given.push_back(option);
            break;
        }
        given.push_back(option);
    }
    return given;
}

// Takes one option into line; false with problem set when its value is not one it takes. An
// --origin waits in origin for the file it belongs to.
bool applyOption(const GivenOption& option, CommandLine& line, std::optional<std::string>& origin,
                 std::string& problem) {
    const std::string& name = option.name;
    const std::string value = option.value.value_or(std::string());
    if (name == "help") {
        line.help = true;
    } else if (name == "version") {
        line.version = true;
    } else if (name == "null") {
        line.nullSeparated = true;
    } else if (name == "files-from") {
        line.sources.push_back({value, true});
    } else if (name == "keep-tree") {
        std::error_code ec;
        std::filesystem::path root = std::filesystem::canonical(value, ec);
        if (ec || !std::filesystem::is_directory(root, ec)) {
            problem = "--keep-tree: " + value + " is not a folder";
            return false;
        }
        line.keptTree = KeptTree{value, root};
    } else if (name == "existing") {
        auto existing = placement::existingFromName(value);
        if (!existing) {
            problem = "--existing must be replace, skip or number, not \"" + value + "\"";
            return false;
        }
        line.existing = *existing;
    } else if (name == "keep-dates") {
        line.keepDates = true;
    } else if (name == "reason-codes") {
        line.reasonCodes = true;
    } else if (name == "origin") {
        origin = value;
    } else if (name == "out") {
        std::string lower = value;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (lower != "png") {
            problem = "unsupported output format \"" + value + "\"; only png is supported";
            return false;
        }
    } else if (name == "output") {
        line.outputFolder = value;
    } else if (name == "jobs" || name == "threads") {
        auto count = parseCount(option.spelling, value, problem);
        if (!count) return false;
        (name == "jobs" ? line.jobs : line.threads) = *count;
    } else if (name == "level") {
        auto level = levelFromName(value);
        if (!level) {
            problem = "--level must be fast, default or best, not \"" + value + "\"";
            return false;
        }
        line.level = *level;
    }
    return true;
}

// What the options ask of each other, once all are known; makes the output folder.
bool checkCombination(const CommandLine& line, std::string& problem) {
    // The output folder is made as the window makes the folders of a kept tree; only a run
    // needs it.
    if (line.outputFolder && !line.help && !line.version) {
        std::error_code ec;
        std::filesystem::create_directories(*line.outputFolder, ec);
        if (!std::filesystem::is_directory(*line.outputFolder, ec)) {
            problem = "-o: " + line.outputFolder->string() + " is not a folder";
            return false;
        }
    }
    if (line.keptTree && !line.outputFolder) {
        problem = "--keep-tree needs -o, the folder that the tree is kept in";
        return false;
    }
    if (!line.help && !line.version && line.sources.empty()) {
        problem = "no input files";
        return false;
    }
    return true;
}

std::optional<CommandLine> parse(const std::vector<std::string>& args, std::string& problem) {
    CommandLine line;
    bool optionsEnded = false;
    std::optional<std::string> origin;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            line.sources.push_back({arg});
            if (origin) line.origins[arg] = *std::exchange(origin, std::nullopt);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const std::optional<std::vector<GivenOption>> given = readOptions(args, i, problem);
        if (!given) return std::nullopt;
        for (const GivenOption& option : *given) {
            if (!applyOption(option, line, origin, problem)) return std::nullopt;
        }
    }
    if (!checkCombination(line, problem)) return std::nullopt;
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

// Where one source's result goes: its folder, and the walk that opened it.
struct ResultFolder {
    const placement::Folder* folder = nullptr;
    placement::FolderWalk* walk = nullptr;
};

// A file that opened, what the placement knows of it, and its descriptor when the sandbox
// cannot let it be opened again by name.
struct Input {
    std::string name;
    ResultFolder destination;
    placement::Source source;
    placement::Reservation reservation;
    placement::UniqueFd fd;
};

// The folders that results go into: the output folder with the folders of a kept tree below
// it, or each source's own folder. Every one is opened before the lock-down, which then grants
// writing in exactly the folders opened, whatever their names lead to later.
class ResultFolders {
  public:
    explicit ResultFolders(const CommandLine& line) : m_line(line) {}

    // The folder that file's result goes into; no folder, with problem set, when it has none.
    ResultFolder folderFor(const std::string& file, std::string& problem) {
        std::filesystem::path path(file);
        if (!m_line.outputFolder)
            return base(path.has_parent_path() ? path.parent_path().string() : ".", problem);
        ResultFolder out = base(m_line.outputFolder->string(), problem);
        if (!out.folder || !m_line.keptTree) return out;
        // One rule for links of both kinds: the source, with every link resolved, lies under
        // the tree's root; its folder's place below the root is kept.
        const std::string root = m_line.keptTree->root.string();
        std::error_code ec;
        std::filesystem::path resolved = std::filesystem::canonical(path, ec);
        std::optional<placement::FolderNames> names;
        if (!ec && placement::namesBelow(root, resolved.parent_path().string())) {
            std::filesystem::path folder =
                std::filesystem::canonical(path.has_parent_path() ? path.parent_path() : ".", ec);
            if (!ec) names = placement::namesBelow(root, folder.string());
        }
        if (!names) {
            problem = "not under " + m_line.keptTree->given;
            return {};
        }
        out.folder = out.walk->folderBelow(*names, true, &problem);
        return out;
    }

    // Every result named so far, and its folder's new names, on disk. Empty when done.
    std::string sync() {
        for (auto& [path, walk] : m_walks) {
            if (!walk) continue;
            if (std::string failure = walk->syncWritten(); !failure.empty()) return failure;
        }
        return {};
    }

  private:
    ResultFolder base(const std::string& path, std::string& problem) {
        auto known = m_walks.find(path);
        if (known == m_walks.end()) {
            auto walk = std::make_unique<placement::FolderWalk>();
            if (!walk->openBase(path, &m_problems[path])) walk.reset();
            known = m_walks.emplace(path, std::move(walk)).first;
        }
        if (!known->second) {
            problem = "cannot write into " + m_problems[path];
            return {};
        }
        return {known->second->base(), known->second.get()};
    }

    const CommandLine& m_line;
    std::map<std::string, std::unique_ptr<placement::FolderWalk>> m_walks;
    std::map<std::string, std::string> m_problems;
};

// Whether the file system of folder offers unnamed files; where it does not, the part files
// that killed runs left there are removed now.
void tidyFolder(int folderFd) {
    const placement::UniqueFd probe(
        ::openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (probe) return;
    placement::removeAbandonedParts(folderFd);
}

// A result that is whole, waiting for its name.
struct NamingJob {
    std::size_t input = 0;
    std::unique_ptr<AtomicFile> out;
    Result result;
};

// Names whole results on threads of its own. Making a result durable waits for the disk; with
// several such waits at once the file system commits them together, and the converting threads
// never wait for the disk at all. At most a few results wait, so memory stays bounded.
class ResultNamer {
  public:
    explicit ResultNamer(std::function<void(NamingJob&)> name) : m_name(std::move(name)) {
        for (unsigned k = 0; k < kThreads; ++k) m_threads.emplace_back([this] { run(); });
    }
    ~ResultNamer() { finish(); }
    ResultNamer(const ResultNamer&) = delete;
    ResultNamer& operator=(const ResultNamer&) = delete;

    void add(NamingJob job) {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [this] { return m_waiting.size() < kMostWaiting; });
        m_waiting.push_back(std::move(job));
        m_ready.notify_one();
    }
    // Names every result given, then ends the threads.
    void finish() {
        {
            std::lock_guard lock(m_mutex);
            m_finishing = true;
        }
        m_ready.notify_all();
        for (auto& thread : m_threads) {
            if (thread.joinable()) thread.join();
        }
    }

  private:
    static constexpr unsigned kThreads = 8;
    static constexpr std::size_t kMostWaiting = 16;

    void run() {
        for (;;) {
            NamingJob job;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [this] { return m_finishing || !m_waiting.empty(); });
                if (m_waiting.empty()) return;
                job = std::move(m_waiting.front());
                m_waiting.pop_front();
            }
            m_room.notify_one();
            m_name(job);
        }
    }

    std::function<void(NamingJob&)> m_name;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_room;
    std::deque<NamingJob> m_waiting;
    bool m_finishing = false;
    std::vector<std::thread> m_threads;
};

// A failure's reason as it is written after the file's name: behind its code when the command
// line asks for codes.
std::string failureText(bool withCode, const char* code, const std::string& reason) {
    if (!withCode) return reason;
    return std::string("[") + code + "] " + reason;
}

int badCommandLine(std::ostream& err, const std::string& problem) {
    err << "pelomar-convert: " << problem << " (pelomar-convert -h shows how to use it)\n";
    return 2;
}

void showVersion(std::ostream& out, const Startup& startup) {
    out << "pelomar-convert " << PELOMAR_VERSION << "\n";
    out << "sandbox: " << (startup.sandbox ? sandboxSummary() : "off in this build") << "\n";
}

// What the PNG of the file open on fd records as its source.
placement::Source sourceOf(const std::string& file, const struct stat& st,
                           const CommandLine& line) {
    placement::Source source;
    source.id = placement::FileId{st.st_dev, st.st_ino};
    std::error_code ec;
    auto origin = line.origins.find(file);
    source.record.path = origin != line.origins.end()
                             ? origin->second
                             : std::filesystem::absolute(file, ec).lexically_normal().string();
    source.record.size = static_cast<std::uint64_t>(st.st_size);
    source.record.modifiedSeconds = st.st_mtim.tv_sec;
    source.record.modifiedNanoseconds = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
    return source;
}

// Opens every file before the lock-down, so that one that cannot be opened is named for what
// it is, and the lock-down knows each file it must leave readable. A file that fails is named
// on err and left out, and failed is set.
std::vector<Input> openInputs(std::vector<std::string>& files, const CommandLine& line,
                              ResultFolders& resultFolders, std::optional<Sandbox>& sandbox,
                              std::ostream& err, bool& failed) {
    std::vector<Input> inputs;
    for (std::string& file : files) {
        placement::UniqueFd fd;
        Result opened = openSource(file, fd);
        std::string problem = opened.reason;
        // A file that opened fails here only for want of a folder for its result.
        const char* code = opened.ok() ? "no-destination" : reasonCode(opened.status);
        Input input;
        struct stat st {};
        if (opened.ok() && ::fstat(fd.get(), &st) == 0) {
            input.source = sourceOf(file, st, line);
            input.destination = resultFolders.folderFor(file, problem);
        } else if (opened.ok()) {
            problem = "cannot read it";
            code = reasonCode(Status::ReadFailed);
        }
        if (!problem.empty() || !input.destination.folder) {
            err << shownName(file) << ": "
                << failureText(line.reasonCodes, code, problem.empty() ? "cannot read it" : problem)
                << "\n";
            failed = true;
            continue;
        }
        if ((!sandbox || sandbox->allowReading(fd.get())) && !namedThroughDescriptor(file))
            fd.reset();
        input.name = std::move(file);
        input.fd = std::move(fd);
        inputs.push_back(std::move(input));
    }
    return inputs;
}

// Reserves each input's result name, in argument order, whichever conversion ends first. An
// input whose name cannot be reserved is named on err and left out, and failed is set. Returns
// the folders that results go into.
std::set<const placement::Folder*> reserveNames(std::vector<Input>& inputs,
                                                placement::ResultPlacement& placement,
                                                bool reasonCodes, std::ostream& err, bool& failed) {
    std::set<const placement::Folder*> folders;
    std::erase_if(inputs, [&](Input& input) {
        const std::string name =
            placement::baseNameOf(std::filesystem::path(input.name).filename().string()) + ".png";
        input.reservation = placement.reserve(input.source, *input.destination.folder, name);
        if (input.reservation.failure.empty()) {
            folders.insert(input.destination.folder);
            return false;
        }
        err << shownName(input.name) << ": "
            << failureText(reasonCodes, "no-destination", input.reservation.failure) << "\n";
        failed = true;
        return true;
    });
    return folders;
}

// Closes what the process inherited, tidies the result folders and locks the process down.
// False, with each input named on err, when the lock-down failed.
bool lockDown(const std::vector<Input>& inputs, const std::set<const placement::Folder*>& folders,
              std::optional<Sandbox>& sandbox, const Startup& startup, bool reasonCodes,
              std::ostream& err) {
    for (int fd : startup.inheritedDescriptors) ::close(fd);
    for (const placement::Folder* folder : folders) tidyFolder(folder->fd.get());
    if (sandbox && !inputs.empty()) {
        for (const placement::Folder* folder : folders) sandbox->allowWritingIn(folder->fd.get());
        prepareForSandbox();
        if (std::string failure = sandbox->lockDown(); !failure.empty()) {
            for (const Input& input : inputs)
                err << shownName(input.name) << ": "
                    << failureText(reasonCodes, "no-sandbox",
                                   "cannot enter the sandbox: " + failure)
                    << "\n";
            return false;
        }
    }
    if (startup.afterLockDown) startup.afterLockDown();
    return true;
}

// Converts the inputs on several threads, names each whole result and reports each file on
// err as it ends.
class Conversions {
  public:
    Conversions(const std::vector<Input>& inputs, placement::ResultPlacement& placement,
                const Options& options, const Startup& startup, bool reasonCodes, std::ostream& err)
        : m_inputs(inputs),
          m_placement(placement),
          m_options(options),
          m_startup(startup),
          m_reasonCodes(reasonCodes),
          m_err(err),
          m_progress(err, inputs.size(), startup.terminalColumns) {}

    // Converts every input, jobs at once, and returns once every result is named.
    void run(std::size_t jobs) {
        // A whole result waits for the disk before it is named; that wait happens on the
        // namer's threads, several at once, while the workers go on converting.
        ResultNamer namer([this](NamingJob& job) {
            const Input& input = m_inputs[job.input];
            const placement::Placed placed = place(input, *job.out, job.result);
            report(input, job.result, placed);
        });
        auto work = [this, &namer] {
            for (std::size_t i = m_next++; i < m_inputs.size(); i = m_next++) convert(i, namer);
        };
        std::vector<std::thread> workers;
        for (std::size_t k = 1; k < jobs; ++k) workers.emplace_back(work);
        work();
        for (auto& worker : workers) worker.join();
        namer.finish();
        m_progress.erase();
    }

    bool anyFailed() const { return m_anyFailed; }
    bool anyEndedEarly() const { return m_anyEndedEarly; }

  private:
    void convert(std::size_t i, ResultNamer& namer) {
        const Input& input = m_inputs[i];
        {
            std::lock_guard lock(m_reportMutex);
            m_progress.started(input.name);
        }
        if (input.reservation.done) {
            placement::Placed skipped;
            skipped.kind = placement::Placed::Kind::Skipped;
            report(input, Result{}, skipped);
            return;
        }
        Options fileOptions = m_options;
        fileOptions.origin = input.source.record;
        if (m_startup.whileConverting)
            fileOptions.beforeDecoding = [this, &input] { m_startup.whileConverting(input.name); };
        const placement::Folder& folder = *input.destination.folder;
        auto out = std::make_unique<AtomicFile>(
            folder.fd.get(), std::filesystem::path(folder.shown) / input.reservation.reserved);
        Result result;
        placement::UniqueFd reopened;
        if (!input.fd) result = openSource(input.name, reopened);
        if (result.ok())
            result = convertFile(input.fd ? input.fd.get() : reopened.get(), *out, fileOptions);
        reopened.reset();
        if (result.ok())
            namer.add({i, std::move(out), std::move(result)});
        else
            report(input, result, {});
    }

    // Gives a whole result its name, and says why not in the result.
    placement::Placed place(const Input& input, AtomicFile& out, Result& result) {
        const placement::Folder& folder = *input.destination.folder;
        // A result of data that ended early never stands for its source: a later run with skip
        // converts it again.
        placement::Source made = input.source;
        made.record.complete = !result.dataEndedEarly();
        placement::Placed placed =
            m_placement.place(out.file(), input.reservation, made, *input.destination.walk);
        if (placed.kind != placement::Placed::Kind::Failed) return placed;
        // The sandbox refuses with the same error as the file system's permissions.
        const bool refused = placed.reason.ends_with(placement::describeError(EACCES)) &&
                             refusedBySandbox(EACCES, folder.shown, W_OK);
        result.status = refused ? Status::Refused : Status::WriteFailed;
        result.reason =
            refused
                ? "cannot write " +
                      (std::filesystem::path(folder.shown) / input.reservation.reserved).string() +
                      ": refused by the sandbox"
                : placed.reason;
        result.warnings.clear();
        return placed;
    }

    void report(const Input& input, const Result& result, const placement::Placed& placed) {
        std::lock_guard lock(m_reportMutex);
        const std::string name = shownName(input.name);
        const bool numbered =
            placed.kind == placement::Placed::Kind::Placed && placed.name != input.reservation.name;
        const bool endedEarly = result.ok() && result.dataEndedEarly();
        if (!result.warnings.empty() || !result.ok() || numbered || endedEarly) m_progress.erase();
        for (std::size_t k = 0; k < result.warnings.size(); ++k) {
            // The line on how far the data went says it better than the first warning.
            if (k == 0 && endedEarly && result.fileEndedEarly) continue;
            m_err << name << ": warning: " << result.warnings[k] << "\n";
        }
        if (endedEarly) {
            m_err << name << ": data ended early: " << result.rowsDecoded << " of " << result.height
                  << " rows decoded\n";
            m_anyEndedEarly = true;
        }
        if (numbered)
            m_err << name << ": written as "
                  << shownName(
                         (std::filesystem::path(input.destination.folder->shown) / placed.name)
                             .string())
                  << "\n";
        if (!result.ok()) {
            m_err << name << ": "
                  << failureText(m_reasonCodes, reasonCode(result.status), result.reason) << "\n";
            m_anyFailed = true;
        }
        m_progress.finished();
        m_err.flush();
    }

    const std::vector<Input>& m_inputs;
    placement::ResultPlacement& m_placement;
    const Options& m_options;
    const Startup& m_startup;
    const bool m_reasonCodes;
    std::ostream& m_err;
    ProgressLine m_progress;
    std::atomic<std::size_t> m_next{0};
    std::mutex m_reportMutex;
    bool m_anyFailed = false;
    bool m_anyEndedEarly = false;
};

// The options of each conversion, with jobs conversions at once.
Options conversionOptions(const CommandLine& line, std::size_t jobs, unsigned cores) {
    Options options;
    options.level = line.level;
    options.keepModificationTime = line.keepDates;
    options.threads =
        line.threads
            ? line.threads
            : std::max<unsigned>(1, static_cast<unsigned>(cores / std::max<std::size_t>(jobs, 1)));
    return options;
}

}  // namespace

int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const Startup& startup) {
    std::string problem;
    std::optional<CommandLine> line = parse(args, problem);
    if (!line) return badCommandLine(err, problem);
    if (line->help) {
        out << kUsage;
        return 0;
    }
    if (line->version) {
        showVersion(out, startup);
        return 0;
    }
    std::optional<std::vector<std::string>> files =
        gatherFiles(*line, startup.input ? *startup.input : std::cin, problem);
    if (!files) return badCommandLine(err, problem);

    // Every listed path is known to the placement before the first name is reserved, whether or
    // not it can be opened: no result replaces a listed file, not even one that failed.
    placement::PlacementRules rules;
    rules.existing = line->existing;
    placement::ResultPlacement placement(rules);
    for (const std::string& file : *files) {
        if (std::optional<placement::FileId> id = placement::fileIdOf(file))
            placement.addSource(*id);
    }

    bool anyFailed = false;
    std::optional<Sandbox> sandbox;
    if (startup.sandbox) sandbox.emplace();
    ResultFolders resultFolders(*line);
    std::vector<Input> inputs = openInputs(*files, *line, resultFolders, sandbox, err, anyFailed);
    files.reset();
    const std::set<const placement::Folder*> folders =
        reserveNames(inputs, placement, line->reasonCodes, err, anyFailed);
    err.flush();
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t jobs = std::min<std::size_t>(line->jobs ? line->jobs : cores, inputs.size());
    const Options options = conversionOptions(*line, jobs, cores);
    if (!lockDown(inputs, folders, sandbox, startup, line->reasonCodes, err)) return 1;

    Conversions conversions(inputs, placement, options, startup, line->reasonCodes, err);
    conversions.run(jobs);
    // The files are closed before the results' names are made durable.
    inputs.clear();
    // Success is reported only once every result's name is on disk too.
    if (std::string failure = resultFolders.sync(); !failure.empty()) {
        err << "pelomar-convert: "
            << failureText(line->reasonCodes, reasonCode(Status::WriteFailed), failure) << "\n";
        return 1;
    }
    if (anyFailed || conversions.anyFailed()) return 1;
    return conversions.anyEndedEarly() ? 3 : 0;
}

}  // namespace pelomar::converter
