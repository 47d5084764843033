#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "converter/png_writer.h"
#include "placement/result_file.h"
#include "placement/unique_fd.h"

namespace pelomar::converter {

// Streams a result into a file in its destination's folder that has no name yet (or a hidden
// part file's), so a failure or a kill leaves every other file as it was. The placement gives
// it its name once it is whole. The file is created on the first write.
class AtomicFile : public ByteSink {
  public:
    // The result goes into the folder open on folderFd, which outlives this; destination is its
    // path as messages name it.
    AtomicFile(int folderFd, std::filesystem::path destination);
    // The result goes to destination, whose folder is opened here.
    explicit AtomicFile(std::filesystem::path destination);
    ~AtomicFile() override;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool write(std::span<const std::uint8_t> bytes) override;
    // The finished file gets this modification time (set through its descriptor, so no call
    // names a path).
    void setModificationTime(const timespec& time) { m_modified = time; }
    // Writes what is buffered and sets the time; the file stays unnamed until it is placed.
    bool finish();
    // finish(), then the file takes the destination's name, replacing what has it, and both
    // reach the disk.
    bool commit();
    void discard();
    // "cannot write DEST: reason", once something failed.
    const std::string& error() const { return m_error; }
    // Whether that failure was the sandbox refusing to let the folder be written.
    bool refused() const { return m_refused; }
    const std::filesystem::path& destination() const { return m_destination; }
    placement::ResultFile& file() { return m_file; }

  private:
    bool open();
    bool flush();
    bool failWith(int error);

    placement::UniqueFd m_ownFolder;
    int m_folderFd = -1;
    std::filesystem::path m_destination;
    placement::ResultFile m_file;
    bool m_finished = false;
    std::optional<timespec> m_modified;
    std::vector<std::uint8_t> m_buffer;
    std::string m_error;
    bool m_refused = false;
};

}  // namespace pelomar::converter
