#include <QtTest>

#include <QJsonDocument>
#include <QJsonObject>

#include <qcoro/qcorotask.h>

#include "features/dashboard/main_screen_fixture.h"
#include "features/shift/models/shift_model.h"
#include "features/shift/providers/shift_providers.h"

namespace {

// A complete open shift; end_cash is left out, so the rows that need a wrong one add it.
QJsonObject shiftJson()
{
    return QJsonObject{{"id", 5}, {"branch_id", 3}, {"user_id", 7}, {"start_time", "2026-01-01T08:00:00Z"},
                       {"start_cash", 100000}, {"status", "open"}};
}

// The object comes in by value, so the caller's record stays as it was. Undefined means the key is
// absent, which is not the same as a JSON null.
QJsonObject with(QJsonObject o, const QString& key, const QJsonValue& value)
{
    if (value.isUndefined())
        o.remove(key);
    else
        o.insert(key, value);
    return o;
}

} // namespace

class TestCurrentShift : public QObject {
    Q_OBJECT

    std::unique_ptr<MainScreenFixture> f;

private Q_SLOTS:
    // QtTest runs this before each data row, so the request counts start from zero every time.
    void init() { f = std::make_unique<MainScreenFixture>(); }
    void cleanup() { f.reset(); }

    void readingAShift_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<qint64>("userId");
        QTest::addColumn<double>("startCash");
        QTest::addColumn<QString>("status");
        const QJsonObject s = shiftJson();
        QTest::newRow("complete") << s << true << qint64(5) << qint64(7) << 100000.0 << "open";
        QTest::newRow("id as text") << with(s, "id", "12") << true << qint64(12) << qint64(7) << 100000.0 << "open";
        // A number with a fraction is not cut down to 3: the id falls back to 0 and the record
        // still reads, while the text "12" above is parsed.
        QTest::newRow("id as real") << with(s, "id", 3.5) << true << qint64(0) << qint64(7) << 100000.0 << "open";
        QTest::newRow("no user id") << with(s, "user_id", QJsonValue(QJsonValue::Undefined)) << true << qint64(5)
                                    << qint64(0) << 100000.0 << "open";
        QTest::newRow("no status") << with(s, "status", QJsonValue(QJsonValue::Undefined)) << true << qint64(5)
                                   << qint64(7) << 100000.0 << "unknown";
        QTest::newRow("start cash as text") << with(s, "start_cash", "50000") << true << qint64(5) << qint64(7) << 0.0
                                            << "open";
        // Text in start_cash falls back to 0, but the same text in end_cash refuses the whole
        // record. The values after false are fillers that are never compared.
        QTest::newRow("end cash as text") << with(s, "end_cash", "50000") << false << qint64(0) << qint64(0) << 0.0 << "";
        QTest::newRow("no start time") << with(s, "start_time", QJsonValue(QJsonValue::Undefined)) << false << qint64(0)
                                       << qint64(0) << 0.0 << "";
        // A missing status becomes "unknown"; one of the wrong type makes the record unreadable.
        QTest::newRow("status not text") << with(s, "status", 1) << false << qint64(0) << qint64(0) << 0.0 << "";
    }
    void readingAShift()
    {
        QFETCH(QJsonObject, json);
        QFETCH(bool, readable);
        QFETCH(qint64, id);
        QFETCH(qint64, userId);
        QFETCH(double, startCash);
        QFETCH(QString, status);
        const auto shift = ShiftModel::fromJson(json);
        QCOMPARE(bool(shift), readable);
        // A refused record has no model to look into, so the checks below must not run.
        if (!readable)
            return;
        QCOMPARE(shift->id(), id);
        QCOMPARE(shift->userId(), userId);
        QCOMPARE(shift->startCash(), startCash);
        QCOMPARE(shift->status(), status);
        // What toJson writes must read back as an equal model, also where a fallback was used,
        // such as "unknown" for the status.
        QCOMPARE(ShiftModel::fromJson(shift->toJson()).value(), *shift);
    }

    void currentShiftProvider_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("token");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");  // "none", "shift" or "error"
        QTest::addColumn<int>("requests");
        const QByteArray open = QJsonDocument(QJsonObject{{"shift", shiftJson()}, {"current_sales", 0}}).toJson();
        const QByteArray bad = QJsonDocument(QJsonObject{{"shift", with(shiftJson(), "end_cash", "50000")}}).toJson();
        QTest::newRow("owner is never asked") << "owner" << true << 200 << open << "none" << 0;
        QTest::newRow("manager is never asked") << "manager" << true << 200 << open << "none" << 0;
        QTest::newRow("no token") << "cashier" << false << 200 << open << "none" << 0;
        QTest::newRow("open shift") << "cashier" << true << 200 << open << "shift" << 1;
        QTest::newRow("shift null") << "cashier" << true << 200 << QByteArray(R"({"shift":null})") << "none" << 1;
        QTest::newRow("empty body") << "kitchen" << true << 200 << QByteArray() << "none" << 1;
        // A 500 gives no shift instead of an error; only the unreadable record in the next row
        // surfaces as one.
        QTest::newRow("server error") << "cashier" << true << 500 << QByteArray(R"({"error":"boom"})") << "none" << 1;
        QTest::newRow("unreadable shift") << "cashier" << true << 200 << bad << "error" << 1;
    }
    void currentShiftProvider()
    {
        QFETCH(QString, role);
        QFETCH(bool, token);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        QFETCH(int, requests);
        f->server->on("GET", "/api/shifts/current", StandInAnswer::raw(status, body, "application/json"));
        f->makeContainer();
        // Without a token the user is still set, so the role passes and the missing token is what
        // holds the request back.
        if (token)
            f->signIn(testUser(role));
        else
            setState(*f->container, currentUserProvider, std::optional<User>(testUser(role)));
        // The leading :: is needed, since this test method has the provider's name and would hide
        // it.
        const auto value = QCoro::waitFor(readFuture(*f->container, ::currentShiftProvider));
        if (expected == QLatin1String("error")) {
            QVERIFY(value.hasError());
            QVERIFY(value.error().contains(QStringLiteral("end_cash")));
        } else {
            QVERIFY(value.hasValue());
            QCOMPARE(bool(value.value()), expected == QLatin1String("shift"));
        }
        const auto sent = f->server->requestsTo("GET", "/api/shifts/current");
        QCOMPARE(sent.size(), requests);
        // first() needs a non-empty list, hence the guard for the rows that send nothing.
        if (requests)
            QCOMPARE(sent.first().header("Authorization"), QStringLiteral("Bearer token-1"));
    }

    // The shift screen invalidates the provider after opening a shift; the next read asks again.
    void invalidationAsksAgain()
    {
        f->server->on("GET", "/api/shifts/current", StandInAnswer{200, QJsonObject{{"shift", QJsonValue()}}});
        f->makeContainer();
        f->signIn(testUser(QStringLiteral("cashier")));
        QVERIFY(!QCoro::waitFor(readFuture(*f->container, ::currentShiftProvider)).value());
        f->server->on("GET", "/api/shifts/current", StandInAnswer{200, QJsonObject{{"shift", shiftJson()}}});
        f->container->invalidate(::currentShiftProvider);
        QCOMPARE(QCoro::waitFor(readFuture(*f->container, ::currentShiftProvider)).value()->id(), 5);
        // Two requests show that the second value came from the server and not from a kept result.
        QCOMPARE(f->server->requestsTo("GET", "/api/shifts/current").size(), 2);
    }
};

QTEST_MAIN(TestCurrentShift)
#include "tst_current_shift.moc"
