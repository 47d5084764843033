#include "app/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "app/app_icon.h"
#include "app/application_title.h"
#include "app/desktop_announcer.h"
#include "app/skin_framework.h"
#include "batch/converter_resource.h"
#include "filelist/add_files_command.h"
#include "filelist/add_folder_command.h"
#include "filelist/entry_preview.h"
#include "filelist/file_drop.h"
#include "filelist/file_list_view.h"
#include "filelist/list_filler.h"
#include "filelist/sample_command.h"
#include "filelist/sample_files.h"
#include "support/cursor_file.h"
#include "support/dialogs.h"
#include "support/error_report.h"
#include "support/file_queries.h"
#include "support/folder_opening.h"
#include "support/folder_picker.h"
#include "support/jpeg_header.h"
#include "support/path_rules.h"
#include "support/progress_bar.h"
#include "support/setting_keys.h"
#include "support/settings_store.h"

namespace pelomar {

namespace {

// The window was laid out in twips, 15 to a pixel; a part pixel is dropped.
int px(int twips) {
    return twips / 15;
}

QRect twipRect(int left, int top, int width, int height) {
    return QRect(px(left), px(top), px(width), px(height));
}

// Qt wraps a tip only when it is rich text; a plain one is drawn as one line, which a long
// sentence in some languages stretches across the screen.
QString wrappingToolTip(const QString& text) {
    return QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped());
}

QFont arial(double points) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setBold(true);
    return font;
}

QPushButton* makeButton(QWidget* parent, const QString& caption, QRect geometry) {
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(geometry);
    button->setFont(arial(11.25));
    button->setMouseTracking(true);
    // A pointer move over a button is the button's alone: passed on, it would reach the frame
    // or the window behind it, whose handler would take back the hand just shown.
    button->setAttribute(Qt::WA_NoMousePropagation);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

QString standardDesktopFolder() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty() && QDir(desktop).exists()) {
        return QDir::toNativeSeparators(desktop);
    }
    return QDir::toNativeSeparators(QDir::homePath());
}

void MainWindow::TitledMessageBoxes::inform(const QString& title, const QString& text, Icon icon) {
    m_form.m_services.messageBoxes->inform(title.isEmpty() ? m_form.m_applicationTitle : title,
                                           text, icon);
}

bool MainWindow::TitledMessageBoxes::askYesNo(const QString& title, const QString& text) {
    return m_form.m_services.messageBoxes->askYesNo(
        title.isEmpty() ? m_form.m_applicationTitle : title, text);
}

bool MainWindow::TitledMessageBoxes::informOfferingFolder(const QString& title,
                                                          const QString& text) {
    return m_form.m_services.messageBoxes->informOfferingFolder(
        title.isEmpty() ? m_form.m_applicationTitle : title, text);
}

MainWindow::MainWindow(const MainWindowServices& services, QWidget* parent)
    : QWidget(parent), m_services(services), m_boxes(*this), m_runHost(*this), m_watchedBar(*this) {
    Q_ASSERT(services.messageBoxes && services.settings);
    if (!m_services.desktopFolder) {
        m_services.desktopFolder = standardDesktopFolder;
    }
    if (!m_services.runClock) {
        m_services.runClock = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
    }
    // Between two files the time left still falls, once a second.
    m_runTitleTimer = new QTimer(this);
    m_runTitleTimer->setInterval(1000);
    connect(m_runTitleTimer, &QTimer::timeout, this, [this] { showRunTitle(); });
    if (m_services.desktop) {
        connect(m_services.desktop, &DesktopAnnouncer::windowWanted, this, [this] { bringBack(); });
    }
    if (!m_services.cursorScreenPosition) {
        m_services.cursorScreenPosition = [] { return QCursor::pos(); };
    }
    createControls();

    RunEnvironment environment;
    if (!m_services.converter) {
        m_builtInConverter = std::make_unique<ResourceConverterSource>();
    }
    environment.converter = m_services.converter ? m_services.converter : m_builtInConverter.get();
    environment.starter = m_services.processStarter;
    environment.jobs = [this] {
        return jobsFromSetting(m_services.settings->readIfPresent(kJobsSetting),
                               std::clamp(QThread::idealThreadCount(), 1, kMaxJobs));
    };
    m_run = std::make_unique<ConversionRun>(m_runHost, environment);
    m_listFiller = std::make_unique<ListFiller>(*fileList, m_fileWorker);
    m_listFiller->setBeforeFolderRead(m_services.beforeFolderRead);
    m_listFiller->setBusyChanged([this](bool filling) { listFillingChanged(filling); });
    m_reorder = std::make_unique<EntryReorder>(
        *fileList, m_services.programFolder + nativeSeparator() + "drag.ico",
        m_services.cursorScreenPosition, [this] { return isConverting(); });
}

MainWindow::~MainWindow() {
    m_listFiller.reset();
    if (m_overrideCursorShown) {
        QGuiApplication::restoreOverrideCursor();
    }
    delete skin;
}

void MainWindow::createControls() {
    setWindowTitle(QStringLiteral("Form1"));
    setFont(arial(9));
    setFixedSize(px(8040), px(6720));
    setMouseTracking(true);

    createListControls();
    createOutputOptionControls();
    skin = new SkinFramework;
    setKeyboardOrder();
    connectControls();
    fileList->setItemDelegate(new EntryPreviewDelegate(fileList));
    addKeyboardAccess();
}

void MainWindow::createListControls() {
    fileList = new FileListView(this);
    fileList->setGeometry(twipRect(120, 120, 7800, 2535));
    fileList->setToolTip(QCoreApplication::translate(
        "MainWindow",
        "Drag and drop files here. Double-click item to remove it. Move | line to right and out "
        "of window to reveal full names."));

    progressBar = new ProgressBar(this);
    progressBar->setGeometry(twipRect(120, 6190, 7800, 405));

    addFilesButton =
        makeButton(this, QCoreApplication::translate("MainWindow", "Add Image File(s)"),
                   twipRect(120, 2750, 3840, 405));
    addFolderButton =
        makeButton(this, QCoreApplication::translate("MainWindow", "Add All File(s) In Folder"),
                   twipRect(4080, 2750, 3840, 405));
    startButton =
        makeButton(this, QCoreApplication::translate("MainWindow", "Start Converting To PNG"),
                   twipRect(120, 5670, 7800, 405));
    clearListButton = makeButton(this, QCoreApplication::translate("MainWindow", "Clear List"),
                                 twipRect(120, 3260, 3840, 405));
    loadSamplesButton =
        makeButton(this, QCoreApplication::translate("MainWindow", "Load Sample/Example Files"),
                   twipRect(4080, 3260, 3840, 405));
}

// The output options: where the PNG files go, and how.
void MainWindow::createOutputOptionControls() {
    saveOptionGroup = new QGroupBox(QCoreApplication::translate("MainWindow", "Save Option"), this);
    saveOptionGroup->setGeometry(twipRect(120, 3730, 7800, 1815));
    saveOptionGroup->setMouseTracking(true);

    saveBesideSourceOption = new QRadioButton(
        QCoreApplication::translate("MainWindow", "Save results in folder of original file"),
        saveOptionGroup);
    saveBesideSourceOption->setGeometry(twipRect(240, 1410, 3615, 255));
    saveToFolderOption = new QRadioButton(
        QCoreApplication::translate("MainWindow", "Save results to this folder:"), saveOptionGroup);
    saveToFolderOption->setGeometry(twipRect(240, 300, 3615, 255));
    saveToFolderOption->setChecked(true);

    outputFolderFrame = new QFrame(saveOptionGroup);
    outputFolderFrame->setGeometry(twipRect(480, 510, 6840, 810));
    outputFolderFrame->setFrameShape(QFrame::NoFrame);

    outputFolderEdit = new QLineEdit(outputFolderFrame);
    outputFolderEdit->setGeometry(twipRect(240, 300, 5670, 345));
    browseButton =
        makeButton(outputFolderFrame, QStringLiteral("..."), twipRect(6000, 300, 600, 345));

    // In the free space right of the two option rows, above the folder frame, whose visible
    // controls begin lower down.
    keepSubfoldersOption = new QCheckBox(
        QCoreApplication::translate("MainWindow", "Keep subfolders"), saveOptionGroup);
    keepSubfoldersOption->setObjectName(QStringLiteral("keepSubfoldersOption"));
    keepSubfoldersOption->setGeometry(twipRect(3960, 300, 3720, 255));
    keepSubfoldersOption->setToolTip(wrappingToolTip(QCoreApplication::translate(
        "MainWindow",
        "Files added with a folder keep that folder and its subfolders inside the "
        "chosen folder. Files added one by one go into the chosen folder itself.")));
    keepSubfoldersOption->setAccessibleName(
        QCoreApplication::translate("MainWindow", "Keep subfolders"));
    keepFileDatesOption = new QCheckBox(
        QCoreApplication::translate("MainWindow", "Keep file dates"), saveOptionGroup);
    keepFileDatesOption->setObjectName(QStringLiteral("keepFileDatesOption"));
    keepFileDatesOption->setGeometry(twipRect(3960, 1410, 3720, 255));
    keepFileDatesOption->setToolTip(wrappingToolTip(QCoreApplication::translate(
        "MainWindow", "Each PNG gets the date and time its original file was last changed.")));
    keepFileDatesOption->setAccessibleName(
        QCoreApplication::translate("MainWindow", "Keep file dates"));
    for (QCheckBox* option : {keepSubfoldersOption, keepFileDatesOption}) option->raise();

    // In the strip between the folder option's row and the folder box, which holds nothing of
    // the folder frame: it applies beside the sources as much as in the chosen folder.
    existingLabel = new QLabel(
        QCoreApplication::translate("MainWindow", "If a PNG is already there:"), saveOptionGroup);
    existingLabel->setObjectName(QStringLiteral("existingLabel"));
    existingLabel->setGeometry(twipRect(720, 555, 3180, 255));
    existingChoice = new QComboBox(saveOptionGroup);
    existingChoice->setObjectName(QStringLiteral("existingChoice"));
    existingChoice->setGeometry(twipRect(3960, 555, 2400, 255));
    existingChoice->addItem(QCoreApplication::translate("MainWindow", "Replace"),
                            static_cast<int>(ExistingPng::Replace));
    existingChoice->addItem(QCoreApplication::translate("MainWindow", "Skip"),
                            static_cast<int>(ExistingPng::Skip));
    existingChoice->addItem(QCoreApplication::translate("MainWindow", "Add a number"),
                            static_cast<int>(ExistingPng::Number));
    existingChoice->setAccessibleName(
        QCoreApplication::translate("MainWindow", "If a PNG is already there"));
    existingLabel->setBuddy(existingChoice);
    existingLabel->raise();
    existingChoice->raise();
}

void MainWindow::setKeyboardOrder() {
    // Keyboard order as designed.
    QWidget* tabOrder[] = {fileList,           progressBar,       addFilesButton,
                           addFolderButton,    startButton,       clearListButton,
                           loadSamplesButton,  saveOptionGroup,   saveBesideSourceOption,
                           saveToFolderOption, outputFolderFrame, outputFolderEdit,
                           browseButton};
    for (size_t i = 1; i < std::size(tabOrder); ++i) {
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    }
    setTabOrder(browseButton, keepSubfoldersOption);
    setTabOrder(keepSubfoldersOption, keepFileDatesOption);
    setTabOrder(keepFileDatesOption, existingChoice);
}

void MainWindow::connectControls() {
    connect(addFilesButton, &QPushButton::clicked, this, &MainWindow::addImageFiles);
    connect(startButton, &QPushButton::clicked, this, &MainWindow::startConversion);
    connect(addFolderButton, &QPushButton::clicked, this, &MainWindow::addFolder);
    connect(clearListButton, &QPushButton::clicked, this, &MainWindow::clearList);
    connect(loadSamplesButton, &QPushButton::clicked, this, &MainWindow::loadSamples);
    connect(browseButton, &QPushButton::clicked, this, &MainWindow::browseOutputFolder);

    // A radio button runs its handler on every click and whenever it becomes selected, by a
    // click or in code. The handler only stores the current state, so running it twice for one
    // click does no harm.
    for (QRadioButton* option : {saveToFolderOption, saveBesideSourceOption}) {
        auto handler = option == saveToFolderOption ? &MainWindow::saveToFolderChosen
                                                    : &MainWindow::saveBesideSourceChosen;
        connect(option, &QRadioButton::toggled, this, [this, handler](bool checked) {
            if (checked) (this->*handler)();
        });
        connect(option, &QRadioButton::clicked, this, handler);
    }
    connect(outputFolderEdit, &QLineEdit::textChanged, this, &MainWindow::outputFolderEdited);
    connect(keepSubfoldersOption, &QCheckBox::toggled, this, &MainWindow::keepSubfoldersChanged);
    connect(keepFileDatesOption, &QCheckBox::toggled, this, &MainWindow::keepFileDatesChanged);
    connect(existingChoice, &QComboBox::currentIndexChanged, this,
            &MainWindow::existingChoiceChanged);

    connect(fileList, &FileListView::keyDown, this, &MainWindow::fileListKeyPressed);
    connect(fileList, &FileListView::doubleClicked, this, &MainWindow::removeDoubleClickedEntry);
    connect(fileList, &FileListView::mouseDown, this, [this](QTreeWidgetItem* itemUnderMouse) {
        // The clicked entry must be the moving one before the first move with the button held.
        if (itemUnderMouse) fileListItemClicked();
        fileListMousePressed();
    });
    connect(fileList, &FileListView::mouseMoved, this,
            [this](const QPoint& position, Qt::MouseButtons) { fileListMouseMoved(position); });
    connect(fileList, &FileListView::mouseUp, this, &MainWindow::fileListMouseReleased);
    connect(fileList, &FileListView::dragOver, this, &MainWindow::fileListDragOver);
    connect(fileList, &FileListView::dropped, this, &MainWindow::fileListDropped);

    for (QWidget* area : std::initializer_list<QWidget*>{
             addFilesButton, startButton, addFolderButton, clearListButton, loadSamplesButton,
             browseButton, this, saveOptionGroup, outputFolderFrame, saveToFolderOption,
             saveBesideSourceOption, outputFolderEdit, keepSubfoldersOption, keepFileDatesOption,
             existingLabel, existingChoice}) {
        area->setMouseTracking(true);
        if (area != this) area->installEventFilter(this);
    }
    outputFolderFrame->setMouseTracking(true);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        // A disabled button offers nothing to click: the pointer there is that of the surface
        // it stands on.
        const auto* button = qobject_cast<QPushButton*>(watched);
        if (button && button->isEnabled()) {
            pointerOverButton();
        } else {
            pointerOverSurface();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
    // The window's own surface: the margins and the gaps between the controls.
    pointerOverSurface();
    QWidget::mouseMoveEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Start-up

void MainWindow::load() {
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
    if (pathExists(handCursorFile)) {
        steps.step(106, [this] { loadHandCursor(); });
    }

    checkSampleList(steps, 108);
    checkSampleList(steps, 126);

    fileList->setColumnCount(1);
    fileList->setHeaderLabels({QCoreApplication::translate("MainWindow", "JPG File(s)")});
    fileList->setColumnWidth(0, px(7000));

    restoreOutputOptions(steps);
}

void MainWindow::applySkin() {
    const QString skinFile =
        m_services.programFolder + nativeSeparator() + "x" + nativeSeparator() + "o.cjs";
    if (!QFileInfo(skinFile).isFile()) {
        return;
    }
    // The window and the plain containers take the colour of a button face under a skin.
    const QColor buttonFace = palette().color(QPalette::Button);
    for (QWidget* widget :
         std::initializer_list<QWidget*>{this, saveToFolderOption, saveBesideSourceOption,
                                         saveOptionGroup, outputFolderFrame}) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, buttonFace);
        widget->setPalette(palette);
        widget->setAutoFillBackground(true);
    }
    QString error;
    failIf(!skin->loadSkin(skinFile, &error), error);
    skin->applyToWindow(this);
}

void MainWindow::setApplicationTitle() {
    m_applicationTitle = applicationTitleFor(QString::fromLatin1(kProductTitle));
}

void MainWindow::loadHandCursor() {
    const QString file = m_services.programFolder + nativeSeparator() + "HAND-M.CUR";
    m_handCursor = loadCursorFile(file);
    failIf(!m_handCursor, QStringLiteral("%1 is not a cursor file").arg(file));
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

void MainWindow::restoreOutputOptions(StepRunner& steps) {
    steps.step(132, [this] {
        // The default is worked out first, so a missing desktop is reported on every start.
        const QString desktop = m_services.desktopFolder();
        failIf(desktop.isEmpty(), QStringLiteral("The desktop folder cannot be found"));
        outputFolderEdit->setText(
            m_services.settings->read(kOutputFolderSetting, desktop + nativeSeparator()));
    });
    const auto restoreOption = [this](const QString& key, int defaultValue, QRadioButton* option) {
        const QString stored = m_services.settings->read(key, defaultValue);
        const std::optional<bool> selected = textToBoolean(stored);
        failIf(!selected, QStringLiteral("Type mismatch: the setting \"%1\" holds \"%2\", which "
                                         "is neither True nor False")
                              .arg(key, stored));
        setOptionSelected(option, *selected);
    };
    steps.step(134, [&] { restoreOption(kSaveToFolderSetting, 1, saveToFolderOption); });
    steps.step(136, [&] { restoreOption(kSaveBesideSourceSetting, 0, saveBesideSourceOption); });
    restoreKeepOptions();
    restoreExistingChoice();
    enableChosenFolderControls();
}

void MainWindow::restoreKeepOptions() {
    // Off unless stored as True: a missing or damaged value is not worth a report. Restoring
    // is no change, so nothing is written back.
    const auto stored = [this](const QString& key) {
        const std::optional<QString> text = m_services.settings->readIfPresent(key);
        return text && text->compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    };
    const QSignalBlocker subfolders(keepSubfoldersOption);
    const QSignalBlocker dates(keepFileDatesOption);
    keepSubfoldersOption->setChecked(stored(kKeepSubfoldersSetting));
    keepFileDatesOption->setChecked(stored(kKeepFileDatesSetting));
}

void MainWindow::restoreExistingChoice() {
    // Like the keep options: a missing or unknown value means the default, unreported and not
    // written back.
    const ExistingPng stored =
        existingPngFromSetting(m_services.settings->readIfPresent(kExistingSetting));
    const QSignalBlocker blocker(existingChoice);
    existingChoice->setCurrentIndex(existingChoice->findData(static_cast<int>(stored)));
}

void MainWindow::enableChosenFolderControls() {
    const bool toChosenFolder = saveToFolderOption->isChecked();
    outputFolderFrame->setEnabled(toChosenFolder);
    keepSubfoldersOption->setEnabled(toChosenFolder);
}

void MainWindow::setOptionSelected(QRadioButton* option, bool selected) {
    if (selected || !option->isChecked()) {
        option->setChecked(selected);
        return;
    }
    // A group's selected button cannot be cleared while the group is exclusive; stored
    // settings may still ask for neither button to be selected.
    option->setAutoExclusive(false);
    option->setChecked(false);
    option->setAutoExclusive(true);
}

// ---------------------------------------------------------------------------------------------
// Shutdown

void MainWindow::closeEvent(QCloseEvent* event) {
    unload();
    event->accept();
}

void MainWindow::unload() {
    // A scan stops where it is; a folder read stuck on a share is left to return on its own.
    m_listFiller->stop();
    // A run ends its converter and removes its private folder before the program goes.
    m_run->requestStop();
    emit closing();
}

// ---------------------------------------------------------------------------------------------
// Pointer feedback

void MainWindow::setMousePointer(PointerShape shape) {
    m_mousePointer = shape;
    // The hourglass covers every control, the text box's own pointer included.
    const bool busy = shape == PointerShape::Busy;
    if (busy != m_overrideCursorShown) {
        if (busy) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        } else {
            QGuiApplication::restoreOverrideCursor();
        }
        m_overrideCursorShown = busy;
    }
    if (shape == PointerShape::Hand && m_handCursor) {
        setCursor(*m_handCursor);
    } else if (shape == PointerShape::Busy) {
        setCursor(Qt::WaitCursor);
    } else {
        setCursor(Qt::ArrowCursor);
    }
}

void MainWindow::pointerOverButton() {
    if (!isBusy()) setMousePointer(PointerShape::Hand);
}

void MainWindow::pointerOverSurface() {
    if (!isBusy()) setMousePointer(PointerShape::Default);
}

// ---------------------------------------------------------------------------------------------
// The list's own commands

void MainWindow::removeDoubleClickedEntry() {
    if (isBusy() || fileList->count() == 0) return;
    fileList->removeSelectedEntry();
}

void MainWindow::fileListKeyPressed(int keyCode) {
    if (keyCode != Qt::Key_Delete) return;
    if (isBusy() || fileList->count() == 0) return;
    fileList->removeSelectedEntry();
}

void MainWindow::clearList() {
    if (!isBusy() && !isFillingList()) fileList->clear();
}

// ---------------------------------------------------------------------------------------------
// Output options

void MainWindow::saveToFolderChosen() {
    // Writing may fail (a read-only settings folder); the choice still holds for this session.
    m_services.settings->write(kSaveToFolderSetting,
                               booleanToText(saveToFolderOption->isChecked()));
    m_services.settings->write(kSaveBesideSourceSetting,
                               booleanToText(saveBesideSourceOption->isChecked()));
    enableChosenFolderControls();
}

void MainWindow::saveBesideSourceChosen() {
    saveToFolderChosen();
}

void MainWindow::outputFolderEdited() {
    m_services.settings->write(kOutputFolderSetting, outputFolderEdit->text());
}

void MainWindow::keepSubfoldersChanged() {
    m_services.settings->write(kKeepSubfoldersSetting,
                               booleanToText(keepSubfoldersOption->isChecked()));
}

void MainWindow::keepFileDatesChanged() {
    m_services.settings->write(kKeepFileDatesSetting,
                               booleanToText(keepFileDatesOption->isChecked()));
}

void MainWindow::existingChoiceChanged() {
    const auto chosen = static_cast<ExistingPng>(existingChoice->currentData().toInt());
    m_services.settings->write(kExistingSetting, settingTextOf(chosen));
}

void MainWindow::browseOutputFolder() {
    StepRunner steps(m_boxes, reportSource("Form1.PushButton6_Click"));
    QString chosen;
    steps.step(100, [&] {
        m_lastOutputFolder = m_services.settings->read(kLastOutputFolderSetting, QString());
        chosen = m_services.folderPicker->browseForFolder(
            QCoreApplication::translate("MainWindow", "Please select folder:"), m_lastOutputFolder);
    });
    if (chosen.isEmpty()) return;
    m_lastOutputFolder = chosen;
    steps.step(104, [&] {
        QString error;
        failIf(!m_services.settings->write(kLastOutputFolderSetting, chosen, &error), error);
    });
    // A root such as "/" already ends in the separator.
    const bool endsWithSeparator = chosen.endsWith(nativeSeparator());
    outputFolderEdit->setText(endsWithSeparator ? chosen : chosen + nativeSeparator());
}

void MainWindow::addImageFiles() {
    if (isFillingList()) return;
    addImageFilesCommand(*fileList, *m_services.openFileDialog, m_boxes);
}

// ---------------------------------------------------------------------------------------------
// Conversion run

// While a run is busy the start button stops it.
void MainWindow::startConversion() {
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

std::vector<EntryId> MainWindow::RunHostAdapter::listedEntries() const {
    return m_form.fileList->entryIds();
}

std::optional<FileEntry> MainWindow::RunHostAdapter::listedEntry(EntryId id) const {
    return m_form.fileList->entryById(id);
}

bool MainWindow::RunHostAdapter::saveToChosenFolder() const {
    return m_form.saveToFolderOption->isChecked();
}

bool MainWindow::RunHostAdapter::saveBesideSource() const {
    return m_form.saveBesideSourceOption->isChecked();
}

QString MainWindow::RunHostAdapter::outputFolder() const {
    return m_form.outputFolderEdit->text();
}

bool MainWindow::RunHostAdapter::keepSubfolders() const {
    return m_form.keepSubfoldersOption->isChecked();
}

bool MainWindow::RunHostAdapter::keepFileDates() const {
    return m_form.keepFileDatesOption->isChecked();
}

ExistingPng MainWindow::RunHostAdapter::existingPng() const {
    return static_cast<ExistingPng>(m_form.existingChoice->currentData().toInt());
}

void MainWindow::RunHostAdapter::setBusyPointer(bool busy) {
    m_form.setMousePointer(busy ? PointerShape::Busy : PointerShape::Default);
}

ProgressBarControl& MainWindow::RunHostAdapter::progressBar() {
    return m_form.m_watchedBar;
}

void MainWindow::WatchedProgressBar::setText(const QString& text) {
    m_form.progressBar->setText(text);
}

void MainWindow::WatchedProgressBar::setValue(double value) {
    m_form.progressBar->setValue(value);
    m_form.runProgressed(value);
}

MessageBoxes& MainWindow::RunHostAdapter::messageBoxes() {
    return m_form.m_boxes;
}

void MainWindow::RunHostAdapter::runEnded(bool stopped, int converted, int failed) {
    // A user looking at the window sees the final message; one who went elsewhere is told.
    if (m_form.m_services.desktop && !m_form.isActiveWindow()) {
        m_form.m_services.desktop->notifyRunEnded(stopped, converted, failed);
    }
}

void MainWindow::RunHostAdapter::runBusyChanged(bool busy) {
    if (busy)
        m_form.runStarted();
    else
        m_form.runFinished();
    m_form.startButton->setText(
        busy ? QCoreApplication::translate("MainWindow", "Stop Converting")
             : QCoreApplication::translate("MainWindow", "Start Converting To PNG"));
}

void MainWindow::RunHostAdapter::entryEnded(EntryId id) {
    m_form.runEntryEnded(id);
}

void MainWindow::RunHostAdapter::openFolder(const QString& folder) {
    if (m_form.m_services.folderOpener)
        openFolderOrSay(*m_form.m_services.folderOpener, m_form.m_boxes, &m_form, folder);
}

// ---------------------------------------------------------------------------------------------
// The run as the title and the desktop show it

void MainWindow::runStarted() {
    m_runShown = true;
    ++m_runNumber;
    m_timeLeft.begin(m_services.runClock());
    showRunTitle();
    m_runTitleTimer->start();
    readRunSizes();
}

void MainWindow::readRunSizes() {
    std::vector<std::pair<EntryId, QByteArray>> files;
    for (const EntryId id : fileList->entryIds()) {
        if (const auto entry = fileList->entryById(id)) files.emplace_back(id, entry->path);
    }
    // Only the headers are read, but a slow share makes even that slow: never on this thread.
    m_fileWorker.then(
        [files = std::move(files)] {
            QHash<EntryId, qint64> pixels;
            for (const auto& [id, path] : files)
                pixels.insert(id, jpegPixelCount(path).value_or(0));
            return pixels;
        },
        [this, run = m_runNumber](const QHash<EntryId, qint64>& pixels) {
            if (!m_runShown || run != m_runNumber) return;
            const double before = m_timeLeft.fraction();
            m_timeLeft.sizesKnown(pixels, m_services.runClock());
            showRunProgress(before);
        });
}

void MainWindow::runProgressed(double percent) {
    // The bar falls back to empty as the run ends; the title and the taskbar only ever rise.
    if (!m_runShown) return;
    const double before = m_timeLeft.fraction();
    m_timeLeft.filesProgressed(std::clamp(percent / 100.0, 0.0, 1.0), m_services.runClock());
    showRunProgress(before);
}

void MainWindow::runEntryEnded(EntryId id) {
    if (!m_runShown) return;
    const double before = m_timeLeft.fraction();
    m_timeLeft.entryEnded(id, m_services.runClock());
    showRunProgress(before);
}

void MainWindow::showRunProgress(double before) {
    if (m_timeLeft.fraction() <= before) return;
    showRunTitle();
    if (m_services.desktop) m_services.desktop->showProgress(m_timeLeft.fraction());
}

void MainWindow::showRunTitle() {
    const qint64 now = m_services.runClock();
    setWindowTitle(RunTimeLeft::title(m_timeLeft.fraction(), m_timeLeft.secondsLeft(now),
                                      QString::fromLatin1(kProductTitle)));
}

void MainWindow::runFinished() {
    m_runShown = false;
    m_runTitleTimer->stop();
    setWindowTitle(QString::fromLatin1(kProductTitle));
    if (m_services.desktop) m_services.desktop->clearProgress();
}

void MainWindow::bringBack() {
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
    setMousePointer(filling ? PointerShape::Busy : PointerShape::Default);
    for (QPushButton* button :
         {addFilesButton, addFolderButton, clearListButton, loadSamplesButton})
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
    if (action == Qt::IgnoreAction || paths.isEmpty() || isFillingList()) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
    m_listFiller->addPaths(paths);
}

void MainWindow::addCommandLinePaths(const QByteArrayList& paths) {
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
        {QKeySequence(Qt::CTRL | Qt::Key_O), addFilesButton},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), addFolderButton},
        {QKeySequence(Qt::CTRL | Qt::Key_Return), startButton},
        {QKeySequence(Qt::CTRL | Qt::Key_Enter), startButton},
    };
    for (const auto& shortcut : shortcuts) {
        auto* action = new QShortcut(shortcut.keys, this);
        connect(action, &QShortcut::activated, shortcut.button, &QPushButton::click);
    }
    // Esc stops a busy run, as the start button does then; with no run, stop() does nothing.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { m_run->stop(); });

    fileList->setAccessibleName(QCoreApplication::translate("MainWindow", "JPG files to convert"));
    progressBar->setAccessibleName(
        QCoreApplication::translate("MainWindow", "Conversion progress"));
    addFilesButton->setAccessibleName(QCoreApplication::translate("MainWindow", "Add image files"));
    addFilesButton->setAccessibleDescription(QStringLiteral("Ctrl+O"));
    addFolderButton->setAccessibleName(
        QCoreApplication::translate("MainWindow", "Add all files in folder"));
    addFolderButton->setAccessibleDescription(QStringLiteral("Ctrl+Shift+O"));
    // The start button's caption changes while a run is busy; its name is its caption, so a
    // screen reader always reads what the button will do.
    startButton->setAccessibleDescription(QStringLiteral("Ctrl+Return"));
    clearListButton->setAccessibleName(QCoreApplication::translate("MainWindow", "Clear list"));
    loadSamplesButton->setAccessibleName(
        QCoreApplication::translate("MainWindow", "Load sample files"));
    saveOptionGroup->setAccessibleName(QCoreApplication::translate("MainWindow", "Save option"));
    saveBesideSourceOption->setAccessibleName(
        QCoreApplication::translate("MainWindow", "Save results in folder of original file"));
    saveToFolderOption->setAccessibleName(
        QCoreApplication::translate("MainWindow", "Save results to this folder"));
    outputFolderFrame->setAccessibleName(
        QCoreApplication::translate("MainWindow", "Output folder"));
    outputFolderEdit->setAccessibleName(
        QCoreApplication::translate("MainWindow", "Output folder path"));
    browseButton->setAccessibleName(
        QCoreApplication::translate("MainWindow", "Choose output folder"));
}

}  // namespace pelomar
