#pragma once

// The program's pictures, drawn with shapes only (no text: the build machine may have no
// fonts). Every drawing is deterministic, so a rebuild gives the same files.

#include <QImage>
#include <QPoint>

namespace pelomar::assets {

// A photo (mountain and sun) with an arrow into a document page.
QImage drawApplicationIcon(int size);

// The cursors are designed on a 32-pixel grid and drawn at any multiple of it, so a screen at
// twice the scale gets a sharp 64-pixel picture rather than an enlarged one.
constexpr int kCursorDesignSize = 32;

// A pointing hand; the hotspot is the tip of the index finger.
QImage drawHandCursor(int size = kCursorDesignSize);
QPoint handCursorHotspot(int size = kCursorDesignSize);

// A list row between an up and a down arrow: "this entry moves".
QImage drawDragCursor(int size = kCursorDesignSize);

QImage drawSunsetLandscape(int width, int height);
QImage drawFlowerGarden(int width, int height);
QImage drawGrayscalePattern(int width, int height);
QImage drawProgressiveGradient(int width, int height);
// Drawn upright (a lighthouse, sky on top); the caller stores it turned for EXIF.
QImage drawLighthousePortrait(int width, int height);
QImage drawCityNight(int width, int height);

}  // namespace pelomar::assets
