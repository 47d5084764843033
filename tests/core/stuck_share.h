// A real share whose server has gone, stood in for by a FUSE file system that shows a folder's
// files and stops answering on demand (tests/tools/stuck_fs.cpp).
#pragma once

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <string>

namespace pelomar::testing {

class StuckShare {
  public:
    // Shows the files of folder at mountPoint; flag is the file whose presence makes it hang.
    StuckShare(const QString& folder, const QString& mountPoint, const QString& flag)
        : m_mountPoint(mountPoint), m_flag(flag) {
#ifdef PELOMAR_STUCK_FS
        QDir().mkpath(folder);
        QDir().mkpath(mountPoint);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral(PELOMAR_STUCK_FS), {folder, mountPoint, flag});
        if (!m_process.waitForStarted(5000)) {
            m_reason = "stuck_fs did not start";
            return;
        }
        const auto deviceOf = [](const QString& path) {
            struct stat info {};
            return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_dev : dev_t(0);
        };
        const dev_t outside = deviceOf(folder);
        // Ends early where the file system's process gave up.
        for (int i = 0; i < 500; ++i) {
            if (deviceOf(mountPoint) != outside) {
                m_mounted = true;
                return;
            }
            if (m_process.waitForFinished(10)) break;
        }
        m_process.kill();
        m_process.waitForFinished(5000);
        m_reason = "FUSE mounts are not allowed here: " +
                   QString::fromLocal8Bit(m_process.readAll()).trimmed().toStdString();
#else
        (void)folder;
        m_reason = "built without FUSE";
#endif
    }
    ~StuckShare() {
        answer();
        if (!m_mounted) return;
        // Detached at once even while a call left behind still holds a file of it open; then
        // the file system's process is ended.
        QProcess::execute(QStringLiteral("fusermount3"),
                          {QStringLiteral("-u"), QStringLiteral("-z"), m_mountPoint});
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    StuckShare(const StuckShare&) = delete;
    StuckShare& operator=(const StuckShare&) = delete;

    bool mounted() const {
        return m_mounted;
    }
    const std::string& reason() const {
        return m_reason;
    }

    // From now on every call into the share waits, as for a server that has gone.
    void hang() {
        QFile flag(m_flag);
        flag.open(QIODevice::WriteOnly);
    }
    // The server is back: waiting calls are answered.
    void answer() {
        QFile::remove(m_flag);
    }

  private:
    QString m_mountPoint;
    QString m_flag;
    QProcess m_process;
    bool m_mounted = false;
    std::string m_reason;
};

}  // namespace pelomar::testing
