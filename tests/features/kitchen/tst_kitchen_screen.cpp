#include <QtTest>

#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryFile>
#include <QToolButton>

#include "features/kitchen/kitchen_fixture.h"
#include "features/kitchen/presentation/kitchen_screen.h"
#include "features/kitchen/presentation/printer_selection_dialog.h"
#include "features/kitchen/services/kitchen_printer_service.h"
#include "core/widgets/elided_label.h"
#include "l10n/app_localizations.h"
#include "support/till_sizes.h"

namespace {

// Builds a paid order directly from its fields, with no server or JSON involved. A test that needs
// items, a table or an order type takes .fields() from the result, edits that and wraps it in an
// OrderModel again. The id may be negative and the transaction id empty; both are cases under
// test.
OrderModel sub(qint64 id, qint64 branchId, const QString& transactionId, const QString& kitchenStatus, int minutesAgo = 1)
{
    OrderFields o;
    o.id = id;
    o.branchId = branchId;
    o.transactionId = transactionId;
    o.status = QStringLiteral("paid");
    o.kitchenStatus = kitchenStatus;
    // Ages count back from 10:30 on a fixed day, so the sort order never depends on the real time:
    // minutesAgo 20 gives 10:10, the default 1 gives 10:29.
    o.createdAt = QDateTime(QDate(2026, 5, 1), QTime(10, 30)).addSecs(-60 * minutesAgo);
    return OrderModel(o);
}

// Keeps the order of c.shown, so comparing the result checks both which orders a card shows and
// how they are sorted.
QList<qint64> shownIds(const KitchenCheckout& c)
{
    QList<qint64> ids;
    for (const OrderModel& o : c.shown)
        ids.append(o.id());
    return ids;
}

// What poppler reads from a PDF.
QString pdfTool(const QString& tool, const QByteArray& pdf, const QString& textMode = QStringLiteral("-layout"))
{
    // The tools take a path rather than bytes, so the PDF goes through a temporary file. It is
    // deleted when this object goes out of scope, which is why the process has to be waited for
    // inside this function.
    QTemporaryFile file;
    file.open();
    file.write(pdf);
    // The write is buffered; without the flush the other process could open a file that is still
    // empty or cut short.
    file.flush();
    QProcess p;
    // pdftotext writes to standard output only when "-" is given as the output file; pdfinfo
    // prints there by itself and takes just the path, so textMode has no effect on it.
    p.start(tool, tool == QLatin1String("pdftotext") ? QStringList{textMode, file.fileName(), QStringLiteral("-")}
                                                    : QStringList{file.fileName()});
    // Waits at most 20 seconds. If the tool is missing or too slow, the text comes back empty or
    // partial, and the callers' checks for expected words fail on it.
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Searches the whole subtree of the card by object name. Disabled buttons are returned too, which
// the read-only cashier check relies on.
QList<QPushButton*> actionButtons(QWidget* card)
{
    return card->findChildren<QPushButton*>(QStringLiteral("statusAction"));
}

} // namespace

// Qt Test runs the private slots as test functions; a slot named like a test plus "_data" supplies
// its rows, and the test then runs once per row. QCOMPARE and QVERIFY return from the function
// they stand in when they fail, while the QTRY_ forms keep the event loop turning until the
// condition holds or a time limit passes.
class TestKitchenScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<KitchenFixture> f;

    // Signs in, starts the feed and shows the screen in an 800 pixel high window. Fill f->served
    // and register server handlers before calling this, because the feed starts loading in here.
    // The returned screen may still have no cards, so callers wait for them with QTRY_COMPARE.
    KitchenScreen* open(const QString& role, const TestUserOptions& options = {}, int width = 1280)
    {
        f->make();
        f->signIn(testUser(role, options));
        f->startFeed();
        f->makeWindow(width, 800);
        // testUser gets the same role and options as at sign-in, so the screen's branch is the
        // signed-in user's branch. That branch is dereferenced unchecked, so the options passed to
        // open() must leave the user with one.
        auto* screen = f->showHome(new KitchenScreen(*f->container, *testUser(role, options).branch()));
        return screen;
    }

private Q_SLOTS:
    // Runs before every test function and every data row, with cleanup() after it, so orders
    // served, handlers and printer settings put on f by one row are not there for the next.
    void init() { f = std::make_unique<KitchenFixture>(); }
    void cleanup() { f.reset(); }

    // Each row gives a role, the active or history view and a feed, then the group keys expected
    // from top to bottom. firstShown holds the order ids of the top group alone.
    void boardGroupsAndCuts_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("history");
        QTest::addColumn<QList<OrderModel>>("feed");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QList<qint64>>("firstShown");
        // One checkout spread over two tenants: both orders share a key and an age, so only branch
        // and status can tell them apart. The cashier gets 2 before 1 because cooking ranks above
        // pending; the kitchen user of branch 3 gets only order 1.
        const QList<OrderModel> foodCourt{sub(1, 3, "TRX-A", "pending"), sub(2, 4, "TRX-A", "cooking")};
        QTest::newRow("cashier sees both tenants") << "cashier" << false << foodCourt << QStringList{"TRX-A"} << QList<qint64>{2, 1};
        QTest::newRow("kitchen of tenant 3 sees its own") << "kitchen" << false << foodCourt << QStringList{"TRX-A"} << QList<qint64>{1};
        // A checkout leaves the active board once all of its orders are delivered, and shows up in
        // the history instead. The same feed is used for both views, so only the history flag
        // makes the difference.
        const QList<OrderModel> delivered{sub(1, 3, "TRX-D", "delivered"), sub(2, 3, "TRX-D", "delivered")};
        QTest::newRow("all delivered: not active") << "kitchen" << false << delivered << QStringList{} << QList<qint64>{};
        QTest::newRow("all delivered: history") << "kitchen" << true << delivered << QStringList{"TRX-D"} << QList<qint64>{1, 2};
        // With one order still open the checkout stays active, but its delivered order is cut from
        // the card: ids 1 and 2 go in, 1 is shown.
        const QList<OrderModel> half{sub(1, 3, "TRX-H", "ready"), sub(2, 3, "TRX-H", "delivered")};
        QTest::newRow("ready and delivered: ready only") << "kitchen" << false << half << QStringList{"TRX-H"} << QList<qint64>{1};
        // Status rank and age pull in opposite directions here: the ready order is the oldest at 3
        // minutes, the pending one the newest at 1 minute. Sorting by rank gives 3, 2, 1 and
        // sorting by age gives 1, 2, 3, so the two roles cannot pass with each other's order.
        const QList<OrderModel> ranks{sub(1, 3, "T", "pending", 1), sub(2, 3, "T", "cooking", 2), sub(3, 3, "T", "ready", 3)};
        QTest::newRow("cashier: ready sections first") << "cashier" << false << ranks << QStringList{"T"} << QList<qint64>{3, 2, 1};
        QTest::newRow("kitchen: newest first") << "kitchen" << false << ranks << QStringList{"T"} << QList<qint64>{1, 2, 3};
        // The ages are 20, 2 and 5 minutes, so the groups come out as 2, MID, OLD, unlike the feed
        // order. The order without a transaction id forms a group of its own under its order id,
        // "2". A status the board does not know still counts as active.
        const QList<OrderModel> newest{sub(1, 3, "OLD", "pending", 20), sub(2, 3, "", "pending", 2), sub(3, 3, "MID", "unknown", 5)};
        QTest::newRow("groups newest first, empty id by order id")
            << "kitchen" << false << newest << QStringList{"2", "MID", "OLD"} << QList<qint64>{2};
    }
    void boardGroupsAndCuts()
    {
        QFETCH(QString, role);
        QFETCH(bool, history);
        QFETCH(QList<OrderModel>, feed);
        QFETCH(QStringList, keys);
        QFETCH(QList<qint64>, firstShown);
        // Calls the grouping function directly, with no screen or server, so a failing row points
        // at the rules and not at the widgets.
        const QList<KitchenCheckout> board = kitchen_board::buildBoard(feed, history, testUser(role));
        QStringList got;
        for (const KitchenCheckout& c : board)
            got.append(c.key);
        QCOMPARE(got, keys);
        // first() must not be called on an empty list. The row that expects no groups is already
        // settled by the comparison of the keys.
        if (!board.isEmpty())
            QCOMPARE(shownIds(board.first()), firstShown);
    }

    // Checks the pure rules behind the buttons: which status follows which, who may move an order,
    // how many columns fit and which header tone a group gets.
    void actionsAndRights()
    {
        using kitchen_board::actionFor;
        QCOMPARE(actionFor("pending").next, QStringLiteral("cooking"));
        QCOMPARE(actionFor("cooking").next, QStringLiteral("ready"));
        QCOMPARE(actionFor("ready").next, QStringLiteral("delivered"));
        // The cycle closes here: a delivered order can be brought back to pending. A status
        // outside the known ones, such as "served", also leads to pending, and carries the label
        // for starting to cook.
        QCOMPARE(actionFor("delivered").next, QStringLiteral("pending"));
        QCOMPARE(actionFor("served").next, QStringLiteral("pending"));
        QCOMPARE(QString::fromLatin1(actionFor("served").labelKey), QStringLiteral("kitchen_start_cooking"));
        const auto kitchen = testUser(QStringLiteral("kitchen"));  // branch 3
        QVERIFY(kitchen_board::canAdvance(kitchen, sub(1, 3, "T", "pending")));
        // An order with branch id 0 may be moved by the kitchen of branch 3, while one of branch 4
        // may not. So 0 does not count as another tenant's branch.
        QVERIFY(kitchen_board::canAdvance(kitchen, sub(1, 0, "T", "pending")));
        QVERIFY(!kitchen_board::canAdvance(kitchen, sub(1, 4, "T", "pending")));
        QVERIFY(!kitchen_board::canAdvance(testUser(QStringLiteral("cashier")), sub(1, 3, "T", "pending")));
        // A negative id is refused even though branch and role both fit.
        QVERIFY(!kitchen_board::canAdvance(kitchen, sub(-1, 3, "LOCAL-1", "pending")));
        // An owner without a branch is not held to one: the order of branch 9 may be moved.
        TestUserOptions noBranch;
        noBranch.hasBranch = false;
        QVERIFY(kitchen_board::canAdvance(testUser(QStringLiteral("owner"), noBranch), sub(1, 9, "T", "pending")));
        QCOMPARE(kitchen_board::columnCount(1280), 3);
        QCOMPARE(kitchen_board::columnCount(300), 1);
        // The least advanced order sets the tone. Ready with delivered is Done, ready with cooking
        // is Cooking, ready with pending is Waiting, so a header looks finished only when nothing
        // in the group is left to prepare.
        QCOMPARE(kitchen_board::headerTone({sub(1, 3, "T", "ready"), sub(2, 3, "T", "delivered")}), kitchen_board::HeaderTone::Done);
        QCOMPARE(kitchen_board::headerTone({sub(1, 3, "T", "ready"), sub(2, 3, "T", "cooking")}), kitchen_board::HeaderTone::Cooking);
        QCOMPARE(kitchen_board::headerTone({sub(1, 3, "T", "ready"), sub(2, 3, "T", "pending")}), kitchen_board::HeaderTone::Waiting);
    }

    // "Start Cooking" sends the change; the card changes when the server's echo arrives.
    void startCookingWaitsForTheEcho()
    {
        f->served = {kitchenTransactionJson("TRX-000005-X", {kitchenOrderJson(5, "TRX-000005-X")})};
        // The handler echoes whatever status the request carried, so the card can only reach
        // "cooking" if the screen really sent it.
        f->server->on("PUT", "/api/orders/{id}/kitchen-status", [this](const RecordedRequest& request) {
            QJsonObject echoed = kitchenOrderJson(request.param("id").toInt(), "TRX-000005-X", request.jsonObject().value("status").toString());
            // The echo is queued on the event loop, so it is sent after this handler has returned
            // rather than from inside the handling of the request.
            QMetaObject::invokeMethod(f->server.get(), [this, echoed] {
                f->send({{"type", "update_order"}, {"order", echoed}});
            }, Qt::QueuedConnection);
            return StandInAnswer{200, QJsonObject{{"message", "Kitchen status updated"}}};
        });
        KitchenScreen* screen = open(QStringLiteral("kitchen"));
        QTRY_COMPARE(screen->cards().size(), 1);
        QWidget* card = screen->cards().first();
        // The header shows the first 8 characters of the key, so TRX-000005-X reads TRX-0000.
        QCOMPARE(card->findChild<QLabel*>("cardHeaderText")->text(), QStringLiteral("Trx TRX-0000 (1 Item)"));
        QCOMPARE(card->property("headerColour").toString(), QColor(0xFF546E7A).name());
        QPushButton* button = actionButtons(card).first();
        QCOMPARE(button->text(), QStringLiteral("MULAI MEMASAK"));
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(f->server->requestsTo("PUT", "/api/orders/{id}/kitchen-status").size(), 1);
        const auto put = f->server->requestsTo("PUT", "/api/orders/{id}/kitchen-status").first();
        QCOMPARE(put.path, QStringLiteral("/api/orders/5/kitchen-status"));
        QCOMPARE(put.jsonObject(), (QJsonObject{{"status", "cooking"}}));
        // The cards are fetched from the screen again instead of using the earlier pointer,
        // because an update may put a new widget in place of the old card.
        QTRY_COMPARE(screen->cards().first()->property("headerColour").toString(), QColor(0xFFF57C00).name());
        QCOMPARE(actionButtons(screen->cards().first()).first()->text(), QStringLiteral("TANDAI SIAP"));
    }

    // A status change whose answer is not a clean success (a gateway error after the server made
    // the change, an empty 2xx, a plain failure) is judged by the back office's list read again:
    // the card shows what it holds, and only a change that did not happen is said.
    void unconfirmedStatusChangeShowsWhatTheServerHolds_data()
    {
        // Each row pairs the answer with whether the server made the change anyway, as the two are
        // independent. The button label stands for the status the list holds afterwards: "TANDAI
        // SIAP" belongs to cooking, "MULAI MEMASAK" to pending. An empty message means that
        // nothing may be said.
        QTest::addColumn<StandInAnswer>("answer");
        QTest::addColumn<bool>("serverActs");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("laundry");
        QTest::newRow("504 after the change") << StandInAnswer::error(504, QStringLiteral("Gateway Timeout")) << true
                                              << QStringLiteral("TANDAI SIAP") << QString() << false;
        QTest::newRow("empty 2xx") << StandInAnswer{200} << true << QStringLiteral("TANDAI SIAP") << QString() << false;
        QTest::newRow("504 without the change") << StandInAnswer::error(504, QStringLiteral("Gateway Timeout")) << false
                                                << QStringLiteral("MULAI MEMASAK")
                                                << QStringLiteral("Status dapur tidak diperbarui: Gateway Timeout") << false;
        // Same failure for a laundry: both the button and the message have their own wording,
        // "Status pesanan" in place of "Status dapur".
        QTest::newRow("laundry, 504 without the change")
            << StandInAnswer::error(504, QStringLiteral("Gateway Timeout")) << false << QStringLiteral("MULAI PROSES")
            << QStringLiteral("Status pesanan tidak diperbarui: Gateway Timeout") << true;
    }
    void unconfirmedStatusChangeShowsWhatTheServerHolds()
    {
        QFETCH(StandInAnswer, answer);
        QFETCH(bool, serverActs);
        QFETCH(QString, button);
        QFETCH(QString, message);
        QFETCH(bool, laundry);
        f->served = {kitchenTransactionJson("TRX-5", {kitchenOrderJson(5, "TRX-5")})};
        // No "update_order" echo: the socket tells nothing of this change.
        f->server->on("PUT", "/api/orders/{id}/kitchen-status", [this, answer, serverActs](const RecordedRequest& request) {
            if (serverActs)
                f->served = {kitchenTransactionJson("TRX-5", {kitchenOrderJson(5, "TRX-5", request.jsonObject().value("status").toString())})};
            return answer;
        });
        TestUserOptions o;
        if (laundry)
            o.systemType = QStringLiteral("laundry");
        KitchenScreen* screen = open(QStringLiteral("kitchen"), o);
        QTRY_COMPARE(screen->cards().size(), 1);
        // The lists read so far are counted before the click. The wait below can then only be met
        // by a read that came after it, not by the one made when the screen opened.
        const int listsBefore = f->server->requestsTo("GET", "/api/orders").size();
        QTest::mouseClick(actionButtons(screen->cards().first()).first(), Qt::LeftButton);
        QTRY_VERIFY(f->server->requestsTo("GET", "/api/orders").size() > listsBefore);
        // Seeing the request is not enough, as its answer may still be on the way. The button and
        // the message are compared once the feed has taken the list in.
        QTRY_VERIFY(!f->feed().isLoading());
        QCOMPARE(actionButtons(screen->cards().first()).first()->text(), button);
        QCOMPARE(f->messenger->currentText(), message);
        // Pressing again sends the same status: nothing moves further.
        QTest::mouseClick(actionButtons(screen->cards().first()).first(), Qt::LeftButton);
        QTRY_COMPARE(f->server->requestsTo("PUT", "/api/orders/{id}/kitchen-status").size(), 2);
        const auto puts = f->server->requestsTo("PUT", "/api/orders/{id}/kitchen-status");
        // The second press sends the step that follows the status now shown. Where the server
        // acted the card stands at cooking and sends "ready"; where it did not, the card is still
        // pending and "cooking" is sent once more.
        QCOMPARE(puts.last().jsonObject().value("status").toString(), serverActs ? QStringLiteral("ready") : QStringLiteral("cooking"));
    }

    // The back office becomes unreachable while orders wait: an "ANTAR" tap fails and the list
    // read again fails too. The board keeps its orders and says it is offline, says the change
    // was not made and offers it again; once the back office is back, "Coba lagi" sends it and
    // the board is live. "Terhubung" follows the socket.
    void outageKeepsTheBoardAndOffersTheChangeAgain()
    {
        // One order is ready and one pending, so exactly one card offers "ANTAR" and the other is
        // there to show that the board is kept whole.
        f->served = {kitchenTransactionJson("TRX-7", {kitchenOrderJson(7, "TRX-7", "ready")}),
                     kitchenTransactionJson("TRX-8", {kitchenOrderJson(8, "TRX-8", "pending")})};
        KitchenScreen* screen = open(QStringLiteral("kitchen"));
        QTRY_COMPARE(screen->cards().size(), 2);
        auto* status = screen->findChild<QLabel*>(QStringLiteral("kitchenStatus"));
        QTRY_COMPARE(status->text(), QStringLiteral("Terhubung"));

        f->backOfficeDown();
        QPushButton* deliver = nullptr;
        // The button is looked for by its text, so the test does not depend on the order of the
        // two cards.
        for (QWidget* card : screen->cards())
            for (QPushButton* b : actionButtons(card))
                if (b->text() == QStringLiteral("ANTAR"))
                    deliver = b;
        QVERIFY(deliver);
        QTest::mouseClick(deliver, Qt::LeftButton);
        QTRY_COMPARE(f->messenger->currentText(), QStringLiteral("Status dapur tidak diperbarui: Service Unavailable"));
        QCOMPARE(status->text(), QStringLiteral("Offline - daftar mungkin tidak terbaru"));
        QCOMPARE(screen->cards().size(), 2);
        // An unreachable back office must not look like a kitchen with nothing to do, so the empty
        // title stays hidden.
        QVERIFY(!screen->findChild<QLabel*>(QStringLiteral("kitchenEmptyTitle"))->isVisible());
        // This same button is clicked after the outage, so the offer has to outlast the failed
        // list retry in between.
        QPushButton* again = f->messenger->currentSnackBar()->actionButton();
        QVERIFY(again);
        QCOMPARE(again->text(), QStringLiteral("Coba lagi"));

        // A retry while still down fails the same way and keeps the board.
        f->clock->advance(5000);
        QTRY_VERIFY(!f->feed().isLoading());
        QCOMPARE(screen->cards().size(), 2);

        f->backOfficeUp();
        // Counted after the outage, so the check below asks for exactly one further PUT, whatever
        // was recorded for the failed tap.
        const int putsBefore = f->server->requestsTo("PUT", "/api/orders/{id}/kitchen-status").size();
        QTest::mouseClick(again, Qt::LeftButton);
        QTRY_COMPARE(f->server->requestsTo("PUT", "/api/orders/{id}/kitchen-status").size(), putsBefore + 1);
        const auto put = f->server->requestsTo("PUT", "/api/orders/{id}/kitchen-status").last();
        QCOMPARE(put.path, QStringLiteral("/api/orders/7/kitchen-status"));
        QCOMPARE(put.jsonObject(), (QJsonObject{{"status", "delivered"}}));
        // The next retry (10 s after the last) reads the list again.
        f->clock->advance(10000);
        QTRY_COMPARE(status->text(), QStringLiteral("Terhubung"));

        // Losing the socket alone gives "Menghubungkan..." and not the offline text, and the cards
        // stay. Five seconds on the clock bring the connection back.
        f->server->closeAllSockets();
        QTRY_COMPARE(status->text(), QStringLiteral("Menghubungkan..."));
        QCOMPARE(screen->cards().size(), 2);
        f->clock->advance(5000);
        QTRY_COMPARE(status->text(), QStringLiteral("Terhubung"));
    }

    // A laundry order moved twice in a row, the first answer a gateway time-out that comes only
    // after the server made that change, echoed it and took the second: the board shows the true
    // status and says nothing failed.
    void lateTimeOutAfterASecondChangeIsNoFailure()
    {
        // The order goes from pending over cooking to ready. The 504 for the first step is let
        // through only at the end, when the list says "ready" and no longer the "cooking" that
        // step asked for. Taking that mismatch as a failure would show a wrong message.
        QJsonObject dropOff = kitchenOrderJson(5, "LDRY-5");
        dropOff.insert("order_type", "dine_in");
        f->served = {kitchenTransactionJson("LDRY-5", {dropOff})};
        int puts = 0;
        f->server->on("PUT", "/api/orders/{id}/kitchen-status", [this, &puts, dropOff](const RecordedRequest& request) {
            QJsonObject changed = dropOff;
            changed.insert("kitchen_status", request.jsonObject().value("status"));
            // List and echo both come from the same changed order, so the socket and a later read
            // of the list agree on the status.
            f->served = {kitchenTransactionJson("LDRY-5", {changed})};
            QMetaObject::invokeMethod(f->server.get(), [this, changed] {
                f->send({{"type", "update_order"}, {"order", changed}});
            }, Qt::QueuedConnection);
            // The answer to the first PUT is held until releaseHeld(); the second is answered with
            // success straight away. The first change is therefore already in force while its
            // request is still open.
            return ++puts == 1 ? StandInAnswer::held(StandInAnswer::error(504, QStringLiteral("Gateway Timeout")))
                               : StandInAnswer{200, QJsonObject{{"message", "Kitchen status updated"}}};
        });
        TestUserOptions o;
        o.systemType = QStringLiteral("laundry");
        KitchenScreen* screen = open(QStringLiteral("kitchen"), o);
        QTRY_COMPARE(screen->cards().size(), 1);
        QCOMPARE(actionButtons(screen->cards().first()).first()->text(), QStringLiteral("MULAI PROSES"));
        QTest::mouseClick(actionButtons(screen->cards().first()).first(), Qt::LeftButton);
        // Waiting for this label makes sure that the echo of the first change has arrived. The
        // second click then sends "ready" and does not repeat "cooking".
        QTRY_COMPARE(actionButtons(screen->cards().first()).first()->text(), QStringLiteral("SELESAI PROSES"));
        QTest::mouseClick(actionButtons(screen->cards().first()).first(), Qt::LeftButton);
        QTRY_COMPARE(actionButtons(screen->cards().first()).first()->text(), QStringLiteral("TANDAI SUDAH DIAMBIL"));
        const int listsBefore = f->server->requestsTo("GET", "/api/orders").size();
        f->server->releaseHeld();
        QTRY_VERIFY(f->server->requestsTo("GET", "/api/orders").size() > listsBefore);
        QTRY_VERIFY(!f->feed().isLoading());
        // Gives a message that might still be queued the chance to appear, so that the check for
        // an empty messenger means something.
        QCoreApplication::processEvents();
        QCOMPARE(f->orders().first().kitchenStatus(), QStringLiteral("ready"));
        QCOMPARE(actionButtons(screen->cards().first()).first()->text(), QStringLiteral("TANDAI SUDAH DIAMBIL"));
        QCOMPARE(f->messenger->currentText(), QString());
        const auto sent = f->server->requestsTo("PUT", "/api/orders/{id}/kitchen-status");
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.last().jsonObject().value("status").toString(), QStringLiteral("ready"));
    }

    // A docket the kitchen printer does not take is said; the next one goes out as before.
    void refusedDocketIsSaid()
    {
        f->served = {kitchenTransactionJson("TRX-7", {kitchenOrderJson(7, "TRX-7")})};
        // The stored name has to be among the installed printers; otherwise the docket would go to
        // the dialog and the refusal would never come up.
        f->printing->installed = {QStringLiteral("Dapur-1")};
        f->prefs->setValue(QStringLiteral("kitchen_printer_url"), QStringLiteral("Dapur-1"));
        f->printing->refuseDirect = true;
        KitchenScreen* screen = open(QStringLiteral("cashier"));
        QTRY_COMPARE(screen->cards().size(), 1);
        auto* print = screen->cards().first()->findChild<QToolButton*>("printDocket");
        QTest::mouseClick(print, Qt::LeftButton);
        QTRY_COMPARE(f->messenger->currentText(), QStringLiteral("Tiket tidak tercetak di Dapur-1"));
        QCOMPARE(f->printing->directPrinter, QStringLiteral("Dapur-1"));
        // The old message and the old PDF are both cleared, so that what is found after the second
        // click can only stem from that click.
        f->messenger->hideCurrentSnackBar();
        f->printing->refuseDirect = false;
        f->printing->pdf.clear();
        QTest::mouseClick(print, Qt::LeftButton);
        QTRY_VERIFY(!f->printing->pdf.isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(f->messenger->currentText(), QString());
        // A refusal by the stored printer does not fall back to the print dialog, and neither does
        // the later success open one.
        QCOMPARE(f->printing->dialogs, 0);
    }

    // Cards are late after 15 minutes; cashiers see the board read-only; an unchanged card is kept.
    void lateCardsAndReadOnlyCashiers()
    {
        // With the clock at 10:30 the two orders are 16 and 15 minutes old. Exactly 15 minutes is
        // not late yet, so the limit has to be passed and not just reached.
        f->served = {kitchenTransactionJson("LATE", {kitchenOrderJson(1, "LATE", "pending", 3, "paid", "2026-05-01T10:14:00")}),
                     kitchenTransactionJson("ONTIME", {kitchenOrderJson(2, "ONTIME", "pending", 3, "paid", "2026-05-01T10:15:00")})};
        KitchenScreen* screen = open(QStringLiteral("cashier"));
        QTRY_COMPARE(screen->cards().size(), 2);
        // Cards are looked up by their transaction key, because the board sorts them by its own
        // rules.
        QHash<QString, QWidget*> byKey;
        for (QWidget* card : screen->cards())
            byKey.insert(card->property("transactionKey").toString(), card);
        QVERIFY(byKey.value("LATE")->property("late").toBool());
        QVERIFY(!byKey.value("ONTIME")->property("late").toBool());
        QCOMPARE(byKey.value("LATE")->findChild<QLabel*>("cardAge")->text(), QStringLiteral("16m"));
        QVERIFY(!actionButtons(byKey.value("LATE")).first()->isEnabled());
        // The counter tells kept cards from rebuilt ones. Three cards with only one more built
        // means that the two old ones were left in place. The new order comes over the socket
        // alone and, being the newest at 10:29, goes to the top.
        const int built = screen->cardsBuilt();
        f->send({{"type", "new_order"}, {"order", kitchenOrderJson(9, "NEW", "pending", 3, "paid", "2026-05-01T10:29:00")}});
        QTRY_COMPARE(screen->cards().size(), 3);
        QCOMPARE(screen->cardsBuilt(), built + 1);
        QCOMPARE(screen->cards().first()->property("transactionKey").toString(), QStringLiteral("NEW"));
    }

    // Laundries read "Order Processing" with their own service words and button labels.
    void laundryWording()
    {
        // The order type picks the service words: "dine_in" reads as drop-off in a laundry, while
        // the second order, left with the type kitchenOrderJson gives it, reads as pick-up.
        QJsonObject dropOff = kitchenOrderJson(1, "LDRY-0001", "cooking");
        dropOff.insert("order_type", "dine_in");
        f->served = {kitchenTransactionJson("LDRY-0001", {dropOff}),
                     kitchenTransactionJson("LDRY-0002", {kitchenOrderJson(2, "LDRY-0002", "ready")})};
        TestUserOptions o;
        o.systemType = QStringLiteral("laundry");
        KitchenScreen* screen = open(QStringLiteral("kitchen"), o);
        QCOMPARE(screen->findChild<QLabel*>("kitchenTitle")->text(), QStringLiteral("Proses Pesanan"));
        QTRY_COMPARE(screen->cards().size(), 2);
        QHash<QString, QWidget*> byKey;
        for (QWidget* card : screen->cards())
            byKey.insert(card->property("transactionKey").toString(), card);
        QCOMPARE(byKey.value("LDRY-0001")->findChild<QLabel*>("cardService")->text(), QStringLiteral("Drop Off / Antar"));
        QCOMPARE(actionButtons(byKey.value("LDRY-0001")).first()->text(), QStringLiteral("SELESAI PROSES"));
        QCOMPARE(byKey.value("LDRY-0002")->findChild<QLabel*>("cardService")->text(), QStringLiteral("Pick Up / Ambil"));
        QCOMPARE(actionButtons(byKey.value("LDRY-0002")).first()->text(), QStringLiteral("TANDAI SUDAH DIAMBIL"));
    }

    void historyAndEmptyStates()
    {
        // The only order is delivered, so the active view is empty although the feed has loaded.
        // The history then shows it right after the click, checked without waiting, since the
        // toggle works on orders already at hand.
        f->served = {kitchenTransactionJson("D1", {kitchenOrderJson(1, "D1", "delivered")})};
        KitchenScreen* screen = open(QStringLiteral("kitchen"));
        QTRY_VERIFY(screen->findChild<QLabel*>("kitchenEmptyTitle")->isVisible());
        QCOMPARE(screen->findChild<QLabel*>("kitchenEmptyTitle")->text(), QStringLiteral("Tidak ada pesanan aktif"));
        auto* toggle = screen->findChild<QToolButton*>("historyToggle");
        QCOMPARE(toggle->toolTip(), QStringLiteral("Menampilkan Pesanan Aktif"));
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(screen->isHistory());
        QCOMPARE(toggle->toolTip(), QStringLiteral("Menampilkan Riwayat"));
        QCOMPARE(screen->cards().size(), 1);
        QCOMPARE(actionButtons(screen->cards().first()).first()->text(), QStringLiteral("KEMBALIKAN"));
        QCOMPARE(screen->findChild<QLabel*>("kitchenStatus")->text(), QStringLiteral("Terhubung"));
    }

    // The docket as poppler reads it: an 80 mm page with the title, key, service line and items.
    void docketIsAnEightyMillimetrePdf()
    {
        // The two orders belong to different tenants but to one checkout, and both are printed on
        // one docket. The key has 10 letters, of which the docket and the job name keep the first
        // 8, ABCDEFGH.
        OrderFields a = sub(1, 3, "ABCDEFGHIJ", "pending").fields();
        a.orderType = QStringLiteral("dine_in");
        product::ProductFields pf;
        pf.id = 1;
        pf.name = QStringLiteral("Es Teh Manis");
        a.items = {OrderItemModel({.id = 1, .product = product::Product(pf), .quantity = 2, .price = 5000, .note = QStringLiteral("Tanpa gula")})};
        OrderFields b = sub(2, 4, "ABCDEFGHIJ", "pending").fields();
        // An item without a product still has to be printed, as "Unknown Product" with its
        // quantity. Quantities carry at least one decimal, so 2 reads 2.0.
        b.items = {OrderItemModel({.id = 2, .product = std::nullopt, .quantity = 1.5, .price = 1000, .note = std::nullopt})};
        const QList<OrderModel> checkout{OrderModel(a), OrderModel(b)};
        f->make();
        auto service = f->container->read(kitchenPrinterProvider);
        // printDocket is a coroutine; waitFor runs the event loop until it is done, so the
        // recorded job can be read on the next line. No printer is stored in this test, so the job
        // goes through the dialog.
        QCoro::waitFor(service->printDocket(checkout, AppLocalizations::lookup("en"), false));
        QCOMPARE(f->printing->dialogs, 1);
        QCOMPARE(f->printing->jobName, QStringLiteral("Kitchen_Docket_ABCDEFGH"));
        const QString text = pdfTool(QStringLiteral("pdftotext"), f->printing->pdf);
        for (const char* expected : {"KITCHEN DOCKET", "Trx: ABCDEFGH", "Type: Dine In", "2.0", "Es Teh Manis", "> Tanpa gula",
                                     "1.5", "Unknown Product", "--- END ---"})
            QVERIFY2(text.contains(QLatin1String(expected)), qPrintable(QStringLiteral("%1 missing in:\n%2").arg(expected, text)));
        // The items have prices, but a docket for the kitchen shows no amounts.
        QVERIFY(!text.contains(QStringLiteral("Rp")));
        // 80 mm is 226.77 points; the PDF writer rounds page sizes to whole points.
        const QString info = pdfTool(QStringLiteral("pdfinfo"), f->printing->pdf);
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+22[67](\\.[0-9]+)? x"))), qPrintable(info));

        // Laundry, Indonesian, a table: the table's name alone; a short key is whole.
        OrderFields c = sub(3, 3, "T7", "pending").fields();
        c.orderType = QStringLiteral("dine_in");
        c.table = TableModel(TableFields{.id = 4, .branchId = 3, .name = QStringLiteral("Meja 4")});
        QCoro::waitFor(service->printDocket({OrderModel(c)}, AppLocalizations::lookup("id"), true));
        const QString laundry = pdfTool(QStringLiteral("pdftotext"), f->printing->pdf);
        QVERIFY2(laundry.contains(QStringLiteral("Tiket Laundry")) && laundry.contains(QStringLiteral("Meja 4"))
                     && laundry.contains(QStringLiteral("Trx: T7")) && laundry.contains(QStringLiteral("--- SELESAI ---")),
                 qPrintable(laundry));
        QCOMPARE(f->printing->jobName, QStringLiteral("Kitchen_Docket_T7"));
        // An empty checkout prints nothing: the dialog count stays at the 2 from the dockets
        // before.
        QCoro::waitFor(service->printDocket({}, AppLocalizations::lookup("id"), false));
        QCOMPARE(f->printing->dialogs, 2);
    }

    // A name or note typed without blanks breaks at the page's edge instead of running off the
    // paper: poppler finds every character, every word inside the 80 mm page and none on another.
    void docketTextStaysOnThePage()
    {
        const QString name = QStringLiteral("AyamGeprekSambalMatahPedasLevelLimaPorsiBesar");
        const QString note = QStringLiteral("tanpa bawang, sambalDipisahDalamWadahKecilTerpisah");
        OrderFields a = sub(1, 3, "KSK7F3A2B9C01", "pending").fields();
        product::ProductFields long_;
        long_.id = 1;
        long_.name = name;
        product::ProductFields tea;
        tea.id = 2;
        tea.name = QStringLiteral("Es Teh Manis");
        // The three quantities behind this test's format check are 12.345, which keeps all its
        // decimals, and 1, which becomes 1.0. The long name has no blank to break at, and the note
        // has one only near its start.
        a.items = {OrderItemModel({.id = 1, .product = product::Product(long_), .quantity = 12.345, .price = 5000, .note = note}),
                   OrderItemModel({.id = 2, .product = product::Product(tea), .quantity = 1, .price = 5000, .note = std::nullopt})};
        // Renders the layout without going through the printer service, as only the page itself
        // matters here.
        const QByteArray pdf =
            renderPdf(QStringLiteral("Kitchen_Docket"), KitchenPrinterService::docketLayout({OrderModel(a)}, AppLocalizations::lookup("en"), false));
        QString text = pdfTool(QStringLiteral("pdftotext"), pdf);
        // Line breaks fall wherever the text was wrapped, so all white space is dropped before
        // comparing. Characters lost at a break would still be missed. note.mid(14) skips "tanpa
        // bawang, ", which is 14 characters with its blanks, and so leaves the part without
        // spaces.
        text.remove(QRegularExpression(QStringLiteral("\\s")));
        QVERIFY2(text.contains(QStringLiteral("12.345") + name) && text.contains(QStringLiteral(">tanpabawang,") + note.mid(14))
                     && text.contains(QStringLiteral("1.0EsTehManis")),
                 qPrintable(text));
        // One printed word with its rectangle in points, as pdftotext reports it in -bbox mode.
        struct Box {
            QString word;
            QRectF rect;
        };
        QList<Box> boxes;
        static const QRegularExpression word(QStringLiteral(
            R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re"));
        const QString html = pdfTool(QStringLiteral("pdftotext"), pdf, QStringLiteral("-bbox"));
        for (auto it = word.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            boxes.append({m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                                QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
        }
        // Without this, output that the pattern does not match would leave the list empty and both
        // loops below would pass without checking anything.
        QVERIFY(boxes.size() > 10);
        // 14.17 points are 5 mm and 226.77 points are 80 mm, so words must lie between 14.17 and
        // 212.60, with half a point of tolerance on each side for rounding.
        for (const Box& b : boxes)
            QVERIFY2(b.rect.left() >= 14.17 - 0.5 && b.rect.right() <= 226.77 - 14.17 + 0.5,
                     qPrintable(QStringLiteral("%1: %2 .. %3").arg(b.word).arg(b.rect.left()).arg(b.rect.right())));
        // Compares every pair once. The boxes are shrunk by half a point on each side first, so
        // words that merely touch do not count as printed over each other.
        for (qsizetype i = 0; i < boxes.size(); ++i)
            for (qsizetype j = i + 1; j < boxes.size(); ++j)
                QVERIFY2(!boxes[i].rect.adjusted(0.5, 0.5, -0.5, -0.5).intersects(boxes[j].rect.adjusted(0.5, 0.5, -0.5, -0.5)),
                         qPrintable(boxes[i].word + QStringLiteral(" / ") + boxes[j].word));
    }

    // The stored printer gets the docket directly while it is installed; otherwise the dialog.
    void docketGoesToTheStoredPrinter()
    {
        f->make();
        f->printing->installed = {QStringLiteral("Dapur-1"), QStringLiteral("Kasir")};
        f->prefs->setValue(QStringLiteral("kitchen_printer_url"), QStringLiteral("Kasir"));
        auto service = f->container->read(kitchenPrinterProvider);
        QCoro::waitFor(service->printDocket({sub(1, 3, "T1", "pending")}, AppLocalizations::lookup("en"), false));
        QCOMPARE(f->printing->directPrinter, QStringLiteral("Kasir"));
        QCOMPARE(f->printing->dialogs, 0);
        // "Kasir" is still stored but no longer installed, so the second docket must not be sent
        // there and opens the dialog.
        f->printing->installed = {QStringLiteral("Dapur-1")};
        QCoro::waitFor(service->printDocket({sub(1, 3, "T1", "pending")}, AppLocalizations::lookup("en"), false));
        QCOMPARE(f->printing->dialogs, 1);
    }

    // The chooser preselects the stored printer; Cancel keeps it, Clear removes it, Save stores.
    void printerChooser()
    {
        f->make();
        f->printing->installed = {QStringLiteral("Dapur-1"), QStringLiteral("Kasir")};
        f->prefs->setValue(QStringLiteral("kitchen_printer_url"), QStringLiteral("Kasir"));
        auto service = f->container->read(kitchenPrinterProvider);
        {
            // Each dialog lives in its own block and is gone before the next one is made, so every
            // one of them reads the stored printer afresh. The blocks build on each other: Save
            // stores Dapur-1, and that is what Clear removes.
            PrinterSelectionDialog dialog(service);
            QTRY_VERIFY(!dialog.isLoading());
            QCOMPARE(dialog.selected()->url, QStringLiteral("Kasir"));
            dialog.findChild<QPushButton*>("cancelPrinter")->click();
            QCOMPARE(f->prefs->string("kitchen_printer_url"), QStringLiteral("Kasir"));
        }
        {
            PrinterSelectionDialog dialog(service);
            QTRY_VERIFY(!dialog.isLoading());
            // Index 0 is Dapur-1, the first installed printer, and so differs from the preselected
            // one. Without that change the check could not show that Save wrote anything.
            dialog.select(0);
            dialog.findChild<QPushButton*>("savePrinter")->click();
            QCOMPARE(dialog.result()->url, QStringLiteral("Dapur-1"));
            QCOMPARE(f->prefs->string("kitchen_printer_url"), QStringLiteral("Dapur-1"));
        }
        {
            PrinterSelectionDialog dialog(service);
            QTRY_VERIFY(!dialog.isLoading());
            dialog.findChild<QPushButton*>("clearPrinter")->click();
            QVERIFY(!dialog.result());
            QVERIFY(!f->prefs->contains("kitchen_printer_url"));
        }
        f->printing->installed = {};
        PrinterSelectionDialog empty(service);
        QTRY_VERIFY(!empty.isLoading());
        // This dialog is never shown, so isVisible() would be false for all its children.
        // isVisibleTo asks whether the button would appear together with the dialog.
        QVERIFY(empty.findChild<QPushButton*>("tryAgain")->isVisibleTo(&empty));
        QVERIFY(!empty.findChild<QPushButton*>("savePrinter")->isEnabled());
    }

    // Long printer names and places on till screens: each row is cut with "…" inside the list,
    // whole in its tooltip, with its check mark or "Offline" tag in view and no sideways scrolling.
    void longPrinterNamesFitTheChooser_data() { addTillSizeRows(); }
    void longPrinterNamesFitTheChooser()
    {
        QFETCH(QSize, size);
        f->make();
        const QString offlineName = QStringLiteral("EPSON TM-T82X Thermal Printer Dapur Belakang Lantai Dua Dekat Pintu Gudang");
        const QString offlinePlace = QStringLiteral("Gedung Utama Lantai 2, Ruang Dapur Belakang Sebelah Kiri Pintu Gudang Basah");
        const QString chosenName = QStringLiteral("Star Micronics TSP143IIIU Printer Kasir Depan Meja Pembayaran Utama Nomor Satu");
        f->printing->installed = {QStringLiteral("Dapur-1"), QStringLiteral("Kasir")};
        // The names shown come from these details, while the stored value and selected()->url stay
        // with the short installed names. Only the first printer has a place, so there is a single
        // location label to find.
        f->printing->details = {{QStringLiteral("Dapur-1"), PrinterDetails{offlineName, offlinePlace, {}, false, false}},
                                {QStringLiteral("Kasir"), PrinterDetails{chosenName, {}, {}, true, true}}};
        f->prefs->setValue(QStringLiteral("kitchen_printer_url"), QStringLiteral("Kasir"));
        f->makeWindow(size.width(), size.height());
        f->window->show();
        auto* dialog = new PrinterSelectionDialog(f->container->read(kitchenPrinterProvider), f->window.get());
        dialog->show();
        QTRY_VERIFY(!dialog->isLoading());
        // Lets the layout settle for the rows just loaded, before any sizes and positions are
        // compared.
        QCoreApplication::processEvents();
        QVERIFY(dialog->width() <= size.width() && dialog->height() <= size.height());
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("printerList"));
        QVERIFY(!list->horizontalScrollBar()->isVisible());
        const QRect viewport = list->viewport()->rect();
        // A widget counts as in view only if its whole rectangle, taken in the viewport's
        // coordinates, lies inside the visible list area. A widget that was not found gives false
        // instead of a crash.
        const auto inView = [&](const QWidget* w) {
            return w && w->isVisible() && viewport.contains(QRect(w->mapTo(list->viewport(), QPoint()), w->size()));
        };
        const QList<ElidedLabel*> names = dialog->findChildren<ElidedLabel*>(QStringLiteral("printerName"));
        QCOMPARE(names.size(), 2);
        QVERIFY2(cutButWhole(names.at(0), offlineName), qPrintable(names.at(0)->text()));
        QVERIFY2(cutButWhole(names.at(1), chosenName), qPrintable(names.at(1)->text()));
        QVERIFY(cutButWhole(dialog->findChild<ElidedLabel*>(QStringLiteral("printerLocation")), offlinePlace));
        for (const ElidedLabel* name : names)
            QVERIFY(inView(name));
        QVERIFY(inView(dialog->findChild<QLabel*>(QStringLiteral("printerOffline"))));
        QVERIFY(inView(dialog->findChild<QLabel*>(QStringLiteral("printerChecked"))));
        QCOMPARE(dialog->selected()->url, QStringLiteral("Kasir"));
        // The refresh control shows its white icon on the header's teal, not on a white square.
        auto* refresh = dialog->findChild<QToolButton*>(QStringLiteral("refreshPrinters"));
        QVERIFY(refresh);
        // Grabs the dialog's area under the button and not the button alone, so the header behind
        // it is in the picture.
        const QImage face = dialog->grab(QRect(refresh->mapTo(dialog, QPoint()), refresh->size())).toImage();
        int tealPixels = 0;
        for (int y = 0; y < face.height(); ++y)
            for (int x = 0; x < face.width(); ++x)
                if (const QColor c = face.pixelColor(x, y); c.green() > c.red() + 40)
                    ++tealPixels;
        QVERIFY2(tealPixels > face.width() * face.height() / 2, qPrintable(QString::number(tealPixels)));
        const QString outDir = qEnvironmentVariable("QUORVEL_TEST_OUTPUT", QDir::currentPath());
        // Saving an image does not create folders, so the output folder is made first. The window
        // size in the file name keeps the rows from overwriting each other's picture.
        QDir().mkpath(outDir);
        const QString shot = QDir(outDir).filePath(QStringLiteral("kitchen_printer_chooser_%1x%2.png").arg(size.width()).arg(size.height()));
        QVERIFY(dialog->grab().save(shot));
        dialog->close();
        // The window is the dialog's parent and would delete it later; deleting it here ends it
        // while the fixture is still whole.
        delete dialog;
    }

    // Many orders with long names and notes, some typed without spaces, on small screens: every
    // card stays inside the board with its buttons, and wrapped names and notes show every line.
    void longNamesAndNotesFitSmallScreens_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("800x600") << 800 << 600;
        QTest::newRow("1024x768") << 1024 << 768;
    }
    void longNamesAndNotesFitSmallScreens()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QJsonArray served;
        // Even numbers get texts with spaces, odd ones texts without, so wrapping at blanks and
        // breaking inside a word are both covered. Orders 0, 3 and 6 are cooking and the others
        // pending. Each has its own transaction, such as TRX-20260501-0003, which makes eight
        // cards.
        for (int i = 0; i < 8; ++i) {
            const QString id = QStringLiteral("TRX-20260501-%1").arg(i, 4, 10, QLatin1Char('0'));
            QJsonObject o = kitchenOrderJson(100 + i, id, i % 3 ? "pending" : "cooking", 3, "paid", "2026-05-01T10:20:00");
            const bool spaced = i % 2 == 0;
            o.insert("items", QJsonArray{QJsonObject{
                {"id", i * 10 + 1}, {"product_id", 1}, {"quantity", 1.5}, {"price", 25000},
                {"product", QJsonObject{{"id", 1}, {"name", spaced ? "Es Teh Manis Jumbo Dengan Gula Aren Asli Dan Susu Kental Manis"
                                                                   : "NasiGorengSpesialKampungDenganTelurMataSapiDanAyamBakarMadu"}}},
                {"note", spaced ? "Tanpa bawang, tanpa cabe, tanpa micin, saus dipisah, tolong dibungkus rapi karena dibawa jauh"
                                : "TanpaBawangTanpaCabeTanpaMicinTanpaKecapTanpaSaosTolongDipisah"}}});
            // Dine-in at a long-named table, from a long-named tenant.
            o.insert("order_type", "dine_in");
            o.insert("table", QJsonObject{{"id", 50 + i}, {"branch_id", 3},
                                          {"name", spaced ? "Meja VIP Lantai Dua Ruang Keluarga Besar Dekat Jendela Taman"
                                                          : "MejaVIPLantaiDuaRuangKeluargaBesarDekatJendelaTaman"}});
            o.insert("branch", QJsonObject{{"id", 3}, {"name", spaced ? "Warung Nasi Bebek Madura Haji Slamet Cabang Pusat Kota"
                                                                      : "WarungNasiBebekMaduraHajiSlametCabangPusatKota"}});
            served.append(kitchenTransactionJson(id, {o}));
        }
        f->served = served;
        // The same steps as in open(), written out because the window height changes here too.
        f->make();
        f->signIn(testUser(QStringLiteral("kitchen")));
        f->startFeed();
        f->makeWindow(width, height);
        auto* screen = f->showHome(new KitchenScreen(*f->container, *testUser(QStringLiteral("kitchen")).branch()));
        QTRY_COMPARE(screen->cards().size(), 8);
        QCoreApplication::processEvents();
        QWidget* viewport = screen->findChild<QScrollArea*>(QStringLiteral("kitchenBoard"))->viewport();
        for (QWidget* card : screen->cards()) {
            const QRect box(card->mapTo(viewport, QPoint()), card->size());
            // QRect::right() is left plus width minus 1, so in an 800 pixel viewport a card may
            // end at 799. Only the right edge is checked, as the board sits in a scroll area and
            // may be longer than the screen.
            QVERIFY2(box.right() < viewport->width(), qPrintable(QStringLiteral("card %1 ends at %2 of %3")
                                                                  .arg(card->property("transactionKey").toString()).arg(box.right()).arg(viewport->width())));
            for (QPushButton* button : actionButtons(card))
                QVERIFY(QRect(QPoint(), card->size()).contains(QRect(button->mapTo(card, QPoint()), button->size())));
            for (QLabel* label : card->findChildren<QLabel*>()) {
                const QString name = label->objectName();
                // A wrapped label needs the height that its text takes at the label's present
                // width; if the layout gave it less, the last lines would be hidden.
                if (name == QLatin1String("itemName") || name == QLatin1String("itemNote"))
                    QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                             qPrintable(label->accessibleName() + QStringLiteral(": lines cut off")));
                // The table and the tenant are read whole: wrapped inside the card, never clipped.
                if (name == QLatin1String("cardService") || name == QLatin1String("sectionBranch")) {
                    const QRect inCard(label->mapTo(card, QPoint()), label->size());
                    QVERIFY2(inCard.right() < card->width(), qPrintable(name + QStringLiteral(" runs past the card")));
                    // What counts as whole depends on the kind of label: wrapped text needs enough
                    // height at its width, text on a single line needs the full width of its size
                    // hint.
                    const bool whole = label->wordWrap() ? label->height() >= label->heightForWidth(label->width())
                                                         : label->width() >= label->sizeHint().width();
                    QVERIFY2(whole, qPrintable(name + QStringLiteral(" cut off: ") + label->text()));
                }
            }
        }
        QVERIFY(QFile::exists(f->screenshot(QStringLiteral("kitchen_display_%1x%2").arg(width).arg(height))));
    }

    void screenshotOfTheKitchenDisplay()
    {
        // Four orders in three transactions, so the picture includes a card that holds both a
        // cooking and a ready order. The order from 10:05 is the oldest of them.
        f->served = {
            kitchenTransactionJson("TRX-20260501-0012", {kitchenOrderJson(12, "TRX-20260501-0012", "cooking", 3, "paid", "2026-05-01T10:22:00"),
                                                         kitchenOrderJson(13, "TRX-20260501-0012", "ready", 3, "paid", "2026-05-01T10:22:00")}),
            kitchenTransactionJson("TRX-20260501-0011", {kitchenOrderJson(11, "TRX-20260501-0011", "pending", 3, "paid", "2026-05-01T10:05:00")}),
            kitchenTransactionJson("TRX-20260501-0010", {kitchenOrderJson(10, "TRX-20260501-0010", "ready", 3, "paid", "2026-05-01T10:25:00")}),
        };
        KitchenScreen* screen = open(QStringLiteral("kitchen"));
        QTRY_COMPARE(screen->cards().size(), 3);
        // screenshot() returns the path of the picture, and the check is that a file exists there;
        // its content is not compared.
        QVERIFY(QFile::exists(f->screenshot(QStringLiteral("kitchen_display"))));
    }
};

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestKitchenScreen)
#include "tst_kitchen_screen.moc"
