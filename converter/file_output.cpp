#include "converter/file_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "converter/sandbox.h"

namespace pelomar::converter {
namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

// Paths of temporary files being written, for removePendingTemporaryFiles. A plain array of
// atomics because a signal handler may read it at any moment.
std::array<std::atomic<const char*>, 256> g_pending{};

bool registerPending(const char* path) {
    for (auto& slot : g_pending) {
        const char* expected = nullptr;
        if (slot.compare_exchange_strong(expected, path)) return true;
    }
    return false;
}

void unregisterPending(const char* path) {
    for (auto& slot : g_pending) {
        const char* expected = path;
        if (slot.compare_exchange_strong(expected, nullptr)) return;
    }
}

std::string describe(int error) {
    std::string text = std::strerror(error);
    if (text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z' && !(text[1] >= 'A' && text[1] <= 'Z'))
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

std::uint64_t randomSeed() {
    std::random_device device;
    return (std::uint64_t{device()} << 32) ^ device() ^ static_cast<std::uint64_t>(::getpid());
}

}  // namespace

void removePendingTemporaryFiles() noexcept {
    for (auto& slot : g_pending) {
        if (const char* path = slot.load()) ::unlink(path);
    }
}

int renameWithoutReplacing(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    int error = errno;
    // Network and older file systems refuse the flag; a hard link is as exclusive.
    if (error != EINVAL && error != ENOSYS) return error;
    if (::link(from, to) == 0) {
        ::unlink(from);
        return 0;
    }
    error = errno;
    if (error != EPERM && error != EOPNOTSUPP && error != ENOSYS) return error;
    // No hard links either (FAT): an exclusive create claims the name for this file alone, and
    // the rename then replaces only that empty claim.
    int claim = ::open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (claim < 0) return errno;
    ::close(claim);
    if (::rename(from, to) == 0) return 0;
    error = errno;
    ::unlink(to);
    return error;
}

AtomicFile::AtomicFile(std::filesystem::path destination) : m_destination(std::move(destination)) {}

AtomicFile::~AtomicFile() {
    discard();
}

bool AtomicFile::failWith(int error, const std::filesystem::path& target) {
    if (!m_error.empty()) return false;
    std::filesystem::path folder = target.parent_path();
    m_refused = refusedBySandbox(error, folder.empty() ? "." : folder, W_OK);
    // Landlock answers a rename over a folder before the file system says it is a folder.
    struct stat st {};
    if (m_refused && ::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        m_refused = false;
        error = EISDIR;
    }
    m_error = "cannot write " + target.string() + ": " +
              (m_refused ? "refused by the sandbox" : describe(error));
    return false;
}

bool AtomicFile::open() {
    static std::atomic<std::uint64_t> counter{randomSeed()};
    std::filesystem::path folder = m_destination.parent_path();
    // Hidden, short and of one length, so that any destination whose own name is legal can
    // have one beside it; the prefix says whose it is should one be left after a power cut.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, ".pelomar-%016llx.part",
                      static_cast<unsigned long long>(counter.fetch_add(0x9E3779B97F4A7C15ull)));
        m_temporary = (folder / name).string();
        m_fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            m_registered = registerPending(m_temporary.c_str());
            m_buffer.reserve(kBufferBytes);
            struct stat st {};
            if (::fstat(m_fd, &st) == 0) {
                m_device = st.st_dev;
                m_inode = st.st_ino;
            }
            return true;
        }
        if (errno != EEXIST) {
            m_temporary.clear();
            return failWith(errno);
        }
    }
    m_temporary.clear();
    return failWith(EEXIST);
}

bool AtomicFile::flush() {
    const std::uint8_t* p = m_buffer.data();
    std::size_t left = m_buffer.size();
    while (left > 0) {
        ssize_t n = ::write(m_fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failWith(errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    m_buffer.clear();
    return true;
}

bool AtomicFile::write(std::span<const std::uint8_t> bytes) {
    if (!m_error.empty() || m_finished) return false;
    if (m_fd < 0 && !open()) return false;
    if (m_buffer.size() + bytes.size() > kBufferBytes && !flush()) return false;
    if (bytes.size() >= kBufferBytes) {
        m_buffer.assign(bytes.begin(), bytes.end());
        return flush();
    }
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
    return true;
}

bool AtomicFile::finish() {
    if (!m_error.empty()) return false;
    if (m_finished) return true;
    if (m_fd < 0 && !open()) return false;
    if (!flush()) return false;
    if (m_modified) {
        const timespec times[2] = {{0, UTIME_OMIT}, *m_modified};
        if (::futimens(m_fd, times) != 0) return failWith(errno);
    }
    int closed = ::close(m_fd);
    m_fd = -1;
    if (closed != 0) return failWith(errno);
    m_finished = true;
    return true;
}

Placement AtomicFile::placeAt(const std::filesystem::path& target, bool replace) {
    if (!finish()) return Placement::Failed;
    if (m_temporary.empty()) return Placement::Failed;
    int error = 0;
    if (replace)
        error = ::rename(m_temporary.c_str(), target.c_str()) == 0 ? 0 : errno;
    else
        error = renameWithoutReplacing(m_temporary.c_str(), target.c_str());
    if (error == EEXIST && !replace) return Placement::NameTaken;
    if (error != 0) {
        failWith(error, target);
        return Placement::Failed;
    }
    if (m_registered) unregisterPending(m_temporary.c_str());
    m_registered = false;
    m_temporary.clear();
    return Placement::Placed;
}

bool AtomicFile::commit() {
    return placeAt(m_destination, true) == Placement::Placed;
}

void AtomicFile::discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        if (m_registered) unregisterPending(m_temporary.c_str());
        m_registered = false;
        m_temporary.clear();
    }
}

}  // namespace pelomar::converter
