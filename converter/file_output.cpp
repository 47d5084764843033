#include "converter/file_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "converter/sandbox.h"
#include "placement/folder_walk.h"

namespace pelomar::converter {
namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

}  // namespace

AtomicFile::AtomicFile(int folderFd, std::filesystem::path destination)
    : m_folderFd(folderFd), m_destination(std::move(destination)) {}

AtomicFile::AtomicFile(std::filesystem::path destination) : m_destination(std::move(destination)) {
    const std::filesystem::path folder = m_destination.parent_path();
    // A path descriptor: enough to create and name files in the folder, and it asks for no
    // right to read the folder, which a locked-down converter does not have.
    m_ownFolder.reset(
        ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!m_ownFolder) failWith(errno);
    m_folderFd = m_ownFolder.get();
}

AtomicFile::~AtomicFile() {
    discard();
}

bool AtomicFile::failWith(int error) {
    if (!m_error.empty()) return false;
    std::filesystem::path folder = m_destination.parent_path();
    m_refused = refusedBySandbox(error, folder.empty() ? "." : folder, W_OK);
    // Landlock answers a rename over a folder before the file system says it is a folder.
    struct stat st {};
    if (m_refused && ::stat(m_destination.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        m_refused = false;
        error = EISDIR;
    }
    m_error = "cannot write " + m_destination.string() + ": " +
              (m_refused ? "refused by the sandbox" : placement::describeError(error));
    return false;
}

bool AtomicFile::open() {
    if (!m_error.empty()) return false;
    if (const int error = m_file.create(m_folderFd); error != 0) return failWith(error);
    m_buffer.reserve(kBufferBytes);
    return true;
}

bool AtomicFile::flush() {
    const std::uint8_t* p = m_buffer.data();
    std::size_t left = m_buffer.size();
    while (left > 0) {
        ssize_t n = ::write(m_file.fd(), p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failWith(errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    m_buffer.clear();
    // On its way to the disk while the rest is encoded, so that making the result durable
    // before it is named rarely waits long.
    m_file.startWriteBack();
    return true;
}

bool AtomicFile::write(std::span<const std::uint8_t> bytes) {
    if (!m_error.empty() || m_finished) return false;
    if (m_file.fd() < 0 && !open()) return false;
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
    if (m_file.fd() < 0 && !open()) return false;
    if (!flush()) return false;
    if (m_modified) {
        const timespec times[2] = {{0, UTIME_OMIT}, *m_modified};
        if (::futimens(m_file.fd(), times) != 0) return failWith(errno);
    }
    m_finished = true;
    return true;
}

bool AtomicFile::commit() {
    if (!finish()) return false;
    if (const int error = m_file.makeDurable(); error != 0) return failWith(error);
    if (const int error = m_file.nameAs(m_destination.filename().string(), true); error != 0)
        return failWith(error);
    // Its name on disk too, where the folder can be synced through a descriptor of its own.
    const placement::UniqueFd folder(::openat(m_folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) ::fsync(folder.get());
    return true;
}

void AtomicFile::discard() {
    m_file.discard();
}

}  // namespace pelomar::converter
