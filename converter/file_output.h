#pragma once

#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "converter/png_writer.h"

namespace pelomar::converter {

// Where a rename that must not replace anything stands.
enum class Placement { Placed, NameTaken, Failed };

// Writes a file under a short temporary name in the destination's folder and puts it in place
// only when asked, so a failure or a kill leaves every other file as it was. The temporary file
// is created on the first write.
class AtomicFile : public ByteSink {
  public:
    explicit AtomicFile(std::filesystem::path destination);
    ~AtomicFile() override;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool write(std::span<const std::uint8_t> bytes) override;
    // The finished file gets this modification time (set through its descriptor, before it is
    // put in place, so no call names a path).
    void setModificationTime(const timespec& time) { m_modified = time; }
    // Writes what is buffered, sets the time and closes the file, which stays under its
    // temporary name until placeAt.
    bool finish();
    // Renames the finished file to target. Without replace an existing target is left alone
    // and NameTaken returned; the file stays ready for another name.
    Placement placeAt(const std::filesystem::path& target, bool replace);
    // finish() and placeAt(destination, true).
    bool commit();
    void discard();
    // "cannot write DEST: reason", once something failed.
    const std::string& error() const { return m_error; }
    // Whether that failure was the sandbox refusing to let the folder be written.
    bool refused() const { return m_refused; }
    const std::filesystem::path& destination() const { return m_destination; }
    // Device and inode of the file being written, once it exists.
    dev_t device() const { return m_device; }
    ino_t inode() const { return m_inode; }

  private:
    bool open();
    bool flush();
    bool failWith(int error, const std::filesystem::path& target);
    bool failWith(int error) { return failWith(error, m_destination); }

    std::filesystem::path m_destination;
    std::string m_temporary;
    int m_fd = -1;
    bool m_registered = false;
    bool m_finished = false;
    std::optional<timespec> m_modified;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    std::vector<std::uint8_t> m_buffer;
    std::string m_error;
    bool m_refused = false;
};

// Renames from to to only if nothing has the name to yet, decided by the file system so that
// two processes cannot both win: renameat2 with RENAME_NOREPLACE, or where the file system
// lacks it a hard link and the removal of the old name, or where it has no hard links either a
// claim of the name with an exclusive create that the rename then replaces. 0 when done, else
// the error (EEXIST: the name is taken).
int renameWithoutReplacing(const char* from, const char* to);

// Deletes the temporary files of every AtomicFile still open. Safe to call from a signal
// handler, so that an interrupted run leaves nothing behind.
void removePendingTemporaryFiles() noexcept;

}  // namespace pelomar::converter
