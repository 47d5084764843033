#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/main_window.h"
#include "app/program_arguments.h"
#include "batch/conversion_run.h"
#include "batch/run_folder.h"
#include "support/qt_dialogs.h"
#include "support/settings_store.h"

namespace {

// Prints the message and gives the exit status when the arguments ask for no window.
std::optional<int> endWithoutWindow(const pelomar::ProgramArguments& arguments) {
    if (arguments.exitStatus) {
        std::fputs(qPrintable(arguments.message), *arguments.exitStatus == 0 ? stdout : stderr);
    }
    return arguments.exitStatus;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Help and version need no display, so they are answered before Qt connects to one. Qt's
    // own options (-platform, -style ...) are known only once the application object has taken
    // them out; the arguments are read again then.
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i) rawArguments << QString::fromLocal8Bit(argv[i]);
    const pelomar::ProgramArguments early = pelomar::parseProgramArguments(rawArguments, {});
    if (early.exitStatus == 0) return *endWithoutWindow(early);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelomar"));
    QApplication::setOrganizationName(QStringLiteral("Kelvarin"));
    // Work folders of earlier runs that were killed or crashed: their owners are gone.
    pelomar::removeAbandonedRunFolders(pelomar::ConversionRun::temporaryRoot());

    const pelomar::ProgramArguments arguments =
        pelomar::parseProgramArguments(QApplication::arguments(), QDir::currentPath());
    if (const std::optional<int> status = endWithoutWindow(arguments)) return *status;

    pelomar::SettingsStore settings;
    pelomar::QtMessageBoxes boxes;
    pelomar::QtFolderPicker picker;
    pelomar::QtOpenFileDialog openDialog;
    pelomar::QtFolderOpener opener;

    pelomar::MainWindowServices services;
    services.messageBoxes = &boxes;
    services.folderPicker = &picker;
    services.openFileDialog = &openDialog;
    services.folderOpener = &opener;
    services.settings = &settings;
    services.programFolder = QCoreApplication::applicationDirPath();
    // Closing the window in the middle of a long command ends the program right there;
    // every setting was already written when it changed.
    services.endProgramNow = [] { std::_Exit(0); };

    pelomar::MainWindow form(services);
    boxes.setOwner(&form);
    picker.setOwner(&form);
    openDialog.setOwner(&form);
    form.load();

    const QRect screen = form.screen()->availableGeometry();
    form.move(screen.center() - form.rect().center());
    form.show();
    // The files come in once the window is up, so a large folder fills a visible list.
    if (!arguments.paths.isEmpty()) {
        QTimer::singleShot(0, &form, [&] { form.addCommandLinePaths(arguments.paths); });
    }
    return app.exec();
}
