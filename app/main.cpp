#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <climits>
#include <cstdio>
#include <optional>
#include <vector>

#include "app/desktop_announcer.h"
#include "app/main_window.h"
#include "app/program_arguments.h"
#include "app/translations.h"
#include "batch/conversion_run.h"
#include "batch/run_folder.h"
#include "placement/folder_walk.h"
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

QByteArrayList argumentBytes(int argc, char* argv[]) {
    QByteArrayList arguments;
    for (int i = 0; i < argc; ++i) arguments << QByteArray(argv[i]);
    return arguments;
}

// The working folder's own bytes: its name need not be valid text.
QByteArray workingFolder() {
    std::vector<char> buffer(PATH_MAX + 1);
    if (::getcwd(buffer.data(), buffer.size())) return QByteArray(buffer.data());
    return QFile::encodeName(QDir::currentPath());
}

}  // namespace

int main(int argc, char* argv[]) {
    // Help and version need no display, so they are answered before Qt connects to one. Qt's
    // own options (-platform, -style ...) are known only once the application object has taken
    // them out; the arguments are read again then.
    const pelomar::ProgramArguments early =
        pelomar::parseProgramArguments(argumentBytes(argc, argv), "/");
    if (early.exitStatus == 0) return *endWithoutWindow(early);

    // A run holds each folder its results go into open until it ends.
    pelomar::placement::raiseOpenFileLimit();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelomar"));
    QApplication::setOrganizationName(QStringLiteral("Kelvarin"));
    // Ties the window to its desktop entry: a Wayland compositor's app id, and the entry whose
    // icon and name docks show for it.
    QGuiApplication::setDesktopFileName(QStringLiteral(PELOMAR_APP_ID));
    // The user's language (LANGUAGE, LANG): English when there is no translation for it.
    pelomar::installTranslations(app, QLocale::system());
    // Work folders of earlier runs that were killed or crashed, and the results they had
    // waiting beside their destinations: their owners are gone.
    pelomar::startRemovingAbandonedRunFolders(pelomar::runTemporaryRoot());

    // The application object has taken its own options out of argv; what is left keeps the
    // bytes the program was given, which QApplication::arguments() would have decoded.
    const pelomar::ProgramArguments arguments =
        pelomar::parseProgramArguments(argumentBytes(argc, argv), workingFolder());
    if (const std::optional<int> status = endWithoutWindow(arguments)) return *status;

    pelomar::SettingsStore settings;
    pelomar::QtMessageBoxes boxes;
    pelomar::QtFolderPicker picker;
    pelomar::QtOpenFileDialog openDialog;
    pelomar::QtFolderOpener opener;

    pelomar::DesktopAnnouncer desktop(QDBusConnection::sessionBus(),
                                      QStringLiteral(PELOMAR_APP_ID));

    pelomar::MainWindowServices services;
    services.desktop = &desktop;
    services.messageBoxes = &boxes;
    services.folderPicker = &picker;
    services.openFileDialog = &openDialog;
    services.folderOpener = &opener;
    services.settings = &settings;
    services.programFolder = QCoreApplication::applicationDirPath();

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
