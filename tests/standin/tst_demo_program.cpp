// The demo as a user meets it: the quorvel-standin program in a child process, the app library
// against it. A new till fills its catalogue, sells once online and once offline, uploads, and
// then every reading shows both sales.
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QtTest>

#include "features/cart/models/cart_item.h"
#include "features/dashboard/data/dashboard_repository.h"
#include "features/order/data/order_repository.h"
#include "features/order/presentation/order_details_screen.h"
#include "features/printer/data/escpos_documents.h"
#include "features/printer/data/receipt_pdf.h"
#include "features/product/data/product_repository.h"
#include "features/shift/data/shift_repository.h"
#include "features/sync/data/sync_repository.h"
#include "features/auth/data/auth_repository.h"
#include "l10n/app_localizations.h"
#include "support/sync_test_fixture.h"

namespace {

// The program, started on a free port; its address once it said where it listens.
struct Program {
    QProcess process;
    QString apiBase;

    bool start(const QStringList& extra = {})
    {
        process.setProgram(QStringLiteral(QUORVEL_STANDIN_PROGRAM));
        process.setArguments(QStringList{"--port", "0"} + extra);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start();
        if (!process.waitForStarted(30000))
            return false;
        QByteArray out;
        const QRegularExpression line(QStringLiteral("(http://127\\.0\\.0\\.1:\\d+/api)"));
        while (process.waitForReadyRead(30000)) {
            out += process.readAllStandardOutput();
            const auto match = line.match(QString::fromUtf8(out));
            if (match.hasMatch()) {
                apiBase = match.captured(1);
                return true;
            }
        }
        return false;
    }
    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(30000);
        }
    }
};

QString closedBase()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/api").arg(port);
}

template <class Products>
product::Product productNamed(const Products& products, const QString& name)
{
    for (const auto& p : products)
        if (p.name() == name)
            return p;
    return product::Product();
}

order::OrderPayment cashPayment(double amount, double received)
{
    order::OrderPaymentOptions options;
    options.cashReceived = received;
    options.change = received - amount;
    return order::OrderPayment(1, amount, options);
}

} // namespace

class TestDemoProgram : public QObject {
    Q_OBJECT

private slots:
    // The report export draws a PDF with a painter: the program must not die on it.
    void theBusinessReportExportAnswersAPdf()
    {
        Program program;
        QVERIFY(program.start());
        HttpClient client(HttpClient::jsonOptions(program.apiBase));
        const HttpResult login = QCoro::waitFor(
            client.post("/auth/login", QJsonObject{{"username", "owner"}, {"password", "owner123"}}));
        QVERIFY(login);
        RequestOptions options;
        options.path = "/reports/business";
        options.query.addQueryItem("start_date", "2026-01-01T00:00:00.000Z");
        options.query.addQueryItem("end_date", "2026-01-31T23:59:59.000Z");
        options.headers.set("Authorization", "Bearer " + login->data.toObject().value("token").toString());
        const HttpResult pdf = QCoro::waitFor(client.request(options));
        QVERIFY2(pdf, pdf ? "" : qPrintable(pdf.error().message));
        QVERIFY(pdf->body.startsWith("%PDF"));
        QCOMPARE(program.process.state(), QProcess::Running);

        // Read back by a real PDF reader.
        QTemporaryDir dir;
        QFile file(dir.filePath("report.pdf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pdf->body);
        file.close();
        QProcess text;
        text.start("pdftotext", {file.fileName(), "-"});
        QVERIFY(text.waitForFinished(30000));
        QVERIFY(QString::fromUtf8(text.readAllStandardOutput()).contains("Laporan Bisnis"));
    }

    void aNewTillSellsOnlineAndOfflineAndReadsBothBack()
    {
        Program program;
        QVERIFY(program.start());
        SyncFixture f;
        QVERIFY(f.start(program.apiBase));
        // The program keeps real time; the till's clock follows it.
        f.clock->setNow(QDateTime::currentDateTime());

        auto auth = f.container->read(authRepositoryProvider);
        QVERIFY_OK(await(auth->login("kasir", "kasir123")));
        const QString token = *f.container->read(authTokenProvider);
        QVERIFY(f.container->read(currentUserProvider));

        // The first synchronisation fills the empty catalogue: a new till asks for all of it, as
        // the demo's products were last changed before the one-day window.
        auto sync = f.container->read(syncRepositoryProvider);
        QVERIFY_OK(await(sync->pullData(QDateTime::currentDateTime().addDays(-1))));
        QVERIFY_OK(await(f.container->read(productRepositoryProvider)->getProducts()));
        QCOMPARE(await(f.container->read(productRepositoryProvider)->getProducts())->size(), 0);
        QVERIFY_OK(await(sync->pullData(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC))));
        const auto products = await(f.container->read(productRepositoryProvider)->getProducts());
        QVERIFY_OK(products);
        // Six to sell, three materials and the delivery service.
        QCOMPARE(products->size(), 10);
        const product::Product tea = productNamed(*products, "Es Teh Manis");
        const product::Product rice = productNamed(*products, "Nasi Goreng Spesial");
        const auto tiers = await(f.container->read(productRepositoryProvider)->getWholesalePrices(tea.id()));
        QVERIFY_OK(tiers);
        QCOMPARE(tiers->size(), 1);

        auto shifts = f.container->read(shiftRepositoryProvider);
        QVERIFY_OK(await(shifts->startShift(token, 150000, QString())));

        // Online: 12 teas at the tier price and one rice, paid cash with change.
        auto orders = f.container->read(orderRepositoryProvider);
        CreateOrderOptions online;
        online.payments = QList<order::OrderPayment>{cashPayment(79000, 100000)};
        // The tier price as the cart applies it: the back office books the price the till charged.
        const auto sold = await(orders->createOrder(token, {CartItem(tea, 12).withTierPrice(4500), CartItem(rice, 1)}, "take_away",
                                                    std::nullopt, online));
        QVERIFY_OK(sold);
        const QString onlineId = sold->value("transaction_id").toString();
        QVERIFY(!onlineId.isEmpty());

        // Offline: the same till (same local database) while the back office cannot be reached.
        f.clock->setNow(QDateTime::currentDateTime());
        {
            ProviderContainer offline(std::vector<Override>{
                databaseProvider.overrideWithValue(f.db),
                preferencesProvider.overrideWithValue(f.prefs),
                secureStorageProvider.overrideWithValue(f.storage),
                connectivityProvider.overrideWithValue(f.connectivity),
                appLifecycleProvider.overrideWithValue(f.lifecycle),
                dioProvider.overrideWith([](Ref&) {
                    return std::make_shared<HttpClient>(HttpClient::jsonOptions(closedBase()));
                }),
            });
            setState(offline, authTokenProvider, std::optional<QString>(token));
            setState(offline, currentUserProvider, f.container->read(currentUserProvider));
            CreateOrderOptions cash;
            cash.payments = QList<order::OrderPayment>{cashPayment(25000, 25000)};
            const auto kept = await(offline.read(orderRepositoryProvider)
                                        ->createOrder(token, {CartItem(rice, 1)}, "take_away", std::nullopt, cash));
            QVERIFY_OK(kept);
            QVERIFY(kept->value("message").toString().startsWith("Offline"));
        }
        QVERIFY_OK(await(sync->pushData()));
        QCOMPARE(f.shell("SELECT COUNT(*) FROM orders WHERE synced_at IS NULL"), QStringLiteral("0"));
        QVERIFY_OK(await(sync->pushData()));  // nothing left to send twice

        // The history: both sales, with their lines.
        const QDateTime from = QDateTime::currentDateTime().addDays(-1);
        const QDateTime to = QDateTime::currentDateTime().addDays(1);
        const auto history = await(orders->getOrders(token, from, to));
        QVERIFY_OK(history);
        QCOMPARE(history->size(), 2);
        TransactionModel onlineSale;
        double total = 0;
        for (const auto& t : *history) {
            total += t.totalAmount();
            QCOMPARE(t.subOrders().size(), 1);
            QVERIFY(!t.subOrders().first().items().isEmpty());
            if (t.transactionId() == onlineId)
                onlineSale = t;
        }
        QCOMPARE(total, 104000.0);
        QCOMPARE(onlineSale.subOrders().first().items().size(), 2);
        QCOMPARE(onlineSale.subOrders().first().subtotal(), 12 * 4500.0 + 25000.0);

        // The reprint's bytes name the lines and the total.
        ReceiptPrintRequest reprint;
        reprint.order = OrderDetailsScreen::receiptRecord(onlineSale);
        reprint.storeName = "Toko Demo";
        reprint.localizations = &AppLocalizations::current();
        reprint.openCashDrawer = false;
        const QByteArray bytes =
            buildEscPosReceipt(reprint, ReceiptPaperSize::mm80, QImage(), PrinterConnectionType::network, std::nullopt);
        QVERIFY(bytes.contains("Es Teh Manis"));
        QVERIFY(bytes.contains("Nasi Goreng Spesial"));
        QVERIFY(bytes.contains("79.000"));

        // The dashboard of the back office counts both; the owner reads it (a cashier has none).
        HttpClient office(HttpClient::jsonOptions(program.apiBase));
        const HttpResult ownerLogin = QCoro::waitFor(
            office.post("/auth/login", QJsonObject{{"username", "owner"}, {"password", "owner123"}}));
        QVERIFY(ownerLogin);
        setState(*f.container, authTokenProvider,
                 std::optional<QString>(ownerLogin->data.toObject().value("token").toString()));
        const auto stats = await(f.container->read(dashboardRepositoryProvider)->getDashboardStats(from, to));
        setState(*f.container, authTokenProvider, std::optional<QString>(token));
        QVERIFY_OK(stats);
        QCOMPARE(stats->value("transaction_count").toInt(), 2);
        QCOMPARE(stats->value("total_sales").toDouble(), 104000.0);
        QVERIFY(!stats->value("is_offline").toBool());

        // The shift's expected cash: opening cash + both cash sales (change given back).
        const auto current = await(shifts->getCurrentShift(token));
        QVERIFY_OK(current);
        QVERIFY(current->has_value());
        QCOMPARE((*current)->value("current_sales").toDouble(), 104000.0);
        QCOMPARE((*current)->value("expected_cash").toDouble(), 254000.0);
    }
};

QTEST_MAIN(TestDemoProgram)
#include "tst_demo_program.moc"
