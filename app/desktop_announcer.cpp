/*
 * Sends a run's progress and end to the desktop over the D-Bus connection it is given. The
 * constructor subscribes to the notification service's ActionInvoked signal. showProgress and
 * clearProgress both go through sendLauncherUpdate, which emits an Update signal carrying the
 * application address and a property map. notifyRunEnded calls Notify without waiting and stores
 * the number the reply brings in m_notificationId, which notificationActionInvoked compares before
 * emitting windowWanted. sendLauncherUpdate and notifyRunEnded return at once when the bus is not
 * connected.
 */
#include "app/desktop_announcer.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <algorithm>
#include <cmath>

namespace pelomar {

namespace {
constexpr char kNotifications[] = "org.freedesktop.Notifications";
constexpr char kNotificationsPath[] = "/org/freedesktop/Notifications";
constexpr char kLauncherEntry[] = "com.canonical.Unity.LauncherEntry";
// The launcher entry's signals come from any object path of the sender; docks look only at
// the application's address in the arguments.
constexpr char kLauncherPath[] = "/io/github/kelvarin/Pelomar/LauncherEntry";
// The action that clicking the notification itself starts.
constexpr char kShowAction[] = "default";
}  // namespace

DesktopAnnouncer::DesktopAnnouncer(const QDBusConnection& bus, const QString& desktopId,
                                   QObject* parent)
    : QObject(parent), m_bus(bus), m_desktopId(desktopId) {
    if (m_bus.isConnected()) {
        // ActionInvoked arrives for every program's notifications on the bus, so the slot must
        // filter by the notification number.
        m_bus.connect(kNotifications, kNotificationsPath, kNotifications,
                      QStringLiteral("ActionInvoked"), this,
                      SLOT(notificationActionInvoked(uint, QString)));
    }
}

// Example: a fraction of 0.456 gives 45.6, floored to 45, and 0.45 is sent. A fraction of 1.3 is
// clamped to 1.0 and gives 100. Because m_lastPercent starts at -1, the first call always sends.
void DesktopAnnouncer::showProgress(double fraction) {
    // Docks redraw on every signal: one per whole percent is plenty.
    const int percent = static_cast<int>(std::floor(std::clamp(fraction, 0.0, 1.0) * 100.0));
    if (percent == m_lastPercent) return;
    m_lastPercent = percent;
    sendLauncherUpdate(percent / 100.0, true);
}

void DesktopAnnouncer::clearProgress() {
    // Back to -1 so that the next run's first showProgress is sent even when it reports 0 percent.
    m_lastPercent = -1;
    sendLauncherUpdate(0.0, false);
}

void DesktopAnnouncer::sendLauncherUpdate(double fraction, bool visible) {
    if (!m_bus.isConnected()) return;
    QDBusMessage update =
        QDBusMessage::createSignal(kLauncherPath, kLauncherEntry, QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("progress"), fraction);
    properties.insert(QStringLiteral("progress-visible"), visible);
    // The signal carries the desktop entry's address first and the property map second; an entry
    // that is not visible hides the progress bar.
    update << QStringLiteral("application://%1.desktop").arg(m_desktopId) << properties;
    m_bus.send(update);
}

void DesktopAnnouncer::notifyRunEnded(bool stopped, int converted, int failed) {
    if (!m_bus.isConnected()) return;
    const QString summary = stopped
                                ? QCoreApplication::translate("MainWindow", "Conversion stopped")
                                : QCoreApplication::translate("MainWindow", "Conversion finished");
    const QString body =
        QCoreApplication::translate("MainWindow", "Converted: %1\nCould not be converted: %2")
            .arg(converted)
            .arg(failed);
    QDBusMessage notify = QDBusMessage::createMethodCall(kNotifications, kNotificationsPath,
                                                         kNotifications, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), m_desktopId);
    // Notify arguments in order: application name, the number to replace (0 before any reply, so a
    // new notification; afterwards the earlier one is replaced), icon, summary, body, action key
    // and label pairs, hints, and timeout -1 for the server's default.
    notify << QCoreApplication::applicationName() << m_notificationId << m_desktopId << summary
           << body
           << QStringList{QString::fromLatin1(kShowAction),
                          QCoreApplication::translate("MainWindow", "Show Window")}
           << hints << -1;
    // The answer (the notification's number) comes later; the window does not wait for it.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                const QDBusPendingReply<uint> reply = *call;
                // A failed or invalid reply keeps the previous number.
                if (reply.isValid()) m_notificationId = reply.value();
                call->deleteLater();
            });
}

void DesktopAnnouncer::notificationActionInvoked(uint id, const QString& action) {
    // Only the default action on this program's latest notification brings the window back.
    if (id == m_notificationId && action == QLatin1String(kShowAction)) emit windowWanted();
}

}  // namespace pelomar
