// Helpers shared by the core tests.
#pragma once

#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>

namespace pelomar::testing {

// One application object for the whole test program, made on first use, so that the code
// under test really lets events run. Tests that need none never create it.
inline QCoreApplication& testApplication() {
    static int argc = 1;
    static char name[] = "pelomar_core_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Root ignores file modes, so denials made with chmod cannot be produced.
inline bool runningAsRoot() {
    return ::geteuid() == 0;
}

inline bool writeFile(const QString& path, const QByteArray& bytes = "x") {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace pelomar::testing
