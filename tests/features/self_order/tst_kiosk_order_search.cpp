// The cashier's side of kiosk orders against a scripted back office: the pending-order query and
// its window, the order cards, paying at once with cash (the payment body and the success
// dialog), and loading an order into the cart at the order's own prices.

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include "core/utils/currency_formatter.h"
#include "features/cart/providers/cart_provider.h"
#include "features/order/presentation/kiosk_payment_dialog.h"
#include "features/order/presentation/order_success_dialog.h"
#include "features/self_order/presentation/kiosk_order_search.h"
#include "kiosk_fixture.h"
#include "support/demo_back_office.h"
#include "support/demo_checkout.h"
#include "support/till_sizes.h"

namespace {

// Only id, name and price vary between tests; the store and product type stay fixed. The id is
// what ties an order line to a catalogue row, as in loadedOrderKeepsItsPrices, where product 1
// exists on both sides.
QJsonObject productJson(int id, const QString& name, double price)
{
    return QJsonObject{{"id", id}, {"store_id", 1}, {"name", name}, {"price", price}, {"product_type", "finished_good"}};
}

// The line's price is separate from the product's, so a test can sell at 22000 what the product
// lists at 20000. product_id is read from the product object, so the two cannot disagree. Note and
// unit default to JSON null, which leaves their keys present but empty.
QJsonObject line(int id, const QJsonObject& product, double quantity, double price, const QJsonValue& note = QJsonValue::Null,
                 const QJsonValue& unit = QJsonValue::Null)
{
    return QJsonObject{{"id", id},           {"product_id", product.value("id")}, {"product", product},
                       {"quantity", quantity}, {"price", price},                    {"note", note},
                       {"product_unit_id", unit}};
}

// The creation time is fixed and has no zone; orderCardsAndChoosing expects its 09:41 unchanged on
// the card. Without a table name the "table" key is absent, not null, as in the second sub-order
// of kioskOrder().
QJsonObject subOrder(int id, int branch, QJsonArray items, std::optional<QString> table = std::nullopt)
{
    QJsonObject o{{"id", id}, {"branch_id", branch}, {"created_at", "2026-01-01T09:41:00"}, {"items", items}};
    if (table)
        o.insert("table", QJsonObject{{"id", 4}, {"branch_id", branch}, {"name", *table}});
    return o;
}

// A dine-in kiosk order of two food-court tenants: three lines, Rp 45.000.
QJsonObject kioskOrder()
{
    // The total further down is written by hand, not summed: 1 x 20000 + 2 x 5000 + 3 x 5000 =
    // 45000. Change a line here and total_amount has to follow, as do the amounts and line counts
    // the tests expect.
    const QJsonObject nasi = productJson(1, "Nasi Goreng", 20000);
    const QJsonObject teh = productJson(2, "Es Teh", 5000);
    // The first eight characters of the id, in capitals, become the card's badge #AB12CD34, while
    // the pay request carries the whole id in its path.
    return QJsonObject{{"transaction_id", "ab12cd34-kiosk"},
                       {"created_at", "2026-01-01T09:41:00"},
                       {"status", "pending"},
                       {"order_type", "dine_in"},
                       {"total_amount", 45000},
                       {"sub_orders", QJsonArray{subOrder(50, 5, QJsonArray{line(1, nasi, 1, 20000), line(2, teh, 2, 5000)}, "Meja 4"),
                                                 subOrder(51, 6, QJsonArray{line(3, teh, 3, 5000)})}}};
}

} // namespace

// Drives the real search, payment and success dialogs through their widgets, while a local server
// supplies the answers and records the requests. Most checks therefore compare two sides: what the
// cashier sees and what was sent. The fixture is rebuilt for each test function and data row, so
// request counts start from zero.
class TestKioskOrderSearch : public QObject {
    Q_OBJECT

    std::unique_ptr<KioskFixture> f;

    // Starts the search coroutine and hands its task to the caller, who waits on it at the end of
    // the test for the dialog's answer. Returns null if the dialog does not show, or does not
    // finish its first load, within five seconds each, so callers check the pointer before using
    // it.
    KioskOrderSearchDialog* openSearch(QCoro::Task<std::optional<TransactionModel>>* task)
    {
        // A window the test has already opened is kept. longCardFitsTheTill depends on this for
        // its own size, and failures for opening before anyone has signed in.
        if (!f->window)
            f->open();
        const KioskOrderSearch search = f->c().read(kioskOrderSearchProvider);
        *task = search(f->window.get());
        KioskOrderSearchDialog* dialog = nullptr;
        // The predicate assigns as well as tests, so the pointer is set by the time the wait
        // succeeds.
        if (!QTest::qWaitFor([&] { return (dialog = f->visible<KioskOrderSearchDialog>()) != nullptr; }, 5000))
            return nullptr;
        // Cards and error text belong to a finished load; reading them while the first request is
        // still running would make the tests depend on timing. A load that ends in an error also
        // counts as finished.
        if (!QTest::qWaitFor([&] { return !dialog->isLoading(); }, 5000))
            return nullptr;
        return dialog;
    }

    // All listing requests recorded so far in the running test, oldest first. The list only grows,
    // so tests look at last() for the newest query and compare sizes to see that another one was
    // made.
    QList<RecordedRequest> listings() { return f->server().requestsTo("GET", "/api/orders"); }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<KioskFixture>();
        QVERIFY(f->start());
        // The default answer is one pending order. A test that needs other orders registers the
        // same route again before it opens the dialog.
        f->server().on("GET", "/api/orders", StandInAnswer{200, QJsonArray{kioskOrder()}});
    }

    void cleanup()
    {
        // Qt Test calls cleanup even when a check has failed and returned early, so the server is
        // stopped before the fixture goes away in that case too.
        f->stop();
        f.reset();
    }

    // Only the food court expects the short window of 2 hours. The last row has neither a system
    // type nor a store and still expects 24, so the long window is also the fallback.
    void queryWindow_data()
    {
        QTest::addColumn<QString>("systemType");
        QTest::addColumn<bool>("withStore");
        QTest::addColumn<int>("hours");
        QTest::newRow("retail") << QStringLiteral("retail") << true << 24;
        QTest::newRow("food court") << QStringLiteral("food_court") << true << 2;
        QTest::newRow("laundry") << QStringLiteral("laundry") << true << 24;
        QTest::newRow("no store") << QString() << false << 24;
    }
    // Pending orders from that many hours ago, local time without a zone; the search text only
    // when given; the clear button brings the unfiltered list back.
    void queryWindow()
    {
        QFETCH(QString, systemType);
        QFETCH(bool, withStore);
        QFETCH(int, hours);
        // Signing in has to come before the dialog opens: the first query is sent at once, and
        // without a token it is not sent at all (see failures).
        f->signIn(kioskUser(systemType, false, withStore));
        QCoro::Task<std::optional<TransactionModel>> task;
        KioskOrderSearchDialog* dialog = openSearch(&task);
        QVERIFY(dialog);
        const RecordedRequest first = listings().first();
        QCOMPARE(first.queryValue("status"), QStringLiteral("pending"));
        // The till's own branch: another branch's kiosk orders are not its to take.
        QCOMPARE(first.queryValue("branch_id"), QStringLiteral("2"));
        // With no search text the parameter must be missing altogether, not present and empty.
        QVERIFY(!first.query.hasQueryItem("search"));
        const QString start = first.queryValue("start_date");
        // A text without a zone is read by QDateTime::fromString as local time, which the
        // comparison below relies on.
        QVERIFY2(!start.endsWith('Z') && !start.contains('+'), qPrintable(start));
        // The match is exact to the millisecond, so it is made against the fixture's clock and not
        // the system's. For the food court this is now minus 7200 seconds.
        QCOMPARE(QDateTime::fromString(start, Qt::ISODateWithMs), f->cat.clock->now().addSecs(-3600 * hours));

        QVERIFY(!dialog->clearButton()->isVisible());
        dialog->searchField()->setText(QStringLiteral("ab12"));
        // Return submits the search. Exactly two listings are expected afterwards, the one from
        // opening and this one, so filling in the text must not send a request of its own.
        QTest::keyClick(dialog->searchField(), Qt::Key_Return);
        QTRY_COMPARE(listings().size(), 2);
        QCOMPARE(listings().last().queryValue("search"), QStringLiteral("ab12"));
        // Polled, not checked at once, because the button may only show after the filtered answer
        // has been handled.
        QTRY_VERIFY(dialog->clearButton()->isVisible());
        dialog->clearButton()->click();
        QTRY_COMPARE(listings().size(), 3);
        QVERIFY(!listings().last().query.hasQueryItem("search"));
        QCOMPARE(dialog->searchField()->text(), QString());
        dialog->closeButton()->click();
        // Closing without a choice completes the task with an empty optional. The task can only be
        // moved, hence std::move, and it must not be used afterwards.
        QVERIFY(!QCoro::waitFor(std::move(task)));
    }

    // A card: the short number, the type and the first sub-order's table, lines over all
    // sub-orders and the time as given, the total; tapping it (or "Cart") answers the order.
    void orderCardsAndChoosing()
    {
        f->signIn();
        QCoro::Task<std::optional<TransactionModel>> task;
        KioskOrderSearchDialog* dialog = openSearch(&task);
        QVERIFY(dialog);
        QCOMPARE(dialog->subtitle()->text(), QStringLiteral("1 orders"));
        QCOMPARE(dialog->cards().size(), 1);
        QWidget* card = dialog->cards().first();
        QCOMPARE(card->findChild<QLabel*>("kioskOrderBadge")->text(), QStringLiteral("#AB12CD34"));
        QCOMPARE(card->findChild<QLabel*>("kioskOrderType")->text(), QStringLiteral("Makan di Tempat"));
        QCOMPARE(card->findChild<QLabel*>("kioskOrderTable")->text(), QStringLiteral("Meja 4"));
        // The count is of lines, not pieces: the quantities 1, 2 and 3 would add up to 6, but the
        // card says 3.
        QCOMPARE(card->findChild<QLabel*>("kioskOrderSummary")->text(), QStringLiteral("3 items • 09:41"));
        QCOMPARE(card->findChild<QLabel*>("kioskOrderTotal")->text(), QStringLiteral("Rp 45.000"));
        KioskFixture::screenshot(dialog, QStringLiteral("kiosk_order_search"));
        // The button closes the dialog and completes the task in one go, so the wait that follows
        // gets the order without any further click.
        card->findChild<QPushButton*>("kioskOrderCartButton")->click();
        const std::optional<TransactionModel> chosen = QCoro::waitFor(std::move(task));
        QVERIFY(chosen);
        QCOMPARE(chosen->transactionId(), QStringLiteral("ab12cd34-kiosk"));
    }

    void longCardFitsTheTill_data()
    {
        addTillSizeRows();
        QTest::newRow("768x1024") << QSize(768, 1024);
    }
    // A long table name and a large amount that is not round: the card keeps its total and both
    // buttons in view (no sideways scrolling), the name cut with "…" and whole in its tooltip.
    void longCardFitsTheTill()
    {
        QFETCH(QSize, size);
        const QString tableName = QStringLiteral("Meja Teras Belakang Dekat Kolam Ikan Nomor 112");
        QJsonObject order = kioskOrder();
        order.insert("total_amount", 123456789.5);
        // QJson arrays and objects are values, so editing the first sub-order changes only a copy.
        // It is put back into the array, and the array back into the order, or the long name would
        // never reach the server's answer.
        QJsonArray subs = order.value("sub_orders").toArray();
        QJsonObject first = subs.at(0).toObject();
        first.insert("table", QJsonObject{{"id", 4}, {"branch_id", 5}, {"name", tableName}});
        subs.replace(0, first);
        order.insert("sub_orders", subs);
        // The second, ordinary order is there for contrast: its short table name must stay uncut
        // in the same list where the long one is shortened.
        f->server().on("GET", "/api/orders", StandInAnswer{200, QJsonArray{order, kioskOrder()}});
        f->signIn();
        // The window has to be opened at the row's size before openSearch, which would otherwise
        // open it without one.
        f->open(size);
        QCoro::Task<std::optional<TransactionModel>> task;
        KioskOrderSearchDialog* dialog = openSearch(&task);
        QVERIFY(dialog);
        QCOMPARE(dialog->cards().size(), 2);
        // Lets pending layout and resize events run, so the geometry measured below is the final
        // one.
        QCoreApplication::processEvents();
        QWidget* card = dialog->cards().first();
        auto* scroll = dialog->findChild<QScrollArea*>();
        QVERIFY(scroll);
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        QWidget* viewport = scroll->viewport();
        for (const char* name : {"kioskOrderTotal", "kioskOrderCartButton", "kioskOrderPayButton", "kioskOrderBadge"}) {
            QWidget* w = card->findChild<QWidget*>(name);
            QVERIFY2(w, name);
            // The widget's rectangle is translated into viewport coordinates, so contains() fails
            // as soon as any edge sticks out, not just when the widget is wholly out of sight.
            const QRect r(w->mapTo(viewport, QPoint(0, 0)), w->size());
            QVERIFY2(viewport->rect().contains(r), name);
            // Being in view is not enough: a widget narrower than its size hint would have its
            // text squeezed or clipped.
            QVERIFY2(w->width() >= w->sizeHint().width(), name);
        }
        // 123456789.5 is shown without decimals, with the half rounded up to 123.456.790.
        QCOMPARE(card->findChild<QLabel*>("kioskOrderTotal")->text(), QStringLiteral("Rp 123.456.790"));
        QVERIFY(cutButWhole(card->findChild<QLabel*>("kioskOrderTable"), tableName));
        QCOMPARE(dialog->cards().at(1)->findChild<QLabel*>("kioskOrderTable")->text(), QStringLiteral("Meja 4"));
        QVERIFY(dialog->width() <= size.width() && dialog->height() <= size.height());
        KioskFixture::screenshot(dialog, QStringLiteral("kiosk_order_search_long_%1x%2").arg(size.width()).arg(size.height()));
        dialog->reject();
        QVERIFY(!QCoro::waitFor(std::move(task)));
    }

    // No token: the error view with "Not authenticated"; a failing server: its error; Retry asks again.
    void failures()
    {
        // Opened without signing in, so there is no token when the dialog loads.
        f->open();
        QCoro::Task<std::optional<TransactionModel>> task;
        KioskOrderSearchDialog* dialog = openSearch(&task);
        QVERIFY(dialog);
        QCOMPARE(*dialog->error(), QStringLiteral("Not authenticated"));
        // The missing token is noticed before anything is sent; the error does not come from the
        // server.
        QVERIFY(listings().isEmpty());
        // Signing in while the dialog stays open shows that Retry looks up the token anew instead
        // of keeping what it found when it opened.
        f->signIn();
        f->server().on("GET", "/api/orders", StandInAnswer::error(500, QStringLiteral("Database down")));
        dialog->retryButton()->click();
        // The text is compared as well as the presence, because the earlier "Not authenticated"
        // would satisfy a mere check for an error. The presence is tested first so that an error
        // cleared during the reload is not dereferenced.
        QTRY_VERIFY(dialog->error() && *dialog->error() == QLatin1String("Database down"));
        dialog->reject();
        QVERIFY(!QCoro::waitFor(std::move(task)));
    }

    // "Pay" with cash: too little is refused without a request; "50.000" on 45,000 records change
    // 5,000; the success dialog shows the order's own lines; when it is done the list is asked
    // again without the search text.
    void payWithCash()
    {
        f->signIn();
        f->server().on("GET", "/api/payment-methods",
                       StandInAnswer{200, QJsonArray{QJsonObject{{"id", 1}, {"store_id", 1}, {"name", "Tunai"}, {"type", "cash"}, {"is_enabled", true}},
                                                     QJsonObject{{"id", 2}, {"store_id", 1}, {"name", "Debit"}, {"type", "card"}, {"is_enabled", true}},
                                                     QJsonObject{{"id", 3}, {"store_id", 1}, {"name", "Mati"}, {"type", "card"}, {"is_enabled", false}}}});
        f->server().on("POST", "/api/orders/{id}/pay", StandInAnswer{200, QJsonObject{{"message", "Payment successful"}}});
        QCoro::Task<std::optional<TransactionModel>> task;
        KioskOrderSearchDialog* dialog = openSearch(&task);
        QVERIFY(dialog);
        // Typed but not submitted. The end of the test uses it to show that the reload after
        // paying ignores the field's text and yet leaves it standing.
        dialog->searchField()->setText(QStringLiteral("ab12"));
        dialog->cards().first()->findChild<QPushButton*>("kioskOrderPayButton")->click();
        order::KioskPaymentDialog* pay = nullptr;
        QTRY_VERIFY((pay = f->visible<order::KioskPaymentDialog>()));
        // Three methods are served but only two chips appear, as the disabled one is left out.
        QTRY_COMPARE(pay->methodChips().size(), 2);
        // Until a method is chosen the payment cannot be confirmed, and the cash row stays hidden
        // until the chosen method is cash. Chip 0 is "Tunai", the first method served.
        QVERIFY(!pay->confirmButton()->isEnabled());
        QVERIFY(!pay->cashRow()->isVisible());
        pay->methodChips().at(0)->click();
        QVERIFY(pay->cashRow()->isVisible());
        QVERIFY(pay->confirmButton()->isEnabled());

        pay->cashField()->setText(QStringLiteral("40.000"));
        // The spy is set up before the click so that a signal emitted during the click itself is
        // not missed. For the same reason the size is looked at before wait(), which returns true
        // only for a signal that arrives after it is called.
        QSignalSpy processed(pay, &order::KioskPaymentDialog::processed);
        pay->confirmButton()->click();
        QVERIFY(processed.size() == 1 || processed.wait(30000));
        QCOMPARE(f->snackText(), QStringLiteral("Insufficient Cash"));
        QVERIFY(f->server().requestsTo("POST", "/api/orders/{id}/pay").isEmpty());

        pay->cashField()->setText(QStringLiteral("50.000"));
        // Taken before confirming, so the reload after the sale shows up as exactly one more
        // request, whatever the count was before.
        const int listed = listings().size();
        pay->confirmButton()->click();
        OrderSuccessDialog* success = nullptr;
        QTRY_VERIFY((success = f->visible<OrderSuccessDialog>()));
        const QList<RecordedRequest> paid = f->server().requestsTo("POST", "/api/orders/{id}/pay");
        QCOMPARE(paid.size(), 1);
        QCOMPARE(paid.first().path, QStringLiteral("/api/orders/ab12cd34-kiosk/pay"));
        // The whole object is compared, so an extra or missing key fails too. The dot groups
        // thousands: "50.000" is 50000, and 50000 - 45000 gives the change of 5000. The customer
        // is sent as an explicit null.
        QCOMPARE(paid.first().jsonObject(),
                 (QJsonObject{{"payment_method_id", 1}, {"amount", 45000.0}, {"cash_received", 50000.0}, {"change", 5000.0},
                              {"use_balance", false}, {"balance_amount", 0.0}, {"customer_id", QJsonValue::Null}}));
        const OrderModel receipt = success->receiptRecord();
        // The receipt joins the lines of both sub-orders, two from the first and one from the
        // second. Index 1 is the tea of the first: 2 at 5000.
        QCOMPARE(receipt.items().size(), 3);
        QCOMPARE(receipt.items().at(1).price(), 5000.0);
        QCOMPARE(receipt.items().at(1).quantity(), 2.0);
        KioskFixture::screenshot(success, QStringLiteral("kiosk_order_paid"));
        // Finishing the success dialog also ends the payment dialog beneath it, and the search
        // dialog then reloads.
        success->doneButton()->click();
        QTRY_VERIFY(!f->visible<order::KioskPaymentDialog>());
        QTRY_COMPARE(listings().size(), listed + 1);
        QVERIFY(!listings().last().query.hasQueryItem("search"));
        QCOMPARE(dialog->searchField()->text(), QStringLiteral("ab12"));
        dialog->reject();
        QVERIFY(!QCoro::waitFor(std::move(task)));
    }

    // Cash at the till is taken in whole hundreds, as at the cashier's own sales: the cash is judged
    // against the rounded total and the change given from it, while the payment sent is the
    // order's own total, which the back office holds as paid (a rounded-down amount left it owed).
    void payCashOnAFractionalTotal_data()
    {
        // The cash total is rounded down to the hundred, not to the nearest: 10099 becomes 10000,
        // where the nearest hundred would be 10100. The label rounds to whole rupiah only, so
        // 15249.6 shows as 15.250 while 15200 is enough to pay it. In the refused row 15199 is one
        // rupiah below that limit.
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("cash");
        QTest::addColumn<double>("due");
        QTest::addColumn<double>("change");  // < 0: refused
        QTest::newRow("fraction, exact") << 15249.6 << QStringLiteral("Rp 15.250") << QStringLiteral("15.200") << 15200.0 << 0.0;
        QTest::newRow("fraction, more") << 15249.6 << QStringLiteral("Rp 15.250") << QStringLiteral("20.000") << 15200.0 << 4800.0;
        QTest::newRow("fraction, one short") << 15249.4 << QStringLiteral("Rp 15.249") << QStringLiteral("15.199") << 15200.0 << -1.0;
        QTest::newRow("odd rupiah") << 10099.0 << QStringLiteral("Rp 10.099") << QStringLiteral("10.000") << 10000.0 << 0.0;
        QTest::newRow("whole hundreds") << 45000.0 << QStringLiteral("Rp 45.000") << QStringLiteral("50.000") << 45000.0 << 5000.0;
    }
    void payCashOnAFractionalTotal()
    {
        QFETCH(double, total);
        QFETCH(QString, shown);
        QFETCH(QString, cash);
        QFETCH(double, due);
        QFETCH(double, change);
        QJsonObject order = kioskOrder();
        order.insert("total_amount", total);
        f->server().on("GET", "/api/orders", StandInAnswer{200, QJsonArray{order}});
        f->server().on("GET", "/api/payment-methods",
                       StandInAnswer{200, QJsonArray{QJsonObject{{"id", 1}, {"store_id", 1}, {"name", "Tunai"}, {"type", "cash"}, {"is_enabled", true}}}});
        f->server().on("POST", "/api/orders/{id}/pay", StandInAnswer{200, QJsonObject{{"message", "Payment successful"}}});
        f->signIn();
        QCoro::Task<std::optional<TransactionModel>> task;
        KioskOrderSearchDialog* dialog = openSearch(&task);
        QVERIFY(dialog);
        QCOMPARE(dialog->cards().first()->findChild<QLabel*>("kioskOrderTotal")->text(), shown);
        dialog->cards().first()->findChild<QPushButton*>("kioskOrderPayButton")->click();
        order::KioskPaymentDialog* pay = nullptr;
        QTRY_VERIFY((pay = f->visible<order::KioskPaymentDialog>()));
        QTRY_COMPARE(pay->methodChips().size(), 1);
        // The payment dialog shows the order's own total, the same text as on the card, and not
        // the amount rounded for cash.
        QCOMPARE(pay->findChild<QLabel*>("kioskPayTotal")->text(), QStringLiteral("Total: ") + shown);
        pay->methodChips().first()->click();
        pay->cashField()->setText(cash);
        QSignalSpy processed(pay, &order::KioskPaymentDialog::processed);
        pay->confirmButton()->click();
        // The signal follows a refused attempt as well as an accepted one, so the test can wait
        // for it before it knows which branch applies.
        QVERIFY(processed.size() == 1 || processed.wait(30000));
        const QList<RecordedRequest> paid = f->server().requestsTo("POST", "/api/orders/{id}/pay");
        if (change < 0) {
            QCOMPARE(f->snackText(), QStringLiteral("Insufficient Cash"));
            QVERIFY(paid.isEmpty());
            // A refusal leaves the payment dialog open for another try, so the test closes it
            // itself; after a paid sale the Done button does that.
            pay->reject();
        } else {
            QCOMPARE(paid.size(), 1);
            const QJsonObject body = paid.first().jsonObject();
            QCOMPARE(body.value("amount").toDouble(), total);
            // If the text could not be parsed, -1 would be expected, which no cash_received sent
            // here can equal, so the check fails instead of passing on a default.
            QCOMPARE(body.value("cash_received").toDouble(), CurrencyFormatter::parseAmount(cash).value_or(-1));
            QCOMPARE(body.value("change").toDouble(), change);
            // What stays in the drawer is the rounded total: 20000 - 4800 = 15200, although the
            // amount sent in the same body is 15249.6.
            QCOMPARE(body.value("cash_received").toDouble() - body.value("change").toDouble(), due);
            OrderSuccessDialog* success = nullptr;
            QTRY_VERIFY((success = f->visible<OrderSuccessDialog>()));
            QCOMPARE(success->findChild<QLabel*>("changeValue")->text(), CurrencyFormatter::format(change));
            success->doneButton()->click();
        }
        QTRY_VERIFY(!f->visible<order::KioskPaymentDialog>());
        dialog->reject();
        QVERIFY(!QCoro::waitFor(std::move(task)));
    }

    // The back office takes the payment but its answer is lost (a 504 from the gateway in front):
    // the order's status there decides. Taken, the sale ends as paid, once; not taken, the error
    // stands and nothing is shown as paid.
    void aPaymentWhoseAnswerWasLost_data()
    {
        QTest::addColumn<bool>("taken");
        QTest::newRow("taken") << true;
        QTest::newRow("not taken") << false;
    }
    void aPaymentWhoseAnswerWasLost()
    {
        QFETCH(bool, taken);
        // Stands for the back office's record of the order. The pay handler writes it and the
        // listing handler reads it, so any listing after the payment reports the state the payment
        // left behind.
        bool paidThere = false;
        f->server().on("GET", "/api/orders", [&paidThere](const RecordedRequest&) {
            QJsonObject order = kioskOrder();
            order.insert("status", paidThere ? "paid" : "pending");
            return StandInAnswer{200, QJsonArray{order}};
        });
        f->server().on("GET", "/api/payment-methods",
                       StandInAnswer{200, QJsonArray{QJsonObject{{"id", 2}, {"store_id", 1}, {"name", "Debit"}, {"type", "card"}, {"is_enabled", true}}}});
        f->server().on("POST", "/api/orders/{id}/pay", [&paidThere, taken](const RecordedRequest&) {
            // The state changes before the error is returned: in the "taken" row the payment
            // counts although the till only ever sees a 504.
            paidThere = taken;
            return StandInAnswer::error(504, QStringLiteral("Gateway Timeout"));
        });
        f->signIn();
        QCoro::Task<std::optional<TransactionModel>> task;
        KioskOrderSearchDialog* dialog = openSearch(&task);
        QVERIFY(dialog);
        dialog->cards().first()->findChild<QPushButton*>("kioskOrderPayButton")->click();
        order::KioskPaymentDialog* pay = nullptr;
        QTRY_VERIFY((pay = f->visible<order::KioskPaymentDialog>()));
        QTRY_COMPARE(pay->methodChips().size(), 1);
        pay->methodChips().first()->click();
        QSignalSpy processed(pay, &order::KioskPaymentDialog::processed);
        pay->confirmButton()->click();
        if (taken) {
            OrderSuccessDialog* success = nullptr;
            // Success is reached although the only answer to the payment was an error, so it has
            // to come from the order's status in the listing.
            QTRY_VERIFY((success = f->visible<OrderSuccessDialog>()));
            success->doneButton()->click();
            QTRY_VERIFY(!f->visible<order::KioskPaymentDialog>());
        } else {
            QVERIFY(processed.size() == 1 || processed.wait(30000));
            QCOMPARE(f->snackText(), QStringLiteral("Gateway Timeout"));
            QVERIFY(!f->visible<OrderSuccessDialog>());
            pay->reject();
        }
        // One payment request in either row: the doubt is settled by asking for the status, never
        // by sending the payment again.
        QCOMPARE(f->server().requestsTo("POST", "/api/orders/{id}/pay").size(), 1);
        dialog->reject();
        QVERIFY(!QCoro::waitFor(std::move(task)));
    }

    // The back office records the payment but answers that the order is still pending (it holds
    // more than was paid): the cashier is told what it holds, no success dialog, and the dialog
    // closes so the payment is not confirmed a second time.
    void aPaymentLeftUnpaidThereIsTold()
    {
        QJsonObject order = kioskOrder();
        order.insert("total_amount", 45000);
        f->server().on("GET", "/api/orders", StandInAnswer{200, QJsonArray{order}});
        f->server().on("GET", "/api/payment-methods",
                       StandInAnswer{200, QJsonArray{QJsonObject{{"id", 2}, {"store_id", 1}, {"name", "Debit"}, {"type", "card"}, {"is_enabled", true}}}});
        // Status 200 and a cheerful message, but the status field says pending. It is the field
        // that has to decide.
        f->server().on("POST", "/api/orders/{id}/pay",
                       StandInAnswer{200, QJsonObject{{"message", "Payment successful"}, {"status", "pending"}}});
        f->signIn();
        QCoro::Task<std::optional<TransactionModel>> task;
        KioskOrderSearchDialog* dialog = openSearch(&task);
        QVERIFY(dialog);
        dialog->cards().first()->findChild<QPushButton*>("kioskOrderPayButton")->click();
        order::KioskPaymentDialog* pay = nullptr;
        QTRY_VERIFY((pay = f->visible<order::KioskPaymentDialog>()));
        QTRY_COMPARE(pay->methodChips().size(), 1);
        pay->methodChips().first()->click();
        pay->confirmButton()->click();
        // Nothing is clicked after the confirmation; the payment dialog has to close by itself.
        QTRY_VERIFY(!f->visible<order::KioskPaymentDialog>());
        QVERIFY(!f->visible<OrderSuccessDialog>());
        QCOMPARE(f->server().requestsTo("POST", "/api/orders/{id}/pay").size(), 1);
        const QString told = f->snackText();
        // The message must name the status in quotes and the amount. The word "success" is ruled
        // out in any case, so the server's own "Payment successful" must not be passed on to the
        // cashier.
        QVERIFY2(told.contains(QStringLiteral("\"pending\"")) && told.contains(QStringLiteral("Rp 45.000"))
                     && !told.contains(QStringLiteral("success"), Qt::CaseInsensitive),
                 qPrintable(told));
        dialog->reject();
        QVERIFY(!QCoro::waitFor(std::move(task)));
    }

    // Into the cart at the order's own prices, units and notes, whatever the catalogue and its
    // wholesale tiers say now; equal lines merge; lines without a product are left out.
    void loadedOrderKeepsItsPrices()
    {
        // The catalogue's prices are chosen to differ from the order's: 20000 for the product,
        // 30000 for unit 7 and 15000 for the tier, against 22000 and 33000 in the order. A price
        // taken from the wrong side is thus seen at once. The tier starts at quantity 1, so it
        // would apply to the lines here if it were consulted.
        QVERIFY(f->cat.addProduct(1, QStringLiteral("Nasi Goreng"), QStringLiteral("NG"), 20000));
        QVERIFY(f->cat.exec("INSERT INTO product_units (id, product_id, unit_name, conversion_factor, price) VALUES (7, 1, 'Porsi Besar', 1.5, 30000)"));
        QVERIFY(f->cat.exec("INSERT INTO wholesale_prices (id, product_id, min_quantity, price) VALUES (1, 1, 1, 15000)"));
        const QJsonObject nasi = productJson(1, "Nasi Goreng", 20000);
        QJsonObject order = kioskOrder();
        order.insert("sub_orders",
                     QJsonArray{subOrder(50, 5, QJsonArray{line(1, nasi, 1, 22000, "pedas"), line(2, nasi, 2, 22000, "pedas"),
                                                           line(3, nasi, 1, 33000, QJsonValue::Null, 7),
                                                           QJsonObject{{"id", 4}, {"product_id", 9}, {"quantity", 1}, {"price", 1000}}})});
        const Result<TransactionModel> model = TransactionModel::fromJson(order);
        QVERIFY(model);
        const QList<CartItem> lines = QCoro::waitFor(kioskOrderCartLines(f->c(), *model));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0).quantity(), 3.0);
        QCOMPARE(lines.at(0).note(), std::optional<QString>(QStringLiteral("pedas")));
        QCOMPARE(lines.at(1).unitId(), std::optional<qint64>(7));

        CartNotifier& cart = f->c().read(cartProvider);
        // Putting the lines into the cart is the step where they could be priced again, so the
        // prices are checked on the cart's state and not just on the lines handed in.
        QVERIFY(QCoro::waitFor(cart.replaceLines(lines)));
        QCOMPARE(cart.state().size(), 2);
        QCOMPARE(cart.state().at(0).unitPrice(), 22000.0);
        QCOMPARE(cart.state().at(1).unitPrice(), 33000.0);
        // The cart adds up its own lines to 99000; the order's total_amount, still 45000 here,
        // plays no part.
        QCOMPARE(cart.totalAmount(), 3 * 22000.0 + 33000.0);
    }

    // Against the demo back office: its waiting kiosk order is listed, paid at once in cash, held
    // there as paid with one payment of its own total, and gone from the pending list that
    // follows. An odd total is taken rounded in cash, yet paid in full.
    void demoOrderPaidAtOnce_data()
    {
        // Both rows give the same change from 100000: 55098 is rounded down to 55000 for cash.
        // Only the amount recorded as paid differs.
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("change");
        QTest::newRow("whole hundreds") << 55000.0 << 45000.0;
        QTest::newRow("odd rupiah") << 55098.0 << 45000.0;
    }
    void demoOrderPaidAtOnce()
    {
        QFETCH(double, total);
        QFETCH(double, change);
        // From here the demo's own data answers, not the order scripted in init(): the list is
        // expected to hold just the demo's order.
        DemoBackOffice* demo = f->server().enableDemoData();
        HttpClient client(HttpClient::jsonOptions(f->server().apiBaseUrl()));
        const HttpResult login = QCoro::waitFor(
            client.post("/auth/login", QJsonValue(QJsonObject{{"username", "kasir"}, {"password", "kasir123"}})));
        QVERIFY(login);
        const QString token = login->data.toObject().value("token").toString();
        QVERIFY(QCoro::waitFor(client.post("/test/kiosk/sample-order")));
        // The sample order is fetched, given the row's total and stored again under the same
        // transaction id. The dialog later lists one order, so this replaces the sample and does
        // not add a second.
        QJsonObject sample = demo_checkout::transaction(*demo, QStringLiteral("KSK7F3A2B9C01"));
        sample.insert("total_amount", total);
        demo_checkout::addTransaction(*demo, sample);
        const auto kasir = User::fromJson(login->data.toObject().value("user").toObject());
        QVERIFY(kasir);
        f->signIn(*kasir);
        // Set after signIn and before the dialog opens, so the search and the payment go out with
        // the token the demo issued at login.
        setState(f->c(), authTokenProvider, std::optional<QString>(token));
        QCoro::Task<std::optional<TransactionModel>> task;
        KioskOrderSearchDialog* dialog = openSearch(&task);
        QVERIFY(dialog);
        QCOMPARE(dialog->orders().size(), 1);
        QCOMPARE(dialog->orders().first().transactionId(), QStringLiteral("KSK7F3A2B9C01"));
        dialog->cards().first()->findChild<QPushButton*>("kioskOrderPayButton")->click();
        order::KioskPaymentDialog* pay = nullptr;
        QTRY_VERIFY((pay = f->visible<order::KioskPaymentDialog>()));
        QTRY_VERIFY(!pay->methodChips().isEmpty());
        pay->methodChips().first()->click();
        pay->cashField()->setText(QStringLiteral("100.000"));
        pay->confirmButton()->click();
        OrderSuccessDialog* success = nullptr;
        QTRY_VERIFY((success = f->visible<OrderSuccessDialog>()));
        QCOMPARE(success->findChild<QLabel*>("changeValue")->text(), CurrencyFormatter::format(change));
        success->doneButton()->click();
        // Read straight from the demo's store and not through the dialog, so it shows what was
        // really recorded. No waiting is needed, as the success dialog only appears once the
        // payment has been answered.
        const QJsonObject held = demo_checkout::transaction(*demo, QStringLiteral("KSK7F3A2B9C01"));
        QCOMPARE(held.value("status").toString(), QStringLiteral("paid"));
        const QJsonArray payments = held.value("payments").toArray();
        // A single payment of the full total, 55098 in the odd row, although only 55000 was kept
        // in cash.
        QCOMPARE(payments.size(), 1);
        QCOMPARE(payments.first().toObject().value("amount").toDouble(), total);
        // The three conditions are polled together, because the payment dialog closing and the
        // list reloading finish at different moments.
        QTRY_VERIFY(!dialog->isLoading() && dialog->orders().isEmpty() && !f->visible<order::KioskPaymentDialog>());
        QCOMPARE(dialog->subtitle()->text(), QStringLiteral("Tidak ada pesanan aktif"));
        dialog->reject();
        QVERIFY(!QCoro::waitFor(std::move(task)));
    }
};

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestKioskOrderSearch)
#include "tst_kiosk_order_search.moc"
