#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QScreen>
#include <QStandardPaths>

#include "app/application_title.h"
#include "app/settings_store.h"
#include "app/skin_framework.h"
#include "conversion/converter_resource.h"
#include "filelist/add_files_command.h"
#include "filelist/add_folder_command.h"
#include "filelist/entry_preview.h"
#include "filelist/file_drop.h"
#include "filelist/sample_command.h"
#include "filelist/file_list_view.h"
#include "filelist/sample_files.h"
#include "resources/app_icon.h"
#include "resources/cursor_file.h"
#include "support/dialogs.h"
#include "support/error_report.h"
#include "support/folder_picker.h"
#include "support/path_routines.h"
#include "support/progress_bar.h"

namespace pelomar {

namespace {

constexpr char kFormLoadSource[] = "in Tessaline2021/08/31.Form1.Form_Load ";
constexpr char kClearListSource[] = "in Tessaline2021/08/31.Form1.PushButton4_Click ";
constexpr char kBrowseSource[] = "in Tessaline2021/08/31.Form1.PushButton6_Click ";

constexpr int kDeleteKeyCode = 46;

// The window was laid out in twips, 15 to a pixel; a part pixel is dropped.
int px(int twips) { return twips / 15; }

QRect twipRect(int left, int top, int width, int height) {
    return QRect(px(left), px(top), px(width), px(height));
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

void Form1::TitledMessageBoxes::inform(const QString& title, const QString& text, Icon icon) {
    m_form.m_services.messageBoxes->inform(title.isEmpty() ? m_form.m_applicationTitle : title,
                                           text, icon);
}

bool Form1::TitledMessageBoxes::askYesNo(const QString& title, const QString& text) {
    return m_form.m_services.messageBoxes->askYesNo(
        title.isEmpty() ? m_form.m_applicationTitle : title, text);
}

Form1::Form1(const Form1Services& services, QWidget* parent)
    : QWidget(parent), m_services(services), m_boxes(*this), m_runHost(*this) {
    Q_ASSERT(services.messageBoxes && services.settings);
    if (!m_services.desktopFolder) {
        m_services.desktopFolder = standardDesktopFolder;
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
    m_run = std::make_unique<ConversionRun>(m_runHost, environment);
    m_reorder = std::make_unique<EntryReorder>(
        *ListView1, m_services.programFolder + nativeSeparator() + "drag.ico",
        m_services.cursorScreenPosition, [this] { return IsConverting(); });
}

Form1::~Form1() {
    if (m_overrideCursorShown) {
        QGuiApplication::restoreOverrideCursor();
    }
    delete SkinFramework1;
}

void Form1::createControls() {
    setWindowTitle(QStringLiteral("Form1"));
    setFont(arial(9));
    setFixedSize(px(8040), px(6720));
    setMouseTracking(true);

    ListView1 = new FileListView(this);
    ListView1->setGeometry(twipRect(120, 120, 7800, 2535));
    ListView1->setToolTip(QStringLiteral(
        "Drag and drop files here. Double-click item to remove it. Move | line to right and out "
        "of window to reveal full names."));

    ProgressBar1 = new ProgressBar(this);
    ProgressBar1->setGeometry(twipRect(120, 6190, 7800, 405));

    PushButton1 = makeButton(this, QStringLiteral("Add Image File(s)"), twipRect(120, 2750, 3840, 405));
    PushButton3 =
        makeButton(this, QStringLiteral("Add All File(s) In Folder"), twipRect(4080, 2750, 3840, 405));
    PushButton2 =
        makeButton(this, QStringLiteral("Start Converting To PNG"), twipRect(120, 5670, 7800, 405));
    PushButton4 = makeButton(this, QStringLiteral("Clear List"), twipRect(120, 3260, 3840, 405));
    PushButton5 =
        makeButton(this, QStringLiteral("Load Sample/Example Files"), twipRect(4080, 3260, 3840, 405));

    Frame5 = new QGroupBox(QStringLiteral("Save Option"), this);
    Frame5->setGeometry(twipRect(120, 3730, 7800, 1815));
    Frame5->setMouseTracking(true);

    Option2 = new QRadioButton(QStringLiteral("Save results in folder of original file"), Frame5);
    Option2->setGeometry(twipRect(240, 1410, 3615, 255));
    Option1 = new QRadioButton(QStringLiteral("Save results to this folder:"), Frame5);
    Option1->setGeometry(twipRect(240, 300, 3615, 255));
    Option1->setChecked(true);

    Frame2 = new QFrame(Frame5);
    Frame2->setGeometry(twipRect(480, 510, 6840, 810));
    Frame2->setFrameShape(QFrame::NoFrame);

    Text2 = new QLineEdit(Frame2);
    Text2->setGeometry(twipRect(240, 300, 5670, 345));
    PushButton6 = makeButton(Frame2, QStringLiteral("..."), twipRect(6000, 300, 600, 345));

    SkinFramework1 = new SkinFramework;

    // Keyboard order as designed.
    QWidget* tabOrder[] = {ListView1, ProgressBar1, PushButton1, PushButton3, PushButton2,
                           PushButton4, PushButton5, Frame5, Option2, Option1,
                           Frame2, Text2, PushButton6};
    for (size_t i = 1; i < std::size(tabOrder); ++i) {
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    }

    connect(PushButton1, &QPushButton::clicked, this, &Form1::PushButton1_Click);
    connect(PushButton2, &QPushButton::clicked, this, &Form1::PushButton2_Click);
    connect(PushButton3, &QPushButton::clicked, this, &Form1::PushButton3_Click);
    connect(PushButton4, &QPushButton::clicked, this, &Form1::PushButton4_Click);
    connect(PushButton5, &QPushButton::clicked, this, &Form1::PushButton5_Click);
    connect(PushButton6, &QPushButton::clicked, this, &Form1::PushButton6_Click);

    // A radio button runs its handler on every click and whenever it becomes selected, by a
    // click or in code. The handler only stores the current state, so running it twice for one
    // click does no harm.
    for (QRadioButton* option : {Option1, Option2}) {
        auto handler = option == Option1 ? &Form1::Option1_Click : &Form1::Option2_Click;
        connect(option, &QRadioButton::toggled, this, [this, handler](bool checked) {
            if (checked) (this->*handler)();
        });
        connect(option, &QRadioButton::clicked, this, handler);
    }
    connect(Text2, &QLineEdit::textChanged, this, &Form1::Text2_Change);

    connect(ListView1, &FileListView::keyDown, this, &Form1::ListView1_KeyDown);
    connect(ListView1, &FileListView::doubleClicked, this, &Form1::ListView1_DblClick);
    connect(ListView1, &FileListView::mouseDown, this, [this](QTreeWidgetItem* itemUnderMouse) {
        // The clicked entry must be the moving one before the first move with the button held.
        if (itemUnderMouse) ListView1_ItemClick();
        ListView1_MouseDown();
    });
    connect(ListView1, &FileListView::mouseMoved, this,
            [this](const QPoint& position, Qt::MouseButtons) { ListView1_MouseMove(position); });
    connect(ListView1, &FileListView::mouseUp, this, &Form1::ListView1_MouseUp);
    connect(ListView1, &FileListView::dragOver, this, &Form1::ListView1_OLEDragOver);
    connect(ListView1, &FileListView::dropped, this, &Form1::ListView1_OLEDragDrop);

    for (QWidget* area : std::initializer_list<QWidget*>{PushButton1, PushButton2, PushButton3,
                                                        PushButton4, PushButton5, PushButton6, this,
                                                        Frame5, Frame2, Option1, Option2, Text2}) {
        area->setMouseTracking(true);
        if (area != this) area->installEventFilter(this);
    }
    Frame2->setMouseTracking(true);

    ListView1->setItemDelegate(new EntryPreviewDelegate(ListView1));
    addKeyboardAccess();
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        // A disabled button offers nothing to click: the pointer there is that of the surface
        // it stands on.
        const auto* button = qobject_cast<QPushButton*>(watched);
        if (button && button->isEnabled()) {
            pushButtonMouseMove();
        } else {
            resetAreaMouseMove();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::mouseMoveEvent(QMouseEvent* event) {
    // The window's own surface: the margins and the gaps between the controls.
    resetAreaMouseMove();
    QWidget::mouseMoveEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Start-up

void Form1::Form_Load() {
    StepRunner steps(m_boxes, QString::fromLatin1(kFormLoadSource));

    steps.step(100, [this] { ApplySkin(); });
    steps.step(102, [this] {
        setWindowTitle(QString::fromLatin1(kProductTitle));
        setWindowIcon(pelomarApplicationIcon());
        SetApplicationTitle();
    });

    const QString handCursorFile = m_services.programFolder + nativeSeparator() + "HAND-M.CUR";
    if (steps.test(104, [&] { return PathExists(handCursorFile); })) {
        steps.step(106, [this] { loadHandCursor(); });
    }

    checkSampleList(steps, 108);
    checkSampleList(steps, 126);

    steps.step(128, [this] {
        ListView1->setColumnCount(1);
        ListView1->setHeaderLabels({QStringLiteral("JPG File(s)")});
    });
    steps.step(130, [this] { ListView1->setColumnWidth(0, px(7000)); });

    restoreOutputOptions(steps);
}

void Form1::ApplySkin() {
    const QString skinFile =
        m_services.programFolder + nativeSeparator() + "x" + nativeSeparator() + "o.cjs";
    if (!QFileInfo(skinFile).isFile()) {
        return;
    }
    // The window and the plain containers take the colour of a button face under a skin.
    const QColor buttonFace = palette().color(QPalette::Button);
    for (QWidget* widget : std::initializer_list<QWidget*>{this, Option1, Option2, Frame5, Frame2}) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, buttonFace);
        widget->setPalette(palette);
        widget->setAutoFillBackground(true);
    }
    QString error;
    failIf(!SkinFramework1->LoadSkin(skinFile, QString(), &error), error);
    SkinFramework1->setOptions(SkinFramework1->options() | 1);
    SkinFramework1->setApplyFrameSkin(true);
    SkinFramework1->setApplyControlSkin(true);
    SkinFramework1->ApplyWindow(this);
}

void Form1::SetApplicationTitle() {
    m_applicationTitle = applicationTitleFor(QString::fromLatin1(kProductTitle));
}

void Form1::loadHandCursor() {
    const QString file = m_services.programFolder + nativeSeparator() + "HAND-M.CUR";
    m_handCursor = loadCursorFile(file);
    failIf(!m_handCursor, QStringLiteral("%1 is not a cursor file").arg(file));
}

void Form1::checkSampleList(StepRunner& steps, int stepNumber) {
    // A failure of the read or of the recording is reported with this step's number, and a
    // failed read still lets the recording run.
    if (steps.test(stepNumber, [this] {
            return m_services.settings->read(QStringLiteral("Snapshot"), QString()).isEmpty();
        })) {
        steps.step(stepNumber, [this] {
            QString error;
            failIf(!RecordSampleFiles(*m_services.settings, m_services.programFolder, &error),
                   error);
        });
    }
}

void Form1::restoreOutputOptions(StepRunner& steps) {
    steps.step(132, [this] {
        // The default is worked out first, so a missing desktop is reported on every start.
        const QString desktop = m_services.desktopFolder();
        failIf(desktop.isEmpty(), QStringLiteral("The desktop folder cannot be found"));
        Text2->setText(m_services.settings->read(QStringLiteral("Text2"), desktop + nativeSeparator()));
    });
    const auto restoreOption = [this](const QString& key, int defaultValue, QRadioButton* option) {
        const QString stored = m_services.settings->read(key, defaultValue);
        const std::optional<bool> selected = textToBoolean(stored);
        failIf(!selected, QStringLiteral("Type mismatch: the setting \"%1\" holds \"%2\", which "
                                         "is neither True nor False")
                              .arg(key, stored));
        setOptionSelected(option, *selected);
    };
    steps.step(134, [&] { restoreOption(QStringLiteral("Option1"), 1, Option1); });
    steps.step(136, [&] { restoreOption(QStringLiteral("Option2"), 0, Option2); });
    if (steps.test(138, [this] { return Option1->isChecked(); })) {
        steps.step(140, [this] { Frame2->setEnabled(true); });
    } else {
        steps.step(142, [this] { Frame2->setEnabled(false); });
    }
}

void Form1::setOptionSelected(QRadioButton* option, bool selected) {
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

void Form1::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
}

void Form1::Form_Unload() {
    m_closing = true;
    // A run ends its converter and removes its private folder before the program goes.
    m_run->requestStop();
    emit closing();
    if (m_longCommandDepth > 0 && m_services.endProgramNow) {
        // A command is working inside a handler; it must not go on with another file.
        m_services.endProgramNow();
    }
}

// ---------------------------------------------------------------------------------------------
// Pointer feedback

void Form1::setMousePointer(int code) {
    m_mousePointer = code;
    // The hourglass covers every control, the text box's own pointer included.
    const bool busy = code == kPointerBusy;
    if (busy != m_overrideCursorShown) {
        if (busy) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        } else {
            QGuiApplication::restoreOverrideCursor();
        }
        m_overrideCursorShown = busy;
    }
    if (code == kPointerCustom && m_handCursor) {
        setCursor(*m_handCursor);
    } else if (code == kPointerBusy) {
        setCursor(Qt::WaitCursor);
    } else {
        setCursor(Qt::ArrowCursor);
    }
}

void Form1::pushButtonMouseMove() {
    if (!isBusy()) setMousePointer(kPointerCustom);
}

void Form1::resetAreaMouseMove() {
    if (!isBusy()) setMousePointer(kPointerDefault);
}

// ---------------------------------------------------------------------------------------------
// The list's own commands

void Form1::ListView1_DblClick() {
    if (isBusy() || ListView1->Count() == 0) return;
    ListView1->removeSelectedEntry();
}

void Form1::ListView1_KeyDown(int keyCode) {
    if (keyCode != Qt::Key_Delete && keyCode != kDeleteKeyCode) return;
    if (isBusy() || ListView1->Count() == 0) return;
    ListView1->removeSelectedEntry();
}

void Form1::PushButton4_Click() {
    StepRunner steps(m_boxes, QString::fromLatin1(kClearListSource));
    steps.step(100, [this] {
        if (!isBusy()) ListView1->clear();
    });
}

// ---------------------------------------------------------------------------------------------
// Output options

void Form1::Option1_Click() {
    // Writing may fail (a read-only settings folder); the choice still holds for this session.
    m_services.settings->write(QStringLiteral("Option1"), booleanToText(Option1->isChecked()));
    m_services.settings->write(QStringLiteral("Option2"), booleanToText(Option2->isChecked()));
    Frame2->setEnabled(Option1->isChecked());
}

void Form1::Option2_Click() { Option1_Click(); }

void Form1::Text2_Change() { m_services.settings->write(QStringLiteral("Text2"), Text2->text()); }

void Form1::PushButton6_Click() {
    StepRunner steps(m_boxes, QString::fromLatin1(kBrowseSource));
    QString chosen;
    steps.step(100, [&] {
        m_lastOutputFolder = m_services.settings->read(QStringLiteral("LastFolderDot"), QString());
        chosen = m_services.folderPicker->BrowseForFolder(QStringLiteral("Please select folder:"),
                                                          m_lastOutputFolder);
    });
    if (!steps.test(102, [&] { return !chosen.isEmpty(); })) return;
    bool endsWithSeparator = false;
    steps.step(104, [&] {
        m_lastOutputFolder = chosen;
        QString error;
        const bool saved =
            m_services.settings->write(QStringLiteral("LastFolderDot"), chosen, &error);
        endsWithSeparator = chosen.endsWith(nativeSeparator());
        failIf(!saved, error);
    });
    if (!endsWithSeparator) {
        steps.step(106, [&] { Text2->setText(chosen + nativeSeparator()); });
    } else {
        steps.step(108, [&] { Text2->setText(chosen); });
    }
}

}  // namespace pelomar

namespace pelomar {

void Form1::PushButton1_Click() {
    addImageFilesCommand(*ListView1, *m_services.openFileDialog, m_boxes);
}

}  // namespace pelomar

namespace pelomar {

// ---------------------------------------------------------------------------------------------
// Conversion run

void Form1::PushButton2_Click() { m_run->PushButton2_Click(); }

bool Form1::IsConverting() const { return m_run->IsConverting(); }

int Form1::RunHostAdapter::entryCount() const { return m_form.ListView1->Count(); }

std::optional<QString> Form1::RunHostAdapter::entryText(int index) const {
    return m_form.ListView1->entryText(index);
}

bool Form1::RunHostAdapter::option1Selected() const { return m_form.Option1->isChecked(); }

bool Form1::RunHostAdapter::option2Selected() const { return m_form.Option2->isChecked(); }

QString Form1::RunHostAdapter::text2() const { return m_form.Text2->text(); }

void Form1::RunHostAdapter::setBusyPointer(bool busy) {
    m_form.setMousePointer(busy ? kPointerBusy : kPointerDefault);
}

ProgressBarControl& Form1::RunHostAdapter::progressBar() { return *m_form.ProgressBar1; }

MessageBoxes& Form1::RunHostAdapter::messageBoxes() { return m_form.m_boxes; }

// ---------------------------------------------------------------------------------------------
// Moving entries by drag

void Form1::ListView1_ItemClick() { m_reorder->ListView1_ItemClick(); }

void Form1::ListView1_MouseDown() { m_reorder->ListView1_MouseDown(); }

void Form1::ListView1_MouseMove(const QPoint& positionInList) {
    resetAreaMouseMove();
    m_reorder->moveDraggedEntry(positionInList);
}

void Form1::ListView1_MouseUp() { m_reorder->ListView1_MouseUp(); }

}  // namespace pelomar

namespace pelomar {

// Counts a long command that lets window events run, so that closing the window in the middle
// of it can end the program there.
class LongCommandScope {
public:
    explicit LongCommandScope(Form1& form) : m_form(form) { ++m_form.m_longCommandDepth; }
    ~LongCommandScope() { --m_form.m_longCommandDepth; }
    LongCommandScope(const LongCommandScope&) = delete;
    LongCommandScope& operator=(const LongCommandScope&) = delete;

private:
    Form1& m_form;
};

// ---------------------------------------------------------------------------------------------
// Adding folders and dropped files

void Form1::PushButton3_Click() {
    LongCommandScope scope(*this);
    addAllFilesInFolderCommand({*ListView1, *m_services.folderPicker, *m_services.settings, m_boxes,
                                [this](int code) { setMousePointer(code); }, m_lastFolder,
                                [this] { return m_closing; }, m_services.scanClock});
}

void Form1::PushButton5_Click() {
    loadSampleFilesCommand(*ListView1, *m_services.settings, m_services.programFolder, m_boxes,
                           *m_services.folderOpener);
}

void Form1::ListView1_OLEDragOver(QDragMoveEvent* event) {
    const Qt::DropAction action = readOnlyDropAction(event->possibleActions());
    if (action == Qt::IgnoreAction || droppedLocalPaths(event->mimeData()).isEmpty()) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void Form1::ListView1_OLEDragDrop(QDropEvent* event) {
    const Qt::DropAction action = readOnlyDropAction(event->possibleActions());
    const QStringList paths = droppedLocalPaths(event->mimeData());
    if (action == Qt::IgnoreAction || paths.isEmpty()) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
    LongCommandScope scope(*this);
    addDroppedPaths(*ListView1, paths, m_boxes);
}

void Form1::addCommandLinePaths(const QStringList& paths) {
    LongCommandScope scope(*this);
    addDroppedPaths(*ListView1, paths, m_boxes);
}

}  // namespace pelomar

namespace pelomar {

// ---------------------------------------------------------------------------------------------
// Keyboard and screen readers

void Form1::addKeyboardAccess() {
    // A shortcut presses its button, so it does exactly what a click would at that moment.
    const struct {
        QKeySequence keys;
        QPushButton* button;
    } shortcuts[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_O), PushButton1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), PushButton3},
        {QKeySequence(Qt::CTRL | Qt::Key_Return), PushButton2},
        {QKeySequence(Qt::CTRL | Qt::Key_Enter), PushButton2},
    };
    for (const auto& shortcut : shortcuts) {
        auto* action = new QShortcut(shortcut.keys, this);
        connect(action, &QShortcut::activated, shortcut.button, &QPushButton::click);
    }

    ListView1->setAccessibleName(QStringLiteral("JPG files to convert"));
    ProgressBar1->setAccessibleName(QStringLiteral("Conversion progress"));
    PushButton1->setAccessibleName(QStringLiteral("Add image files"));
    PushButton1->setAccessibleDescription(QStringLiteral("Ctrl+O"));
    PushButton3->setAccessibleName(QStringLiteral("Add all files in folder"));
    PushButton3->setAccessibleDescription(QStringLiteral("Ctrl+Shift+O"));
    // The start button's caption changes while a run is busy; its name is its caption, so a
    // screen reader always reads what the button will do.
    PushButton2->setAccessibleDescription(QStringLiteral("Ctrl+Return"));
    PushButton4->setAccessibleName(QStringLiteral("Clear list"));
    PushButton5->setAccessibleName(QStringLiteral("Load sample files"));
    Frame5->setAccessibleName(QStringLiteral("Save option"));
    Option2->setAccessibleName(QStringLiteral("Save results in folder of original file"));
    Option1->setAccessibleName(QStringLiteral("Save results to this folder"));
    Frame2->setAccessibleName(QStringLiteral("Output folder"));
    Text2->setAccessibleName(QStringLiteral("Output folder path"));
    PushButton6->setAccessibleName(QStringLiteral("Choose output folder"));
}

}  // namespace pelomar
