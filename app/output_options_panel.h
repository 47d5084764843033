// The window's "Save Option" box: where the PNG files go and how they land. It owns its
// controls, keeps their settings up to date as the user changes them, greys what does not
// apply, and gives a run the options as they stand.
#pragma once

#include <QGroupBox>
#include <QList>
#include <QString>
#include <functional>

#include "batch/output_options.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace pelomar {

class FolderPicker;
class MessageBoxes;
class SettingsStore;
class StepRunner;

struct OutputOptionsServices {
    SettingsStore* settings = nullptr;
    FolderPicker* folderPicker = nullptr;
    // Where the browse command reports a failure.
    MessageBoxes* messageBoxes = nullptr;
    // The user's desktop folder, the default output folder; empty when it cannot be found.
    std::function<QString()> desktopFolder;
};

class OutputOptionsPanel : public QGroupBox {
    Q_OBJECT
  public:
    OutputOptionsPanel(const OutputOptionsServices& services, QWidget* parent);

    // Sets the controls from the stored settings, as the window loads. The folder and the two
    // destination options report their failures as steps of the window's start-up.
    void restore(StepRunner& steps);

    // The options as the controls show them now.
    OutputOptions options() const;

    // The folder dialog of the "..." button; a chosen folder goes into the box.
    void browseForFolder();

    // The panel and every control in it, for the window's pointer tracking.
    QList<QWidget*> areas();
    // Puts the panel's controls into the keyboard order, after previous.
    void continueKeyboardOrder(QWidget* previous);
    // Paints the panel and its plain containers with this colour, as a skin wants.
    void fillBackground(const QColor& colour);

  private:
    void createDestinationControls();
    void createKeepControls();
    void createExistingControls();
    void setAccessibleNames();
    void connectControls();
    void destinationChosen();
    void restoreKeepOptions();
    void restoreExistingChoice();
    // Whether the options that only apply to the chosen folder can be changed.
    void enableChosenFolderControls();
    static void setOptionSelected(QRadioButton* option, bool selected);

    OutputOptionsServices m_services;
    QRadioButton* m_toFolderOption = nullptr;
    QRadioButton* m_besideSourceOption = nullptr;
    QFrame* m_folderFrame = nullptr;
    QLineEdit* m_folderEdit = nullptr;
    QPushButton* m_browseButton = nullptr;
    QCheckBox* m_keepSubfoldersOption = nullptr;
    QCheckBox* m_keepFileDatesOption = nullptr;
    QLabel* m_existingLabel = nullptr;
    QComboBox* m_existingChoice = nullptr;
};

}  // namespace pelomar
