// The run as the desktop hears of it, on a private session bus of the test's own
// (dbus-daemon --session) with a small stand-in for the notification server and the dock.
#include "app/desktop_announcer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QVariantMap>

#include "tests/gui/run_test_support.h"

namespace pelomar::testing {
namespace {

constexpr char kDesktopId[] = "io.github.kelvarin.Pelomar";

// The notification server and the dock: records what the program sends them.
class DesktopListener : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    // One Notify call as received; the replaced id, icon and timeout are not kept.
    struct Notification {
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };
    // One launcher Update signal. A missing progress reads as 0 and a missing progress-visible as
    // false, because invalid variants convert that way.
    struct LauncherUpdate {
        QString application;
        double progress = 0;
        bool visible = false;
    };
    std::vector<Notification> notifications;
    std::vector<LauncherUpdate> updates;

  public slots:
    // Exported as a D-Bus method of the interface named in Q_CLASSINFO, through ExportAllSlots.
    // Every call answers with the same fixed id.
    uint Notify(const QString& appName, uint /*replacesId*/, const QString& /*icon*/,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int /*timeout*/) {
        notifications.push_back({appName, summary, body, actions, hints});
        return kNotificationId;
    }
    // Not exported as a method: SetUp connects it to the LauncherEntry Update signal from any
    // sender and path.
    void Update(const QString& application, const QVariantMap& properties) {
        updates.push_back({application, properties.value("progress").toDouble(),
                           properties.value("progress-visible").toBool()});
    }

  public:
    // The ActionInvoked signal in the action test carries this id, so that signal names the
    // notification the announcer was told of.
    static constexpr uint kNotificationId = 41;
};

class DesktopAnnouncerTest : public RunFixture {
  protected:
    void SetUp() override {
        RunFixture::SetUp();
        // --nofork keeps the daemon a child that terminate() can stop. --print-address=1 writes
        // the bus address to standard output, where it is read as the first line.
        m_daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!m_daemon.waitForStarted(5000)) GTEST_SKIP() << "no dbus-daemon here";
        ASSERT_TRUE(m_daemon.waitForReadyRead(5000));
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        // The listener and the announcer use separate named connections, so the Notifications name
        // is owned by a different client from the one calling it.
        QDBusConnection listenerBus = QDBusConnection::connectToBus(m_address, "listener");
        ASSERT_TRUE(listenerBus.isConnected());
        ASSERT_TRUE(listenerBus.registerService("org.freedesktop.Notifications"));
        ASSERT_TRUE(listenerBus.registerObject("/org/freedesktop/Notifications", &listener,
                                               QDBusConnection::ExportAllSlots));
        // An empty service and path match the Update signal whatever object sends it.
        ASSERT_TRUE(listenerBus.connect(QString(), QString(), "com.canonical.Unity.LauncherEntry",
                                        "Update", &listener, SLOT(Update(QString, QVariantMap))));
        announcer = std::make_unique<DesktopAnnouncer>(
            QDBusConnection::connectToBus(m_address, "window"), kDesktopId);
    }

    // The announcer is destroyed before its window connection is closed, and the daemon is stopped
    // only after both connections are gone.
    void TearDown() override {
        RunFixture::TearDown();
        announcer.reset();
        QDBusConnection::disconnectFromBus("window");
        QDBusConnection::disconnectFromBus("listener");
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            m_daemon.waitForFinished(5000);
        }
    }

    // A window on the private bus with one JPEG that converts and one file that does not.
    void startRunWithOneFailure() {
        // The window gets the observed message boxes and the announcer on the private bus in place
        // of the test services' own.
        MainWindowServices services = testServices();
        services.messageBoxes = &observedBoxes;
        services.desktop = announcer.get();
        startForm(services);
        m_form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_form.get()));
        // A text file named .jpg fails to convert, which gives the counts of 1 converted and 1
        // not.
        QFile broken(path("src/broken.jpg"));
        QDir().mkpath(path("src"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture");
        broken.close();
        addEntries({makeJpeg("src/good.jpg"), path("src/broken.jpg")});
        chooseOutputFolder(out);
    }

    DesktopListener listener;
    std::unique_ptr<DesktopAnnouncer> announcer;
    QString m_address;

  private:
    QProcess m_daemon;
};

// A user who went to another window learns of the end once, with the counts; one who watches
// the window sees its final message and gets no notification.
TEST_F(DesktopAnnouncerTest, NotifiesOnlyWhenTheWindowIsNotActive) {
    const struct {
        const char* name;
        bool windowActive;
        std::size_t notifications;
    } cases[] = {{"elsewhere", false, 1}, {"watching", true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one fixture and one listener, so the first case's notification must not
        // count in the second.
        listener.notifications.clear();
        startRunWithOneFailure();
        // Declared outside the branch so that, when shown, it stays alive and active for the whole
        // run.
        QWidget other;
        if (c.windowActive) {
            QApplication::setActiveWindow(m_form.get());
            ASSERT_TRUE(m_form->isActiveWindow());
        } else {
            other.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
            QApplication::setActiveWindow(&other);
            ASSERT_FALSE(m_form->isActiveWindow());
        }

        clickStart();
        // Long enough for a notification, or a second one, to arrive.
        QTest::qWait(300);

        ASSERT_EQ(listener.notifications.size(), c.notifications);
        if (c.notifications == 0) continue;
        const auto& shown = listener.notifications.front();
        EXPECT_EQ(shown.summary, "Conversion finished");
        EXPECT_EQ(shown.body, "Converted: 1\nCould not be converted: 1");
        EXPECT_EQ(shown.hints.value("desktop-entry").toString(), kDesktopId);
        // Actions come as key and label pairs, so two entries make the single default action.
        ASSERT_EQ(shown.actions.size(), 2);
        EXPECT_EQ(shown.actions.at(0), "default");
    }
}

// The notification's action brings the window back to the front.
TEST_F(DesktopAnnouncerTest, TheNotificationsActionActivatesTheWindow) {
    startRunWithOneFailure();
    QWidget other;
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    QApplication::setActiveWindow(&other);
    clickStart();
    QTRY_COMPARE(listener.notifications.size(), std::size_t(1));
    ASSERT_FALSE(m_form->isActiveWindow());

    QDBusMessage invoked = QDBusMessage::createSignal(
        "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked");
    invoked << DesktopListener::kNotificationId << QString("default");
    // Asking for an already open connection name returns the listener's connection. The signal
    // therefore comes from the owner of the Notifications name.
    QDBusConnection::connectToBus(m_address, "listener").send(invoked);

    QTRY_VERIFY(m_form->isActiveWindow());
}

// The taskbar entry follows the run upwards and is cleared at its end.
TEST_F(DesktopAnnouncerTest, TaskbarProgressRisesAndIsClearedAtTheEnd) {
    startRunWithOneFailure();
    // Two more JPEGs make four entries, so the run reports several progress steps before it ends.
    addEntries({makeJpeg("src/c.jpg"), makeJpeg("src/d.jpg")});
    clickStart();
    // An update that hides the progress marks the end of the run.
    QTRY_VERIFY(!listener.updates.empty() && !listener.updates.back().visible);

    ASSERT_GE(listener.updates.size(), 2u);
    double last = -1;
    // Every update before the clearing one must be visible and strictly above the one before. last
    // starts at -1, so the first update may be 0.
    for (std::size_t i = 0; i + 1 < listener.updates.size(); ++i) {
        const auto& update = listener.updates[i];
        EXPECT_EQ(update.application, "application://io.github.kelvarin.Pelomar.desktop");
        EXPECT_TRUE(update.visible);
        EXPECT_GT(update.progress, last);
        last = update.progress;
    }
    EXPECT_DOUBLE_EQ(last, 1.0);
    EXPECT_EQ(listener.updates.back().application,
              "application://io.github.kelvarin.Pelomar.desktop");
}

}  // namespace
}  // namespace pelomar::testing

#include "desktop_announcer_test.moc"
