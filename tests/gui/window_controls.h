// The window's controls, found by the object names they carry.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include "filelist/file_list_view.h"
#include "support/progress_bar.h"

namespace pelomar::testing {

// The control of this type and name inside window; a test that asks for one that is not there
// stops at once instead of following a null pointer.
template <typename Control>
Control* controlOf(const QWidget& window, const char* name) {
    auto* control = window.findChild<Control*>(QLatin1String(name));
    if (!control) qFatal("The window has no control named %s", name);
    return control;
}

#define PELOMAR_WINDOW_CONTROL(Type, name)         \
    inline Type* name##Of(const QWidget& window) { \
        return controlOf<Type>(window, #name);     \
    }

PELOMAR_WINDOW_CONTROL(FileListView, fileList)
PELOMAR_WINDOW_CONTROL(ProgressBar, progressBar)
PELOMAR_WINDOW_CONTROL(QPushButton, addFilesButton)
PELOMAR_WINDOW_CONTROL(QPushButton, addFolderButton)
PELOMAR_WINDOW_CONTROL(QPushButton, startButton)
PELOMAR_WINDOW_CONTROL(QPushButton, clearListButton)
PELOMAR_WINDOW_CONTROL(QPushButton, loadSamplesButton)
PELOMAR_WINDOW_CONTROL(QGroupBox, saveOptionGroup)
PELOMAR_WINDOW_CONTROL(QRadioButton, saveToFolderOption)
PELOMAR_WINDOW_CONTROL(QRadioButton, saveBesideSourceOption)
PELOMAR_WINDOW_CONTROL(QFrame, outputFolderFrame)
PELOMAR_WINDOW_CONTROL(QLineEdit, outputFolderEdit)
PELOMAR_WINDOW_CONTROL(QPushButton, browseButton)
PELOMAR_WINDOW_CONTROL(QCheckBox, keepSubfoldersOption)
PELOMAR_WINDOW_CONTROL(QCheckBox, keepFileDatesOption)
PELOMAR_WINDOW_CONTROL(QLabel, existingLabel)
PELOMAR_WINDOW_CONTROL(QComboBox, existingChoice)

#undef PELOMAR_WINDOW_CONTROL

}  // namespace pelomar::testing
