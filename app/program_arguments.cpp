#include "app/program_arguments.h"

#include <QCommandLineParser>
#include <QFile>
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

// What QDir::cleanPath does to text, done to the bytes: "." and ".." resolved, doubled and
// trailing separators gone. The path is absolute.
QByteArray cleanAbsolutePath(const QByteArray& path) {
    QByteArrayList kept;
    for (const QByteArray& name : path.split('/')) {
        if (name.isEmpty() || name == ".") continue;
        if (name == "..") {
            if (!kept.isEmpty()) kept.removeLast();
            continue;
        }
        kept.append(name);
    }
    return '/' + kept.join('/');
}

// The argument's own bytes, never text: a name that is no valid UTF-8 must still name its file.
QByteArray fullPath(const QByteArray& argument, const QByteArray& workingFolder) {
    QByteArray path = argument;
    if (argument.startsWith("file://")) {
        // The escapes are undone byte by byte, as for a drop.
        const QUrl address(QString::fromLatin1(argument));
        path = QByteArray::fromPercentEncoding(address.path(QUrl::FullyEncoded).toLatin1());
    }
    if (!path.startsWith('/')) path = workingFolder + '/' + path;
    return cleanAbsolutePath(path);
}

ProgramArguments endWith(int status, const QString& message) {
    ProgramArguments result;
    result.exitStatus = status;
    result.message = message;
    return result;
}

}  // namespace

ProgramArguments parseProgramArguments(const QByteArrayList& arguments,
                                       const QByteArray& workingFolder) {
    QCommandLineParser parser;
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("help"));
    const QCommandLineOption versionOption({QStringLiteral("v"), QStringLiteral("version")},
                                           QStringLiteral("version"));
    parser.addOption(helpOption);
    parser.addOption(versionOption);

    // The parser reads text; it decides only about the options.
    QStringList texts;
    for (const QByteArray& argument : arguments) texts << QFile::decodeName(argument);
    const QString usage = QString::fromLatin1(kUsage);
    if (!parser.parse(texts)) {
        return endWith(kBadCommandLine, parser.errorText() + QLatin1Char('\n') + usage);
    }
    if (parser.isSet(helpOption)) return endWith(0, usage);
    if (parser.isSet(versionOption))
        return endWith(0, QStringLiteral("pelomar " PELOMAR_VERSION "\n"));

    // The parser knows no option that takes a value, so the paths are the arguments that are
    // no options, and every argument after "--", as it found them; their bytes come from here.
    ProgramArguments result;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QByteArray& argument = arguments.at(i);
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && argument.startsWith('-') && argument != "-") continue;
        if (argument.isEmpty()) continue;
        result.paths << fullPath(argument, workingFolder);
    }
    return result;
}

}  // namespace pelomar
