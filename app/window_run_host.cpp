/*
 * Answers the run's questions by forwarding them to the window's parts in WindowRunParts, none of
 * which it owns. The list is read from the file list view and the options from the options panel.
 * Progress, entry ends and busy changes go to the progress display. WatchedProgressBar sends each
 * bar value to both the bar and the display.
 */
#include "app/window_run_host.h"

#include <QCoreApplication>
#include <QPushButton>

#include "app/output_options_panel.h"
#include "app/run_progress_display.h"
#include "app/window_pointer.h"
#include "filelist/file_list_view.h"
#include "support/folder_opening.h"
#include "support/progress_bar.h"

namespace pelomar {

std::vector<EntryId> WindowRunHost::listedEntries() const {
    return m_parts.fileList->entryIds();
}

std::optional<FileEntry> WindowRunHost::listedEntry(EntryId id) const {
    return m_parts.fileList->entryById(id);
}

OutputOptions WindowRunHost::outputOptions() const {
    return m_parts.outputOptions->options();
}

void WindowRunHost::setBusyPointer(bool busy) {
    m_parts.pointer->setShape(busy ? PointerShape::Busy : PointerShape::Default);
}

void WindowRunHost::WatchedProgressBar::setText(const QString& text) {
    m_parts.progressBar->setText(text);
}

void WindowRunHost::WatchedProgressBar::setValue(double value) {
    m_parts.progressBar->setValue(value);
    m_parts.display->progressed(value);
}

void WindowRunHost::runEnded(bool stopped, int converted, int failed) {
    m_parts.display->runEnded(stopped, converted, failed);
}

void WindowRunHost::runBusyChanged(bool busy) {
    if (busy) {
        // Entries whose lookup comes back empty are left out of what the display is given.
        std::vector<std::pair<EntryId, QByteArray>> files;
        for (const EntryId id : m_parts.fileList->entryIds()) {
            if (const auto entry = m_parts.fileList->entryById(id))
                files.emplace_back(id, entry->path);
        }
        m_parts.display->runStarted(std::move(files));
    } else {
        m_parts.display->runFinished();
    }
    m_parts.startButton->setText(
        busy ? QCoreApplication::translate("MainWindow", "Stop Converting")
             : QCoreApplication::translate("MainWindow", "Start Converting To PNG"));
}

void WindowRunHost::entryEnded(EntryId id) {
    m_parts.display->entryEnded(id);
}

// Without a folder opener nothing happens; with one, the message boxes are dereferenced as well,
// so they must be set too.
void WindowRunHost::openFolder(const QString& folder) {
    if (m_parts.folderOpener)
        openFolderOrSay(*m_parts.folderOpener, *m_parts.messageBoxes, m_parts.window, folder);
}

}  // namespace pelomar
