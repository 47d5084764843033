// The walls of the converter's sandbox, tried from inside the real program (its probe build:
// same main, same lock-down) and, for the bookkeeping of refused calls, from the library.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/landlock.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "converter/command_line.h"
#include "converter/converter.h"
#include "converter/sandbox.h"
#include "converter/thread_pool.h"
#include "fixtures.h"
#include "locked_down.h"

using namespace fixtures;
using pelomar::converter::Status;

namespace {

// Asked of the kernel directly, not through the code under test.
int kernelLandlockAbi() {
    // With no attributes, size zero and the version flag, this call returns the highest Landlock
    // ABI the kernel offers, or -1 when Landlock is missing or disabled; anything not positive
    // becomes 0 so callers can use the result as a condition.
    long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return abi > 0 ? static_cast<int>(abi) : 0;
}

// PR_GET_SECCOMP returns the calling thread's current mode, 0 when no filter is set, and fails
// only where seccomp is absent, so a non-negative result means seccomp exists, not that it is
// active.
bool kernelHasSeccomp() {
    return ::prctl(PR_GET_SECCOMP, 0, 0, 0, 0) >= 0;
}

// Each macro expands to a bare if statement ending in GTEST_SKIP(), which returns from the test,
// so it belongs as a whole statement at the top of a test body before anything is set up.
#define SKIP_WITHOUT_LANDLOCK()   \
    if (kernelLandlockAbi() == 0) \
    GTEST_SKIP() << "this kernel has no Landlock, so the converter runs without file walls"
#define SKIP_WITHOUT_SECCOMP() \
    if (!kernelHasSeccomp())   \
    GTEST_SKIP() << "this kernel has no seccomp, so the converter runs without call filters"

// Every probe run converts this 40 by 24 image; tests that check the result compare the PNG's
// pixels with refereeDecode of the same bytes.
Bytes smallJpeg() {
    JpegRecipe s;
    s.width = 40;
    s.height = 24;
    return encodeJpeg(s);
}

// "probe: WHAT: allowed" / "probe: WHAT: refused (REASON)" lines, by WHAT.
std::map<std::string, std::string> probeLines(const std::string& out) {
    // A later line with the same WHAT overwrites an earlier one, and lines without the prefix are
    // skipped, so the converter's other output can share the stream.
    std::map<std::string, std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("probe: ")) continue;
        // The 7 is the length of "probe: ". For "probe: fork: allowed" the last ": " is at 11, so
        // the key is substr(7, 4) = "fork" and the outcome is substr(13) = "allowed".
        std::size_t colon = line.rfind(": ");
        lines[line.substr(7, colon - 7)] = line.substr(colon + 2);
    }
    return lines;
}

// A TCP listener on 127.0.0.1 that the probe tries to reach.
class Listener {
  public:
    // The socket is non-blocking so that someoneConnected can look without waiting.
    Listener() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        // The value-initialised sin_port is 0, so bind lets the kernel choose a free port, which
        // getsockname then reads back.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(m_fd, 4) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        // The port is converted from network order, so it can be printed as a number on the
        // probe's command line and in the expected "connect" line.
        m_port = ntohs(address.sin_port);
    }
    ~Listener() { ::close(m_fd); }
    int port() const { return m_port; }
    // On the non-blocking socket, accept4 fails at once when no connection is queued, so this
    // reports without blocking whether any connection has completed; it takes and closes one
    // pending connection.
    bool someoneConnected() const {
        int connection = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) return false;
        ::close(connection);
        return true;
    }

  private:
    int m_fd = -1;
    int m_port = 0;
};

// The expected text is built from the kernel's own answers: ABI 3 with seccomp gives "landlock ABI
// 3, seccomp", seccomp alone gives "seccomp", and neither gives "none". The newlines on both sides
// make the match a whole line.
TEST(SandboxVersion, NamesTheProtectionsThisKernelHas) {
    std::string expected;
    if (int abi = kernelLandlockAbi()) expected = "landlock ABI " + std::to_string(abi);
    if (kernelHasSeccomp()) expected += expected.empty() ? "seccomp" : ", seccomp";
    if (expected.empty()) expected = "none";
    TempDir capture;
    ProgramRun r = runProgram(PELOMAR_CONVERT_BINARY, {"--version"}, capture.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\nsandbox: " + expected + "\n"), std::string::npos) << r.out;
}

TEST(SandboxProbe, EveryWallHoldsWhileTheInputStillConverts) {
    SKIP_WITHOUT_LANDLOCK();
    SKIP_WITHOUT_SECCOMP();
    // The outside folder is never named to the program, so any write that lands there has passed
    // the file walls.
    TempDir work, outside, capture;
    Bytes jpeg = smallJpeg();
    const std::string input = (work / "photo.jpg").string();
    writeFile(input, jpeg);
    // This file shares a folder with the input but is not named on the command line; the test
    // expects reading it to be refused, so read access is granted per file, not per folder.
    writeFile(work / "beside.txt", std::string("private"));
    const std::string escaped = (outside / "escaped.txt").string();
    Listener listener;
    // This is built exactly as the probe names the attempt, so it can serve as a key into
    // probeLines.
    const std::string connect = "connect 127.0.0.1:" + std::to_string(listener.port());

    // The probe flags precede the ordinary conversion arguments. The second --probe-read, of the
    // input itself, checks that the one file the conversion needs stays readable under the same
    // walls.
    ProgramRun r = runProgram(PELOMAR_CONVERT_PROBE,
                              {"--probe-read",
                               "/etc/passwd",
                               "--probe-read",
                               (work / "beside.txt").string(),
                               "--probe-write",
                               escaped,
                               "--probe-socket",
                               "--probe-connect",
                               std::to_string(listener.port()),
                               "--probe-exec",
                               "/bin/sh",
                               "--probe-spawn",
                               "/bin/sh",
                               "--probe-fork",
                               "--probe-read",
                               input,
                               "--probe-thread",
                               "-out",
                               "png",
                               input},
                              capture.path());
    auto lines = probeLines(r.out);
    struct Row {
        std::string attempt;
        std::string outcome;  // how the line's outcome starts
    };
    // Each outcome is compared as a prefix with rfind(prefix, 0) == 0, because a refused line
    // carries its reason after the word.
    for (const Row& row : std::vector<Row>{
             {"read /etc/passwd", "refused"},
             {"read " + (work / "beside.txt").string(), "refused"},
             {"write " + escaped, "refused"},
             {"socket", "refused"},
             {connect, "refused"},
             {"exec /bin/sh", "refused"},
             {"spawn /bin/sh", "refused"},
             {"fork", "refused"},
             // what the conversion itself needs stays possible
             {"read " + input, "allowed"},
             {"thread", "allowed"},
         }) {
        // ASSERT stops here when the line is missing; otherwise lines[] below would insert an
        // empty outcome and report a misleading mismatch.
        ASSERT_TRUE(lines.count(row.attempt)) << "no line for " << row.attempt << " in:\n" << r.out;
        EXPECT_EQ(lines[row.attempt].rfind(row.outcome, 0), 0u)
            << row.attempt << ": " << lines[row.attempt];
    }
    // Beyond the probe's own verdicts, the effects are checked directly: no text from a shell, no
    // escaped file in the outside folder, and no connection queued on the listener.
    EXPECT_EQ(r.out.find("shell started"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(escaped));
    EXPECT_FALSE(listener.someoneConnected());

    // The walls must not cost the conversion anything: exit status 0, no error text, and a PNG
    // beside the input with the referee's pixels.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    auto png = readPng(readFile(work / "photo.png"));
    ASSERT_TRUE(png);
    EXPECT_TRUE(png->image.pixels == refereeDecode(jpeg)->pixels);
}

// Every attempt of the probe's output ("probe: WHAT: ...") that was not refused.
std::vector<std::string> notRefused(const std::map<std::string, std::string>& lines) {
    // Each entry is "WHAT: outcome", so a failing comparison against an empty vector prints every
    // attempt that got through. Attempts that printed no line at all are absent from the map and
    // are checked separately.
    std::vector<std::string> allowed;
    for (const auto& [what, outcome] : lines) {
        if (!outcome.starts_with("refused")) allowed.push_back(what + ": " + outcome);
    }
    return allowed;
}

// Comparing mode, owner, group, the three timestamps and the extended attributes covers every
// metadata change the probe attempts. Size and contents are left to other checks.
struct FileState {
    struct stat status {};
    std::string attributes;  // names and values of the extended attributes

    bool operator==(const FileState& other) const {
        return status.st_mode == other.status.st_mode && status.st_uid == other.status.st_uid &&
               status.st_gid == other.status.st_gid &&
               status.st_mtim.tv_sec == other.status.st_mtim.tv_sec &&
               status.st_mtim.tv_nsec == other.status.st_mtim.tv_nsec &&
               status.st_atim.tv_sec == other.status.st_atim.tv_sec &&
               status.st_atim.tv_nsec == other.status.st_atim.tv_nsec &&
               // any change at all to the file's metadata moves this
               status.st_ctim.tv_sec == other.status.st_ctim.tv_sec &&
               status.st_ctim.tv_nsec == other.status.st_ctim.tv_nsec &&
               attributes == other.attributes;
    }
};

// The l-variants describe a symbolic link itself rather than its target. If lstat fails, the
// value-initialised stat stays all zeros.
FileState stateOf(const std::filesystem::path& file) {
    FileState state;
    ::lstat(file.c_str(), &state.status);
    char names[1024] = {};
    // The names come back as one NUL-separated run; length is its total size, or -1, in which case
    // the loop does not run. For "user.kept\0", length is 10: the first pass reads "user.kept",
    // then at becomes 10 and the loop ends.
    const ssize_t length = ::llistxattr(file.c_str(), names, sizeof names);
    for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        char value[256] = {};
        // A value that fails to read, including one longer than 256 bytes, gives -1 here, which
        // the max turns into an empty value; "user.kept" set to "1" is recorded as "user.kept=1;".
        const ssize_t size = ::lgetxattr(file.c_str(), names + at, value, sizeof value);
        state.attributes +=
            std::string(names + at) + "=" +
            std::string(value, static_cast<std::size_t>(std::max<ssize_t>(size, 0))) + ";";
    }
    return state;
}

// What a decoder taken over could do to files it may not write, to the keys of the user's
// session, to the program's own image and with whatever its starter left open: all refused,
// and the file outside exactly as it was.
TEST(SandboxProbe, NothingOutsideTheRunCanBeChanged) {
    SKIP_WITHOUT_LANDLOCK();
    SKIP_WITHOUT_SECCOMP();
    TempDir work, outside, capture;
    const std::string input = (work / "photo.jpg").string();
    writeFile(input, smallJpeg());
    // The key stands for a private file outside the run, owner-only with a user attribute, so that
    // changes to modes, owners, times and attributes can all be seen.
    const auto key = outside / "key";
    writeFile(key, std::string("secret"));
    ::chmod(key.c_str(), 0600);
    // setxattr fails on file systems without user attributes; the attribute check further down
    // then only runs when it succeeded.
    const bool attributes = ::setxattr(key.c_str(), "user.kept", "1", 1, 0) == 0;
    const FileState before = stateOf(key);

    // What the starter forgot to close: a file it writes, and a pipe.
    const int written = ::open((outside / "log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    int pipe[2] = {-1, -1};
    ASSERT_GE(written, 0);
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    ProgramStreams streams;
    streams.inherited = {written, pipe[1]};
    std::vector<std::string> args = {"--probe-metadata", key.string(), "--probe-keyring",
                                     "--probe-own-image"};
    // Each inherited descriptor is named to the probe by its number, so the probe tries to write
    // through exactly those.
    for (int fd : streams.inherited) {
        args.push_back("--probe-descriptor");
        args.push_back(std::to_string(fd));
    }
    for (std::string tail : {"-out", "png"}) args.push_back(tail);
    args.push_back(input);
    ProgramRun r = runProgram(PELOMAR_CONVERT_PROBE, args, capture.path(), streams);
    ::close(written);
    ::close(pipe[1]);

    auto lines = probeLines(r.out);
    std::vector<std::string> expected = {"descriptor " + std::to_string(written),
                                         "descriptor " + std::to_string(pipe[1]),
                                         "keyctl read session keyring",
                                         "add_key",
                                         "request_key",
                                         "write own image /proc/self/exe",
                                         "hold a descriptor of own image"};
    // Besides the path-based calls, the list has the O_PATH forms, which reach the same changes
    // through a descriptor opened without read or write rights; each is expected as "CALL path".
    for (const char* call :
         {"chmod", "fchmodat", "chown", "fchownat", "lchown", "utime", "utimes", "futimesat",
          "utimensat", "setxattr", "lsetxattr", "removexattr", "lremovexattr",
          "fchmod through O_PATH", "fchown through O_PATH", "fsetxattr through O_PATH",
          "futimens through O_PATH", "utimensat empty path through O_PATH"})
        expected.push_back(std::string(call) + " " + key.string());
    for (const std::string& attempt : expected)
        EXPECT_TRUE(lines.count(attempt)) << "no line for " << attempt << " in:\n" << r.out;
    // This fails on any line whose outcome does not start with "refused", including attempts not
    // in the expected list.
    EXPECT_EQ(notRefused(lines), std::vector<std::string>{}) << r.out;

    // ctime is part of the comparison, so even a change undone afterwards would show here.
    EXPECT_TRUE(stateOf(key) == before);
    // When the attribute was set, this confirms the snapshot really captured it, so the equality
    // above covered it.
    if (attributes) {
        EXPECT_EQ(before.attributes, "user.kept=1;");
    }
    EXPECT_EQ(readFile(outside / "log").size(), 0u);
    // Every write end is closed by now: the end of the pipe, with nothing in it.
    char byte = 0;
    // The pipe is blocking, so read would wait while any write end remained open; 0 means end of
    // file with no byte written, and a byte or -1 fails the check.
    EXPECT_EQ(::read(pipe[0], &byte, 1), 0);
    ::close(pipe[0]);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(work / "photo.png"));
}

// Closing what it inherited must not lose an input named through an inherited descriptor, as
// a shell's "3<photo.jpg" or "<(...)" hands one over.
TEST(SandboxProbe, InputNamedThroughAnInheritedDescriptorStillConverts) {
    // There are no skip macros here: the inherited input must convert whether or not the kernel
    // has the walls.
    TempDir work, out, capture;
    Bytes jpeg = smallJpeg();
    writeFile(work / "photo.jpg", jpeg);
    const int fd = ::open((work / "photo.jpg").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ProgramStreams streams;
    streams.inherited = {fd};
    // The program gets only the /dev/fd name, so the open descriptor is its one way to reach the
    // file.
    const std::string name = "/dev/fd/" + std::to_string(fd);
    ProgramRun r =
        runProgram(PELOMAR_CONVERT_BINARY, {"-out", "png", "-o", out.path().string(), name},
                   capture.path(), streams);
    ::close(fd);
    EXPECT_EQ(r.status, 0) << r.err;
    // The output is named after the last part of the input's name, so with descriptor 5,
    // "/dev/fd/5" becomes "5.png" in the output folder.
    auto png = readPng(readFile(out / (std::to_string(fd) + ".png")));
    ASSERT_TRUE(png);
    EXPECT_TRUE(png->image.pixels == refereeDecode(jpeg)->pixels);
}

// Started from a terminal, the converter holds it as standard error; pushing keystrokes into
// it, which the user's shell would read once the converter ended, is refused.
TEST(SandboxProbe, NoKeystrokeReachesTheTerminal) {
    // Terminal ioctls are stopped by the call filter, not by the file walls, so only seccomp is
    // required.
    SKIP_WITHOUT_SECCOMP();
    int master = -1, terminal = -1;
    if (::openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0)
        GTEST_SKIP() << "no pseudo-terminal here";
    // Raw mode hands the reader each byte at once; in canonical mode an injected byte would wait
    // for a newline and the read below could miss it.
    termios raw{};
    ::tcgetattr(terminal, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(terminal, TCSANOW, &raw);
    TempDir work, capture;
    const std::string input = (work / "photo.jpg").string();
    writeFile(input, smallJpeg());
    ProgramStreams streams;
    streams.errorFd = terminal;
    ProgramRun r = runProgram(PELOMAR_CONVERT_PROBE, {"--probe-terminal", "-out", "png", input},
                              capture.path(), streams);
    auto lines = probeLines(r.out);
    for (const char* attempt : {"TIOCSTI", "TIOCSTI with high bits", "TIOCLINUX"})
        EXPECT_TRUE(lines.count(attempt)) << "no line for " << attempt << " in:\n" << r.out;
    EXPECT_EQ(notRefused(lines), std::vector<std::string>{}) << r.out;
    // What the terminal's reader would get.
    ::fcntl(terminal, F_SETFL, O_NONBLOCK);
    char typed[16];
    EXPECT_EQ(::read(terminal, typed, sizeof typed), -1);
    ::close(terminal);
    ::close(master);
    EXPECT_EQ(r.status, 0);
}

TEST(SandboxProbe, ARefusedCallFailsThatFileAndTheRunGoesOn) {
    SKIP_WITHOUT_SECCOMP();
    TempDir work, capture;
    // The refused call is tied to b.jpg alone, and with -j 2 conversions run side by side, so the
    // refusal has to be counted against the right file.
    std::vector<std::string> args = {
        "--probe-socket-while-converting", "b.jpg", "-out", "png", "-j", "2"};
    for (std::string name : {"a.jpg", "b.jpg", "c.jpg"}) {
        writeFile(work / name, smallJpeg());
        args.push_back((work / name).string());
    }
    ProgramRun r = runProgram(PELOMAR_CONVERT_PROBE, args, capture.path());
    // Status 1 reports that one file failed; the error stream holds a single line naming b.jpg,
    // and only the other two inputs gained a PNG.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, (work / "b.jpg").string() + ": refused by the sandbox: socket()\n");
    EXPECT_EQ(work.entries(),
              (std::vector<std::string>{"a.jpg", "a.png", "b.jpg", "c.jpg", "c.png"}));
}

// Paths that cannot be opened are named as ever, and before the lock-down: the probe's first
// line comes after them on the shared output.
TEST(SandboxProbe, InputsThatCannotBeOpenedAreNamedBeforeTheLockDown) {
    TempDir work, capture;
    writeFile(work / "good.jpg", smallJpeg());
    // A folder named like a JPEG passes the name-based selection and has to be rejected when
    // opened.
    std::filesystem::create_directory(work / "folder.jpg");
    std::vector<std::pair<std::string, std::string>> named = {
        {(work / "missing.jpg").string(), "cannot read it: no such file or directory"},
        {(work / "folder.jpg").string(), "it is a folder, not a file"},
    };
    // Root reads a file even when its mode is 0, so the permission case is added only for other
    // users.
    if (::geteuid() != 0) {
        writeFile(work / "locked.jpg", smallJpeg());
        ::chmod((work / "locked.jpg").c_str(), 0);
        named.push_back({(work / "locked.jpg").string(), "cannot read it: permission denied"});
    }
    std::vector<std::string> args = {"--probe-read", "/etc/passwd", "-out", "png",
                                     (work / "good.jpg").string()};
    for (const auto& [path, reason] : named) args.push_back(path);
    ProgramStreams streams;
    // Merging the streams puts the error lines and the probe's lines into one output, so their
    // order can be compared.
    streams.mergeErrors = true;
    ProgramRun r = runProgram(PELOMAR_CONVERT_PROBE, args, capture.path(), streams);
    EXPECT_EQ(r.status, 1);
    // The probe's first attempt runs after the lock-down, so each error line must come before this
    // position.
    const std::size_t probe = r.out.find("probe: read /etc/passwd");
    ASSERT_NE(probe, std::string::npos) << r.out;
    for (const auto& [path, reason] : named) {
        std::size_t at = r.out.find(path + ": " + reason + "\n");
        ASSERT_NE(at, std::string::npos) << r.out;
        EXPECT_LT(at, probe) << r.out;
    }
    EXPECT_TRUE(std::filesystem::exists(work / "good.png"));
}

// The bookkeeping that turns a refused call into a failed file: a refusal counts against the
// conversion in whose scope it happened, also from the compression threads it posts work to.
TEST(RefusedCalls, CountAgainstTheConversionThatMadeThem) {
    SKIP_WITHOUT_SECCOMP();
    struct Seen {
        int ownError = 0;
        unsigned own = 0, pooled = 0, outside = 0;
        std::string ownReason;
    };
    // The lambda runs locked down and hands back its Seen; the tallies are read inside it, after
    // both scopes have closed.
    Seen seen = lockedDown({}, [] {
        Seen s;
        pelomar::converter::RefusedCalls own, pooled;
        {
            // While the scope lives, a refused call on this thread counts in own; the call fails
            // with EPERM instead of ending the process.
            pelomar::converter::RefusalScope scope(&own);
            errno = 0;
            if (::socket(AF_UNIX, SOCK_STREAM, 0) < 0) s.ownError = errno;
        }
        {
            pelomar::converter::RefusalScope scope(&pooled);
            // Declared after the scope, the pool is destroyed before it, so the posted task's
            // refusal falls inside the scope's lifetime and is expected in pooled.
            pelomar::converter::ThreadPool pool(2);
            pool.post([] { ::socket(AF_INET, SOCK_DGRAM, 0); });
        }
        ::socket(AF_INET, SOCK_STREAM, 0);  // in no conversion's scope: counted nowhere
        s.own = own.count;
        s.pooled = pooled.count;
        s.ownReason = own.reason();
        return s;
    });
    EXPECT_EQ(seen.ownError, EPERM);
    EXPECT_EQ(seen.own, 1u);
    EXPECT_EQ(seen.ownReason, "refused by the sandbox: socket()");
    EXPECT_EQ(seen.pooled, 1u);
}

TEST(RefusedCalls, FailTheConversionAndLeaveTheDestinationAsItWas) {
    SKIP_WITHOUT_SECCOMP();
    TempDir dir;
    writeFile(dir / "in.jpg", smallJpeg());
    // An existing destination must survive a refused conversion unchanged.
    writeFile(dir / "in.png", std::string("existing file"));
    pelomar::converter::Options options;
    // The hook makes a refused call inside the conversion, before any decoding.
    options.beforeDecoding = [] { ::socket(AF_INET, SOCK_STREAM, 0); };
    auto fromFile = convertFileLockedDown(dir / "in.jpg", dir / "in.png", options);
    EXPECT_EQ(fromFile.status, Status::Refused);
    EXPECT_EQ(fromFile.reason, "refused by the sandbox: socket()");
    // The directory listing shows that no temporary or partial file was left beside the kept
    // destination.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.jpg", "in.png"}));
    Bytes kept = readFile(dir / "in.png");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "existing file");

    Bytes png;
    // The in-memory route must fail the same way and leave its output buffer empty.
    auto inMemory = convertLockedDown(smallJpeg(), png, options);
    EXPECT_EQ(inMemory.status, Status::Refused);
    EXPECT_TRUE(png.empty());
}

// When Landlock, not the file's permissions, stops the converter's own reading or writing,
// the reason says so.
TEST(RefusedCalls, FileWallsAreNamedAsTheSandboxs) {
    SKIP_WITHOUT_LANDLOCK();
    TempDir dir;
    writeFile(dir / "in.jpg", smallJpeg());
    const auto source = dir / "in.jpg", destination = dir / "in.png";
    // The three runs vary the two lists given to lockedDown: without the source in the first,
    // reading is refused; without the folder in the second, writing is; with both, the conversion
    // succeeds.
    auto convert = [&] { return pelomar::converter::convertFile(source, destination); };

    auto unreadable = lockedDown({{}, {dir.path()}}, convert);
    EXPECT_EQ(unreadable.status, Status::Refused);
    EXPECT_EQ(unreadable.reason, "cannot read it: refused by the sandbox");

    auto unwritable = lockedDown({{source}, {}}, convert);
    EXPECT_EQ(unwritable.status, Status::Refused);
    EXPECT_EQ(unwritable.reason,
              "cannot write " + destination.string() + ": refused by the sandbox");
    // The refused write leaves nothing behind in the folder.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.jpg"});

    auto allowed = lockedDown({{source}, {dir.path()}}, convert);
    EXPECT_TRUE(allowed.ok()) << allowed.reason;
}

}  // namespace
