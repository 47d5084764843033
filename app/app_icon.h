#pragma once

#include <QIcon>

// The application icon in every size the program carries (32, 48, 128 and 256 pixels),
// for the window and the task bar. Needs a QGuiApplication.
QIcon pelomarApplicationIcon();
