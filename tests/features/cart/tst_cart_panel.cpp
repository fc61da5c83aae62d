/*
 * Drives one cart panel as a cashier would, with clicks, keys and dialogs, and checks what the
 * panel shows, what its view state holds and what the providers keep. Each test gets a fresh
 * fixture, window and CartView from init(), and cleanup() takes them down again, so nothing
 * carries over between tests or data rows. Lines, held orders, customer, user and promotion live
 * in providers read from the fixture's container; order type, table and payment rows live in the
 * view state. Dialog tests start a task, find the dialog, act on it and only then wait for the
 * task. The first tests check the quantity and payment rules as plain functions, without the
 * panel.
 */
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>
#include <cmath>

#include "core/widgets/snack_bar.h"
#include "features/cart/presentation/cart_line_dialogs.h"
#include "features/cart/presentation/cart_payment_rules.h"
#include "features/cart/presentation/cart_screen.h"
#include "features/cart/presentation/cart_view.h"
#include "features/cart/presentation/cart_view_state.h"
#include "features/cart/providers/cart_provider.h"
#include "features/crm/providers/customer_providers.h"
#include "features/order/presentation/pending_orders_dialog.h"
#include "features/order/providers/pending_orders_provider.h"
#include "features/payment/presentation/payment_selection_widget.h"
#include "features/promotion/providers/applied_promotion_provider.h"
#include "features/promotion/providers/promotion_providers.h"
#include "l10n/app_localizations.h"
#include "support/sync_test_fixture.h"
#include "support/till_sizes.h"

namespace {

// Name and SKU follow from the id, so id 3 gives "Produk 3" and "SKU3" and tests can tell lines
// apart by id alone. The defaults give an ordinary product counted in whole pieces; pass weighable
// for a line that shows decimals.
product::Product panelProduct(qint64 id, double price, const QString& type = QStringLiteral("finished_good"),
                              bool weighable = false)
{
    return product::Product({.id = id, .storeId = 1, .name = QStringLiteral("Produk %1").arg(id),
                             .sku = QStringLiteral("SKU%1").arg(id), .price = price, .productType = type,
                             .isWeighable = weighable});
}

// Without a price the unit carries only its conversion factor; a price given here belongs to the
// unit itself, as with a carton of 12 at 100,000 beside a single piece at 10,000.
ProductUnit panelUnit(qint64 id, qint64 productId, const QString& name, double factor,
                      std::optional<double> price = std::nullopt)
{
    return ProductUnit(ProductUnit::Data{.id = id, .productId = productId, .unitName = name,
                                         .conversionFactor = factor, .price = price});
}

// One method of each type the payment rules tell apart. Card and digital switch the rounding off,
// cash and deposit leave it on, and deposit is offered only under a condition of its own. The ids
// must stay distinct, because payment rows and pickers are matched by id.
const PaymentMethod kCash(1, 1, QStringLiteral("Tunai"), QStringLiteral("cash"), true);
const PaymentMethod kCard(2, 1, QStringLiteral("Kartu BCA"), QStringLiteral("card"), true);
const PaymentMethod kQris(3, 1, QStringLiteral("QRIS"), QStringLiteral("digital"), true);
const PaymentMethod kDeposit(4, 1, QStringLiteral("Saldo"), QStringLiteral("deposit"), true);

// Carries the whole method along with its id: the rules in cart_payment are called with rows and
// no list of methods, so the type has to come from the row itself. The amount of 0 stands for a
// row nobody has filled yet.
order::OrderPayment row(const PaymentMethod& method, double amount = 0)
{
    return order::OrderPayment(method.id(), amount, {.paymentMethod = method});
}

// The balance decides what the payment tests can do: a customer who has one makes the balance
// toggle appear, and the amount caps what can be used from it.
Customer panelCustomer(qint64 id, double balance)
{
    return Customer({.id = id, .name = QStringLiteral("Budi %1").arg(id), .phone = QStringLiteral("0812"),
                     .balance = balance, .membershipPoints = 12});
}

// The cart column of the POS page in a 1280 x 720 window.
const QSize kTillCartColumn(400, 720);

// Relative luminance as WCAG defines it, from 0 for black to 1 for white. Each sRGB channel is
// made linear before weighting, because equal steps in the stored values are not equal steps in
// light.
double luminance(QColor c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The contrast between a widget's text and its background: its commonest colour against the one
// that differs most from it (the core of the glyphs).
double contrastOf(QWidget* widget)
{
    // Grabbed from its parent: a widget without a fill of its own shows what lies behind it.
    const QImage image = widget->parentWidget()->grab(widget->geometry()).toImage();
    // Counts how often each colour occurs. The alpha bits are forced to opaque so that pixels
    // alike in red, green and blue fall under one key.
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000u];
    // Finds the commonest colour and takes it for the background. This holds as long as the fill
    // covers more pixels than any single colour of the text. Starting at -1 lets the first entry
    // win whatever its count.
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    const double bg = luminance(QColor::fromRgb(background));
    // A ratio of 1 means no contrast and is what a one-coloured picture yields. Smoothed glyph
    // edges lie between text and background, so taking the maximum picks the full text colour
    // instead of an edge.
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double l = luminance(QColor::fromRgb(it.key()));
        // The lighter luminance goes on top, so the ratio is never below 1 for light text on dark
        // or dark on light. Black on white gives 1.05 / 0.05 = 21.
        best = std::max(best, (std::max(l, bg) + 0.05) / (std::min(l, bg) + 0.05));
    }
    return best;
}

} // namespace

// Lets a test data column hold a list of payment rows, which addColumn and QFETCH need to store
// and fetch it. The macro has to stand at global scope, outside the anonymous namespace above.
Q_DECLARE_METATYPE(QList<order::OrderPayment>)

class TestCartPanel : public QObject {
    Q_OBJECT

    std::unique_ptr<SyncFixture> f;
    // Owns the panel, the messenger and the dialogs opened with it as parent. It has to go before
    // the fixture, since the panel works on the fixture's container.
    std::unique_ptr<QWidget> window;
    // Borrowed from the window, which deletes it as a child. It is good from init() until
    // cleanup() resets the window.
    CartView* view = nullptr;

    CartNotifier& cart() { return f->container->read(cartProvider); }
    // Hands out a reference to the cart's own list, so it shows the lines as they are now. A test
    // that compares before and after has to copy the list first, as the tests for loaded and
    // resumed orders do.
    const QList<CartItem>& lines() { return cart().state(); }
    CartViewState& state() { return *view->state(); }
    // Runs a cart task to its end and fails with the task's own error text. Waiting spins an event
    // loop, so queued panel updates may run during the call. A failed check leaves this helper
    // only; the test body then continues with its next statement.
    void ok(QCoro::Task<VoidResult>&& task)
    {
        const VoidResult r = QCoro::waitFor(std::move(task));
        QVERIFY2(bool(r), r ? "" : qPrintable(r.error()));
    }
    // Looks through the whole tree below the window, including dialogs parented to it, by type and
    // object name together. The type matters where two kinds of widget share a name, as the
    // quantity button and the quantity label do. The result is null when nothing matches.
    template <class W>
    W* child(const char* name)
    {
        return window->findChild<W*>(QLatin1String(name));
    }
    QString text(const char* name)
    {
        auto* label = child<QLabel>(name);
        return label ? label->text() : QStringLiteral("<none>");
    }
    // The summary row's amount, or nothing when the row is not shown. A row just built waits for
    // the event loop to show it, and a replaced row stays hidden until it is deleted: the row that
    // counts is the one not hidden on purpose.
    QString summary(const char* rowName)
    {
        // isHidden() alone cannot tell the two cases apart, because a row not shown yet and a row
        // hidden on purpose both answer true. The explicit show/hide attribute is set only once
        // show or hide was asked for, so hidden without it means new, and hidden with it means
        // replaced.
        for (QWidget* r : window->findChildren<QWidget*>(QLatin1String(rowName)))
            if (!r->isHidden() || !r->testAttribute(Qt::WA_WState_ExplicitShowHide))
                return r->findChild<QLabel*>(QStringLiteral("summaryAmount"))->text();
        // An absent row gives an empty string, which lets a test wait for a row to vanish by
        // comparing with QString().
        return {};
    }
    // "Clear Cart", confirmed.
    void clearConfirmed()
    {
        // The task starts first and stops at the confirmation, and only the click lets it finish.
        // Waiting on it before the click would never return. The other dialog helpers and tests
        // keep the same order.
        auto task = view->clearCartAfterConfirmation();
        auto* dialog = waitForDialog<QDialog>("confirmDialog");
        QVERIFY(dialog);
        dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
        QCoro::waitFor(std::move(task));
    }
    // What each shown payment row's picker reads, top to bottom.
    QStringList pickerTexts()
    {
        QList<PaymentSelectionWidget*> pickers;
        // Visibility is asked relative to the window, so pickers of rows that were hidden or
        // replaced are left out even if their widgets still exist.
        for (PaymentSelectionWidget* picker : window->findChildren<PaymentSelectionWidget*>())
            if (picker->isVisibleTo(window.get()))
                pickers.append(picker);
        // findChildren follows the object tree, which need not match the order on screen once rows
        // are rebuilt. The "row" property gives the position a cashier sees.
        std::sort(pickers.begin(), pickers.end(), [](auto* a, auto* b) { return a->property("row").toInt() < b->property("row").toInt(); });
        QStringList out;
        for (PaymentSelectionWidget* picker : pickers)
            out << picker->displayText();
        return out;
    }
    // Puts methods and rows straight into the view state, without the server's list, and then
    // announces the reset so the panel rebuilds its pickers and amount fields. Without the signal
    // the state would change while the widgets still belonged to the old rows. The methods are set
    // first so that the rebuilt rows find them.
    void setRows(QList<order::OrderPayment> rows, QList<PaymentMethod> methods = {kCash, kCard, kQris, kDeposit})
    {
        state().paymentMethods = methods;
        state().payments = std::move(rows);
        Q_EMIT state().paymentRowsReset();
    }
    // Polls for up to five seconds while running events, since a dialog opened by a task may need
    // several turns of the event loop. Only a visible dialog counts: one closed earlier under the
    // same name can still be a child of the window. A timeout returns null, so each caller checks
    // the pointer before using it.
    template <class D>
    D* waitForDialog(const char* name)
    {
        D* dialog = nullptr;
        QElapsedTimer waited;
        waited.start();
        while (!dialog && waited.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            for (D* d : window->findChildren<D*>(QLatin1String(name)))
                if (d->isVisible())
                    dialog = d;
        }
        return dialog;
    }
    void screenshot(const QString& name)
    {
        // Pictures are written only when the output folder is named in the environment; an
        // ordinary run leaves no files behind.
        const QString dir = qEnvironmentVariable("QUORVEL_TEST_OUTPUT");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        // Queued layout work (a scroll bar hidden again) lands first, so the picture shows what a user sees.
        QCoreApplication::processEvents();
        window->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    // The cashier's choice, made once the store's list has loaded: a list read later checks the
    // choice against it, and these promotions stand for ones the list does not hold.
    void choosePromotion(const promotion::Promotion& chosen)
    {
        // Events run while this waits, so the load started by reading the provider can finish. If
        // it never does, the check fails here and no promotion is chosen.
        QTRY_VERIFY(f->container->read(promotionsProvider).hasValue());
        f->container->read(appliedPromotionActionsProvider)->setPromotion(chosen);
    }

private Q_SLOTS:
    // Runs before every test function and again before every data row. The order matters: the
    // server and container have to exist before the sign-in, and the panel is built last so that
    // it starts with a signed-in user.
    void init()
    {
        f = std::make_unique<SyncFixture>();
        QVERIFY(f->start());
        f->signIn();
        window = std::make_unique<QWidget>();
        // Roomy enough that tests not concerned with space see every section. Tests about the
        // till's size resize the window themselves before adding lines.
        window->resize(520, 900);
        // Created before the panel and owned by the window. Messages are read back through
        // ScaffoldMessenger::of(view), so the messenger has to belong to the same window as the
        // panel.
        new ScaffoldMessenger(window.get());
        view = new CartView(*f->container, {}, window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        // Showing the window makes visibility checks meaningful and also triggers the panel's
        // first request for payment methods, which the test for vanished methods counts.
        window->show();
    }
    void cleanup()
    {
        // The panel goes first, while the container it was built on still exists. Events already
        // queued then run before the server stops and the fixture is released.
        window.reset();
        QCoreApplication::processEvents();
        f->stop();
        f.reset();
    }

    // ---- Pure rules

    void quantityTextReadsAsEveryQuantityField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("expected");  // 0: refused
        QTest::newRow("comma") << "1,5" << 1.5;
        QTest::newRow("point") << "2.5" << 2.5;
        QTest::newRow("blanks") << " 3 " << 3.0;
        // A comma is the decimal mark whatever follows it, so three digits behind it do not turn
        // it into a thousands mark: "1,500" is one and a half.
        QTest::newRow("comma before three digits") << "1,500" << 1.5;
        // A point is read by what follows it. Before exactly three digits it groups thousands,
        // giving 1500, while "2.5" above keeps it as a decimal point.
        QTest::newRow("thousands grouped") << "1.500" << 1500.0;
        QTest::newRow("grouped with decimals") << "1.250,5" << 1250.5;
        QTest::newRow("pasted with a line end") << "1.500\n" << 1500.0;
        // Nothing is guessed from a text with two decimal marks; it is refused whole instead of
        // being read up to the second comma.
        QTest::newRow("two decimal marks") << "1,5,0" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("zero") << "0" << 0.0;
        QTest::newRow("negative") << "-1" << 0.0;
        QTest::newRow("words") << "dua" << 0.0;
    }
    void quantityTextReadsAsEveryQuantityField()
    {
        QFETCH(QString, typed);
        QFETCH(double, expected);
        // A refused text has no value, and value_or turns that into the 0 written in the table. No
        // accepted quantity can be 0, so the two do not collide.
        const std::optional<double> value = parseCartQuantity(typed);
        QCOMPARE(value.value_or(0), expected);
    }

    // The number in the default name is the minute of the time given, without a leading zero:
    // 14:07 gives 7 and 9:30 gives 30. The word before it follows the language.
    void holdNameCarriesTheMinute()
    {
        const QDateTime at1407(QDate(2026, 3, 2), QTime(14, 7));
        QCOMPARE(defaultHoldName(AppLocalizations::lookup("en"), at1407), QStringLiteral("Order #7"));
        QCOMPARE(defaultHoldName(AppLocalizations::lookup("id"), at1407), QStringLiteral("Pesanan #7"));
        QCOMPARE(defaultHoldName(AppLocalizations::lookup("id"), QDateTime(QDate(2026, 3, 2), QTime(9, 30))),
                 QStringLiteral("Pesanan #30"));
    }

    // "Remaining" fills what checkout checks the split against: rounded when no row is card or
    // digital (an all-cash split used to be filled 50 too high and could never pass).
    void remainingFillsTheCheckedGrandTotal_data()
    {
        QTest::addColumn<QList<order::OrderPayment>>("rows");
        QTest::addColumn<double>("balance");
        QTest::addColumn<double>("expected");
        // The total is 10,050 in each row of this table. Two cash rows round it down to 10,000,
        // and 10,000 - 4,000 leaves 6,000.
        QTest::newRow("cash and cash") << QList{row(kCash, 4000), row(kCash)} << 0.0 << 6000.0;
        // One card row is enough to keep the total at 10,050, even though the row being filled is
        // cash: 10,050 - 4,000 = 6,050.
        QTest::newRow("card and cash") << QList{row(kCard, 4000), row(kCash)} << 0.0 << 6050.0;
        QTest::newRow("qris and cash") << QList{row(kQris, 4000), row(kCash)} << 0.0 << 6050.0;
        QTest::newRow("deposit and cash") << QList{row(kDeposit, 4000), row(kCash)} << 0.0 << 6000.0;
        // The balance counts as paid, like the other row: 10,000 - 4,000 - 3,000 = 3,000.
        QTest::newRow("balance used") << QList{row(kCash, 4000), row(kCash)} << 3000.0 << 3000.0;
        // The first row already exceeds the 10,000 due. The remainder stops at 0 instead of
        // becoming -2,000.
        QTest::newRow("overpaid") << QList{row(kCash, 12000), row(kCash)} << 0.0 << 0.0;
    }
    void remainingFillsTheCheckedGrandTotal()
    {
        QFETCH(QList<order::OrderPayment>, rows);
        QFETCH(double, balance);
        QFETCH(double, expected);
        // The 1 is the index of the row to fill, the second one. It holds 0 in every data row, so
        // the expected value depends only on the first row and the balance.
        QCOMPARE(cart_payment::remainingFor(rows, 1, 10050, balance), expected);
        const double grand = cart_payment::grandTotal(rows, 10050);
        // Puts the answer back into the row and adds everything up the way a checkout would, with
        // a tolerance of 0.01 for doubles. The overpaid case is left out, since 12,000 against
        // 10,000 cannot be balanced by a second row.
        rows[1] = rows[1].copyWith({.amount = expected});
        if (expected > 0)
            QVERIFY(std::abs(rows[0].amount() + rows[1].amount() + balance - grand) <= 0.01);
    }

    // One rule for the panel, the split box and checkout: rounded down to whole hundreds unless a
    // row is card or digital; the balance is held to what the customer owes, so no row goes
    // negative (a deposit of 15,250 on a sale rounded to 15,200 used to leave a cash row of -50).
    void oneRoundingRuleAndNoNegativeRow_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<QList<order::OrderPayment>>("rows");
        QTest::addColumn<double>("balanceWanted");
        QTest::addColumn<double>("rounding");
        QTest::addColumn<double>("balanceUsed");
        QTest::addColumn<double>("firstRow");
        // A sale paid wholly from the balance has no payment rows. The rounding still has to apply
        // then, as no row is card or digital.
        const QList<order::OrderPayment> none;
        QTest::newRow("15,250 cash") << 15250.0 << QList{row(kCash)} << 0.0 << -50.0 << 0.0 << 15200.0;
        QTest::newRow("15,200 cash") << 15200.0 << QList{row(kCash)} << 0.0 << 0.0 << 0.0 << 15200.0;
        QTest::newRow("15,250 deposit row") << 15250.0 << QList{row(kDeposit)} << 0.0 << -50.0 << 0.0 << 15200.0;
        QTest::newRow("15,250 balance alone") << 15250.0 << none << 15250.0 << -50.0 << 15200.0 << 0.0;
        // The customer wants to pay 15,250, but only 15,200 is owed after rounding. The balance
        // used is cut to 15,200 and the cash row is left with exactly 0.
        QTest::newRow("15,250 balance + cash") << 15250.0 << QList{row(kCash)} << 15250.0 << -50.0 << 15200.0 << 0.0;
        // A balance below the amount owed is used as wanted, and the first row takes the rest:
        // 15,200 - 10,000 = 5,200.
        QTest::newRow("15,250 part balance + cash") << 15250.0 << QList{row(kCash)} << 10000.0 << -50.0 << 10000.0 << 5200.0;
        QTest::newRow("15,200 balance + cash") << 15200.0 << QList{row(kCash)} << 20000.0 << 0.0 << 15200.0 << 0.0;
        // The card keeps the total unrounded for the cash row as well. The first row is given the
        // whole amount here, because firstRowAmount does not share it out among the rows.
        QTest::newRow("15,250 split card + cash") << 15250.0 << QList{row(kCard), row(kCash)} << 0.0 << 0.0 << 0.0 << 15250.0;
        QTest::newRow("15,250 card") << 15250.0 << QList{row(kCard)} << 15250.0 << 0.0 << 15250.0 << 0.0;
        QTest::newRow("15,250 split qris + deposit") << 15250.0 << QList{row(kQris), row(kDeposit)} << 0.0 << 0.0 << 0.0 << 15250.0;
    }
    void oneRoundingRuleAndNoNegativeRow()
    {
        QFETCH(double, total);
        QFETCH(QList<order::OrderPayment>, rows);
        QFETCH(double, balanceWanted);
        QFETCH(double, rounding);
        QFETCH(double, balanceUsed);
        QFETCH(double, firstRow);
        QCOMPARE(cart_payment::saleRounding(rows, total), rounding);
        // Ties the two functions together: the grand total has to be the total plus exactly the
        // rounding shown, so the rounding line and the total line cannot disagree.
        QCOMPARE(cart_payment::grandTotal(rows, total), total + rounding);
        const double balance = cart_payment::cappedBalance(balanceWanted, rows, total);
        QCOMPARE(balance, balanceUsed);
        QCOMPARE(cart_payment::firstRowAmount(rows, total, balance), firstRow);
        // Passes the balance as wanted, not the capped one. With 20,000 wanted on a sale of 15,200
        // the row must still not fall below 0, so the guard does not depend on the caller capping
        // first.
        QVERIFY(cart_payment::firstRowAmount(rows, total, balanceWanted) >= 0);
    }

    // The third argument is the row asking. The fourth withholds a method another row already
    // holds, and the last decides whether deposit is offered at all. The pairs of checks change
    // one argument at a time to show which one makes the difference.
    void methodsOfferedToARow()
    {
        const QList rows{row(kCash), row(kCard)};
        QVERIFY(!cart_payment::isOfferedTo(kDeposit, rows, 0, false, false));
        QVERIFY(cart_payment::isOfferedTo(kDeposit, rows, 0, false, true));
        QVERIFY(cart_payment::isOfferedTo(kCard, rows, 0, false, false));
        QVERIFY(!cart_payment::isOfferedTo(kCard, rows, 0, true, false));  // row 1 has it
        QVERIFY(cart_payment::isOfferedTo(kCard, rows, 1, true, false));
        // A row keeps the method it holds when another row shares it (a store with one method).
        QVERIFY(cart_payment::isOfferedTo(kCash, {row(kCash), row(kCash)}, 1, true, false));
        // Deposit differs from the shared cash method above: once it is not allowed, even the row
        // that already holds it is no longer offered it.
        QVERIFY(!cart_payment::isOfferedTo(kDeposit, {row(kCash), row(kDeposit)}, 1, true, false));
        // Payment amounts read a point before three digits as grouping, as quantities do. Text
        // that is no number counts as nothing paid instead of raising an error.
        QCOMPARE(cart_payment::readAmountText(QStringLiteral("12.500")), 12500.0);
        QCOMPARE(cart_payment::readAmountText(QStringLiteral("abc")), 0.0);
    }

    // A method switched off or deleted while the cart was out of sight (the settings page, another
    // till) is neither offered nor kept as the chosen row when the cart is shown again; with nothing
    // gone the chosen row stays.
    void methodsGoneWhileAwayAreDropped()
    {
        const auto answer = [this](QJsonArray methods) {
            f->server->on("GET", "/api/payment-methods", StandInAnswer{200, methods});
        };
        // Hiding and showing the window stands for leaving the cart and returning. Being shown
        // again makes the panel fetch the methods anew.
        const auto comeBack = [this] {
            window->hide();
            window->show();
        };
        // A list that has not loaded counts as 0, so the waits below do not mistake "not there
        // yet" for an answer.
        const auto offered = [this] { return state().paymentMethods.value_or(QList<PaymentMethod>{}).size(); };
        answer({kCash.toJson(), kCard.toJson()});
        comeBack();
        QTRY_COMPARE(offered(), 2);
        // Card is chosen on purpose. It is not the first in the list, so if the row were reset to
        // a default the check below would find cash instead.
        setRows({row(kCard)}, {kCash, kCard});
        comeBack();
        // Waits on the request count, because two methods are on offer already and a wait on that
        // number would pass before the panel had asked. The three requests belong to three
        // showings: the one in init() and two returns.
        QTRY_COMPARE(f->server->requestsTo("GET", "/api/payment-methods").size(), 3);
        QTRY_COMPARE(offered(), 2);
        QCOMPARE(state().payments.size(), 1);
        QCOMPARE(state().payments.first().paymentMethodId(), kCard.id());

        // The server still lists the card method but marks it as switched off. It has to disappear
        // from the offer just like a deleted one, and the chosen row falls back to the cash method
        // that remains.
        QJsonObject cardOff = kCard.toJson();
        cardOff.insert(QStringLiteral("is_enabled"), false);
        answer({kCash.toJson(), cardOff});
        comeBack();
        QTRY_COMPARE(offered(), 1);
        QCOMPARE(state().payments.size(), 1);
        QCOMPARE(state().payments.first().paymentMethodId(), kCash.id());

        // Now a method vanishes from under a split. Only the cash row survives, and one row is no
        // split, so the split mode has to end along with the dropped row.
        setRows({row(kCash), row(kCard)}, {kCash, kCard});
        state().isSplitPayment = true;
        answer({kCash.toJson()});
        comeBack();
        QTRY_COMPARE(state().payments.size(), 1);
        QCOMPARE(state().payments.first().paymentMethodId(), kCash.id());
        QVERIFY(!state().isSplitPayment);
    }

    // ---- Header and empty state

    void emptyCartWithHeldCarts()
    {
        // Adds the held carts straight to the provider, without the hold dialog, so the test
        // covers only how the empty panel presents them.
        auto& held = f->container->read(pendingOrdersProvider);
        for (int i = 0; i < 2; ++i)
            held.add(PendingOrder({CartItem(panelProduct(1, 1000), 1)}, QStringLiteral("dine_in"), std::nullopt,
                                  QDateTime::currentDateTime(), QStringLiteral("A")));
        // The panel redraws from the event loop after a provider changes. The first check after a
        // change therefore retries, and those that follow can look at once, since they read the
        // same drawing.
        QTRY_VERIFY(child<QWidget>("cartEmptyState")->isVisible());
        QCOMPARE(child<QPushButton>("cartResumeButton")->text(), QStringLiteral("Lanjutkan Tertunda (2)"));
        QVERIFY(!child<QToolButton>("cartClearButton")->isEnabled());
        QVERIFY(!child<QToolButton>("cartHoldButton")->isEnabled());
        // The action is checked apart from the button because it carries the keyboard shortcut. A
        // greyed button with a live action would still let the key hold an empty cart.
        QVERIFY(!view->holdAction()->isEnabled());
        QVERIFY(child<QToolButton>("cartPendingButton")->isEnabled());
        QCOMPARE(text("cartPendingBadge"), QStringLiteral("2"));
        QVERIFY(!child<QWidget>("cartBottomSection")->isVisible());

        ok(cart().addToCart(panelProduct(1, 1000)));
        QTRY_VERIFY(child<QWidget>("cartBottomSection")->isVisible());
        QCOMPARE(text("cartItemCount"), QStringLiteral("1 item"));
        QVERIFY(view->clearAction()->isEnabled());
    }

    // ---- Lines

    void decimalAndWholeQuantities()
    {
        // Each line draws its quantity under the same object name, as a button where it can be
        // edited as a decimal and as a plain label otherwise. Looking up by type therefore proves
        // both the text and the kind of widget.
        ok(cart().addToCart(panelProduct(1, 1000, QStringLiteral("finished_good"), true),
                            {.quantity = 1, .selectedUnit = panelUnit(7, 1, QStringLiteral("Kg"), 1)}));
        ok(cart().addToCart(panelProduct(2, 500), {.quantity = 2}));
        // Exactly one button means that the second product, sold in whole pieces, did not get one.
        // A weighed quantity keeps its decimal even when whole, so 1 reads "1.0 Kg" with the
        // unit's name.
        QTRY_COMPARE(window->findChildren<QPushButton*>(QStringLiteral("cartLineQuantity")).size(), 1);
        QCOMPARE(window->findChildren<QPushButton*>(QStringLiteral("cartLineQuantity")).first()->text(),
                 QStringLiteral("1.0 Kg"));
        QCOMPARE(window->findChildren<QLabel*>(QStringLiteral("cartLineQuantity")).first()->text(), QStringLiteral("2"));
    }

    // A laundry renames the order types and weighs every line; the table selector follows
    // dine-in with table management on, and take-away clears the table. The PPN row shows the
    // branch's rate.
    void laundryOrderTypesTablesAndTaxRate()
    {
        // Three settings meet here: the tax rate and table management come from the branch, and
        // the kind of business comes from the store. All of them reach the panel through the
        // signed-in user.
        const Branch branch(BranchFields{.id = 3, .name = QStringLiteral("Pusat"), .taxPpn = 11, .isPpnEnabled = true,
                                         .isTableManagementEnabled = true});
        const auth::Store store(auth::StoreFields{.id = 1, .name = QStringLiteral("Bersih"),
                                            .systemType = QStringLiteral("laundry")});
        setState(*f->container, currentUserProvider,
                 std::optional<User>(User({.id = 5, .username = QStringLiteral("kasir"), .role = QStringLiteral("cashier"),
                                           .branchId = 3, .branch = branch, .store = store})));
        // The product itself is not marked as weighable. The line still reads "2.5 kg" below
        // because the store is a laundry.
        ok(cart().addToCart(panelProduct(1, 10000), {.quantity = 2.5}));
        QTRY_COMPARE(child<QPushButton>("cartDineIn")->text(), QStringLiteral("Drop Off / Antar"));
        QCOMPARE(child<QPushButton>("cartTakeAway")->text(), QStringLiteral("Pick Up / Ambil"));
        QCOMPARE(window->findChildren<QPushButton*>(QStringLiteral("cartLineQuantity")).first()->text(),
                 QStringLiteral("2.5 kg"));
        QVERIFY(child<QPushButton>("cartTableSelector")->isVisible());
        QCOMPARE(child<QPushButton>("cartTableSelector")->text(), QStringLiteral("Pilih Meja"));
        // 2.5 x 10,000 = 25,000, and 11 % of that is 2,750.
        QCOMPARE(summary("summaryPpn"), QStringLiteral("Rp 2.750"));
        QCOMPARE(child<QWidget>("summaryPpn")->findChild<QLabel*>(QStringLiteral("summaryLabel"))->text(),
                 QStringLiteral("PPN (11%)"));

        // A rate that is not whole is labelled as charged, never rounded to another rate.
        const Branch rated(BranchFields{.id = 3, .name = QStringLiteral("Pusat"), .taxPpn = 11.5, .isPpnEnabled = true,
                                        .isTableManagementEnabled = true});
        setState(*f->container, currentUserProvider,
                 std::optional<User>(User({.id = 5, .username = QStringLiteral("kasir"), .role = QStringLiteral("cashier"),
                                           .branchId = 3, .branch = rated, .store = store})));
        // The same user is set again with a new rate. The explicit change notice makes the panel
        // draw its summary anew; 11.5 % of 25,000 is 2,875.
        state().notifyChanged();
        QTRY_COMPARE(child<QWidget>("summaryPpn")->findChild<QLabel*>(QStringLiteral("summaryLabel"))->text(),
                     QStringLiteral("PPN (11,5%)"));
        QCOMPARE(summary("summaryPpn"), QStringLiteral("Rp 2.875"));

        state().selectedTable = TableModel(5, 3, QStringLiteral("Meja 5"));
        state().notifyChanged();
        QCOMPARE(child<QPushButton>("cartTableSelector")->text(), QStringLiteral("Meja 5"));
        // Choosing take-away both hides the selector and forgets the table. Going back to dine-in
        // therefore shows the prompt again and does not bring "Meja 5" back.
        child<QPushButton>("cartTakeAway")->click();
        QCOMPARE(state().orderType, QStringLiteral("take_away"));
        QVERIFY(!state().selectedTable);
        QVERIFY(!child<QPushButton>("cartTableSelector")->isVisible());
        child<QPushButton>("cartDineIn")->click();
        QCOMPARE(child<QPushButton>("cartTableSelector")->text(), QStringLiteral("Pilih Meja"));
    }

    // "1,5" used to read as 0 and remove the line; an empty field is refused with a message.
    void quantityDialogAcceptsCommaAndRefusesEmpty()
    {
        // A weighable product, so the dialog asks for a weight and opens with "1.0", the line's
        // present quantity with one decimal.
        ok(cart().addToCart(panelProduct(1, 1000, QStringLiteral("finished_good"), true)));
        auto task = view->showQuantityInputDialog(lines().first());
        auto* dialog = waitForDialog<QuantityInputDialog>("QuantityInputDialog");
        QVERIFY(dialog);
        QCOMPARE(dialog->field()->text(), QStringLiteral("1.0"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Masukkan Berat"));
        dialog->field()->clear();
        // A refused save keeps the dialog open, so the cashier can correct the text. The task is
        // still waiting at this point and the line is untouched.
        dialog->save();
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("quantityError"))->text(),
                 QStringLiteral("Masukkan jumlah lebih dari 0."));
        dialog->field()->setText(QStringLiteral("0"));
        dialog->save();
        QVERIFY(dialog->isVisible());
        dialog->field()->setText(QStringLiteral("1,5"));
        // Set up after the two refused saves and before the accepted one, so it counts just the
        // closing that follows. The signal has to come once, not once per attempt.
        QSignalSpy closed(view, &CartView::dialogClosed);
        dialog->save();
        QCoro::waitFor(std::move(task));
        // The line has to survive with its new quantity; a comma read as 0 would have removed it.
        QCOMPARE(lines().size(), 1);
        QCOMPARE(lines().first().quantity(), 1.5);
        QCOMPARE(closed.size(), 1);
    }

    // A long product name takes two lines and ends with an ellipsis, whole in its tooltip; it used
    // to be cut at the top and the bottom without one.
    void quantityDialogElidesALongNameToTwoLines()
    {
        const QString name = QStringLiteral("Kopi Susu Gula Aren Spesial Ukuran Jumbo dengan Tambahan Boba Brown Sugar "
                                            "dan Keju Parut Premium Edisi Ramadhan 2026");
        // Lives on the stack with the window as its parent. It is destroyed when the test ends,
        // before cleanup() deletes the window, so it is not deleted twice.
        QuantityInputDialog dialog(name, 0.375, {panelUnit(11, 1, QStringLiteral("Karton isi 24 botol"), 24)}, std::nullopt,
                                   true, window.get());
        dialog.open();
        // The name is cut to the width the label really gets, which is settled only once the
        // dialog has been laid out and shown.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QLabel* shown = nullptr;
        // The label is found by how its text begins, because that part survives the cut while the
        // end does not.
        for (QLabel* l : dialog.findChildren<QLabel*>())
            if (l->text().startsWith(QStringLiteral("Kopi Susu")))
                shown = l;
        QVERIFY(shown);
        const QStringList lines = shown->text().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        // The ellipsis has to close the second line. The tooltip keeps the name uncut, so nothing
        // is lost to the cashier.
        QVERIFY(lines.last().endsWith(QChar(0x2026)));
        QCOMPARE(shown->toolTip(), name);
        // Each line must fit the width inside the label, and the label must be at least as tall as
        // it asks to be; together these rule out text clipped at the sides, top or bottom.
        for (const QString& l : lines)
            QVERIFY(shown->fontMetrics().horizontalAdvance(l) <= shown->contentsRect().width());
        QVERIFY(shown->height() >= shown->sizeHint().height());
        QVERIFY(dialog.width() <= 400);
        // The field holds the focus from the start, so a quantity can be typed without a click.
        QCOMPARE(QApplication::focusWidget(), dialog.field());
    }

    // Choosing a unit the cart already holds merges the lines, and the merged line carries the sum.
    void unitChangeMergesWithTheSum()
    {
        f->exec(QStringLiteral("INSERT INTO product_units (id, product_id, unit_name, conversion_factor, price) "
                               "VALUES (11, 1, 'Karton', 12, 100000)"));
        // Same id, factor and price as the row inserted in the database above. The unit in the
        // cart and the one picked in the dialog then count as the same, which is what lets the
        // lines merge.
        const ProductUnit carton = panelUnit(11, 1, QStringLiteral("Karton"), 12, 100000);
        ok(cart().addToCart(panelProduct(1, 10000), {.quantity = 2, .selectedUnit = carton}));
        ok(cart().addToCart(panelProduct(1, 10000)));
        QCOMPARE(lines().size(), 2);
        // Opens the dialog for the second line, one single piece. The first line already holds two
        // cartons.
        auto task = view->showQuantityInputDialog(lines()[1]);
        auto* dialog = waitForDialog<QuantityInputDialog>("QuantityInputDialog");
        QVERIFY(dialog);
        QCOMPARE(dialog->findChildren<QPushButton*>(QStringLiteral("unitChip")).size(), 1);
        dialog->chooseUnit(11);
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("quantitySuffix"))->text(), QStringLiteral("Karton"));
        dialog->field()->setText(QStringLiteral("3"));
        dialog->save();
        QCoro::waitFor(std::move(task));
        QCOMPARE(lines().size(), 1);
        QCOMPARE(lines().first().selectedUnit()->id(), 11);
        // The quantity typed belongs to the line being changed and is added to the line it joins:
        // 2 cartons + 3 cartons = 5. Neither the old single piece nor a plain overwrite with 3
        // shows up.
        QCOMPARE(lines().first().quantity(), 5.0);
    }

    // Two chips are clicked in a row. The second text has to stand alone in the note, so quick
    // notes replace each other and are not strung together.
    void noteDialogQuickNotesReplaceTheText()
    {
        ok(cart().addToCart(panelProduct(1, 1000)));
        auto task = view->showUpdateNoteDialog(lines().first());
        auto* dialog = waitForDialog<NoteDialog>("NoteDialog");
        QVERIFY(dialog);
        const auto chips = dialog->findChildren<QPushButton*>(QStringLiteral("quickNoteChip"));
        chips[1]->click();
        chips[2]->click();
        QCOMPARE(dialog->note(), QStringLiteral("Tanpa Pedas"));
        dialog->findChild<QPushButton*>(QStringLiteral("cartDialogSave"))->click();
        QCoro::waitFor(std::move(task));
        QCOMPARE(*lines().first().note(), QStringLiteral("Tanpa Pedas"));
    }

    // Clearing the cart ends its payment rows and split with it: the next sale starts with one
    // row of the same method, nothing paid and no split box.
    void clearingEndsTheSplitRows()
    {
        ok(cart().addToCart(panelProduct(1, 50000)));
        setRows({row(kCash)}, {kCash, kCard});
        // Splitting adds a second row to the one already there. The payment rows belong to the
        // view state and not to the cart, so emptying the cart has to reset them separately.
        view->toggleSplit();
        QCOMPARE(state().payments.size(), 2);
        // Moves the first row from cash to card. The check after clearing can then tell that the
        // first row's own method was kept, not the one the sale began with.
        view->choosePaymentMethod(0, kCard.id());
        view->choosePaymentMethod(1, kCash.id());
        QTest::keyClicks(view->amountField(0), QStringLiteral("20000"));
        QTRY_COMPARE(text("cartTotalPaidAmount"), QStringLiteral("Rp 20.000"));
        clearConfirmed();
        QTRY_VERIFY(lines().isEmpty());
        QVERIFY(!state().isSplitPayment);
        QCOMPARE(state().payments.size(), 1);
        QCOMPARE(state().payments.first().paymentMethodId(), kCard.id());
        QCOMPARE(state().payments.first().amount(), 0.0);

        // Starts the next sale to see the widgets as well as the state: one picker, no box for the
        // total paid and no amount field left from the split.
        ok(cart().addToCart(panelProduct(2, 10000)));
        QTRY_VERIFY(child<QWidget>("cartPayButton")->isVisible());
        QVERIFY(!child<QWidget>("cartTotalPaidBox")->isVisible());
        QCOMPARE(pickerTexts(), QStringList{"Kartu BCA"});
        // Without a split there may be no amount field at all, or one that is hidden. Both count
        // as not shown.
        QVERIFY(!view->amountField(0) || !view->amountField(0)->isVisible());
    }

    // The counterpart to the test above: clearing drops what was bought and how it was to be paid,
    // but who is buying and where they sit stay as chosen.
    void clearingKeepsCustomerAndTable()
    {
        ok(cart().addToCart(panelProduct(1, 1000)));
        setState(*f->container, selectedCustomerProvider, std::optional<Customer>(panelCustomer(1, 0)));
        state().selectedTable = TableModel(5, 3, QStringLiteral("Meja 5"));
        clearConfirmed();
        QTRY_VERIFY(lines().isEmpty());
        QVERIFY(f->container->read(selectedCustomerProvider).has_value());
        QCOMPARE(state().selectedTable->name(), QStringLiteral("Meja 5"));
    }

    // A loaded kiosk order on the panel: its line's "+" and bin are refused with the reason on the
    // panel, the line stays as ordered; "Hapus Keranjang" ends the order.
    void loadedOrderLinesAreRefusedOnThePanel()
    {
        ok(cart().addToCart(panelProduct(1, 10000), {.quantity = 2}));
        cart().setLoadedTransactionId(QStringLiteral("ksk7f3a2b9c01"));
        // A copy, since lines() refers to the live list and would follow any change that slipped
        // through.
        const QList<CartItem> ordered = lines();
        // The reason comes from the cart itself, and the panel has to show that same text. It
        // names the order by the first eight characters of its id in capitals: "ksk7f3a2b9c01"
        // becomes #KSK7F3A2.
        const QString reason = *cart().changeRefusal();
        QVERIFY(reason.contains(QStringLiteral("#KSK7F3A2")));
        for (const char* name : {"cartLinePlus", "cartLineMinus", "cartLineRemove"}) {
            // Each button starts without a message on screen, and the spy is in place before the
            // click, so the single message counted belongs to this button.
            ScaffoldMessenger::of(view)->hideCurrentSnackBar();
            QSignalSpy said(ScaffoldMessenger::of(view), &ScaffoldMessenger::snackBarShown);
            QTRY_VERIFY(child<QAbstractButton>(name));
            child<QAbstractButton>(name)->click();
            QTRY_COMPARE(said.size(), 1);
            QCOMPARE(said.first().first().toString(), reason);
            // Waits until the cart has finished its pending work before comparing. A change still
            // under way would otherwise be missed and the check would pass too early.
            ok(cart().settled());
            QCOMPARE(lines(), ordered);
        }
        // Clearing is the one change a loaded order accepts here, and it also drops the link to
        // that order.
        cart().clearCart();
        ok(cart().settled());
        QVERIFY(!cart().loadedTransactionId());
    }

    // ---- Holding and resuming

    void holdAndResumeRestoreEveryField()
    {
        // The clock is fixed because the suggested name takes the minute from it: 14:07 gives
        // "Pesanan #7".
        f->clock->setNow(QDateTime(QDate(2026, 3, 2), QTime(14, 7)));
        // Each of the three lines carries something that a held order could lose: a unit with its
        // own price, a price typed by the cashier, and a note.
        const ProductUnit dozen = panelUnit(21, 1, QStringLiteral("Lusin"), 12, 110000);
        ok(cart().addToCart(panelProduct(1, 10000), {.quantity = 2, .selectedUnit = dozen}));
        ok(cart().addToCart(panelProduct(2, 0, QStringLiteral("open_price")), {.overridePrice = 15000}));
        ok(cart().addToCart(panelProduct(3, 5000)));
        ok(cart().updateNote(lines()[2], QStringLiteral("Kurang Es")));
        cart().setLoadedTransactionId(QStringLiteral("kiosk-tx-1"));
        // Holding empties the cart, so the lines to compare with are copied beforehand.
        const QList<CartItem> before = lines();
        state().orderType = QStringLiteral("dine_in");
        state().selectedTable = TableModel(5, 3, QStringLiteral("Meja 5"));

        // Cancel changes nothing.
        auto cancelled = view->holdOrder();
        auto* dialog = waitForDialog<HoldOrderDialog>("HoldOrderDialog");
        QVERIFY(dialog);
        QCOMPARE(dialog->field()->placeholderText(), QStringLiteral("Pesanan #7"));
        dialog->findChild<QPushButton*>(QStringLiteral("cartDialogCancel"))->click();
        QCoro::waitFor(std::move(cancelled));
        QCOMPARE(lines().size(), 3);
        QVERIFY(f->container->read(pendingOrdersProvider).state().isEmpty());

        // F8 opens the hold dialog while another field has the focus.
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // The focus sits in the search field so that the key has to reach the hold action from
        // there. The window must be active first, since Qt matches shortcuts against the active
        // window.
        view->customerSearchField()->setFocus();
        // Pressing the key gives the test no task to wait for, so the signal for the closed dialog
        // marks the end instead. It has to be watched before the key is pressed.
        QSignalSpy closed(view, &CartView::dialogClosed);
        QTest::keyClick(view->customerSearchField(), Qt::Key_F8);
        dialog = waitForDialog<HoldOrderDialog>("HoldOrderDialog");
        QVERIFY(dialog);
        // Saved with the field left empty, so the suggested name shown as the placeholder becomes
        // the name of the held order.
        dialog->findChild<QPushButton*>(QStringLiteral("cartDialogSave"))->click();
        QTRY_COMPARE(closed.size(), 1);
        QTRY_VERIFY(lines().isEmpty());
        const QList<PendingOrder> held = f->container->read(pendingOrdersProvider).state();
        QCOMPARE(held.size(), 1);
        QCOMPARE(held.first().name(), QStringLiteral("Pesanan #7"));
        QCOMPARE(*held.first().loadedTransactionId(), QStringLiteral("kiosk-tx-1"));
        // The link to the kiosk order moves into the held cart and leaves the live one. Otherwise
        // the next customer's sale would be tied to that order.
        QVERIFY(!cart().loadedTransactionId());
        QCOMPARE(state().orderType, QStringLiteral("dine_in"));
        QVERIFY(!state().selectedTable);
        QCOMPARE(ScaffoldMessenger::of(view)->currentText(), QStringLiteral("Pesanan berhasil ditahan"));

        // Resuming over a cart with lines asks first; declining keeps both.
        ok(cart().addToCart(panelProduct(9, 700)));
        // Set to something other than the held order's type, so finding dine-in after resuming
        // proves that it was restored and not simply left alone.
        state().orderType = QStringLiteral("take_away");
        auto declined = view->showPendingOrders();
        auto* list = waitForDialog<PendingOrdersDialog>("PendingOrdersDialog");
        QVERIFY(list);
        // The cart has a line, so the click leads to a confirmation instead of resuming at once.
        // The task covers both dialogs and ends only after the second is answered.
        list->findChild<QPushButton*>(QStringLiteral("pendingOrderResume"))->click();
        auto* confirm = waitForDialog<QDialog>("confirmDialog");
        QVERIFY(confirm);
        confirm->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
        QCoro::waitFor(std::move(declined));
        QCOMPARE(lines().size(), 1);
        QCOMPARE(f->container->read(pendingOrdersProvider).state().size(), 1);

        auto resumed = view->showPendingOrders();
        list = waitForDialog<PendingOrdersDialog>("PendingOrdersDialog");
        QVERIFY(list);
        list->findChild<QPushButton*>(QStringLiteral("pendingOrderResume"))->click();
        confirm = waitForDialog<QDialog>("confirmDialog");
        QVERIFY(confirm);
        confirm->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
        QCoro::waitFor(std::move(resumed));
        // Three lines and not four: the resumed order replaces the line that was in the cart and
        // does not join it.
        QCOMPARE(lines().size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(lines()[i].product().id(), before[i].product().id());
            QCOMPARE(lines()[i].quantity(), before[i].quantity());
            QCOMPARE(lines()[i].unitId(), before[i].unitId());
            QCOMPARE(lines()[i].unitPrice(), before[i].unitPrice());
            QCOMPARE(lines()[i].note(), before[i].note());
        }
        // The held list was copied earlier, so its total can still be compared although the
        // provider no longer keeps the order.
        QCOMPARE(cart().totalAmount(), held.first().total());
        QCOMPARE(state().orderType, QStringLiteral("dine_in"));
        QCOMPARE(state().selectedTable->name(), QStringLiteral("Meja 5"));
        QCOMPARE(*cart().loadedTransactionId(), QStringLiteral("kiosk-tx-1"));
        QVERIFY(f->container->read(pendingOrdersProvider).state().isEmpty());
        QCOMPARE(ScaffoldMessenger::of(view)->currentText(), QStringLiteral("Pesanan dilanjutkan"));
        screenshot(QStringLiteral("cart_panel_resumed"));
    }

    // Two carts held in the same second by the same panel: both are kept under their own ids,
    // and each comes back once with its own weighed lines, type and table.
    // A name typed in the hold dialog and Enter holds the cart under that name.
    void enterInTheHoldNameHoldsTheCart()
    {
        ok(cart().addToCart(panelProduct(1, 10000)));
        auto holding = view->holdOrder();
        auto* dialog = waitForDialog<HoldOrderDialog>("HoldOrderDialog");
        QVERIFY(dialog);
        // The typed name has to win over the suggested one, and Return has to do what the save
        // button does, without a click.
        QTest::keyClicks(dialog->field(), QStringLiteral("Meja Budi"));
        QTest::keyClick(dialog->field(), Qt::Key_Return);
        QCoro::waitFor(std::move(holding));
        QTRY_VERIFY(lines().isEmpty());
        const QList<PendingOrder> held = f->container->read(pendingOrdersProvider).state();
        QCOMPARE(held.size(), 1);
        QCOMPARE(held.first().name(), QStringLiteral("Meja Budi"));
    }

    // Both holds happen at the same fixed instant, so an id or an order drawn from the time alone
    // would make them collide. They do share a name, since that comes from the minute; the ids
    // have to tell them apart.
    void twoHoldsInOneSecondResumeInTurn()
    {
        f->clock->setNow(QDateTime(QDate(2026, 3, 2), QTime(14, 7, 30)));
        const auto hold = [&] {
            auto holding = view->holdOrder();
            auto* dialog = waitForDialog<HoldOrderDialog>("HoldOrderDialog");
            QVERIFY(dialog);
            dialog->findChild<QPushButton*>(QStringLiteral("cartDialogSave"))->click();
            QCoro::waitFor(std::move(holding));
        };
        // For an empty cart only: with lines present a confirmation would open after the click and
        // this helper would wait for it without answering. It takes the first order on the list.
        const auto resumeFirst = [&] {
            auto resuming = view->showPendingOrders();
            auto* list = waitForDialog<PendingOrdersDialog>("PendingOrdersDialog");
            QVERIFY(list);
            list->findChildren<QPushButton*>(QStringLiteral("pendingOrderResume")).first()->click();
            QCoro::waitFor(std::move(resuming));
        };
        // Fractions on purpose, 0.375 and 1.25, with a price that is not whole. Quantities rounded
        // while held would show up after resuming.
        ok(cart().addToCart(panelProduct(1, 13337.5), {.quantity = 0.375}));
        state().orderType = QStringLiteral("take_away");
        hold();
        ok(cart().addToCart(panelProduct(2, 4337), {.quantity = 1.25}));
        // Only the second order gets a table. Each order is then recognisable by its type and
        // table, so a mix-up between them cannot pass.
        state().selectedTable = TableModel(5, 3, QStringLiteral("Meja 5"));
        hold();
        const QList<PendingOrder> held = f->container->read(pendingOrdersProvider).state();
        QCOMPARE(held.size(), 2);
        QVERIFY(held[0].id() != held[1].id());
        QCOMPARE(held[0].name(), held[1].name());

        resumeFirst();
        QCOMPARE(lines().size(), 1);
        QCOMPARE(lines()[0].product().id(), 1);
        QCOMPARE(lines()[0].quantity(), 0.375);
        QCOMPARE(state().orderType, QStringLiteral("take_away"));
        QVERIFY(!state().selectedTable);
        QCOMPARE(f->container->read(pendingOrdersProvider).state().size(), 1);
        // Only the order that was resumed leaves the list, and it is identified by its id because
        // the names are equal.
        QCOMPARE(f->container->read(pendingOrdersProvider).state().first().id(), held[1].id());

        // Back into the first's place, after the confirmation.
        auto resuming = view->showPendingOrders();
        auto* list = waitForDialog<PendingOrdersDialog>("PendingOrdersDialog");
        QVERIFY(list);
        list->findChild<QPushButton*>(QStringLiteral("pendingOrderResume"))->click();
        auto* confirm = waitForDialog<QDialog>("confirmDialog");
        QVERIFY(confirm);
        confirm->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
        QCoro::waitFor(std::move(resuming));
        QCOMPARE(lines().size(), 1);
        QCOMPARE(lines()[0].product().id(), 2);
        QCOMPARE(cart().totalAmount(), held[1].total());
        QCOMPARE(state().orderType, QStringLiteral("dine_in"));
        QCOMPARE(state().selectedTable->name(), QStringLiteral("Meja 5"));
        QVERIFY(f->container->read(pendingOrdersProvider).state().isEmpty());
    }

    // A take-away cart held at the restaurant (PB1, service fee) and picked by the shop's cashier on
    // the same till: refused with where it belongs, nothing in the cart and the cart still held;
    // back at the restaurant it resumes with the restaurant's charges.
    void heldCartResumesOnlyInItsOwnBranch()
    {
        // Only the restaurant charges PB1 and a service fee. The total after resuming therefore
        // shows which branch's rules were applied.
        const Branch resto(BranchFields{.id = 2, .storeId = 1, .name = QStringLiteral("Resto Demo"), .taxPb1 = 10,
                                        .isPb1Enabled = true, .serviceFee = 2000, .isServiceFeeEnabled = true});
        const Branch shop(BranchFields{.id = 1, .storeId = 1, .name = QStringLiteral("Cabang Pusat")});
        // Changes the user directly in the provider, which also changes the branch the panel works
        // for, as both come from the same user.
        const auto signIn = [&](qint64 userId, const Branch& branch) {
            setState(*f->container, currentUserProvider,
                     std::optional<User>(User({.id = userId, .username = QStringLiteral("user%1").arg(userId),
                                               .role = QStringLiteral("cashier"), .branchId = branch.id(),
                                               .branch = branch})));
        };
        const auto resumeFirst = [&] {
            auto resuming = view->showPendingOrders();
            auto* list = waitForDialog<PendingOrdersDialog>("PendingOrdersDialog");
            QVERIFY(list);
            list->findChild<QPushButton*>(QStringLiteral("pendingOrderResume"))->click();
            QCoro::waitFor(std::move(resuming));
        };
        signIn(3, resto);
        ok(cart().addToCart(panelProduct(1, 25000)));
        state().orderType = QStringLiteral("take_away");
        auto holding = view->holdOrder();
        auto* hold = waitForDialog<HoldOrderDialog>("HoldOrderDialog");
        QVERIFY(hold);
        hold->findChild<QPushButton*>(QStringLiteral("cartDialogSave"))->click();
        QCoro::waitFor(std::move(holding));
        QTRY_VERIFY(lines().isEmpty());

        // The user is taken away before the next one is set, so the panel goes through a
        // signed-out state between two cashiers, as it does on a shared till.
        setState(*f->container, currentUserProvider, std::optional<User>());
        signIn(2, shop);
        resumeFirst();
        QCOMPARE(ScaffoldMessenger::of(view)->currentText(),
                 QStringLiteral("Pesanan ini ditahan di Resto Demo dan hanya dapat dilanjutkan di cabang itu."));
        QVERIFY(lines().isEmpty());
        // The refusal must not cost anything: the order stays on the list and the cart stays
        // empty, so it can be resumed later where it belongs.
        QCOMPARE(f->container->read(pendingOrdersProvider).state().size(), 1);

        setState(*f->container, currentUserProvider, std::optional<User>());
        signIn(3, resto);
        resumeFirst();
        QTRY_COMPARE(lines().size(), 1);
        QCOMPARE(state().orderType, QStringLiteral("take_away"));
        QVERIFY(f->container->read(pendingOrdersProvider).state().isEmpty());
        // 25,000 + 10 % PB1 of 2,500 + a fee of 2,000 = 29,500. The tax is taken on the goods
        // alone; with the fee included it would be 2,700.
        QTRY_COMPARE(text("cartGrandTotal"), QStringLiteral("Total: Rp 29.500"));
    }

    // ---- At the till's size

    // The cart column of a 1280 x 720 till with a customer and a promotion: four lines fit at
    // once, the promotion's text shows whole or cut with its tooltip, the note chip reads.
    void tillSizeKeepsLinesPromotionAndNoteReadable()
    {
        window->resize(kTillCartColumn);
        // Five lines, one more than has to fit at once, so the list really scrolls and its height
        // is set by the space left over and not by its content.
        for (int i = 1; i <= 5; ++i)
            ok(cart().addToCart(panelProduct(i, 10000 + i)));
        setRows({row(kCash)});
        setState(*f->container, selectedCustomerProvider, std::optional<Customer>(panelCustomer(1, 50000)));
        promotion::Promotion promo;
        promo.id = 9;
        promo.storeId = 1;
        promo.name = QStringLiteral("Diskon Akhir Tahun Untuk Semua Pelanggan Setia");
        promo.description = QStringLiteral("Potongan 10% untuk belanja minimal Rp 50.000 sepanjang Desember");
        promo.type = QStringLiteral("percentage");
        promo.value = 10;
        promo.startDate = QDate(2025, 1, 1).startOfDay();
        promo.endDate = QDate(2030, 1, 1).startOfDay();
        choosePromotion(promo);
        // The toggle appears only after the customer has been drawn, so the sections that take
        // space from the list are in place before anything is measured.
        QTRY_VERIFY(child<QPushButton>("cartBalanceToggle")->isVisible());
        QCoreApplication::processEvents();
        screenshot(QStringLiteral("cart_panel_till_1280x720"));

        auto* list = child<QScrollArea>("cartLineList");
        const QList<QFrame*> cards = list->widget()->findChildren<QFrame*>(QStringLiteral("cartLineCard"));
        QCOMPARE(cards.size(), 5);
        const int lineHeight = cards.first()->height();
        // Measured against the visible part of the list. When it fails, the message gives both
        // heights, which shows how many pixels are missing.
        QVERIFY2(list->viewport()->height() >= 4 * lineHeight,
                 qPrintable(QStringLiteral("%1 px for lines of %2 px").arg(list->viewport()->height()).arg(lineHeight)));

        for (const char* name : {"cartPromoName", "cartPromoDescription"}) {
            auto* label = child<QLabel>(name);
            QVERIFY(label->isVisible());
            // The text shown has to fit its label. If it was shortened to do so, the tooltip must
            // hold the whole of it; a text that is cut without a tooltip fails.
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width(), name);
            const QString whole = QLatin1String(name) == QLatin1String("cartPromoName") ? promo.name : promo.description;
            QVERIFY(label->text() == whole || label->toolTip() == whole);
            // Nothing of it lies under the box's arrow.
            auto* arrow = child<QToolButton>("cartPromoOpen");
            QVERIFY(label->mapTo(window.get(), label->contentsRect().topRight()).x()
                    < arrow->mapTo(window.get(), QPoint(0, 0)).x());
        }

        auto* note = cards.first()->findChild<QPushButton*>(QStringLiteral("cartLineNote"));
        // 4.5 to 1 is the WCAG minimum for text of normal size. The ratio is measured from the
        // picture, so it covers the colours as drawn and not as named in a style.
        QVERIFY2(contrastOf(note) >= 4.5, qPrintable(QString::number(contrastOf(note))));
    }

    // A customer named in one long word at a till's size: the order card keeps to the list's
    // width (no sideways spill), the buttons beside the name stay in view, the name is whole or
    // cut with "…" and reads whole in its tooltip and accessible name.
    void longCustomerNameStaysInTheColumn_data() { addTillSizeRows(); }
    void longCustomerNameStaysInTheColumn()
    {
        QFETCH(QSize, size);
        // Beside the grid on a wide till the panel has two fifths of the width; else the page.
        window->resize(size.width() > 900 ? QSize(size.width() * 2 / 5, size.height()) : size);
        // Has no space to break at, so word wrap cannot help and only shortening keeps it in the
        // column.
        const QString customerName =
            QStringLiteral("PelangganSetiaDenganNamaYangSangatPanjangSekaliTanpaSpasiSamaSekaliDanMasihBerlanjutTerus");
        ok(cart().addToCart(panelProduct(1, 12500000)));
        setRows({row(kCash)});
        setState(*f->container, selectedCustomerProvider,
                 std::optional<Customer>(Customer({.id = 1, .name = customerName, .phone = QStringLiteral("0812")})));
        QTRY_VERIFY(child<QWidget>("cartCustomerCard")->isVisible());
        QCoreApplication::processEvents();
        screenshot(QStringLiteral("cart_panel_long_customer_%1x%2").arg(size.width()).arg(size.height()));

        auto* list = child<QScrollArea>("cartLineList");
        // A content widget wider than the view is what would push the buttons out sideways, so it
        // is checked before the single buttons.
        QVERIFY2(list->widget()->width() <= list->viewport()->width(),
                 qPrintable(QStringLiteral("list %1 px in a view of %2 px")
                                .arg(list->widget()->width())
                                .arg(list->viewport()->width())));
        for (const char* name : {"cartCustomerRemove", "cartCustomerChange", "cartLineRemove"}) {
            // The button's rectangle is moved into the coordinates of the visible area and has to
            // lie in it completely, top and bottom included.
            auto* w = child<QWidget>(name);
            QVERIFY2(list->viewport()->rect().contains(QRect(w->mapTo(list->viewport(), QPoint(0, 0)), w->size())), name);
        }
        auto* shown = child<QLabel>("cartCustomerName");
        QVERIFY(shown->fontMetrics().horizontalAdvance(shown->text()) <= shown->contentsRect().width());
        // Either the whole name is shown, or it ends in an ellipsis with the whole in the tooltip.
        // The accessible name is never shortened, so a screen reader gets all of it.
        QVERIFY(shown->text() == customerName || (shown->text().endsWith(QChar(0x2026)) && shown->toolTip() == customerName));
        QCOMPARE(shown->accessibleName(), customerName);
    }

    // Lines with a long name, a serial or batch number and a long note at a till's size: every
    // button of each line stays inside the list's view (no sideways scroll), each text is cut with
    // "…" and whole in its tooltip and accessible name. So again after the note is edited twice
    // and after a line is removed and its product added again.
    void longLineKeepsItsButtonsInTheColumn_data() { addTillSizeRows(); }
    void longLineKeepsItsButtonsInTheColumn()
    {
        QFETCH(QSize, size);
        // Beside the grid on a wide till the panel has two fifths of the width; else the page.
        const QSize column = size.width() > 900 ? QSize(size.width() * 2 / 5, size.height()) : size;
        window->resize(column);
        const QString longWords = QStringLiteral("Kopi Susu Gula Aren Dengan Tambahan Sirup Karamel Dan Krim Kocok "
                                                 "Ukuran Besar Sekali Untuk Dibawa Pulang Tanpa Sedotan Plastik");
        const QString serial = QStringLiteral("SN2025-IDN-0000000000000000000000000000000000000000000000000000001337");
        const QString batch = QStringLiteral("LOT-2025-12-31-GUDANG-UTAMA-RAK-B-000000000000000000000000000000125");
        const QString note = QStringLiteral("Gula & es dipisah, jangan terlalu manis, tambahkan es batu di gelas "
                                            "terpisah dan bungkus rapat supaya tidak tumpah di jalan");
        // The id is appended to the long name, so the last character tells the lines apart. The
        // checks below rely on this to know which line has the serial and which the batch.
        const auto named = [&](qint64 id, bool weighable) {
            return product::Product({.id = id, .storeId = 1, .name = longWords + QString::number(id),
                                     .sku = QStringLiteral("SKU%1").arg(id), .price = 13337.5,
                                     .productType = QStringLiteral("finished_good"), .isWeighable = weighable});
        };
        const product::Product serialProduct = named(1, false);
        const product::Product weighed = named(2, true);
        const product::Product plain = named(3, false);
        // Three kinds of line: a serial number with a note, a weighed quantity with a batch number
        // and a note, and one with neither. The last shows that the checks do not demand parts a
        // line does not have.
        ok(cart().addToCart(serialProduct, {.serialNumber = serial}));
        ok(cart().addToCart(weighed, {.quantity = 0.125, .selectedUnit = panelUnit(7, 2, QStringLiteral("kg"), 1),
                                      .batchNumber = batch}));
        ok(cart().addToCart(plain, {.quantity = 3}));
        ok(cart().updateNote(lines().at(0), note));
        ok(cart().updateNote(lines().at(1), note));

        auto* list = child<QScrollArea>("cartLineList");
        // Gathers every misfit as text instead of stopping at the first. An empty result means
        // that all fits, and a failed comparison prints the full list. It is a lambda so the same
        // checks can run after each change to the cart.
        const auto misfits = [&] {
            QCoreApplication::processEvents();
            QStringList out;
            QWidget* view = list->viewport();
            // A window cannot be made smaller than its layout's minimum, so one that ended up
            // wider than asked for means that some content refuses to shrink.
            if (window->width() > column.width())
                out << QStringLiteral("panel %1 px wide for a column of %2 px").arg(window->width()).arg(column.width());
            if (list->widget()->width() > view->width())
                out << QStringLiteral("list %1 px in a view of %2 px").arg(list->widget()->width()).arg(view->width());
            if (list->horizontalScrollBar()->maximum() > 0)
                out << QStringLiteral("sideways scroll of %1 px").arg(list->horizontalScrollBar()->maximum());
            int cards = 0;
            for (QFrame* card : list->widget()->findChildren<QFrame*>(QStringLiteral("cartLineCard"))) {
                // Cards replaced by a redraw may still exist as hidden children. They are skipped
                // and not counted, so the comparison with the number of lines further down stays
                // exact.
                if (card->isHidden() || card->parentWidget()->isHidden())
                    continue;
                ++cards;
                const QString name = card->findChild<QLabel*>(QStringLiteral("cartLineName"))->accessibleName();
                for (const char* part : {"cartLineMinus", "cartLineQuantity", "cartLinePlus", "cartLineRemove"}) {
                    auto* w = card->findChild<QWidget*>(QLatin1String(part));
                    const QRect r(w->mapTo(view, QPoint(0, 0)), w->size());
                    // Only left and right matter here, as the list may scroll up and down.
                    // QRect::right() is the last pixel inside, so it is compared with the view's
                    // own right().
                    if (r.left() < 0 || r.right() > view->rect().right())
                        out << QStringLiteral("%1 of %2 at %3..%4 in %5 px").arg(QLatin1String(part), name.right(1))
                                   .arg(r.left()).arg(r.right()).arg(view->width());
                }
                for (QLabel* label : card->findChildren<QLabel*>())
                    if (label->isVisible() && label->fontMetrics().horizontalAdvance(label->text()) > label->contentsRect().width() + 1)
                        out << QStringLiteral("\"%1\" overflows its label").arg(label->text());
                auto* nameLabel = card->findChild<QLabel*>(QStringLiteral("cartLineName"));
                if (!name.startsWith(longWords) || !(nameLabel->text() == name || cutButWhole(nameLabel, name)))
                    out << QStringLiteral("name \"%1\" not cut but whole").arg(nameLabel->text());
                // Absent on the line with neither serial nor batch number. The prefix is part of
                // the text, so it has to appear in the accessible name too.
                if (auto* t = card->findChild<QLabel*>(QStringLiteral("cartLineTracking"))) {
                    const QString whole = name.endsWith(QLatin1Char('1')) ? QStringLiteral("SN: ") + serial
                                                                         : QStringLiteral("Batch: ") + batch;
                    if (t->accessibleName() != whole || !(t->text() == whole || cutButWhole(t, whole)))
                        out << QStringLiteral("tracking \"%1\" not cut but whole").arg(t->text());
                }
                auto* n = card->findChild<QPushButton*>(QStringLiteral("cartLineNote"));
                // An empty tooltip marks a line without a note. Its chip has no text to compare,
                // so the rest is skipped.
                if (n->toolTip().isEmpty())
                    continue;
                const QRect r(n->mapTo(view, QPoint(0, 0)), n->size());
                if (r.right() > view->rect().right())
                    out << QStringLiteral("note at %1..%2 in %3 px").arg(r.left()).arg(r.right()).arg(view->width());
                // Shown as typed: "&" is no shortcut mark.
                const QString shown = QString(n->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
                // Without its ellipsis the shown text has to be the beginning of the whole note.
                // That catches a chip that was cut from an older note.
                if (!shown.endsWith(QChar(0x2026)) || !n->toolTip().startsWith(shown.chopped(1))
                    || !n->accessibleName().endsWith(n->toolTip()))
                    out << QStringLiteral("note \"%1\" not cut but whole").arg(n->text());
            }
            // Compares drawn cards with cart lines, which catches both a card left behind and one
            // missing after lines are removed and added.
            if (cards != lines().size())
                out << QStringLiteral("%1 cards for %2 lines").arg(cards).arg(lines().size());
            return out.join(QLatin1Char('\n'));
        };
        QTRY_COMPARE(list->widget()->findChildren<QFrame*>(QStringLiteral("cartLineCard")).size(), 3);
        screenshot(QStringLiteral("cart_panel_long_lines_%1x%2").arg(size.width()).arg(size.height()));
        QCOMPARE(misfits(), QString());

        // A note edited twice, the second time longer still: the chip is redrawn for the new text.
        const QString longer = note + QStringLiteral(" — dan satu lagi & terakhir");
        ok(cart().updateNote(lines().at(0), QStringLiteral("Pendek")));
        ok(cart().updateNote(lines().at(0), longer));
        QCOMPARE(*lines().at(0).note(), longer);
        QCOMPARE(misfits(), QString());
        // Looks for a visible chip that carries the newest note, since a chip from the earlier
        // drawing may still exist but is hidden.
        QTRY_VERIFY(std::ranges::any_of(list->widget()->findChildren<QPushButton*>(QStringLiteral("cartLineNote")),
                                        [&](QPushButton* n) { return n->isVisible() && n->toolTip() == longer; }));

        // The serial line removed and its product added again with the same serial.
        cart().removeFromCart(lines().at(0));
        ok(cart().settled());
        QCOMPARE(lines().size(), 2);
        ok(cart().addToCart(serialProduct, {.serialNumber = serial}));
        QCOMPARE(lines().size(), 3);
        QCOMPARE(misfits(), QString());
    }

    // On the cart page of an 800 x 600 till with table management, a table named in one long
    // word is cut with "…" beside the order types, whole in its tooltip and accessible name.
    void longTableNameIsCutBesideTheOrderTypes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("tableName");
        // One word without spaces, so it cannot wrap and has to be shortened to share the row with
        // the two order types.
        const QString longName =
            QStringLiteral("MejaTerasBelakangDekatKolamIkanKoiLantaiDuaSebelahTanggaDaruratDanJendelaBesar");
        QTest::newRow("cart page 800x600, long name") << QSize(800, 600) << longName;
        // The control case: a name that fits must be shown whole and must have no tooltip.
        QTest::newRow("cart column, short name") << kTillCartColumn << QStringLiteral("Meja 1");
        QTest::newRow("cart column, long name") << kTillCartColumn << longName;
    }
    void longTableNameIsCutBesideTheOrderTypes()
    {
        QFETCH(QSize, size);
        QFETCH(QString, tableName);
        window->resize(size);
        const Branch branch(BranchFields{.id = 3, .name = QStringLiteral("Pusat"), .isTableManagementEnabled = true});
        setState(*f->container, currentUserProvider,
                 std::optional<User>(User({.id = 5, .username = QStringLiteral("kasir"), .role = QStringLiteral("cashier"),
                                           .branchId = 3, .branch = branch})));
        ok(cart().addToCart(panelProduct(1, 13337.5)));
        state().selectedTable = TableModel(5, 3, tableName);
        state().notifyChanged();
        QTRY_VERIFY(child<QPushButton>("cartTableSelector")->isVisible());
        QCoreApplication::processEvents();
        // The length of the name is part of the file name, so the short and the long case at the
        // same size do not overwrite each other's picture.
        screenshot(QStringLiteral("cart_panel_table_%1x%2_%3").arg(size.width()).arg(size.height()).arg(tableName.size()));
        auto* list = child<QScrollArea>("cartLineList");
        QTRY_VERIFY2(list->widget()->width() <= list->viewport()->width(),
                     qPrintable(QStringLiteral("list %1 px in a view of %2 px")
                                    .arg(list->widget()->width())
                                    .arg(list->viewport()->width())));
        // True only if the widget lies completely within the visible part of the list, so a button
        // pushed out on any side fails.
        const auto inView = [list](QWidget* w) {
            return list->viewport()->rect().contains(QRect(w->mapTo(list->viewport(), QPoint(0, 0)), w->size()));
        };
        auto* table = child<QPushButton>("cartTableSelector");
        QVERIFY(inView(table));
        QVERIFY(inView(child<QWidget>("cartLinePlus")));
        QVERIFY(inView(child<QWidget>("cartLineRemove")));
        QVERIFY(inView(child<QPushButton>("cartDineIn")) && inView(child<QPushButton>("cartTakeAway")));
        QVERIFY(table->text() == tableName || table->text().endsWith(QChar(0x2026)));
        // The tooltip exists only when something was cut, while the accessible name carries the
        // full table name in both cases.
        QCOMPARE(table->toolTip(), table->text() == tableName ? QString() : tableName);
        QCOMPARE(table->accessibleName(), tableName);
    }

    // ---- Payment section

    // With a customer, a promotion, the balance and a split payment, the totals of the bottom
    // section stay one under the other: no two of their texts overlap, none leaves the panel.
    void totalsRowsDoNotOverlap_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("cart column, 400x720") << kTillCartColumn;
        QTest::newRow("cart page, 1280x720") << QSize(1280, 720);
    }
    void totalsRowsDoNotOverlap()
    {
        QFETCH(QSize, size);
        window->resize(size);
        // Prices of 12,500.50, 25,001 and 37,501.50 add up to 75,003, well above the customer's
        // 20,000. The balance is then used in full and a remainder is still left to pay.
        for (int i = 1; i <= 3; ++i)
            ok(cart().addToCart(panelProduct(i, 12500.5 * i)));
        setRows({row(kCash)});
        setState(*f->container, selectedCustomerProvider, std::optional<Customer>(panelCustomer(1, 20000)));
        promotion::Promotion promo;
        promo.id = 9;
        promo.storeId = 1;
        promo.name = QStringLiteral("Diskon Akhir Tahun");
        promo.type = QStringLiteral("percentage");
        promo.value = 10;
        promo.startDate = QDate(2025, 1, 1).startOfDay();
        promo.endDate = QDate(2030, 1, 1).startOfDay();
        choosePromotion(promo);
        QTRY_VERIFY(child<QPushButton>("cartBalanceToggle")->isVisible());
        view->toggleBalance();
        QVERIFY(state().balanceAmount > 0);

        auto* bottom = child<QWidget>("cartBottomSection");
        // Returns a list of every problem found, empty when there is none. Positions are taken in
        // window coordinates, since the texts sit in different nested widgets and could not be
        // compared otherwise.
        const auto overlaps = [&] {
            QCoreApplication::processEvents();
            QStringList out;
            QList<std::pair<QString, QRect>> shown;
            for (QLabel* label : bottom->findChildren<QLabel*>()) {
                if (!label->isVisible() || label->text().isEmpty())
                    continue;
                shown.append({label->text(), QRect(label->mapTo(window.get(), QPoint(0, 0)), label->size())});
                // Rich text is left out because its string contains markup, and wrapped text
                // because it may use several lines; measuring either as one line would report a
                // cut that is not there.
                if (label->textFormat() != Qt::RichText && !label->wordWrap()
                    && label->fontMetrics().horizontalAdvance(label->text()) > label->contentsRect().width() + 1)
                    out << QStringLiteral("\"%1\" cut").arg(label->text());
            }
            auto* pay = child<QPushButton>("cartPayButton");
            if (pay->fontMetrics().horizontalAdvance(pay->text()) > pay->contentsRect().width())
                out << QStringLiteral("\"%1\" cut").arg(pay->text());
            // The pay button joins the labels, so a text running into the button is caught as well
            // as two labels running into each other.
            shown.append({pay->text(), QRect(pay->mapTo(window.get(), QPoint(0, 0)), pay->size())});
            for (qsizetype a = 0; a < shown.size(); ++a) {
                if (!window->rect().contains(shown.at(a).second))
                    out << QStringLiteral("\"%1\" outside the panel").arg(shown.at(a).first);
                // Starting after a compares each pair once and never a text with itself.
                for (qsizetype b = a + 1; b < shown.size(); ++b)
                    if (shown.at(a).second.intersects(shown.at(b).second))
                        out << QStringLiteral("\"%1\" over \"%2\"").arg(shown.at(a).first, shown.at(b).first);
            }
            return out.join(QLatin1Char('\n'));
        };
        // Redrawn more than once, as a till does: the rows of an earlier drawing are gone.
        QCOMPARE(overlaps(), QString());
        // Makes sure the promotion row exists, since a missing row could not overlap anything and
        // the check above would pass for the wrong reason.
        QVERIFY(child<QWidget>("summaryPromotion"));
        view->toggleSplit();
        QCOMPARE(overlaps(), QString());
        QVERIFY(child<QLabel>("cartTotalPaidBalance")->isVisible());
        screenshot(QStringLiteral("cart_panel_totals_%1x%2").arg(size.width()).arg(size.height()));
        // Leaving the split again removes its rows. What the split view added must be gone, not
        // left lying under the simple view.
        view->toggleSplit();
        QCOMPARE(overlaps(), QString());
    }


    // A chosen 10 % promotion capped at 3,000 from 40,000 follows each change of the cart: its
    // row comes and goes with the minimum, the box keeps the choice, and the total follows.
    void promotionRowFollowsTheMinimum()
    {
        ok(cart().addToCart(panelProduct(1, 4337), {.quantity = 1.5}));
        ok(cart().addToCart(panelProduct(2, 13337.5), {.quantity = 3}));
        // A card row switches off the rounding to hundreds, so the totals below show the discount
        // alone.
        setRows({row(kCard)});
        promotion::Promotion promo;
        promo.id = 5;
        promo.storeId = 1;
        promo.name = QStringLiteral("Hemat 10%");
        promo.type = QStringLiteral("percentage");
        promo.value = 10;
        promo.maxDiscount = 3000;
        promo.minSubtotal = 40000;
        promo.startDate = QDate(2025, 1, 1).startOfDay();
        promo.endDate = QDate(2030, 1, 1).startOfDay();
        choosePromotion(promo);
        // 1.5 x 4,337 + 3 x 13,337.5 = 46,518. Ten per cent would be 4,651.80, so the cap of 3,000
        // applies and 43,518 is left.
        QTRY_COMPARE(summary("summaryPromotion"), QStringLiteral("-Rp 3.000"));
        QCOMPARE(text("cartGrandTotal"), QStringLiteral("Total: Rp 43.518"));

        cart().removeFromCart(lines().first());  // 40,012.5 still reaches the minimum
        QTRY_COMPARE(lines().size(), 1);
        // 40,012.5 - 3,000 = 37,012.5, which is shown rounded as 37.013. The subtotal is just
        // above the minimum, so the discount stays at its cap.
        QTRY_COMPARE(text("cartGrandTotal"), QStringLiteral("Total: Rp 37.013"));
        QCOMPARE(summary("summaryPromotion"), QStringLiteral("-Rp 3.000"));
        ok(cart().updateQuantity(lines().first(), 2));  // 26,675: below it
        QTRY_COMPARE(summary("summaryPromotion"), QString());
        QCOMPARE(text("cartGrandTotal"), QStringLiteral("Total: Rp 26.675"));
        QCOMPARE(child<QLabel>("cartPromoName")->text(), promo.name);  // still chosen
        // Back at 40,012.5 the discount returns by itself; the cashier does not have to choose the
        // promotion again.
        ok(cart().updateQuantity(lines().first(), 3));
        QTRY_COMPARE(summary("summaryPromotion"), QStringLiteral("-Rp 3.000"));
    }

    void cashRowsRoundDownCardRowsDoNot()
    {
        ok(cart().addToCart(panelProduct(1, 10050)));
        setRows({row(kCash)});
        // 10,050 in cash goes down to 10,000, and the difference is shown as a row of its own.
        // With a whole hundred there would be nothing to show.
        QTRY_COMPARE(summary("summaryRounding"), QStringLiteral("-Rp 50"));
        QCOMPARE(text("cartGrandTotal"), QStringLiteral("Total: Rp 10.000"));
        QCOMPARE(child<QPushButton>("cartPayButton")->text(), QStringLiteral("Selesaikan Pembayaran"));
        screenshot(QStringLiteral("cart_panel_cash"));
        // Below the method picker the rows show the panel's white, not a grey box.
        QWidget* rows = child<QScrollArea>("cartPaymentRows")->viewport();
        // A point two pixels from the left and bottom edges of the payment area, where no picker
        // is drawn. The colour is read from a picture of the whole window, so it is the one really
        // seen.
        const QPoint belowPicker = rows->mapTo(window.get(), QPoint(2, rows->height() - 2));
        QCOMPARE(window->grab().toImage().pixelColor(belowPicker), QColor(Qt::white));

        // Changing the method of the existing row is enough to redo the total: the rounding row
        // vanishes and the full 10,050 is due.
        view->choosePaymentMethod(0, kCard.id());
        QTRY_COMPARE(summary("summaryRounding"), QString());
        QCOMPARE(text("cartGrandTotal"), QStringLiteral("Total: Rp 10.050"));
        QCOMPARE(child<PaymentSelectionWidget>("PaymentSelectionWidget")->displayText(), QStringLiteral("Kartu BCA"));
    }

    void splitRowsAddUp()
    {
        ok(cart().addToCart(panelProduct(1, 10000)));
        // The store has a single method, so a split can only repeat it. Both rows then have the
        // same id and must still keep separate amounts.
        setRows({row(kCash)}, {kCash});
        view->toggleSplit();  // the store's one method is added again
        QCOMPARE(state().payments.size(), 2);
        QCOMPARE(state().payments[1].paymentMethodId(), kCash.id());
        // Each row shows the method it will send, and its sheet offers it.
        QStringList shown;
        // The list in braces is wrapped in parentheses because the macro would otherwise split it
        // at its commas. The call is repeated on each try, so freshly drawn pickers are seen.
        QTRY_COMPARE((shown = pickerTexts()), (QStringList{"Tunai", "Tunai"}));
        for (PaymentSelectionWidget* picker : window->findChildren<PaymentSelectionWidget*>())
            if (picker->isVisibleTo(window.get()))
                QCOMPARE(picker->methods().size(), 1);
        // Adding a further row by hand is stricter than splitting: it offers only methods not yet
        // in use, and with none left it says so instead of repeating one.
        view->addPayment();
        QCOMPARE(ScaffoldMessenger::of(view)->currentText(),
                 QStringLiteral("Semua metode pembayaran yang tersedia sudah digunakan."));

        // Digits are grouped while typing, so the field reads "6.000" although only "6000" was
        // typed.
        QTest::keyClicks(view->amountField(0), QStringLiteral("6000"));
        QCOMPARE(view->amountField(0)->text(), QStringLiteral("6.000"));
        // 10,000 due less 6,000 in the first row gives 4,000. Both the field and the stored row
        // are checked, because one could change without the other.
        view->fillRemaining(1);
        QCOMPARE(view->amountField(1)->text(), QStringLiteral("4.000"));
        QCOMPARE(state().payments[1].amount(), 4000.0);
        QTRY_VERIFY(child<QWidget>("cartTotalPaidBox")->property("matches").toBool());
        // Selecting first makes the typed digits replace the old amount. 6,000 + 3,999 = 9,999 is
        // one short, and that is enough for the box to stop reporting a match.
        view->amountField(1)->selectAll();
        QTest::keyClicks(view->amountField(1), QStringLiteral("3999"));
        QTRY_VERIFY(!child<QWidget>("cartTotalPaidBox")->property("matches").toBool());
        QCOMPARE(text("cartTotalPaidAmount"), QStringLiteral("Rp 9.999"));
        screenshot(QStringLiteral("cart_panel_split"));

        // Ending the split keeps the first row as it is, with its 6,000, and drops the second.
        view->toggleSplit();
        QCOMPARE(state().payments.size(), 1);
        QCOMPARE(state().payments[0].amount(), 6000.0);
    }

    // The balance is capped at the customer's balance and at the sale's total, and ends with a
    // change of customer.
    void balanceIsCappedAndEndsWithTheCustomer()
    {
        ok(cart().addToCart(panelProduct(1, 30000)));
        setRows({row(kCash)});
        setState(*f->container, selectedCustomerProvider, std::optional<Customer>(panelCustomer(1, 50000)));
        QTRY_VERIFY(child<QPushButton>("cartBalanceToggle")->isVisible());
        QCOMPARE(child<QPushButton>("cartBalanceToggle")->text(), QStringLiteral("Pakai Saldo?"));
        // Switching the balance on fills in as much as possible: the customer has 50,000, but the
        // sale is only 30,000.
        view->toggleBalance();
        QCOMPARE(state().balanceAmount, 30000.0);
        QCOMPARE(view->balanceField()->text(), QStringLiteral("30.000"));
        view->balanceField()->clear();
        // Typing more than is owed is corrected in the field as well as in the state, so the
        // cashier does not see 80,000 while 30,000 is charged.
        QTest::keyClicks(view->balanceField(), QStringLiteral("80000"));
        QCOMPARE(state().balanceAmount, 30000.0);
        QCOMPARE(view->balanceField()->text(), QStringLiteral("30.000"));
        view->balanceField()->clear();
        QTest::keyClicks(view->balanceField(), QStringLiteral("3000"));
        QCOMPARE(state().balanceAmount, 3000.0);
        // 30,000 - 3,000 = 27,000 is still to be paid, and the pay button names that amount.
        QTRY_COMPARE(child<QPushButton>("cartPayButton")->text(), QStringLiteral("Bayar Sisa: Rp 27.000"));
        screenshot(QStringLiteral("cart_panel_balance"));

        // An amount entered for one customer must not be taken from another. The change switches
        // the balance off and empties the field instead of capping it anew.
        setState(*f->container, selectedCustomerProvider, std::optional<Customer>(panelCustomer(2, 90000)));
        QVERIFY(!state().useBalance);
        QCOMPARE(state().balanceAmount, 0.0);
        QVERIFY(view->balanceField()->text().isEmpty());

        view->toggleBalance();
        QCOMPARE(state().balanceAmount, 30000.0);
        // Removing the customer has the same effect on the balance as changing to another, and the
        // search field comes back for the next choice.
        child<QToolButton>("cartCustomerRemove")->click();
        QVERIFY(!state().useBalance);
        QCOMPARE(state().balanceAmount, 0.0);
        QVERIFY(child<QLineEdit>("cartCustomerSearch")->isVisible());
    }

    void quickSearchWithOneHitSelects()
    {
        ok(cart().addToCart(panelProduct(1, 1000)));
        QJsonObject customer{{"id", 8}, {"name", "Sari"}, {"balance", 0}, {"created_at", "2026-01-01T00:00:00Z"}};
        // Just one customer in the answer, which is the condition for selecting without asking.
        f->server->on("GET", "/api/customers", StandInAnswer{200, QJsonObject{{"data", QJsonArray{customer}}}});
        view->customerSearchField()->setText(QStringLiteral("sari"));
        QCoro::waitFor(view->handleCustomerQuickSearch(QStringLiteral("sari")));
        const RecordedRequest request = f->server->requestsTo("GET", "/api/customers").first();
        // Two results are all that is needed to tell a single hit from several, so the request
        // asks for no more than that.
        QCOMPARE(request.queryValue(QStringLiteral("limit")), QStringLiteral("2"));
        QCOMPARE(request.queryValue(QStringLiteral("search")), QStringLiteral("sari"));
        QCOMPARE(request.header(QStringLiteral("Authorization")), QStringLiteral("Bearer tok"));
        QCOMPARE(f->container->read(selectedCustomerProvider)->name(), QStringLiteral("Sari"));
        // The field is emptied once the customer is chosen, so the next search starts clean.
        QVERIFY(view->customerSearchField()->text().isEmpty());
        QCOMPARE(ScaffoldMessenger::of(view)->currentText(), QStringLiteral("Customer Sari selected"));
    }

    void shortcutsAreShownAndPayFollowsProcessing()
    {
        // The keys are read from the actions, since those are what the keyboard triggers. The
        // tooltip on the button is checked apart from them, because it is only text.
        QCOMPARE(view->payAction()->shortcut(), QKeySequence(Qt::Key_F12));
        QCOMPARE(view->holdAction()->shortcut(), QKeySequence(Qt::Key_F8));
        QCOMPARE(view->clearAction()->shortcut(), QKeySequence(Qt::Key_F7));
        QVERIFY(child<QPushButton>("cartPayButton")->toolTip().contains(QStringLiteral("F12")));
        ok(cart().addToCart(panelProduct(1, 1000)));
        QTRY_VERIFY(view->payAction()->isEnabled());
        // Stands for a sale on its way to the server. Button and action both have to go off, or
        // the key could start a second checkout while the first is running.
        state().isProcessing = true;
        state().notifyChanged();
        QVERIFY(!child<QPushButton>("cartPayButton")->isEnabled());
        QVERIFY(!view->payAction()->isEnabled());
        // Every sale in flight shows the very same picture: the style keeps what it greys for the
        // disabled button under the picture's identity, once, not once more per sale.
        const qint64 inFlight = child<QPushButton>("cartPayButton")->icon().cacheKey();
        state().isProcessing = false;
        state().notifyChanged();
        QVERIFY(child<QPushButton>("cartPayButton")->icon().isNull());
        state().isProcessing = true;
        state().notifyChanged();
        QCOMPARE(child<QPushButton>("cartPayButton")->icon().cacheKey(), inFlight);
    }

    // The payment picker's sheet: chips, filter, empty text, and a tap on the chosen card.
    void paymentPickerSheet()
    {
        // The chosen id 99 belongs to no method, and the last argument takes away the filter chip
        // for cards. The sheet then shows three chips and marks no card as selected.
        PaymentSelectionSheet hidden({kCash, kCard, kQris}, 99, true);
        QStringList chips;
        for (QPushButton* chip : hidden.findChildren<QPushButton*>(QStringLiteral("paymentFilterChip")))
            chips << chip->text();
        QCOMPARE(chips, (QStringList{"Semua", "Pembayaran Tunai", "Digital"}));
        QCOMPARE(hidden.visibleMethods().size(), 3);  // card methods still listed under "all"
        for (QPushButton* card : hidden.findChildren<QPushButton*>(QStringLiteral("paymentMethodCard")))
            QVERIFY(!card->property("selected").toBool());

        // Has no cash method on purpose, so filtering by cash leads to the empty text.
        PaymentSelectionSheet sheet({kCard, kQris}, kQris.id(), false);
        sheet.setFilter(QStringLiteral("cash"));
        // Exactly one such label, reached after events have run, so a label from an earlier
        // drawing is not left beside the new one.
        QTRY_COMPARE(sheet.findChildren<QLabel*>(QStringLiteral("paymentPickerEmpty")).size(), 1);
        QCOMPARE(sheet.findChild<QLabel*>(QStringLiteral("paymentPickerEmpty"))->text(),
                 QStringLiteral("Metode CASH tidak ditemukan"));
        sheet.setFilter(QStringLiteral("digital"));
        QCOMPARE(sheet.visibleMethods().size(), 1);
        QSignalSpy chosen(&sheet, &PaymentSelectionSheet::methodChosen);
        QPushButton* qris = nullptr;
        // The sheet is never shown, so visibility is asked relative to it; a card filtered out may
        // still exist as a hidden child.
        for (QPushButton* card : sheet.findChildren<QPushButton*>(QStringLiteral("paymentMethodCard")))
            if (card->isVisibleTo(&sheet) && card->property("methodId").toLongLong() == kQris.id())
                qris = card;
        QVERIFY(qris);
        QVERIFY(qris->property("selected").toBool());
        // Tapping the method that is already chosen still reports it, so the caller gets an answer
        // and not silence.
        qris->click();
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().first().toLongLong(), kQris.id());

        // An id missing from the offered methods shows the prompt to choose one instead of an
        // empty text.
        PaymentSelectionWidget unknown({kCash}, 42, {}, false);
        QCOMPARE(unknown.displayText(), QStringLiteral("Pilih Pembayaran"));
    }

    // The callback for a finished checkout is optional. Without one the screen still builds its
    // panel and leaves the callback empty, so code that calls it has to test it first.
    void cartScreenShowsThePanelWithoutCallback()
    {
        CartScreen screen(*f->container);
        QVERIFY(screen.cartView());
        QVERIFY(!screen.cartView()->state()->onCheckoutSuccess);
    }
};

// Supplies main() with an application object and runs each private slot as a test. The generated
// file is included below because a class with Q_OBJECT in a source file needs its meta-object code
// compiled in that same file.
QTEST_MAIN(TestCartPanel)
#include "tst_cart_panel.moc"
