// The goods requisition screen, its detail sheet with the reason and fulfil dialogs, and the
// new-requisition sheet, against the stand-in.

#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "support/quantity_inputs.h"
#include "core/widgets/dialogs.h"
#include "features/inventory/presentation/inventory_hub_links.h"
#include "features/inventory/presentation/inventory_ui_utils.h"
#include "features/purchasing/presentation/goods_requisition_screen.h"
#include "features/purchasing/presentation/stock_transfer_screen.h"
#include "features/purchasing/purchasing_fixture.h"
#include "support/till_sizes.h"

namespace {

// One row as the list endpoint answers it. Only branch 1 is named "Pusat"; every other id, 3
// included, gets "Bogor", so a test that needs another name replaces the "branch" object itself.
// The note is null, which is the case where a card makes no note label.
QJsonObject requisition(int id, const QString& status, QJsonArray items = {}, int branch = 1)
{
    return QJsonObject{{"id", id},
                       {"branch_id", branch},
                       {"branch", QJsonObject{{"name", branch == 1 ? "Pusat" : "Bogor"}}},
                       {"reference_number", QStringLiteral("REQ-%1").arg(id)},
                       {"status", status},
                       {"note", QJsonValue::Null},
                       {"created_at", "2026-03-07T07:05:09Z"},
                       {"items", items}};
}

// The line's own id repeats the product id, so two lines of one product also share their id. That
// is what the tests with a product on two lines send.
QJsonObject line(int productId, const QString& name, double quantity)
{
    return QJsonObject{{"id", productId}, {"product_id", productId}, {"product", QJsonObject{{"name", name}}},
                       {"quantity", quantity}};
}

// The order matters, as tests pick by position. In the new-requisition selector index 2 is Depok.
// In the filter sheet an "all" entry stands first, so entry 2 is Bogor. In the fulfil dialog for a
// requisition of branch 1 that branch is left out, so index 0 is Bogor and index 1 is Depok.
QJsonArray threeBranches()
{
    return QJsonArray{QJsonObject{{"id", 1}, {"store_id", 1}, {"name", "Pusat"}},
                      QJsonObject{{"id", 2}, {"store_id", 1}, {"name", "Bogor"}},
                      QJsonObject{{"id", 3}, {"store_id", 1}, {"name", "Depok"}}};
}

// Finds the content of type W in an open bottom sheet by walking all the widgets of the
// application. Null means no such sheet is open, and tests use that as a check too. With two open
// sheets of the same content type either one could be returned, so a test dismisses the first
// before it opens the second.
template <class W>
W* openSheetContent()
{
    // Pending events run first, so that a sheet just asked for, or just closed, has reached its
    // state before the widgets are looked at.
    QCoreApplication::processEvents();
    // A sheet that is finished may still exist as a widget, so being found is not enough: it must
    // be visible and not finished to count as open.
    for (auto* w : QApplication::allWidgets())
        if (auto* s = qobject_cast<ModalBottomSheet*>(w); s && s->isVisible() && !s->isFinished())
            if (auto* c = qobject_cast<W*>(s->content()))
                return c;
    return nullptr;
}

} // namespace

class TestGoodsRequisitionScreen : public QObject {
    Q_OBJECT
    PurchasingFixture f;
    // What the server holds. The list handler reads it at the time of each request, so changing it
    // in the middle of a test changes what the next load shows.
    QJsonArray requisitions;

    // Signs in, pushes a new screen and waits until its first load is over, so that cards() can be
    // read at once. Set the requisitions before calling this, or the first load will not have
    // them. It can be called twice in one test to look at the same data as another role.
    GoodsRequisitionScreen* open(const QString& role, std::optional<qint64> branch)
    {
        f.signIn(role, branch);
        auto* screen = f.push(new GoodsRequisitionScreen(*f.container));
        settle([screen] { return screen->isStarted() && screen->view() != GoodsRequisitionScreen::View::Loading; });
        return screen;
    }

    // The new-requisition sheet, once it has read its branches and products; null otherwise.
    CreateRequisitionSheet* openNewSheet(GoodsRequisitionScreen* screen)
    {
        QWidget* content = nullptr;
        // The lambda writes to a local variable, so the connection is cut again below, before this
        // method returns; otherwise a sheet opened later, such as the filter sheet, would write to
        // a variable that is gone. The content is read straight after the call, so this counts on
        // the signal coming during _createRequisition().
        const auto opened = connect(screen, &GoodsRequisitionScreen::sheetOpened, this, [&content](QWidget* w) { content = w; });
        screen->_createRequisition();
        disconnect(opened);
        auto* sheet = qobject_cast<CreateRequisitionSheet*>(content);
        // Null covers both a content of another type and a sheet that never started, so one
        // QVERIFY in the caller catches either.
        return sheet && settle([sheet] { return sheet->isStarted(); }) ? sheet : nullptr;
    }

    // Taps the card at this position in the list and returns the sheet that came up, or null if
    // none is open. The index must be within cards().
    RequisitionDetailSheet* openDetails(GoodsRequisitionScreen* screen, int index)
    {
        qobject_cast<InventoryCard*>(screen->cards().at(index))->tap();
        return openSheetContent<RequisitionDetailSheet>();
    }

    // The owner's fulfil dialog of the first requisition listed.
    FulfillDialog* openFulfil()
    {
        // Works on card 0, so a test puts its requisition first, in a state that offers Fulfil,
        // and registers its stock and branch answers before calling this: the dialog starts its
        // stock check as it opens.
        RequisitionDetailSheet* sheet = openDetails(open("owner", std::nullopt), 0);
        QDialog* dialog = nullptr;
        connect(sheet, &RequisitionDetailSheet::dialogOpened, this, [&dialog](QDialog* d) { dialog = d; });
        sheet->fulfillButton()->click();
        // The dialog may come after the click has returned, so it is caught through the signal and
        // waited for. Null means it did not come in time.
        if (!settle([&] { return dialog != nullptr; }))
            return nullptr;
        return qobject_cast<FulfillDialog*>(dialog);
    }

private Q_SLOTS:
    // QtTest runs this once before the first test, so the theme is in place when the colours and
    // text widths are checked.
    void initTestCase() { applyAppTheme(); }
    void init()
    {
        f.setUp();
        // QtTest runs every test and row on one object, so without this the rows of the test
        // before would still be listed.
        requisitions = {};
        // This answers with all the requisitions whatever branch_id asks for. Tests of the filter
        // therefore check the recorded query, not which cards are left.
        f.server->on("GET", "/api/inventory/requisitions",
                     [this](const RecordedRequest&) { return StandInAnswer{200, requisitions}; });
        f.server->on("GET", "/api/branches", StandInAnswer{200, threeBranches()});
        // These are the plain successes for any id. A test that needs a refusal or a lost answer
        // registers the path with its own id, such as requisitions/4/status.
        f.server->on("PUT", "/api/inventory/requisitions/{id}/status", StandInAnswer{200, QJsonObject{}});
        f.server->on("POST", "/api/inventory/requisitions/{id}/fulfill", StandInAnswer{200, QJsonObject{}});
    }
    void cleanup() { f.tearDown(); }

    void theOwnerListsAllBranchesAndFilters()
    {
        // The first has a known status and one line; the second has a status the app does not
        // know, no lines and another branch, to show that it is still listed and gets the grey
        // pill.
        requisitions = {requisition(1, "requested", {line(5, "Kopi", 1)}), requisition(2, "mystery", {}, 2)};
        auto* screen = open("owner", std::nullopt);
        QCOMPARE(screen->branchLine()->text(), QStringLiteral("All Branches  ▾"));
        // The whole query is compared, so this also shows that branch_id is the only parameter
        // sent. An owner without a branch asks with 0.
        QCOMPARE(f.server->requestsTo("GET", "/api/inventory/requisitions").first().query.toString(),
                 QStringLiteral("branch_id=0"));
        QCOMPARE(screen->cards().size(), 2);
        QWidget* first = screen->cards().at(0);
        QCOMPARE(first->findChild<QLabel*>("requisitionItemCount")->text(), QStringLiteral("1 items"));
        QCOMPARE(first->findChild<QLabel*>("requisitionBranch")->text(), QStringLiteral("Request for: Pusat"));
        QCOMPARE(first->findChild<StatusPill*>()->text(), QStringLiteral("REQUESTED"));
        QCOMPARE(first->findChild<StatusPill*>()->color(), QColor(0xF5, 0x7C, 0x00));
        // With a null note the label is not made at all, rather than made and left empty.
        QVERIFY(!first->findChild<QLabel*>("requisitionNote"));
        QCOMPARE(screen->cards().at(1)->findChild<StatusPill*>()->color(), QColor(0x9E, 0x9E, 0x9E));
        saveScreenshot(f.host->window, "goods_requisitions");
        QWidget* sheet = nullptr;
        connect(screen, &GoodsRequisitionScreen::sheetOpened, this, [&sheet](QWidget* w) { sheet = w; });
        screen->filterButton()->click();
        QVERIFY(settle([&] { return sheet != nullptr; }));
        auto entries = sheet->findChildren<QPushButton*>("requisitionFilterEntry");
        // One entry for all branches and one for each of the three branches. The first is checked
        // because nothing has been chosen yet.
        QCOMPARE(entries.size(), 4);
        QVERIFY(entries.at(0)->isChecked());
        entries.at(2)->click();
        // The chosen id can change before the new load has ended, so both are waited for. Only
        // then is the last recorded request sure to be the one for Bogor.
        QVERIFY(settle([&] { return screen->chosenBranchId() == std::optional<qint64>(2) && screen->view() != GoodsRequisitionScreen::View::Loading; }));
        QCOMPARE(screen->branchLine()->text(), QStringLiteral("Bogor  ▾"));
        QCOMPARE(f.server->requestsTo("GET", "/api/inventory/requisitions").last().queryValue("branch_id"), QStringLiteral("2"));
    }

    // Only the owner gets the branch line and the filter. Someone without a branch still asks with
    // 0, and the branches are not read at all, since there is nothing to choose from.
    void othersListTheirOwnBranch()
    {
        auto* screen = open("cashier", std::nullopt);
        QVERIFY(!screen->branchLine() && !screen->filterButton());
        QCOMPARE(screen->view(), GoodsRequisitionScreen::View::Empty);
        QCOMPARE(f.server->requestsTo("GET", "/api/inventory/requisitions").first().queryValue("branch_id"), QStringLiteral("0"));
        QVERIFY(f.server->requestsTo("GET", "/api/branches").isEmpty());
        auto* own = open("manager", 3);
        QCOMPARE(own->chosenBranchId(), std::optional<qint64>(3));
        // This is the last request and not the first, because the first belongs to the cashier's
        // screen opened above in the same test.
        QCOMPARE(f.server->requestsTo("GET", "/api/inventory/requisitions").last().queryValue("branch_id"), QStringLiteral("3"));
    }

    // Both words must lead to the same buttons, so the whole test runs once for each.
    void decisionsOnTheWaitingStateEitherWord_data()
    {
        QTest::addColumn<QString>("status");
        QTest::newRow("pending") << "pending";
        QTest::newRow("requested") << "requested";
    }
    void decisionsOnTheWaitingStateEitherWord()
    {
        QFETCH(QString, status);
        requisitions = {requisition(4, status, {line(5, "Kopi", 5)})};
        // Not the owner: lines, no actions.
        auto* cashierScreen = open("cashier", 1);
        RequisitionDetailSheet* sheet = openDetails(cashierScreen, 0);
        QVERIFY(sheet);
        QVERIFY(!sheet->actionRow());
        QCOMPARE(sheet->findChild<QLabel*>("requisitionLineQty")->text(), QStringLiteral("Qty: 5.0"));
        // This sheet must be gone before the owner's is opened: openSheetContent() takes the first
        // open one it finds and might return the cashier's, which has no buttons.
        ModalBottomSheet::of(sheet)->dismiss();
        auto* screen = open("owner", std::nullopt);
        sheet = openDetails(screen, 0);
        QVERIFY(sheet && sheet->approveButton() && sheet->rejectButton());
        // A refusal keeps the sheet, buttons enabled again.
        f.server->on("PUT", "/api/inventory/requisitions/4/status", StandInAnswer::error(409, "Sudah diputuskan"));
        sheet->approveButton()->click();
        // The server's own message in the 409 is what the user is shown, not a general text.
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Sudah diputuskan"); }));
        QVERIFY(sheet->approveButton()->isEnabled() && sheet->rejectButton()->isEnabled());
        // Counted after the refusal and before the second try, so the one further load expected
        // below can only come from the approval that went through. The loads of both screens are
        // already in the number.
        const int loads = f.server->requestsTo("GET", "/api/inventory/requisitions").size();
        f.server->on("PUT", "/api/inventory/requisitions/4/status", StandInAnswer{200, QJsonObject{}});
        sheet->approveButton()->click();
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Requisition approved successfully"); }));
        // The first PUT is the refused one, so the last is read. Approving sends the note as an
        // explicit null, where cancelling sends a text.
        QCOMPARE(f.server->requestsTo("PUT", "/api/inventory/requisitions/4/status").last().jsonObject(),
                 (QJsonObject{{"status", "approved"}, {"note", QJsonValue::Null}}));
        QVERIFY(settle([&] { return f.server->requestsTo("GET", "/api/inventory/requisitions").size() == loads + 1; }));
    }

    // The back office acts and then its answer is lost: the sheet closes saying it failed, and the
    // list read again shows the requisition as it now stands, with no second decision or transfer
    // offered on the old state.
    void aLostAnswerShowsTheRequisitionAsItNowStands_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("approve") << "pending" << "approved";
        QTest::newRow("fulfil") << "approved" << "fulfilled";
    }
    void aLostAnswerShowsTheRequisitionAsItNowStands()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        requisitions = {requisition(8, before, {line(5, "Kopi", 2.5)})};
        // A stock of 9 against a need of 2.5, so that in the fulfil row no shortage keeps the
        // button disabled.
        f.server->on("GET", "/api/inventory", StandInAnswer{200, QJsonArray{QJsonObject{{"product_id", 5}, {"quantity", 9}}}});
        // The requisition is moved to its new state first, and then the answer is an HTML page
        // with 504. The app cannot tell from this whether its request was carried out, and only
        // reading the list again shows it.
        const StandInServer::Handler actThenLose = [this, after](const RecordedRequest&) {
            requisitions = {requisition(8, after, {line(5, "Kopi", 2.5)})};
            return StandInAnswer::raw(504, "<html>Gateway Time-out</html>", "text/html");
        };
        f.server->on("PUT", "/api/inventory/requisitions/8/status", actThenLose);
        f.server->on("POST", "/api/inventory/requisitions/8/fulfill", actThenLose);
        auto* screen = open("owner", std::nullopt);
        const int loads = f.server->requestsTo("GET", "/api/inventory/requisitions").size();
        QPointer<RequisitionDetailSheet> sheet = openDetails(screen, 0);
        QVERIFY(sheet);
        if (before == QLatin1String("pending")) {
            sheet->approveButton()->click();
        } else {
            QDialog* dialog = nullptr;
            connect(sheet, &RequisitionDetailSheet::dialogOpened, this, [&dialog](QDialog* d) { dialog = d; });
            sheet->fulfillButton()->click();
            QVERIFY(settle([&] { return dialog != nullptr; }));
            auto* fulfil = qobject_cast<FulfillDialog*>(dialog);
            // A click on a disabled button does nothing, so clicking before the stock check has
            // ended would send no request and the wait below would run out.
            QVERIFY(settle([&] { return !fulfil->isChecking() && fulfil->fulfillButton()->isEnabled(); }));
            fulfil->fulfillButton()->click();
        }
        // The request is counted as soon as it reaches the server, while the cards are built only
        // after its answer. Waiting for the List view as well makes sure the cards read below are
        // the new ones.
        QVERIFY(settle([&] {
            return f.server->requestsTo("GET", "/api/inventory/requisitions").size() == loads + 1
                && screen->view() == GoodsRequisitionScreen::View::List;
        }));
        QVERIFY(!openSheetContent<RequisitionDetailSheet>());
        // Said as a failure, not as done.
        SnackBar* bar = f.host->messenger->currentSnackBar();
        QVERIFY(bar);
        QCOMPARE(bar->kind(), SnackBarKind::Error);
        QCOMPARE(screen->cards().at(0)->findChild<StatusPill*>()->text(), after.toUpper());
        RequisitionDetailSheet* again = openDetails(screen, 0);
        QVERIFY(again);
        // An approved requisition still has its action row, with cancel and fulfil, but no approve
        // button. A fulfilled one has no action row at all.
        QVERIFY(!again->approveButton());
        if (after == QLatin1String("fulfilled"))
            QVERIFY(!again->actionRow());
        const QList<RecordedRequest> writes = before == QLatin1String("pending")
            ? f.server->requestsTo("PUT", "/api/inventory/requisitions/8/status")
            : f.server->requestsTo("POST", "/api/inventory/requisitions/8/fulfill");
        // Exactly one write: the app must not send it again by itself after the 504, since the
        // first one did take effect.
        QCOMPARE(writes.size(), 1);
        // The fulfil request creates a transfer, so it carries a key by which a server can tell a
        // repeat from a new request.
        if (after == QLatin1String("fulfilled"))
            QVERIFY(!writes.first().header(QStringLiteral("Idempotency-Key")).isEmpty());
    }

    void cancelNeedsAReason()
    {
        requisitions = {requisition(6, "approved", {line(5, "Kopi", 1)})};
        auto* screen = open("owner", std::nullopt);
        RequisitionDetailSheet* sheet = openDetails(screen, 0);
        // An approved requisition offers cancel and fulfil but no longer approve.
        QVERIFY(sheet && sheet->cancelButton() && sheet->fulfillButton());
        QVERIFY(!sheet->approveButton());
        QDialog* dialog = nullptr;
        connect(sheet, &RequisitionDetailSheet::dialogOpened, this, [&dialog](QDialog* d) { dialog = d; });
        sheet->cancelButton()->click();
        QVERIFY(settle([&] { return dialog != nullptr; }));
        auto* reason = qobject_cast<CancelReasonDialog*>(dialog);
        // Spaces, a line break and a tab count as no reason. The dialog stays open with its
        // message, and nothing is sent.
        reason->reasonField()->setPlainText(QStringLiteral(" \n\t "));
        reason->confirmButton()->click();
        QCOMPARE(reason->messageLabel()->text(), QStringLiteral("Please provide a reason"));
        QVERIFY(reason->isVisible());
        reason->reasonField()->setPlainText(QStringLiteral("  Stok habis\n"));
        reason->confirmButton()->click();
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Requisition canceled successfully"); }));
        // The reason is sent trimmed: "  Stok habis\n" goes out as "Stok habis". That this is the
        // first PUT recorded also shows that the blank try sent none.
        QCOMPARE(f.server->requestsTo("PUT", "/api/inventory/requisitions/6/status").first().jsonObject(),
                 (QJsonObject{{"status", "canceled"}, {"note", "Stok habis"}}));
    }

    void fulfilChecksTheStockOfTheChosenSource()
    {
        requisitions = {requisition(7, "approved", {line(5, "Susu", 5), line(6, "Gula", 1)})};
        // Bogor (2) has 4.5 of Susu and no Gula row; Depok (3) has enough of both. Bogor answers late.
        f.server->on("GET", "/api/inventory", [](const RecordedRequest& r) {
            // A held answer is kept back until releaseHeld(), so the test itself decides that
            // Bogor's check, though asked first, is answered last.
            if (r.queryValue("branch_id") == QLatin1String("2"))
                return StandInAnswer::held(StandInAnswer{200, QJsonArray{QJsonObject{{"product_id", 5}, {"quantity", 4.5}}}});
            return StandInAnswer{200, QJsonArray{QJsonObject{{"product_id", 5}, {"quantity", 5}},
                                                 QJsonObject{{"product_id", 6}, {"quantity", 1}}}};
        });
        FulfillDialog* fulfil = openFulfil();
        QVERIFY(fulfil);
        QCOMPARE(fulfil->sourceSelector()->count(), 2);  // the asking branch is no source
        // The first of the remaining branches is chosen from the start and its check is already
        // running. Fulfil stays disabled while a check runs, as nothing is known of the stock yet.
        QCOMPARE(fulfil->chosenSourceId(), std::optional<qint64>(2));
        QVERIFY(fulfil->isChecking());
        QVERIFY(!fulfil->fulfillButton()->isEnabled());
        // Bogor's request must have reached the server before the source is changed, or there
        // would be no late answer to test.
        QVERIFY(settle([&] { return f.server->heldCount() == 1; }));
        // Depok chosen while Bogor's check still runs; Bogor's late answer must not count.
        fulfil->sourceSelector()->setCurrentIndex(1);
        // Qt emits activated() only when a user picks an entry, not on setCurrentIndex(), so the
        // test emits it itself to start the new check.
        Q_EMIT fulfil->sourceSelector()->activated(1);
        QVERIFY(settle([&] { return fulfil->checksAnswered() == 1; }));
        QVERIFY(fulfil->warnings().isEmpty());
        QVERIFY(fulfil->fulfillButton()->isEnabled());
        f.server->releaseHeld();
        // The count also goes up for an answer that is thrown away: 1 for Depok, 2 for Bogor's
        // late one. That gives the test something to wait for before it checks that the late
        // answer changed nothing.
        QVERIFY(settle([&] { return fulfil->checksAnswered() == 2; }));
        QVERIFY(fulfil->warnings().isEmpty());
        QVERIFY(fulfil->fulfillButton()->isEnabled());
        // Bogor again, answered now: the shortfalls, and Fulfil stays disabled.
        f.server->on("GET", "/api/inventory", StandInAnswer{200, QJsonArray{QJsonObject{{"product_id", 5}, {"quantity", 4.5}}}});
        fulfil->sourceSelector()->setCurrentIndex(0);
        Q_EMIT fulfil->sourceSelector()->activated(0);
        QVERIFY(settle([&] { return fulfil->checksAnswered() == 3; }));
        // Susu needs 5 and has 4.5. Gula has no stock row, and since every row could be read that
        // counts as 0.0. The warnings follow the order of the requisition's lines.
        QCOMPARE(fulfil->warnings(), (QStringList{"Susu: Need 5.0, Have 4.5", "Gula: Need 1.0, Have 0.0"}));
        QVERIFY(!fulfil->fulfillButton()->isEnabled());
        saveScreenshot(f.host->window, "requisition_fulfil_dialog");
        // Gula has exactly the 1 it needs, and that is enough: only less than the need is a
        // shortage.
        f.server->on("GET", "/api/inventory", StandInAnswer{200, QJsonArray{QJsonObject{{"product_id", 5}, {"quantity", 9}},
                                                                              QJsonObject{{"product_id", 6}, {"quantity", 1}}}});
        fulfil->sourceSelector()->setCurrentIndex(1);
        Q_EMIT fulfil->sourceSelector()->activated(1);
        QVERIFY(settle([&] { return fulfil->checksAnswered() == 4 && fulfil->fulfillButton()->isEnabled(); }));
        fulfil->fulfillButton()->click();
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Requisition Fulfilled & Transfer Created"); }));
        // Only the source is sent. The lines and quantities are not repeated in the request.
        QCOMPARE(f.server->requestsTo("POST", "/api/inventory/requisitions/7/fulfill").first().jsonObject(),
                 (QJsonObject{{"source_branch_id", 3}}));
    }

    // A stock row the check could not read may be the row of a product without one that reads:
    // its stock is unknown, not "Have 0.0", and Fulfil stays off; a product whose row reads is
    // weighed as ever.
    void fulfilShowsAStockRowItCouldNotReadAsUnknown()
    {
        requisitions = {requisition(7, "approved", {line(5, "Susu", 5), line(6, "Gula", 1)})};
        f.server->on("GET", "/api/inventory", StandInAnswer{200, QJsonArray{QJsonObject{{"product_id", 5}, {"quantity", 9}},
                                                                              QJsonObject{{"product_id", 6}, {"quantity", "banyak"}}}});
        FulfillDialog* fulfil = openFulfil();
        QVERIFY(fulfil);
        QVERIFY(settle([&] { return fulfil->checksAnswered() == 1; }));
        // Susu has 9 for a need of 5 and gives no warning, so the unreadable row affects only the
        // product left without a row of its own.
        QCOMPARE(fulfil->warnings(), QStringList{"Gula: Need 1.0, Have unknown (a stock row could not be read)"});
        QVERIFY(!fulfil->fulfillButton()->isEnabled());
        fulfil->reject();
    }

    // The source must hold what all the lines of a product need together, and a stock the back
    // office summed in binary (0.7 three times) covers the 2.1 it stands for.
    void fulfilWeighsEveryLineOfAProduct_data()
    {
        // onHand is the stock of product 5 only. Product 6 always has 1, which is as much as any
        // row asks of it, so every warning expected here is about Susu.
        QTest::addColumn<QJsonArray>("lines");
        QTest::addColumn<double>("onHand");
        QTest::addColumn<QStringList>("warnings");
        // Each Susu line alone would fit in 5.0, but 3 + 2.5 = 5.5 does not. The Gula line between
        // them shows that lines of one product are added up even when they are not next to each
        // other.
        QTest::newRow("one product on two lines")
            << QJsonArray{line(5, "Susu", 3), line(6, "Gula", 1), line(5, "Susu", 2.5)} << 5.0
            << QStringList{"Susu: Need 5.5, Have 5.0"};
        // As doubles 0.7 * 3 is 2.0999999999999996, a hair under 2.1, so a plain comparison would
        // report a shortage that is not there.
        QTest::newRow("binary remainder") << QJsonArray{line(5, "Susu", 2.1), line(6, "Gula", 1)} << 0.7 * 3 << QStringList{};
        // The same stock against 2.2 is truly short, and the warning shows it as 2.1, without the
        // binary tail.
        QTest::newRow("binary remainder short") << QJsonArray{line(5, "Susu", 2.2), line(6, "Gula", 1)} << 0.7 * 3
                                                << QStringList{"Susu: Need 2.2, Have 2.1"};
        // Here the remainder is on the other side: 0.1 + 0.2 gives 0.30000000000000004, more than
        // the 0.3 in stock, and must still count as covered.
        QTest::newRow("tenths on two lines")
            << QJsonArray{line(5, "Susu", 0.1), line(5, "Susu", 0.2), line(6, "Gula", 1)} << 0.3 << QStringList{};
        // 2.0999 is short by 0.0001, which is a real shortage and no rounding remainder. Any
        // tolerance has to be finer than that, and the warning must show all four decimals, or it
        // would read "Need 2.1, Have 2.1".
        QTest::newRow("a hair short") << QJsonArray{line(5, "Susu", 2.1), line(6, "Gula", 1)} << 2.0999
                                      << QStringList{"Susu: Need 2.1, Have 2.0999"};
    }
    void fulfilWeighsEveryLineOfAProduct()
    {
        QFETCH(QJsonArray, lines);
        QFETCH(double, onHand);
        QFETCH(QStringList, warnings);
        requisitions = {requisition(7, "approved", lines)};
        f.server->on("GET", "/api/inventory", StandInAnswer{200, QJsonArray{QJsonObject{{"product_id", 5}, {"quantity", onHand}},
                                                                              QJsonObject{{"product_id", 6}, {"quantity", 1}}}});
        FulfillDialog* fulfil = openFulfil();
        QVERIFY(fulfil);
        QVERIFY(settle([&] { return fulfil->checksAnswered() == 1; }));
        QCOMPARE(fulfil->warnings(), warnings);
        // Fulfil is enabled exactly when there is no warning.
        QCOMPARE(fulfil->fulfillButton()->isEnabled(), warnings.isEmpty());
        fulfil->reject();
    }

    // At a till's size long product and branch names are cut with "…" (the whole name in the
    // tooltip) and the pill, quantities and buttons stay in view.
    void longNamesFitATill_data()
    {
        addTillSizeRows();
    }
    void longNamesFitATill()
    {
        QFETCH(QSize, size);
        const QString longProduct = QStringLiteral("Minyak Goreng Kemasan Premium Refill Pouch Isi Ulang Dua Liter Edisi Khusus Lebaran");
        const QString longBranch = QStringLiteral("Cabang Bogor Tengah Jalan Pajajaran Raya Nomor Seratus Dua Puluh Tiga Blok C");
        // The asking branch is 2 here, so the sources are 1 and 3, and the long name given to
        // branch 3 below ends up in the fulfil dialog's selector.
        QJsonObject r = requisition(9, "approved", {line(5, longProduct, 2.5)}, 2);
        r.insert("branch", QJsonObject{{"name", longBranch}});
        r.insert("note", "Tolong kirim sebelum jam sembilan pagi karena stok di rak depan sudah habis sejak kemarin sore");
        requisitions = {r};
        QJsonArray branches = threeBranches();
        // toObject() returns a copy, so the changed branch has to be put back into the array with
        // replace().
        QJsonObject b = branches.at(2).toObject();
        b.insert("name", longBranch + " Depok");
        branches.replace(2, b);
        f.server->on("GET", "/api/branches", StandInAnswer{200, branches});
        // No stock at all, so the dialog must show a shortage warning, whose wrapping is checked
        // further down.
        f.server->on("GET", "/api/inventory", StandInAnswer{200, QJsonArray{}});
        // Resized before the screen is opened, so the screen and its sheets are laid out at the
        // till's size from the start.
        f.host->window.resize(size);
        const QString tag = QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
        // isVisible() is also true for a widget that is scrolled away or cut off by the window's
        // edge, so the whole rectangle, mapped to the window, must lie inside it.
        auto inView = [](QWidget* w) {
            QWidget* top = w->window();
            const QRect rect(w->mapTo(top, QPoint(0, 0)), w->size());
            return w->isVisible() && top->rect().contains(rect);
        };
        auto* screen = open("owner", std::nullopt);
        saveScreenshot(f.host->window, "goods_requisitions_till" + tag);
        QWidget* card = screen->cards().at(0);
        QVERIFY(inView(card->findChild<StatusPill*>()));
        // The detail sheet.
        RequisitionDetailSheet* sheet = openDetails(screen, 0);
        QVERIFY(sheet);
        QCoreApplication::processEvents();
        saveScreenshot(f.host->window, "requisition_detail_till" + tag);
        auto* qty = sheet->findChild<QLabel*>("requisitionLineQty");
        QVERIFY(inView(qty));
        auto* name = sheet->findChild<QLabel*>("requisitionLineName");
        // The label's own text has been shortened and ends in the "…" character; the full name is
        // then found only in the tooltip.
        QVERIFY2(name->text().endsWith(QChar(0x2026)), qPrintable(name->text()));
        QCOMPARE(name->toolTip(), longProduct);
        QVERIFY(inView(sheet->fulfillButton()) && inView(sheet->cancelButton()));
        // The fulfil dialog.
        QDialog* dialog = nullptr;
        connect(sheet, &RequisitionDetailSheet::dialogOpened, this, [&dialog](QDialog* d) { dialog = d; });
        sheet->fulfillButton()->click();
        QVERIFY(settle([&] { return dialog != nullptr && dialog->isVisible(); }));
        auto* fulfil = qobject_cast<FulfillDialog*>(dialog);
        QVERIFY(settle([&] { return !fulfil->isChecking(); }));
        const QString dir = qEnvironmentVariable("QUORVEL_TEST_OUTPUT");
        // The picture is saved only when an output folder is set in the environment. The checks
        // are the same without it.
        if (!dir.isEmpty())
            dialog->grab().save(dir + "/requisition_fulfil_till" + tag + ".png");
        QVERIFY2(dialog->width() <= size.width(), qPrintable(QString::number(dialog->width())));
        // The wrapped shortage warning is shown whole, not cut to one line.
        auto* warning = dialog->findChild<QLabel*>("fulfillWarningText");
        QVERIFY(warning && warning->isVisible());
        // A wrapped label needs more height the narrower it is. heightForWidth() gives the height
        // its text needs at the present width, and anything less would cut off a line.
        QVERIFY2(warning->height() >= warning->heightForWidth(warning->width()),
                 qPrintable(QStringLiteral("%1 < %2").arg(warning->height()).arg(warning->heightForWidth(warning->width()))));
        // "&" is shown, not taken as a shortcut mark.
        QCOMPARE(fulfil->fulfillButton()->text(), QStringLiteral("Fulfill && Transfer"));
        dialog->reject();
        // The dialog is closed first and then the detail sheet, so that the next sheet opens over
        // the bare screen.
        QVERIFY(settle([&] { return !modalDialog(); }));
        ModalBottomSheet::of(sheet)->dismiss();
        // The new-requisition sheet.
        auto* create = openNewSheet(screen);
        QVERIFY(create);
        alwaysChoose(create, 5, longProduct);
        create->addButton()->click();
        QCoreApplication::processEvents();
        saveScreenshot(f.host->window, "requisition_new_till" + tag);
        QVERIFY(inView(create->plusButton(0)) && inView(create->confirmButton()));
        ModalBottomSheet::of(create)->dismiss();
        // The filter sheet.
        QWidget* content = nullptr;
        connect(screen, &GoodsRequisitionScreen::sheetOpened, this, [&content](QWidget* w) { content = w; });
        screen->filterButton()->click();
        QVERIFY(settle([&] { return content != nullptr; }));
        QCoreApplication::processEvents();
        saveScreenshot(f.host->window, "requisition_filter_till" + tag);
        for (QPushButton* entry : content->findChildren<QPushButton*>("requisitionFilterEntry"))
            QVERIFY(inView(entry));
    }

    void fulfilNeedsAnotherBranch()
    {
        // The only branch there is asks for the goods itself, so no source is left. The user is
        // told so by a message, and the dialog does not open.
        requisitions = {requisition(8, "approved", {}, 1)};
        f.server->on("GET", "/api/branches", StandInAnswer{200, QJsonArray{QJsonObject{{"id", 1}, {"store_id", 1}, {"name", "Pusat"}}}});
        auto* screen = open("owner", std::nullopt);
        RequisitionDetailSheet* sheet = openDetails(screen, 0);
        // A requisition without lines still opens: the heading counts 0, a label takes the place
        // of the list, and Fulfil is still offered.
        QCOMPARE(sheet->findChild<QLabel*>("requisitionDetailHeading")->text(), QStringLiteral("Items (0)"));
        QVERIFY(sheet->findChild<QLabel*>("requisitionNoItems"));
        sheet->fulfillButton()->click();
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("No other branches to transfer from"); }));
        QVERIFY(!modalDialog());
    }

    void newRequisitionSheet()
    {
        auto* screen = open("owner", std::nullopt);
        auto* sheet = openNewSheet(screen);
        QVERIFY(sheet);
        QCOMPARE(sheet->chosenBranchId(), std::optional<qint64>(1));  // an owner without a branch: the first
        QVERIFY(sheet->branchSelector()->isVisibleTo(sheet));
        alwaysChoose(sheet, 5, QStringLiteral("Kopi"));
        sheet->confirmButton()->click();
        // Read without waiting, as the missing items are noticed during the click, before any
        // request is made.
        QCOMPARE(f.snack(), QStringLiteral("Add at least one item"));
        sheet->addButton()->click();
        // Adding the same product again makes a second line instead of raising the first. The two
        // are changed separately below and also sent separately.
        sheet->addButton()->click();
        QCOMPARE(sheet->lines().size(), 2);
        // One less would be 0, so the line stays at 1.0 and is not removed. The two steps up after
        // it therefore lead to 3.0.
        sheet->minusButton(0)->click();
        QCOMPARE(sheet->quantityButton(0)->text(), QStringLiteral("1.0"));
        sheet->plusButton(0)->click();
        sheet->plusButton(0)->click();
        QCOMPARE(sheet->quantityButton(0)->text(), QStringLiteral("3.0"));
        // The quantity dialog takes only a number above 0.
        QDialog* dialog = nullptr;
        connect(sheet, &CreateRequisitionSheet::dialogOpened, this, [&dialog](QDialog* d) { dialog = d; });
        sheet->quantityButton(1)->click();
        QVERIFY(settle([&] { return dialog != nullptr; }));
        auto* quantity = qobject_cast<QuantityDialog*>(dialog);
        QCOMPARE(quantity->field()->text(), QStringLiteral("1.0"));
        for (const char* typed : {"0", "-2", "abc"}) {
            quantity->field()->setText(QLatin1String(typed));
            quantity->confirmButton()->click();
            // A refused text leaves the dialog open. The typed text is given as the message, so a
            // failure names the entry that got through.
            QVERIFY2(quantity->isVisible(), typed);
        }
        quantity->field()->setText(QStringLiteral("1.5"));
        quantity->confirmButton()->click();
        QVERIFY(settle([&] { return sheet->quantityButton(1)->text() == QStringLiteral("1.5"); }));
        // Minus can go below 1 as long as something above 0 is left: 1.5 becomes 0.5, while 1.0
        // above stayed as it was.
        sheet->minusButton(1)->click();
        QCOMPARE(sheet->quantityButton(1)->text(), QStringLiteral("0.5"));
        sheet->branchSelector()->setCurrentIndex(2);
        Q_EMIT sheet->branchSelector()->activated(2);
        saveScreenshot(f.host->window, "requisition_new");
        f.server->on("POST", "/api/inventory/requisitions", StandInAnswer{201, QJsonObject{{"id", 30}}});
        sheet->confirmButton()->click();
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Requisition Created"); }));
        // Both lines go out as they stand, with quantities as numbers and not as the text on the
        // buttons. A note that was not typed is sent as an empty string, not as null.
        QCOMPARE(f.server->requestsTo("POST", "/api/inventory/requisitions").first().jsonObject(),
                 (QJsonObject{{"branch_id", 3},
                              {"note", ""},
                              {"items", QJsonArray{QJsonObject{{"product_id", 5}, {"name", "Kopi"}, {"quantity", 3.0}},
                                                   QJsonObject{{"product_id", 5}, {"name", "Kopi"}, {"quantity", 0.5}}}}}));
        // Two loads in all: the one when the screen was opened and one more after the requisition
        // was made.
        QVERIFY(settle([&] { return f.server->requestsTo("GET", "/api/inventory/requisitions").size() == 2; }));
    }

    // A line's quantity typed and pasted as owners write it: "1.500" asks for fifteen hundred, "1,5"
    // for one and a half; a text that reads two ways or not at all keeps the dialog open.
    void quantityReadsAsEveryQuantity_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("quantity"); // -1: refused
        // The rows come from a shared helper and fill the two columns above, which is why the
        // columns must be added first and keep these names.
        addQuantityInputRows("", false, [](QTestData&) {});
    }
    void quantityReadsAsEveryQuantity()
    {
        QFETCH(QString, text);
        QFETCH(double, quantity);
        auto* screen = open("manager", 1);
        // A manager with a branch already has one to ask for, so the test can go straight to the
        // quantity.
        auto* sheet = openNewSheet(screen);
        QVERIFY(sheet);
        alwaysChoose(sheet, 5, QStringLiteral("Gula pasir"));
        sheet->addButton()->click();
        QDialog* dialog = nullptr;
        connect(sheet, &CreateRequisitionSheet::dialogOpened, this, [&dialog](QDialog* d) { dialog = d; });
        sheet->quantityButton(0)->click();
        QVERIFY(settle([&] { return dialog != nullptr; }));
        auto* field = qobject_cast<QuantityDialog*>(dialog);
        enterAmount(field->field(), text, amountRowIsPasted());
        // The field must keep the text just as it was entered; it is read as a number only on
        // confirming.
        QCOMPARE(field->field()->text(), text);
        field->confirmButton()->click();
        if (quantity < 0) {
            // A refusal gives no signal to wait for, so the events are run once and the dialog
            // must still be there after them.
            QCoreApplication::processEvents();
            QVERIFY(dialog->isVisible());
            dialog->reject();
            QVERIFY(settle([&] { return !modalDialog(); }));
            // The refused text left no trace: the line still has the 1.0 it was added with.
            QCOMPARE(sheet->quantityButton(0)->text(), QStringLiteral("1.0"));
            return;
        }
        QVERIFY(settle([&] { return !modalDialog(); }));
        f.server->on("POST", "/api/inventory/requisitions", StandInAnswer{201, QJsonObject{{"id", 31}}});
        sheet->confirmButton()->click();
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Requisition Created"); }));
        const RecordedRequest sent = f.server->requestsTo("POST", "/api/inventory/requisitions").first();
        QCOMPARE(sent.jsonObject().value("items").toArray().at(0).toObject().value("quantity").toDouble(), quantity);
    }

    // Minus and plus reckon in the decimals typed: no binary tail is shown or sent.
    void quantityStepsKeepTheTypedDecimals_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("plus");
        QTest::addColumn<QString>("shown");
        // In doubles 2.7 - 1 is 1.7000000000000002, 1.1 - 1 is 0.10000000000000009 and 2.3 - 1 is
        // 1.2999999999999998. These rows fail if the step is a plain subtraction shown with all
        // its digits.
        QTest::newRow("2.7 less one") << "2.7" << false << "1.7";
        QTest::newRow("1.1 less one") << "1.1" << false << "0.1";
        QTest::newRow("1.3 less one") << "1.3" << false << "0.3";
        QTest::newRow("2.3 less one") << "2.3" << false << "1.3";
        QTest::newRow("0.7 plus one") << "0.7" << true << "1.7";
        // A round number of this size can be written as 1e+05 by number formatting. The button
        // must show 100000.0, and the request body is searched for "e+".
        QTest::newRow("99999 plus one") << "99999" << true << "100000.0";
        // A decimal comma, as a till here writes it, is the point.
        QTest::newRow("4,337 plus one") << "4,337" << true << "5.337";
    }
    void quantityStepsKeepTheTypedDecimals()
    {
        QFETCH(QString, typed);
        QFETCH(bool, plus);
        QFETCH(QString, shown);
        auto* screen = open("manager", 1);
        auto* sheet = openNewSheet(screen);
        QVERIFY(sheet);
        alwaysChoose(sheet, 5, QStringLiteral("Gula pasir"));
        sheet->addButton()->click();
        QDialog* dialog = nullptr;
        connect(sheet, &CreateRequisitionSheet::dialogOpened, this, [&dialog](QDialog* d) { dialog = d; });
        sheet->quantityButton(0)->click();
        QVERIFY(settle([&] { return dialog != nullptr; }));
        auto* quantity = qobject_cast<QuantityDialog*>(dialog);
        quantity->field()->setText(typed);
        quantity->confirmButton()->click();
        QVERIFY(settle([&] { return !modalDialog(); }));
        (plus ? sheet->plusButton(0) : sheet->minusButton(0))->click();
        QCOMPARE(sheet->quantityButton(0)->text(), shown);
        f.server->on("POST", "/api/inventory/requisitions", StandInAnswer{201, QJsonObject{{"id", 31}}});
        sheet->confirmButton()->click();
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Requisition Created"); }));
        const RecordedRequest sent = f.server->requestsTo("POST", "/api/inventory/requisitions").first();
        // QCOMPARE takes doubles as equal when they are nearly so, and would let a binary tail
        // pass. That is why the raw body is searched as well.
        QCOMPARE(sent.jsonObject().value("items").toArray().at(0).toObject().value("quantity").toDouble(), shown.toDouble());
        const QByteArray body = sent.body;
        // Seven equal digits in a row are the mark of a tail, as in 0.30000000000000004 or
        // 1.2999999999999998. The five zeros of 100000 are below that and pass.
        QVERIFY2(!body.contains("0000000") && !body.contains("9999999") && !body.contains("e+"), body.constData());
    }

    // The back office made the requisition, then the answer was lost: Confirm again asks once.
    void aRequisitionWhoseAnswerWasLostIsMadeOnce()
    {
        auto* screen = open("manager", 1);
        auto* sheet = openNewSheet(screen);
        QVERIFY(sheet);
        alwaysChoose(sheet, 5, QStringLiteral("Kopi"));
        sheet->addButton()->click();
        // Its handler loses the first answer, and its stored count tells how many requisitions the
        // back office really made.
        LostFirstAnswer office;
        f.server->on("POST", "/api/inventory/requisitions", [this, &office](const RecordedRequest& r) {
            const StandInAnswer answer = office.handler()(r);
            // A row is added only when the stored count has grown. On the first request that is 1
            // against 0 rows; on the repeat it is 1 against 1, so no second row appears.
            if (office.stored > requisitions.size())
                requisitions.append(requisition(office.stored, "requested", {line(5, "Kopi", 1)}));
            return answer;
        });
        sheet->confirmButton()->click();
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Failed to create requisition"); }));
        // The list behind the sheet shows the requisition the back office made.
        QVERIFY(settle([&] { return screen->cards().size() == 1; }));
        // Pressed on the same sheet, which stayed open with its line after the failure. The user
        // does not have to enter anything again.
        sheet->confirmButton()->click();
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Requisition Created"); }));
        // Two requests arrived but only one requisition was stored, so the second was recognised
        // as a repeat of the first.
        QCOMPARE(f.server->requestsTo("POST", "/api/inventory/requisitions").size(), 2);
        QCOMPARE(office.stored, 1);
    }

    void aUserWithoutABranchCannotAsk()
    {
        auto* screen = open("cashier", std::nullopt);
        auto* sheet = openNewSheet(screen);
        QVERIFY(sheet);
        // isVisibleTo() asks whether the selector itself is hidden within the sheet, whether or
        // not the sheet is on screen. Unlike the owner, this user is given no first branch and
        // cannot choose one.
        QVERIFY(!sheet->branchSelector()->isVisibleTo(sheet));
        alwaysChoose(sheet, 5);
        sheet->addButton()->click();
        sheet->confirmButton()->click();
        QCOMPARE(f.snack(), QStringLiteral("Please select a branch"));
        // The missing branch is noticed before anything is sent.
        QVERIFY(f.server->requestsTo("POST", "/api/inventory/requisitions").isEmpty());
    }

    void theStockHubOpensTransfersAndRequisitions()
    {
        f.signIn("owner", 1);
        const std::pair<InventoryHubLink, const char*> links[] = {
            {InventoryHubLink::StockTransfers, "StockTransferScreen"},
            {InventoryHubLink::GoodsRequisitions, "GoodsRequisitionScreen"}};
        for (const auto& [link, className] : links) {
            const InventoryHubScreenFactory factory = inventoryHubScreen(link);
            // Checked before it is called, as a link without a screen would give an empty factory.
            QVERIFY2(factory, className);
            // The page is only made, not pushed or shown, so no parent takes it over and the
            // pointer has to delete it.
            std::unique_ptr<QWidget> page(factory(*f.container));
            // The factory returns a plain QWidget, so the class is told by the name in its meta
            // object.
            QCOMPARE(page->metaObject()->className(), className);
        }
    }
};

// Makes the application object and runs the tests. The moc file is included below it because the
// class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestGoodsRequisitionScreen)
#include "tst_goods_requisition_screen.moc"
