#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "converter/png_writer.h"

namespace pelomar::converter {

// Writes a file under a temporary name in the destination's folder and renames it over the
// destination only when commit() is called, so a failure or a kill leaves the destination as
// it was. The temporary file is created on the first write.
class AtomicFile : public ByteSink {
  public:
    explicit AtomicFile(std::filesystem::path destination);
    ~AtomicFile() override;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool write(std::span<const std::uint8_t> bytes) override;
    bool commit();
    void discard();
    // "cannot write DEST: reason", once something failed.
    const std::string& error() const { return m_error; }
    // Whether that failure was the sandbox refusing to let the folder be written.
    bool refused() const { return m_refused; }

  private:
    bool open();
    bool flush();
    bool failWith(int error);

    std::filesystem::path m_destination;
    std::string m_temporary;
    int m_fd = -1;
    bool m_registered = false;
    std::vector<std::uint8_t> m_buffer;
    std::string m_error;
    bool m_refused = false;
};

// Deletes the temporary files of every AtomicFile still open. Safe to call from a signal
// handler, so that an interrupted run leaves nothing behind.
void removePendingTemporaryFiles() noexcept;

}  // namespace pelomar::converter
