#pragma once

#include <QIcon>

// The application icon for the window and the task bar: the scalable drawing where Qt has its
// SVG support, which stays sharp at any screen scale, otherwise the bitmaps. Needs a
// QGuiApplication.
QIcon pelomarApplicationIcon();

// The bitmaps alone, in every size the program carries (32, 48, 128 and 256 pixels); a scaled
// screen gets the largest one shrunk.
QIcon pelomarBitmapIcon();
