/*
 * Checks how Qt's network and application states are turned into the program's own connection
 * kinds and lifecycle states, and how the fakes for both behave. The mappings are tested through
 * static or free functions with data tables, so no real network or window state is needed. The
 * fakes are watched with signal spies to pin down when they emit. One test queries the real
 * network monitor and accepts whatever the machine reports within loose limits.
 */
#include <QSignalSpy>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include "core/platform/app_lifecycle.h"
#include "core/platform/network_information_connectivity.h"

using Reachability = QNetworkInformation::Reachability;
using Medium = QNetworkInformation::TransportMedium;

class TestPlatformMonitors : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void connectionKindsFromNetworkInformation_data()
    {
        QTest::addColumn<Reachability>("reachability");
        QTest::addColumn<Medium>("medium");
        QTest::addColumn<QString>("kinds");
        // Reachability is decided first: a disconnected device gives "none" even though the medium
        // still says WiFi.
        QTest::newRow("offline") << Reachability::Disconnected << Medium::WiFi << "none";
        QTest::newRow("wifi online") << Reachability::Online << Medium::WiFi << "wifi";
        QTest::newRow("wired") << Reachability::Online << Medium::Ethernet << "ethernet";
        // Site, and Local in the next row, are less than full internet access but still count as
        // connected, so the medium decides the kind.
        QTest::newRow("cellular") << Reachability::Site << Medium::Cellular << "mobile";
        QTest::newRow("bluetooth") << Reachability::Local << Medium::Bluetooth << "bluetooth";
        // The glib backend knows reachability only.
        QTest::newRow("medium unknown") << Reachability::Online << Medium::Unknown << "other";
        // Not knowing is not being offline.
        QTest::newRow("nothing known") << Reachability::Unknown << Medium::Unknown << "other";
    }
    void connectionKindsFromNetworkInformation()
    {
        QFETCH(Reachability, reachability);
        QFETCH(Medium, medium);
        QFETCH(QString, kinds);
        QStringList names;
        for (auto kind : NetworkInformationConnectivity::kindsFor(reachability, medium))
            names << connectionKindName(kind);
        // Joining the names checks the number of kinds and their order as well as the values.
        QCOMPARE(names.join(u','), kinds);
    }

    // The kind depends on the machine running the test, so only the size of the list is fixed.
    // Without a backend nothing is known, and the answer must be Other rather than none.
    void realMonitorAnswersAQuery()
    {
        NetworkInformationConnectivity monitor;
        const auto kinds = QCoro::waitFor(monitor.currentKinds());
        QCOMPARE(kinds.size(), 1);
        if (!monitor.hasBackend())
            QCOMPARE(kinds.first(), ConnectionKind::Other);
    }

    void fakeMonitorEmitsChanges()
    {
        FakeConnectivityMonitor monitor({ConnectionKind::Ethernet});
        QSignalSpy spy(&monitor, &ConnectivityMonitor::changed);
        // The new list replaces the Ethernet given at construction, and one call emits one signal
        // however many kinds it carries.
        monitor.setKinds({ConnectionKind::Wifi, ConnectionKind::Vpn});
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first().value<QList<ConnectionKind>>(),
                 (QList<ConnectionKind>{ConnectionKind::Wifi, ConnectionKind::Vpn}));
        QCOMPARE(QCoro::waitFor(monitor.currentKinds()), (QList<ConnectionKind>{ConnectionKind::Wifi, ConnectionKind::Vpn}));
        // Just the currentKinds call counts as a query; setKinds and the signal do not.
        QCOMPARE(monitor.queryCount(), 1);
    }

    void lifecycleStatesFromTheApplicationState_data()
    {
        QTest::addColumn<Qt::ApplicationState>("state");
        QTest::addColumn<QString>("expected");
        QTest::newRow("active") << Qt::ApplicationActive << "resumed";
        QTest::newRow("inactive") << Qt::ApplicationInactive << "inactive";
        QTest::newRow("hidden") << Qt::ApplicationHidden << "hidden";
        // Qt's suspended state maps to "paused", the one row besides active where the two names
        // differ.
        QTest::newRow("suspended") << Qt::ApplicationSuspended << "paused";
    }
    void lifecycleStatesFromTheApplicationState()
    {
        QFETCH(Qt::ApplicationState, state);
        QFETCH(QString, expected);
        QCOMPARE(appLifecycleStateName(appLifecycleStateFor(state)), expected);
    }

    void fakeLifecycleEmitsOnlyChanges()
    {
        FakeAppLifecycle lifecycle;
        QSignalSpy spy(&lifecycle, &AppLifecycle::changed);
        // Three calls give two signals: the change to Inactive, silence for the repeat, then the
        // change to Resumed. The first signal also shows that the fake does not start out
        // Inactive.
        lifecycle.setState(AppLifecycleState::Inactive);
        lifecycle.setState(AppLifecycleState::Inactive);
        lifecycle.setState(AppLifecycleState::Resumed);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).first().value<AppLifecycleState>(), AppLifecycleState::Inactive);
        QCOMPARE(lifecycle.state(), AppLifecycleState::Resumed);
    }
};

QTEST_MAIN(TestPlatformMonitors)
#include "tst_platform_monitors.moc"
