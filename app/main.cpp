#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <cstdlib>

#include "app/main_window.h"
#include "app/settings_store.h"
#include "conversion/conversion_run.h"
#include "conversion/run_folder.h"
#include "support/qt_dialogs.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelomar"));
    QApplication::setOrganizationName(QStringLiteral("Kelvarin"));
    // Work folders of earlier runs that were killed or crashed: their owners are gone.
    pelomar::removeAbandonedRunFolders(pelomar::ConversionRun::temporaryRoot());

    pelomar::SettingsStore settings;
    pelomar::QtMessageBoxes boxes;
    pelomar::QtFolderPicker picker;
    pelomar::QtOpenFileDialog openDialog;
    pelomar::QtFolderOpener opener;

    pelomar::Form1Services services;
    services.messageBoxes = &boxes;
    services.folderPicker = &picker;
    services.openFileDialog = &openDialog;
    services.folderOpener = &opener;
    services.settings = &settings;
    services.programFolder = QCoreApplication::applicationDirPath();
    // Closing the window in the middle of a long command ends the program right there;
    // every setting was already written when it changed.
    services.endProgramNow = [] { std::_Exit(0); };

    pelomar::Form1 form(services);
    boxes.setOwner(&form);
    picker.setOwner(&form);
    openDialog.setOwner(&form);
    form.Form_Load();

    const QRect screen = form.screen()->availableGeometry();
    form.move(screen.center() - form.rect().center());
    form.show();
    return app.exec();
}
