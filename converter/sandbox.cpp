#include "converter/sandbox.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

// Landlock arrived in Linux 5.13 and grows with each ABI version; the build machine's headers
// may be older than the kernel the converter runs on, so the later names are given here.
#ifndef __NR_landlock_create_ruleset
#define __NR_landlock_create_ruleset 444
#define __NR_landlock_add_rule 445
#define __NR_landlock_restrict_self 446
#endif
#ifndef LANDLOCK_ACCESS_FS_REFER
#define LANDLOCK_ACCESS_FS_REFER (1ULL << 13)
#endif
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif
#ifndef LANDLOCK_ACCESS_FS_IOCTL_DEV
#define LANDLOCK_ACCESS_FS_IOCTL_DEV (1ULL << 15)
#endif
#ifndef LANDLOCK_ACCESS_NET_BIND_TCP
#define LANDLOCK_ACCESS_NET_BIND_TCP (1ULL << 0)
#define LANDLOCK_ACCESS_NET_CONNECT_TCP (1ULL << 1)
#endif
#ifndef LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET
#define LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET (1ULL << 0)
#define LANDLOCK_SCOPE_SIGNAL (1ULL << 1)
#endif

#if defined(__x86_64__) || defined(__aarch64__)
// A refused call traps into a handler that makes it fail with EPERM and notes which call it
// was, so the file being converted can fail with that reason. Elsewhere it fails with EPERM
// unnoted.
#define PELOMAR_SANDBOX_TRAPS 1
#endif

namespace pelomar::converter {
namespace {

// The ruleset layout of the newest ABI; older kernels accept it while the fields they do not
// know are zero.
struct RulesetAttr {
    std::uint64_t handledAccessFs = 0;
    std::uint64_t handledAccessNet = 0;
    std::uint64_t scoped = 0;
};

constexpr std::uint64_t kReadFile = LANDLOCK_ACCESS_FS_READ_FILE;
// Writing a result: create the temporary file, write it, rename it over the destination (a
// rename within one folder), and remove the temporary file after a failure.
constexpr std::uint64_t kWriteResults =
    LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_FILE;

std::string describe(int error) {
    return std::strerror(error);
}

int queryLandlockAbi() {
    long abi = ::syscall(__NR_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return abi > 0 ? static_cast<int>(abi) : 0;
}

// Every right the ABI knows is handled, so that each one not granted below is refused.
RulesetAttr handledRights(int abi) {
    RulesetAttr attr;
    attr.handledAccessFs = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;
    if (abi >= 2) attr.handledAccessFs |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3) attr.handledAccessFs |= LANDLOCK_ACCESS_FS_TRUNCATE;
    if (abi >= 5) attr.handledAccessFs |= LANDLOCK_ACCESS_FS_IOCTL_DEV;
    if (abi >= 4)
        attr.handledAccessNet = LANDLOCK_ACCESS_NET_BIND_TCP | LANDLOCK_ACCESS_NET_CONNECT_TCP;
    if (abi >= 6) attr.scoped = LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET | LANDLOCK_SCOPE_SIGNAL;
    return attr;
}

bool addPathRule(int ruleset, int fd, std::uint64_t access) {
    landlock_path_beneath_attr rule{};
    rule.allowed_access = access;
    rule.parent_fd = fd;
    return ::syscall(__NR_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) == 0;
}

std::atomic<bool> g_entered{false};

[[gnu::tls_model("initial-exec")]] thread_local RefusedCalls* t_refusals = nullptr;

#ifdef PELOMAR_SANDBOX_TRAPS
extern "C" void onRefusedCall(int, siginfo_t* info, void* context) {
    auto* registers = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
    registers->uc_mcontext.gregs[REG_RAX] = -EPERM;
#else
    registers->uc_mcontext.regs[0] = static_cast<unsigned long long>(-EPERM);
#endif
    // Outside any conversion there is no file to fail; the call still fails.
    if (RefusedCalls* calls = t_refusals) {
        long none = -1;
        calls->firstCall.compare_exchange_strong(none, info->si_syscall);
        calls->count.fetch_add(1);
    }
}

bool trapAvailable() {
    std::uint32_t action = SECCOMP_RET_TRAP;
    return ::syscall(__NR_seccomp, SECCOMP_GET_ACTION_AVAIL, 0, &action) == 0;
}
#endif

struct FilterDeleter {
    void operator()(void* filter) const { seccomp_release(filter); }
};

// The system calls the converter makes once it is locked down, found by tracing its tests, its
// fuzz inputs and a corpus of photos, plus the calls of the sanitizer builds' run-times. A call
// missing here is refused like any other; the refusal fails the file being converted and names
// the call, so a missing entry shows at once.
struct AllowedGroup {
    const char* why;
    std::initializer_list<const char*> calls;
};

// Names this libseccomp or this architecture does not know (open on aarch64, say) are skipped.
const AllowedGroup kAllowed[] = {
    {"reading inputs and writing results through their descriptors",
     {"read", "readv", "pread64", "write", "writev", "pwrite64", "lseek", "close", "fcntl"}},
    {"opening inputs and results by name; Landlock decides which files", {"open", "openat"}},
    {"finding out about files; the metadata of a file is no secret from its reader",
     {"fstat", "newfstatat", "stat", "lstat", "statx", "faccessat", "faccessat2", "access"}},
    {"putting a result in place, and removing its temporary file after a failure",
     {"rename", "renameat", "renameat2", "unlink", "unlinkat", "link", "linkat"}},
    {"making a result durable before it is named, and locking a part file while it is written",
     {"sync_file_range", "flock"}},
    {"reading which source a PNG already in an output folder was made from, through its "
     "attribute",
     {"getxattr"}},
    {"changing a result only through a descriptor the converter opened; the same calls by "
     "name stay refused (futimens is utimensat without a name, below)",
     {"fchmod", "fchown", "fsetxattr", "fgetxattr", "fremovexattr", "flistxattr", "ftruncate",
      "fallocate", "fsync", "fdatasync"}},
    {"memory, including the huge pages the C library may be asked to use",
     {"brk", "mmap", "munmap", "mremap", "mprotect", "madvise"}},
    {"threads: waiting, their robust lists and restartable sequences (creating one is clone, "
     "below)",
     {"futex", "set_robust_list", "get_robust_list", "rseq", "sched_yield", "sched_getaffinity",
      "gettid", "getpid", "exit", "exit_group"}},
    {"signals: the refused-call trap and its return, the handlers that remove a half-written "
     "result, and the sanitizers' alternate signal stacks",
     {"rt_sigaction", "rt_sigprocmask", "rt_sigreturn", "sigaltstack", "restart_syscall"}},
    {"the sanitizer builds' run-times: a pipe to find out whether memory can be read (the "
     "undefined-behaviour sanitizer's type check), and the program's own name for reports",
     {"pipe", "pipe2", "readlink", "readlinkat"}},
    {"clocks for the progress line, and the random temporary names",
     {"clock_gettime", "clock_getres", "gettimeofday", "clock_nanosleep", "nanosleep",
      "getrandom"}},
};

// ioctl requests allowed in full: 64-bit equality, so that high bits the kernel would ignore
// cannot turn an allowed request into another (TIOCSTI, which types into the terminal).
constexpr std::uint64_t kAllowedIoctls[] = {TCGETS, TIOCGWINSZ};

// What a call that no rule allows gets: a trap that notes it where the build has one, else
// the error EPERM.
std::uint32_t refusalAction() {
#ifdef PELOMAR_SANDBOX_TRAPS
    if (trapAvailable()) {
        static std::once_flag installed;
        std::call_once(installed, [] {
            struct sigaction action {};
            action.sa_sigaction = onRefusedCall;
            action.sa_flags = SA_SIGINFO;
            sigemptyset(&action.sa_mask);
            ::sigaction(SIGSYS, &action, nullptr);
        });
        return SCMP_ACT_TRAP;
    }
#endif
    return SCMP_ACT_ERRNO(EPERM);
}

// A seccomp filter being built; each rule added says why not when it cannot be.
class FilterRules {
  public:
    FilterRules(scmp_filter_ctx filter, std::uint32_t refuse)
        : m_filter(filter), m_refuse(refuse) {}

    std::string add(std::uint32_t action, const char* name, std::vector<scmp_arg_cmp> conditions,
                    bool mustExist) const {
        // The default already does it, and libseccomp refuses a rule that says it again.
        if (action == m_refuse) return {};
        int call = seccomp_syscall_resolve_name(name);
        if (call == __NR_SCMP_ERROR) return mustExist ? std::string("no call ") + name : "";
        if (int error =
                seccomp_rule_add_array(m_filter, action, call,
                                       static_cast<unsigned>(conditions.size()), conditions.data());
            error < 0)
            return std::string("cannot add a rule for ") + name + ": " + describe(-error);
        return {};
    }

  private:
    scmp_filter_ctx m_filter;
    std::uint32_t m_refuse;
};

std::string allowPlainCalls(const FilterRules& rules) {
    for (const AllowedGroup& group : kAllowed) {
        for (const char* name : group.calls) {
            if (std::string problem = rules.add(SCMP_ACT_ALLOW, name, {}, false); !problem.empty())
                return problem;
        }
    }
    return {};
}

// The calls allowed only with certain arguments.
std::string allowCallsWithArguments(const FilterRules& rules) {
    std::vector<std::pair<const char*, std::vector<scmp_arg_cmp>>> allowedWhen;
    // Reading the terminal's settings and width for the progress line; nothing else on a
    // terminal or any other device.
    for (std::uint64_t request : kAllowedIoctls)
        allowedWhen.push_back({"ioctl", {SCMP_A1_64(SCMP_CMP_EQ, request)}});
    // futimens: the times of a file the converter opened, never of one it names.
    allowedWhen.push_back({"utimensat", {SCMP_A1_64(SCMP_CMP_EQ, 0)}});
    // Reading its own limits (the memory it may use), never setting them.
    allowedWhen.push_back({"prlimit64", {SCMP_A0_64(SCMP_CMP_EQ, 0), SCMP_A2_64(SCMP_CMP_EQ, 0)}});
    allowedWhen.push_back({"getrlimit", {}});
    // Signals to itself only: raise() and abort() after a failed check, and the handlers that
    // end the process with the signal that ended it.
    const std::uint64_t self = static_cast<std::uint64_t>(::getpid());
    allowedWhen.push_back({"kill", {SCMP_A0_64(SCMP_CMP_EQ, self)}});
    allowedWhen.push_back({"tgkill", {SCMP_A0_64(SCMP_CMP_EQ, self)}});
    for (auto& [name, conditions] : allowedWhen) {
        if (std::string problem = rules.add(SCMP_ACT_ALLOW, name, conditions, false);
            !problem.empty())
            return problem;
    }
    return {};
}

// clone makes threads as well as processes: only the threads may be made, and none in a
// namespace of its own. The C library's posix_spawn makes this call with every signal blocked,
// when a trap would end the process; so a refused clone fails plainly, unnoted.
std::string allowThreadsOnly(const FilterRules& rules) {
#if defined(__s390__) || defined(__s390x__)
    const unsigned flagsArgument = 1;
#else
    const unsigned flagsArgument = 0;
#endif
    std::uint64_t namespaces = 0;
    for (std::uint64_t flag : {CLONE_NEWNS, CLONE_NEWCGROUP, CLONE_NEWUTS, CLONE_NEWIPC,
                               CLONE_NEWUSER, CLONE_NEWPID, CLONE_NEWNET})
        namespaces |= flag;
    const std::uint64_t threadOnly = CLONE_THREAD | namespaces;
    if (std::string problem =
            rules.add(SCMP_ACT_ALLOW, "clone",
                      {{flagsArgument, SCMP_CMP_MASKED_EQ, threadOnly, CLONE_THREAD}}, true);
        !problem.empty())
        return problem;
    std::vector<scmp_arg_cmp> processFlags = {{flagsArgument, SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0}};
    for (std::uint64_t flag : {CLONE_NEWNS, CLONE_NEWCGROUP, CLONE_NEWUTS, CLONE_NEWIPC,
                               CLONE_NEWUSER, CLONE_NEWPID, CLONE_NEWNET})
        processFlags.push_back({flagsArgument, SCMP_CMP_MASKED_EQ, flag, flag});
    for (const scmp_arg_cmp& condition : processFlags) {
        if (std::string problem = rules.add(SCMP_ACT_ERRNO(EPERM), "clone", {condition}, true);
            !problem.empty())
            return problem;
    }
    // clone3's flags lie in memory, out of the filter's sight. "Not implemented" makes the C
    // library fall back to clone, which the rules above see.
    return rules.add(SCMP_ACT_ERRNO(ENOSYS), "clone3", {}, false);
}

std::string loadSeccompFilter() {
    const std::uint32_t refuse = refusalAction();
    // Whatever is not allowed below is refused, including every call a later kernel or C
    // library adds.
    std::unique_ptr<void, FilterDeleter> filter(seccomp_init(refuse));
    if (!filter) return "cannot start a seccomp filter";
    const FilterRules rules(filter.get(), refuse);
    for (auto addRules : {allowPlainCalls, allowCallsWithArguments, allowThreadsOnly}) {
        if (std::string problem = addRules(rules); !problem.empty()) return problem;
    }
    if (int error = seccomp_load(filter.get()); error < 0)
        return "cannot load the seccomp filter: " + describe(-error);
    return {};
}

}  // namespace

int landlockAbi() {
    static const int abi = queryLandlockAbi();
    return abi;
}

bool seccompAvailable() {
    std::uint32_t action = SECCOMP_RET_ERRNO;
    return ::syscall(__NR_seccomp, SECCOMP_GET_ACTION_AVAIL, 0, &action) == 0;
}

std::string sandboxSummary() {
    std::string summary;
    if (int abi = landlockAbi()) summary = "landlock ABI " + std::to_string(abi);
    if (seccompAvailable()) summary += summary.empty() ? "seccomp" : ", seccomp";
    return summary.empty() ? "none" : summary;
}

Sandbox::Sandbox() : m_abi(landlockAbi()) {
    if (m_abi == 0) return;
    RulesetAttr attr = handledRights(m_abi);
    long fd = ::syscall(__NR_landlock_create_ruleset, &attr, sizeof attr, 0);
    if (fd >= 0) m_ruleset.reset(static_cast<int>(fd));
}

Sandbox::~Sandbox() = default;

bool Sandbox::allowReading(int fd) {
    if (m_abi == 0) return true;
    return m_ruleset && addPathRule(m_ruleset.get(), fd, kReadFile);
}

bool Sandbox::allowReading(const std::filesystem::path& file) {
    const placement::UniqueFd fd(::open(file.c_str(), O_PATH | O_CLOEXEC));
    return fd && allowReading(fd.get());
}

void Sandbox::allowWritingIn(const std::filesystem::path& folder) {
    if (!m_ruleset) return;
    const placement::UniqueFd fd(
        ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (fd) addPathRule(m_ruleset.get(), fd.get(), kWriteResults);
}

void Sandbox::allowWritingIn(int folderFd) {
    if (m_ruleset) addPathRule(m_ruleset.get(), folderFd, kWriteResults);
}

std::string Sandbox::lockDown() {
    // Without this, neither Landlock nor seccomp may be entered by an ordinary user, and a
    // set-user-id program could still gain rights.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return "cannot give up new privileges: " + describe(errno);
    if (m_abi != 0) {
        if (!m_ruleset) return "cannot make a Landlock ruleset";
        if (::syscall(__NR_landlock_restrict_self, m_ruleset.get(), 0) != 0)
            return "cannot enter Landlock: " + describe(errno);
        m_ruleset.reset();
    }
    g_entered = true;
    if (seccompAvailable()) {
        if (std::string problem = loadSeccompFilter(); !problem.empty()) return problem;
    }
    return {};
}

std::string RefusedCalls::reason() const {
    long call = firstCall.load();
    std::string name = "a system call";
    if (call >= 0) {
        if (char* resolved =
                seccomp_syscall_resolve_num_arch(SCMP_ARCH_NATIVE, static_cast<int>(call))) {
            name = std::string(resolved) + "()";
            std::free(resolved);
        } else {
            name = "system call " + std::to_string(call);
        }
    }
    return "refused by the sandbox: " + name;
}

RefusalScope::RefusalScope(RefusedCalls* calls) : m_previous(t_refusals) {
    t_refusals = calls;
}

RefusalScope::~RefusalScope() {
    t_refusals = m_previous;
}

RefusedCalls* currentRefusals() {
    return t_refusals;
}

bool refusedBySandbox(int error, const std::filesystem::path& path, int mode) {
    // Landlock refuses with EACCES; EPERM comes from elsewhere (a sticky folder, say).
    if (!g_entered || error != EACCES) return false;
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

}  // namespace pelomar::converter
