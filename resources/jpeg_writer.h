#pragma once

// Encodes the sample pictures with libjpeg-turbo, with the handful of encoder settings
// that make the samples differ from each other in ways a JPEG reader has to handle.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace pelomar::assets {

enum class JpegColour {
    Gray,    // one component
    Ycc420,  // chroma halved both ways, the common camera layout
    Ycc444,  // full-resolution chroma
};

struct JpegSettings {
    JpegColour colour = JpegColour::Ycc420;
    int quality = 85;
    bool progressive = false;
    int restartRows = 0;      // 0: no restart markers
    int exifOrientation = 0;  // 0: no EXIF segment; 1..8: EXIF orientation tag value
};

// Returns the encoded file, or an empty array with *error set.
QByteArray encodeJpeg(const QImage& image, const JpegSettings& settings, QString* error);

// The EXIF APP1 payload (from "Exif\0\0" on) holding only an orientation tag.
QByteArray exifOrientationSegment(int orientation);

}  // namespace pelomar::assets
