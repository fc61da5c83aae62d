// Checkout against the demo back office: the cash sale with rounding, the offline fallback, the
// refused order, the gateway invoice (split, retry, offline, loaded kiosk order) and the success
// hand-off. The panel is a bare widget holding the state, as the cart panel does.

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include "core/utils/currency_formatter.h"
#include "core/widgets/snack_bar.h"
#include "features/cart/presentation/cart_line_dialogs.h"
#include "features/cart/presentation/cart_view.h"
#include "features/cart/presentation/cart_view_state.h"
#include "features/cart/presentation/cash_input_dialog.h"
#include "features/cart/providers/cart_provider.h"
#include "features/crm/providers/customer_providers.h"
#include "features/order/data/order_repository.h"
#include "features/order/data/unsent_sales.h"
#include "features/order/presentation/kiosk_payment_dialog.h"
#include "features/order/presentation/order_success_dialog.h"
#include "features/order/presentation/pending_orders_dialog.h"
#include "features/order/providers/pending_orders_provider.h"
#include "features/payment/presentation/payment_selection_widget.h"
#include "features/payment/presentation/xendit_payment_dialog.h"
#include "features/promotion/providers/applied_promotion_provider.h"
#include "features/promotion/providers/promotion_providers.h"
#include "features/self_order/presentation/kiosk_order_search.h"
#include "features/sync/data/sync_repository.h"
#include "support/checkout_rows.h"
#include "support/demo_back_office.h"
#include "support/demo_catalogue.h"
#include "support/demo_checkout.h"
#include "support/sync_test_fixture.h"

namespace {

product::Product item(qint64 id, double price, std::optional<qint64> branchId = std::nullopt)
{
    return product::Product({.id = id, .storeId = 1, .branchId = branchId, .name = QStringLiteral("Produk %1").arg(id),
                             .sku = QStringLiteral("SKU%1").arg(id), .price = price,
                             .productType = QStringLiteral("finished_good")});
}

using checkout_rows::kCard;
using checkout_rows::kCash;
using checkout_rows::kQris;
using checkout_rows::row;

// The demo cashier's branch: the till user, the local branch and the kiosk orders all belong to it,
// as the demo lists and pays orders of the caller's own branch only.
constexpr qint64 kBranchId = 1;

template <class T>
T* shown(QWidget* panel)
{
    for (T* candidate : panel->findChildren<T*>()) {
        if (candidate->isVisible())
            return candidate;
    }
    return nullptr;
}

// Price and quantity of each line.
using SaleLines = QList<QPair<double, double>>;

} // namespace

class TestCheckout : public QObject {
    Q_OBJECT

    std::unique_ptr<SyncFixture> f;
    DemoBackOffice* demo = nullptr;
    QString token;
    std::unique_ptr<QWidget> panel;
    CartViewState* state = nullptr;
    ScaffoldMessenger* messenger = nullptr;

    CartNotifier& cart() { return f->container->read(cartProvider); }
    void add(const product::Product& p, double quantity = 1)
    {
        // The back office prices the sale from its own catalogue: the same product at the same price.
        demo_catalogue::putProduct(*demo, p.id(), p.name(), p.price());
        const VoidResult r = QCoro::waitFor(cart().addToCart(p, {.quantity = quantity}));
        QVERIFY(r);
    }
    QList<RecordedRequest> posts(const QString& path) { return f->server->requestsTo("POST", path); }
    // A wholesale tier, so that an add waits for its tier read.
    void tiersFor(qint64 productId)
    {
        f->exec(QStringLiteral("INSERT INTO wholesale_prices (product_id, min_quantity, price) VALUES (?, 100, 1)"),
                {productId});
    }
    void signIn(std::optional<Branch> branch = std::nullopt, bool membership = false)
    {
        setState(*f->container, authTokenProvider, std::optional<QString>(token));
        std::optional<auth::Store> store;
        if (membership)
            store = auth::Store({.id = 1, .name = QStringLiteral("Toko"), .isMembershipEnabled = true});
        setState(*f->container, currentUserProvider,
                 std::optional<User>(User({.id = 2, .username = QStringLiteral("kasir"), .role = QStringLiteral("cashier"),
                                           .branchId = kBranchId, .branch = branch, .store = store})));
    }
    // The store's promotions as the cart sees them, once loaded (the demo's automatic one:
    // 10 % from Rp 100.000, at most Rp 25.000).
    void promotionsLoaded()
    {
        // The demo dates its promotions from today.
        f->clock->setNow(QDateTime(QDate::currentDate(), QTime(12, 0)));
        QTRY_VERIFY(f->container->read(promotionsProvider).hasValue());
        QVERIFY(!f->container->read(promotionsProvider).value().isEmpty());
    }
    // Confirms the cash dialog with the given text and waits for the success dialog.
    OrderSuccessDialog* payCash(const QString& typed)
    {
        CashInputDialog* cash = nullptr;
        [&] { QTRY_VERIFY((cash = shown<CashInputDialog>(panel.get()))); }();
        if (!cash)
            return nullptr;
        cash->cashField()->setText(typed);
        cash->confirmButton()->click();
        OrderSuccessDialog* success = nullptr;
        [&] { QTRY_VERIFY((success = shown<OrderSuccessDialog>(panel.get()))); }();
        return success;
    }
    // Pay pressed with what the state holds; "Selesai" on the success dialog, then the checkout's
    // end. False (the failure recorded) when either never came.
    bool checkOutThroughTheSuccessDialog()
    {
        auto task = state->checkout();
        OrderSuccessDialog* success = nullptr;
        [&] { QTRY_VERIFY((success = shown<OrderSuccessDialog>(panel.get()))); }();
        if (!success)
            return false;
        success->doneButton()->click();
        [&] { QTRY_VERIFY(task.isReady()); }();
        return task.isReady();
    }
    static QString label(QWidget* dialog, const char* name)
    {
        auto* l = dialog->findChild<QLabel*>(QString::fromLatin1(name));
        return l ? l->text() : QString();
    }

    // A kiosk order waiting at the cashier in the demo: two teas, Rp 10.000.
    // The kiosk order search answers with `picked`, as if the cashier chose it.
    void pickFromKioskSearch(const TransactionModel& picked)
    {
        setState(*f->container, kioskOrderSearchProvider,
                 KioskOrderSearch([picked](QWidget*) -> QCoro::Task<std::optional<TransactionModel>> {
                     const TransactionModel copy = picked;
                     co_return copy;
                 }));
    }
    void addPendingKioskOrder(const QString& transactionId, int subOrderId)
    {
        const QJsonObject tea{{"id", 2}, {"name", "Teh"}, {"price", 5000}, {"product_type", "finished_good"}};
        const QJsonObject item{{"id", 1}, {"product_id", 2}, {"product", tea}, {"quantity", 2}, {"price", 5000}};
        const QJsonObject subOrder{{"id", subOrderId}, {"branch_id", kBranchId}, {"created_at", "2026-12-14T10:00:00Z"},
                                   {"items", QJsonArray{item}}};
        demo_checkout::addTransaction(*demo, QJsonObject{{"transaction_id", transactionId},
                                                         {"created_at", "2026-12-14T10:00:00Z"},
                                                         {"status", "pending"}, {"order_type", "take_away"},
                                                         {"total_amount", 10000}, {"sub_orders", QJsonArray{subOrder}}});
    }

    // The cashier's choice, made once the store's list has loaded: a list read later checks the
    // choice against it, and these promotions stand for ones the list does not hold.
    void choosePromotion(const promotion::Promotion& chosen)
    {
        QTRY_VERIFY(f->container->read(promotionsProvider).hasValue());
        f->container->read(appliedPromotionActionsProvider)->setPromotion(chosen);
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<SyncFixture>();
        QVERIFY(f->start());
        demo = f->server->enableDemoData();
        HttpClient client(HttpClient::jsonOptions(f->server->apiBaseUrl()));
        const HttpResult login = QCoro::waitFor(
            client.post("/auth/login", QJsonValue(QJsonObject{{"username", "kasir"}, {"password", "kasir123"}})));
        QVERIFY(login);
        token = login->data.toObject().value("token").toString();
        QVERIFY(!token.isEmpty());
        signIn();
        panel = std::make_unique<QWidget>();
        panel->resize(800, 600);
        panel->show();
        messenger = new ScaffoldMessenger(panel.get());
        state = new CartViewState(*f->container, panel.get());
        state->orderType = QStringLiteral("take_away");
    }
    void cleanup()
    {
        panel.reset();
        f->stop();
        f.reset();
    }

    // 15,250 in cash: the dialog asks for 15,200, 20,000 given leaves 4,800; the order carries
    // the rounding and the cash figures, and the local copy is paid and synced.
    void cashSaleIsRoundedDownAndStoredPaid()
    {
        add(item(1, 15250));
        state->payments = {row(kCash)};
        QSignalSpy resets(state, &CartViewState::paymentRowsReset);
        auto task = state->checkout();
        CashInputDialog* cash = nullptr;
        QTRY_VERIFY((cash = shown<CashInputDialog>(panel.get())));
        QCOMPARE(cash->amountDue(), 15200.0);
        OrderSuccessDialog* success = payCash(QStringLiteral("20.000"));
        QVERIFY(success);
        QCOMPARE(label(success, "changeValue"), QStringLiteral("Rp 4.800"));
        QCOMPARE(label(success, "totalValue"), QStringLiteral("Rp 15.200"));
        QCOMPARE(label(success, "roundingValue"), QStringLiteral("-Rp 50"));
        QVERIFY(cart().state().isEmpty());
        success->doneButton()->click();
        QTRY_VERIFY(task.isReady());

        const QJsonObject body = posts("/api/orders").value(0).jsonObject();
        QCOMPARE(body.value("rounding_adjustment").toDouble(), -50.0);
        const QJsonObject payment = body.value("payments").toArray().first().toObject();
        QCOMPARE(payment.value("amount").toDouble(), 15200.0);
        QCOMPARE(payment.value("cash_received").toDouble(), 20000.0);
        QCOMPARE(payment.value("change").toDouble(), 4800.0);
        QVERIFY(!body.value("client_order_id").toString().isEmpty());

        QCOMPARE(f->shell("SELECT status, synced_at IS NOT NULL, total_amount, rounding_adjustment, branch_id FROM orders"),
                 QStringLiteral("paid|1|15200.0|-50.0|%1").arg(kBranchId));
        QCOMPARE(f->shell("SELECT amount, cash_received, change FROM order_payments"),
                 QStringLiteral("15200.0|20000.0|4800.0"));
        // Ready for the next sale: one row of the same method at 0.
        QCOMPARE(state->payments.size(), 1);
        QCOMPARE(state->payments.first().amount(), 0.0);
        QCOMPARE(state->payments.first().paymentMethodId(), kCash.id());
        QVERIFY(resets.count() >= 1);
    }

    // Weighed and odd amounts paid in cash: the cash dialog, the success dialog, the receipt, the
    // order sent and the local copy agree on one rounded total. 0.7 kg at 180,000 is
    // 125,999.99999999999 in binary and must stay 126,000, not drop to 125,900.
    void oddAmountsAgreeFromCashDialogToLocalCopy_data()
    {
        QTest::addColumn<SaleLines>("lines");
        QTest::addColumn<bool>("charges");  // PPN 11 %, PB1 10 %, fee 2,000
        QTest::addColumn<double>("member");  // the customer's level, per cent; 0: no customer
        QTest::addColumn<double>("promotion");  // a chosen 10 % promotion capped at this; 0: none
        QTest::addColumn<double>("due");
        QTest::addColumn<double>("rounding");
        QTest::newRow("0.7 kg at 180,000") << SaleLines{{180000, 0.7}} << false << 0.0 << 0.0 << 126000.0 << 0.0;
        QTest::newRow("3 x 13,337 + 0.75 x 24,999, taxed")
            << SaleLines{{13337, 3}, {24999, 0.75}} << true << 0.0 << 0.0 << 73000.0 << -99.9025;
        // 46,518 less 4,651.8 for the member is 41,866.2; taxed on that, less the capped 3,000,
        // plus the fee: 49,658.102.
        QTest::newRow("1.5 x 4,337 + 3 x 13,337.5, member 10 %, promotion capped, taxed")
            << SaleLines{{4337, 1.5}, {13337.5, 3}} << true << 10.0 << 3000.0 << 49600.0 << -58.102;
    }
    void oddAmountsAgreeFromCashDialogToLocalCopy()
    {
        QFETCH(SaleLines, lines);
        QFETCH(bool, charges);
        QFETCH(double, member);
        QFETCH(double, promotion);
        QFETCH(double, due);
        QFETCH(double, rounding);
        if (charges)
            signIn(Branch({.id = kBranchId, .storeId = 1, .name = QStringLiteral("Dago"), .taxPpn = 11, .isPpnEnabled = true,
                           .taxPb1 = 10, .isPb1Enabled = true, .serviceFee = 2000, .isServiceFeeEnabled = true}),
                   member > 0);
        double subtotal = 0;
        for (int i = 0; i < lines.size(); ++i) {
            add(item(i + 1, lines[i].first), lines[i].second);
            subtotal += lines[i].first * lines[i].second;
        }
        if (member > 0)
            setState(*f->container, selectedCustomerProvider,
                     std::optional<Customer>(Customer({.id = 9, .name = QStringLiteral("Ani"),
                                                       .membershipLevel = MembershipLevel(
                                                           {.id = 1, .name = QStringLiteral("Gold"), .discountPercent = member})})));
        if (promotion > 0) {
            promotion::Promotion chosen;
            chosen.id = 77;
            chosen.storeId = 1;
            chosen.name = QStringLiteral("Sepuluh Persen");
            chosen.type = QStringLiteral("percentage");
            chosen.value = 10;
            chosen.maxDiscount = promotion;
            chosen.startDate = QDate(2025, 1, 1).startOfDay();
            chosen.endDate = QDate(2030, 1, 1).startOfDay();
            choosePromotion(chosen);
        }
        state->payments = {row(kCash)};
        auto task = state->checkout();
        CashInputDialog* cash = nullptr;
        QTRY_VERIFY((cash = shown<CashInputDialog>(panel.get())));
        QCOMPARE(cash->amountDue(), due);
        OrderSuccessDialog* success = payCash(QStringLiteral("200.000"));
        QVERIFY(success);
        const QString total = CurrencyFormatter::format(due);
        QCOMPARE(label(success, "totalValue"), total);
        QCOMPARE(label(success, "changeValue"), CurrencyFormatter::format(200000 - due));
        QCOMPARE(label(success, "roundingValue"), rounding != 0 ? CurrencyFormatter::format(rounding) : QString());
        QCOMPARE(CurrencyFormatter::format(success->receiptRecord().totalAmount()), total);
        const double memberDiscount = subtotal * member / 100;
        QCOMPARE(label(success, "memberDiscountValue"), member > 0 ? CurrencyFormatter::format(-memberDiscount) : QString());
        QCOMPARE(label(success, "promoDiscountValue"), promotion > 0 ? CurrencyFormatter::format(-promotion) : QString());
        QCOMPARE(success->receiptRecord().promotionDiscount(), promotion);
        QVERIFY(qAbs(success->receiptRecord().membershipDiscount() - memberDiscount) < 1e-6);
        success->doneButton()->click();
        QTRY_VERIFY(task.isReady());

        const QJsonObject body = posts("/api/orders").value(0).jsonObject();
        QCOMPARE(body.value("promotion_id").toInteger(-1), promotion > 0 ? 77 : -1);
        QVERIFY(promotion > 0 || body.value("promotion_id").isNull());
        QCOMPARE(body.value("promotion_discount").toDouble(), promotion);
        QCOMPARE(body.value("customer_id").toInteger(-1), member > 0 ? 9 : -1);
        // The next sale starts without the customer and the chosen promotion.
        QVERIFY(!f->container->read(selectedCustomerProvider));
        QTRY_VERIFY(!f->container->read(appliedPromotionProvider));
        QVERIFY(qAbs(body.value("rounding_adjustment").toDouble() - rounding) < 1e-6);
        const QJsonObject payment = body.value("payments").toArray().first().toObject();
        QCOMPARE(payment.value("amount").toDouble(), due);
        QCOMPARE(payment.value("change").toDouble(), 200000 - due);
        const QStringList stored = f->shell(QStringLiteral("SELECT total_amount, rounding_adjustment FROM orders")).split(QLatin1Char('|'));
        QVERIFY(qAbs(stored.value(0).toDouble() - due) < 1e-6);
        QVERIFY(qAbs(stored.value(1).toDouble() - rounding) < 1e-6);
        QCOMPARE(f->shell("SELECT round(amount, 2), cash_received FROM order_payments"),
                 QString::number(due, 'f', 1) + QStringLiteral("|200000.0"));
    }

    // The cashier's hands stay on the keys: the cash field has the focus as the dialog opens,
    // typed digits are grouped, Escape leaves the sale unmade with the cart kept, and on the
    // next try Enter with enough cash pays.
    void cashDialogIsDrivenFromTheKeyboard()
    {
        add(item(1, 12345678));
        state->payments = {row(kCash)};
        auto first = state->checkout();
        CashInputDialog* cash = nullptr;
        QTRY_VERIFY((cash = shown<CashInputDialog>(panel.get())));
        cash->activateWindow();  // the offscreen platform leaves that to the window manager
        QVERIFY(QTest::qWaitForWindowActive(cash));
        QTRY_COMPARE(QApplication::focusWidget(), cash->cashField());
        QVERIFY(cash->width() <= panel->width() && cash->height() <= panel->height());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(first.isReady());
        QVERIFY(posts("/api/orders").isEmpty());
        QCOMPARE(cart().state().size(), 1);

        auto second = state->checkout();
        QTRY_VERIFY((cash = shown<CashInputDialog>(panel.get())));
        cash->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(cash));
        QTRY_COMPARE(QApplication::focusWidget(), cash->cashField());
        QTest::keyClicks(cash->cashField(), QStringLiteral("12000000"));
        QCOMPARE(cash->cashField()->text(), QStringLiteral("12.000.000"));
        QTest::keyClick(cash->cashField(), Qt::Key_Return);  // short: nothing happens
        QVERIFY(cash->isVisible());
        // A slipped extra 0 is more cash than any till takes: refused, the dialog stays.
        QTest::keyClicks(cash->cashField(), QStringLiteral("0"));
        QTest::keyClick(cash->cashField(), Qt::Key_Return);
        QVERIFY(cash->isVisible());
        cash->cashField()->clear();
        QTest::keyClicks(cash->cashField(), QStringLiteral("12400000"));
        QCOMPARE(cash->cashField()->text(), QStringLiteral("12.400.000"));
        QTest::keyClick(cash->cashField(), Qt::Key_Return);
        OrderSuccessDialog* success = nullptr;
        QTRY_VERIFY((success = shown<OrderSuccessDialog>(panel.get())));
        QCOMPARE(label(success, "cashReceivedValue"), QStringLiteral("Rp 12.400.000"));
        success->doneButton()->click();
        QTRY_VERIFY(second.isReady());
        QCOMPARE(posts("/api/orders").size(), 1);
    }

    // No answer, or a 5xx: the sale is kept as "pending_sync" and still ends in the success dialog.
    void unreachableOrFailingServerKeepsThePendingCopy_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("503") << QStringLiteral("503");
        QTest::newRow("no answer") << QStringLiteral("gone");
    }
    void unreachableOrFailingServerKeepsThePendingCopy()
    {
        QFETCH(QString, failure);
        add(item(1, 15250));
        state->payments = {row(kCard)};
        if (failure == QLatin1String("gone"))
            f->server.reset();
        else
            demo_checkout::setOrderFailure(*demo, failure);
        QVERIFY(checkOutThroughTheSuccessDialog());
        QCOMPARE(f->shell("SELECT status, synced_at IS NULL, total_amount FROM orders"),
                 QStringLiteral("pending_sync|1|15250.0"));
        QCOMPARE(f->shell("SELECT count(*) FROM order_items"), QStringLiteral("1"));
    }

    // The sale's customer is kept with its local copy by name, taken online or offline, so this
    // till's own history names the customer; the name does not travel with the order.
    void theLocalCopyKeepsTheCustomersName_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("online") << true;
        QTest::newRow("offline") << false;
    }
    void theLocalCopyKeepsTheCustomersName()
    {
        QFETCH(bool, online);
        add(item(1, 20000));
        state->payments = {row(kCard)};
        setState(*f->container, selectedCustomerProvider,
                 std::optional<Customer>(Customer({.id = 1, .name = QStringLiteral("Budi Santoso")})));
        if (!online)
            f->server.reset();
        QVERIFY(checkOutThroughTheSuccessDialog());
        QCOMPARE(f->shell("SELECT status, customer_id, customer_name FROM orders"),
                 QString(online ? "paid" : "pending_sync") + QStringLiteral("|1|Budi Santoso"));
        if (online) {
            const QJsonObject body = posts("/api/orders").value(0).jsonObject();
            QCOMPARE(body.value("customer_id").toInt(), 1);
            QVERIFY(!body.contains("customer_name"));
        }
    }

    // 422 {"error": "Stok habis"}: the message, nothing stored, the cart kept.
    void refusedOrderShowsTheServerTextAndKeepsNothing()
    {
        add(item(1, 15250));
        state->payments = {row(kCard)};
        demo_checkout::setOrderFailure(*demo, QStringLiteral("422"));
        QCoro::waitFor(state->checkout());
        QCOMPARE(messenger->currentText(), QStringLiteral("Stok habis"));
        QCOMPARE(f->shell("SELECT count(*) FROM orders"), QStringLiteral("0"));
        QCOMPARE(f->shell("SELECT count(*) FROM order_items"), QStringLiteral("0"));
        QCOMPARE(cart().state().size(), 1);
        QVERIFY(!state->isProcessing);
    }

    // The server stored the order but answered 503: the upload of the kept copy carries the same
    // client order id and the back office keeps the sale once.
    void storedButFailedOrderIsNotDuplicatedByTheUpload()
    {
        add(item(1, 20000));
        state->payments = {row(kCard)};
        demo_checkout::setOrderFailure(*demo, QStringLiteral("stored_503"));
        QVERIFY(checkOutThroughTheSuccessDialog());
        const QString client = posts("/api/orders").value(0).jsonObject().value("client_order_id").toString();
        QCOMPARE(f->shell("SELECT status FROM orders"), QStringLiteral("pending_sync"));

        demo_checkout::setOrderFailure(*demo, QString());
        const Result<QString> pushed = QCoro::waitFor(f->container->read(syncRepositoryProvider)->pushData());
        QVERIFY(pushed);
        const QJsonObject uploaded = posts("/api/sync").value(0).jsonObject().value("orders").toArray().first().toObject();
        QCOMPARE(uploaded.value("client_order_id").toString(), client);
        QCOMPARE(demo_checkout::storedCount(*demo, client), 1);
        QCOMPARE(demo_checkout::heldClientOrderIds(*demo), QStringList{client});
        // Kept as the copy of a sale the back office took, never uploaded again.
        QCOMPARE(f->shell("SELECT count(*) FROM orders WHERE synced_at IS NULL"), QStringLiteral("0"));
    }

    // An answer never read (lost on its way back, or replaced by the 401 of a session ended under
    // the request) leaves the sale's outcome unknown: never uploaded, it goes again through
    // POST /orders under its client order id, which names the sale the back office took, or
    // judges it now: refused, the copy goes and the cashier is told; the refusal is not booked.
    void unreadAnswerIsSettledThroughTheOrderRoute_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("thenMode");
        QTest::addColumn<bool>("booked");
        QTest::newRow("stored, answer lost") << QStringLiteral("stored_504") << QString() << true;
        QTest::newRow("stored, session ended") << QStringLiteral("stored_401") << QString() << true;
        QTest::newRow("lost, then refused") << QStringLiteral("504") << QStringLiteral("422") << false;
        QTest::newRow("lost, then taken") << QStringLiteral("504") << QString() << true;
    }
    void unreadAnswerIsSettledThroughTheOrderRoute()
    {
        QFETCH(QString, failure);
        QFETCH(QString, thenMode);
        QFETCH(bool, booked);
        add(item(1, 20000));
        state->payments = {row(kCard)};
        demo_checkout::setOrderFailure(*demo, failure);
        QVERIFY(checkOutThroughTheSuccessDialog());
        const QString client = posts("/api/orders").value(0).jsonObject().value("client_order_id").toString();
        QCOMPARE(f->shell("SELECT status, synced_at IS NULL FROM orders"), QStringLiteral("outcome_unknown|1"));
        // Not the upload's: it would book what the back office may refuse.
        QVERIFY(QCoro::waitFor(f->container->read(syncRepositoryProvider)->pushData()));
        QCOMPARE(posts("/api/sync").size(), 0);

        // Noted for the next sign-in to name, as after a kill.
        const QString inFlight = QString::fromLatin1(UnsentSales::kInFlightKey);
        QCOMPARE(f->prefs->value(inFlight).toStringList().size(), 1);
        demo_checkout::setOrderFailure(*demo, thenMode);
        signIn();  // the next sign-in (the 401 ended the session)
        const OrderRepository::Settlement settled = QCoro::waitFor(
            f->container->read(orderRepositoryProvider)
                ->settleOpenOrders(token, saleMakerOf(f->container->read(currentUserProvider))));
        QCOMPARE(settled.notices.size(), 1);
        QVERIFY(f->prefs->value(inFlight).toStringList().isEmpty());
        const QList<RecordedRequest> sent = posts("/api/orders");
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.last().jsonObject().value("client_order_id").toString(), client);
        QVERIFY(QCoro::waitFor(f->container->read(syncRepositoryProvider)->pushData()));
        QCOMPARE(posts("/api/sync").size(), 0);
        if (!booked) {
            QVERIFY(settled.notices.first().contains(QStringLiteral("Stok habis")));
            QVERIFY(demo_checkout::heldClientOrderIds(*demo).isEmpty());
            QCOMPARE(f->shell("SELECT count(*) FROM orders"), QStringLiteral("0"));
            return;
        }
        QCOMPARE(demo_checkout::heldClientOrderIds(*demo), QStringList{client});
        QCOMPARE(demo_checkout::storedCount(*demo, client), 1);
        const QJsonArray held = demo_checkout::listTransactions(*demo, RecordedRequest());
        QCOMPARE(held.size(), 1);
        const QJsonObject sale = held.first().toObject();
        QCOMPARE(sale.value("status").toString(), QStringLiteral("paid"));
        QCOMPARE(sale.value("total_amount").toDouble(), 20000.0);
        QCOMPARE(sale.value("payments").toArray().size(), 1);
        QVERIFY(settled.notices.first().contains(sale.value("transaction_id").toString()));
        QCOMPARE(f->shell("SELECT status, synced_at IS NOT NULL, server_transaction_id FROM orders"),
                 QStringLiteral("paid|1|") + sale.value("transaction_id").toString());
    }

    // A QRIS sale whose screen ended (the cashier cancelled the invoice and signed out, or the
    // screen went with its invoice open): the order and its invoice are settled before the same
    // cart is paid another way. The order is cancelled, its QR code takes no late payment, and
    // the cash sale is the one paid order, at the till's total.
    void abandonedGatewayOrderOfAnEndedScreenIsCancelledBeforeAnotherPayment_data()
    {
        QTest::addColumn<bool>("dialogOpen");
        QTest::newRow("cancelled, then signed out") << false;
        QTest::newRow("screen gone with its invoice open") << true;
    }
    void abandonedGatewayOrderOfAnEndedScreenIsCancelledBeforeAnotherPayment()
    {
        QFETCH(bool, dialogOpen);
        add(item(1, 15000));
        state->payments = {row(kQris)};
        auto task = state->checkout();
        XenditPaymentDialog* invoiceDialog = nullptr;
        QTRY_VERIFY((invoiceDialog = shown<XenditPaymentDialog>(panel.get())));
        const QString first = demo_checkout::invoices(*demo).first().toObject().value("external_id").toString();
        if (!dialogOpen) {
            invoiceDialog->cancelButton()->click();
            QTRY_VERIFY(task.isReady());
        }
        // The screen ends: a sign-out takes the panel down with what it knew.
        panel.reset();
        QTRY_VERIFY(task.isReady());
        setState(*f->container, authTokenProvider, std::optional<QString>());
        signIn();
        panel = std::make_unique<QWidget>();
        panel->resize(800, 600);
        panel->show();
        messenger = new ScaffoldMessenger(panel.get());
        state = new CartViewState(*f->container, panel.get());
        state->orderType = QStringLiteral("take_away");
        state->payments = {row(kCash)};
        QCOMPARE(cart().state().size(), 1);

        auto cash = state->checkout();
        OrderSuccessDialog* success = payCash(QStringLiteral("20000"));
        QVERIFY(success);
        success->doneButton()->click();
        QTRY_VERIFY(cash.isReady());
        QCOMPARE(demo_checkout::transaction(*demo, first).value("status").toString(), QStringLiteral("cancelled"));
        QCOMPARE(demo_checkout::invoices(*demo).first().toObject().value("status").toString(), QStringLiteral("EXPIRED"));
        // The customer pays the old QR code after all: refused.
        QVERIFY(!demo_checkout::markInvoicePaid(*demo, first));
        QCOMPARE(demo_checkout::transaction(*demo, first).value("status").toString(), QStringLiteral("cancelled"));
        int paid = 0;
        for (const QJsonValue& v : demo_checkout::listTransactions(*demo, RecordedRequest())) {
            if (v.toObject().value("status").toString() != QLatin1String("paid"))
                continue;
            ++paid;
            QCOMPARE(v.toObject().value("total_amount").toDouble(), 15000.0);
            QCOMPARE(v.toObject().value("payments").toArray().size(), 1);
        }
        QCOMPARE(paid, 1);
        QCOMPARE(f->shell("SELECT group_concat(status) FROM orders"), QStringLiteral("paid"));
    }

    // The owner raises Nasi Goreng from Rp 25.000 to Rp 30.000 while it sits in the cart: the
    // till charges 25.000 and the back office books the sale paid at that, not pending with
    // 5.000 owed. An answer that still says otherwise is told, never shown as paid.
    void priceChangedInTheCartIsBookedAsCharged()
    {
        add(item(1, 25000));
        demo_catalogue::putProduct(*demo, 1, QStringLiteral("Produk 1"), 30000);
        state->payments = {row(kCash)};
        auto paying = state->checkout();
        OrderSuccessDialog* success = payCash(QStringLiteral("25000"));
        QVERIFY(success);
        success->doneButton()->click();
        QTRY_VERIFY(paying.isReady());
        const QJsonObject sale = demo_checkout::listTransactions(*demo, RecordedRequest()).first().toObject();
        QCOMPARE(sale.value("status").toString(), QStringLiteral("paid"));
        QCOMPARE(sale.value("total_amount").toDouble(), 25000.0);

        f->server->on("POST", "/api/orders", StandInAnswer{201, QJsonObject{{"transaction_id", "TRX09999"},
                                                                            {"status", "pending"},
                                                                            {"total_amount", 30000}}});
        add(item(1, 25000));
        state->payments = {row(kCard)};
        QCoro::waitFor(state->checkout());
        QVERIFY(!shown<OrderSuccessDialog>(panel.get()));
        QVERIFY2(messenger->currentText().contains(QStringLiteral("TRX09999"))
                     && messenger->currentText().contains(QStringLiteral("Rp 30.000"))
                     && messenger->currentText().contains(QStringLiteral("Rp 25.000")),
                 qPrintable(messenger->currentText()));
        QVERIFY(cart().state().isEmpty());
    }

    void foodCourtSaleIsToldPaidOnlyAtTheTotalCharged_data()
    {
        QTest::addColumn<bool>("bookedWithoutPb1");
        QTest::newRow("booked as charged") << false;
        QTest::newRow("booked without the PB1") << true;
    }
    // A food court's tenants share the store's PB1: a Rp 25.000 dish is charged Rp 27.500 and held
    // paid at that. A back office that books it without the PB1 (Rp 25.000) is told, not shown paid.
    void foodCourtSaleIsToldPaidOnlyAtTheTotalCharged()
    {
        QFETCH(bool, bookedWithoutPb1);
        QJsonObject court = demo->store();
        court.insert("system_type", "food_court");
        court.insert("tax_pb1", 10.0);
        court.insert("is_pb1_enabled", true);
        demo->setStore(court);
        setState(*f->container, currentUserProvider,
                 std::optional<User>(User({.id = 2, .username = QStringLiteral("kasir"), .role = QStringLiteral("cashier"),
                                           .branchId = kBranchId,
                                           .store = auth::Store({.id = 1, .name = QStringLiteral("Food Court"),
                                                                 .systemType = QStringLiteral("food_court"), .taxPb1 = 10,
                                                                 .isPb1Enabled = true})})));
        if (bookedWithoutPb1)
            f->server->on("POST", "/api/orders", StandInAnswer{201, QJsonObject{{"transaction_id", "TRX07777"},
                                                                                {"status", "paid"},
                                                                                {"total_amount", 25000}}});
        add(item(1, 25000, 2));
        state->payments = {row(kCard)};
        if (bookedWithoutPb1) {
            QCoro::waitFor(state->checkout());
            QVERIFY(!shown<OrderSuccessDialog>(panel.get()));
            QVERIFY2(messenger->currentText().contains(QStringLiteral("TRX07777"))
                         && messenger->currentText().contains(QStringLiteral("Rp 25.000"))
                         && messenger->currentText().contains(QStringLiteral("Rp 27.500")),
                     qPrintable(messenger->currentText()));
            return;
        }
        auto task = state->checkout();
        OrderSuccessDialog* success = nullptr;
        QTRY_VERIFY((success = shown<OrderSuccessDialog>(panel.get())));
        QCOMPARE(label(success, "totalValue"), QStringLiteral("Rp 27.500"));
        success->doneButton()->click();
        QTRY_VERIFY(task.isReady());
        const QJsonArray sales = demo_checkout::listTransactions(*demo, RecordedRequest());
        QCOMPARE(sales.size(), 1);
        QCOMPARE(sales.first().toObject().value("status").toString(), QStringLiteral("paid"));
        QCOMPARE(sales.first().toObject().value("total_amount").toDouble(), 27500.0);
        QCOMPARE(sales.first().toObject().value("payments").toArray().size(), 1);
    }

    // The same by QRIS: an order booked at another total gets no invoice (paid, it would leave
    // Rp 5.000 owed) and is cancelled; the cashier is told both totals.
    void qrisSaleBookedAtAnotherTotalAsksNoInvoice()
    {
        f->server->on("POST", "/api/orders", StandInAnswer{201, QJsonObject{{"transaction_id", "TRX09998"},
                                                                            {"status", "pending"},
                                                                            {"total_amount", 30000}}});
        add(item(1, 25000));
        state->payments = {row(kQris)};
        QCoro::waitFor(state->checkout());
        QVERIFY(!shown<XenditPaymentDialog>(panel.get()));
        QVERIFY(!shown<OrderSuccessDialog>(panel.get()));
        QCOMPARE(posts("/api/store/payment/xendit/invoices").size(), 0);
        QCOMPARE(posts("/api/orders/{id}/cancel").size(), 1);
        QCOMPARE(posts("/api/orders/{id}/cancel").first().path, QStringLiteral("/api/orders/TRX09998/cancel"));
        QVERIFY2(messenger->currentText().contains(QStringLiteral("TRX09998"))
                     && messenger->currentText().contains(QStringLiteral("Rp 30.000"))
                     && messenger->currentText().contains(QStringLiteral("Rp 25.000")),
                 qPrintable(messenger->currentText()));
    }

    // Cash 10,000 + QRIS 5,250 in split: the order carries the cash row only, the invoice asks for
    // 5,250 under the order's transaction id, and the invoice paid closes the dialog at the next check.
    void splitCashAndDigitalGoesThroughTheInvoice()
    {
        add(item(1, 15250));
        state->isSplitPayment = true;
        state->payments = {row(kCash, 10000), row(kQris, 5250)};
        auto task = state->checkout();
        XenditPaymentDialog* invoiceDialog = nullptr;
        QTRY_VERIFY((invoiceDialog = shown<XenditPaymentDialog>(panel.get())));

        const QJsonObject body = posts("/api/orders").value(0).jsonObject();
        const QJsonArray sent = body.value("payments").toArray();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().toObject().value("payment_method_id").toInt(), 1);
        QCOMPARE(sent.first().toObject().value("cash_received").toDouble(), 10000.0);
        QCOMPARE(body.value("rounding_adjustment").toDouble(), 0.0);
        const QJsonObject invoice = demo_checkout::invoices(*demo).first().toObject();
        QCOMPARE(invoice.value("amount").toDouble(), 5250.0);
        const QString tid = invoice.value("external_id").toString();
        QCOMPARE(invoice.value("description").toString(), QStringLiteral("POS Order #") + tid);
        QCOMPARE(invoiceDialog->invoiceUrl(), invoice.value("invoice_url").toString());

        QPointer<XenditPaymentDialog> guard(invoiceDialog);
        f->clock->advance(XenditPaymentDialog::kPollIntervalMs);
        QTRY_VERIFY(!invoiceDialog->isCheckingStatus());
        QVERIFY(invoiceDialog->isVisible());  // still pending
        demo_checkout::markInvoicePaid(*demo, invoice.value("id").toString());
        f->clock->advance(XenditPaymentDialog::kPollIntervalMs);
        OrderSuccessDialog* success = nullptr;
        QTRY_VERIFY((success = shown<OrderSuccessDialog>(panel.get())));
        QVERIFY(!guard || !guard->isVisible());
        QCOMPARE(f->server->requestsTo("GET", "/api/orders").size(), 2);
        QCOMPARE(label(success, "cashReceivedValue"), QStringLiteral("Rp 10.000"));
        success->doneButton()->click();
        QTRY_VERIFY(task.isReady());
        // The local copy is paid in full: the cash row and the gateway row.
        QCOMPARE(f->shell("SELECT status, synced_at IS NOT NULL FROM orders"), QStringLiteral("paid|1"));
        QCOMPARE(f->shell("SELECT group_concat(amount, ',') FROM order_payments"), QStringLiteral("10000.0,5250.0"));
    }

    // The invoice failed and the cashier swaps the promotion for another of the same amount: the
    // retry is another sale (the order names the promotion), not the order made for the first.
    void retriedGatewaySaleWithAnotherPromotionIsANewOrder()
    {
        add(item(1, 30000));
        state->payments = {row(kQris)};
        const auto choose = [this](qint64 id) {
            promotion::Promotion p;
            p.id = id;
            p.storeId = 1;
            p.name = QStringLiteral("Potongan %1").arg(id);
            p.type = QStringLiteral("fixed_amount");
            p.value = 5000;
            p.startDate = QDate(2025, 1, 1).startOfDay();
            p.endDate = QDate(2030, 1, 1).startOfDay();
            choosePromotion(p);
        };
        choose(77);
        f->server->on("POST", "/api/store/payment/xendit/invoices", StandInAnswer::error(500, "Gateway down"));
        QCoro::waitFor(state->checkout());
        QCOMPARE(messenger->currentText(), QStringLiteral("Invoice Creation Failed: Gateway down"));
        choose(78);
        QCoro::waitFor(state->checkout());
        const QList<RecordedRequest> orders = posts("/api/orders");
        QCOMPARE(orders.size(), 2);
        QCOMPARE(orders.last().jsonObject().value("promotion_id").toInteger(), 78);
        QCOMPARE(orders.last().jsonObject().value("promotion_discount").toDouble(), 5000.0);
    }

    // A failed invoice request, then a dismissed invoice: each retry pays the order created first,
    // and the invoice still open is shown again rather than asked for twice.
    void retriedGatewaySaleReusesItsOrder()
    {
        add(item(1, 30000));
        state->payments = {row(kQris)};
        f->server->on("POST", "/api/store/payment/xendit/invoices", StandInAnswer::error(500, "Gateway down"));
        QCoro::waitFor(state->checkout());
        QCOMPARE(messenger->currentText(), QStringLiteral("Invoice Creation Failed: Gateway down"));
        QCOMPARE(cart().state().size(), 1);

        f->server->on("POST", "/api/store/payment/xendit/invoices", [this](const RecordedRequest& r) {
            QJsonObject o = demo_checkout::transaction(*demo, r.jsonObject().value("external_id").toString());
            return StandInAnswer{200, QJsonObject{{"id", "inv-x"}, {"invoice_url", "https://pay.example/inv-x"},
                                                  {"external_id", o.value("transaction_id")}}};
        });
        auto task = state->checkout();
        XenditPaymentDialog* invoiceDialog = nullptr;
        QTRY_VERIFY((invoiceDialog = shown<XenditPaymentDialog>(panel.get())));
        invoiceDialog->cancelButton()->click();
        QTRY_VERIFY(task.isReady());
        QCOMPARE(cart().state().size(), 1);

        auto again = state->checkout();
        QTRY_VERIFY((invoiceDialog = shown<XenditPaymentDialog>(panel.get())));
        invoiceDialog->cancelButton()->click();
        QTRY_VERIFY(again.isReady());

        QCOMPARE(posts("/api/orders").size(), 1);
        const QList<RecordedRequest> invoices = posts("/api/store/payment/xendit/invoices");
        QCOMPARE(invoices.size(), 2);
        const QString tid = invoices.first().jsonObject().value("external_id").toString();
        for (const RecordedRequest& r : invoices)
            QCOMPARE(r.jsonObject().value("external_id").toString(), tid);
        QCOMPARE(f->shell("SELECT count(*) FROM orders"), QStringLiteral("1"));
    }

    // Offline, a digital payment is refused with a message; the unpaid copy waits, never uploaded,
    // and a retry of the same sale sends the same client order id and writes no second copy.
    void digitalPaymentOfflineKeepsOneCopyForTheRetry_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("503") << QStringLiteral("503");
        QTest::newRow("stored, then 503") << QStringLiteral("stored_503");
    }
    void digitalPaymentOfflineKeepsOneCopyForTheRetry()
    {
        QFETCH(QString, failure);
        add(item(1, 30000));
        state->payments = {row(kQris)};
        demo_checkout::setOrderFailure(*demo, failure);
        QCoro::waitFor(state->checkout());
        QVERIFY(messenger->currentText().startsWith(QStringLiteral("Pembayaran digital memerlukan koneksi")));
        QCOMPARE(f->shell("SELECT status, synced_at IS NOT NULL FROM orders"), QStringLiteral("awaiting_payment|1"));
        QCOMPARE(cart().state().size(), 1);
        // Not for the upload: an unpaid digital sale.
        QVERIFY(QCoro::waitFor(f->container->read(syncRepositoryProvider)->pushData()));
        QCOMPARE(posts("/api/sync").size(), 0);

        demo_checkout::setOrderFailure(*demo, QString());
        auto task = state->checkout();
        XenditPaymentDialog* invoiceDialog = nullptr;
        QTRY_VERIFY((invoiceDialog = shown<XenditPaymentDialog>(panel.get())));
        const QList<RecordedRequest> sent = posts("/api/orders");
        QCOMPARE(sent.size(), 2);
        const QString client = sent[0].jsonObject().value("client_order_id").toString();
        QCOMPARE(sent[1].jsonObject().value("client_order_id").toString(), client);
        QCOMPARE(demo_checkout::storedCount(*demo, client) + demo_checkout::droppedRepeats(*demo),
                 failure == QLatin1String("503") ? 1 : 2);
        QCOMPARE(demo_checkout::heldClientOrderIds(*demo), QStringList{client});
        QCOMPARE(f->shell("SELECT count(*) FROM orders"), QStringLiteral("1"));
        invoiceDialog->cancelButton()->click();
        QTRY_VERIFY(task.isReady());
    }

    // Cancel looks once more: an invoice paid meanwhile ends the sale as paid (not open to a
    // second payment in cash); one still unpaid leaves the split sale's copy unpaid.
    void cancelChecksTheInvoiceOnceMore_data()
    {
        QTest::addColumn<bool>("paidMeanwhile");
        QTest::newRow("paid meanwhile") << true;
        QTest::newRow("still unpaid") << false;
    }
    void cancelChecksTheInvoiceOnceMore()
    {
        QFETCH(bool, paidMeanwhile);
        add(item(1, 15250));
        state->isSplitPayment = true;
        state->payments = {row(kCash, 10000), row(kQris, 5250)};
        auto task = state->checkout();
        XenditPaymentDialog* invoiceDialog = nullptr;
        QTRY_VERIFY((invoiceDialog = shown<XenditPaymentDialog>(panel.get())));
        const QJsonObject invoice = demo_checkout::invoices(*demo).first().toObject();
        if (paidMeanwhile)
            demo_checkout::markInvoicePaid(*demo, invoice.value("id").toString());
        invoiceDialog->cancelButton()->click();
        if (paidMeanwhile) {
            OrderSuccessDialog* success = nullptr;
            QTRY_VERIFY((success = shown<OrderSuccessDialog>(panel.get())));
            QCOMPARE(success->receiptRecord().transactionId(), invoice.value("external_id").toString());
            success->doneButton()->click();
            QTRY_VERIFY(task.isReady());
            QCOMPARE(f->shell("SELECT status FROM orders"), QStringLiteral("paid"));
            QVERIFY(cart().state().isEmpty());
            return;
        }
        QTRY_VERIFY(task.isReady());
        QCOMPARE(f->server->requestsTo("GET", "/api/orders").size(), 1);
        QCOMPARE(f->shell("SELECT status FROM orders"), QStringLiteral("awaiting_payment"));
        QCOMPARE(cart().state().size(), 1);
        // Not counted as takings while unpaid, and not uploaded.
        QCOMPARE(f->shell("SELECT count(*) FROM orders WHERE status = 'paid'"), QStringLiteral("0"));
    }

    // The invoice dismissed, then the sale settled another way: the order left unpaid is cancelled
    // first (its invoice expired, its local copy gone) and the cash sale is the one order. Paid
    // after all in the meantime: nothing is charged again and the cashier is told.
    void abandonedGatewayOrderIsCancelledBeforeTheCashSale_data()
    {
        QTest::addColumn<bool>("paidMeanwhile");
        QTest::newRow("declined") << false;
        QTest::newRow("paid after the dialog closed") << true;
    }
    void abandonedGatewayOrderIsCancelledBeforeTheCashSale()
    {
        QFETCH(bool, paidMeanwhile);
        add(item(1, 15250));
        state->isSplitPayment = true;
        state->payments = {row(kCash, 10000), row(kQris, 5250)};
        auto task = state->checkout();
        XenditPaymentDialog* invoiceDialog = nullptr;
        QTRY_VERIFY((invoiceDialog = shown<XenditPaymentDialog>(panel.get())));
        const QJsonObject invoice = demo_checkout::invoices(*demo).first().toObject();
        const QString first = invoice.value("external_id").toString();
        invoiceDialog->cancelButton()->click();
        QTRY_VERIFY(task.isReady());
        if (paidMeanwhile)
            QVERIFY(demo_checkout::markInvoicePaid(*demo, invoice.value("id").toString()));

        state->isSplitPayment = false;
        state->payments = {row(kCash)};
        auto cash = state->checkout();
        if (paidMeanwhile) {
            QTRY_VERIFY(cash.isReady());
            QVERIFY(messenger->currentText().contains(QStringLiteral("sudah dibayar")));
            QCOMPARE(posts("/api/orders").size(), 1);
            QCOMPARE(demo_checkout::transaction(*demo, first).value("status").toString(), QStringLiteral("paid"));
            return;
        }
        OrderSuccessDialog* success = payCash(QStringLiteral("20000"));
        QVERIFY(success);
        success->doneButton()->click();
        QTRY_VERIFY(cash.isReady());
        QCOMPARE(posts(QStringLiteral("/api/orders/") + first + QStringLiteral("/cancel")).size(), 1);
        QCOMPARE(demo_checkout::transaction(*demo, first).value("status").toString(), QStringLiteral("cancelled"));
        QCOMPARE(demo_checkout::invoices(*demo).first().toObject().value("status").toString(), QStringLiteral("EXPIRED"));
        QCOMPARE(posts("/api/orders").size(), 2);
        // One local copy: the cash sale's, paid.
        QCOMPARE(f->shell("SELECT group_concat(status) FROM orders"), QStringLiteral("paid"));
    }

    // Checkout takes the cart as the queued changes leave it, and after the sale only what was
    // sold leaves the cart: a line scanned while the cash dialog is open stays.
    void saleTakesTheSettledCartAndKeepsLaterLines()
    {
        tiersFor(1);
        auto adding = cart().addToCart(item(1, 15000));
        state->payments = {row(kCash)};
        auto task = state->checkout();
        CashInputDialog* cash = nullptr;
        QTRY_VERIFY((cash = shown<CashInputDialog>(panel.get())));
        QCOMPARE(cash->amountDue(), 15000.0);
        QVERIFY(QCoro::waitFor(std::move(adding)));
        QVERIFY(QCoro::waitFor(cart().addToCart(item(2, 5000))));
        OrderSuccessDialog* success = payCash(QStringLiteral("20.000"));
        QVERIFY(success);
        success->doneButton()->click();
        QTRY_VERIFY(task.isReady());
        const QJsonArray sold = posts("/api/orders").value(0).jsonObject().value("items").toArray();
        QCOMPARE(sold.size(), 1);
        QCOMPARE(sold.first().toObject().value("product_id").toInt(), 1);
        QTRY_COMPARE(cart().state().size(), 1);
        QCOMPARE(cart().state().first().product().id(), 2);
    }

    // The sale keeps the promotion its fees were worked out with. A line scanned for the next
    // customer while the cash dialog is open lifts the cart over the automatic promotion's
    // minimum: the sale being paid goes without it (no id with a discount of 0). The next sale
    // of the same cart, over the minimum, gets it.
    void scanDuringTheCashDialogLeavesThePromotionOfTheSale()
    {
        promotionsLoaded();
        add(item(1, 4337), 1.5);
        add(item(2, 13337.5), 3);
        QVERIFY(!f->container->read(appliedPromotionProvider));
        state->payments = {row(kCash)};
        auto first = state->checkout();
        CashInputDialog* cash = nullptr;
        QTRY_VERIFY((cash = shown<CashInputDialog>(panel.get())));
        QCOMPARE(cash->amountDue(), 46500.0);
        QVERIFY(QCoro::waitFor(cart().addToCart(item(3, 60000))));
        QVERIFY(f->container->read(appliedPromotionProvider));  // the cart, at 106,518, has it now
        OrderSuccessDialog* success = payCash(QStringLiteral("50.000"));
        QVERIFY(success);
        QCOMPARE(label(success, "promoDiscountValue"), QString());
        success->doneButton()->click();
        QTRY_VERIFY(first.isReady());
        QJsonObject body = posts("/api/orders").value(0).jsonObject();
        QVERIFY(body.value("promotion_id").isNull());
        QCOMPARE(body.value("promotion_discount").toDouble(), 0.0);
        QCOMPARE(body.value("rounding_adjustment").toDouble(), -18.0);

        QTRY_COMPARE(cart().totalAmount(), 60000.0);
        QVERIFY(!f->container->read(appliedPromotionProvider));
        add(item(4, 45000));
        auto second = state->checkout();
        QTRY_VERIFY((cash = shown<CashInputDialog>(panel.get())));
        QCOMPARE(cash->amountDue(), 94500.0);  // 105,000 less 10 %
        success = payCash(QStringLiteral("100.000"));
        QVERIFY(success);
        QCOMPARE(label(success, "promoDiscountValue"), QStringLiteral("-Rp 10.500"));
        success->doneButton()->click();
        QTRY_VERIFY(second.isReady());
        body = posts("/api/orders").value(1).jsonObject();
        QCOMPARE(body.value("promotion_id").toInteger(), 1);
        QCOMPARE(body.value("promotion_discount").toDouble(), 10500.0);
    }

    // The receipt prints the sale's own id: the back office's transaction id, or the local
    // order's number while the sale waits for upload.
    void receiptCarriesTheSalesOwnId_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("online") << true;
        QTest::newRow("offline") << false;
    }
    void receiptCarriesTheSalesOwnId()
    {
        QFETCH(bool, online);
        add(item(1, 20000));
        state->payments = {row(kCard)};
        if (!online)
            demo_checkout::setOrderFailure(*demo, QStringLiteral("503"));
        auto task = state->checkout();
        OrderSuccessDialog* success = nullptr;
        QTRY_VERIFY((success = shown<OrderSuccessDialog>(panel.get())));
        const QString expected = online ? demo_checkout::listTransactions(*demo, RecordedRequest())
                                              .first().toObject().value("transaction_id").toString()
                                        : f->shell("SELECT id FROM orders");
        QVERIFY(!expected.isEmpty());
        QCOMPARE(success->receiptRecord().transactionId(), expected);
        QCOMPARE(success->receiptRecord().transactionId(), success->receiptRecord().transactionId());
        success->doneButton()->click();
        QTRY_VERIFY(task.isReady());
    }

    // A kiosk order loaded from the search fills the cart, its type and table; paying it posts
    // /orders/{tid}/pay and creates nothing.
    void loadedKioskOrderIsPaidNotRecreated()
    {
        const QJsonObject product1{{"id", 1}, {"name", "Nasi"}, {"price", 10000}, {"product_type", "finished_good"}};
        const QJsonObject product2{{"id", 2}, {"name", "Teh"}, {"price", 5000}, {"product_type", "finished_good"}};
        const QJsonObject product3{{"id", 3}, {"name", "Kopi"}, {"price", 8000}, {"product_type", "finished_good"}};
        auto line = [](int id, const QJsonObject& p, double q) {
            return QJsonObject{{"id", id}, {"product_id", p.value("id")}, {"product", p}, {"quantity", q}, {"price", p.value("price")}};
        };
        const QJsonObject kiosk{{"transaction_id", "kiosk-abc12345xyz"},
                                {"created_at", "2026-12-14T10:00:00Z"},
                                {"status", "pending"},
                                {"order_type", "dine_in"},
                                {"total_amount", 28000},
                                {"sub_orders", QJsonArray{QJsonObject{
                                                   {"id", 50}, {"branch_id", kBranchId}, {"created_at", "2026-12-14T10:00:00Z"},
                                                   {"table", QJsonObject{{"id", 4}, {"branch_id", kBranchId}, {"name", "Meja 4"}}},
                                                   {"items", QJsonArray{line(1, product1, 1), line(2, product2, 2),
                                                                        line(3, product3, 1)}}}}}};
        demo_checkout::addTransaction(*demo, kiosk);
        const Result<TransactionModel> model = TransactionModel::fromJson(kiosk);
        QVERIFY(model);
        pickFromKioskSearch(*model);
        QCoro::waitFor(state->showKioskOrderSearch());
        QCOMPARE(cart().state().size(), 3);
        QCOMPARE(*cart().loadedTransactionId(), QStringLiteral("kiosk-abc12345xyz"));
        QCOMPARE(state->orderType, QStringLiteral("dine_in"));
        QCOMPARE(state->selectedTable->name(), QStringLiteral("Meja 4"));
        QCOMPARE(messenger->currentText(), QStringLiteral("Order #KIOSK-AB loaded for payment"));

        state->payments = {row(kCard)};
        QVERIFY(checkOutThroughTheSuccessDialog());
        QCOMPARE(posts("/api/orders").size(), 0);
        const QList<RecordedRequest> paid = posts("/api/orders/{id}/pay");
        QCOMPARE(paid.size(), 1);
        QCOMPARE(paid.first().path, QStringLiteral("/api/orders/kiosk-abc12345xyz/pay"));
        QCOMPARE(paid.first().jsonObject().value("amount").toDouble(), 28000.0);
        QCOMPARE(paid.first().jsonObject().value("payment_method_id").toInt(), 2);
        QCOMPARE(demo_checkout::transaction(*demo, "kiosk-abc12345xyz").value("status").toString(), QStringLiteral("paid"));
        QVERIFY(!cart().loadedTransactionId());
    }

    // The cashier adds an iced tea to a loaded kiosk order (and tries to raise or drop a line):
    // refused with the reason, so the back office holds what the till charged, one payment of
    // the order's own total, and the order's lines as they were placed.
    void loadedKioskOrderIsChargedAsBooked()
    {
        addPendingKioskOrder(QStringLiteral("kiosk-77ee11ff"), 61);
        const Result<TransactionModel> model = TransactionModel::fromJson(demo_checkout::transaction(*demo, "kiosk-77ee11ff"));
        QVERIFY(model);
        pickFromKioskSearch(*model);
        QCoro::waitFor(state->showKioskOrderSearch());
        const QList<CartItem> ordered = cart().state();
        QCOMPARE(ordered.size(), 1);

        const QString reason = QStringLiteral("Kiosk order #KIOSK-77 is paid as it was ordered: its lines cannot be changed. "
                                              "Clear the cart to sell something else.");
        const VoidResult added = QCoro::waitFor(cart().addToCart(item(3, 5500)));
        QVERIFY(!added);
        QCOMPARE(added.error(), reason);
        QVERIFY(!QCoro::waitFor(cart().updateQuantity(ordered.first(), 3)));
        QVERIFY(!QCoro::waitFor(cart().updateQuantity(ordered.first(), 0)));
        QCOMPARE(cart().state(), ordered);

        state->payments = {row(kCash)};
        auto task = state->checkout();
        CashInputDialog* cash = nullptr;
        QTRY_VERIFY((cash = shown<CashInputDialog>(panel.get())));
        QCOMPARE(cash->amountDue(), 10000.0);
        OrderSuccessDialog* success = payCash(QStringLiteral("20.000"));
        QVERIFY(success);
        success->doneButton()->click();
        QTRY_VERIFY(task.isReady());

        QCOMPARE(posts("/api/orders").size(), 0);
        const QJsonObject booked = demo_checkout::transaction(*demo, "kiosk-77ee11ff");
        QCOMPARE(booked.value("status").toString(), QStringLiteral("paid"));
        const QJsonArray payments = booked.value("payments").toArray();
        QCOMPARE(payments.size(), 1);
        QCOMPARE(payments.first().toObject().value("amount").toDouble(), booked.value("total_amount").toDouble());
        QCOMPARE(payments.first().toObject().value("cash_received").toDouble(), 20000.0);
        const QJsonArray lines = booked.value("sub_orders").toArray().first().toObject().value("items").toArray();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().toObject().value("quantity").toDouble(), 2.0);
    }

    // The same order paid Rp 4.000 in cash and Rp 6.000 by card: the back office takes one
    // payment row for a loaded order, so the split is refused before anything is charged or
    // sent; one row then pays it.
    void loadedKioskOrderSplitIsRefused()
    {
        addPendingKioskOrder(QStringLiteral("kiosk-55aa66bb"), 62);
        const Result<TransactionModel> model = TransactionModel::fromJson(demo_checkout::transaction(*demo, "kiosk-55aa66bb"));
        QVERIFY(model);
        pickFromKioskSearch(*model);
        QCoro::waitFor(state->showKioskOrderSearch());
        state->isSplitPayment = true;
        state->payments = {row(kCash, 4000), row(kCard, 6000)};
        QCoro::waitFor(state->checkout());
        QCOMPARE(messenger->currentText(),
                 QStringLiteral("Pesanan yang dimuat dibayar dengan satu metode pembayaran; hapus baris pembayaran lainnya."));
        QVERIFY(!shown<CashInputDialog>(panel.get()));
        QCOMPARE(posts("/api/orders/{id}/pay").size(), 0);
        QCOMPARE(demo_checkout::transaction(*demo, "kiosk-55aa66bb").value("status").toString(), QStringLiteral("pending"));
        QCOMPARE(cart().loadedTransactionId(), std::optional<QString>(QStringLiteral("kiosk-55aa66bb")));

        state->isSplitPayment = false;
        state->payments = {row(kCard)};
        QVERIFY(checkOutThroughTheSuccessDialog());
        const QJsonObject booked = demo_checkout::transaction(*demo, "kiosk-55aa66bb");
        QCOMPARE(booked.value("status").toString(), QStringLiteral("paid"));
        const QJsonArray payments = booked.value("payments").toArray();
        QCOMPARE(payments.size(), 1);
        QCOMPARE(payments.first().toObject().value("amount").toDouble(), 10000.0);
        QCOMPARE(payments.first().toObject().value("payment_method_id").toInt(), int(kCard.id()));
    }

    // A kiosk order of Rp 10.098 paid at the till: in cash the cashier asks for the rounded
    // Rp 10.000 and gives change from it, yet the order is paid at its own total, so the back
    // office holds it paid, once; by card nothing is rounded.
    void loadedKioskOrderIsPaidAtItsOwnTotal_data()
    {
        QTest::addColumn<bool>("cash");
        QTest::addColumn<double>("charged");
        QTest::newRow("cash: rounded at the till") << true << 10000.0;
        QTest::newRow("card: as booked") << false << 10098.0;
    }
    void loadedKioskOrderIsPaidAtItsOwnTotal()
    {
        QFETCH(bool, cash);
        QFETCH(double, charged);
        const QJsonObject tea{{"id", 2}, {"name", "Teh"}, {"price", 5049}, {"product_type", "finished_good"}};
        const QJsonObject kiosk{{"transaction_id", "kiosk-round5049"},
                                {"created_at", "2026-12-14T10:00:00Z"},
                                {"status", "pending"},
                                {"order_type", "take_away"},
                                {"total_amount", 10098},
                                {"sub_orders", QJsonArray{QJsonObject{
                                                   {"id", 51}, {"branch_id", kBranchId}, {"created_at", "2026-12-14T10:00:00Z"},
                                                   {"items", QJsonArray{QJsonObject{{"id", 1}, {"product_id", 2}, {"product", tea},
                                                                                    {"quantity", 2}, {"price", 5049}}}}}}}};
        demo_checkout::addTransaction(*demo, kiosk);
        const Result<TransactionModel> model = TransactionModel::fromJson(kiosk);
        QVERIFY(model);
        pickFromKioskSearch(*model);
        QCoro::waitFor(state->showKioskOrderSearch());
        state->payments = {row(cash ? kCash : kCard)};
        auto task = state->checkout();
        OrderSuccessDialog* success = nullptr;
        if (cash) {
            CashInputDialog* dialog = nullptr;
            QTRY_VERIFY((dialog = shown<CashInputDialog>(panel.get())));
            QCOMPARE(dialog->amountDue(), charged);
            success = payCash(QStringLiteral("20.000"));
        } else {
            QTRY_VERIFY((success = shown<OrderSuccessDialog>(panel.get())));
        }
        QVERIFY(success);
        QCOMPARE(label(success, "totalValue"), CurrencyFormatter::format(charged));
        success->doneButton()->click();
        QTRY_VERIFY(task.isReady());
        const QList<RecordedRequest> sent = posts("/api/orders/{id}/pay");
        QCOMPARE(sent.size(), 1);
        const QJsonObject paid = sent.first().jsonObject();
        QCOMPARE(paid.value("amount").toDouble(), 10098.0);
        if (cash) {
            QCOMPARE(paid.value("cash_received").toDouble(), 20000.0);
            QCOMPARE(paid.value("change").toDouble(), 20000.0 - charged);
        }
        const QJsonObject booked = demo_checkout::transaction(*demo, "kiosk-round5049");
        QCOMPARE(booked.value("status").toString(), QStringLiteral("paid"));
        QCOMPARE(booked.value("payments").toArray().size(), 1);
        QVERIFY(!cart().loadedTransactionId());
    }

    // The back office holds the kiosk order at more than the till charges (Rp 12.000 against the
    // lines' Rp 10.098) and answers the payment as still pending: the cashier is told what it
    // holds, no success dialog, and the cart no longer holds the order to pay it a second time.
    void loadedKioskOrderLeftUnpaidThereIsTold()
    {
        const QJsonObject tea{{"id", 2}, {"name", "Teh"}, {"price", 5049}, {"product_type", "finished_good"}};
        const QJsonObject kiosk{{"transaction_id", "kiosk-short12000"},
                                {"created_at", "2026-12-14T10:00:00Z"},
                                {"status", "pending"},
                                {"order_type", "take_away"},
                                {"total_amount", 12000},
                                {"sub_orders", QJsonArray{QJsonObject{
                                                   {"id", 52}, {"branch_id", kBranchId}, {"created_at", "2026-12-14T10:00:00Z"},
                                                   {"items", QJsonArray{QJsonObject{{"id", 1}, {"product_id", 2}, {"product", tea},
                                                                                    {"quantity", 2}, {"price", 5049}}}}}}}};
        demo_checkout::addTransaction(*demo, kiosk);
        const Result<TransactionModel> model = TransactionModel::fromJson(kiosk);
        QVERIFY(model);
        pickFromKioskSearch(*model);
        QCoro::waitFor(state->showKioskOrderSearch());
        state->payments = {row(kCard)};
        auto task = state->checkout();
        QTRY_VERIFY(task.isReady());
        QVERIFY(!shown<OrderSuccessDialog>(panel.get()));
        QCOMPARE(posts("/api/orders/{id}/pay").size(), 1);
        QCOMPARE(demo_checkout::transaction(*demo, "kiosk-short12000").value("status").toString(), QStringLiteral("pending"));
        const QString told = messenger->currentText();
        QVERIFY2(told.contains(QStringLiteral("kiosk-short12000")) && told.contains(QStringLiteral("\"pending\""))
                     && told.contains(QStringLiteral("Rp 12.000")) && told.contains(QStringLiteral("Rp 10.098")),
                 qPrintable(told));
        QVERIFY(!cart().loadedTransactionId());
        QVERIFY(cart().state().isEmpty());
    }

    // A deposit is the customer's. A deposit sale lists the deposit as taken; once the sale ends
    // the customer (or "Hapus pelanggan" removes it) the row pays by the default method again, and
    // a deposit row without a customer is refused at Pay with nothing sent. The real panel.
    void depositIsPaidOnlyWithACustomer()
    {
        const PaymentMethod deposit(4, 1, QStringLiteral("Deposit"), QStringLiteral("deposit"), true);
        f->server->on("GET", "/api/payment-methods", StandInAnswer{200, QJsonArray{kCash.toJson(), deposit.toJson()}});
        auto* view = new CartView(*f->container, {}, panel.get());
        view->resize(420, 700);
        view->show();
        CartViewState* s = view->state();
        QTRY_VERIFY(s->paymentMethods && s->payments.size() == 1);
        const auto pickerText = [view] {
            for (PaymentSelectionWidget* picker : view->findChildren<PaymentSelectionWidget*>())
                if (picker->isVisibleTo(view))
                    return picker->displayText();
            return QString();
        };
        const Customer budi({.id = 1, .name = QStringLiteral("Budi"), .balance = 50000});
        setState(*f->container, selectedCustomerProvider, std::optional<Customer>(budi));
        add(item(1, 20000));
        view->choosePaymentMethod(0, deposit.id());
        QTRY_COMPARE(pickerText(), QStringLiteral("Deposit"));
        auto* pay = view->findChild<QPushButton*>(QStringLiteral("cartPayButton"));
        QTRY_VERIFY(pay->isVisible() && pay->isEnabled());
        pay->click();
        OrderSuccessDialog* success = nullptr;
        QTRY_VERIFY((success = shown<OrderSuccessDialog>(panel.get())));
        const QList<order::OrderPayment> listed = success->receiptRecord().payments();
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().paymentMethod()->name(), QStringLiteral("Deposit"));
        QCOMPARE(listed.first().amount(), 20000.0);
        success->doneButton()->click();
        QTRY_VERIFY(!f->container->read(selectedCustomerProvider));
        const QJsonObject body = posts("/api/orders").value(0).jsonObject();
        QCOMPARE(body.value("customer_id").toInt(), 1);
        // The deposit row is the customer's balance: sent as the balance used, so it is taken.
        QCOMPARE(body.value("payments").toArray().size(), 0);
        QCOMPARE(body.value("use_balance").toBool(), true);
        QCOMPARE(body.value("balance_amount").toDouble(), 20000.0);

        // The sale ended the customer: the next one starts with cash and shows it.
        QVERIFY(!f->container->read(selectedCustomerProvider));
        QCOMPARE(s->payments.first().paymentMethodId(), kCash.id());
        add(item(1, 20000));
        QTRY_COMPARE(pickerText(), QStringLiteral("Cash"));

        // "Hapus pelanggan" after choosing the deposit.
        setState(*f->container, selectedCustomerProvider, std::optional<Customer>(budi));
        view->choosePaymentMethod(0, deposit.id());
        QCOMPARE(s->payments.first().paymentMethodId(), deposit.id());
        QToolButton* remove = nullptr;
        QTRY_VERIFY((remove = view->findChild<QToolButton*>(QStringLiteral("cartCustomerRemove"))) && remove->isVisible());
        remove->click();
        QCOMPARE(s->payments.first().paymentMethodId(), kCash.id());
        QTRY_COMPARE(pickerText(), QStringLiteral("Cash"));

        // A deposit row left without a customer (however it came about) is refused.
        s->payments = {row(deposit)};
        s->notifyChanged();
        QTRY_VERIFY(pay->isVisible() && pay->isEnabled());
        pay->click();
        QTRY_COMPARE(messenger->currentText(), QStringLiteral("Pilih pelanggan untuk membayar dengan deposit."));
        QCOMPARE(posts("/api/orders").size(), 1);
        QVERIFY(!shown<CashInputDialog>(panel.get()));
    }

    void kioskOrderPaidFromTheSearchLeavesTheCart_data()
    {
        QTest::addColumn<bool>("closedWhilePaying");
        QTest::newRow("success dialog closed") << false;
        QTest::newRow("payment dialog closed while paying") << true;
    }
    // A kiosk order loaded into the cart and then paid with "Pay" in the search is paid once:
    // the cart lets it go, so a checkout afterwards cannot pay it again.
    void kioskOrderPaidFromTheSearchLeavesTheCart()
    {
        QFETCH(bool, closedWhilePaying);
        addPendingKioskOrder(QStringLiteral("kiosk-77aa99bb"), 60);
        const auto openSearch = [this]() -> KioskOrderSearchDialog* {
            KioskOrderSearchDialog* search = nullptr;
            [&] { QTRY_VERIFY((search = shown<KioskOrderSearchDialog>(panel.get())) && search->cards().size() == 1); }();
            return search;
        };
        auto loading = state->showKioskOrderSearch();
        KioskOrderSearchDialog* search = openSearch();
        QVERIFY(search);
        search->cards().first()->findChild<QPushButton*>("kioskOrderCartButton")->click();
        QTRY_VERIFY(loading.isReady());
        QCOMPARE(cart().loadedTransactionId(), std::optional<QString>(QStringLiteral("kiosk-77aa99bb")));
        QCOMPARE(cart().state().size(), 1);

        // Counted outside the block: the route outlives it, and a counter gone out of scope reads
        // whatever the stack holds there now (an optimised build answered "already paid" at once).
        int calls = 0;
        if (closedWhilePaying) {
            // The back office takes the payment but answers only after the dialog has gone.
            f->server->on("POST", "/api/orders/{id}/pay", [&calls](const RecordedRequest&) {
                return ++calls == 1 ? StandInAnswer::held({200, QJsonObject{{"message", "Payment successful"}}})
                                    : StandInAnswer::error(400, QStringLiteral("Order already paid"));
            });
        }
        auto searching = f->container->read(kioskOrderSearchProvider)(panel.get());
        search = openSearch();
        QVERIFY(search);
        search->cards().first()->findChild<QPushButton*>("kioskOrderPayButton")->click();
        order::KioskPaymentDialog* pay = nullptr;
        QTRY_VERIFY((pay = shown<order::KioskPaymentDialog>(panel.get())) && !pay->methodChips().isEmpty());
        pay->methodChips().first()->click();
        pay->cashField()->setText(QStringLiteral("10.000"));
        pay->confirmButton()->click();
        if (closedWhilePaying) {
            QTRY_COMPARE(f->server->heldCount(), 1);
            pay->cancelButton()->click();
            QTRY_VERIFY(!shown<order::KioskPaymentDialog>(panel.get()));
            f->server->releaseHeld();
        } else {
            OrderSuccessDialog* success = nullptr;
            QTRY_VERIFY((success = shown<OrderSuccessDialog>(panel.get())));
            success->doneButton()->click();
            QTRY_VERIFY(!shown<order::KioskPaymentDialog>(panel.get()));
        }
        QTRY_VERIFY(cart().state().isEmpty());
        QVERIFY(!cart().loadedTransactionId());
        QCOMPARE(messenger->currentText(), QStringLiteral("Order #KIOSK-77 is paid and was removed from the cart"));
        QTRY_VERIFY(!search->isLoading());
        search->reject();
        QVERIFY(!QCoro::waitFor(std::move(searching)));

        state->payments = {row(kCard)};
        QCoro::waitFor(state->checkout());
        QCOMPARE(posts("/api/orders/{id}/pay").size(), 1);
        QCOMPARE(posts("/api/orders").size(), 0);
    }

    // A kiosk order whose QRIS invoice the kiosk left open (its "Batal", its countdown) is paid in
    // cash at the till, through "Cart" or "Pay": the invoice is closed first, so a late payment
    // of the QR code is refused and the order is paid once. Paid meanwhile: nothing is taken.
    void kioskInvoiceIsClosedBeforeTheTillTakesCash_data()
    {
        QTest::addColumn<bool>("throughCart");
        QTest::addColumn<bool>("paidMeanwhile");
        QTest::newRow("Cart") << true << false;
        QTest::newRow("Pay") << false << false;
        QTest::newRow("Cart, QR paid meanwhile") << true << true;
        QTest::newRow("Pay, QR paid meanwhile") << false << true;
    }
    void kioskInvoiceIsClosedBeforeTheTillTakesCash()
    {
        QFETCH(bool, throughCart);
        QFETCH(bool, paidMeanwhile);
        const QString tid = QStringLiteral("kiosk-qr000001");
        addPendingKioskOrder(tid, 61);
        HttpClient client(HttpClient::jsonOptions(f->server->apiBaseUrl()));
        RequestOptions bearer;
        bearer.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
        const HttpResult invoice = QCoro::waitFor(client.post(
            "/store/payment/xendit/invoices",
            QJsonValue(QJsonObject{{"amount", 10000}, {"description", "Order #" + tid}, {"external_id", tid}}), bearer));
        QVERIFY(invoice);
        if (paidMeanwhile)
            QVERIFY(demo_checkout::markInvoicePaid(*demo, tid));

        auto searching = state->showKioskOrderSearch();
        KioskOrderSearchDialog* search = nullptr;
        QTRY_VERIFY((search = shown<KioskOrderSearchDialog>(panel.get())) && search->cards().size() == (paidMeanwhile ? 0 : 1));
        if (paidMeanwhile) {
            // The search lists it no more; one picked before the payment came is still refused.
            search->reject();
            QTRY_VERIFY(searching.isReady());
            const Result<TransactionModel> model = TransactionModel::fromJson(QJsonObject{
                {"transaction_id", tid}, {"created_at", "2026-12-14T10:00:00Z"}, {"status", "pending"},
                {"order_type", "take_away"}, {"total_amount", 10000},
                {"sub_orders", QJsonArray{demo_checkout::transaction(*demo, tid).value("sub_orders").toArray().first()}}});
            QVERIFY(model);
            if (throughCart) {
                pickFromKioskSearch(*model);
                QCoro::waitFor(state->showKioskOrderSearch());
                state->payments = {row(kCash)};
                QCoro::waitFor(state->checkout());
            } else {
                auto* pay = new order::KioskPaymentDialog(*f->container, *model, panel.get());
                pay->show();
                QTRY_VERIFY(!pay->methodChips().isEmpty());
                pay->methodChips().first()->click();
                pay->cashField()->setText(QStringLiteral("10.000"));
                pay->confirmButton()->click();
                QTRY_VERIFY(messenger->currentText().contains(QStringLiteral("sudah dibayar")));
            }
            QVERIFY(messenger->currentText().contains(QStringLiteral("sudah dibayar")));
            QCOMPARE(posts("/api/orders/{id}/pay").size(), 0);
            QVERIFY(!shown<CashInputDialog>(panel.get()));
            return;
        }
        if (throughCart) {
            search->cards().first()->findChild<QPushButton*>("kioskOrderCartButton")->click();
            QTRY_VERIFY(searching.isReady());
            state->payments = {row(kCash)};
            auto paying = state->checkout();
            OrderSuccessDialog* success = payCash(QStringLiteral("10000"));
            QVERIFY(success);
            success->doneButton()->click();
            QTRY_VERIFY(paying.isReady());
        } else {
            search->cards().first()->findChild<QPushButton*>("kioskOrderPayButton")->click();
            order::KioskPaymentDialog* pay = nullptr;
            QTRY_VERIFY((pay = shown<order::KioskPaymentDialog>(panel.get())) && !pay->methodChips().isEmpty());
            pay->methodChips().first()->click();
            pay->cashField()->setText(QStringLiteral("10.000"));
            pay->confirmButton()->click();
            OrderSuccessDialog* success = nullptr;
            QTRY_VERIFY((success = shown<OrderSuccessDialog>(panel.get())));
            success->doneButton()->click();
            QTRY_VERIFY(!shown<order::KioskPaymentDialog>(panel.get()));
            search->reject();
        }
        QCOMPARE(demo_checkout::invoices(*demo).first().toObject().value("status").toString(), QStringLiteral("EXPIRED"));
        QVERIFY(!demo_checkout::markInvoicePaid(*demo, tid));
        const QJsonObject order = demo_checkout::transaction(*demo, tid);
        QCOMPARE(order.value("status").toString(), QStringLiteral("paid"));
        QCOMPARE(order.value("payments").toArray().size(), 1);
        QCOMPARE(order.value("payments").toArray().first().toObject().value("amount").toDouble(), 10000.0);
    }

    void heldKioskOrderPaidFromTheSearchIsNotPaidAgain_data()
    {
        QTest::addColumn<bool>("alsoInCart");
        QTest::addColumn<bool>("throughCart");
        QTest::addColumn<bool>("unpaidThere");
        QTest::addColumn<QString>("message");
        QTest::newRow("held only") << false << false << false
                                   << QStringLiteral("Order #KIOSK-55 is paid and was removed from the held carts");
        QTest::newRow("held and loaded again")
            << true << false << false << QStringLiteral("Order #KIOSK-55 is paid and was removed from the cart and the held carts");
        QTest::newRow("held, loaded again and paid through the cart") << true << true << false << QString();
        QTest::newRow("held and loaded again, the payment not taken as paid there")
            << true << false << true << QStringLiteral(" It was removed from the cart and the held carts.");
    }
    // A kiosk order loaded into the cart and held, then paid with "Pay" in the search: its held
    // cart goes too, so resuming and checking out cannot pay it a second time.
    void heldKioskOrderPaidFromTheSearchIsNotPaidAgain()
    {
        QFETCH(bool, alsoInCart);
        QFETCH(bool, throughCart);
        QFETCH(bool, unpaidThere);
        QFETCH(QString, message);
        addPendingKioskOrder(QStringLiteral("kiosk-55cc11dd"), 61);
        auto* view = new CartView(*f->container, {}, panel.get());
        const auto search = [this]() -> KioskOrderSearchDialog* {
            KioskOrderSearchDialog* dialog = nullptr;
            [&] { QTRY_VERIFY((dialog = shown<KioskOrderSearchDialog>(panel.get())) && dialog->cards().size() == 1); }();
            return dialog;
        };
        const auto loadIntoCart = [&] {
            auto loading = view->state()->showKioskOrderSearch();
            KioskOrderSearchDialog* dialog = search();
            QVERIFY(dialog);
            dialog->cards().first()->findChild<QPushButton*>("kioskOrderCartButton")->click();
            QCoro::waitFor(std::move(loading));
            QTRY_COMPARE(cart().state().size(), 1);
            QCOMPARE(cart().loadedTransactionId(), std::optional<QString>(QStringLiteral("kiosk-55cc11dd")));
        };
        loadIntoCart();

        auto holding = view->holdOrder();
        HoldOrderDialog* hold = nullptr;
        QTRY_VERIFY((hold = shown<HoldOrderDialog>(panel.get())));
        hold->findChild<QPushButton*>(QStringLiteral("cartDialogSave"))->click();
        QCoro::waitFor(std::move(holding));
        QCOMPARE(f->container->read(pendingOrdersProvider).state().size(), 1);
        QVERIFY(cart().state().isEmpty());
        if (alsoInCart)
            loadIntoCart();

        if (throughCart) {
            view->state()->paymentMethods = QList<PaymentMethod>{kCash, kCard};
            view->state()->payments = {row(kCard)};
            auto paying = view->state()->checkout();
            OrderSuccessDialog* success = nullptr;
            QTRY_VERIFY((success = shown<OrderSuccessDialog>(panel.get())));
            success->doneButton()->click();
            QCoro::waitFor(std::move(paying));
        } else {
            auto searching = f->container->read(kioskOrderSearchProvider)(panel.get());
            KioskOrderSearchDialog* dialog = search();
            QVERIFY(dialog);
            dialog->cards().first()->findChild<QPushButton*>("kioskOrderPayButton")->click();
            order::KioskPaymentDialog* pay = nullptr;
            QTRY_VERIFY((pay = shown<order::KioskPaymentDialog>(panel.get())) && !pay->methodChips().isEmpty());
            pay->methodChips().first()->click();
            pay->cashField()->setText(QStringLiteral("10.000"));
            if (unpaidThere)
                f->server->on("POST", "/api/orders/{id}/pay",
                              StandInAnswer{200, QJsonObject{{"message", "Payment recorded"}, {"status", "pending"}}});
            pay->confirmButton()->click();
            if (!unpaidThere) {
                OrderSuccessDialog* success = nullptr;
                QTRY_VERIFY((success = shown<OrderSuccessDialog>(panel.get())));
                success->doneButton()->click();
            }
            QTRY_VERIFY(!shown<order::KioskPaymentDialog>(panel.get()));
            QVERIFY(!shown<OrderSuccessDialog>(panel.get()) || !unpaidThere);
            QTRY_VERIFY(!dialog->isLoading());
            dialog->reject();
            QVERIFY(!QCoro::waitFor(std::move(searching)));
        }
        QCOMPARE(posts("/api/orders/{id}/pay").size(), 1);
        const QString afterPaying = messenger->currentText();
        QVERIFY(cart().state().isEmpty());

        // Resume whatever is still held, then check out: the order is not paid again.
        auto resuming = view->showPendingOrders();
        PendingOrdersDialog* held = nullptr;
        QTRY_VERIFY((held = shown<PendingOrdersDialog>(panel.get())));
        const QList<QPushButton*> resume = held->findChildren<QPushButton*>(QStringLiteral("pendingOrderResume"));
        if (resume.isEmpty())
            held->reject();
        else
            resume.first()->click();
        QCoro::waitFor(std::move(resuming));
        view->state()->payments = {row(kCard)};
        QCoro::waitFor(view->state()->checkout());
        QCOMPARE(posts("/api/orders/{id}/pay").size(), 1);
        QCOMPARE(posts("/api/orders").size(), 0);
        QVERIFY(resume.isEmpty());
        if (unpaidThere)
            QVERIFY2(afterPaying.contains(QStringLiteral("held by the server as \"pending\"")) && afterPaying.endsWith(message),
                     qPrintable(afterPaying));
        else if (!throughCart)
            QCOMPARE(afterPaying, message);
    }

    void loadedKioskOrderPaidDigitallyUsesItsOwnInvoice_data()
    {
        QTest::addColumn<QString>("kioskQr");
        QTest::newRow("no kiosk invoice") << QString();
        QTest::newRow("kiosk invoice left open") << QStringLiteral("open");
        QTest::newRow("kiosk invoice paid meanwhile") << QStringLiteral("paid");
    }
    // The same loaded order paid digitally: an invoice for that order, no new order. The kiosk's
    // invoice left open is closed first, so the customer cannot pay both codes; one paid meanwhile
    // stops the sale with nothing asked.
    void loadedKioskOrderPaidDigitallyUsesItsOwnInvoice()
    {
        QFETCH(QString, kioskQr);
        // A kiosk order of this till's branch: the status checks of the invoice find only those.
        const QString tid = QStringLiteral("kiosk-9");
        addPendingKioskOrder(tid, 64);
        if (!kioskQr.isEmpty()) {
            HttpClient client(HttpClient::jsonOptions(f->server->apiBaseUrl()));
            RequestOptions bearer;
            bearer.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
            QVERIFY(QCoro::waitFor(client.post(
                "/store/payment/xendit/invoices",
                QJsonValue(QJsonObject{{"amount", 10000}, {"description", "Order #" + tid}, {"external_id", tid}}), bearer)));
            if (kioskQr == QLatin1String("paid"))
                QVERIFY(demo_checkout::markInvoicePaid(*demo, tid));
        }
        const qsizetype before = demo_checkout::invoices(*demo).size();
        add(item(2, 5000), 2);
        cart().setLoadedTransactionId(tid);
        state->payments = {row(kQris)};
        auto task = state->checkout();
        if (kioskQr == QLatin1String("paid")) {
            QTRY_VERIFY(task.isReady());
            QVERIFY2(messenger->currentText().contains(QStringLiteral("sudah dibayar")), qPrintable(messenger->currentText()));
            QVERIFY(!shown<XenditPaymentDialog>(panel.get()));
            QCOMPARE(demo_checkout::invoices(*demo).size(), before);
            QCOMPARE(cart().state().size(), 1);
            return;
        }
        XenditPaymentDialog* invoiceDialog = nullptr;
        QTRY_VERIFY((invoiceDialog = shown<XenditPaymentDialog>(panel.get())));
        QCOMPARE(posts("/api/orders").size(), 0);
        const QJsonArray invoices = demo_checkout::invoices(*demo);
        QCOMPARE(invoices.size(), before + 1);
        const QJsonObject invoice = invoices.last().toObject();
        QCOMPARE(invoice.value("external_id").toString(), tid);
        QCOMPARE(invoice.value("amount").toDouble(), 10000.0);
        if (kioskQr == QLatin1String("open")) {
            QCOMPARE(invoices.first().toObject().value("status").toString(), QStringLiteral("EXPIRED"));
            QVERIFY(!demo_checkout::markInvoicePaid(*demo, invoices.first().toObject().value("id").toString()));
        }
        QVERIFY(demo_checkout::markInvoicePaid(*demo, invoice.value("id").toString()));
        f->clock->advance(XenditPaymentDialog::kPollIntervalMs);
        OrderSuccessDialog* success = nullptr;
        QTRY_VERIFY((success = shown<OrderSuccessDialog>(panel.get())));
        success->doneButton()->click();
        QTRY_VERIFY(task.isReady());
        QVERIFY(cart().state().isEmpty());
        const QJsonObject order = demo_checkout::transaction(*demo, tid);
        QCOMPARE(order.value("status").toString(), QStringLiteral("paid"));
        QCOMPARE(order.value("payments").toArray().size(), 1);
    }

    void loadedKioskOrderPaidWithAnOddAnswer_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("paidAtOnce");
        QTest::addColumn<QString>("message");
        QTest::newRow("taken, empty 201") << QStringLiteral("empty") << true << QString();
        QTest::newRow("taken, 504") << QStringLiteral("504") << true << QString();
        QTest::newRow("taken, 504, status unknown until the retry")
            << QStringLiteral("504 unknown") << false << QStringLiteral("Gateway Timeout");
        QTest::newRow("refused, 504") << QStringLiteral("504 refused") << false << QStringLiteral("Gateway Timeout");
        QTest::newRow("paid on another till") << QStringLiteral("elsewhere") << false
                                              << QStringLiteral("Order already paid");
    }
    // A loaded kiosk order (Rp 13.337,5 a line) whose payment answer is odd: a payment the back
    // office took ends as the sale, once; one it did not take, or took from another till, is a
    // failure with the cart and the loaded order kept.
    void loadedKioskOrderPaidWithAnOddAnswer()
    {
        QFETCH(QString, answer);
        QFETCH(bool, paidAtOnce);
        QFETCH(QString, message);
        const QString tid = QStringLiteral("kiosk-0dd5a1e5");
        addPendingKioskOrder(tid, 62);
        DemoBackOffice* office = demo;
        const auto markPaid = [office, tid] {
            QJsonObject t = demo_checkout::transaction(*office, tid);
            t.insert("status", "paid");
            demo_checkout::addTransaction(*office, t);
        };
        if (answer == QLatin1String("elsewhere"))
            markPaid();
        else
            f->server->on("POST", "/api/orders/{id}/pay", [office, tid, markPaid, answer,
                                                          calls = std::make_shared<int>(0)](const RecordedRequest&) {
                if (demo_checkout::transaction(*office, tid).value("status").toString() == QLatin1String("paid"))
                    return StandInAnswer::error(400, QStringLiteral("Order already paid"));
                const bool refused = answer == QLatin1String("504 refused") && ++*calls == 1;
                if (!refused)
                    markPaid();
                if (answer == QLatin1String("empty"))
                    return StandInAnswer{201};
                if (answer == QLatin1String("504 refused") && !refused)
                    return StandInAnswer{200, QJsonObject{{"message", "Payment successful"}}};
                return StandInAnswer::error(504, QStringLiteral("Gateway Timeout"));
            });
        if (answer == QLatin1String("504 unknown")) {
            // The look after the lost answer cannot reach the back office.
            auto looks = std::make_shared<int>(0);
            f->server->on("GET", "/api/orders", [office, looks](const RecordedRequest& r) {
                if (++*looks == 2)
                    return StandInAnswer::error(503, QStringLiteral("Service Unavailable"));
                return StandInAnswer{200, demo_checkout::listTransactions(*office, r)};
            });
        }
        add(item(2, 13337.5), 2);
        cart().setLoadedTransactionId(tid);
        state->payments = {row(kCard)};

        const auto paysOnce = [&] {
            auto task = state->checkout();
            OrderSuccessDialog* success = nullptr;
            QTRY_VERIFY((success = shown<OrderSuccessDialog>(panel.get())));
            QCOMPARE(label(success, "totalValue"), QStringLiteral("Rp 26.675"));
            success->doneButton()->click();
            QTRY_VERIFY(task.isReady());
            QVERIFY(cart().state().isEmpty());
            QVERIFY(!cart().loadedTransactionId());
        };
        if (paidAtOnce) {
            paysOnce();
        } else {
            QCoro::waitFor(state->checkout());
            QVERIFY(!shown<OrderSuccessDialog>(panel.get()));
            QCOMPARE(messenger->currentText(), message);
            QCOMPARE(cart().state().size(), 1);
            QCOMPARE(cart().loadedTransactionId(), std::optional<QString>(tid));
            QVERIFY(!state->isProcessing);
            if (answer == QLatin1String("504 unknown")) {
                // Tried again: the payment already taken is the sale; it is not sent twice.
                paysOnce();
            } else if (answer == QLatin1String("504 refused")) {
                paysOnce();
                QCOMPARE(posts("/api/orders/{id}/pay").size(), 2);
            }
        }
        if (answer != QLatin1String("504 refused"))
            QCOMPARE(posts("/api/orders/{id}/pay").size(), 1);
        QCOMPARE(posts("/api/orders").size(), 0);
        QCOMPARE(demo_checkout::transaction(*demo, tid).value("status").toString(), QStringLiteral("paid"));
    }

    // Lines that cannot go into the cart (the local catalogue fails) load no order: the cart
    // stays as it was, and the failure shows instead of "loaded for payment".
    void kioskOrderThatCannotBeLoadedLeavesTheCart()
    {
        add(item(1, 15250));
        addPendingKioskOrder(QStringLiteral("kiosk-f00d"), 63);
        const Result<TransactionModel> model =
            TransactionModel::fromJson(demo_checkout::transaction(*demo, QStringLiteral("kiosk-f00d")));
        QVERIFY(model);
        pickFromKioskSearch(*model);
        f->exec(QStringLiteral("DROP TABLE wholesale_prices"));
        QCoro::waitFor(state->showKioskOrderSearch());
        QCOMPARE(cart().state().size(), 1);
        QCOMPARE(cart().state().first().product().id(), 1);
        QVERIFY(!cart().loadedTransactionId());
        QVERIFY(!messenger->currentText().isEmpty());
        QVERIFY(!messenger->currentText().contains(QStringLiteral("loaded for payment")));
    }

    // While a sale is in flight its cart cannot be held, swapped for a held cart or for a kiosk
    // order: a held copy of sold lines would be sold again when resumed.
    void cartInFlightCannotBeHeldOrSwapped()
    {
        auto* view = new CartView(*f->container, {}, panel.get());
        f->container->read(pendingOrdersProvider)
            .add(PendingOrder({CartItem(item(3, 4337), 1)}, QStringLiteral("take_away"), std::nullopt,
                              QDateTime::currentDateTime(), QStringLiteral("Meja 2")));
        add(item(1, 15000));
        view->state()->payments = {row(kCard)};
        f->server->on("POST", "/api/orders", StandInAnswer::held(StandInAnswer{201, QJsonObject{{"transaction_id", "T-9"}}}));
        auto paying = view->state()->checkout();
        QTRY_COMPARE(f->server->heldCount(), 1);
        QVERIFY(!view->holdAction()->isEnabled());
        QVERIFY(!view->findChild<QWidget*>(QStringLiteral("cartPendingButton"))->isEnabled());
        QVERIFY(!view->findChild<QWidget*>(QStringLiteral("cartKioskButton"))->isEnabled());
        auto holding = view->holdOrder();
        auto resuming = view->showPendingOrders();
        QVERIFY(holding.isReady());
        QVERIFY(resuming.isReady());
        QVERIFY(!shown<HoldOrderDialog>(panel.get()));
        QVERIFY(!shown<PendingOrdersDialog>(panel.get()));

        f->server->releaseHeld();
        OrderSuccessDialog* success = nullptr;
        QTRY_VERIFY((success = shown<OrderSuccessDialog>(panel.get())));
        success->doneButton()->click();
        QCoro::waitFor(std::move(paying));
        QVERIFY(cart().state().isEmpty());
        QCOMPARE(f->container->read(pendingOrdersProvider).state().size(), 1);
        QCOMPARE(f->container->read(pendingOrdersProvider).state().first().items().first().product().id(), 3);
        QVERIFY(view->findChild<QWidget*>(QStringLiteral("cartPendingButton"))->isEnabled());
    }

    // The checks that stop a sale before anything is sent.
    void checksStopTheSaleWithTheirMessage()
    {
        add(item(1, 100000));
        // No payment row and no balance.
        QCoro::waitFor(state->checkout());
        QCOMPARE(messenger->currentText(), QStringLiteral("Silakan pilih metode pembayaran."));
        // Split rows that do not add up: card 100,000 + cash 50,000 against 150,020.
        cart().clearCart();
        add(item(2, 150020));
        state->isSplitPayment = true;
        state->payments = {row(kCard, 100000), row(kCash, 50000)};
        QCoro::waitFor(state->checkout());
        QCOMPARE(messenger->currentText(),
                 QStringLiteral("Total pembayaran (Rp 150.000) harus sesuai dengan total tagihan (Rp 150.020)."));
        // Dine-in without a table where tables are managed.
        Branch tables(BranchFields{.id = kBranchId, .storeId = 1, .name = QStringLiteral("Pusat"), .isTableManagementEnabled = true});
        signIn(tables);
        state->isSplitPayment = false;
        state->orderType = QStringLiteral("dine_in");
        QCoro::waitFor(state->checkout());
        QCOMPARE(messenger->currentText(), QStringLiteral("Silakan pilih meja untuk Makan di Tempat."));
        QCOMPARE(f->server->requestsTo("POST", "/api/orders").size(), 0);
        // The cash dialog cancelled: nothing sent.
        state->orderType = QStringLiteral("take_away");
        state->payments = {row(kCash)};
        auto task = state->checkout();
        CashInputDialog* cash = nullptr;
        QTRY_VERIFY((cash = shown<CashInputDialog>(panel.get())));
        cash->cancelButton()->click();
        QTRY_VERIFY(task.isReady());
        QCOMPARE(f->server->requestsTo("POST", "/api/orders").size(), 0);
        QCOMPARE(cart().state().size(), 1);
    }

    // Split rows typed in whole rupiah against a taxed total with a fraction of one (13,337 + 11 %
    // PPN = 14,804.07): the rows the panel shows as equal settle it, the card row takes the hair so
    // the payments sent add up to the total; a rupiah short is still refused.
    void splitTypedInWholeRupiahMeetsATotalWithAFraction()
    {
        signIn(Branch({.id = kBranchId, .storeId = 1, .name = QStringLiteral("Dago"), .taxPpn = 11, .isPpnEnabled = true}));
        add(item(1, 13337));
        state->isSplitPayment = true;
        state->payments = {row(kCard, 4803), row(kCash, 10000)};
        QCoro::waitFor(state->checkout());
        QCOMPARE(messenger->currentText(),
                 QStringLiteral("Total pembayaran (Rp 14.803) harus sesuai dengan total tagihan (Rp 14.804)."));
        QVERIFY(posts("/api/orders").isEmpty());

        state->payments = {row(kCard, 4804), row(kCash, 10000)};
        QVERIFY(checkOutThroughTheSuccessDialog());
        const QJsonObject body = posts("/api/orders").value(0).jsonObject();
        const QJsonArray sent = body.value("payments").toArray();
        QCOMPARE(sent.size(), 2);
        QVERIFY(qAbs(sent.at(0).toObject().value("amount").toDouble() - 4804.07) < 1e-6);
        QCOMPARE(sent.at(1).toObject().value("amount").toDouble(), 10000.0);
        QCOMPARE(sent.at(1).toObject().value("cash_received").toDouble(), 10000.0);
        QCOMPARE(sent.at(1).toObject().value("change").toDouble(), 0.0);
        QCOMPARE(f->shell("SELECT round(o.total_amount, 2), round(sum(p.amount), 2) FROM orders o JOIN order_payments p"),
                 QStringLiteral("14804.07|14804.07"));
    }

    // The customer's balance alone covers the sale: an empty payment list is sent, also when the
    // panel still holds its cash row (left at 0), and the success dialog lists the deposit as
    // taken, not "Cash Rp 0".
    void balanceAloneProceedsWithNoPaymentRows_data()
    {
        QTest::addColumn<bool>("cashRow");
        QTest::newRow("no row") << false;
        QTest::newRow("the cash row left at 0") << true;
    }
    void balanceAloneProceedsWithNoPaymentRows()
    {
        QFETCH(bool, cashRow);
        add(item(1, 25000));
        setState(*f->container, selectedCustomerProvider,
                 std::optional<Customer>(Customer({.id = 1, .name = QStringLiteral("Budi"), .balance = 50000})));
        if (cashRow)
            state->payments = {row(kCash)};
        state->useBalance = true;
        state->balanceAmount = 25000;
        auto task = state->checkout();
        OrderSuccessDialog* success = nullptr;
        QTRY_VERIFY((success = shown<OrderSuccessDialog>(panel.get())));
        QVERIFY(!shown<CashInputDialog>(panel.get()));
        const QList<order::OrderPayment> listed = success->receiptRecord().payments();
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().paymentMethod()->type(), QStringLiteral("deposit"));
        QCOMPARE(listed.first().paymentMethod()->name(), QStringLiteral("Deposit"));
        QCOMPARE(listed.first().amount(), 25000.0);
        QVERIFY(label(success, "cashReceivedValue").isEmpty());
        success->doneButton()->click();
        QTRY_VERIFY(task.isReady());
        const QJsonObject body = posts("/api/orders").value(0).jsonObject();
        QVERIFY(body.value("payments").isArray());
        QCOMPARE(body.value("payments").toArray().size(), 0);
        QCOMPARE(body.value("use_balance").toBool(), true);
        QCOMPARE(body.value("customer_id").toInt(), 1);
        QVERIFY(!f->container->read(selectedCustomerProvider));
        QVERIFY(!state->useBalance);
    }

    // The methods load once: the enabled ones, and a cash row first.
    void paymentMethodsLoadWithACashRow()
    {
        QSignalSpy resets(state, &CartViewState::paymentRowsReset);
        QCoro::waitFor(state->loadPaymentMethods());
        QVERIFY(state->paymentMethods);
        QCOMPARE(state->payments.size(), 1);
        QCOMPARE(state->payments.first().paymentMethod()->type(), QStringLiteral("cash"));
        QCOMPARE(resets.count(), 1);
    }

    // The panel goes while the order is in flight: the answer comes and nothing is touched.
    void panelClosedDuringTheRequestIsLeftAlone()
    {
        add(item(1, 15000));
        state->payments = {row(kCard)};
        f->server->on("POST", "/api/orders", StandInAnswer::held(StandInAnswer{201, QJsonObject{{"transaction_id", "T-1"}}}));
        auto task = state->checkout();
        QTRY_COMPARE(f->server->heldCount(), 1);
        panel.reset();
        f->server->releaseHeld();
        QTRY_VERIFY(task.isReady());
        // The sale itself was made: the local copy is marked.
        QTRY_COMPARE(f->shell("SELECT status FROM orders"), QStringLiteral("paid"));
    }
};

QTEST_MAIN(TestCheckout)
#include "tst_checkout.moc"
