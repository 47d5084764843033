// The program's only window.
#pragma once

#include <QCursor>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "conversion/conversion_run.h"
#include "filelist/entry_reorder.h"
#include "support/message_boxes.h"

class QFrame;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidgetItem;
class QDragMoveEvent;
class QDropEvent;

namespace pelomar {

class FileListView;
class FolderOpener;
class FolderPicker;
class OpenFileDialog;
class ProgressBar;
class SettingsStore;
class SkinFramework;
class StepRunner;

// Everything outside the window that its commands touch, handed in so tests can stand in.
struct Form1Services {
    MessageBoxes* messageBoxes = nullptr;
    FolderPicker* folderPicker = nullptr;
    OpenFileDialog* openFileDialog = nullptr;
    FolderOpener* folderOpener = nullptr;
    SettingsStore* settings = nullptr;
    // Folder of the executable: the cursors, the skin and the samples live there.
    QString programFolder;
    // The user's desktop folder, or empty when it cannot be found.
    std::function<QString()> desktopFolder;
    // Ends the program when the window closes in the middle of a long command.
    std::function<void()> endProgramNow;
    // Where a conversion run takes its converter from and how it starts it; null for the
    // converter built into the program and real processes.
    ConverterSource* converter = nullptr;
    ProcessStarter* processStarter = nullptr;
    // The pointer's place on the screen.
    std::function<QPoint()> cursorScreenPosition;
    // Milliseconds on a monotonic clock, by which a folder scan lets the window's events run;
    // empty for the system's steady clock.
    std::function<qint64()> scanClock;
};

// The real desktop folder: the platform's desktop, or the home folder when there is none.
QString standardDesktopFolder();

class Form1 : public QWidget {
    Q_OBJECT
public:
    // Pointer codes shared by all commands.
    static constexpr int kPointerDefault = 0;
    static constexpr int kPointerBusy = 11;
    static constexpr int kPointerCustom = 99;

    explicit Form1(const Form1Services& services, QWidget* parent = nullptr);
    ~Form1() override;

    void Form_Load();
    QString applicationTitle() const { return m_applicationTitle; }

    int MousePointer() const { return m_mousePointer; }
    void setMousePointer(int code);
    bool hasCustomPointerImage() const { return m_handCursor.has_value(); }

    // Commands, as the buttons and the list run them.
    void PushButton1_Click();
    void PushButton2_Click();
    bool IsConverting() const;
    void PushButton3_Click();
    void PushButton4_Click();
    void PushButton5_Click();
    void PushButton6_Click();
    void Option1_Click();
    void Option2_Click();
    void Text2_Change();
    void ListView1_DblClick();
    void ListView1_KeyDown(int keyCode);
    void ListView1_ItemClick();
    void ListView1_MouseDown();
    void ListView1_MouseMove(const QPoint& positionInList);
    void ListView1_MouseUp();
    void ListView1_OLEDragOver(QDragMoveEvent* event);
    void ListView1_OLEDragDrop(QDropEvent* event);
    const EntryReorder& reorder() const { return *m_reorder; }

    // Files and folders named at start ("Open With"): each one as if it were dropped on the list.
    void addCommandLinePaths(const QStringList& paths);

    // The pointer-move handlers: over a push button, and over the other areas.
    void pushButtonMouseMove();
    void resetAreaMouseMove();

    // Controls, by the names the commands use.
    FileListView* ListView1 = nullptr;
    ProgressBar* ProgressBar1 = nullptr;
    QPushButton* PushButton1 = nullptr;
    QPushButton* PushButton2 = nullptr;
    QPushButton* PushButton3 = nullptr;
    QPushButton* PushButton4 = nullptr;
    QPushButton* PushButton5 = nullptr;
    QPushButton* PushButton6 = nullptr;
    QGroupBox* Frame5 = nullptr;
    QFrame* Frame2 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QLineEdit* Text2 = nullptr;
    SkinFramework* SkinFramework1 = nullptr;

signals:
    // The window is closing: long commands stop where they are.
    void closing();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // What a conversion run needs of the window.
    class RunHostAdapter : public RunHost {
    public:
        explicit RunHostAdapter(Form1& form) : m_form(form) {}
        int entryCount() const override;
        std::optional<QString> entryText(int index) const override;
        bool option1Selected() const override;
        bool option2Selected() const override;
        QString text2() const override;
        void setBusyPointer(bool busy) override;
        ProgressBarControl& progressBar() override;
        MessageBoxes& messageBoxes() override;

    private:
        Form1& m_form;
    };

    // Message boxes that show the application title when given none.
    class TitledMessageBoxes : public MessageBoxes {
    public:
        explicit TitledMessageBoxes(Form1& form) : m_form(form) {}
        void inform(const QString& title, const QString& text, Icon icon) override;
        bool askYesNo(const QString& title, const QString& text) override;

    private:
        Form1& m_form;
    };

    void createControls();
    void addKeyboardAccess();
    void ApplySkin();
    void SetApplicationTitle();
    void loadHandCursor();
    void restoreOutputOptions(StepRunner& steps);
    void checkSampleList(StepRunner& steps, int stepNumber);
    void Form_Unload();
    void setOptionSelected(QRadioButton* option, bool selected);
    bool isBusy() const { return m_mousePointer == kPointerBusy; }

    Form1Services m_services;
    TitledMessageBoxes m_boxes;
    RunHostAdapter m_runHost;
    std::unique_ptr<ConverterSource> m_builtInConverter;
    std::unique_ptr<ConversionRun> m_run;
    std::unique_ptr<EntryReorder> m_reorder;
    QString m_applicationTitle;
    int m_mousePointer = kPointerDefault;
    bool m_overrideCursorShown = false;
    std::optional<QCursor> m_handCursor;
    QString m_lastOutputFolder;
    QString m_lastFolder;
    // How many long commands (scan, run) are working inside a handler right now.
    int m_longCommandDepth = 0;
    bool m_closing = false;

    friend class LongCommandScope;
};

}  // namespace pelomar
