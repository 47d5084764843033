#include "converter/sandbox.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

std::string loadSeccompFilter() {
    std::uint32_t refuse = SCMP_ACT_ERRNO(EPERM);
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
        refuse = SCMP_ACT_TRAP;
    }
#endif
    std::unique_ptr<void, FilterDeleter> filter(seccomp_init(SCMP_ACT_ALLOW));
    if (!filter) return "cannot start a seccomp filter";

    static constexpr const char* kRefused[] = {
        // the network
        "socket", "socketpair", "socketcall", "connect", "bind", "listen", "accept", "accept4",
        // io_uring would open sockets without passing the filter
        "io_uring_setup",
        // other programs, other processes
        "execve", "execveat", "fork", "vfork", "ptrace", "process_vm_readv", "process_vm_writev",
        "pidfd_getfd",
        // mounts and namespaces
        "mount", "umount", "umount2", "pivot_root", "chroot", "unshare", "setns", "fsopen",
        "fsconfig", "fsmount", "fspick", "move_mount", "open_tree", "mount_setattr"};
    for (const char* name : kRefused) {
        int call = seccomp_syscall_resolve_name(name);
        if (call == __NR_SCMP_ERROR) continue;  // not a call this libseccomp knows
        if (int error = seccomp_rule_add(filter.get(), refuse, call, 0); error < 0)
            return std::string("cannot refuse ") + name + ": " + describe(-error);
    }

    // clone makes threads as well as processes: only the threads may be made, and none in a
    // namespace of its own. The C library's posix_spawn makes this call with every signal
    // blocked, when a trap would end the process; so a refused clone fails plainly, unnoted.
#if defined(__s390__) || defined(__s390x__)
    const unsigned flagsArgument = 1;
#else
    const unsigned flagsArgument = 0;
#endif
    std::vector<scmp_arg_cmp> processFlags = {{flagsArgument, SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0}};
    for (std::uint64_t flag : {CLONE_NEWNS, CLONE_NEWCGROUP, CLONE_NEWUTS, CLONE_NEWIPC,
                               CLONE_NEWUSER, CLONE_NEWPID, CLONE_NEWNET})
        processFlags.push_back({flagsArgument, SCMP_CMP_MASKED_EQ, flag, flag});
    for (const scmp_arg_cmp& condition : processFlags) {
        if (int error = seccomp_rule_add_array(filter.get(), SCMP_ACT_ERRNO(EPERM), SCMP_SYS(clone),
                                               1, &condition);
            error < 0)
            return "cannot restrict clone: " + describe(-error);
    }
    // clone3's flags lie in memory, out of the filter's sight. "Not implemented" makes the C
    // library fall back to clone, which the rules above see.
    if (int error = seccomp_rule_add(filter.get(), SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0);
        error < 0)
        return "cannot refuse clone3: " + describe(-error);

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
    m_ruleset = fd >= 0 ? static_cast<int>(fd) : -1;
}

Sandbox::~Sandbox() {
    if (m_ruleset >= 0) ::close(m_ruleset);
}

bool Sandbox::allowReading(int fd) {
    if (m_abi == 0) return true;
    return m_ruleset >= 0 && addPathRule(m_ruleset, fd, kReadFile);
}

bool Sandbox::allowReading(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return false;
    bool allowed = allowReading(fd);
    ::close(fd);
    return allowed;
}

void Sandbox::allowWritingIn(const std::filesystem::path& folder) {
    if (m_ruleset < 0) return;
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    addPathRule(m_ruleset, fd, kWriteResults);
    ::close(fd);
}

std::string Sandbox::lockDown() {
    // Without this, neither Landlock nor seccomp may be entered by an ordinary user, and a
    // set-user-id program could still gain rights.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return "cannot give up new privileges: " + describe(errno);
    if (m_abi != 0) {
        if (m_ruleset < 0) return "cannot make a Landlock ruleset";
        if (::syscall(__NR_landlock_restrict_self, m_ruleset, 0) != 0)
            return "cannot enter Landlock: " + describe(errno);
        ::close(m_ruleset);
        m_ruleset = -1;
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
