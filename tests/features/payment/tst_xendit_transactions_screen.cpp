#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QtTest>

#include "core/widgets/dialogs.h"
#include "features/payment/gateway_test_fixture.h"
#include "features/payment/presentation/xendit_transactions_screen.h"

namespace {

// Seven hours ahead of UTC, so a local day starts at 17:00 UTC of the day before.
const QTimeZone kJakarta("Asia/Jakarta");

// A transaction with the keys the tests read; by default a successful payment of 50000.
QJsonObject tx(const QString& id, const QString& created, double amount = 50000, const char* type = "PAYMENT")
{
    return QJsonObject{{"id", id}, {"created", created}, {"amount", amount}, {"type", type}, {"status", "SUCCESS"}};
}

// n transactions an hour apart, going back from `newest` (UTC), ids counting down from `firstId`.
QJsonArray page(int n, int firstId, const QDateTime& newest)
{
    // For example page(10, 100, 2026-03-10 02:30) runs from t100 at 02:30 UTC down to t91 at 17:30
    // UTC the day before. In Jakarta that is 09:30 to 00:30, all on 10 March.
    QJsonArray out;
    for (int i = 0; i < n; ++i)
        out.append(tx(QStringLiteral("t%1").arg(firstId - i), newest.addSecs(-3600 * i).toString(Qt::ISODate)));
    return out;
}

// The model holds day headers and transactions in one flat list, told apart by HeaderRole. This
// collects the header texts in row order.
QStringList headers(XenditTransactionsModel* model)
{
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->index(r).data(XenditTransactionsModel::HeaderRole).toBool())
            out << model->index(r).data().toString();
    return out;
}

QString labelText(QWidget* sheet, const char* name)
{
    auto* l = sheet->findChild<QLabel*>(name);
    return l ? l->text() : QStringLiteral("<none>");
}

} // namespace

class TestXenditTransactionsScreen : public QObject {
    Q_OBJECT

    GatewayTestFixture f;
    // Pages still to be served, in order. Each is used up by one request, so a test must queue one
    // for each successful load it expects.
    QList<QJsonArray> pages;

    XenditTransactionsScreen* open()
    {
        auto* screen = f.open<XenditTransactionsScreen>();
        screen->setDisplayZone(kJakarta);
        // Waits only until loading is over. The screen may then show the list, the empty view or
        // the error, and the caller checks which.
        settle([&] { return screen->view() != XenditTransactionsScreen::View::Loading; });
        return screen;
    }

private Q_SLOTS:
    void initTestCase() { applyAppTheme(); }
    void init()
    {
        f.setUp();
        pages.clear();
        // The handler does not look at the query, so a wrong after_id would still get the next
        // page. That is why the tests check the recorded requests themselves.
        f.server->on("GET", "/api/store/payment/xendit/transactions", [this](const RecordedRequest&) {
            if (pages.isEmpty())
                return StandInAnswer::error(500, "Gateway tidak dapat dihubungi");
            return StandInAnswer{200, QJsonObject{{"data", pages.takeFirst()}}};
        });
    }
    void cleanup() { f.tearDown(); }

    void pagesFollowTheOldestIdUntilAShortPage()
    {
        // Now is 2026-03-10 10:00 in Jakarta.
        pages << page(10, 100, QDateTime(QDate(2026, 3, 10), QTime(2, 30), Qt::UTC))
              << page(4, 90, QDateTime(QDate(2026, 3, 9), QTime(12, 0), Qt::UTC));
        auto* screen = open();
        QCOMPARE(screen->view(), XenditTransactionsScreen::View::List);
        // Ten transactions fill the limit of 10, so there may be more. The next page brings 4,
        // fewer than the limit, which ends the list.
        QVERIFY(screen->hasMore());
        QVERIFY(screen->loadMoreButton()->isVisible());
        screen->loadMoreButton()->click();
        // Waits for the flag as well as the 14 rows, so the checks below see the load finished.
        QVERIFY(settle([&] { return screen->transactions()->size() == 14 && !screen->isLoadingMore(); }));
        const auto sent = f.server->requestsTo("GET", "/api/store/payment/xendit/transactions");
        QCOMPARE(sent.at(0).query.toString(), QStringLiteral("limit=10"));
        // The oldest of the first page: ids count down from t100, so the tenth is t91.
        QCOMPARE(sent.at(1).queryValue("after_id"), QStringLiteral("t91"));
        QCOMPARE(sent.at(1).queryValue("limit"), QStringLiteral("10"));
        // A short page is the last: nothing more is offered.
        QVERIFY(!screen->hasMore());
        QVERIFY(screen->loadMoreButton()->isHidden());
        QCOMPARE(screen->footerText(), QStringLiteral("Tidak ada transaksi lagi"));
        // The second page runs from 19:00 down to 16:00 on 9 March in Jakarta, so two pages give
        // just two day headers.
        QCOMPARE(headers(screen->model()), (QStringList{"Hari Ini", "Kemarin"}));
        saveScreenshot(f.host->window, "gateway_transactions");

        // A refresh asks from the start and replaces the list.
        pages << QJsonArray{tx("t200", "2026-03-10T01:00:00Z")};
        screen->_loadTransactions(true);
        // One transaction, where adding to the old list would give 15.
        QVERIFY(settle([&] { return screen->transactions()->size() == 1; }));
        QVERIFY(!f.server->requestsTo("GET", "/api/store/payment/xendit/transactions").last().query.hasQueryItem("after_id"));
    }

    void daysAreLocalNewestFirst()
    {
        // In Jakarta these fall on 10 March 06:30, 9 March 23:00, 5 January 11:00 and 9 March
        // 08:00. The last one comes after the January entry on purpose: it must still join b's
        // day, behind b, and not start a second group.
        const QList<QJsonObject> list{tx("a", "2026-03-09T23:30:00Z"), tx("b", "2026-03-09T16:00:00Z"),
                                      tx("c", "2026-01-05T04:00:00Z"), tx("d", "2026-03-09T01:00:00Z")};
        const auto groups = xendit_tx::groupByDay(list, kJakarta);
        QStringList keys;
        for (const auto& g : groups)
            keys << g.first;
        // 23:30 UTC is already the next day in Jakarta.
        QCOMPARE(keys, (QStringList{"2026-03-10", "2026-03-09", "2026-01-05"}));
        QCOMPARE(groups.first().second.size(), 1);
        QCOMPARE(groups.at(1).second.size(), 2);
        QCOMPARE(groups.at(1).second.last().value("id").toString(), QStringLiteral("d"));
        // Today is passed in, so these texts do not depend on the machine's clock.
        const QDate today(2026, 3, 10);
        QCOMPARE(xendit_tx::headerText("2026-03-10", today), QStringLiteral("Hari Ini"));
        QCOMPARE(xendit_tx::headerText("2026-03-09", today), QStringLiteral("Kemarin"));
        QCOMPARE(xendit_tx::headerText("2026-01-05", today), QStringLiteral("5 Januari 2026"));
        QCOMPARE(xendit_tx::rupiah(1250000), QStringLiteral("Rp 1.250.000"));
        QCOMPARE(xendit_tx::rupiah(-500), QStringLiteral("-Rp 500"));
    }

    void detailSheetShowsFeesOfIncomingMoneyOnly_data()
    {
        QTest::addColumn<QJsonObject>("transaction");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("fee");
        QTest::addColumn<QString>("net");
        QJsonObject in = tx("t1", "2026-03-10T02:05:00Z", 100000, "INVOICE_PAYMENT");
        // The net is the amount less both parts of the fee: 100000 - 4000 - 440 = 95560.
        in.insert("fee", QJsonObject{{"xendit_fee", 4000}, {"value_added_tax", 440}});
        in.insert("reference_id", "order-77");
        QJsonObject out = tx("t2", "2026-03-10T02:05:00Z", 500000, "DISBURSEMENT");
        // This one carries a fee too, so leaving it off the sheet follows from the direction of
        // the money and not from missing data.
        out.insert("fee", QJsonObject{{"xendit_fee", 4000}});
        QJsonObject bare{{"created", "2026-03-10T02:05:00Z"}, {"amount", 1000}};
        QTest::newRow("incoming with fee") << in << "Uang Masuk" << "-Rp 4.000" << "Rp 95.560";
        QTest::newRow("outgoing") << out << "Uang Keluar" << "<none>" << "<none>";
        QTest::newRow("no type or status") << bare << "Uang Keluar" << "<none>" << "<none>";
    }
    void detailSheetShowsFeesOfIncomingMoneyOnly()
    {
        QFETCH(QJsonObject, transaction);
        QFETCH(QString, title);
        QFETCH(QString, fee);
        QFETCH(QString, net);
        // The sheet is built without a screen or a server, and the test owns the widget it gets
        // back.
        std::unique_ptr<QWidget> sheet(XenditTransactionsScreen::buildDetail(transaction, kJakarta));
        QCOMPARE(labelText(sheet.get(), "detailTitle"), title);
        // 02:05 UTC is 09:05 in Jakarta.
        QCOMPARE(labelText(sheet.get(), "detailTime"), QStringLiteral("10 Maret 2026, 09:05"));
        QCOMPARE(labelText(sheet.get(), "detailFee"), fee);
        QCOMPARE(labelText(sheet.get(), "detailNet"), net);
        if (fee != QLatin1String("<none>"))
            QCOMPARE(labelText(sheet.get(), "detailVat"), QStringLiteral("-Rp 440"));
        QCOMPARE(labelText(sheet.get(), "detailStatus"), transaction.contains("status") ? QStringLiteral("SUCCESS")
                                                                                        : QStringLiteral("UNKNOWN"));
        // A missing reference or id shows as "-", and the default given to toString() yields the
        // same for the expected value.
        QCOMPARE(labelText(sheet.get(), "detailReference"), transaction.value("reference_id").toString(QStringLiteral("-")));
        QCOMPARE(labelText(sheet.get(), "detailId"), transaction.value("id").toString(QStringLiteral("-")));
    }

    void cardTextsAndBadges()
    {
        QJsonObject bare{{"created", "2026-03-10T02:05:00Z"}, {"amount", 1000}};
        QCOMPARE(xendit_tx::type(bare), QStringLiteral("TRANSACTION"));
        QCOMPARE(xendit_tx::status(bare), QStringLiteral("UNKNOWN"));
        QVERIFY(!xendit_tx::isIncoming(bare));
        // Colours are compared with each other and not with fixed values, so the palette can
        // change as long as these statuses stay grouped.
        QCOMPARE(xendit_tx::statusColour("SETTLED"), xendit_tx::statusColour("SUCCESS"));
        QCOMPARE(xendit_tx::statusColour("EXPIRED"), xendit_tx::statusColour("FAILED"));
        QCOMPARE(xendit_tx::statusColour("VOIDED"), xendit_tx::statusColour("UNKNOWN"));
        QVERIFY(xendit_tx::statusColour("PENDING") != xendit_tx::statusColour("SUCCESS"));
    }

    void failedFirstLoadRetriesToTheList()
    {
        // No page is queued, so the first load gets the handler's 500, and its text must reach the
        // screen. The page is queued only afterwards, for the retry.
        auto* screen = open();
        QCOMPARE(screen->view(), XenditTransactionsScreen::View::Error);
        QCOMPARE(screen->errorText(), QStringLiteral("Gateway tidak dapat dihubungi"));
        pages << page(3, 50, QDateTime(QDate(2026, 3, 10), QTime(1, 0), Qt::UTC));
        screen->retryButton()->click();
        QVERIFY(settle([&] { return screen->view() == XenditTransactionsScreen::View::List; }));
        QVERIFY(!f.server->requestsTo("GET", "/api/store/payment/xendit/transactions").last().query.hasQueryItem("after_id"));
        // Activating a row opens its sheet.
        const QModelIndex row = screen->model()->index(1);
        // Row 0 is the day header, so row 1 is the first transaction.
        QVERIFY(!row.data(XenditTransactionsModel::HeaderRole).toBool());
        emit screen->listView()->activated(row);
        QVERIFY(settle([&] { return ModalBottomSheet::of(f.host->window.findChild<QWidget*>("transactionDetail")) != nullptr; }));
    }

    void emptyAndOwnerOnly()
    {
        pages << QJsonArray{};
        auto* screen = open();
        QCOMPARE(screen->view(), XenditTransactionsScreen::View::Empty);
        f.role = QStringLiteral("cashier");
        auto* other = f.open<XenditTransactionsScreen>();
        QCOMPARE(other->view(), XenditTransactionsScreen::View::Error);
        // The cashier's screen is checked without waiting. With the queue empty a request would
        // also end in the error view, so the count proves the rule: still 1, the owner's own load.
        QCOMPARE(f.server->requestsTo("GET", "/api/store/payment/xendit/transactions").size(), 1);
    }
};

QTEST_MAIN(TestXenditTransactionsScreen)
#include "tst_xendit_transactions_screen.moc"
