#pragma once

// Writes Windows icon (.ico) and cursor (.cur) containers. Qt reads both formats but
// writes only single-image icons, and the application icon needs several sizes in one file.

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <vector>

namespace pelomar::assets {

enum class IcoEncoding {
    Bmp24,  // classic DIB: BGR pixels plus a 1-bit transparency mask
    Bmp32,  // DIB with an alpha channel, mask kept for old readers
    Png,    // PNG stream, the usual choice for large entries
};

struct IcoEntry {
    QImage image;  // at most 256 x 256
    IcoEncoding encoding = IcoEncoding::Png;
    QPoint hotspot;  // used only in a cursor file
};

enum class IcoKind { Icon = 1, Cursor = 2 };

// Returns the whole file, or an empty array when an entry is empty or larger than 256 pixels.
QByteArray buildIcoFile(IcoKind kind, const std::vector<IcoEntry>& entries);

}  // namespace pelomar::assets
