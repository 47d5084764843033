// Helpers shared by the core tests.
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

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

// Waits, looking every 10 ms, until done holds or waitMs has passed, for work that ends on a
// thread the test does not own or that comes back through the event loop, whose events run
// meanwhile where an application exists. Returns whether done holds.
inline bool waitUntil(const std::function<bool()>& done, int waitMs = 5000) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && !waited.hasExpired(waitMs)) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(
            std::chrono::milliseconds(QCoreApplication::instance() ? 1 : 10));
    }
    return done();
}

// Lets the application's events run for about ms milliseconds.
inline void letEventsRunFor(int ms) {
    waitUntil([] { return false; }, ms);
}

// Root ignores file modes, so denials made with chmod cannot be produced.
inline bool runningAsRoot() {
    return ::geteuid() == 0;
}

// A fresh file system at path that may not execute programs, as hardened systems mount their
// temporary folder. Mounting needs root; elsewhere mounted() is false and reason() says why.
class NoexecMount {
  public:
    explicit NoexecMount(const QString& path) : m_path(QFile::encodeName(path)) {
        QDir().mkpath(path);
        if (::mount("tmpfs", m_path.constData(), "tmpfs", MS_NOEXEC | MS_NOSUID | MS_NODEV,
                    "size=64m,mode=0700") == 0)
            m_mounted = true;
        else
            m_reason =
                QStringLiteral("cannot mount a noexec file system here: ") + qt_error_string(errno);
    }
    ~NoexecMount() {
        if (m_mounted) ::umount2(m_path.constData(), MNT_DETACH);
    }
    NoexecMount(const NoexecMount&) = delete;
    NoexecMount& operator=(const NoexecMount&) = delete;

    bool mounted() const { return m_mounted; }
    std::string reason() const { return m_reason.toStdString(); }

  private:
    QByteArray m_path;
    bool m_mounted = false;
    QString m_reason;
};

inline bool writeFile(const QString& path, const QByteArray& bytes = "x") {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace pelomar::testing
