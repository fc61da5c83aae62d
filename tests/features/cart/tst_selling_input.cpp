// Every tap and every scan counts on the selling screen: taps under a closing dialog, taps while
// the grid is read again, scans into the cash dialog and other windows, the focus after a cart
// change by keyboard, the payment cards by keyboard, and a long scripted burst of a cashier's day.
// The scanner is driven as it types: key events a few milliseconds apart (on the fake clock)
// closed by Return; the cashier's hand types 150 ms apart.

#include <QAbstractButton>
#include <QAccessible>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <map>

#include "selling_fixture.h"

#include "features/cart/presentation/cart_view.h"
#include "features/cart/presentation/cart_view_state.h"
#include "features/cart/presentation/cash_input_dialog.h"
#include "features/cart/presentation/selling/barcode_wedge.h"
#include "features/cart/presentation/selling/pos_product_grid.h"
#include "features/order/presentation/order_success_dialog.h"
#include "features/order/presentation/pending_orders_dialog.h"
#include "features/order/providers/pending_orders_provider.h"
#include "features/payment/presentation/payment_selection_widget.h"
#include "features/product/presentation/widgets/product_filters_widget.h"
#include "features/product/providers/product_filter_providers.h"

class TestSellingInput : public QObject {
    Q_OBJECT

    std::unique_ptr<SellingFixture> f;

    bool product(qint64 id, const QString& sku, double price = 1000)
    {
        return f->cat.addProduct(id, QStringLiteral("Produk %1").arg(id), sku, price);
    }
    CartView* view() const { return f->screen->cartView(); }

    // The till offers cash and a card; the first row is cash.
    void offerCashAndCard()
    {
        CartViewState* state = view()->state();
        const PaymentMethod cash(1, 1, QStringLiteral("Tunai"), QStringLiteral("cash"), true);
        const PaymentMethod card(2, 1, QStringLiteral("Debit"), QStringLiteral("card"), true);
        state->paymentMethods = QList<PaymentMethod>{cash, card};
        order::OrderPaymentOptions o;
        o.paymentMethod = cash;
        state->payments = {order::OrderPayment(cash.id(), 0, o)};
        state->notifyChanged();
        emit state->paymentRowsReset();
    }
    void answerOrders() const
    {
        f->cat.server->on("POST", "/api/orders",
                          StandInAnswer{201, QJsonObject{{"transaction_id", "TRX-1"}, {"status", "paid"}}});
    }
    // Product id -> quantity sold in the n-th order sent.
    std::map<qint64, double> orderLines(int n) const
    {
        std::map<qint64, double> out;
        const QJsonArray items =
            f->cat.server->requestsTo("POST", "/api/orders").value(n).jsonObject().value("items").toArray();
        for (const QJsonValue& item : items)
            out[item.toObject().value("product_id").toInteger()] += item.toObject().value("quantity").toDouble();
        return out;
    }
    std::map<qint64, double> cartLines() const
    {
        std::map<qint64, double> out;
        for (const CartItem& line : f->lines())
            out[line.product().id()] += line.quantity();
        return out;
    }
    // The screen open with one line of product 1 ("SKU1") scanned, cash and a card offered and
    // orders answered (other products are stored first).
    bool openWithOneLine(double price)
    {
        if (!product(1, QStringLiteral("SKU1"), price) || !f->open())
            return false;
        answerOrders();
        offerCashAndCard();
        f->scanAtSpeed(QStringLiteral("SKU1"));
        if (!QTest::qWaitFor([this] { return cartLines() == std::map<qint64, double>{{1, 1.0}}; }))
            return false;
        return QTest::qWaitFor([this] { return !f->cart().isBusy(); });
    }
    void settle() const
    {
        QTRY_VERIFY(!f->cart().isBusy());
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    CashInputDialog* openCashDialog()
    {
        QTest::keyClick(f->keyTarget(), Qt::Key_F12);
        CashInputDialog* dialog = nullptr;
        if (!QTest::qWaitFor([&] { return (dialog = f->window->findChild<CashInputDialog*>()) && dialog->isVisible(); }))
            return nullptr;
        return dialog;
    }
    static QString nameOf(QWidget* w)
    {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        return iface ? iface->text(QAccessible::Name) : QString();
    }
    static QString describe(const QList<QWidget*>& stops)
    {
        QStringList out;
        for (QWidget* w : stops)
            out << w->objectName() + QLatin1Char('/') + QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('[')
                       + nameOf(w) + QLatin1Char(']');
        return out.join(QStringLiteral(", "));
    }
    // Tab (or Shift+Tab) `count` times or until `until` has the focus, the stops passed in order.
    QList<QWidget*> walk(Qt::Key key, int count, QWidget* until = nullptr)
    {
        QList<QWidget*> stops;
        for (int i = 0; i < count && (!until || f->keyTarget() != until); ++i) {
            QTest::keyClick(f->keyTarget(), key == Qt::Key_Backtab ? Qt::Key_Tab : key,
                            key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            stops << f->keyTarget();
        }
        return stops;
    }
    QPoint tileCenter(int row) const
    {
        PosProductGridView* grid = f->screen->grid();
        return grid->visualRect(grid->model()->index(row, 0)).center();
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<SellingFixture>();
        QVERIFY(f->start());
        f->signIn();
    }
    void cleanup()
    {
        f->stop();
        f.reset();
    }

    // A triple click on "Konfirmasi": the dialog takes the first, the tile under it the others,
    // while the order is on its way. The sale goes out as the cashier saw it; the taps are
    // refused by name, and nothing is left waiting for the next customer.
    void tapsUnderAClosingCashDialogAddNothingWhileTheSaleIsPaid()
    {
        QVERIFY(product(1, "SKU1", 13300));
        QVERIFY(product(2, "SKU2", 5000));
        QVERIFY(f->open());
        f->cat.server->on("POST", "/api/orders",
                          StandInAnswer::held(StandInAnswer{201, QJsonObject{{"transaction_id", "TRX-1"}}}));
        offerCashAndCard();
        f->scanAtSpeed(QStringLiteral("SKU1"));
        QTRY_COMPARE(cartLines(), (std::map<qint64, double>{{1, 1.0}}));
        settle();
        CashInputDialog* cash = openCashDialog();
        QVERIFY(cash);
        f->typeByHand(QStringLiteral("20000"), false);
        QTest::mouseClick(cash->confirmButton(), Qt::LeftButton);
        QTRY_COMPARE(f->cat.server->heldCount(), 1);
        // The two further clicks reach the grid while the order is in flight.
        QWidget* viewport = f->screen->grid()->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, tileCenter(1));
        QTest::mouseClick(viewport, Qt::LeftButton, {}, tileCenter(1));
        QTRY_COMPARE(f->snackText(), QStringLiteral("Penjualan sedang dibayar: Produk 2 tidak ditambahkan."));
        QCOMPARE(f->snackKind(), SnackBarKind::Error);
        f->cat.server->releaseHeld();
        OrderSuccessDialog* success = nullptr;
        QTRY_VERIFY((success = f->window->findChild<OrderSuccessDialog*>()) && success->isVisible());
        QCOMPARE(orderLines(0), (std::map<qint64, double>{{1, 1.0}}));
        settle();
        QVERIFY(f->lines().isEmpty());
        success->doneButton()->click();
        QTRY_VERIFY(!QApplication::activeModalWidget());
        // Once paid, a tap sells again.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, tileCenter(1));
        QTRY_COMPARE(cartLines(), (std::map<qint64, double>{{2, 1.0}}));
    }

    // The grid is read again between press and release (a page loaded, a price saved elsewhere):
    // the tap still adds the product pressed, once. A double tap is two taps.
    void everyTapOnACardAddsItsProductOnce_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("model read again") << "reload";
        QTest::newRow("a product stored before it") << "insert";
        QTest::newRow("double tap") << "double";
    }
    void everyTapOnACardAddsItsProductOnce()
    {
        QFETCH(QString, change);
        QVERIFY(product(5, "SKU5"));
        QVERIFY(product(6, "SKU6"));
        QVERIFY(f->open());
        PosProductGridView* grid = f->screen->grid();
        QTRY_COMPARE(grid->model()->rowCount(), 2);
        QWidget* viewport = grid->viewport();
        const QPoint at = tileCenter(0);
        QCOMPARE(grid->indexAt(at).data(ProductListModel::IdRole).toLongLong(), 5);
        if (change == QLatin1String("double")) {
            QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
            QMouseEvent dbl(QEvent::MouseButtonDblClick, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                            Qt::NoModifier);
            QApplication::sendEvent(viewport, &dbl);
            QMouseEvent up(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                           Qt::NoModifier);
            QApplication::sendEvent(viewport, &up);
            QTRY_COMPARE(cartLines(), (std::map<qint64, double>{{5, 2.0}}));
            return;
        }
        QSignalSpy reset(f->screen->model(), &QAbstractItemModel::modelReset);
        QTest::mousePress(viewport, Qt::LeftButton, {}, at);
        if (change == QLatin1String("insert")) {
            QVERIFY(f->cat.addProduct(4, QStringLiteral("Produk 4"), QStringLiteral("SKU4"), 1000));
            QTRY_COMPARE(grid->model()->rowCount(), 3);
            QCOMPARE(grid->indexAt(at).data(ProductListModel::IdRole).toLongLong(), 4);
        } else {
            // Read again under another filter that keeps the same tiles.
            setState(f->c(), selectedCategoryIdProvider, std::optional<qint64>(1));
            QTRY_VERIFY(reset.size() > 0);
            QTRY_COMPARE(grid->model()->rowCount(), 2);
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
        QTRY_COMPARE(cartLines(), (std::map<qint64, double>{{5, 1.0}}));
        settle();
        QCOMPARE(cartLines(), (std::map<qint64, double>{{5, 1.0}}));
    }

    // F12, then a scan: the code is a scan, not cash. The dialog stays open with its field as it
    // was, the scan is refused by name, nothing is sent.
    void aScanIntoTheCashDialogIsNeverCash()
    {
        QVERIFY(product(24, "8990000000024", 2500));
        QVERIFY(openWithOneLine(13300));
        CashInputDialog* cash = openCashDialog();
        QVERIFY(cash);
        QTRY_COMPARE(f->keyTarget(), cash->cashField());
        f->scanAtSpeed(QStringLiteral("8990000000024"));
        QTRY_COMPARE(f->snackText(), QStringLiteral("Penjualan sedang dibayar: 8990000000024 tidak ditambahkan."));
        QVERIFY(cash->isVisible());
        QCOMPARE(cash->cashField()->text(), QString());
        QVERIFY(!cash->confirmButton()->isEnabled());
        // Typed by hand after some cash: the cash stays as typed.
        f->typeByHand(QStringLiteral("15"), false);
        f->scanAtSpeed(QStringLiteral("8990000000024"));
        QCOMPARE(cash->cashField()->text(), QStringLiteral("15"));
        QVERIFY(cash->isVisible());
        QCOMPARE(f->cat.server->requestsTo("POST", "/api/orders").size(), 0);
        QCOMPARE(cartLines(), (std::map<qint64, double>{{1, 1.0}}));
        cash->cancelButton()->click();
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }

    // No till takes more cash than the total plus five Rp 100.000 notes; the dialog says the bound.
    void theCashDialogRefusesAnAmountNoTillWouldTake_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        QTest::newRow("exact") << "13300" << true;
        QTest::newRow("five notes over") << "513300" << true;
        QTest::newRow("a rupiah more") << "513301" << false;
        QTest::newRow("a barcode typed by hand") << "8990000000024" << false;
    }
    void theCashDialogRefusesAnAmountNoTillWouldTake()
    {
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        QVERIFY(openWithOneLine(13300));
        CashInputDialog* cash = openCashDialog();
        QVERIFY(cash);
        f->typeByHand(typed);  // and Return
        if (taken) {
            QTRY_COMPARE(f->cat.server->requestsTo("POST", "/api/orders").size(), 1);
            const QJsonObject paid = f->cat.server->requestsTo("POST", "/api/orders")[0].jsonObject()
                                         .value("payments").toArray().first().toObject();
            QCOMPARE(paid.value("cash_received").toDouble(), typed.toDouble());
            return;
        }
        QVERIFY(cash->isVisible());
        QVERIFY(!cash->confirmButton()->isEnabled());
        QCOMPARE(cash->statusText(),
                 QStringLiteral("ⓘ Tunai diterima tidak boleh lebih dari Rp 513.300 (total ditambah 5 × Rp 100.000)."));
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(f->cat.server->requestsTo("POST", "/api/orders").size(), 0);
        cash->cancelButton()->click();
    }

    // Tab to a line's "+", Space: the quantity goes up and the keys stay on the selling screen, on
    // the same line's "+", so a scan, F12 and F3 still work. "−" down to nothing hands the focus
    // to the scanner, never to the payment picker (whose sheet a second Space would open).
    void aQuantityChangedByKeyboardKeepsTheScannerHeard()
    {
        QVERIFY(product(2, "SKU2"));
        QVERIFY(openWithOneLine(1000));
        QToolButton* plus = nullptr;
        QTRY_VERIFY((plus = view()->findChild<QToolButton*>(QStringLiteral("cartLinePlus"))) && plus->isVisible());
        plus->setFocus(Qt::TabFocusReason);
        QTest::keyClick(f->keyTarget(), Qt::Key_Space);
        QTRY_COMPARE(f->lines().value(0).quantity(), 2.0);
        settle();
        QWidget* focus = f->keyTarget();
        QCOMPARE(focus->objectName(), QStringLiteral("cartLinePlus"));
        QVERIFY(f->screen->isAncestorOf(focus));
        QTest::keyClick(f->keyTarget(), Qt::Key_Space);
        QTRY_COMPARE(f->lines().value(0).quantity(), 3.0);
        settle();
        f->scanAtSpeed(QStringLiteral("SKU2"));
        QTRY_COMPARE(cartLines(), (std::map<qint64, double>{{1, 3.0}, {2, 1.0}}));
        settle();
        QTest::keyClick(f->keyTarget(), Qt::Key_F3);
        QTRY_VERIFY(f->screen->filters()->searchController()->hasFocus());

        // Down to nothing on the second line: the focus goes to the scanner.
        QList<QToolButton*> minus = view()->findChildren<QToolButton*>(QStringLiteral("cartLineMinus"));
        QTRY_COMPARE((minus = view()->findChildren<QToolButton*>(QStringLiteral("cartLineMinus"))).size(), 2);
        minus[1]->setFocus(Qt::TabFocusReason);
        QTest::keyClick(f->keyTarget(), Qt::Key_Space);
        QTRY_COMPARE(f->lines().size(), 1);
        settle();
        QTRY_COMPARE(f->keyTarget(), static_cast<QWidget*>(f->screen));
        QTest::keyClick(f->keyTarget(), Qt::Key_Space);
        settle();
        QVERIFY(!f->window->findChild<PaymentSelectionSheet*>());
        QCOMPARE(cartLines(), (std::map<qint64, double>{{1, 3.0}}));
    }

    // A scan while a window is open: the success dialog of a paid sale stays and the scan starts
    // the next sale; the held-carts list stays, resumes nothing and the scan is refused by name;
    // in the customer search it is a scan, not a search.
    void aScanWhileAWindowIsOpenGoesToTheCartOrIsRefused()
    {
        QVERIFY(product(1, "SKU1", 13300));
        QVERIFY(product(2, "SKU2", 5000));
        QVERIFY(f->open());
        answerOrders();
        offerCashAndCard();

        // The customer search holds the focus.
        QLineEdit* customers = view()->customerSearchField();
        f->scanAtSpeed(QStringLiteral("SKU1"));
        QTRY_COMPARE(cartLines(), (std::map<qint64, double>{{1, 1.0}}));
        settle();
        QTRY_VERIFY(customers->isVisible());
        customers->setFocus(Qt::MouseFocusReason);
        f->typeByHand(QStringLiteral("Bu"), false);
        f->scanAtSpeed(QStringLiteral("SKU2"));
        QTRY_COMPARE(cartLines(), (std::map<qint64, double>{{1, 1.0}, {2, 1.0}}));
        settle();
        QCOMPARE(customers->text(), QStringLiteral("Bu"));
        QVERIFY(f->cat.server->requestsTo("GET", "/api/customers").isEmpty());

        // The held-carts list.
        f->c().read(pendingOrdersProvider)
            .add(PendingOrder({}, QStringLiteral("take_away"), std::nullopt, QDateTime::currentDateTime(),
                              QStringLiteral("Meja 4")));
        QToolButton* pending = view()->findChild<QToolButton*>(QStringLiteral("cartPendingButton"));
        QTRY_VERIFY(pending->isEnabled());
        pending->click();
        PendingOrdersDialog* held = nullptr;
        QTRY_VERIFY((held = f->window->findChild<PendingOrdersDialog*>()) && held->isVisible());
        f->scanAtSpeed(QStringLiteral("SKU2"));
        QTRY_COMPARE(f->snackText(), QStringLiteral("Tutup dulu jendela yang terbuka: SKU2 tidak ditambahkan."));
        settle();
        QVERIFY(held->isVisible());
        QCOMPARE(f->c().read(pendingOrdersProvider).state().size(), 1);
        QCOMPARE(cartLines(), (std::map<qint64, double>{{1, 1.0}, {2, 1.0}}));
        held->reject();
        QTRY_VERIFY(!QApplication::activeModalWidget());

        // The success dialog.
        CashInputDialog* cash = openCashDialog();
        QVERIFY(cash);
        f->typeByHand(QStringLiteral("20000"));
        OrderSuccessDialog* success = nullptr;
        QTRY_VERIFY((success = f->window->findChild<OrderSuccessDialog*>()) && success->isVisible());
        settle();
        QVERIFY(f->lines().isEmpty());
        f->scanAtSpeed(QStringLiteral("SKU2"));
        QTRY_COMPARE(cartLines(), (std::map<qint64, double>{{2, 1.0}}));
        QCOMPARE(f->snackText(), QStringLiteral("Menambahkan Produk 2 ke keranjang"));
        QVERIFY(success->isVisible());
        success->doneButton()->click();
        QTRY_VERIFY(!QApplication::activeModalWidget());
        settle();
        QCOMPARE(cartLines(), (std::map<qint64, double>{{2, 1.0}}));
        QCOMPARE(orderLines(0), (std::map<qint64, double>{{1, 1.0}, {2, 1.0}}));
    }

    // A narrow till shows the cart on a page of its own: a scan there goes to the cart too.
    void aScanOnTheCartPageOfANarrowTillGoesToTheCart()
    {
        QVERIFY(product(1, "SKU1"));
        QVERIFY(product(2, "SKU2"));
        QVERIFY(f->open(QSize(900, 720)));
        f->scanAtSpeed(QStringLiteral("SKU1"));
        QTRY_COMPARE(cartLines(), (std::map<qint64, double>{{1, 1.0}}));
        f->screen->cartButton()->click();
        QTRY_COMPARE(f->navigator->depth(), 2);
        QTRY_VERIFY(!f->screen->isVisible());
        f->scanAtSpeed(QStringLiteral("SKU2"));
        QTRY_COMPARE(cartLines(), (std::map<qint64, double>{{1, 1.0}, {2, 1.0}}));
        QCOMPARE(f->snackText(), QStringLiteral("Menambahkan Produk 2 ke keranjang"));
    }

    // The payment method is chosen by keys alone: the picker opens with Space, Tab and the arrow
    // keys reach every card, Space takes the one with the focus.
    void thePaymentCardsAreReachedByKeyboard()
    {
        QVERIFY(openWithOneLine(1000));
        PaymentSelectionWidget* picker = nullptr;
        QTRY_VERIFY((picker = view()->findChild<PaymentSelectionWidget*>()) && picker->isVisible());
        // From the scanner's focus, Tab walks the screen to the picker.
        f->screen->takeScanFocus();
        QStringList walked;
        for (int i = 0; i < 60 && f->keyTarget() != picker; ++i) {
            QTest::keyClick(f->keyTarget(), Qt::Key_Tab);
            walked << f->keyTarget()->objectName() + QLatin1Char('/') + QString::fromLatin1(f->keyTarget()->metaObject()->className());
        }
        QVERIFY2(f->keyTarget() == picker, qPrintable(walked.join(QLatin1Char(','))));
        QTest::keyClick(f->keyTarget(), Qt::Key_Space);
        PaymentSelectionSheet* sheet = nullptr;
        QTRY_VERIFY((sheet = f->window->findChild<PaymentSelectionSheet*>()) && sheet->isVisible());
        auto focusedCard = [this]() -> QAbstractButton* {
            auto* card = qobject_cast<QAbstractButton*>(f->keyTarget());
            return card && card->objectName() == QLatin1String("paymentMethodCard") ? card : nullptr;
        };
        QStringList visited;
        for (int i = 0; i < 12 && !focusedCard(); ++i) {
            QTest::keyClick(f->keyTarget(), Qt::Key_Tab);
            QCoreApplication::processEvents();
            visited << f->keyTarget()->objectName();
        }
        QVERIFY2(focusedCard(), qPrintable(visited.join(QLatin1Char(','))));
        QCOMPARE(focusedCard()->property("methodId").toLongLong(), 1);
        QTest::keyClick(f->keyTarget(), Qt::Key_Right);
        QVERIFY(focusedCard());
        QCOMPARE(focusedCard()->property("methodId").toLongLong(), 2);
        QTest::keyClick(f->keyTarget(), Qt::Key_Left);
        QCOMPARE(focusedCard()->property("methodId").toLongLong(), 1);
        QTest::keyClick(f->keyTarget(), Qt::Key_Right);
        QTest::keyClick(f->keyTarget(), Qt::Key_Space);
        QTRY_VERIFY(!f->window->findChild<PaymentSelectionSheet*>());
        QTRY_COMPARE(view()->state()->payments.value(0).paymentMethodId(), 2);
        QVERIFY(f->screen->isAncestorOf(f->keyTarget()));
    }

    // Selling by keys alone: Space on a tile adds it and the keys stay on the grid, so the next
    // Space adds again. Tab from the grid meets each line's controls before the pay button, and
    // every stop on the way has a name; Enter on a focused button presses it as Space does;
    // Shift+Tab walks back over exactly the same stops, in the cart and in the payment picker.
    void keyboardSellingKeepsItsPlace()
    {
        QVERIFY(product(1, QStringLiteral("SKU1"), 1000));
        QVERIFY(f->open());
        answerOrders();
        offerCashAndCard();
        PosProductGridView* grid = f->screen->grid();
        grid->setFocus(Qt::TabFocusReason);
        grid->setCurrentIndex(grid->model()->index(0, 0));
        QTest::keyClick(f->keyTarget(), Qt::Key_Space);
        QTRY_COMPARE(cartLines(), (std::map<qint64, double>{{1, 1.0}}));
        settle();
        QCOMPARE(f->keyTarget(), static_cast<QWidget*>(grid));
        QTest::keyClick(f->keyTarget(), Qt::Key_Space);
        QTRY_COMPARE(cartLines(), (std::map<qint64, double>{{1, 2.0}}));
        settle();
        QCOMPARE(f->keyTarget(), static_cast<QWidget*>(grid));

        auto* pay = view()->findChild<QPushButton*>(QStringLiteral("cartPayButton"));
        QVERIFY(pay);
        const QList<QWidget*> forward = walk(Qt::Key_Tab, 80, pay);
        QVERIFY2(f->keyTarget() == pay, qPrintable(describe(forward)));
        for (QWidget* stop : forward)
            QVERIFY2(!nameOf(stop).trimmed().isEmpty(), qPrintable(describe({stop})));
        const auto at = [&](const char* name) {
            for (qsizetype i = 0; i < forward.size(); ++i)
                if (forward[i]->objectName() == QLatin1String(name))
                    return i;
            return qsizetype(-1);
        };
        for (const char* control : {"cartLineNote", "cartLineMinus", "cartLinePlus", "cartLineRemove"}) {
            QVERIFY2(at(control) >= 0, qPrintable(QString::fromLatin1(control) + QStringLiteral(": ") + describe(forward)));
            QVERIFY2(at(control) < forward.indexOf(pay), control);
        }
        QVERIFY(at("cartLineNote") < at("cartLineMinus") && at("cartLineMinus") < at("cartLinePlus")
                && at("cartLinePlus") < at("cartLineRemove"));

        // Back from pay to the grid over the same stops.
        QList<QWidget*> back = walk(Qt::Key_Backtab, int(forward.size()));
        QList<QWidget*> expected(forward.rbegin() + 1, forward.rend());
        expected << grid;
        QCOMPARE(describe(back), describe(expected));

        // Enter on "+" presses it.
        QWidget* plus = forward.at(at("cartLinePlus"));
        plus->setFocus(Qt::TabFocusReason);
        QTest::keyClick(f->keyTarget(), Qt::Key_Return);
        QTRY_COMPARE(cartLines(), (std::map<qint64, double>{{1, 3.0}}));
        settle();

        // The payment picker: Enter opens it; its cards are met by Shift+Tab where Tab met them.
        PaymentSelectionWidget* picker = view()->findChild<PaymentSelectionWidget*>();
        QVERIFY(picker);
        picker->setFocus(Qt::TabFocusReason);
        QTest::keyClick(f->keyTarget(), Qt::Key_Return);
        PaymentSelectionSheet* sheet = nullptr;
        QTRY_VERIFY((sheet = f->window->findChild<PaymentSelectionSheet*>()) && sheet->isVisible());
        QCoreApplication::processEvents();
        const QList<QWidget*> sheetForward = walk(Qt::Key_Tab, 12);
        QVERIFY2(std::count_if(sheetForward.begin(), sheetForward.end(),
                               [](QWidget* w) { return w->objectName() == QLatin1String("paymentMethodCard"); }) >= 2,
                 qPrintable(describe(sheetForward)));
        for (QWidget* stop : sheetForward)
            QVERIFY2(!nameOf(stop).trimmed().isEmpty(), qPrintable(describe({stop})));
        const QList<QWidget*> sheetBack = walk(Qt::Key_Backtab, int(sheetForward.size()) - 1);
        QList<QWidget*> sheetExpected(sheetForward.rbegin() + 1, sheetForward.rend());
        QCOMPARE(describe(sheetBack), describe(sheetExpected));
    }

    // A cashier's stretch at the till, scripted: 200 scans at scanner speed (some back to back,
    // 30 ms apart; one unknown code in 25), quantity keys on the lines between them, the held-carts
    // list, the payment picker and the customer search opened and closed with scans into them,
    // then one cash sale with a scan into its cash dialog and one into its success dialog. Every
    // scan is answered once: added, or refused with its code named; the sale holds exactly what
    // was scanned and keyed.
    void aScriptedBurstOfScansEndsInTheSaleScanned()
    {
        const int kinds = 8;
        for (int p = 1; p <= kinds; ++p)
            QVERIFY(product(p, QStringLiteral("899%1").arg(p, 10, 10, QLatin1Char('0')), 1000.0 * p + 150));
        QVERIFY(f->open());
        answerOrders();
        offerCashAndCard();
        f->c().read(pendingOrdersProvider)
            .add(PendingOrder({}, QStringLiteral("dine_in"), std::nullopt, QDateTime::currentDateTime(),
                              QStringLiteral("Meja 2")));
        QStringList said;
        connect(f->messenger, &ScaffoldMessenger::snackBarShown, this, [&said](const QString& text) { said << text; });
        std::map<qint64, double> expected;
        int added = 0, refused = 0, unknown = 0, keyed = 0, customerField = 0;
        auto codeOf = [](int p) { return QStringLiteral("899%1").arg(p, 10, 10, QLatin1Char('0')); };
        // Answered: each scan's one message.
        QStringList answers;
        auto expectAdded = [&](int p) {
            expected[p] += 1;
            answers << QStringLiteral("Menambahkan Produk %1 ke keranjang").arg(p);
            ++added;
        };

        int scans = 0;
        int round = 0;
        while (scans < 200) {
            ++round;
            // Back to back: up to three scans 30 ms apart before any look-up answers.
            const int batch = round % 4 == 0 ? 3 : 1;
            for (int b = 0; b < batch && scans < 200; ++b, ++scans) {
                if (scans % 25 == 24) {
                    const QString code = QStringLiteral("77%1").arg(scans);
                    f->scanAtSpeed(code);
                    answers << QStringLiteral("Produk tidak ditemukan: ") + code;
                    ++unknown;
                } else {
                    const int p = (scans * 5) % kinds + 1;
                    f->scanAtSpeed(codeOf(p));
                    expectAdded(p);
                }
                f->cat.clock->advance(30);
            }
            QTRY_COMPARE(said.size(), answers.size());
            QTRY_COMPARE(cartLines(), expected);
            settle();

            // Quantity keys on a line: "+" twice or "−" once, by Tab focus and Space.
            if (round % 5 == 2 && !f->lines().isEmpty()) {
                const int line = round % int(f->lines().size());
                const qint64 id = f->lines()[line].product().id();
                const bool up = expected[id] < 2 || round % 10 == 2;
                QList<QToolButton*> buttons;
                QTRY_COMPARE((buttons = view()->findChildren<QToolButton*>(
                                  up ? QStringLiteral("cartLinePlus") : QStringLiteral("cartLineMinus")))
                                 .size(),
                             qsizetype(f->lines().size()));
                buttons[line]->setFocus(Qt::TabFocusReason);
                for (int k = 0; k < (up ? 2 : 1); ++k) {
                    QTest::keyClick(f->keyTarget(), Qt::Key_Space);
                    expected[id] += up ? 1 : -1;
                    ++keyed;
                    QTRY_COMPARE(cartLines(), expected);
                    settle();
                }
                QVERIFY(f->screen->isAncestorOf(f->keyTarget()));
            }

            // A window opened over the screen, a scan into it, then closed.
            if (round % 13 == 6) {
                const int p = round % kinds + 1;
                const QString refusal = QStringLiteral("Tutup dulu jendela yang terbuka: %1 tidak ditambahkan.").arg(codeOf(p));
                switch ((round / 13) % 3) {
                case 0: {
                    view()->findChild<QToolButton*>(QStringLiteral("cartPendingButton"))->click();
                    PendingOrdersDialog* held = nullptr;
                    QTRY_VERIFY((held = f->window->findChild<PendingOrdersDialog*>()) && held->isVisible());
                    f->scanAtSpeed(codeOf(p));
                    answers << refusal;
                    QTRY_COMPARE(said.size(), answers.size());
                    QVERIFY(held->isVisible());
                    held->reject();
                    ++refused;
                    break;
                }
                case 1: {
                    auto* picker = view()->findChild<PaymentSelectionWidget*>();
                    picker->setFocus(Qt::TabFocusReason);
                    QTest::keyClick(picker, Qt::Key_Space);
                    QTRY_VERIFY(f->window->findChild<PaymentSelectionSheet*>());
                    f->scanAtSpeed(codeOf(p));
                    answers << refusal;
                    QTRY_COMPARE(said.size(), answers.size());
                    f->window->findChild<QToolButton*>(QStringLiteral("paymentPickerClose"))->click();
                    ++refused;
                    break;
                }
                default: {
                    QLineEdit* customers = view()->customerSearchField();
                    customers->setFocus(Qt::MouseFocusReason);
                    f->scanAtSpeed(codeOf(p));
                    expectAdded(p);
                    QTRY_COMPARE(said.size(), answers.size());
                    QCOMPARE(customers->text(), QString());
                    ++customerField;
                    break;
                }
                }
                ++scans;
                QTRY_VERIFY(!QApplication::activeModalWidget());
                QTRY_VERIFY(!f->window->findChild<PaymentSelectionSheet*>());
                QTRY_COMPARE(cartLines(), expected);
                settle();
            }
        }
        // Each scan answered once; scans back to back are answered in the order the database does.
        said.sort();
        answers.sort();
        QCOMPARE(said, answers);
        QCOMPARE(f->c().read(pendingOrdersProvider).state().size(), 1);
        QVERIFY(f->cat.server->requestsTo("GET", "/api/customers").isEmpty());

        // The sale: F12, a scan into the cash dialog (refused), the cash by hand.
        double total = 0;
        for (const auto& [id, quantity] : expected)
            total += quantity * (1000.0 * id + 150);
        const double due = std::floor(total / 100) * 100;
        CashInputDialog* cash = openCashDialog();
        QVERIFY(cash);
        QCOMPARE(cash->amountDue(), due);
        f->scanAtSpeed(codeOf(3));
        answers << QStringLiteral("Penjualan sedang dibayar: %1 tidak ditambahkan.").arg(codeOf(3));
        QTRY_COMPARE(said.size(), answers.size());
        QCOMPARE(cash->cashField()->text(), QString());
        f->typeByHand(QString::number(qint64(due) + 50000));
        OrderSuccessDialog* success = nullptr;
        QTRY_VERIFY((success = f->window->findChild<OrderSuccessDialog*>()) && success->isVisible());
        QCOMPARE(f->cat.server->requestsTo("POST", "/api/orders").size(), 1);
        QCOMPARE(orderLines(0), expected);
        const QJsonObject paid =
            f->cat.server->requestsTo("POST", "/api/orders")[0].jsonObject().value("payments").toArray().first().toObject();
        QCOMPARE(paid.value("change").toDouble(), 50000.0);
        // The next customer's first scan, while the receipt dialog is still up.
        f->scanAtSpeed(codeOf(4));
        QTRY_COMPARE(cartLines(), (std::map<qint64, double>{{4, 1.0}}));
        QVERIFY(success->isVisible());
        success->doneButton()->click();
        QTRY_VERIFY(!QApplication::activeModalWidget());
        settle();
        QCOMPARE(cartLines(), (std::map<qint64, double>{{4, 1.0}}));
        qInfo("%d scans: %d added (%d of them typed into the customer search), %d unknown codes refused, %d refused "
              "while a window was open; %d quantity keys; the sale held %zu lines as scanned",
              scans, added, customerField, unknown, refused, keyed, expected.size());
    }
};

QTEST_MAIN(TestSellingInput)
#include "tst_selling_input.moc"
