#include "app/program_arguments.h"

#include <QCommandLineParser>
#include <QDir>
#include <QUrl>

namespace pelomar {

namespace {

constexpr int kBadCommandLine = 2;

// Written out rather than taken from the parser, whose text needs the application object and
// so a display: help must work on a plain terminal too.
constexpr char kUsage[] =
    "Usage: pelomar [options] [FILE|FOLDER]...\n"
    "Converts batches of JPEG pictures to PNG. The window starts with the files given in its\n"
    "list, and every file of each folder tree given, in the order given.\n"
    "\n"
    "Options:\n"
    "  -h, --help     Shows this help.\n"
    "  -v, --version  Shows the version.\n"
    "  --             Everything after it is a file or folder, even when it begins with '-'.\n";

QString fullPath(const QString& argument, const QString& workingFolder) {
    QString path = argument;
    if (argument.startsWith(QLatin1String("file://"))) path = QUrl(argument).toLocalFile();
    return QDir::toNativeSeparators(QDir::cleanPath(QDir(workingFolder).absoluteFilePath(path)));
}

ProgramArguments endWith(int status, const QString& message) {
    ProgramArguments result;
    result.exitStatus = status;
    result.message = message;
    return result;
}

}  // namespace

ProgramArguments parseProgramArguments(const QStringList& arguments, const QString& workingFolder) {
    QCommandLineParser parser;
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("help"));
    const QCommandLineOption versionOption({QStringLiteral("v"), QStringLiteral("version")},
                                           QStringLiteral("version"));
    parser.addOption(helpOption);
    parser.addOption(versionOption);

    const QString usage = QString::fromLatin1(kUsage);
    if (!parser.parse(arguments)) {
        return endWith(kBadCommandLine, parser.errorText() + QLatin1Char('\n') + usage);
    }
    if (parser.isSet(helpOption)) return endWith(0, usage);
    if (parser.isSet(versionOption))
        return endWith(0, QStringLiteral("pelomar " PELOMAR_VERSION "\n"));

    ProgramArguments result;
    for (const QString& argument : parser.positionalArguments()) {
        if (argument.isEmpty()) continue;
        result.paths << fullPath(argument, workingFolder);
    }
    return result;
}

}  // namespace pelomar
