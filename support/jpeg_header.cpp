#include "support/jpeg_header.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pelomar {

namespace {

class ReadOnlyFile {
  public:
    explicit ReadOnlyFile(const QByteArray& path)
        // Non-blocking so that a pipe in a file's place is refused instead of waited for.
        : m_fd(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)) {}
    ~ReadOnlyFile() {
        if (m_fd >= 0) ::close(m_fd);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool isRegular() const {
        struct stat info {};
        return m_fd >= 0 && ::fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode);
    }
    // Exactly size bytes at offset, or false.
    bool readAt(off_t offset, unsigned char* into, std::size_t size) const {
        for (std::size_t got = 0; got < size;) {
            const ssize_t n = ::pread(m_fd, into + got, size - got, offset + off_t(got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            got += std::size_t(n);
        }
        return true;
    }

  private:
    int m_fd;
};

// Frame headers: SOF0 to SOF15 but for DHT (C4), JPG (C8) and DAC (CC).
bool isFrameHeader(unsigned char marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Markers that stand alone, without a length: TEM, RST0 to RST7, SOI and EOI.
bool standsAlone(unsigned char marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9);
}

}  // namespace

std::optional<qint64> jpegPixelCount(const QByteArray& path) {
    const ReadOnlyFile file(path);
    if (!file.isRegular()) return std::nullopt;
    unsigned char start[2];
    if (!file.readAt(0, start, 2) || start[0] != 0xFF || start[1] != 0xD8) return std::nullopt;

    off_t at = 2;
    for (;;) {
        unsigned char marker[2];
        if (!file.readAt(at, marker, 2) || marker[0] != 0xFF) return std::nullopt;
        // Any number of 0xFF may pad the space before a marker.
        if (marker[1] == 0xFF) {
            ++at;
            continue;
        }
        at += 2;
        if (standsAlone(marker[1])) continue;
        // The frame header comes before the first scan (SOS) or not at all.
        if (marker[1] == 0xDA) return std::nullopt;
        unsigned char segment[7];
        if (!file.readAt(at, segment, isFrameHeader(marker[1]) ? 7 : 2)) return std::nullopt;
        const int length = segment[0] << 8 | segment[1];
        if (length < 2) return std::nullopt;
        if (isFrameHeader(marker[1])) {
            const qint64 height = segment[3] << 8 | segment[4];
            const qint64 width = segment[5] << 8 | segment[6];
            // A height of 0 is stated later in the data (DNL): not known from the header.
            if (width == 0 || height == 0) return std::nullopt;
            return width * height;
        }
        at += length;
    }
}

}  // namespace pelomar
