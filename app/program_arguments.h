// The program's command line: files and folders to put into the list at start, as a file
// manager's "Open With" hands them over.
#pragma once

#include <QByteArrayList>
#include <QString>
#include <optional>

namespace pelomar {

struct ProgramArguments {
    // Full paths in the given order, as the file system's own bytes, each to be handled as a
    // drop of that path.
    QByteArrayList paths;
    // Set when the program should print the message and end with this status instead of
    // showing its window (help, version, an unknown option).
    std::optional<int> exitStatus;
    QString message;
};

// Reads the arguments as the program was given them (the program's name first, Qt's own options
// already taken out). Relative paths are taken from workingFolder; "file://" addresses become
// paths; an empty argument is skipped. Paths keep their bytes: no text comes in between.
ProgramArguments parseProgramArguments(const QByteArrayList& arguments,
                                       const QByteArray& workingFolder);

}  // namespace pelomar
