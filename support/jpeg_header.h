// The size of a JPEG's picture as its header states it, read without decoding anything.
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <optional>

namespace pelomar {

// Width times height from the file's frame header; empty when the file cannot be read or holds
// no frame header before its first scan.
std::optional<qint64> jpegPixelCount(const QByteArray& path);

}  // namespace pelomar
