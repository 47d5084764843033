// The program's command line: files and folders to put into the list at start, as a file
// manager's "Open With" hands them over.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace pelomar {

struct ProgramArguments {
    // Full paths in the given order, each to be handled as a drop of that path.
    QStringList paths;
    // Set when the program should print the message and end with this status instead of
    // showing its window (help, version, an unknown option).
    std::optional<int> exitStatus;
    QString message;
};

// Reads the arguments (the program's name first, Qt's own options already taken out). Relative
// paths are taken from workingFolder; "file://" addresses become paths; an empty argument is
// skipped.
ProgramArguments parseProgramArguments(const QStringList& arguments, const QString& workingFolder);

}  // namespace pelomar
