/*
 * Builds the Save Option group box, ties each control to the settings store, and reads the
 * controls back as OutputOptions for a run. The constructor creates the widgets first and only
 * then names and connects them, so every member pointer is set before any handler can fire. After
 * construction, restore loads the stored values through the caller's StepRunner. The keep and
 * existing controls are set under signal blockers, so loading them writes nothing back. The folder
 * box and the destination buttons are set unblocked, so their handlers store the restored values
 * again. enableChosenFolderControls greys the folder frame and Keep subfolders whenever the
 * results do not go to the chosen folder.
 */
#include "app/output_options_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include "app/window_layout.h"
#include "support/error_report.h"
#include "support/folder_picker.h"
#include "support/path_rules.h"
#include "support/setting_keys.h"
#include "support/settings_store.h"

namespace pelomar {

OutputOptionsPanel::OutputOptionsPanel(const OutputOptionsServices& services, QWidget* parent)
    : QGroupBox(QCoreApplication::translate("MainWindow", "Save Option"), parent),
      m_services(services) {
    // Settings is read or written by every handler, and messageBoxes carries browse failures, so
    // the caller must supply both.
    Q_ASSERT(services.settings && services.messageBoxes);
    setObjectName(QStringLiteral("saveOptionGroup"));
    // Like every child below, position and size come from twipRect, and child coordinates are
    // relative to this box.
    setGeometry(twipRect(120, 3730, 7800, 1815));
    // The three create steps must come before setAccessibleNames and connectControls, which use
    // every member these steps build.
    createDestinationControls();
    createKeepControls();
    createExistingControls();
    setAccessibleNames();
    connectControls();
}

void OutputOptionsPanel::createDestinationControls() {
    m_besideSourceOption = new QRadioButton(
        QCoreApplication::translate("MainWindow", "Save results in folder of original file"), this);
    m_besideSourceOption->setObjectName(QStringLiteral("saveBesideSourceOption"));
    // The beside-source row sits below the folder frame, while the to-folder row is at the top of
    // the box.
    m_besideSourceOption->setGeometry(twipRect(240, 1410, 3615, 255));
    m_toFolderOption = new QRadioButton(
        QCoreApplication::translate("MainWindow", "Save results to this folder:"), this);
    m_toFolderOption->setObjectName(QStringLiteral("saveToFolderOption"));
    m_toFolderOption->setGeometry(twipRect(240, 300, 3615, 255));
    // The panel opens on the chosen-folder destination, so the folder controls start enabled even
    // before restore runs.
    m_toFolderOption->setChecked(true);

    m_folderFrame = new QFrame(this);
    m_folderFrame->setObjectName(QStringLiteral("outputFolderFrame"));
    m_folderFrame->setGeometry(twipRect(480, 510, 6840, 810));
    m_folderFrame->setFrameShape(QFrame::NoFrame);

    // The edit and the browse button are children of the frame, so disabling the frame in
    // enableChosenFolderControls greys both at once.
    m_folderEdit = new QLineEdit(m_folderFrame);
    m_folderEdit->setObjectName(QStringLiteral("outputFolderEdit"));
    m_folderEdit->setGeometry(twipRect(240, 300, 5670, 345));
    m_browseButton =
        makeButton(m_folderFrame, QStringLiteral("..."), twipRect(6000, 300, 600, 345));
    m_browseButton->setObjectName(QStringLiteral("browseButton"));
}

// In the free space right of the two option rows, above the folder frame, whose visible
// controls begin lower down.
void OutputOptionsPanel::createKeepControls() {
    m_keepSubfoldersOption =
        new QCheckBox(QCoreApplication::translate("MainWindow", "Keep subfolders"), this);
    m_keepSubfoldersOption->setObjectName(QStringLiteral("keepSubfoldersOption"));
    m_keepSubfoldersOption->setGeometry(twipRect(3960, 300, 3720, 255));
    m_keepSubfoldersOption->setToolTip(wrappingToolTip(QCoreApplication::translate(
        "MainWindow",
        "Files added with a folder keep that folder and its subfolders inside "
        "the chosen folder. Files added one by one go into the chosen folder "
        "itself.")));
    m_keepFileDatesOption =
        new QCheckBox(QCoreApplication::translate("MainWindow", "Keep file dates"), this);
    m_keepFileDatesOption->setObjectName(QStringLiteral("keepFileDatesOption"));
    m_keepFileDatesOption->setGeometry(twipRect(3960, 1410, 3720, 255));
    m_keepFileDatesOption->setToolTip(wrappingToolTip(QCoreApplication::translate(
        "MainWindow", "Each PNG gets the date and time its original file was last changed.")));
    // Raising puts both check boxes on top of their siblings, so the folder frame, whose rectangle
    // the subfolders row overlaps, cannot hide them.
    for (QCheckBox* option : {m_keepSubfoldersOption, m_keepFileDatesOption}) option->raise();
}

// In the strip between the folder option's row and the folder box, which holds nothing of the
// folder frame: it applies beside the sources as much as in the chosen folder.
void OutputOptionsPanel::createExistingControls() {
    m_existingLabel =
        new QLabel(QCoreApplication::translate("MainWindow", "If a PNG is already there:"), this);
    m_existingLabel->setObjectName(QStringLiteral("existingLabel"));
    m_existingLabel->setGeometry(twipRect(720, 555, 3180, 255));
    m_existingChoice = new QComboBox(this);
    m_existingChoice->setObjectName(QStringLiteral("existingChoice"));
    m_existingChoice->setGeometry(twipRect(3960, 555, 2400, 255));
    // Each item carries its ExistingPng value as data, so options() and restoreExistingChoice go
    // by data rather than by position, and reordering the items is harmless.
    m_existingChoice->addItem(QCoreApplication::translate("MainWindow", "Replace"),
                              static_cast<int>(ExistingPng::Replace));
    m_existingChoice->addItem(QCoreApplication::translate("MainWindow", "Skip"),
                              static_cast<int>(ExistingPng::Skip));
    m_existingChoice->addItem(QCoreApplication::translate("MainWindow", "Add a number"),
                              static_cast<int>(ExistingPng::Number));
    // With a buddy set, the label's shortcut passes focus to the combo box.
    m_existingLabel->setBuddy(m_existingChoice);
    // Both lie inside the frame's rectangle, so they are raised to stay visible and clickable; as
    // children of the panel rather than the frame, they stay usable when the frame is greyed.
    m_existingLabel->raise();
    m_existingChoice->raise();
}

void OutputOptionsPanel::setAccessibleNames() {
    setAccessibleName(QCoreApplication::translate("MainWindow", "Save option"));
    m_besideSourceOption->setAccessibleName(
        QCoreApplication::translate("MainWindow", "Save results in folder of original file"));
    m_toFolderOption->setAccessibleName(
        QCoreApplication::translate("MainWindow", "Save results to this folder"));
    m_folderFrame->setAccessibleName(QCoreApplication::translate("MainWindow", "Output folder"));
    m_folderEdit->setAccessibleName(
        QCoreApplication::translate("MainWindow", "Output folder path"));
    m_browseButton->setAccessibleName(
        QCoreApplication::translate("MainWindow", "Choose output folder"));
    m_keepSubfoldersOption->setAccessibleName(
        QCoreApplication::translate("MainWindow", "Keep subfolders"));
    m_keepFileDatesOption->setAccessibleName(
        QCoreApplication::translate("MainWindow", "Keep file dates"));
    m_existingChoice->setAccessibleName(
        QCoreApplication::translate("MainWindow", "If a PNG is already there"));
}

void OutputOptionsPanel::connectControls() {
    // The lambdas capture this reference, which names the store itself, so they stay valid after
    // this function returns as long as the store outlives the panel.
    SettingsStore& settings = *m_services.settings;
    // Writing may fail (a read-only settings folder); the choice still holds for this session.
    //
    // A radio button tells of every click and of every time it becomes selected, by a click or
    // in code. The handler only stores the current state, so hearing twice of one click does
    // no harm.
    for (QRadioButton* option : {m_toFolderOption, m_besideSourceOption}) {
        // toggled fires both for the button gaining the check and for the one losing it; only the
        // gaining one stores, and destinationChosen writes both keys anyway.
        connect(option, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked) destinationChosen();
        });
        // A click on the button that is already selected emits no toggled, only clicked.
        connect(option, &QRadioButton::clicked, this, [this] { destinationChosen(); });
    }
    // Every edit writes the full text, an empty one included; the setText calls in restore and
    // browseForFolder pass through here too.
    connect(m_folderEdit, &QLineEdit::textChanged, this,
            [&settings](const QString& text) { settings.write(kOutputFolderSetting, text); });
    connect(m_keepSubfoldersOption, &QCheckBox::toggled, this, [&settings](bool checked) {
        settings.write(kKeepSubfoldersSetting, booleanToText(checked));
    });
    connect(m_keepFileDatesOption, &QCheckBox::toggled, this, [&settings](bool checked) {
        settings.write(kKeepFileDatesSetting, booleanToText(checked));
    });
    // The value is read back through options(), so the stored text follows the item's data, not
    // its index.
    connect(m_existingChoice, &QComboBox::currentIndexChanged, this, [this, &settings] {
        settings.write(kExistingSetting, settingTextOf(options().existing));
    });
    connect(m_browseButton, &QPushButton::clicked, this, &OutputOptionsPanel::browseForFolder);
}

void OutputOptionsPanel::destinationChosen() {
    // Both keys are written every time, because they are stored separately and restore can leave
    // both buttons cleared.
    m_services.settings->write(kSaveToFolderSetting, booleanToText(m_toFolderOption->isChecked()));
    m_services.settings->write(kSaveBesideSourceSetting,
                               booleanToText(m_besideSourceOption->isChecked()));
    // Called last, so the greying follows the state just stored.
    enableChosenFolderControls();
}

OutputOptions OutputOptionsPanel::options() const {
    OutputOptions options;
    // If neither button is selected, which restore can produce, destination keeps OutputOptions'
    // default.
    if (m_toFolderOption->isChecked())
        options.destination = OutputOptions::Destination::ChosenFolder;
    else if (m_besideSourceOption->isChecked())
        options.destination = OutputOptions::Destination::BesideSource;
    options.folder = m_folderEdit->text();
    options.keepSubfolders = m_keepSubfoldersOption->isChecked();
    options.keepFileDates = m_keepFileDatesOption->isChecked();
    options.existing = static_cast<ExistingPng>(m_existingChoice->currentData().toInt());
    return options;
}

void OutputOptionsPanel::restore(StepRunner& steps) {
    steps.step(132, [this] {
        // The default is worked out first, so a missing desktop is reported on every start.
        const QString desktop = m_services.desktopFolder ? m_services.desktopFolder() : QString();
        failIf(desktop.isEmpty(), QStringLiteral("The desktop folder cannot be found"));
        // A stored folder wins. Otherwise the default is the desktop with a trailing separator,
        // for example "/d" gives "/d/", and with no desktop it is the separator alone.
        m_folderEdit->setText(
            m_services.settings->read(kOutputFolderSetting, desktop + nativeSeparator()));
    });
    // A missing key falls back to defaultValue. Any text, stored or default, that textToBoolean
    // rejects makes the step fail, with the key and the text in its message.
    const auto restoreOption = [this](const QString& key, int defaultValue, QRadioButton* option) {
        const QString stored = m_services.settings->read(key, defaultValue);
        const std::optional<bool> selected = textToBoolean(stored);
        failIf(!selected, QStringLiteral("Type mismatch: the setting \"%1\" holds \"%2\", which "
                                         "is neither True nor False")
                              .arg(key, stored));
        // setOptionSelected can also clear a button that is already on, which setChecked alone
        // cannot do in an exclusive group.
        setOptionSelected(option, *selected);
    };
    // In this order the beside-source value is applied last: if both are stored as True it ends
    // selected, and if both are False neither button is.
    steps.step(134, [&] { restoreOption(kSaveToFolderSetting, 1, m_toFolderOption); });
    steps.step(136, [&] { restoreOption(kSaveBesideSourceSetting, 0, m_besideSourceOption); });
    // These two never fail, so they run outside the steps.
    restoreKeepOptions();
    restoreExistingChoice();
    // Needed after the restores because clearing a button emits only toggled(false), which does
    // not call destinationChosen, so the greying would otherwise stay stale.
    enableChosenFolderControls();
}

void OutputOptionsPanel::restoreKeepOptions() {
    // Off unless stored as True: a missing or damaged value is not worth a report. Restoring
    // is no change, so nothing is written back.
    const auto stored = [this](const QString& key) {
        const std::optional<QString> text = m_services.settings->readIfPresent(key);
        // Case is ignored, so "true" and "TRUE" also switch the option on; any other text, such as
        // "1", leaves it off.
        return text && text->compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    };
    // The blockers last until the function returns, so neither setChecked reaches the handlers
    // that write the store.
    const QSignalBlocker subfolders(m_keepSubfoldersOption);
    const QSignalBlocker dates(m_keepFileDatesOption);
    m_keepSubfoldersOption->setChecked(stored(kKeepSubfoldersSetting));
    m_keepFileDatesOption->setChecked(stored(kKeepFileDatesSetting));
}

void OutputOptionsPanel::restoreExistingChoice() {
    // Like the keep options: a missing or unknown value means the default, unreported and not
    // written back.
    const ExistingPng stored =
        existingPngFromSetting(m_services.settings->readIfPresent(kExistingSetting));
    const QSignalBlocker blocker(m_existingChoice);
    m_existingChoice->setCurrentIndex(m_existingChoice->findData(static_cast<int>(stored)));
}

void OutputOptionsPanel::enableChosenFolderControls() {
    const bool toChosenFolder = m_toFolderOption->isChecked();
    m_folderFrame->setEnabled(toChosenFolder);
    // Keep file dates and the existing choice stay enabled because they apply to either
    // destination.
    m_keepSubfoldersOption->setEnabled(toChosenFolder);
}

void OutputOptionsPanel::setOptionSelected(QRadioButton* option, bool selected) {
    // Turning a button on, or turning off one that is already off, needs only a plain setChecked.
    if (selected || !option->isChecked()) {
        option->setChecked(selected);
        return;
    }
    // A group's selected button cannot be cleared while the group is exclusive; stored
    // settings may still ask for neither button to be selected.
    option->setAutoExclusive(false);
    option->setChecked(false);
    // Exclusivity comes back at once, so later clicks still switch between the two buttons.
    option->setAutoExclusive(true);
}

void OutputOptionsPanel::browseForFolder() {
    // This runner is separate from the start-up one and reports to messageBoxes under its own
    // source.
    StepRunner steps(*m_services.messageBoxes, reportSource("Form1.PushButton6_Click"));
    QString chosen;
    steps.step(100, [&] {
        // The dialog opens at the last folder chosen, which is stored apart from the output folder
        // box.
        const QString lastFolder = m_services.settings->read(kLastOutputFolderSetting, QString());
        chosen = m_services.folderPicker->browseForFolder(
            QCoreApplication::translate("MainWindow", "Please select folder:"), lastFolder);
    });
    // An empty result leaves the box and the stored last folder unchanged; this also covers a
    // failed first step, which leaves chosen empty.
    if (chosen.isEmpty()) return;
    steps.step(104, [&] {
        QString error;
        // write returns false on failure and fills error, which becomes the report's text.
        failIf(!m_services.settings->write(kLastOutputFolderSetting, chosen, &error), error);
    });
    // A root such as "/" already ends in the separator.
    const bool endsWithSeparator = chosen.endsWith(nativeSeparator());
    // For example "/data/pics" becomes "/data/pics/" while "/" stays "/"; the box's textChanged
    // handler then stores the setting.
    m_folderEdit->setText(endsWithSeparator ? chosen : chosen + nativeSeparator());
}

QList<QWidget*> OutputOptionsPanel::areas() {
    // Ten widgets, the panel included; the frame is listed as well as the edit and the button it
    // holds.
    return {this,
            m_folderFrame,
            m_toFolderOption,
            m_besideSourceOption,
            m_folderEdit,
            m_browseButton,
            m_keepSubfoldersOption,
            m_keepFileDatesOption,
            m_existingLabel,
            m_existingChoice};
}

void OutputOptionsPanel::continueKeyboardOrder(QWidget* previous) {
    // previous comes first so the chain links onto it. The label is left out because it takes no
    // focus, and the beside-source option comes before the to-folder one although it sits lower.
    QWidget* order[] = {previous,
                        this,
                        m_besideSourceOption,
                        m_toFolderOption,
                        m_folderFrame,
                        m_folderEdit,
                        m_browseButton,
                        m_keepSubfoldersOption,
                        m_keepFileDatesOption,
                        m_existingChoice};
    // setTabOrder(a, b) puts b right after a, so linking each neighbouring pair makes the order
    // follow the array.
    for (size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

void OutputOptionsPanel::fillBackground(const QColor& colour) {
    // Only the panel, the two radio buttons and the frame are painted here.
    for (QWidget* widget : std::initializer_list<QWidget*>{this, m_toFolderOption,
                                                           m_besideSourceOption, m_folderFrame}) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, colour);
        widget->setPalette(palette);
        // Without auto-fill these widgets would not paint their Window colour themselves.
        widget->setAutoFillBackground(true);
    }
}

}  // namespace pelomar
