// What the desktop hears of a run, over the session bus: progress on the program's taskbar
// entry (com.canonical.Unity.LauncherEntry, read by Plasma's task manager and the common docks)
// and a notification when a run ends unseen (org.freedesktop.Notifications), whose action
// brings the window back. Without a bus nothing is sent and nothing fails.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace pelomar {

class DesktopAnnouncer : public QObject {
    Q_OBJECT
  public:
    // desktopId: the desktop entry's name without ".desktop", which both services identify the
    // program by.
    DesktopAnnouncer(const QDBusConnection& bus, const QString& desktopId,
                     QObject* parent = nullptr);

    // The taskbar entry shows this fraction (0..1) of the run done.
    void showProgress(double fraction);
    // The run is over: the taskbar entry shows no progress.
    void clearProgress();
    // A notification with the run's final counts.
    void notifyRunEnded(bool stopped, int converted, int failed);

  signals:
    // The user chose the notification's action.
    void windowWanted();

  private slots:
    void notificationActionInvoked(uint id, const QString& action);

  private:
    void sendLauncherUpdate(double fraction, bool visible);

    QDBusConnection m_bus;
    QString m_desktopId;
    int m_lastPercent = -1;
    uint m_notificationId = 0;
};

}  // namespace pelomar
