/*
 * The program's window builds its controls, wires them up, and owns the helpers that do the work.
 * These are a ConversionRun driven through WindowRunHost, a ListFiller that adds paths on
 * m_fileWorker's thread, an EntryReorder for moving entries by drag, and the OutputOptionsPanel.
 * The constructor fills in defaults for any empty entry in MainWindowServices. load() must be
 * called after construction: it runs the numbered start-up steps through a StepRunner that reports
 * failures. Commands that change the list are refused while it is filling, and closing stops the
 * filler and the run before closing is emitted.
 */
#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <chrono>

#include "app/app_icon.h"
#include "app/application_title.h"
#include "app/desktop_announcer.h"
#include "app/output_options_panel.h"
#include "app/run_progress_display.h"
#include "app/skin_framework.h"
#include "app/window_layout.h"
#include "app/window_pointer.h"
#include "app/window_run_host.h"
#include "batch/converter_resource.h"
#include "filelist/add_files_command.h"
#include "filelist/add_folder_command.h"
#include "filelist/entry_preview.h"
#include "filelist/file_drop.h"
#include "filelist/file_list_view.h"
#include "filelist/list_filler.h"
#include "filelist/sample_command.h"
#include "filelist/sample_files.h"
#include "support/dialogs.h"
#include "support/error_report.h"
#include "support/file_queries.h"
#include "support/folder_picker.h"
#include "support/path_rules.h"
#include "support/progress_bar.h"
#include "support/setting_keys.h"
#include "support/settings_store.h"

namespace pelomar {

QString standardDesktopFolder() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The platform path can be empty or name a folder that does not exist; both cases fall back to
    // home.
    if (!desktop.isEmpty() && QDir(desktop).exists()) {
        return QDir::toNativeSeparators(desktop);
    }
    return QDir::toNativeSeparators(QDir::homePath());
}

MainWindow::MainWindow(const MainWindowServices& services, QWidget* parent)
    : QWidget(parent),
      m_services(services),
      m_boxes(*services.messageBoxes, [this] { return m_applicationTitle; }) {
    // Commands dereference these pointers without checking, so both must be set.
    Q_ASSERT(services.messageBoxes && services.settings);
    if (!m_services.desktopFolder) {
        m_services.desktopFolder = standardDesktopFolder;
    }
    if (!m_services.runClock) {
        // Milliseconds since the steady clock's epoch; only differences between two readings mean
        // anything.
        m_services.runClock = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
    }
    // Created before m_runHost, which is handed a pointer to it.
    m_runDisplay = std::make_unique<RunProgressDisplay>(*this, m_services.desktop,
                                                        m_services.runClock, m_fileWorker);
    if (m_services.desktop) {
        connect(m_services.desktop, &DesktopAnnouncer::windowWanted, this, [this] { bringBack(); });
    }
    if (!m_services.cursorScreenPosition) {
        m_services.cursorScreenPosition = [] { return QCursor::pos(); };
    }
    createControls();

    RunEnvironment environment;
    // With no converter supplied, the window owns a built-in one. m_builtInConverter is declared
    // before m_run, so it is destroyed after the run that uses it.
    if (!m_services.converter) {
        m_builtInConverter = std::make_unique<ResourceConverterSource>();
    }
    environment.converter = m_services.converter ? m_services.converter : m_builtInConverter.get();
    environment.starter = m_services.processStarter;
    // The setting is read only when the lambda is called, not at construction. The fallback is the
    // thread count clamped to 1..kMaxJobs; for example, an idealThreadCount of 0 becomes 1.
    environment.jobs = [this] {
        return jobsFromSetting(m_services.settings->readIfPresent(kJobsSetting),
                               std::clamp(QThread::idealThreadCount(), 1, kMaxJobs));
    };
    // Needs the controls from createControls, which must have run already; otherwise it would
    // receive null widgets.
    m_runHost = std::make_unique<WindowRunHost>(
        WindowRunParts{this, m_fileList, m_outputOptions, m_pointer, m_progressBar, m_startButton,
                       &m_boxes, m_runDisplay.get(), m_services.folderOpener});
    m_run = std::make_unique<ConversionRun>(*m_runHost, environment);
    m_listFiller = std::make_unique<ListFiller>(*m_fileList, m_fileWorker);
    m_listFiller->setBeforeFolderRead(m_services.beforeFolderRead);
    // Switching the busy pointer and the list buttons follows the filler's busy state.
    m_listFiller->setBusyChanged([this](bool filling) { listFillingChanged(filling); });
    // The predicate lets the reorder ask whether a run is busy each time, instead of taking a
    // snapshot now.
    m_reorder = std::make_unique<EntryReorder>(
        *m_fileList, m_services.programFolder + nativeSeparator() + "drag.ico",
        m_services.cursorScreenPosition, [this] { return isConverting(); });
}

MainWindow::~MainWindow() {
    // The filler is released before the body ends so it is gone before the worker it uses.
    m_listFiller.reset();
    // SkinFramework is created without a parent, so no Qt child cleanup deletes it.
    delete m_skin;
}

void MainWindow::createControls() {
    // A placeholder title; step 102 in load() replaces it with the product title.
    setWindowTitle(QStringLiteral("Form1"));
    setFont(arial(9));
    // The sizes are given in twips and converted by px. The size is fixed because every control is
    // placed at absolute twip positions.
    setFixedSize(px(8040), px(6720));
    // Without tracking, mouseMoveEvent would fire only while a button is held, and the surface
    // pointer would not update.
    setMouseTracking(true);
    // Created before connectControls, which hands it the areas to watch.
    m_pointer = new WindowPointer(*this);

    createListControls();
    // Must exist before setKeyboardOrder, which continues the tab chain into the panel.
    m_outputOptions = new OutputOptionsPanel(
        {m_services.settings, m_services.folderPicker, &m_boxes, m_services.desktopFolder}, this);
    m_skin = new SkinFramework;
    setKeyboardOrder();
    connectControls();
    m_fileList->setItemDelegate(new EntryPreviewDelegate(m_fileList));
    addKeyboardAccess();
}

void MainWindow::createListControls() {
    m_fileList = new FileListView(this);
    m_fileList->setGeometry(twipRect(120, 120, 7800, 2535));
    m_fileList->setToolTip(QCoreApplication::translate(
        "MainWindow",
        "Drag and drop files here. Double-click item to remove it. Move | line to right and out "
        "of window to reveal full names."));

    m_progressBar = new ProgressBar(this);
    m_progressBar->setGeometry(twipRect(120, 6190, 7800, 405));

    m_addFilesButton =
        makeButton(this, QCoreApplication::translate("MainWindow", "Add Image File(s)"),
                   twipRect(120, 2750, 3840, 405));
    m_addFolderButton =
        makeButton(this, QCoreApplication::translate("MainWindow", "Add All File(s) In Folder"),
                   twipRect(4080, 2750, 3840, 405));
    m_startButton =
        makeButton(this, QCoreApplication::translate("MainWindow", "Start Converting To PNG"),
                   twipRect(120, 5670, 7800, 405));
    m_clearListButton = makeButton(this, QCoreApplication::translate("MainWindow", "Clear List"),
                                   twipRect(120, 3260, 3840, 405));
    m_loadSamplesButton =
        makeButton(this, QCoreApplication::translate("MainWindow", "Load Sample/Example Files"),
                   twipRect(4080, 3260, 3840, 405));

    // Each control gets a fixed object name so it can be found by name.
    const std::pair<QWidget*, const char*> names[] = {{m_fileList, "fileList"},
                                                      {m_progressBar, "progressBar"},
                                                      {m_addFilesButton, "addFilesButton"},
                                                      {m_addFolderButton, "addFolderButton"},
                                                      {m_startButton, "startButton"},
                                                      {m_clearListButton, "clearListButton"},
                                                      {m_loadSamplesButton, "loadSamplesButton"}};
    for (const auto& [control, name] : names) control->setObjectName(QLatin1String(name));
}

void MainWindow::setKeyboardOrder() {
    // Keyboard order as designed.
    QWidget* tabOrder[] = {m_fileList,    m_progressBar,     m_addFilesButton,   m_addFolderButton,
                           m_startButton, m_clearListButton, m_loadSamplesButton};
    // Chains each control to the next: seven controls give six setTabOrder calls, from the list
    // through to the samples button.
    for (size_t i = 1; i < std::size(tabOrder); ++i) {
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    }
    m_outputOptions->continueKeyboardOrder(m_loadSamplesButton);
}

void MainWindow::connectControls() {
    connect(m_addFilesButton, &QPushButton::clicked, this, &MainWindow::addImageFiles);
    connect(m_startButton, &QPushButton::clicked, this, &MainWindow::startConversion);
    connect(m_addFolderButton, &QPushButton::clicked, this, &MainWindow::addFolder);
    connect(m_clearListButton, &QPushButton::clicked, this, &MainWindow::clearList);
    connect(m_loadSamplesButton, &QPushButton::clicked, this, &MainWindow::loadSamples);

    connect(m_fileList, &FileListView::keyDown, this, &MainWindow::fileListKeyPressed);
    connect(m_fileList, &FileListView::doubleClicked, this, &MainWindow::removeDoubleClickedEntry);
    connect(m_fileList, &FileListView::mouseDown, this, [this](QTreeWidgetItem* itemUnderMouse) {
        // The clicked entry must be the moving one before the first move with the button held.
        if (itemUnderMouse) fileListItemClicked();
        fileListMousePressed();
    });
    connect(m_fileList, &FileListView::mouseMoved, this,
            [this](const QPoint& position, Qt::MouseButtons) { fileListMouseMoved(position); });
    connect(m_fileList, &FileListView::mouseUp, this, &MainWindow::fileListMouseReleased);
    connect(m_fileList, &FileListView::dragOver, this, &MainWindow::fileListDragOver);
    connect(m_fileList, &FileListView::dropped, this, &MainWindow::fileListDropped);

    // The panel's areas and the five buttons get the button pointer; the window itself is handled
    // through mouseMoveEvent.
    QList<QWidget*> areas = m_outputOptions->areas();
    areas << m_addFilesButton << m_startButton << m_addFolderButton << m_clearListButton
          << m_loadSamplesButton;
    m_pointer->watch(areas);
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
    // The window's own surface: the margins and the gaps between the controls.
    pointerOverSurface();
    QWidget::mouseMoveEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Start-up

void MainWindow::load() {
    // Each step carries a number, and the StepRunner reports a failure with that number under this
    // source name.
    StepRunner steps(m_boxes, reportSource("Form1.Form_Load"));

    steps.step(100, [this] { applySkin(); });
    steps.step(102, [this] {
        setWindowTitle(QString::fromLatin1(kProductTitle));
        setWindowIcon(pelomarApplicationIcon());
        setApplicationTitle();
    });

    // Without its file the hand is simply not shown; a file that is there but unreadable is
    // reported.
    const QString handCursorFile = m_services.programFolder + nativeSeparator() + "HAND-M.CUR";
    // The same path is built again inside loadHandCursor.
    if (pathExists(handCursorFile)) {
        steps.step(106, [this] { loadHandCursor(); });
    }

    // Called twice with different step numbers; each call reads the setting anew and records the
    // samples only if it is still empty.
    checkSampleList(steps, 108);
    checkSampleList(steps, 126);

    // One column, 7000 twips wide, headed by the translated label.
    m_fileList->setColumnCount(1);
    m_fileList->setHeaderLabels({QCoreApplication::translate("MainWindow", "JPG File(s)")});
    m_fileList->setColumnWidth(0, px(7000));

    // Runs last, so the output options are restored after the window's own steps.
    m_outputOptions->restore(steps);
}

void MainWindow::applySkin() {
    const QString skinFile =
        m_services.programFolder + nativeSeparator() + "x" + nativeSeparator() + "o.cjs";
    // Without the skin file, the palette and background are left untouched.
    if (!QFileInfo(skinFile).isFile()) {
        return;
    }
    // The window and the plain containers take the colour of a button face under a skin.
    const QColor buttonFace = palette().color(QPalette::Button);
    // Window set to the button face colour; the panel gets the same colour through fillBackground.
    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, buttonFace);
    setPalette(windowPalette);
    setAutoFillBackground(true);
    m_outputOptions->fillBackground(buttonFace);
    QString error;
    failIf(!m_skin->loadSkin(skinFile, &error), error);
    m_skin->applyToWindow(this);
}

bool MainWindow::isSkinned() const {
    return m_skin->isLoaded();
}

void MainWindow::setApplicationTitle() {
    // With "Pelomar" there is no space, so applicationTitleFor breaks at once and returns the
    // whole word.
    m_applicationTitle = applicationTitleFor(QString::fromLatin1(kProductTitle));
}

void MainWindow::loadHandCursor() {
    const QString file = m_services.programFolder + nativeSeparator() + "HAND-M.CUR";
    failIf(!m_pointer->loadHand(file), QStringLiteral("%1 is not a cursor file").arg(file));
}

void MainWindow::checkSampleList(StepRunner& steps, int stepNumber) {
    // A failure of the read or of the recording is reported with this step's number, and a
    // failed read still lets the recording run.
    if (steps.test(stepNumber, [this] {
            return m_services.settings->read(kSampleListSetting, QString()).isEmpty();
        })) {
        steps.step(stepNumber, [this] {
            QString error;
            failIf(!recordSampleFiles(*m_services.settings, m_services.programFolder, &error),
                   error);
        });
    }
}

// ---------------------------------------------------------------------------------------------
// Shutdown

void MainWindow::closeEvent(QCloseEvent* event) {
    // Close is always accepted; unload only asks the long work to stop and does not wait for it.
    unload();
    event->accept();
}

void MainWindow::unload() {
    // A scan stops where it is; a folder read stuck on a share is left to return on its own.
    m_listFiller->stop();
    // A run ends its converter and removes its private folder before the program goes.
    m_run->requestStop();
    // Emitted after the stop requests, so listeners see a filler and run that are already asked to
    // end.
    emit closing();
}

// ---------------------------------------------------------------------------------------------
// Pointer feedback

PointerShape MainWindow::mousePointer() const {
    return m_pointer->shape();
}

bool MainWindow::hasCustomPointerImage() const {
    return m_pointer->hasHandImage();
}

void MainWindow::setMousePointer(PointerShape shape) {
    m_pointer->setShape(shape);
}

void MainWindow::pointerOverButton() {
    m_pointer->overButton();
}

void MainWindow::pointerOverSurface() {
    m_pointer->overSurface();
}

// ---------------------------------------------------------------------------------------------
// The list's own commands

void MainWindow::removeDoubleClickedEntry() {
    // Removal is ignored while the pointer shows busy or when there is nothing to remove.
    if (m_pointer->isBusy() || m_fileList->count() == 0) return;
    m_fileList->removeSelectedEntry();
}

void MainWindow::fileListKeyPressed(int keyCode) {
    // Only the Delete key removes; every other key is ignored.
    if (keyCode != Qt::Key_Delete) return;
    if (m_pointer->isBusy() || m_fileList->count() == 0) return;
    m_fileList->removeSelectedEntry();
}

void MainWindow::clearList() {
    // Clearing is refused while busy or filling, so a running scan never adds entries to a list
    // that has just been emptied.
    if (!m_pointer->isBusy() && !isFillingList()) m_fileList->clear();
}

void MainWindow::addImageFiles() {
    if (isFillingList()) return;
    addImageFilesCommand(*m_fileList, *m_services.openFileDialog, m_boxes);
}

// ---------------------------------------------------------------------------------------------
// Conversion run

// While a run is busy the start button stops it.
void MainWindow::startConversion() {
    // The same button starts and stops; a stop is allowed even while filling.
    if (m_run->isConverting()) {
        m_run->stop();
        return;
    }
    // A run of a list still being filled would leave out what the scan has yet to find.
    if (isFillingList()) return;
    m_run->start();
}

bool MainWindow::isConverting() const {
    return m_run->isConverting();
}

void MainWindow::bringBack() {
    // Clears only the minimized bit, so a maximized or full-screen state is kept.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

// ---------------------------------------------------------------------------------------------
// Moving entries by drag

void MainWindow::fileListItemClicked() {
    m_reorder->pickEntry();
}

void MainWindow::fileListMousePressed() {
    m_reorder->beginDrag();
}

void MainWindow::fileListMouseMoved(const QPoint& positionInList) {
    pointerOverSurface();
    m_reorder->moveDraggedEntry(positionInList);
}

void MainWindow::fileListMouseReleased() {
    m_reorder->endDrag();
}

// ---------------------------------------------------------------------------------------------
// Adding folders, samples and dropped files

bool MainWindow::isFillingList() const {
    return m_listFiller->isBusy();
}

void MainWindow::listFillingChanged(bool filling) {
    // The start button is left enabled so a running conversion can still be stopped;
    // startConversion refuses a new start itself.
    setMousePointer(filling ? PointerShape::Busy : PointerShape::Default);
    for (QPushButton* button :
         {m_addFilesButton, m_addFolderButton, m_clearListButton, m_loadSamplesButton})
        button->setEnabled(!filling);
}

void MainWindow::addFolder() {
    if (isFillingList()) return;
    addAllFilesInFolderCommand(
        {*m_listFiller, *m_services.folderPicker, *m_services.settings, m_boxes, m_lastFolder});
}

void MainWindow::loadSamples() {
    if (isFillingList()) return;
    loadSampleFilesCommand(*m_listFiller, *m_services.settings, m_services.programFolder, m_boxes,
                           *m_services.folderOpener);
}

void MainWindow::fileListDragOver(QDragMoveEvent* event) {
    // IgnoreAction means none of the offered actions is acceptable, and the drag is refused.
    const Qt::DropAction action = readOnlyDropAction(event->possibleActions());
    if (action == Qt::IgnoreAction || isFillingList() ||
        droppedLocalPaths(event->mimeData()).isEmpty()) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void MainWindow::fileListDropped(QDropEvent* event) {
    const Qt::DropAction action = readOnlyDropAction(event->possibleActions());
    const QByteArrayList paths = droppedLocalPaths(event->mimeData());
    // Checked again at drop time, because filling may have started after the last drag-over.
    if (action == Qt::IgnoreAction || paths.isEmpty() || isFillingList()) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
    // The dropped paths go to the filler as raw bytes, and it reads them off the window's thread.
    m_listFiller->addPaths(paths);
}

void MainWindow::addCommandLinePaths(const QByteArrayList& paths) {
    // Unlike drops, this does not check whether filling is already under way; it relies on being
    // called once at start.
    m_listFiller->addPaths(paths);
}

// ---------------------------------------------------------------------------------------------
// Keyboard and screen readers

void MainWindow::addKeyboardAccess() {
    // A shortcut presses its button, so it does exactly what a click would at that moment.
    const struct {
        QKeySequence keys;
        QPushButton* button;
    } shortcuts[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_O), m_addFilesButton},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), m_addFolderButton},
        {QKeySequence(Qt::CTRL | Qt::Key_Return), m_startButton},
        {QKeySequence(Qt::CTRL | Qt::Key_Enter), m_startButton},
    };
    for (const auto& shortcut : shortcuts) {
        // click() does nothing on a disabled button, so a shortcut is refused exactly when its
        // button is.
        auto* action = new QShortcut(shortcut.keys, this);
        connect(action, &QShortcut::activated, shortcut.button, &QPushButton::click);
    }
    // Esc stops a busy run, as the start button does then; with no run, stop() does nothing.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { m_run->stop(); });

    // Accessible names give screen readers plain labels in place of the captions.
    m_fileList->setAccessibleName(
        QCoreApplication::translate("MainWindow", "JPG files to convert"));
    m_progressBar->setAccessibleName(
        QCoreApplication::translate("MainWindow", "Conversion progress"));
    m_addFilesButton->setAccessibleName(
        QCoreApplication::translate("MainWindow", "Add image files"));
    m_addFilesButton->setAccessibleDescription(QStringLiteral("Ctrl+O"));
    m_addFolderButton->setAccessibleName(
        QCoreApplication::translate("MainWindow", "Add all files in folder"));
    m_addFolderButton->setAccessibleDescription(QStringLiteral("Ctrl+Shift+O"));
    // The start button's caption changes while a run is busy; its name is its caption, so a
    // screen reader always reads what the button will do.
    m_startButton->setAccessibleDescription(QStringLiteral("Ctrl+Return"));
    m_clearListButton->setAccessibleName(QCoreApplication::translate("MainWindow", "Clear list"));
    m_loadSamplesButton->setAccessibleName(
        QCoreApplication::translate("MainWindow", "Load sample files"));
}

}  // namespace pelomar
