// The success dialog: its summary rows, the receipt handed to the printer service (what was
// charged, promotion included), printing state and Done.

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include <stdexcept>

#include "core/widgets/snack_bar.h"
#include "features/order/presentation/order_success_dialog.h"
#include "features/printer/services/receipt_printer_service.h"
#include "features/settings/presentation/printer_settings_screen.h"
#include <QDialog>
#include "support/screen_window.h"
#include "support/till_sizes.h"
#include "support/sync_test_fixture.h"

namespace {

class RecordingPrinter final : public ReceiptPrinterService {
public:
    using ReceiptPrinterService::ReceiptPrinterService;
    QList<ReceiptPrintRequest> requests;
    bool fail = false;
    PrintOutcome answer = PrintOutcome::done();
    QCoro::Task<PrintOutcome> printReceipt(ReceiptPrintRequest request) override
    {
        requests.append(request);
        if (fail)
            throw std::runtime_error("paper jam");
        const PrintOutcome outcome = answer;
        co_return outcome;
    }
};

product::Product item(qint64 id, double price)
{
    return product::Product({.id = id, .storeId = 1, .name = QStringLiteral("Produk %1").arg(id),
                             .sku = QStringLiteral("S%1").arg(id), .price = price,
                             .productType = QStringLiteral("finished_good")});
}

class PaintCount final : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

} // namespace

class TestOrderSuccessDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<SyncFixture> f;
    std::unique_ptr<ProviderContainer> printerHome;
    std::shared_ptr<RecordingPrinter> printer;

    void user(const QString& systemType = QStringLiteral("retail"))
    {
        Branch branch(BranchFields{.id = 7, .storeId = 1, .name = QStringLiteral("Pusat"), .taxPpn = 11, .isPpnEnabled = true});
        auth::Store store(auth::StoreFields{.id = 1, .name = QStringLiteral("Toko Maju"), .systemType = systemType});
        setState(*f->container, currentUserProvider,
                 std::optional<User>(User({.id = 2, .username = QStringLiteral("kasir"), .fullName = QStringLiteral("Sari"),
                                           .role = QStringLiteral("cashier"), .branchId = 7, .branch = branch, .store = store})));
    }
    static QString label(QWidget* dialog, const char* name)
    {
        auto* l = dialog->findChild<QLabel*>(QString::fromLatin1(name));
        return l ? l->text() : QString();
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<SyncFixture>();
        QVERIFY(f->start());
        // The printer lives in a container of its own that outlasts the swap below (the printer
        // settings window reads the stored settings through it).
        printerHome = std::make_unique<ProviderContainer>(std::vector<Override>{preferencesProvider.overrideWithValue(f->prefs)});
        printer = std::make_shared<RecordingPrinter>(*printerHome);
        // The printer service is a plain provider: replaced through a fresh container.
        f->container = std::make_unique<ProviderContainer>(std::vector<Override>{
            databaseProvider.overrideWithValue(f->db), preferencesProvider.overrideWithValue(f->prefs),
            receiptPrinterProvider.overrideWithValue(std::static_pointer_cast<ReceiptPrinterService>(printer))});
        user();
    }
    void cleanup()
    {
        printer.reset();
        f->stop();
        f.reset();
        printerHome.reset();
    }

    // A promotion of 10,000 on 100,000 with PPN 11 %: the cart charged 11,000 PPN and 101,000 in
    // all; the dialog and the receipt say the same.
    void summaryAndReceiptShowWhatWasCharged()
    {
        OrderSuccessDialog::Inputs in;
        in.items = {CartItem(item(1, 50000), 2)};
        in.payments = {order::OrderPayment(1, 101000, {.paymentMethod = PaymentMethod(1, 1, "Cash", "cash", true),
                                                       .cashReceived = 105000.0, .change = 4000.0})};
        in.cashReceived = 105000;
        in.orderType = QStringLiteral("dine_in");
        in.promotionDiscount = 10000;
        in.transactionId = QStringLiteral("TRX-00042");
        OrderSuccessDialog dialog(*f->container, in);
        QCOMPARE(label(&dialog, "subtotalValue"), QStringLiteral("Rp 100.000"));
        QCOMPARE(label(&dialog, "promoDiscountValue"), QStringLiteral("-Rp 10.000"));
        QCOMPARE(label(&dialog, "ppnValue"), QStringLiteral("Rp 11.000"));
        QCOMPARE(label(&dialog, "totalValue"), QStringLiteral("Rp 101.000"));
        QCOMPARE(label(&dialog, "changeValue"), QStringLiteral("Rp 4.000"));
        QCOMPARE(label(&dialog, "orderTypeValue"), QStringLiteral("Makan di Tempat"));
        QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("roundingValue")) == nullptr);
        bool lineShown = false;
        for (QLabel* l : dialog.findChildren<QLabel*>())
            lineShown = lineShown || l->text() == QStringLiteral("2.0x Produk 1");
        QVERIFY(lineShown);

        QCoro::waitFor(dialog._printReceipt());
        QCOMPARE(printer->requests.size(), 1);
        const ReceiptPrintRequest& r = printer->requests.first();
        QCOMPARE(r.order.totalAmount(), 101000.0);
        QCOMPARE(r.order.taxPpn(), 11000.0);
        QCOMPARE(r.order.subtotal(), 100000.0);
        QCOMPARE(r.order.promotionDiscount(), 10000.0);
        QCOMPARE(r.order.branchId(), 7);
        QCOMPARE(r.order.items().first().price(), 50000.0);
        QCOMPARE(r.storeName, QStringLiteral("Toko Maju"));
        QCOMPARE(*r.cashierName, QStringLiteral("Sari"));
        QCOMPARE(*r.cashReceived, 105000.0);
        QVERIFY(!dialog.isPrinting());
        QVERIFY(dialog.printButton()->isEnabled());
        // The sale's own id, the one the history shows, on this print and on the next.
        QCOMPARE(r.order.transactionId(), QStringLiteral("TRX-00042"));
        f->clock->advance(1500);
        QCoro::waitFor(dialog._printReceipt());
        QCOMPARE(printer->requests.size(), 2);
        QCOMPARE(printer->requests.last().order.transactionId(), QStringLiteral("TRX-00042"));
    }

    // A line sold by the box names its unit, as the receipt does: "3.0x" of a box is no three
    // bottles. A line in the base unit reads as before.
    void aBoxLineNamesItsUnit()
    {
        const product::Product water({.id = 4, .storeId = 1, .name = QStringLiteral("Air Mineral 600 ml"),
                                      .sku = QStringLiteral("AM600"), .price = 3500});
        const ProductUnit box(ProductUnit::Data{.id = 41, .productId = 4, .unitName = QStringLiteral("Dus"),
                                                .conversionFactor = 24, .price = 80000});
        OrderSuccessDialog::Inputs in;
        in.items = {CartItem(water, 3, std::nullopt, std::nullopt, box), CartItem(water, 2)};
        in.orderType = QStringLiteral("take_away");
        OrderSuccessDialog dialog(*f->container, in);
        QStringList texts;
        for (QLabel* l : dialog.findChildren<QLabel*>())
            texts << l->text().replace(QLatin1Char('\n'), QLatin1Char(' '));  // a long name takes two lines
        QVERIFY2(texts.contains(QStringLiteral("3.0x Air Mineral 600 ml (Dus)")), qPrintable(texts.join(" | ")));
        QVERIFY2(texts.contains(QStringLiteral("2.0x Air Mineral 600 ml")), qPrintable(texts.join(" | ")));
        QVERIFY(texts.contains(QStringLiteral("Rp 240.000")));
    }

    // Rounding reaches the total; a laundry store names its order types; no cash, no change box.
    void roundingAndLaundryLabels()
    {
        user(QStringLiteral("laundry"));
        OrderSuccessDialog::Inputs in;
        in.items = {CartItem(item(1, 10000), 1)};
        in.orderType = QStringLiteral("dine_in");
        in.roundingAdjustment = -450;
        OrderSuccessDialog dialog(*f->container, in);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Pesanan Laundry Dibuat!"));
        QCOMPARE(label(&dialog, "orderTypeValue"), QStringLiteral("Drop Off / Antar"));
        QCOMPARE(label(&dialog, "roundingValue"), QStringLiteral("-Rp 450"));
        QCOMPARE(label(&dialog, "totalValue"), QStringLiteral("Rp 10.650"));
        QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("changeValue")) == nullptr);
        // The receipt gets the rounding for its own row beside the rounded total.
        QCoro::waitFor(dialog._printReceipt());
        QCOMPARE(printer->requests.size(), 1);
        QCOMPARE(printer->requests.first().order.totalAmount(), 10650.0);
        QCOMPARE(printer->requests.first().roundingAdjustment, -450.0);
    }

    // A food court charges the store's taxes and fee, not the tenant's: the labels, the amounts
    // (a weighed line that is not a round amount) and the receipt all take the store's.
    void foodCourtTakesTheStoresRates()
    {
        Branch tenant(BranchFields{.id = 7, .storeId = 1, .name = QStringLiteral("Tenant Bakso"), .taxPpn = 11,
                                   .isPpnEnabled = true, .taxPb1 = 5, .isPb1Enabled = true});
        auth::Store store(auth::StoreFields{.id = 1, .name = QStringLiteral("Pujasera"), .systemType = QStringLiteral("food_court"),
                                            .taxPpn = 12, .isPpnEnabled = false, .taxPb1 = 10, .isPb1Enabled = true,
                                            .serviceFee = 1500, .isServiceFeeEnabled = true});
        setState(*f->container, currentUserProvider,
                 std::optional<User>(User({.id = 2, .username = QStringLiteral("kasir"), .role = QStringLiteral("cashier"),
                                           .branchId = 7, .branch = tenant, .store = store})));
        OrderSuccessDialog::Inputs in;
        in.items = {CartItem(item(1, 4445.5), 3)};
        OrderSuccessDialog dialog(*f->container, in);
        QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("ppnValue")) == nullptr);
        QCOMPARE(label(&dialog, "subtotalValue"), QStringLiteral("Rp 13.337"));
        QCOMPARE(label(&dialog, "pb1Value"), QStringLiteral("Rp 1.334"));
        QCOMPARE(label(&dialog, "serviceFeeValue"), QStringLiteral("Rp 1.500"));
        QCOMPARE(label(&dialog, "totalValue"), QStringLiteral("Rp 16.170"));
        bool pb1Label = false;
        for (QLabel* l : dialog.findChildren<QLabel*>())
            pb1Label = pb1Label || l->text() == QStringLiteral("PB1 (10%)");
        QVERIFY(pb1Label);
        QCoro::waitFor(dialog._printReceipt());
        const OrderModel& receipt = printer->requests.first().order;
        QCOMPARE(receipt.taxPpn(), 0.0);
        QVERIFY(qAbs(receipt.taxPb1() - 1333.65) < 1e-6);
        QCOMPARE(receipt.serviceFee(), 1500.0);
        QVERIFY(qAbs(receipt.totalAmount() - 16170.15) < 1e-6);
    }

    // Every outcome is said in the dialog itself (a message bar would sit behind it); the way to
    // the printer settings is offered when they are the cure.
    void printOutcomesAreShown_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("settings");
        QTest::newRow("printed") << int(PrintOutcome::Status::printed) << "" << "Struk dicetak" << false;
        QTest::newRow("no printer") << int(PrintOutcome::Status::notConfigured) << "" << "Printer belum diatur" << true;
        QTest::newRow("not connected") << int(PrintOutcome::Status::notConnected) << "" << "Printer tidak terhubung" << true;
        QTest::newRow("refused") << int(PrintOutcome::Status::failed) << "Connection refused"
                                 << "Gagal mencetak: Connection refused" << true;
        QTest::newRow("dialog closed") << int(PrintOutcome::Status::cancelled) << "" << "Struk tidak dicetak" << false;
    }
    void printOutcomesAreShown()
    {
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(bool, settings);
        QWidget host;
        OrderSuccessDialog::Inputs in;
        in.items = {CartItem(item(1, 10000), 1)};
        auto* dialog = new OrderSuccessDialog(*f->container, in, &host);
        dialog->show();
        QVERIFY(!dialog->printOutcomeLabel()->isVisible());
        printer->answer = PrintOutcome{PrintOutcome::Status(status), error};
        QCoro::waitFor(dialog->_printReceipt());
        QVERIFY(dialog->printOutcomeLabel()->isVisible());
        QTEST(dialog->printOutcomeLabel()->text(), "text");
        QCOMPARE(dialog->printerSettingsButton()->isVisible(), settings);
        QVERIFY(dialog->printButton()->isEnabled());
        if (!settings)
            return;
        // The settings open over the dialog, in a window of their own.
        QTest::mouseClick(dialog->printerSettingsButton(), Qt::LeftButton);
        QDialog* window = dialog->findChild<QDialog*>(QStringLiteral("printerSettingsWindow"));
        QVERIFY(window);
        QTRY_VERIFY(window->isVisible());
        QVERIFY(window->findChild<PrinterSettingsScreen*>());
        window->close();
        // A second print that works replaces the message.
        printer->answer = PrintOutcome::done();
        QCoro::waitFor(dialog->_printReceipt());
        QCOMPARE(dialog->printOutcomeLabel()->text(), QStringLiteral("Struk dicetak"));
        QVERIFY(!dialog->printerSettingsButton()->isVisible());
    }

    // A long cash sale on a 1280x720 till whose print fails: the change to hand back stays in
    // sight with the print's outcome below it, and Enter still held down from the cash dialog
    // (its repeats) does not close the dialog; a fresh press does.
    void changeStaysInSightAndEnterRepeatsDoNotClose()
    {
        QWidget host;
        host.resize(1280, 720);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        OrderSuccessDialog::Inputs in;
        for (int i = 1; i <= 30; ++i)
            in.items.append(CartItem(item(i, 1000), 1));
        in.payments = {order::OrderPayment(1, 30000, {.paymentMethod = PaymentMethod(1, 1, "Cash", "cash", true),
                                                      .cashReceived = 50000.0, .change = 20000.0})};
        in.cashReceived = 50000;
        in.orderType = QStringLiteral("take_away");
        auto* dialog = new OrderSuccessDialog(*f->container, in, &host);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        printer->answer = PrintOutcome{PrintOutcome::Status::notConnected, QString()};
        QCoro::waitFor(dialog->_printReceipt());
        QVERIFY(dialog->printOutcomeLabel()->isVisible());
        QCoreApplication::processEvents();
        auto* change = dialog->findChild<QLabel*>(QStringLiteral("changeValue"));
        QVERIFY(change);
        QCOMPARE(change->text(), QStringLiteral("Rp 20.000"));
        const QRect shownAt(change->mapTo(dialog, QPoint(0, 0)), change->size());
        QVERIFY2(dialog->rect().contains(shownAt), qPrintable(QStringLiteral("%1,%2").arg(shownAt.y()).arg(dialog->height())));
        QCOMPARE(change->visibleRegion().boundingRect().size(), change->size());

        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(dialog, &repeat);
        QVERIFY(dialog->isVisible());
        QTest::keyClick(dialog, Qt::Key_Return);
        QVERIFY(!dialog->isVisible());
    }

    // "Pengaturan Printer" from the success dialog on a 1280x720 till: its window fits the
    // screen with "Jaringan (IP)" and "Simpan" inside it, and its notices show in it.
    void printerSettingsFitTheTill()
    {
        QWidget host;
        host.resize(1280, 720);
        host.show();
        OrderSuccessDialog::Inputs in;
        in.items = {CartItem(item(1, 10000), 1)};
        auto* dialog = new OrderSuccessDialog(*f->container, in, &host);
        dialog->show();
        printer->answer = PrintOutcome{PrintOutcome::Status::notConfigured, QString()};
        QCoro::waitFor(dialog->_printReceipt());
        QTest::mouseClick(dialog->printerSettingsButton(), Qt::LeftButton);
        QDialog* window = dialog->findChild<QDialog*>(QStringLiteral("printerSettingsWindow"));
        QVERIFY(window);
        QTRY_VERIFY(window->isVisible());
        QVERIFY2(window->width() <= 1280 && window->height() <= 720,
                 qPrintable(QStringLiteral("%1x%2").arg(window->width()).arg(window->height())));
        for (const char* name : {"printerTypeNetwork", "printerSaveButton"}) {
            auto* button = window->findChild<QPushButton*>(QString::fromLatin1(name));
            QVERIFY2(button, name);
            QTRY_VERIFY(button->isVisible());
            const QRect at(button->mapTo(window, QPoint(0, 0)), button->size());
            QVERIFY2(window->rect().contains(at), name);
        }
        ScaffoldMessenger* messenger = ScaffoldMessenger::of(window->findChild<QPushButton*>(QStringLiteral("printerSaveButton")));
        QVERIFY(messenger && messenger->parent() == window);
        window->close();
    }

    // A long sale over the till's window: thirty lines, names longer than the dialog, amounts in
    // the millions. The dialog stays within the window, Done stays on it, and each line's name
    // is shown whole (wrapped), never cut.
    void longSaleFitsTheTill_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("lines");
        QTest::newRow("800x600, 30 lines") << QSize(800, 600) << 30;
        QTest::newRow("1024x768, 30 lines") << QSize(1024, 768) << 30;
        QTest::newRow("800x600, 2 lines") << QSize(800, 600) << 2;
    }
    void longSaleFitsTheTill()
    {
        QFETCH(QSize, window);
        QFETCH(int, lines);
        QWidget host;
        host.resize(window);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        OrderSuccessDialog::Inputs in;
        for (int i = 1; i <= lines; ++i) {
            product::Product p({.id = i, .storeId = 1,
                                .name = QStringLiteral("Kopi Susu Gula Aren Ukuran Jumbo Dengan Tambahan Es Krim Vanila "
                                                       "dan Topping Keju Parut Nomor %1")
                                            .arg(i),
                                .sku = QStringLiteral("S%1").arg(i), .price = 411522.6,
                                .productType = QStringLiteral("finished_good")});
            in.items.append(CartItem(p, 1));
        }
        in.payments = {order::OrderPayment(1, 12345678, {.paymentMethod = PaymentMethod(1, 1, "Cash", "cash", true),
                                                         .cashReceived = 12400000.0, .change = 54322.0})};
        in.cashReceived = 12400000;
        in.orderType = QStringLiteral("take_away");
        auto* dialog = new OrderSuccessDialog(*f->container, in, &host);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        saveWindowShot(dialog, QStringLiteral("order_success_%1_lines_%2x%3").arg(lines).arg(window.width()).arg(window.height()));
        QVERIFY2(dialog->width() <= window.width() && dialog->height() <= window.height(),
                 qPrintable(QStringLiteral("%1x%2").arg(dialog->width()).arg(dialog->height())));
        const QRect done(dialog->doneButton()->mapTo(dialog, QPoint(0, 0)), dialog->doneButton()->size());
        QVERIFY(dialog->doneButton()->isVisible());
        QVERIFY(dialog->rect().contains(done));
        for (QLabel* l : dialog->findChildren<QLabel*>()) {
            if (!l->isVisible() || l->wordWrap() || l->text().isEmpty())
                continue;
            QVERIFY2(l->fontMetrics().horizontalAdvance(l->text()) <= l->contentsRect().width() + 1, qPrintable(l->text()));
        }
        // A short sale shows whole, with nothing to scroll.
        if (lines < 5) {
            auto* scroll = dialog->findChild<QScrollArea*>();
            QVERIFY(!scroll || !scroll->verticalScrollBar()->isVisible());
        }
        dialog->doneButton()->click();
    }

    // A customer named at length, a one-word product name longer than the dialog and amounts in
    // the hundreds of millions with a half rupiah: the summary never runs past its scroller's
    // width (it cannot scroll sideways), every amount is whole in view, and a name that does not
    // fit is cut with its whole text kept.
    void longNamesKeepAmountsInView_data() { addTillSizeRows("window"); }
    void longNamesKeepAmountsInView()
    {
        QFETCH(QSize, window);
        QWidget host;
        host.resize(window);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QString word = QStringLiteral("Superpanjangnamaproduknasigorengspesialdenganteluratambahansambalhijau");
        const QString customer = QStringLiteral("Bapak Raden Mas Haji Muhammad Abdurrahman Wahyudi Kusumanegara Putra Pratama Jaya");
        const QString method = QStringLiteral("Transfer Bank BCA Virtual Account Melalui Aplikasi Mobile Banking Pribadi");
        OrderSuccessDialog::Inputs in;
        product::Product big({.id = 1, .storeId = 1, .name = word, .sku = QStringLiteral("S1"), .price = 12500000,
                              .productType = QStringLiteral("finished_good")});
        product::Product tea({.id = 2, .storeId = 1, .name = QStringLiteral("Es Teh"), .sku = QStringLiteral("S2"), .price = 13337.5,
                              .productType = QStringLiteral("finished_good")});
        in.items = {CartItem(big, 13), CartItem(tea, 3)};
        in.customer = Customer(CustomerFields{.id = 9, .name = customer});
        in.payments = {order::OrderPayment(1, 180419413.9, {.paymentMethod = PaymentMethod(1, 1, method, "card", true)})};
        in.orderType = QStringLiteral("take_away");
        auto* dialog = new OrderSuccessDialog(*f->container, in, &host);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCoreApplication::processEvents();
        saveWindowShot(dialog, QStringLiteral("order_success_long_names_%1x%2").arg(window.width()).arg(window.height()));
        QVERIFY(dialog->width() <= window.width() && dialog->height() <= window.height());
        auto* scroll = dialog->findChild<QScrollArea*>(QStringLiteral("orderSummaryScroll"));
        QVERIFY2(scroll->widget()->width() <= scroll->viewport()->width(),
                 qPrintable(QStringLiteral("%1 in %2").arg(scroll->widget()->width()).arg(scroll->viewport()->width())));
        const QRect view = scroll->viewport()->rect();
        int amounts = 0;
        for (QLabel* l : scroll->widget()->findChildren<QLabel*>()) {
            if (!l->text().contains(QStringLiteral("Rp ")))
                continue;
            ++amounts;
            const QRect at(l->mapTo(scroll->viewport(), QPoint(0, 0)), l->size());
            QVERIFY2(at.left() >= view.left() && at.right() <= view.right() && l->width() >= l->sizeHint().width(),
                     qPrintable(l->text()));
        }
        QVERIFY(amounts >= 5);
        QCOMPARE(label(dialog, "subtotalValue"), QStringLiteral("Rp 162.540.013"));
        QVERIFY(cutButWhole(dialog->findChild<QLabel*>(QStringLiteral("customerValue")), customer));
        for (const QString& whole : {customer, method, QStringLiteral("13.0x ") + word}) {
            bool found = false;
            for (QLabel* l : scroll->widget()->findChildren<QLabel*>())
                found = found || (l->accessibleName() == whole && (l->text() == whole || l->toolTip() == whole));
            QVERIFY2(found, qPrintable(whole));
        }
        const QRect done(dialog->doneButton()->mapTo(dialog, QPoint(0, 0)), dialog->doneButton()->size());
        QVERIFY(dialog->rect().contains(done));
        dialog->doneButton()->click();
    }

    // A summary that fits shows no scroll bar, not even for the first paint (an empty bar flashed
    // up, and the dialog of every sale left its pictures in the style's cache); a long one scrolls.
    void summaryBarOnlyWhenItScrolls_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("one line") << 1 << false;
        QTest::newRow("forty lines") << 40 << true;
    }

    void summaryBarOnlyWhenItScrolls()
    {
        QFETCH(int, lines);
        QFETCH(bool, scrolls);
        QWidget host;
        host.resize(1366, 768);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        OrderSuccessDialog::Inputs in;
        for (int i = 1; i <= lines; ++i)
            in.items.append(CartItem(item(i, 1000 * i), 1));
        auto* dialog = new OrderSuccessDialog(*f->container, in, &host);
        QScrollBar* bar = dialog->findChild<QScrollArea*>(QStringLiteral("orderSummaryScroll"))->verticalScrollBar();
        PaintCount painted;
        bar->installEventFilter(&painted);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCoreApplication::processEvents();
        QCOMPARE(bar->isVisible(), scrolls);
        QCOMPARE(painted.count > 0, scrolls);
        dialog->doneButton()->click();
    }

    // A print that raises shows its error and frees the button; Done closes, then onClose.
    void printFailureAndDone()
    {
        QWidget host;
        int closed = 0;
        OrderSuccessDialog::Inputs in;
        in.items = {CartItem(item(1, 10000), 1)};
        in.onClose = [&closed] { ++closed; };
        auto* dialog = new OrderSuccessDialog(*f->container, in, &host);
        dialog->show();
        printer->fail = true;
        auto printing = dialog->_printReceipt();
        QTRY_VERIFY(printing.isReady());
        QCOMPARE(dialog->printOutcomeLabel()->text(), QStringLiteral("Gagal mencetak: paper jam"));
        QVERIFY(dialog->printButton()->isEnabled());
        dialog->reject();  // Escape does not close it
        QVERIFY(dialog->isVisible());
        dialog->doneButton()->click();
        QCOMPARE(closed, 1);
        QVERIFY(!dialog->isVisible());
    }
};

QTEST_MAIN(TestOrderSuccessDialog)
#include "tst_order_success_dialog.moc"
