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
    "  --origin PATH      the next FILE is a copy of PATH: its PNG records PATH as its\n"
    "                     source (each PNG records its source, so that a later run can\n"
    "                     tell its own results from other photos' PNGs of the same name)\n"
    "  -j, --jobs N       convert N files at once (default: the number of cores)\n"
    "  --threads N        compress each file with N threads (default: cores / files at once)\n"
    "  --level LEVEL      compression: fast, default or best\n"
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
    {"help", 'h', false},  {"version", 'v', false},  {"null", '0', false},
    {"output", 'o', true}, {"jobs", 'j', true},      {"threads", 0, true},
    {"level", 0, true},    {"files-from", 0, true},  {"keep-tree", 0, true},
    {"existing", 0, true}, {"keep-dates", 0, false}, {"origin", 0, true},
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

std::optional<CommandLine> parse(const std::vector<std::string>& args, std::string& problem) {
    CommandLine line;
    bool optionsEnded = false;
    std::optional<std::string> origin;
    // Takes the argument after i as an option's value.
    auto nextValue = [&](std::size_t& i,
                         const std::string& spelling) -> std::optional<std::string> {
        if (i + 1 >= args.size()) {
            problem = spelling + " needs a value";
            return std::nullopt;
        }
        return args[++i];
    };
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
        // As GNU programs do: --name=value, --name value, -xVALUE, -x VALUE and bundled letters
        // (-0h). "-out" is the one option of a dash and a word, from before these conventions.
        std::vector<GivenOption> given;
        if (arg == "-out") {
            auto format = nextValue(i, arg);
            if (!format) return std::nullopt;
            given.push_back({"out", format, arg});
        } else if (arg.starts_with("--")) {
            const std::size_t equals = arg.find('=');
            const std::string name =
                arg.substr(2, equals == std::string::npos ? equals : equals - 2);
            const KnownOption* known = optionNamed(name, problem);
            if (!known) return std::nullopt;
            const std::string spelling = std::string("--") + known->name;
            GivenOption option{known->name, std::nullopt, spelling};
            if (equals != std::string::npos) {
                if (!known->takesValue) {
                    problem = spelling + " takes no value";
                    return std::nullopt;
                }
                option.value = arg.substr(equals + 1);
            } else if (known->takesValue) {
                option.value = nextValue(i, spelling);
                if (!option.value) return std::nullopt;
            }
            given.push_back(option);
        } else {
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
                    option.value = k + 1 < arg.size() ? std::optional(arg.substr(k + 1))
                                                      : nextValue(i, spelling);
                    if (!option.value) return std::nullopt;
                    given.push_back(option);
                    break;
                }
                given.push_back(option);
            }
        }
        for (const GivenOption& option : given) {
            const std::string& name = option.name;
            const std::string& spelling = option.spelling;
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
                    return std::nullopt;
                }
                line.keptTree = KeptTree{value, root};
            } else if (name == "existing") {
                auto existing = placement::existingFromName(value);
                if (!existing) {
                    problem = "--existing must be replace, skip or number, not \"" + value + "\"";
                    return std::nullopt;
                }
                line.existing = *existing;
            } else if (name == "keep-dates") {
                line.keepDates = true;
            } else if (name == "origin") {
                origin = value;
            } else if (name == "out") {
                std::string lower = value;
                std::transform(lower.begin(), lower.end(), lower.begin(),
                               [](unsigned char c) { return std::tolower(c); });
                if (lower != "png") {
                    problem = "unsupported output format \"" + value + "\"; only png is supported";
                    return std::nullopt;
                }
            } else if (name == "output") {
                line.outputFolder = value;
            } else if (name == "jobs" || name == "threads") {
                auto count = parseCount(spelling, value, problem);
                if (!count) return std::nullopt;
                (name == "jobs" ? line.jobs : line.threads) = *count;
            } else if (name == "level") {
                auto level = levelFromName(value);
                if (!level) {
                    problem = "--level must be fast, default or best, not \"" + value + "\"";
                    return std::nullopt;
                }
                line.level = *level;
            }
        }
    }
    // The output folder is made as the window makes the folders of a kept tree; only a run
    // needs it.
    if (line.outputFolder && !line.help && !line.version) {
        std::error_code ec;
        std::filesystem::create_directories(*line.outputFolder, ec);
        if (!std::filesystem::is_directory(*line.outputFolder, ec)) {
            problem = "-o: " + line.outputFolder->string() + " is not a folder";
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
    int fd = -1;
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
    const int probe = ::openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (probe >= 0) {
        ::close(probe);
        return;
    }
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

    // Every listed path is known to the placement before the first name is reserved, whether or
    // not it can be opened: no result replaces a listed file, not even one that failed.
    placement::PlacementRules rules;
    rules.existing = line->existing;
    placement::ResultPlacement placement(rules);
    for (const std::string& file : *files) {
        if (std::optional<placement::FileId> id = placement::fileIdOf(file))
            placement.addSource(*id);
    }

    // Every input is opened before the lock-down, so that one that cannot be opened is named
    // for what it is, and the lock-down knows each file it must leave readable.
    bool anyFailed = false;
    std::optional<Sandbox> sandbox;
    if (startup.sandbox) sandbox.emplace();
    std::vector<Input> inputs;
    ResultFolders resultFolders(*line);
    for (std::string& file : *files) {
        int fd = -1;
        Result opened = openSource(file, fd);
        std::string problem = opened.reason;
        Input input;
        struct stat st {};
        if (opened.ok() && ::fstat(fd, &st) == 0) {
            input.source.id = placement::FileId{st.st_dev, st.st_ino};
            std::error_code ec;
            auto origin = line->origins.find(file);
            input.source.record.path =
                origin != line->origins.end()
                    ? origin->second
                    : std::filesystem::absolute(file, ec).lexically_normal().string();
            input.source.record.size = static_cast<std::uint64_t>(st.st_size);
            input.source.record.modifiedSeconds = st.st_mtim.tv_sec;
            input.source.record.modifiedNanoseconds =
                static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
            input.destination = resultFolders.folderFor(file, problem);
        } else if (opened.ok()) {
            problem = "cannot read it";
        }
        if (!problem.empty() || !input.destination.folder) {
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
        input.name = std::move(file);
        input.fd = fd;
        inputs.push_back(std::move(input));
    }
    files.reset();

    // Names are handed out in argument order, whichever conversion ends first.
    std::set<const placement::Folder*> folders;
    std::erase_if(inputs, [&](Input& input) {
        const std::string name =
            placement::baseNameOf(std::filesystem::path(input.name).filename().string()) + ".png";
        input.reservation = placement.reserve(input.source, *input.destination.folder, name);
        if (input.reservation.failure.empty()) {
            folders.insert(input.destination.folder);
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
    for (const placement::Folder* folder : folders) tidyFolder(folder->fd.get());
    if (sandbox && !inputs.empty()) {
        for (const placement::Folder* folder : folders) sandbox->allowWritingIn(folder->fd.get());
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
    // Gives a whole result its name, and says why not in the result.
    auto place = [&](const Input& input, AtomicFile& out, Result& result) {
        const placement::Folder& folder = *input.destination.folder;
        // A result of data that ended early never stands for its source: a later run with skip
        // converts it again.
        placement::Source made = input.source;
        made.record.complete = !result.dataEndedEarly();
        placement::Placed placed =
            placement.place(out.file(), input.reservation, made, *input.destination.walk);
        if (placed.kind == placement::Placed::Kind::Failed) {
            // The sandbox refuses with the same error as the file system's permissions.
            const bool refused = placed.reason.ends_with(placement::describeError(EACCES)) &&
                                 refusedBySandbox(EACCES, folder.shown, W_OK);
            result.status = refused ? Status::Refused : Status::WriteFailed;
            result.reason =
                refused ? "cannot write " +
                              (std::filesystem::path(folder.shown) / input.reservation.reserved)
                                  .string() +
                              ": refused by the sandbox"
                        : placed.reason;
            result.warnings.clear();
        }
        return placed;
    };
    auto report = [&](const Input& input, const Result& result, const placement::Placed& placed) {
        std::lock_guard lock(reportMutex);
        const std::string name = shownName(input.name);
        const bool numbered =
            placed.kind == placement::Placed::Kind::Placed && placed.name != input.reservation.name;
        const bool endedEarly = result.ok() && result.dataEndedEarly();
        if (!result.warnings.empty() || !result.ok() || numbered || endedEarly) progress.erase();
        for (std::size_t k = 0; k < result.warnings.size(); ++k) {
            // The line on how far the data went says it better than the first warning.
            if (k == 0 && endedEarly && result.fileEndedEarly) continue;
            err << name << ": warning: " << result.warnings[k] << "\n";
        }
        if (endedEarly) {
            err << name << ": data ended early: " << result.rowsDecoded << " of " << result.height
                << " rows decoded\n";
            anyEndedEarly = true;
        }
        if (numbered)
            err << name << ": written as "
                << shownName((std::filesystem::path(input.destination.folder->shown) / placed.name)
                                 .string())
                << "\n";
        if (!result.ok()) {
            err << name << ": " << result.reason << "\n";
            anyFailed = true;
        }
        progress.finished();
        err.flush();
    };
    // A whole result waits for the disk before it is named; that wait happens on the namer's
    // threads, several at once, while the workers go on converting.
    ResultNamer namer([&](NamingJob& job) {
        const Input& input = inputs[job.input];
        const placement::Placed placed = place(input, *job.out, job.result);
        report(input, job.result, placed);
    });
    auto work = [&] {
        for (std::size_t i = next++; i < inputs.size(); i = next++) {
            const Input& input = inputs[i];
            {
                std::lock_guard lock(reportMutex);
                progress.started(input.name);
            }
            if (input.reservation.done) {
                placement::Placed skipped;
                skipped.kind = placement::Placed::Kind::Skipped;
                report(input, Result{}, skipped);
                continue;
            }
            Options fileOptions = options;
            fileOptions.origin = input.source.record;
            if (startup.whileConverting)
                fileOptions.beforeDecoding = [&startup, &input] {
                    startup.whileConverting(input.name);
                };
            const placement::Folder& folder = *input.destination.folder;
            auto out = std::make_unique<AtomicFile>(
                folder.fd.get(), std::filesystem::path(folder.shown) / input.reservation.reserved);
            Result result;
            int fd = input.fd;
            if (fd < 0) result = openSource(input.name, fd);
            if (result.ok()) result = convertFile(fd, *out, fileOptions);
            if (fd >= 0 && fd != input.fd) ::close(fd);
            if (result.ok())
                namer.add({i, std::move(out), std::move(result)});
            else
                report(input, result, {});
        }
    };
    std::vector<std::thread> workers;
    for (std::size_t k = 1; k < jobs; ++k) workers.emplace_back(work);
    work();
    for (auto& worker : workers) worker.join();
    namer.finish();
    progress.erase();
    for (const Input& input : inputs) {
        if (input.fd >= 0) ::close(input.fd);
    }
    // Success is reported only once every result's name is on disk too.
    if (std::string failure = resultFolders.sync(); !failure.empty()) {
        err << "pelomar-convert: " << failure << "\n";
        return 1;
    }
    if (anyFailed) return 1;
    return anyEndedEarly ? 3 : 0;
}

}  // namespace pelomar::converter
