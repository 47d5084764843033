#pragma once

#include <QCursor>
#include <QString>
#include <optional>

// Loads a Windows cursor (.cur) or icon (.ico) file as a pointer. Qt reads the picture but
// drops a cursor's hotspot and would put the click point in the middle of the image; this
// keeps the hotspot the file names (the middle for an .ico, which has none).
// A file may hold the pointer at several sizes: the first picture is its size on an unscaled
// screen, and on a screen with more pixels per point (devicePixelRatio) the picture made for
// that scale is taken, so the pointer keeps its size and stays sharp.
// Answers nothing when the file cannot be read as a picture. Needs a QGuiApplication.
std::optional<QCursor> loadCursorFile(const QString& path);
std::optional<QCursor> loadCursorFile(const QString& path, qreal devicePixelRatio);
