// Crash safety of reservations: this program runs itself as a child (the real repositories over a
// database file) that books three reservations within one second, edits the first through the
// row it read before the others were booked, and synchronises; the child is killed (SIGKILL) at a
// random point of that. The back office takes the writes at once (online), is out of reach
// (offline: answers 503 without acting), or acts and loses its answer. After a restart and a
// synchronisation with the back office reachable, every reservation that reached the disk or the
// server is there exactly once, with the edit when the edit had been stored, and nothing waits on
// the till. Before that, a user of another store signs in on the same file and synchronises:
// nothing kasir booked goes up under that user. QUORVEL_CRASH_SEED and QUORVEL_CRASH_TRIALS change
// the run.

#include <QApplication>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>


#include "core/database/app_database.h"
#include "core/utils/clock.h"
#include "features/reservation/data/reservation_repository.h"
#include "features/sync/data/sync_repository.h"
#include "support/crash_trials.h"
#include "support/demo_back_office.h"
#include "support/sqlite_shell.h"
#include "support/stand_in_server.h"

namespace {

constexpr int kBookings = 3;
const QString kEditSuffix = QStringLiteral(" (ubah)");

// ---- The child

ReservationsCompanion booking(int n)
{
    ReservationsCompanion values;
    values.branchId = 1;
    values.customerName = QStringLiteral("Tamu %1").arg(n);
    values.contact = QStringLiteral("0812");
    values.reservationTime = QDateTime::fromSecsSinceEpoch(1767265200 + n * 1800);
    values.pax = qint64(n + 1);
    values.status = QStringLiteral("pending");
    values.note = QString();
    return values;
}

// args: base url, token, folder, kill-at (-1: never)
int runChild(const QStringList& args)
{
    const QString base = args.value(0);
    const QString token = args.value(1);
    const QString folder = args.value(2);
    const qint64 killAt = args.value(3).toLongLong();

    // Every booking of the run falls in the same second.
    setAppClock(std::make_shared<FakeClock>());
    crash_trials::Till till(base, token, folder, crash_trials::demoCashier());
    std::shared_ptr<AppDatabase> db = till.db;
    std::shared_ptr<SyncRepository> sync = till.container->read(syncRepositoryProvider);
    std::shared_ptr<ReservationRepository> reservations = till.container->read(reservationRepositoryProvider);

    crash_trials::KillSwitch killer(killAt);
    std::optional<Reservation> first;
    for (int n = 1; n <= kBookings; ++n) {
        const VoidResult booked = QCoro::waitFor(reservations->createReservation(token, booking(n)));
        if (!booked)
            return 4;
        crash_trials::say(QStringLiteral("CREATED %1").arg(n));
        if (n == 1) {
            auto query = db->select(db->reservations());
            query.where(db->reservations().customerName.eq(QStringLiteral("Tamu 1")));
            const auto row = QCoro::waitFor(query.getSingle());
            if (!row)
                return 5;
            first = *row;
        }
    }
    // The editor kept the row as it was read; it may have moved to the server's id since.
    ReservationsCompanion edit = ReservationsCompanion::fromRow(*first);
    edit.customerName = QStringLiteral("Tamu 1") + kEditSuffix;
    edit.updatedAt = appClock().now();
    const VoidResult edited = QCoro::waitFor(reservations->updateReservation(token, edit));
    if (!edited)
        return 6;
    crash_trials::say(QStringLiteral("EDITED"));
    const Result<QString> pushed = QCoro::waitFor(sync->pushData());
    killer.disarm();
    crash_trials::say(pushed ? QStringLiteral("SYNCED") : QStringLiteral("SYNC-FAILED"));
    killer.reportEvents();
    return 0;
}

} // namespace

// ---- The parent

class TestReservationCrashSafety : public QObject {
    Q_OBJECT

    static QStringList serverNames(DemoBackOffice& demo)
    {
        QStringList names;
        const QJsonObject rows = demo.state(QStringLiteral("reservations")).value("rows").toObject();
        for (auto it = rows.begin(); it != rows.end(); ++it)
            names << it.value().toObject().value("customer_name").toString();
        return names;
    }

    static QStringList localNames(const QString& file)
    {
        return shellValue(file, QStringLiteral("SELECT customer_name FROM reservations ORDER BY customer_name"))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private Q_SLOTS:
    void killedBookingsAreHeldOnceAfterRestart()
    {
        const quint32 seed = crash_trials::seed(20261215u);
        // Modes take turns: online, offline, answer lost (20 trials each by default).
        const int trials = crash_trials::trials(60);
        const QStringList modes{QString(), QStringLiteral("503"), QStringLiteral("stored_503")};
        QRandomGenerator rng(seed);

        QHash<QString, qint64> window;  // per mode, measured by an unkilled run
        int killed = 0, bookingsHeld = 0, editsHeld = 0, neverStored = 0, online = 0, offline = 0, waitedForKasir = 0;
        for (int trial = -int(modes.size()); trial < trials; ++trial) {
            const QString mode = modes[(trial + modes.size()) % modes.size()];
            StandInServer server;
            QVERIFY(server.start());
            DemoBackOffice* demo = server.enableDemoData();
            const QString token = crash_trials::signIn(server.apiBaseUrl(), QStringLiteral("kasir"), QStringLiteral("kasir123"));
            QVERIFY(!token.isEmpty());
            QJsonObject& state = demo->state(QStringLiteral("reservations"));
            state.insert("failure", mode);
            QTemporaryDir dir;
            QVERIFY(dir.isValid());
            const QString file = dir.filePath(QStringLiteral("db.sqlite"));

            // The first run of each mode measures the window: the events from the first booking
            // to the end of the synchronisation.
            const bool measuring = trial < 0;
            const qint64 killAt = measuring ? -1 : crash_trials::killPoint(rng, window.value(mode));
            const crash_trials::Run run =
                crash_trials::spawnChild({server.apiBaseUrl(), token, dir.path(), QString::number(killAt)});
            if (measuring) {
                QVERIFY(run.endedAs(QStringLiteral("measured bookings"), {0}));
                window.insert(mode, run.events());
                QVERIFY2(window.value(mode) > 10, qPrintable(run.output));
            } else {
                QVERIFY(run.endedAs(QStringLiteral("bookings"), {0}, crash_trials::Run::MayBeKilled));
                killed += run.killed() ? 1 : 0;
                (mode == QLatin1String("503") ? offline : online) += 1;
            }

            // What had reached the disk when the child died.
            const QStringList stored = localNames(file);
            state.remove("failure");
            {
                // A user of another store signs in first: nothing kasir booked goes up under it.
                const User other({.id = 31, .username = QStringLiteral("lain"), .role = QStringLiteral("cashier"),
                                  .storeId = 2, .branchId = 9});
                const auto booked = [&server] {
                    return server.requestsTo("POST", "/api/reservations").size()
                           + server.requestsTo("PUT", "/api/reservations/{id}").size();
                };
                const qsizetype before = booked();
                const QString waiting = shellValue(file, QStringLiteral("SELECT count(*) FROM reservations WHERE is_synced = 0"));
                crash_trials::Till till(server.apiBaseUrl(), token, dir.path(), other);
                const Result<QString> pushed = QCoro::waitFor(till.container->read(syncRepositoryProvider)->pushData());
                QVERIFY2(pushed, pushed ? "" : qPrintable(pushed.error()));
                QCOMPARE(booked(), before);
                QCOMPARE(shellValue(file, QStringLiteral("SELECT count(*) FROM reservations WHERE is_synced = 0")), waiting);
                waitedForKasir += waiting.toInt() > 0 ? 1 : 0;
            }
            {
                // The restart: the till opens the file again and synchronises.
                crash_trials::Till till(server.apiBaseUrl(), token, dir.path(), crash_trials::demoCashier());
                const Result<QString> recovered = QCoro::waitFor(till.container->read(syncRepositoryProvider)->pushData());
                QVERIFY2(recovered, recovered ? "" : qPrintable(recovered.error()));
            }

            const QStringList held = serverNames(*demo);
            const QString where = QStringLiteral("trial %1 (%2): server %3, stored %4, child said %5")
                                      .arg(trial)
                                      .arg(mode.isEmpty() ? QStringLiteral("online") : mode, held.join(','),
                                           stored.join(','), run.output.simplified());
            for (int n = 1; n <= kBookings; ++n) {
                const QString name = QStringLiteral("Tamu %1").arg(n);
                const int copies = int(held.count(name) + held.count(name + kEditSuffix));
                // Never twice; always once when it reached the disk or was reported booked.
                QVERIFY2(copies <= 1, qPrintable(where));
                const bool mustBeHeld = stored.contains(name) || stored.contains(name + kEditSuffix)
                                        || run.output.contains(QStringLiteral("CREATED %1").arg(n));
                if (mustBeHeld)
                    QVERIFY2(copies == 1, qPrintable(where));
                if (!measuring) {
                    bookingsHeld += copies;
                    neverStored += copies == 0 ? 1 : 0;
                }
            }
            // An edit that was reported or stored is what the server holds.
            if (run.output.contains(QStringLiteral("EDITED")) || stored.contains(QStringLiteral("Tamu 1") + kEditSuffix)) {
                QVERIFY2(held.contains(QStringLiteral("Tamu 1") + kEditSuffix), qPrintable(where));
                editsHeld += measuring ? 0 : 1;
            }
            QCOMPARE(held.size(), qsizetype(QSet<QString>(held.begin(), held.end()).size()));
            // Nothing is left waiting on the till, and it lists what the server holds.
            QCOMPARE(shellValue(file, QStringLiteral("SELECT count(*) FROM reservations WHERE is_synced = 0 OR id < 0")),
                     QStringLiteral("0"));
            QCOMPARE(localNames(file).size(), held.size());
        }
        qInfo("reservation crash safety: seed %u, %d trials (%d online or with lost answers, %d offline), windows "
              "%lld/%lld/%lld events: %d killed, %d bookings held once, %d never stored, %d edits kept, 0 lost, "
              "0 duplicated; %d left reservations waiting while another store's user was signed in, 0 sent under it",
              seed, trials, online, offline, static_cast<long long>(window.value(modes[0])),
              static_cast<long long>(window.value(modes[1])), static_cast<long long>(window.value(modes[2])), killed,
              bookingsHeld, neverStored, editsHeld, waitedForKasir);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (crash_trials::isChild(argc, argv))
        return runChild(crash_trials::childArguments());
    TestReservationCrashSafety test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reservation_crash_safety.moc"
