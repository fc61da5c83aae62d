// The invoice dialog's status checks (fake clock), the cashier's confirmation, cancel, the check
// limit, the in-app page, and StoreRepository::createInvoice against the stand-in.

#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <qcoro/qcorosignal.h>

#include "core/widgets/snack_bar.h"
#include "features/cart/presentation/cart_view_state.h"
#include "features/cart/providers/cart_provider.h"
#include "features/crm/providers/customer_providers.h"
#include "features/order/presentation/order_success_dialog.h"
#include "features/payment/presentation/xendit_payment_dialog.h"
#include "features/store/data/store_repository.h"
#include "support/checkout_rows.h"
#include "support/demo_back_office.h"
#include "support/demo_checkout.h"
#include "support/demo_client.h"
#include "support/sync_test_fixture.h"

class Gate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void opened();
};

namespace {

// A status source the test answers by hand.
struct ScriptedStatus {
    int calls = 0;
    std::optional<QString> next;
    bool holdNext = false;
    std::unique_ptr<Gate> gate = std::make_unique<Gate>();

    XenditPaymentDialog::StatusCheck check()
    {
        return [this]() -> QCoro::Task<std::optional<QString>> {
            ++calls;
            if (holdNext)
                co_await qCoro(gate.get(), &Gate::opened);
            const std::optional<QString> answer = next;
            co_return answer;
        };
    }
    void release() { Q_EMIT gate->opened(); }
};

template <class T>
T* visibleChild(QWidget* parent)
{
    for (T* candidate : parent->findChildren<T*>())
        if (candidate->isVisible())
            return candidate;
    return nullptr;
}

} // namespace

class TestGatewayInvoice : public QObject {
    Q_OBJECT

    std::shared_ptr<FakeClock> clock;
    std::unique_ptr<ScriptedStatus> status;
    int successes = 0;

    std::unique_ptr<XenditPaymentDialog> dialog(const QString& url = QStringLiteral("https://pay.example/inv-1"),
                                                ChatWebViewFactory factory = {})
    {
        auto d = std::make_unique<XenditPaymentDialog>(url, [this] { ++successes; }, status->check(), std::move(factory));
        d->show();
        return d;
    }

private Q_SLOTS:
    void init()
    {
        clock = std::make_shared<FakeClock>();
        setAppClock(clock);
        status = std::make_unique<ScriptedStatus>();
        successes = 0;
    }
    void cleanup()
    {
        status.reset();
        setAppClock(nullptr);
    }

    // A check every 3 s; only the exact word "paid" ends it, and then the dialog closes once.
    void pollsUntilTheOrderReadsPaid()
    {
        auto d = dialog();
        clock->advance(2999);
        QCOMPARE(status->calls, 0);
        clock->advance(1);
        QTRY_COMPARE(status->calls, 1);
        status->next = QStringLiteral("PAID");
        clock->advance(3000);
        QTRY_COMPARE(status->calls, 2);
        QVERIFY(d->isVisible());
        status->next = QStringLiteral("paid");
        clock->advance(3000);
        QTRY_COMPARE(successes, 1);
        QVERIFY(!d->isVisible());
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QVERIFY(!d->isPolling());
        clock->advance(30000);
        QCOMPARE(status->calls, 3);
    }

    // A slow check: the ticks in between do nothing; the next tick after it asks again.
    void slowChecksNeverOverlap()
    {
        auto d = dialog();
        status->holdNext = true;
        clock->advance(3000);
        QTRY_COMPARE(status->calls, 1);
        clock->advance(9000);
        QCOMPARE(status->calls, 1);
        status->holdNext = false;
        status->release();
        QTRY_VERIFY(!d->isCheckingStatus());
        clock->advance(3000);
        QTRY_COMPARE(status->calls, 2);
    }

    // "I have completed payment" checks first: unpaid keeps the dialog open with a notice; paid ends it.
    void confirmationIsCheckedBeforeTheSaleEnds()
    {
        auto d = dialog();
        status->next = QStringLiteral("pending");
        d->completedButton()->click();
        QTRY_VERIFY(!d->isCheckingStatus());
        QCOMPARE(status->calls, 1);
        QCOMPARE(successes, 0);
        QVERIFY(d->isVisible());
        QVERIFY(d->noticeText().startsWith(QStringLiteral("Pembayaran belum diterima")));
        status->next = QStringLiteral("paid");
        d->completedButton()->click();
        QTRY_COMPARE(successes, 1);
        QVERIFY(!d->isVisible());
    }

    // Cancel looks once more before the dialog closes: unpaid leaves the sale unpaid and stops the
    // checks; an invoice paid meanwhile ends the sale as paid (else the customer could pay twice).
    // A check already running when Cancel is pressed answers for it.
    void cancelChecksOnceMoreBeforeClosing_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("checkRunning");
        QTest::newRow("unpaid") << QStringLiteral("pending") << false;
        QTest::newRow("paid meanwhile") << QStringLiteral("paid") << false;
        QTest::newRow("unpaid, check running") << QStringLiteral("pending") << true;
        QTest::newRow("paid, check running") << QStringLiteral("paid") << true;
    }
    void cancelChecksOnceMoreBeforeClosing()
    {
        QFETCH(QString, answer);
        QFETCH(bool, checkRunning);
        auto d = dialog();
        QSignalSpy rejected(d.get(), &QDialog::rejected);
        QSignalSpy accepted(d.get(), &QDialog::accepted);
        status->next = answer;
        if (checkRunning) {
            status->holdNext = true;
            clock->advance(3000);
            QTRY_COMPARE(status->calls, 1);
        }
        d->cancelButton()->click();
        d->cancelButton()->click();  // a second press changes nothing
        if (checkRunning) {
            QCOMPARE(rejected.count(), 0);
            status->holdNext = false;
            status->release();
        }
        const bool paid = answer == QLatin1String("paid");
        QTRY_COMPARE(paid ? accepted.count() : rejected.count(), 1);
        QCOMPARE(paid ? rejected.count() : accepted.count(), 0);
        QCOMPARE(successes, paid ? 1 : 0);
        QVERIFY(!d->isPolling());
        const int calls = status->calls;
        QVERIFY(calls <= (checkRunning ? 2 : 1));
        clock->advance(30000);
        QCOMPARE(status->calls, calls);
    }

    // After five minutes the automatic checks stop and the dialog says so; a press still checks.
    void checksStopAfterFiveMinutes()
    {
        auto d = dialog();
        status->next = QStringLiteral("pending");
        for (int elapsed = 0; elapsed < XenditPaymentDialog::kPollLimitMs; elapsed += 3000) {
            clock->advance(3000);
            QTRY_VERIFY(!d->isCheckingStatus());
        }
        QVERIFY(!d->isPolling());
        const int made = status->calls;
        QCOMPARE(made, XenditPaymentDialog::kPollLimitMs / 3000 - 1);
        QVERIFY(d->noticeText().startsWith(QStringLiteral("Pemeriksaan status otomatis berhenti setelah 5 menit")));
        clock->advance(60000);
        QCOMPARE(status->calls, made);
        status->next = QStringLiteral("paid");
        d->completedButton()->click();
        QTRY_COMPARE(successes, 1);
    }

    // The in-app page loads only an https address, shows its progress, and closes with the dialog
    // when the order is paid; its close button returns to the dialog, whose checks went on.
    void inAppPageFollowsTheDialog()
    {
        QList<FakeChatWebView*> views;
        ChatWebViewFactory factory = [&views](QWidget* parent) {
            auto* v = new FakeChatWebView(parent);
            views.append(v);
            return v;
        };
        auto d = dialog(QStringLiteral("https://pay.example/inv-2"), factory);
        d->payOnDeviceButton()->click();
        QVERIFY(d->webViewScreen());
        QCOMPARE(views.size(), 1);
        QCOMPARE(views.first()->loads(), QList<QUrl>{QUrl(QStringLiteral("https://pay.example/inv-2"))});
        views.first()->playProgress(40);
        QCOMPARE(d->webViewScreen()->progress(), 0.4);
        d->webViewScreen()->findChild<QToolButton*>(QStringLiteral("closePageButton"))->click();
        QTRY_VERIFY(!d->webViewScreen());
        QVERIFY(d->isVisible());
        clock->advance(3000);
        QTRY_COMPARE(status->calls, 1);

        d->payOnDeviceButton()->click();
        QPointer<XenditWebViewScreen> page = d->webViewScreen();
        QVERIFY(page);
        status->next = QStringLiteral("paid");
        clock->advance(3000);
        QTRY_COMPARE(successes, 1);
        QTRY_VERIFY(!page || !page->isVisible());
        QVERIFY(!d->isVisible());
    }

    // An address that is not https is never opened, neither here nor in the browser.
    void insecureAddressIsNotOpened()
    {
        QList<FakeChatWebView*> views;
        ChatWebViewFactory factory = [&views](QWidget* parent) {
            auto* v = new FakeChatWebView(parent);
            views.append(v);
            return v;
        };
        auto d = dialog(QStringLiteral("http://pay.example/inv-3"), factory);
        QVERIFY(!d->payOnDeviceButton()->isEnabled());
        QVERIFY(!d->externalBrowserButton()->isEnabled());
        XenditWebViewScreen page(QStringLiteral("javascript:alert(1)"), factory);
        QCOMPARE(views.size(), 1);
        QVERIFY(views.first()->loads().isEmpty());
        QVERIFY(isSecurePaymentUrl(QUrl(QStringLiteral("https://checkout.xendit.co/web/1"))));
        QVERIFY(!isSecurePaymentUrl(QUrl(QStringLiteral("file:///etc/passwd"))));
    }

    // The customer's balance and a QRIS row at the till: the invoice asks only for what the
    // balance leaves; when the balance covers the sale there is nothing to collect and no invoice
    // (an invoice for Rp 0 cannot be paid, and asking for one set the paid order back to pending).
    void balanceLeavesTheInvoiceTheRest_data()
    {
        QTest::addColumn<bool>("split");
        QTest::addColumn<double>("balance");
        QTest::addColumn<double>("invoiced");  // 0: no invoice
        QTest::newRow("balance part, QRIS the rest") << false << 10000.0 << 15250.0;
        QTest::newRow("balance covers, QRIS row") << false << 25250.0 << 0.0;
        QTest::newRow("balance covers, split cash and QRIS") << true << 25250.0 << 0.0;
    }
    void balanceLeavesTheInvoiceTheRest()
    {
        QFETCH(bool, split);
        QFETCH(double, balance);
        QFETCH(double, invoiced);
        SyncFixture f;
        QVERIFY(f.start());
        DemoBackOffice* demo = f.server->enableDemoData();
        HttpClient client(HttpClient::jsonOptions(f.server->apiBaseUrl()));
        const HttpResult login = QCoro::waitFor(
            client.post("/auth/login", QJsonValue(QJsonObject{{"username", "kasir"}, {"password", "kasir123"}})));
        QVERIFY(login);
        f.signIn(QStringLiteral("cashier"), std::nullopt, login->data.toObject().value("token").toString());
        auto panel = std::make_unique<QWidget>();
        panel->resize(800, 600);
        panel->show();
        new ScaffoldMessenger(panel.get());
        auto* state = new CartViewState(*f.container, panel.get());
        state->orderType = QStringLiteral("take_away");
        const product::Product coffee({.id = 1, .storeId = 1, .name = QStringLiteral("Kopi"), .sku = QStringLiteral("K1"),
                                       .price = 25250, .productType = QStringLiteral("finished_good")});
        QVERIFY(QCoro::waitFor(f.container->read(cartProvider).addToCart(coffee, {.quantity = 1})));
        setState(*f.container, selectedCustomerProvider,
                 std::optional<Customer>(Customer({.id = 1, .name = QStringLiteral("Budi"), .balance = 50000})));
        // The demo's own methods, as the cart panel loads them: its seeded QRIS needs no setting up.
        QCoro::waitFor(state->loadPaymentMethods());
        QVERIFY(state->paymentMethods);
        std::optional<PaymentMethod> cash, qris;
        for (const PaymentMethod& m : *state->paymentMethods) {
            if (m.type() == QLatin1String("cash") && !cash)
                cash = m;
            if (m.type() == QLatin1String("digital") && !qris)
                qris = m;
        }
        QVERIFY(cash && qris);
        QCOMPARE(qris->name(), QStringLiteral("QRIS"));
        state->useBalance = true;
        state->balanceAmount = balance;
        state->isSplitPayment = split;
        state->payments = split ? QList<order::OrderPayment>{checkout_rows::row(*cash), checkout_rows::row(*qris)}
                                : QList<order::OrderPayment>{checkout_rows::row(*qris)};

        auto task = state->checkout();
        if (invoiced > 0) {
            XenditPaymentDialog* invoiceDialog = nullptr;
            QTRY_VERIFY((invoiceDialog = visibleChild<XenditPaymentDialog>(panel.get())));
            const QJsonObject invoice = demo_checkout::invoices(*demo).first().toObject();
            QCOMPARE(invoice.value("amount").toDouble(), invoiced);
            // Still waiting: the order is paid only once the invoice is.
            const QString transactionId = invoice.value("external_id").toString();
            QCOMPARE(demo_checkout::transaction(*demo, transactionId).value("status").toString(), QStringLiteral("pending"));
            // The customer pays, as the demo's README tells a user to.
            QCOMPARE(demoRequest(client, "POST", "/demo/invoices/latest/pay", {}).status, 200);
            const QJsonObject paid = demo_checkout::transaction(*demo, transactionId);
            QCOMPARE(paid.value("status").toString(), QStringLiteral("paid"));
            // The paid invoice is booked to the seeded QRIS method.
            QCOMPARE(paid.value("payments").toArray().last().toObject().value("payment_method_id").toInteger(), qris->id());
            f.clock->advance(XenditPaymentDialog::kPollIntervalMs);
        }
        OrderSuccessDialog* success = nullptr;
        QTRY_VERIFY((success = visibleChild<OrderSuccessDialog>(panel.get())));
        QVERIFY(!visibleChild<XenditPaymentDialog>(panel.get()));
        QCOMPARE(demo_checkout::invoices(*demo).size(), invoiced > 0 ? 1 : 0);
        const QJsonObject body = f.server->requestsTo("POST", "/api/orders").value(0).jsonObject();
        QCOMPARE(body.value("use_balance").toBool(), true);
        QCOMPARE(body.value("balance_amount").toDouble(), balance);
        success->doneButton()->click();
        QTRY_VERIFY(task.isReady());
        QVERIFY(f.container->read(cartProvider).state().isEmpty());
        // The next sale starts from the same method.
        QCOMPARE(state->payments.size(), 1);
        QCOMPARE(state->payments.first().paymentMethodId(), split ? cash->id() : qris->id());
        panel.reset();
        f.stop();
    }

    // The invoice request and its error texts.
    void createInvoiceSendsTheBodyAndReadsErrors_data()
    {
        QTest::addColumn<StandInAnswer>("answer");
        QTest::addColumn<QString>("error");
        QTest::newRow("ok") << StandInAnswer{200, QJsonObject{{"invoice_url", "https://pay.example/1"}}} << QString();
        QTest::newRow("error field") << StandInAnswer::error(400, "Akun belum aktif") << QStringLiteral("Akun belum aktif");
        QTest::newRow("object without error") << StandInAnswer{500, QJsonObject{{"x", 1}}}
                                              << QStringLiteral("Failed to create invoice");
        QTest::newRow("text body") << StandInAnswer::raw(502, "Bad gateway") << QStringLiteral("Bad gateway");
        QTest::newRow("empty body") << StandInAnswer{500} << QStringLiteral("Failed to create invoice");
        QTest::newRow("not an object") << StandInAnswer{200, QJsonArray{}}
                                       << QStringLiteral("Failed to create invoice: the answer is not a JSON object");
    }
    void createInvoiceSendsTheBodyAndReadsErrors()
    {
        QFETCH(StandInAnswer, answer);
        QFETCH(QString, error);
        SyncFixture f;
        QVERIFY(f.start());
        f.signIn();
        f.server->on("POST", "/api/store/payment/xendit/invoices", answer);
        auto repo = f.container->read(storeRepositoryProvider);
        const auto result = QCoro::waitFor(
            repo->createInvoice(QStringLiteral("POS Order #T-1"), QStringLiteral("T-1"), 5250, std::nullopt));
        if (error.isEmpty()) {
            QVERIFY(result);
            QCOMPARE(result->value("invoice_url").toString(), QStringLiteral("https://pay.example/1"));
            const RecordedRequest sent = f.server->requestsTo("POST", "/api/store/payment/xendit/invoices").first();
            QCOMPARE(sent.header("Authorization"), QStringLiteral("Bearer tok"));
            QCOMPARE(sent.jsonObject().keys(),
                     (QStringList{"amount", "description", "external_id", "payer_email"}));
            QVERIFY(sent.jsonObject().value("payer_email").isNull());
            QCOMPARE(sent.jsonObject().value("amount").toDouble(), 5250.0);
        } else {
            QVERIFY(!result);
            QCOMPARE(result.error(), error);
        }
        f.signOut();
        const auto noToken = QCoro::waitFor(repo->createInvoice(QStringLiteral("d"), std::nullopt, 1));
        QCOMPARE(noToken.error(), QStringLiteral("No token found"));
        f.stop();
    }
};

QTEST_MAIN(TestGatewayInvoice)
#include "tst_gateway_invoice.moc"
