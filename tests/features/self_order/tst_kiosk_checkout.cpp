// The kiosk checkout and its QRIS payment against a scripted back office: the order body, the
// table filter, the ticket, the offline notice, and the QRIS invoice, its status checks and its
// countdown on a fake clock, with the QR code read back by zbar.

#include <QComboBox>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QtTest>

#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"

#include "features/settings/presentation/printer_settings_screen.h"

#include "core/widgets/dialogs.h"
#include "features/profile/presentation/qr_code_view.h"
#include "features/self_order/presentation/checkout_dialog.h"
#include "features/self_order/presentation/kiosk_panels.h"
#include "features/self_order/presentation/kiosk_payment_dialog.h"
#include "features/self_order/presentation/self_order_screen.h"
#include "kiosk_fixture.h"
#include "support/demo_back_office.h"
#include "support/demo_catalogue.h"
#include "support/demo_checkout.h"
#include "support/till_sizes.h"

namespace {

product::Product food(qint64 id, const QString& name, double price)
{
    return product::Product({.id = id, .storeId = 1, .name = name, .sku = QStringLiteral("S%1").arg(id), .price = price,
                             .trackStock = false, .productType = QStringLiteral("finished_good")});
}

QJsonObject table(int id, const QString& name, std::optional<int> floor, bool available = true,
                  const QString& type = QStringLiteral("table"))
{
    return QJsonObject{{"id", id},
                       {"branch_id", 2},
                       {"name", name},
                       {"is_available", available},
                       {"type", type},
                       {"floor_id", floor ? QJsonValue(*floor) : QJsonValue(QJsonValue::Null)}};
}

const QString kTx = QStringLiteral("ab12cd34-ef56-7890");
const QString kInvoiceUrl = QStringLiteral("https://checkout.xendit.example/web/inv-kiosk-1");

} // namespace

class TestKioskCheckout : public QObject {
    Q_OBJECT

    std::unique_ptr<KioskFixture> f;
    std::unique_ptr<KioskCart> cart;
    int successes = 0;
    QString orderStatus = QStringLiteral("pending");

    CheckoutDialog* openCheckout(KioskPlacedOrderSlot slot = nullptr)
    {
        if (!f->window)
            f->open();
        auto* dialog = new CheckoutDialog(f->c(), *cart, 2, [this] { ++successes; }, std::move(slot), f->window.get());
        QSignalSpy loaded(dialog, &CheckoutDialog::loaded);
        auto task = showDialog(dialog);
        Q_UNUSED(task);
        if (!dialog->hasLoaded() && !loaded.wait(30000))
            return nullptr;
        return dialog;
    }

    QList<RecordedRequest> posts(const QString& path) { return f->server().requestsTo("POST", path); }

    self_order::KioskPaymentDialog* waitForQris()
    {
        self_order::KioskPaymentDialog* qris = nullptr;
        if (!QTest::qWaitFor([&] { return (qris = f->visible<self_order::KioskPaymentDialog>()) != nullptr; }, 5000))
            return nullptr;
        if (!QTest::qWaitFor([&] { return qris->currentView() != QLatin1String("loading"); }, 5000))
            return nullptr;
        return qris;
    }

    // Places the order for online payment and waits for the QRIS dialog.
    self_order::KioskPaymentDialog* payOnline(KioskPlacedOrderSlot slot = nullptr)
    {
        CheckoutDialog* dialog = openCheckout(std::move(slot));
        if (!dialog)
            return nullptr;
        dialog->choosePaymentType(QStringLiteral("online"));
        dialog->placeOrderButton()->click();
        return waitForQris();
    }

    // Moves the fake clock and lets the answers of the requests it started come in.
    void advance(qint64 ms)
    {
        f->cat.clock->advance(ms);
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(1);
        }
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<KioskFixture>();
        QVERIFY(f->start());
        cart = std::make_unique<KioskCart>();
        cart->setLines({CartItem(food(1, QStringLiteral("Nasi Goreng"), 25000), 1.5),
                        CartItem(food(2, QStringLiteral("Es Teh"), 5000), 1.5)});
        successes = 0;
        orderStatus = QStringLiteral("pending");
        StandInServer& s = f->server();
        s.on("GET", "/api/branches/2/tables",
             StandInAnswer{200, QJsonArray{table(1, "T2", 1), table(2, "T10", 1), table(3, "Dinding", 1, true, "wall"),
                                           table(4, "T3", 1, false), table(5, "T5", 2), table(6, "T9", std::nullopt)}});
        s.on("GET", "/api/branches/2/floors",
             StandInAnswer{200, QJsonArray{QJsonObject{{"id", 2}, {"branch_id", 2}, {"name", "Lantai 2"}, {"level", 2}},
                                           QJsonObject{{"id", 1}, {"branch_id", 2}, {"name", "Lantai 1"}, {"level", 1}}}});
        s.on("POST", "/api/orders", StandInAnswer{201, QJsonObject{{"transaction_id", kTx}, {"status", "pending"}}});
        s.on("POST", "/api/store/payment/xendit/invoices",
             StandInAnswer{200, QJsonObject{{"id", "inv-kiosk-1"}, {"invoice_url", kInvoiceUrl}}});
        s.on("GET", "/api/orders", [this](const RecordedRequest&) {
            return StandInAnswer{200, QJsonArray{QJsonObject{{"transaction_id", kTx},
                                                             {"created_at", "2026-01-01T10:00:00"},
                                                             {"status", orderStatus}}}};
        });
    }

    void cleanup()
    {
        f->stop();
        f.reset();
        cart.reset();
    }

    // Dine-in at a table on a floor, paid at the cashier: the body holds exactly the order's keys
    // and the client order id; the ticket says unpaid with the table and floor; the kiosk cart
    // empties and the customer sees the confirmation.
    void placeOrderAtTheCashier()
    {
        f->signIn();
        QVERIFY(f->cat.addProduct(1, QStringLiteral("Nasi Goreng"), QStringLiteral("NG"), 25000));
        QVERIFY(f->cat.exec("UPDATE products SET track_stock = 0"));
        SelfOrderScreen* screen = f->openScreen();
        QVERIFY(screen);
        screen->_addItemToList(screen->products().first());
        screen->_addItemToList(screen->products().first());
        screen->sidebar()->checkoutButton()->click();
        CheckoutDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = f->visible<CheckoutDialog>()));
        QTRY_VERIFY(dialog->hasLoaded());

        QCOMPARE(dialog->countLabel()->text(), QStringLiteral("2 item di keranjang"));
        QVERIFY(!dialog->onlineTile()->isVisible());
        QVERIFY(!dialog->placeOrderButton()->isEnabled());
        QVERIFY(!dialog->tableSection()->isVisible());
        dialog->dineInTile()->click();
        QVERIFY(dialog->tableSection()->isVisible());
        QCOMPARE(dialog->floorChips().size(), 3);
        QCOMPARE(dialog->floorChips().at(1)->text(), QStringLiteral("Lantai 1"));
        dialog->floorChips().at(1)->click();
        dialog->tableBox()->setCurrentIndex(1);
        QCOMPARE(dialog->selectedTable()->name(), QStringLiteral("T2"));
        dialog->cashierTile()->click();
        QVERIFY(dialog->placeOrderButton()->isEnabled());
        KioskFixture::screenshot(dialog, QStringLiteral("kiosk_checkout"));
        dialog->placeOrderButton()->click();
        QTRY_VERIFY(screen->cart().lines().isEmpty());
        QCOMPARE(f->snackText(), QStringLiteral("Pesanan Berhasil Dibuat!"));
        QVERIFY(!screen->sidebar()->checkoutButton()->isEnabled());

        const QList<RecordedRequest> orders = posts("/api/orders");
        QCOMPARE(orders.size(), 1);
        const QJsonObject body = orders.first().jsonObject();
        QStringList keys = body.keys();
        keys.sort();
        // With the charges the kiosk showed, so the back office books what the customer was told.
        QCOMPARE(keys, (QStringList{"balance_amount", "client_order_id", "customer_id", "items", "membership_discount",
                                    "order_type", "payment_method_id", "payments", "promotion_discount", "promotion_id",
                                    "rounding_adjustment", "service_fee", "table_id", "tax_pb1", "tax_ppn", "use_balance"}));
        QCOMPARE(body.value("order_type").toString(), QStringLiteral("dine_in"));
        QCOMPARE(body.value("table_id").toInt(), 1);
        for (const char* k : {"customer_id", "payment_method_id", "payments", "promotion_id"})
            QVERIFY2(body.value(k).isNull(), k);
        QCOMPARE(body.value("use_balance").toBool(), false);
        QVERIFY(!body.value("client_order_id").toString().isEmpty());
        const QJsonObject line = body.value("items").toArray().first().toObject();
        QCOMPARE(line, (QJsonObject{{"product_id", 1}, {"quantity", 2.0}, {"product_unit_id", QJsonValue::Null},
                                    {"serial_number", QJsonValue::Null}, {"batch_number", QJsonValue::Null},
                                    {"note", QJsonValue::Null}, {"price", 25000.0}}));

        QCOMPARE(f->tickets->size(), 1);
        const KioskTicketRequest& ticket = f->tickets->first();
        QCOMPARE(ticket.isPaid, false);
        QCOMPARE(ticket.isDineIn, true);
        QCOMPARE(ticket.tableName, std::optional<QString>(QStringLiteral("T2")));
        QCOMPARE(ticket.floorName, std::optional<QString>(QStringLiteral("Lantai 1")));
        QCOMPARE(ticket.total, 50000.0);
        QCOMPARE(ticket.transactionId, kTx);
        QCOMPARE(ticket.items.size(), 1);
    }

    // A ticket that does not print is said after the order went through, but the kiosk offers no
    // way to the till's printer settings: a customer stands at it.
    void aTicketThatDoesNotPrintIsSaid()
    {
        *f->ticketOutcome = PrintOutcome::of(PrintOutcome::Status::notConfigured);
        f->signIn();
        QVERIFY(f->cat.addProduct(1, QStringLiteral("Nasi Goreng"), QStringLiteral("NG"), 25000));
        QVERIFY(f->cat.exec("UPDATE products SET track_stock = 0"));
        SelfOrderScreen* screen = f->openScreen();
        QVERIFY(screen);
        screen->_addItemToList(screen->products().first());
        screen->sidebar()->checkoutButton()->click();
        CheckoutDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = f->visible<CheckoutDialog>()));
        QTRY_VERIFY(dialog->hasLoaded());
        dialog->takeAwayTile()->click();
        dialog->cashierTile()->click();
        dialog->placeOrderButton()->click();
        QTRY_VERIFY(screen->cart().lines().isEmpty());
        QCOMPARE(f->tickets->size(), 1);
        QTRY_COMPARE(f->snackText(), QStringLiteral("Pesanan dibuat, tetapi tiket tidak dicetak: Printer belum diatur"));
        QPushButton* action = f->messenger->currentSnackBar()->actionButton();
        QVERIFY(!action || !action->isVisible());
        QVERIFY(!qobject_cast<PrinterSettingsScreen*>(f->navigator->top()));
    }

    void checkoutFitsTheTill_data() { addTillSizeRows(); }
    // Long floor, table and product names and a large total that is not round, at the till sizes:
    // the dialog fits the screen, nothing in it runs past its right edge, the total shows whole,
    // and the chosen table keeps its whole name for a mouse and a screen reader.
    void checkoutFitsTheTill()
    {
        QFETCH(QSize, size);
        const QString tableName = QStringLiteral("Meja Teras Belakang Dekat Kolam Ikan Nomor 112 Sebelah Pohon Mangga Besar Dekat Parkiran Motor");
        const QString floorName = QStringLiteral("Lantai Rooftop Dengan Pemandangan Kota Bandung");
        f->server().on("GET", "/api/branches/2/tables", StandInAnswer{200, QJsonArray{table(1, tableName, 1), table(2, "T2", 1)}});
        f->server().on("GET", "/api/branches/2/floors",
                       StandInAnswer{200, QJsonArray{QJsonObject{{"id", 1}, {"branch_id", 2}, {"name", floorName}, {"level", 1}}}});
        cart->setLines({CartItem(food(1, QStringLiteral("Superpanjangnamaproduknasigorengspesialdenganteluratambahan"), 12345678.95), 10)});
        f->signIn();
        f->open(size);
        CheckoutDialog* dialog = openCheckout();
        QVERIFY(dialog);
        dialog->dineInTile()->click();
        dialog->floorChips().at(1)->click();
        QCOMPARE(dialog->tableBox()->itemText(0), tableName);
        dialog->tableBox()->setCurrentIndex(0);
        QCOMPARE(dialog->selectedTable()->name(), tableName);
        dialog->cashierTile()->click();
        QCoreApplication::processEvents();
        KioskFixture::screenshot(dialog, QStringLiteral("kiosk_checkout_long_%1x%2").arg(size.width()).arg(size.height()));

        // As tall as its content, at most nine tenths of the screen (the test screen is 800 tall).
        QVERIFY(dialog->width() <= size.width());
        QVERIFY(dialog->height() <= QGuiApplication::primaryScreen()->availableGeometry().height() * 9 / 10);
        auto* total = dialog->findChild<QLabel*>("kioskCheckoutTotal");
        QCOMPARE(total->text(), QStringLiteral("Rp 123.456.790"));
        QVERIFY(total->width() >= total->sizeHint().width());
        QScrollArea* scroll = nullptr;
        for (QScrollArea* area : dialog->findChildren<QScrollArea*>())
            if (area->parentWidget() == dialog)
                scroll = area;
        QVERIFY(scroll);
        QVERIFY2(scroll->widget()->width() <= scroll->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(scroll->widget()->width()).arg(scroll->viewport()->width())));
        for (QWidget* w : {static_cast<QWidget*>(dialog->tableBox()), static_cast<QWidget*>(dialog->cashierTile()),
                           static_cast<QWidget*>(dialog->dineInTile()), static_cast<QWidget*>(dialog->takeAwayTile())}) {
            const QRect r(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
            QVERIFY2(scroll->viewport()->rect().contains(r), w->objectName().toLatin1());
        }
        QVERIFY(dialog->tableBox()->shownText().endsWith(QChar(0x2026)));
        QVERIFY(tableName.startsWith(dialog->tableBox()->shownText().chopped(1)));
        QCOMPARE(dialog->tableBox()->toolTip(), tableName);
        QCOMPARE(dialog->tableBox()->currentText(), tableName);  // what a screen reader gets as its value
        dialog->tableBox()->setCurrentIndex(1);
        QCOMPARE(dialog->tableBox()->shownText(), QStringLiteral("T2"));
        QCOMPARE(dialog->tableBox()->toolTip(), QStringLiteral("T2"));
        QVERIFY(dialog->placeOrderButton()->isVisible() && dialog->placeOrderButton()->isEnabled());
        dialog->reject();
    }

    // Walls, doors and taken tables never show; a floor keeps its own tables; names sort by code
    // unit; a new floor drops the chosen table even when it lies there.
    void tableFilter()
    {
        f->signIn();
        CheckoutDialog* dialog = openCheckout();
        QVERIFY(dialog);
        auto names = [&] {
            QStringList out;
            for (const TableModel& t : dialog->_filteredTables())
                out << t.name();
            return out;
        };
        QCOMPARE(names(), (QStringList{"T10", "T2", "T5", "T9"}));
        dialog->chooseFloor(dialog->floors().at(0));
        QCOMPARE(names(), (QStringList{"T10", "T2"}));
        dialog->chooseTable(dialog->_filteredTables().at(1));
        dialog->chooseFloor(dialog->floors().at(0));
        QVERIFY(!dialog->selectedTable());
        QCOMPARE(dialog->tableBox()->currentIndex(), -1);
        QCOMPARE(dialog->countLabel()->text(), QStringLiteral("3 item di keranjang"));
    }

    // Refused by the back office: its text on red, every choice kept, nothing printed.
    void refusedOrderKeepsTheDialog()
    {
        f->signIn();
        f->server().on("POST", "/api/orders", StandInAnswer::error(422, QStringLiteral("Stok habis")));
        CheckoutDialog* dialog = openCheckout();
        QVERIFY(dialog);
        dialog->chooseOrderType(QStringLiteral("dine_in"));
        dialog->choosePaymentType(QStringLiteral("cashier"));
        QSignalSpy done(dialog, &CheckoutDialog::submitFinished);
        dialog->placeOrderButton()->click();
        QVERIFY(done.wait(30000));
        QCOMPARE(f->snackText(), QStringLiteral("Stok habis"));
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->placeOrderButton()->isEnabled());
        QCOMPARE(dialog->orderType(), QStringLiteral("dine_in"));
        QCOMPARE(successes, 0);
        QVERIFY(f->tickets->isEmpty());
    }

    // Offline: the order is kept on this till for the upload, the customer is told it was received
    // under its number and to pay at the cashier, its ticket prints (unpaid) as an online order's
    // does, and the checkout closes so nobody places it twice.
    void offlineOrderIsReceivedOnce()
    {
        f->reset(false);
        f->signIn();
        CheckoutDialog* dialog = openCheckout();
        QVERIFY(dialog);
        dialog->choosePaymentType(QStringLiteral("cashier"));
        dialog->placeOrderButton()->click();
        QTRY_COMPARE(successes, 1);
        QTRY_VERIFY(!f->visible<CheckoutDialog>());
        QCOMPARE(f->cat.shell("SELECT status FROM orders"), QStringLiteral("pending_sync"));
        const QString number = QStringLiteral("LOCAL-") + f->cat.shell("SELECT id FROM orders");
        QCOMPARE(f->tickets->size(), 1);
        QCOMPARE(f->tickets->first().transactionId, number);
        QVERIFY(!f->tickets->first().isPaid);
        QCOMPARE(f->snackText(), QStringLiteral("Pesanan Anda #%1 sudah diterima. Silakan bayar di kasir.").arg(number));
    }

    // A restaurant with PB1 and a service fee: the kiosk charges what the back office books, not
    // the plain sum of the lines. The cart panel and the checkout list the charges as the till's
    // cart panel does, and the QRIS invoice and the ticket carry the order's cost. Three Mie Ayam
    // Bakso at Rp 20.000: Rp 60.000 + PB1 10 % + Rp 2.000 = Rp 68.000.
    void ordersChargeTheirTaxesAndFee()
    {
        f->signIn(kioskUser(QStringLiteral("restaurant"), true, true,
                            Branch(BranchFields{.id = 2, .storeId = 1, .name = QStringLiteral("Resto"), .taxPb1 = 10,
                                                .isPb1Enabled = true, .serviceFee = 2000, .isServiceFeeEnabled = true})));
        QVERIFY(f->cat.addProduct(1, QStringLiteral("Mie Ayam Bakso"), QStringLiteral("MAB"), 20000));
        QVERIFY(f->cat.exec("UPDATE products SET track_stock = 0"));
        SelfOrderScreen* screen = f->openScreen();
        QVERIFY(screen);
        for (int i = 0; i < 3; ++i)
            screen->_addItemToList(screen->products().first());
        const auto amountOf = [](QWidget* host, const char* row) {
            for (QWidget* w : host->findChildren<QWidget*>(QLatin1String(row)))
                if (!w->isHidden() || !w->testAttribute(Qt::WA_WState_ExplicitShowHide))
                    return w->findChild<QLabel*>(QStringLiteral("summaryAmount"))->text();
            return QString();
        };
        QTRY_COMPARE(screen->sidebar()->totalLabel()->text(), QStringLiteral("Rp 68.000"));
        QCOMPARE(amountOf(screen->sidebar(), "summarySubtotal"), QStringLiteral("Rp 60.000"));
        QCOMPARE(amountOf(screen->sidebar(), "summaryPb1"), QStringLiteral("Rp 6.000"));
        QCOMPARE(amountOf(screen->sidebar(), "summaryServiceFee"), QStringLiteral("Rp 2.000"));

        screen->sidebar()->checkoutButton()->click();
        CheckoutDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = f->visible<CheckoutDialog>()));
        QTRY_VERIFY(dialog->hasLoaded());
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("kioskCheckoutTotal"))->text(), QStringLiteral("Rp 68.000"));
        QCOMPARE(amountOf(dialog, "summaryPb1"), QStringLiteral("Rp 6.000"));
        QCOMPARE(amountOf(dialog, "summaryServiceFee"), QStringLiteral("Rp 2.000"));
        dialog->takeAwayTile()->click();
        dialog->onlineTile()->click();
        dialog->placeOrderButton()->click();
        self_order::KioskPaymentDialog* qris = waitForQris();
        QVERIFY(qris);
        QCOMPARE(posts("/api/store/payment/xendit/invoices").first().jsonObject().value("amount").toDouble(), 68000.0);
        orderStatus = QStringLiteral("paid");
        advance(3000);
        QTRY_COMPARE(qris->currentView(), QStringLiteral("paid"));
        advance(2000);
        QTRY_COMPARE(f->tickets->size(), 1);
        QCOMPARE(f->tickets->first().total, 68000.0);
    }

    // The kiosk's order goes through the one description of a sale, its charges included: the
    // local copy (and, offline, the upload) carry PB1 and the service fee of Rp 68.000.
    void kioskCopiesCarryTheirCharges_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("online") << true;
        QTest::newRow("offline") << false;
    }
    void kioskCopiesCarryTheirCharges()
    {
        QFETCH(bool, online);
        if (!online)
            f->server().on("POST", "/api/orders", StandInAnswer::error(503, QStringLiteral("Service Unavailable")));
        f->signIn(kioskUser(QStringLiteral("restaurant"), true, true,
                            Branch(BranchFields{.id = 2, .storeId = 1, .name = QStringLiteral("Resto"), .taxPb1 = 10,
                                                .isPb1Enabled = true, .serviceFee = 2000, .isServiceFeeEnabled = true})));
        QVERIFY(f->cat.addProduct(1, QStringLiteral("Mie Ayam Bakso"), QStringLiteral("MAB"), 20000));
        QVERIFY(f->cat.exec("UPDATE products SET track_stock = 0"));
        SelfOrderScreen* screen = f->openScreen();
        QVERIFY(screen);
        for (int i = 0; i < 3; ++i)
            screen->_addItemToList(screen->products().first());
        QTRY_COMPARE(screen->sidebar()->totalLabel()->text(), QStringLiteral("Rp 68.000"));
        screen->sidebar()->checkoutButton()->click();
        CheckoutDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = f->visible<CheckoutDialog>()));
        QTRY_VERIFY(dialog->hasLoaded());
        dialog->takeAwayTile()->click();
        dialog->cashierTile()->click();
        dialog->placeOrderButton()->click();
        QTRY_VERIFY(!f->visible<CheckoutDialog>());
        QTRY_COMPARE(f->cat.shell("SELECT total_amount, tax_pb1, service_fee, status FROM orders"),
                 online ? QStringLiteral("68000.0|6000.0|2000.0|pending") : QStringLiteral("68000.0|6000.0|2000.0|pending_sync"));
    }

    // QRIS: the invoice as asked; the code reads back as the page's address; "paid" at a check
    // shows success and closes with true 2 s later; the ticket then says paid.
    void qrisPaid()
    {
        f->signIn(kioskUser(QStringLiteral("retail"), true));
        CheckoutDialog* dialog = openCheckout();
        QVERIFY(dialog);
        QVERIFY(dialog->onlineTile()->isVisible());
        dialog->onlineTile()->click();
        dialog->placeOrderButton()->click();
        self_order::KioskPaymentDialog* qris = waitForQris();
        QVERIFY(qris);
        QCOMPARE(qris->currentView(), QStringLiteral("payment"));
        const QJsonObject invoice = posts("/api/store/payment/xendit/invoices").first().jsonObject();
        QCOMPARE(invoice, (QJsonObject{{"amount", 45000.0}, {"payer_email", QJsonValue::Null},
                                       {"description", QStringLiteral("Order #") + kTx}, {"external_id", kTx}}));
        QCOMPARE(qris->countdownLabel()->text(), QStringLiteral("Expires in: 5:00"));
        KioskFixture::screenshot(qris, QStringLiteral("kiosk_qris_dialog"));

        const QString png = f->cat.dir.filePath(QStringLiteral("qr.png"));
        QVERIFY(qris->qrCode()->grab().save(png));
        QProcess zbar;
        zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
        QVERIFY(zbar.waitForFinished(10000));
        QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), kInvoiceUrl);

        advance(3000);
        QTRY_COMPARE(f->server().requestsTo("GET", "/api/orders").size(), 1);
        QCOMPARE(qris->currentView(), QStringLiteral("payment"));
        QCOMPARE(qris->countdownLabel()->text(), QStringLiteral("Expires in: 4:57"));
        orderStatus = QStringLiteral("paid");
        advance(3000);
        QTRY_COMPARE(qris->currentView(), QStringLiteral("paid"));
        QVERIFY(!qris->isPolling());
        advance(1999);
        QVERIFY(qris->isVisible());
        advance(1);
        QTRY_COMPARE(successes, 1);
        QCOMPARE(f->tickets->size(), 1);
        QCOMPARE(f->tickets->first().isPaid, true);
        QCOMPARE(f->tickets->first().total, 45000.0);
    }

    // The countdown shows 0:00 at 300 s and gives up on the next tick (after one last check); the
    // order stays pending and the next try pays that order instead of creating another.
    void qrisExpiresAndTheOrderIsKept()
    {
        f->signIn(kioskUser(QStringLiteral("retail"), true));
        auto slot = std::make_shared<std::optional<KioskPlacedOrder>>();
        CheckoutDialog* dialog = openCheckout(slot);
        QVERIFY(dialog);
        dialog->choosePaymentType(QStringLiteral("online"));
        dialog->placeOrderButton()->click();
        self_order::KioskPaymentDialog* qris = waitForQris();
        QVERIFY(qris);
        for (int i = 0; i < 300; ++i)
            f->cat.clock->advance(1000);
        QCoreApplication::processEvents();
        QCOMPARE(qris->countdownLabel()->text(), QStringLiteral("Expires in: 0:00"));
        QVERIFY(qris->isVisible());
        QSignalSpy finished(dialog, &CheckoutDialog::submitFinished);
        advance(1000);
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 30000);
        QVERIFY(!f->visible<self_order::KioskPaymentDialog>());
        QCOMPARE(successes, 0);
        QVERIFY(f->tickets->isEmpty());
        QVERIFY(dialog->isVisible());
        QVERIFY(slot->has_value());
        QCOMPARE((*slot)->transactionId, kTx);

        // The customer now pays at the cashier: the same order, no second one.
        dialog->choosePaymentType(QStringLiteral("cashier"));
        dialog->placeOrderButton()->click();
        QTRY_COMPARE(successes, 1);
        QCOMPARE(posts("/api/orders").size(), 1);
        QCOMPARE(f->tickets->first().transactionId, kTx);
        QCOMPARE(f->tickets->first().isPaid, false);
    }

    // The kiosk stops (killed, a power cut) while a customer's QRIS payment is awaited: the order
    // is noted while it waits, and the next opening of the kiosk says what became of it (paid, not
    // paid and waiting at the cashier, or not known yet, then asked again at the next opening).
    void aKioskStoppedDuringTheQrisWaitSaysWhatBecameOfTheOrder_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("kept");
        QTest::newRow("paid") << QStringLiteral("paid")
                              << QStringLiteral("Kios berhenti saat pesanan #AB12CD34 (Rp 45.000) menunggu pembayaran "
                                                "QRIS: pesanan itu sudah dibayar.")
                              << false;
        QTest::newRow("not paid") << QStringLiteral("pending")
                                  << QStringLiteral("Kios berhenti saat pesanan #AB12CD34 (Rp 45.000) menunggu pembayaran "
                                                    "QRIS: pesanan belum dibayar dan menunggu di kasir.")
                                  << false;
        QTest::newRow("back office away") << QString()
                                          << QStringLiteral("Kios berhenti saat pesanan #AB12CD34 (Rp 45.000) menunggu "
                                                            "pembayaran QRIS; statusnya belum dapat diperiksa.")
                                          << true;
    }
    void aKioskStoppedDuringTheQrisWaitSaysWhatBecameOfTheOrder()
    {
        QFETCH(QString, status);
        QFETCH(QString, said);
        QFETCH(bool, kept);
        f->signIn(kioskUser(QStringLiteral("retail"), true));
        self_order::KioskPaymentDialog* qris = payOnline();
        QVERIFY(qris);
        const QString note = f->c().read(preferencesProvider)->value(QLatin1String(kKioskPendingPaymentPreference)).toString();
        QCOMPARE(QJsonDocument::fromJson(note.toUtf8()).object(),
                 (QJsonObject{{"transaction_id", kTx}, {"total", 45000.0}}));

        // Stopped here: what was on disk is all that is left.
        f->close();
        f->reset(true);
        f->c().read(preferencesProvider)->setValue(QLatin1String(kKioskPendingPaymentPreference), note);
        f->signIn(kioskUser(QStringLiteral("retail"), true));
        if (status.isEmpty())
            f->server().on("GET", "/api/orders", StandInAnswer::error(503, QStringLiteral("Service Unavailable")));
        else
            orderStatus = status;
        SelfOrderScreen* screen = f->openScreen();
        QVERIFY(screen);
        QTRY_COMPARE(f->snackText(), said);
        QCOMPARE(f->c().read(preferencesProvider)->contains(QLatin1String(kKioskPendingPaymentPreference)), kept);
    }

    // A wait that ends (given up here) leaves no note behind.
    void aFinishedQrisWaitLeavesNoNote()
    {
        f->signIn(kioskUser(QStringLiteral("retail"), true));
        self_order::KioskPaymentDialog* qris = payOnline();
        QVERIFY(qris);
        QVERIFY(f->c().read(preferencesProvider)->contains(QLatin1String(kKioskPendingPaymentPreference)));
        qris->reject();
        QTRY_VERIFY(!f->visible<self_order::KioskPaymentDialog>());
        QTRY_VERIFY(!f->c().read(preferencesProvider)->contains(QLatin1String(kKioskPendingPaymentPreference)));
    }

    // Paid in the last moment: Cancel checks once more and the payment counts.
    void cancelAfterPayingStillCounts()
    {
        f->signIn(kioskUser(QStringLiteral("retail"), true));
        self_order::KioskPaymentDialog* qris = payOnline();
        QVERIFY(qris);
        orderStatus = QStringLiteral("paid");
        qris->cancelButton()->click();
        QTRY_COMPARE(qris->currentView(), QStringLiteral("paid"));
        advance(2000);
        QTRY_COMPARE(successes, 1);
        QCOMPARE(f->tickets->first().isPaid, true);
    }

    // A status check still on its way when the customer gives up answers "paid", and the last
    // check then fails: the payment the back office reported counts all the same.
    void paidAnswerWhileGivingUpCounts()
    {
        f->signIn(kioskUser(QStringLiteral("retail"), true));
        auto checks = std::make_shared<int>(0);
        StandInServer& server = f->server();
        server.on("GET", "/api/orders", [checks, &server](const RecordedRequest&) {
            if (++*checks == 1)
                return StandInAnswer::held(StandInAnswer{
                    200, QJsonArray{QJsonObject{{"transaction_id", kTx}, {"created_at", "2026-01-01T10:00:00"}, {"status", "paid"}}}});
            // The last check: the earlier answer goes out now, this one fails later.
            server.releaseHeld();
            return StandInAnswer::held(StandInAnswer::error(502, QStringLiteral("Bad Gateway")));
        });
        self_order::KioskPaymentDialog* qris = payOnline();
        QVERIFY(qris);
        advance(3000);
        QTRY_COMPARE(server.heldCount(), 1);
        qris->cancelButton()->click();
        QTRY_COMPARE(*checks, 2);
        QTRY_COMPARE(qris->currentView(), QStringLiteral("paid"));
        server.releaseHeld();
        advance(2000);
        QTRY_COMPARE(successes, 1);
        QCOMPARE(f->tickets->size(), 1);
        QCOMPARE(f->tickets->first().isPaid, true);
    }

    // The invoice cannot be made: the error view, no status checks, Close gives up.
    void invoiceFailure()
    {
        f->signIn(kioskUser(QStringLiteral("retail"), true));
        f->server().on("POST", "/api/store/payment/xendit/invoices", StandInAnswer::error(400, QStringLiteral("Gateway off")));
        CheckoutDialog* dialog = openCheckout();
        QVERIFY(dialog);
        dialog->choosePaymentType(QStringLiteral("online"));
        dialog->placeOrderButton()->click();
        self_order::KioskPaymentDialog* qris = waitForQris();
        QVERIFY(qris);
        QCOMPARE(qris->currentView(), QStringLiteral("error"));
        QCOMPARE(*qris->error(), QStringLiteral("Gateway off"));
        advance(9000);
        QVERIFY(f->server().requestsTo("GET", "/api/orders").isEmpty());
        qris->closeButton()->click();
        QTRY_VERIFY(!f->visible<self_order::KioskPaymentDialog>());
        QTRY_VERIFY(!dialog->isSubmitting());
        QCOMPARE(successes, 0);
    }

    // Closed while the order is being placed: no ticket, no success, and the order the back
    // office took is kept for the cart, so the next checkout does not place it again.
    void closedWhilePlacing()
    {
        f->signIn();
        f->server().on("POST", "/api/orders",
                       StandInAnswer::held(StandInAnswer{201, QJsonObject{{"transaction_id", kTx}, {"status", "pending"}}}));
        auto slot = std::make_shared<std::optional<KioskPlacedOrder>>();
        CheckoutDialog* dialog = openCheckout(slot);
        QVERIFY(dialog);
        dialog->choosePaymentType(QStringLiteral("cashier"));
        dialog->placeOrderButton()->click();
        QTRY_COMPARE(f->server().heldCount(), 1);
        dialog->closeButton()->click();
        f->server().releaseHeld();
        QTRY_VERIFY(slot->has_value());
        QCOMPARE(successes, 0);
        QVERIFY(f->tickets->isEmpty());

        CheckoutDialog* again = openCheckout(slot);
        QVERIFY(again);
        again->choosePaymentType(QStringLiteral("cashier"));
        again->placeOrderButton()->click();
        QTRY_COMPARE(successes, 1);
        QCOMPARE(posts("/api/orders").size(), 1);
        QCOMPARE(f->tickets->first().transactionId, kTx);
    }

    // Closed while the ticket prints: the order went through, so the cart still empties and the
    // order is confirmed; the next customer's checkout carries only their own line.
    void closedWhileTheTicketPrints()
    {
        f->signIn();
        QVERIFY(f->cat.addProduct(1, QStringLiteral("Nasi Goreng"), QStringLiteral("NG"), 25000));
        QVERIFY(f->cat.exec("UPDATE products SET track_stock = 0"));
        SelfOrderScreen* screen = f->openScreen();
        QVERIFY(screen);
        auto checkout = [&] {
            screen->sidebar()->checkoutButton()->click();
            CheckoutDialog* dialog = nullptr;
            if (!QTest::qWaitFor([&] { return (dialog = f->visible<CheckoutDialog>()) && dialog->hasLoaded(); }, 30000))
                return false;
            dialog->cashierTile()->click();
            dialog->placeOrderButton()->click();
            return true;
        };

        screen->_addItemToList(screen->products().first());
        auto gate = std::make_shared<PrintWaiter>();
        *f->ticketGate = gate;
        QVERIFY(checkout());
        QTRY_COMPARE(f->tickets->size(), 1);
        f->visible<CheckoutDialog>()->closeButton()->click();
        QTRY_VERIFY(!f->visible<CheckoutDialog>());
        gate->settle();
        QTRY_VERIFY(screen->cart().lines().isEmpty());
        QCOMPARE(f->snackText(), QStringLiteral("Pesanan Berhasil Dibuat!"));

        *f->ticketGate = nullptr;
        screen->_addItemToList(screen->products().first());
        QVERIFY(checkout());
        QTRY_COMPARE(f->tickets->size(), 2);
        QTRY_VERIFY(screen->cart().lines().isEmpty());
        const QList<RecordedRequest> orders = posts("/api/orders");
        QCOMPARE(orders.size(), 2);
        const QJsonObject line = orders.last().jsonObject().value("items").toArray().first().toObject();
        QCOMPARE(line.value("quantity").toDouble(), 1.0);
    }

    // The demo back office end to end: the order and its invoice are made there, the stand-in's
    // hook marks the order paid, and the next status check closes the payment as paid.
    void demoBackOfficeOrderFlippedToPaid()
    {
        f->server().enableDemoData();
        HttpClient client(HttpClient::jsonOptions(f->server().apiBaseUrl()));
        const HttpResult login = QCoro::waitFor(
            client.post("/auth/login", QJsonValue(QJsonObject{{"username", "owner"}, {"password", "owner123"}})));
        QVERIFY(login);
        const QString token = login->data.toObject().value("token").toString();
        f->signIn(kioskUser(QStringLiteral("retail"), true));
        setState(f->c(), authTokenProvider, std::optional<QString>(token));
        self_order::KioskPaymentDialog* qris = payOnline();
        QVERIFY(qris);
        QCOMPARE(qris->currentView(), QStringLiteral("payment"));
        const QString tx = posts("/api/store/payment/xendit/invoices").first().jsonObject().value("external_id").toString();
        QVERIFY(!tx.isEmpty());
        advance(3000);
        QTRY_COMPARE(f->server().requestsTo("GET", "/api/orders").size(), 1);
        QCOMPARE(qris->currentView(), QStringLiteral("payment"));
        RequestOptions bearer;
        bearer.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
        QVERIFY(QCoro::waitFor(client.post(QStringLiteral("/test/kiosk/orders/") + tx + QStringLiteral("/paid"), std::nullopt, bearer)));
        advance(3000);
        QTRY_COMPARE(qris->currentView(), QStringLiteral("paid"));
        advance(2000);
        QTRY_COMPARE(successes, 1);
        QCOMPARE(f->tickets->first().transactionId, tx);
        QCOMPARE(f->tickets->first().isPaid, true);
    }

    // Against the demo back office: "Batal" in "Scan to Pay", then "Pesan Sekarang" again shows the
    // same invoice (one open invoice per order); the customer pays it, the kiosk sees the order paid
    // and prints the ticket, and the back office holds one order with one paid payment.
    // QRIS cancelled, then the cart changes (an item added, or the idle reset empties it): the
    // order placed for the old cart is cancelled with its invoice, so the next "Pesan Sekarang"
    // (paid at the cashier) is the one order left to pay and to cook.
    void changedCartCancelsTheOrderItLeft()
    {
        DemoBackOffice* demo = f->server().enableDemoData();
        QVERIFY(demo);
        demo_catalogue::putProduct(*demo, 1, QStringLiteral("Nasi Goreng"), 25000);
        demo_catalogue::putProduct(*demo, 2, QStringLiteral("Es Teh"), 5000);
        HttpClient client(HttpClient::jsonOptions(f->server().apiBaseUrl()));
        const HttpResult login = QCoro::waitFor(
            client.post("/auth/login", QJsonValue(QJsonObject{{"username", "owner"}, {"password", "owner123"}})));
        QVERIFY(login);
        f->signIn(kioskUser(QStringLiteral("retail"), true));
        setState(f->c(), authTokenProvider, std::optional<QString>(login->data.toObject().value("token").toString()));
        auto slot = std::make_shared<std::optional<KioskPlacedOrder>>();
        CheckoutDialog* dialog = openCheckout(slot);
        QVERIFY(dialog);
        dialog->choosePaymentType(QStringLiteral("online"));
        dialog->placeOrderButton()->click();
        self_order::KioskPaymentDialog* qris = waitForQris();
        QVERIFY(qris);
        QSignalSpy finished(dialog, &CheckoutDialog::submitFinished);
        qris->cancelButton()->click();
        QTRY_VERIFY(!finished.isEmpty());
        const QString first = (*slot)->transactionId;
        dialog->reject();

        // What the screen does when its cart changes.
        forgetKioskPlacedOrder(f->c(), slot);
        QTRY_COMPARE(demo_checkout::transaction(*demo, first).value("status").toString(), QStringLiteral("cancelled"));
        for (const QJsonValue& v : demo_checkout::invoices(*demo))
            QCOMPARE(v.toObject().value("status").toString(), QStringLiteral("EXPIRED"));
        QVERIFY(!demo_checkout::markInvoicePaid(*demo, first));

        dialog = openCheckout(slot);
        QVERIFY(dialog);
        dialog->choosePaymentType(QStringLiteral("cashier"));
        dialog->placeOrderButton()->click();
        QTRY_COMPARE(successes, 1);
        int pending = 0;
        for (const QJsonValue& v : demo_checkout::listTransactions(*demo, RecordedRequest()))
            if (v.toObject().value("status").toString() == QLatin1String("pending"))
                ++pending;
        QCOMPARE(pending, 1);
        QCOMPARE(posts("/api/orders").size(), 2);
    }

    // On the kiosk screen against the demo: QRIS cancelled and the customer walks away. The idle
    // reset cancels the order with its invoice, so the old code takes nothing and no order is left
    // payable at the cashier or cooked.
    void idleResetCancelsTheOrderItLeft()
    {
        DemoBackOffice* demo = f->server().enableDemoData();
        QVERIFY(demo);
        demo_catalogue::putProduct(*demo, 1, QStringLiteral("Nasi Goreng"), 25000);
        HttpClient client(HttpClient::jsonOptions(f->server().apiBaseUrl()));
        const HttpResult login = QCoro::waitFor(
            client.post("/auth/login", QJsonValue(QJsonObject{{"username", "owner"}, {"password", "owner123"}})));
        QVERIFY(login);
        f->signIn(kioskUser(QStringLiteral("retail"), true));
        setState(f->c(), authTokenProvider, std::optional<QString>(login->data.toObject().value("token").toString()));
        QVERIFY(f->cat.addProduct(1, QStringLiteral("Nasi Goreng"), QStringLiteral("NG"), 25000));
        QVERIFY(f->cat.exec("UPDATE products SET track_stock = 0"));
        SelfOrderScreen* screen = f->openScreen();
        QVERIFY(screen);
        screen->_addItemToList(screen->products().first());
        screen->sidebar()->checkoutButton()->click();
        CheckoutDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = f->visible<CheckoutDialog>()));
        QTRY_VERIFY(dialog->hasLoaded());
        dialog->choosePaymentType(QStringLiteral("online"));
        dialog->placeOrderButton()->click();
        self_order::KioskPaymentDialog* qris = waitForQris();
        QVERIFY(qris);
        const QString tx = demo_checkout::invoices(*demo).first().toObject().value("external_id").toString();
        QVERIFY(!tx.isEmpty());
        QSignalSpy finished(dialog, &CheckoutDialog::submitFinished);
        qris->cancelButton()->click();
        QTRY_VERIFY(!finished.isEmpty());
        QTRY_VERIFY(!f->visible<self_order::KioskPaymentDialog>());
        QCOMPARE(demo_checkout::transaction(*demo, tx).value("status").toString(), QStringLiteral("pending"));

        // Nobody touches the kiosk until it starts over.
        advance(screen->idleTimeoutMs() - 15000);
        QTRY_VERIFY(screen->idleWarning());
        advance(15000);
        QTRY_VERIFY(screen->cart().lines().isEmpty());
        QVERIFY(!f->visible<CheckoutDialog>());
        QTRY_COMPARE(demo_checkout::transaction(*demo, tx).value("status").toString(), QStringLiteral("cancelled"));
        for (const QJsonValue& v : demo_checkout::invoices(*demo))
            QCOMPARE(v.toObject().value("status").toString(), QStringLiteral("EXPIRED"));
        QVERIFY(!demo_checkout::markInvoicePaid(*demo, tx));
        for (const QJsonValue& v : demo_checkout::listTransactions(*demo, RecordedRequest()))
            QVERIFY(v.toObject().value("status").toString() != QLatin1String("pending"));
    }

    void retryShowsTheOneOpenInvoiceAndItsPaymentCounts()
    {
        DemoBackOffice* demo = f->server().enableDemoData();
        QVERIFY(demo);
        // The back office's catalogue holds the cart's products at the kiosk's prices.
        demo_catalogue::putProduct(*demo, 1, QStringLiteral("Nasi Goreng"), 25000);
        demo_catalogue::putProduct(*demo, 2, QStringLiteral("Es Teh"), 5000);
        HttpClient client(HttpClient::jsonOptions(f->server().apiBaseUrl()));
        const HttpResult login = QCoro::waitFor(
            client.post("/auth/login", QJsonValue(QJsonObject{{"username", "owner"}, {"password", "owner123"}})));
        QVERIFY(login);
        f->signIn(kioskUser(QStringLiteral("retail"), true));
        setState(f->c(), authTokenProvider, std::optional<QString>(login->data.toObject().value("token").toString()));
        auto slot = std::make_shared<std::optional<KioskPlacedOrder>>();
        CheckoutDialog* dialog = openCheckout(slot);
        QVERIFY(dialog);
        dialog->choosePaymentType(QStringLiteral("online"));
        dialog->placeOrderButton()->click();
        self_order::KioskPaymentDialog* qris = waitForQris();
        QVERIFY(qris);
        const QString firstUrl = qris->invoiceUrl().value_or(QString());
        QSignalSpy finished(dialog, &CheckoutDialog::submitFinished);
        qris->cancelButton()->click();
        QTRY_VERIFY(!finished.isEmpty());
        QTRY_VERIFY(!f->visible<self_order::KioskPaymentDialog>());

        dialog->placeOrderButton()->click();
        qris = waitForQris();
        QVERIFY(qris);
        QCOMPARE(qris->currentView(), QStringLiteral("payment"));
        QCOMPARE(qris->invoiceUrl().value_or(QString()), firstUrl);
        QCOMPARE(posts("/api/orders").size(), 1);
        const QString tx = (*slot)->transactionId;
        int open = 0;
        for (const QJsonValue& v : demo_checkout::invoices(*demo))
            if (v.toObject().value("external_id").toString() == tx && v.toObject().value("status").toString() == "PENDING")
                ++open;
        QCOMPARE(open, 1);

        // The customer pays the code on the screen.
        QVERIFY(demo_checkout::markInvoicePaid(*demo, QStringLiteral("latest")));
        advance(3000);
        QTRY_COMPARE(qris->currentView(), QStringLiteral("paid"));
        advance(2000);
        QTRY_COMPARE(successes, 1);
        QCOMPARE(f->tickets->size(), 1);
        QCOMPARE(f->tickets->first().transactionId, tx);
        QCOMPARE(f->tickets->first().isPaid, true);
        const QJsonObject held = demo_checkout::transaction(*demo, tx);
        QCOMPARE(held.value("status").toString(), QStringLiteral("paid"));
        QCOMPARE(held.value("payments").toArray().size(), 1);
        int orders = 0;
        const QJsonArray all = demo_checkout::listTransactions(*demo, RecordedRequest());
        for (const QJsonValue& v : all)
            if (v.toObject().value("status").toString() != QLatin1String("cancelled"))
                ++orders;
        QCOMPARE(orders, 1);
        // No second code left to pay the same order twice.
        QVERIFY(!demo_checkout::markInvoicePaid(*demo, tx));
    }
};

QTEST_MAIN(TestKioskCheckout)
#include "tst_kiosk_checkout.moc"
