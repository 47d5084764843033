// The program's only window.
#pragma once

#include <QByteArrayList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "batch/conversion_run.h"
#include "filelist/entry_reorder.h"
#include "filelist/file_entry.h"
#include "support/file_worker.h"
#include "support/message_boxes.h"
#include "support/pointer_shape.h"

class QPushButton;
class QTreeWidgetItem;
class QDragMoveEvent;
class QDropEvent;

namespace pelomar {

class DesktopAnnouncer;
class FileListView;
class ListFiller;
class FolderOpener;
class FolderPicker;
class OpenFileDialog;
class OutputOptionsPanel;
class ProgressBar;
class RunProgressDisplay;
class SettingsStore;
class SkinFramework;
class StepRunner;
class WindowPointer;
class WindowRunHost;

// Everything outside the window that its commands touch, handed in so tests can stand in.
struct MainWindowServices {
    MessageBoxes* messageBoxes = nullptr;
    FolderPicker* folderPicker = nullptr;
    OpenFileDialog* openFileDialog = nullptr;
    FolderOpener* folderOpener = nullptr;
    SettingsStore* settings = nullptr;
    // Folder of the executable: the cursors, the skin and the samples live there.
    QString programFolder;
    // The user's desktop folder, or empty when it cannot be found.
    std::function<QString()> desktopFolder;
    // Where a conversion run takes its converter from and how it starts it; null for the
    // converter built into the program and real processes.
    ConverterSource* converter = nullptr;
    ProcessStarter* processStarter = nullptr;
    // The pointer's place on the screen.
    std::function<QPoint()> cursorScreenPosition;
    // Tells the desktop of a run's progress and end (taskbar entry, notification); null for
    // nothing.
    DesktopAnnouncer* desktop = nullptr;
    // Milliseconds on a monotonic clock, by which the title's time left is reckoned; empty for
    // the system's steady clock.
    std::function<qint64()> runClock;
    // Called on the file worker's thread before a folder scan opens each folder; empty in the
    // program. Tests hold a folder there to stand in for a file system that stopped answering.
    std::function<void(const QByteArray&)> beforeFolderRead;
};

// The real desktop folder: the platform's desktop, or the home folder when there is none.
QString standardDesktopFolder();

class MainWindow : public QWidget {
    Q_OBJECT
  public:
    explicit MainWindow(const MainWindowServices& services, QWidget* parent = nullptr);
    ~MainWindow() override;

    void load();
    QString applicationTitle() const { return m_applicationTitle; }

    PointerShape mousePointer() const;
    void setMousePointer(PointerShape shape);
    bool hasCustomPointerImage() const;

    // Commands, as the buttons and the list run them.
    void addImageFiles();
    void startConversion();
    bool isConverting() const;
    void addFolder();
    void clearList();
    void loadSamples();
    void removeDoubleClickedEntry();
    void fileListKeyPressed(int keyCode);
    void fileListItemClicked();
    void fileListMousePressed();
    void fileListMouseMoved(const QPoint& positionInList);
    void fileListMouseReleased();
    void fileListDragOver(QDragMoveEvent* event);
    void fileListDropped(QDropEvent* event);
    const EntryReorder& reorder() const { return *m_reorder; }
    // Whether a folder scan, a drop or the samples are still being added to the list.
    bool isFillingList() const;

    // Files and folders named at start ("Open With"): each one as if it were dropped on the list.
    // The paths are the file system's own bytes.
    void addCommandLinePaths(const QByteArrayList& paths);

    // The pointer-move handlers: over a push button, and over the other areas.
    void pointerOverButton();
    void pointerOverSurface();

    // Whether a skin dresses the window.
    bool isSkinned() const;

  signals:
    // The window is closing: long commands stop where they are.
    void closing();

  protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void createControls();
    void createListControls();
    void setKeyboardOrder();
    void connectControls();
    void bringBack();
    void addKeyboardAccess();
    void applySkin();
    void setApplicationTitle();
    void loadHandCursor();
    void checkSampleList(StepRunner& steps, int stepNumber);
    void unload();
    // While the list is being filled, the commands that would change it are refused.
    void listFillingChanged(bool filling);

    MainWindowServices m_services;
    FileListView* m_fileList = nullptr;
    ProgressBar* m_progressBar = nullptr;
    QPushButton* m_addFilesButton = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_addFolderButton = nullptr;
    QPushButton* m_clearListButton = nullptr;
    QPushButton* m_loadSamplesButton = nullptr;
    OutputOptionsPanel* m_outputOptions = nullptr;
    SkinFramework* m_skin = nullptr;
    // The user's boxes, with the application title where a caller gives none.
    TitledMessageBoxes m_boxes;
    // Made after the worker and gone after it, since the worker's answers come to it.
    std::unique_ptr<RunProgressDisplay> m_runDisplay;
    std::unique_ptr<ConverterSource> m_builtInConverter;
    std::unique_ptr<WindowRunHost> m_runHost;
    std::unique_ptr<ConversionRun> m_run;
    std::unique_ptr<EntryReorder> m_reorder;
    // Where the folder scan and the drops do their file-system calls, off the window's thread.
    FileWorker m_fileWorker;
    // Made after the worker and gone before it.
    std::unique_ptr<ListFiller> m_listFiller;
    QString m_applicationTitle;
    WindowPointer* m_pointer = nullptr;
    QString m_lastFolder;
};

}  // namespace pelomar
