/*
 * Exercises the order board at two levels. Data rows pass hand-built orders straight to the static
 * grouping and number functions. The remaining tests drive a real board through KitchenFixture:
 * the served transactions are filled in before make(), then come sign-in and startFeed(), and only
 * then is the board built. Later changes reach the board through the event loop, so those tests
 * wait with QTRY macros and pump events before asserting that something did not happen.
 */
#include <QtTest>

#include <QToolButton>
#include <QLabel>

#include "features/kitchen/kitchen_fixture.h"
#include "features/order/presentation/order_display_screen.h"
#include "features/order/presentation/order_number_text.h"
#include "support/till_sizes.h"

namespace {

// The status is fixed at "paid", so rows differ only in id, transaction and kitchen status. The
// default branch 3 is the one the live tests give their boards.
OrderModel boardOrder(qint64 id, const QString& transactionId, const QString& kitchenStatus, qint64 branchId = 3)
{
    OrderFields o;
    o.id = id;
    o.branchId = branchId;
    o.transactionId = transactionId;
    o.status = QStringLiteral("paid");
    o.kitchenStatus = kitchenStatus;
    return OrderModel(o);
}

// The kitchen statuses that fill each column. "delivered" is in neither list, yet a delivered
// order still belongs to its transaction.
const QStringList kPreparing{QStringLiteral("pending"), QStringLiteral("cooking")};
const QStringList kReady{QStringLiteral("ready")};

} // namespace

class TestOrderDisplayScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void columns_data()
    {
        QTest::addColumn<QList<OrderModel>>("orders");
        QTest::addColumn<QStringList>("preparing");
        QTest::addColumn<QStringList>("ready");
        // One unfinished order holds back the whole transaction: order 1 is ready, but order 2 of
        // the same id is still cooking, so the ready column must stay empty.
        QTest::newRow("ready and cooking: preparing only")
            << QList<OrderModel>{boardOrder(1, "abcd1234", "ready"), boardOrder(2, "abcd1234", "cooking")}
            << QStringList{"#ABCD1234"} << QStringList{};
        QTest::newRow("ready and delivered: ready")
            << QList<OrderModel>{boardOrder(1, "T1", "ready"), boardOrder(2, "T1", "delivered")} << QStringList{}
            << QStringList{"#T1"};
        // With nothing left in "ready" the number leaves both columns, unlike the row above, where
        // one ready order kept it on the board.
        QTest::newRow("all delivered: gone")
            << QList<OrderModel>{boardOrder(1, "T1", "delivered"), boardOrder(2, "T1", "delivered")} << QStringList{}
            << QStringList{};
        QTest::newRow("cancelled and served are ignored")
            << QList<OrderModel>{boardOrder(1, "T1", "ready"), boardOrder(2, "T1", "cancelled"), boardOrder(3, "T1", "served")}
            << QStringList{} << QStringList{"#T1"};
        // Orders without a transaction id must not be grouped under the shared empty string.
        // Orders 41 and 42 land in different columns, each under its own id and without the "#".
        QTest::newRow("empty id shows the order number")
            << QList<OrderModel>{boardOrder(41, "", "ready"), boardOrder(42, "", "pending")} << QStringList{"42"}
            << QStringList{"41"};
        // The first eight characters of "trx-20260501-abcdef" are "trx-2026", giving "#TRX-2026",
        // nine characters with the sign.
        QTest::newRow("long id: the kiosk ticket's first 8 in upper case")
            << QList<OrderModel>{boardOrder(1, "trx-20260501-abcdef", "cooking")} << QStringList{"#TRX-2026"} << QStringList{};
    }
    void columns()
    {
        QFETCH(QList<OrderModel>, orders);
        QFETCH(QStringList, preparing);
        QFETCH(QStringList, ready);
        // The same orders go through the grouping once for each status list, so every row proves
        // both where a number appears and where it does not.
        QCOMPARE(OrderDisplayScreen::_getTransactionsByStatus(orders, kPreparing), preparing);
        QCOMPARE(OrderDisplayScreen::_getTransactionsByStatus(orders, kReady), ready);
    }

    // The board and the kiosk ticket show one number for one order.
    void numberMatchesTheKioskTicket()
    {
        QCOMPARE(orderNumberText(QStringLiteral("a1b2c3d4e5f6")), QStringLiteral("#A1B2C3D4"));
        // Compared with the function's own result instead of a second literal, so the board cannot
        // drift from the ticket's format; the line above pins that format.
        QCOMPARE(OrderDisplayScreen::_getDisplayNumber(boardOrder(1, "a1b2c3d4e5f6", "ready")), orderNumberText("a1b2c3d4e5f6"));
    }

    // Silent at first and for a first ready order; one chime when another joins a ready one; other
    // branches left out outside food courts; an empty transaction id never chimes.
    void chimesWhenAnotherOrderJoinsTheReadyOnes()
    {
        KitchenFixture f;
        // The third transaction belongs to branch 4 while the board is opened for branch 3, so it
        // must be missing from the preparing numbers.
        f.served = {kitchenTransactionJson("T1", {kitchenOrderJson(1, "T1", "cooking")}),
                    kitchenTransactionJson("T2", {kitchenOrderJson(2, "T2", "cooking")}),
                    kitchenTransactionJson("OTHER", {kitchenOrderJson(9, "OTHER", "cooking", 4)})};
        f.make();
        f.signIn(testUser(QStringLiteral("cashier")));
        f.startFeed();
        f.makeWindow(1280, 720);
        auto* board = f.showHome(new OrderDisplayScreen(*f.container, 3, QStringLiteral("Main")));
        QTRY_COMPARE(board->preparingNumbers(), (QStringList{"#T1", "#T2"}));
        f.send({{"type", "update_order"}, {"order", kitchenOrderJson(1, "T1", "ready")}});
        QTRY_COMPARE(board->readyNumbers(), QStringList{"#T1"});
        // A chime still waiting in the event queue would escape a check for zero, so pending
        // events run first.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QCOMPARE(f.plays(), 0);
        // T1 is already ready when T2 joins it, which takes the play count from 0 to 1.
        f.send({{"type", "update_order"}, {"order", kitchenOrderJson(2, "T2", "ready")}});
        QTRY_COMPARE(f.plays(), 1);
        // The order has no transaction id, so it shows as "7". The count may rise only from 1 to
        // 2; a 3 would mean the board had chimed as well.
        f.send({{"type", "new_order"}, {"order", kitchenOrderJson(7, "", "ready")}});  // the feed chimes, not the board
        QTRY_COMPARE(board->readyNumbers(), (QStringList{"7", "#T1", "#T2"}));
        QCoreApplication::processEvents();
        QCOMPARE(f.plays(), 2);
        QVERIFY(QFile::exists(f.screenshot(QStringLiteral("order_status_board"))));
        QTest::mouseClick(board->findChild<QToolButton*>("closeBoard"), Qt::LeftButton);
    }

    // The back office goes away and the list read again fails: the numbers stay and the board
    // says it is offline; a lost socket says so too, until it is back.
    void outageKeepsTheNumbersAndSaysSo()
    {
        KitchenFixture f;
        f.served = {kitchenTransactionJson("T1", {kitchenOrderJson(1, "T1", "cooking")}),
                    kitchenTransactionJson("T2", {kitchenOrderJson(2, "T2", "ready")})};
        f.make();
        f.signIn(testUser(QStringLiteral("cashier")));
        f.startFeed();
        f.makeWindow(1280, 720);
        auto* board = f.showHome(new OrderDisplayScreen(*f.container, 3, QStringLiteral("Main")));
        QTRY_COMPARE(board->readyNumbers(), QStringList{"#T2"});
        QCOMPARE(board->offlineText(), QString());
        f.backOfficeDown();
        // Asks for a read at once, so the failure comes from this request and not from some later
        // refresh.
        f.feed().reload();
        QTRY_COMPARE(board->offlineText(), QStringLiteral("Offline - daftar mungkin tidak terbaru"));
        QCOMPARE(board->preparingNumbers(), QStringList{"#T1"});
        QCOMPARE(board->readyNumbers(), QStringList{"#T2"});
        f.backOfficeUp();
        // Recovery is driven by the fixture's clock, which the test moves on by hand.
        f.clock->advance(5000);
        QTRY_COMPARE(board->offlineText(), QString());
        // The back office still answers here; only the sockets are gone, and that alone must bring
        // up the offline text.
        f.server->closeAllSockets();
        QTRY_COMPARE(board->offlineText(), QStringLiteral("Offline - daftar mungkin tidak terbaru"));
        f.clock->advance(5000);
        QTRY_COMPARE(board->offlineText(), QString());
        QCOMPARE(board->readyNumbers(), QStringList{"#T2"});
    }

    // Nine-character numbers on small screens: two tiles a row stay inside their column and
    // each shows its whole number.
    void numbersFitSmallScreens_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("800x600") << 800 << 600;
        QTest::newRow("1024x768") << 1024 << 768;
    }
    void numbersFitSmallScreens()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        KitchenFixture f;
        QJsonArray served;
        for (int i = 0; i < 9; ++i) {
            const QString id = QStringLiteral("TRX-20260501-%1").arg(i, 4, 10, QLatin1Char('0'));
            // Odd values of i are ready (1, 3, 5, 7) and even ones are cooking (0, 2, 4, 6, 8):
            // four and five tiles, nine in all.
            served.append(kitchenTransactionJson(id, {kitchenOrderJson(10 + i, id, i % 2 ? "ready" : "cooking")}));
        }
        f.served = served;
        f.make();
        f.signIn(testUser(QStringLiteral("cashier")));
        f.startFeed();
        f.makeWindow(width, height);
        auto* board = f.showHome(new OrderDisplayScreen(*f.container, 3, QStringLiteral("Resto Demo")));
        QTRY_COMPARE(board->readyNumbers().size(), 4);
        QCoreApplication::processEvents();
        int tiles = 0;
        for (QLabel* tile : board->findChildren<QLabel*>()) {
            if (!tile->objectName().endsWith(QLatin1String("Tile")))
                continue;
            ++tiles;
            // Relies on the nesting tile, content widget, viewport. Another layer between them
            // would make this measure the wrong widget.
            QWidget* viewport = tile->parentWidget()->parentWidget();
            QVERIFY(QRect(QPoint(), viewport->size()).contains(QRect(tile->mapTo(viewport, QPoint()), tile->size())));
            // A plain QLabel clips text that is too wide without changing text(), so the width has
            // to be measured with the label's own font.
            QVERIFY2(QFontMetrics(tile->font()).horizontalAdvance(tile->text()) <= tile->contentsRect().width(),
                     qPrintable(tile->text() + QStringLiteral(" is cut")));
        }
        // Without this count the loop would pass even if no tile had been found.
        QCOMPARE(tiles, 9);
        QVERIFY(QFile::exists(f.screenshot(QStringLiteral("order_status_board_%1x%2").arg(width).arg(height))));
    }

    // A long branch name is cut in the title bar (whole in its tooltip) instead of widening the
    // board past a till's screen, which hid the ready column's right half and the close button.
    void longBranchNameFitsTheScreen_data()
    {
        addTillSizeRows();
    }
    void longBranchNameFitsTheScreen()
    {
        QFETCH(QSize, size);
        KitchenFixture f;
        f.served = {kitchenTransactionJson("T1", {kitchenOrderJson(1, "T1", "cooking")}),
                    kitchenTransactionJson("T2", {kitchenOrderJson(2, "T2", "ready")})};
        f.make();
        f.signIn(testUser(QStringLiteral("cashier")));
        f.startFeed();
        f.makeWindow(size.width(), size.height());
        const QString name = QStringLiteral("Cabang Pusat Mall Taman Anggrek Lantai Dasar Blok Makanan Nomor Dua Belas "
                                            "Ujung Timur Dekat Pintu Masuk");
        auto* board = f.showHome(new OrderDisplayScreen(*f.container, 3, name));
        QTRY_COMPARE(board->readyNumbers(), QStringList{"#T2"});
        QCoreApplication::processEvents();
        // A layout whose minimum width exceeds the window would have forced the window to grow, so
        // an unchanged size shows that the long name did not push it wider.
        QCOMPARE(f.window->size(), size);
        QVERIFY(cutButWhole(board->findChild<QLabel*>("orderDisplayTitle"), name));
        const QRect window(QPoint(), f.window->size());
        for (QWidget* w : {board->findChild<QWidget*>("closeBoard"), board->findChild<QWidget*>("readyColumn")})
            QVERIFY2(window.contains(QRect(w->mapTo(f.window.get(), QPoint()), w->size())), qPrintable(w->objectName()));
    }

    // The opposite of the branch rule above: for a food_court user the board of branch 3 also
    // lists branch 4's order. The comparison does not wait, so the board must take the orders the
    // feed already holds while it is being constructed.
    void foodCourtsShowEveryTenant()
    {
        KitchenFixture f;
        f.served = {kitchenTransactionJson("OTHER", {kitchenOrderJson(9, "OTHER", "cooking", 4)})};
        f.make();
        TestUserOptions o;
        o.systemType = QStringLiteral("food_court");
        f.signIn(testUser(QStringLiteral("cashier"), o));
        f.startFeed();
        OrderDisplayScreen board(*f.container, 3, QStringLiteral("Food Court"));
        QCOMPARE(board.preparingNumbers(), QStringList{"#OTHER"});
    }
};

// Supplies main() with the application object that widgets need. The .moc include below it is
// required because a Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestOrderDisplayScreen)
#include "tst_order_display_screen.moc"
