// The window as a conversion run sees it: the list it converts, the options it takes at its
// start, the pointer, the bar and the boxes it shows, and where it tells of its progress.
#pragma once

#include "batch/run_host.h"
#include "support/progress_bar_control.h"

class QPushButton;
class QWidget;

namespace pelomar {

class FileListView;
class FolderOpener;
class OutputOptionsPanel;
class ProgressBar;
class RunProgressDisplay;
class WindowPointer;

struct WindowRunParts {
    QWidget* window = nullptr;
    FileListView* fileList = nullptr;
    OutputOptionsPanel* outputOptions = nullptr;
    WindowPointer* pointer = nullptr;
    ProgressBar* progressBar = nullptr;
    // Its caption says what a click does: start a run, or stop the busy one.
    QPushButton* startButton = nullptr;
    MessageBoxes* messageBoxes = nullptr;
    RunProgressDisplay* display = nullptr;
    // Null: the final message offers no folder to open.
    FolderOpener* folderOpener = nullptr;
};

class WindowRunHost : public RunHost {
  public:
    explicit WindowRunHost(const WindowRunParts& parts) : m_parts(parts), m_bar(m_parts) {}

    std::vector<EntryId> listedEntries() const override;
    std::optional<FileEntry> listedEntry(EntryId id) const override;
    OutputOptions outputOptions() const override;
    void setBusyPointer(bool busy) override;
    ProgressBarControl& progressBar() override { return m_bar; }
    MessageBoxes& messageBoxes() override { return *m_parts.messageBoxes; }
    void runBusyChanged(bool busy) override;
    void runEnded(bool stopped, int converted, int failed) override;
    void openFolder(const QString& folder) override;
    void entryEnded(EntryId id) override;

  private:
    // The progress bar as the run sees it: every value also goes to the title and the desktop.
    class WatchedProgressBar : public ProgressBarControl {
      public:
        explicit WatchedProgressBar(const WindowRunParts& parts) : m_parts(parts) {}
        void setText(const QString& text) override;
        void setValue(double value) override;

      private:
        const WindowRunParts& m_parts;
    };

    WindowRunParts m_parts;
    WatchedProgressBar m_bar;
};

}  // namespace pelomar
