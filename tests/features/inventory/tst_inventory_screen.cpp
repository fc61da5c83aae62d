// The stock hub against the stand-in back office: which branch it shows and asks for, the search
// and type chips, the stock badges, who may do what, the stock update sheet, the export read back
// by openpyxl, the requisition badge, the newest answer winning and a list of 20,000 rows.

#include <QAbstractButton>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolTip>
#include <QtTest>

#include "support/quantity_inputs.h"
#include "core/widgets/elided_combo_box.h"
#include "core/widgets/page_header.h"
#include "features/inventory/presentation/inventory_list_model.h"
#include "features/inventory/presentation/inventory_screen.h"
#include "features/inventory/presentation/inventory_ui_utils.h"
#include "features/inventory/presentation/widgets/update_stock_dialog.h"
#include "inventory_fixture.h"
#include "support/python_workbook.h"
#include "support/till_sizes.h"

namespace {

// One row of the stock answer. The defaults give a tracked finished product without a cost, so a
// test names just the fields it is about.
QJsonObject row(int id, const QString& name, const QString& sku, double quantity, bool track = true,
                const QString& type = QStringLiteral("finished_good"), double cost = 0)
{
    return QJsonObject{{"product_id", id},    {"product_name", name}, {"sku", sku},       {"quantity", quantity},
                       {"track_stock", track}, {"average_cost", cost}, {"product_type", type}};
}

// One row for each badge: nothing left, just under ten, exactly ten, and untracked. The tests
// address them by position, for example row 2 for the ten and row 3 for the untracked one, so a
// new row belongs at the end. The types differ as well, with a single raw material for the type
// chip.
const QJsonArray kRows{row(1, "Kopi Habis", "K0", 0), row(2, "Kopi Sisa", "K9", 9.99, true, "raw_material"),
                       row(3, "Kopi Sepuluh", "K10", 10, true, "semi_finished", 15000.5),
                       row(4, "Kopi Bebas", "KB", 3, false)};

} // namespace

class TestInventoryScreen : public QObject {
    Q_OBJECT
    InventoryFixture fx;
    // What the back office holds now. The handler in init() reads it at each request, so a change
    // shows with the next fetch and not before.
    QJsonArray stock;
    // Read at each request like the stock; init() empties it and the badge test fills it before it
    // opens the screen.
    QJsonArray requisitions;

    // Pushes the screen onto the navigator, which brings the depth to 2. The tests attach their
    // spy right after this call, before they let the event loop run, so the first listShown is not
    // missed.
    InventoryScreen* open()
    {
        auto* screen = new InventoryScreen(*fx.f->container);
        fx.nav->push(screen);
        return screen;
    }
    // The count is the total since the spy was made, so each further list raises the number by
    // one. The state is asked as well, because an earlier signal may already have been counted
    // while a newer fetch is still loading.
    bool settled(InventoryScreen* s, QSignalSpy& spy, int count)
    {
        // Generous: 20,000 rows arrive, parse and fill the model slowly on a loaded machine.
        return QTest::qWaitFor([&] { return spy.count() >= count && s->listState() != QStringLiteral("loading"); }, 60000);
    }
    // In the order they arrived: last() is the newest request.
    QList<RecordedRequest> stockGets() { return fx.f->server->requestsTo("GET", "/api/inventory"); }
    // Reads the labels from the model, so rows outside the visible part of the list are included.
    QStringList shownLabels(InventoryScreen* s)
    {
        QStringList out;
        for (int r = 0; r < s->model()->rowCount(); ++r)
            out << s->model()->index(r).data(InventoryListModel::StockLabelRole).toString();
        return out;
    }
    // A real click at the middle of the row, which must be in the visible part of the list to be
    // hit.
    void clickRow(InventoryScreen* s, int r)
    {
        QListView* list = s->listView();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(s->model()->index(r)).center());
    }
    // The sheet appears through the event loop after the click, so it is polled for. Hidden sheets
    // are passed over, since one that was closed may still be a child of the window. Null after
    // five seconds, so callers check it before use.
    UpdateStockDialog* openSheet()
    {
        UpdateStockDialog* sheet = nullptr;
        (void)QTest::qWaitFor([&] {
            for (auto* d : fx.window->findChildren<UpdateStockDialog*>())
                if (d->isVisible())
                    sheet = d;
            return sheet != nullptr;
        }, 5000);
        return sheet;
    }

private slots:
    void init()
    {
        QVERIFY(fx.start());
        // Reset for each test, because several of them replace the rows or change one.
        stock = kRows;
        requisitions = QJsonArray();
        fx.f->server->on("GET", "/api/branches",
                         StandInAnswer{200, QJsonArray{QJsonObject{{"id", 1}, {"name", "Pusat"}},
                                                       QJsonObject{{"id", 3}, {"name", "Cabang Tiga"}}}});
        // A function rather than a fixed answer: a fixed one would keep the rows as they were at
        // this moment.
        fx.f->server->on("GET", "/api/inventory", [this](const RecordedRequest&) { return StandInAnswer{200, stock}; });
        fx.f->server->on("GET", "/api/inventory/requisitions",
                         [this](const RecordedRequest&) { return StandInAnswer{200, requisitions}; });
        // The default is that a change succeeds but leaves the stock member as it is. Tests that
        // follow the quantity set their own handler.
        fx.f->server->on("POST", "/api/inventory/update", StandInAnswer{200, QJsonObject{{"message", "ok"}}});
    }
    void cleanup() { fx.stop(); }

    // An owner picks branch 3 and searches "kopi"; the badges of 0, 9.99, 10 and untracked stock.
    void ownerPicksBranchAndSearches()
    {
        fx.signIn(QStringLiteral("owner"), 1);
        InventoryScreen* s = open();
        QSignalSpy shown(s, &InventoryScreen::listShown);
        QVERIFY(settled(s, shown, 1));
        QVERIFY(s->branchPicker()->isVisible());
        QCOMPARE(s->branchPicker()->currentText(), QStringLiteral("Pusat"));
        s->branchPicker()->setCurrentIndex(1);
        // setCurrentIndex() called from code does not emit activated(), which Qt keeps for choices
        // by the user. The signal is sent by hand to stand for the user's pick.
        Q_EMIT s->branchPicker()->activated(1);
        QVERIFY(settled(s, shown, 2));
        QTest::keyClicks(s->searchField(), QStringLiteral("kopi"));
        QTest::keyClick(s->searchField(), Qt::Key_Return);
        QVERIFY(settled(s, shown, 3));
        const RecordedRequest last = stockGets().last();
        QCOMPARE(last.path, QStringLiteral("/api/inventory"));
        QCOMPARE(last.query.toString(), QStringLiteral("branch_id=3&search=kopi"));
        QCOMPARE(shownLabels(s), (QStringList{"Stok Habis", "Sisa 9", "10 Unit", "Tak Terbatas"}));
        QVERIFY(!stockGets().isEmpty());
        // Looks at every stock request so far, including those made before the branch was picked,
        // since a screen without a known branch could ask for 0.
        for (const RecordedRequest& r : stockGets())
            QVERIFY(r.queryValue("branch_id") != QStringLiteral("0"));
        fx.screenshot(QStringLiteral("stock_screen"));

        // A type chip filters here, not at the server, and takes the typed search along.
        s->searchField()->setText(QStringLiteral("kop"));
        s->typeChips().at(1)->click();  // Raw Materials
        QVERIFY(settled(s, shown, 4));
        QCOMPARE(stockGets().last().queryValue("search"), QStringLiteral("kop"));
        QCOMPARE(stockGets().last().query.hasQueryItem("product_type"), false);
        // The server sent all four rows again. Kopi Sisa is the single raw material among them, so
        // the other three were left out on this side.
        QCOMPARE(s->model()->rowCount(), 1);
        QVERIFY(s->typeChips().at(1)->isChecked());
        s->typeChips().at(1)->click();  // the chosen chip stays chosen
        QVERIFY(s->typeChips().at(1)->isChecked());
    }

    void badgeTexts_data()
    {
        QTest::addColumn<double>("quantity");
        QTest::addColumn<bool>("track");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("id");
        QTest::newRow("zero") << 0.0 << true << "Out of Stock" << "Stok Habis";
        // Cut to whole units, so just under ten reads 9 and keeps the wording for low stock;
        // rounding would say 10.
        QTest::newRow("just under ten") << 9.99 << true << "9 Left" << "Sisa 9";
        QTest::newRow("ten") << 10.0 << true << "10 Units" << "10 Unit";
        // Not out of stock: something is left, even if its whole units are 0. The wording follows
        // the quantity, not the number printed.
        QTest::newRow("fraction above zero") << 0.4 << true << "0 Left" << "Sisa 0";
        // Cut towards zero, so -2.5 reads -2 and not -3. A negative quantity keeps its figure and
        // is not folded into "Out of Stock".
        QTest::newRow("negative") << -2.5 << true << "-2 Left" << "Sisa -2";
        // The quantity plays no part once the product is untracked.
        QTest::newRow("untracked") << 50.0 << false << "Unlimited" << "Tak Terbatas";
        // Figures a back office that adds in binary sends after decimal changes.
        QTest::newRow("2.3 - 0.3") << 2.3 - 0.3 << true << "2 Left" << "Sisa 2";
        // In binary this comes out just under 10 (9.999999999999998). Cut as it stands it would
        // read "9 Left", so the noise has to go before both the cut and the comparison with ten.
        QTest::newRow("16.4 - 6.4") << 16.4 - 6.4 << true << "10 Units" << "10 Unit";
        // The sum leaves about 5.6e-17 instead of 0, which taken literally would be more than
        // nothing and read "0 Left".
        QTest::newRow("0.1 + 0.2 - 0.3") << 0.1 + 0.2 - 0.3 << true << "Out of Stock" << "Stok Habis";
    }
    void badgeTexts()
    {
        QFETCH(double, quantity);
        QFETCH(bool, track);
        QFETCH(QString, en);
        QFETCH(QString, id);
        const InventoryItem item(1, "P", "S", quantity, track, 0, "finished_good");
        // Both languages are looked up by name, so the result does not depend on the language the
        // application runs in.
        QCOMPARE(InventoryListModel::stockBadge(item, AppLocalizations::lookup("en")).label, en);
        QCOMPARE(InventoryListModel::stockBadge(item, AppLocalizations::lookup("id")).label, id);
    }

    // Whose branch is shown, whether the drop-down shows, and that branch 0 is never asked for.
    void shownBranch_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<qint64>("ownBranch");  // 0: none
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("picker");
        QTest::newRow("owner's branch listed") << "owner" << qint64(3) << "3" << true;
        // The branch list holds 1 and 3. An own branch of 7 is not among them, so the first listed
        // branch is taken.
        QTest::newRow("owner's branch not listed") << "owner" << qint64(7) << "1" << true;
        QTest::newRow("owner without branch") << "owner" << qint64(0) << "1" << true;
        // The list is fetched to find a first branch, but a manager still gets no drop-down.
        QTest::newRow("manager without branch") << "manager" << qint64(0) << "1" << false;
        QTest::newRow("manager with branch") << "manager" << qint64(3) << "3" << false;
    }
    void shownBranch()
    {
        QFETCH(QString, role);
        QFETCH(qint64, ownBranch);
        QFETCH(QString, expected);
        QFETCH(bool, picker);
        // The table cannot hold an optional, so 0 in the row becomes "no branch" here.
        fx.signIn(role, ownBranch ? std::optional<qint64>(ownBranch) : std::nullopt);
        InventoryScreen* s = open();
        QSignalSpy shown(s, &InventoryScreen::listShown);
        QVERIFY(settled(s, shown, 1));
        // Exactly one request: the screen settles on its branch first and does not fetch a list
        // that it would have to replace.
        QCOMPARE(stockGets().size(), 1);
        QCOMPARE(stockGets().first().queryValue("branch_id"), expected);
        QCOMPARE(s->branchPicker()->isVisible(), picker);
        // The branch list is skipped in one case alone, a manager with an own branch, who has
        // neither a choice to make nor a branch to look up.
        QCOMPARE(fx.f->server->requestsTo("GET", "/api/branches").isEmpty(), role == "manager" && ownBranch);
    }

    // A cashier: the managers' tiles answer with the message and ask nothing; rows too.
    void cashierMayNotManage()
    {
        fx.signIn(QStringLiteral("cashier"), 1);
        InventoryScreen* s = open();
        QSignalSpy shown(s, &InventoryScreen::listShown);
        QVERIFY(settled(s, shown, 1));
        // Taken after the list has settled; the comparison further down then shows that none of
        // the refused taps reached the server.
        const int before = int(fx.f->server->requests().size());
        for (int tile : {1, 2, 3, 5}) {
            // The previous message has the same text, so it must be gone before the next tap, or a
            // tile that says nothing would pass.
            fx.messenger->hideCurrentSnackBar();
            s->quickActions().at(tile)->tap();
            QCOMPARE(fx.snackText(), QStringLiteral("Hanya owner dan manager yang dapat menyesuaikan stok secara manual"));
            // Depth 2 is the stock screen itself; a page opened by the tile would make it 3.
            QCOMPARE(fx.nav->depth(), 2);
        }
        fx.messenger->hideCurrentSnackBar();
        // Row 0 is a tracked product, so the refusal comes from the role and not from the message
        // for unlimited stock.
        clickRow(s, 0);
        QCOMPARE(fx.snackText(), QStringLiteral("Hanya owner dan manager yang dapat menyesuaikan stok secara manual"));
        QVERIFY(fx.window->findChildren<UpdateStockDialog*>().isEmpty());
        QCOMPARE(int(fx.f->server->requests().size()), before);
        // Everyone may export.
        QSignalSpy exported(s, &InventoryScreen::exportFinished);
        s->quickActions().at(6)->tap();
        // The signal may already have been sent during the tap, in which case wait() would look
        // for a second one that does not come.
        QVERIFY(exported.count() == 1 || exported.wait(30000));
        QVERIFY(!exported.first().first().toString().isEmpty());
    }

    // A quick action's page moves stock (a receipt, a transfer, a production run): once it is left,
    // the list shows the stock as it is now, not as it was when the page opened.
    void leavingAQuickActionShowsTheNewStock_data()
    {
        QTest::addColumn<int>("tile");
        QTest::newRow("transfers") << 1;
        QTest::newRow("purchase receipt") << 2;
        QTest::newRow("production") << 3;
    }
    void leavingAQuickActionShowsTheNewStock()
    {
        QFETCH(int, tile);
        fx.signIn(QStringLiteral("owner"), 1);
        InventoryScreen* s = open();
        QSignalSpy shown(s, &InventoryScreen::listShown);
        QVERIFY(settled(s, shown, 1));
        // value() gives an empty text when the row is missing, so a short list fails the
        // comparison instead of stopping the run with an assertion.
        QCOMPARE(shownLabels(s).value(2), QStringLiteral("10 Unit"));
        s->quickActions().at(tile)->tap();
        QCOMPARE(fx.nav->depth(), 3);
        QVERIFY(fx.nav->top() != s);
        // at() hands out a copy, so the changed object has to be put back with replace() to take
        // effect.
        QJsonObject received = stock.at(2).toObject();
        received["quantity"] = 20.0;
        stock.replace(2, received);
        QVERIFY(fx.nav->pop());
        // Leaving the page is the sole cause of this second list; the test does not call refresh()
        // itself.
        QVERIFY(settled(s, shown, 2));
        QCOMPARE(shownLabels(s).value(2), QStringLiteral("20 Unit"));
    }

    // Remove 5 from 3: the projection is -2 in red and the change is still sent, without a note.
    void updateSheetSendsTheChange()
    {
        fx.signIn(QStringLiteral("manager"), 3);
        InventoryScreen* s = open();
        QSignalSpy shown(s, &InventoryScreen::listShown);
        QVERIFY(settled(s, shown, 1));

        // Untracked: a message, no sheet.
        clickRow(s, 3);
        QCOMPARE(fx.snackText(), QStringLiteral("Produk ini memiliki stok tidak terbatas."));
        QVERIFY(fx.window->findChildren<UpdateStockDialog*>().isEmpty());

        // A single product with id 42, different from its row number 0, so that sending the row in
        // place of the id would show in the request.
        stock = QJsonArray{row(42, "Gula", "G1", 3)};
        s->refresh();
        QVERIFY(settled(s, shown, 2));
        clickRow(s, 0);
        UpdateStockDialog* sheet = openSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->action(), QStringLiteral("add"));
        // Empty and negative values are refused before anything is sent.
        for (const QString& bad : {QString(), QStringLiteral("-1"), QStringLiteral("abc")}) {
            // All three bad texts give the same message, so the old one is taken away before each
            // attempt.
            fx.messenger->hideCurrentSnackBar();
            sheet->valueField()->setText(bad);
            sheet->confirmButton()->click();
            QCOMPARE(fx.snackText(), QStringLiteral("Jumlah Tidak Valid"));
        }
        QVERIFY(fx.f->server->requestsTo("POST", "/api/inventory/update").isEmpty());
        sheet->actionButton(QStringLiteral("remove"))->click();
        sheet->valueField()->setText(QStringLiteral("5"));
        // 3 - 5 = -2. The change is a correction by staff, so going below zero is shown in the
        // preview but does not block the button.
        QCOMPARE(sheet->projectionText(), QStringLiteral("-2"));
        QVERIFY(sheet->projectionIsNegative());
        fx.screenshot(QStringLiteral("stock_update_sheet"));
        sheet->confirmButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return fx.snackText() == QStringLiteral("Stok Diperbarui"); }, 5000));
        const auto posts = fx.f->server->requestsTo("POST", "/api/inventory/update");
        QCOMPARE(posts.size(), 1);
        // Compares the whole object, so an extra field would fail as well. Branch 3 is the
        // manager's own, and the value is the 5 as typed with the direction in "action", not -5.
        QCOMPARE(posts.first().jsonObject(),
                 (QJsonObject{{"branch_id", 3}, {"product_id", 42}, {"action", "remove"}, {"value", 5.0}}));
        QVERIFY(!posts.first().jsonObject().contains("note"));
        QVERIFY(settled(s, shown, 3));  // the list is fetched again
    }

    // "Tambah" typed and pasted as owners write quantities: "1.500" adds fifteen hundred, "1,5"
    // one and a half; a text that reads two ways or not at all is refused before anything goes.
    void stockChangeReadsAsEveryQuantity_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("quantity"); // -1: refused
        // The rows come from a shared table, which keeps this field in step with the other
        // quantity inputs tested from it. The table says for each row whether the text is typed or
        // pasted.
        addQuantityInputRows("", false, [](QTestData&) {});
    }
    void stockChangeReadsAsEveryQuantity()
    {
        QFETCH(QString, text);
        QFETCH(double, quantity);
        fx.signIn(QStringLiteral("manager"), 3);
        stock = QJsonArray{row(42, "Gula", "G1", 3)};
        InventoryScreen* s = open();
        QSignalSpy shown(s, &InventoryScreen::listShown);
        QVERIFY(settled(s, shown, 1));
        clickRow(s, 0);
        UpdateStockDialog* sheet = openSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->action(), QStringLiteral("add"));
        enterAmount(sheet->valueField(), text, amountRowIsPasted());
        // The field has to keep the text as entered. If it dropped or rewrote a character, the
        // reading below would be tested on another text.
        QCOMPARE(sheet->valueField()->text(), text);
        sheet->confirmButton()->click();
        // A refused row ends here: the message shows and nothing was posted. The other rows go on
        // to compare the number sent.
        if (quantity < 0) {
            QCOMPARE(fx.snackText(), QStringLiteral("Jumlah Tidak Valid"));
            QVERIFY(fx.f->server->requestsTo("POST", "/api/inventory/update").isEmpty());
            return;
        }
        QVERIFY(QTest::qWaitFor([&] { return fx.snackText() == QStringLiteral("Stok Diperbarui"); }, 5000));
        const auto posts = fx.f->server->requestsTo("POST", "/api/inventory/update");
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts.first().jsonObject().value("value").toDouble(), quantity);
    }

    // The preview of decimal changes: the whole units of the figure the change leads to.
    void previewOfDecimalChanges_data()
    {
        QTest::addColumn<double>("current");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("negative");
        QTest::newRow("2.3 kg less 0.3") << 2.3 << "remove" << "0.3" << "2" << false;
        QTest::newRow("4.1 kg less 0,1") << 4.1 << "remove" << "0,1" << "4" << false;
        QTest::newRow("16.4 less 6.4") << 16.4 << "remove" << "6.4" << "10" << false;
        // Binary numbers leave 0.3 - 0.1 a little under 0.2, so the result is about -2.8e-17. It
        // has to read as a plain 0 and must not turn red.
        QTest::newRow("0.3 - 0.1 less 0.2") << 0.3 - 0.1 << "remove" << "0.2" << "0" << false;
        // An empty field counts as no change in the preview, although Confirm refuses it. 9.99
        // then shows its whole units.
        QTest::newRow("9.99 plus nothing") << 9.99 << "add" << "" << "9" << false;
        // The result is -0.01. Its whole units are 0, but the sign is taken from the figure
        // itself, so the preview is still negative.
        QTest::newRow("1 less 1,01") << 1.0 << "remove" << "1,01" << "0" << true;
        // As the balance import reads its cells: a dot before three digits groups thousands.
        QTest::newRow("2 plus 1.500") << 2.0 << "add" << "1.500" << "1502" << false;
        // The comma is the decimal sign: 2 + 1.5 = 3.5, shown as 3.
        QTest::newRow("2 plus 1,5") << 2.0 << "add" << "1,5" << "3" << false;
        // The dot groups and the comma divides: 2 + 1250.5 = 1252.5, shown as 1252.
        QTest::newRow("2 plus 1.250,5") << 2.0 << "add" << "1.250,5" << "1252" << false;
    }
    void previewOfDecimalChanges()
    {
        QFETCH(double, current);
        QFETCH(QString, action);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, negative);
        fx.signIn(QStringLiteral("owner"), 1);
        // Built directly from an item, without the screen or a shown window: the preview needs the
        // current quantity, the action and the text, not an answer from the server.
        UpdateStockDialog sheet(*fx.f->container, InventoryItem(42, "Gula", "G1", current, true, 0, "raw_material"), 1, {});
        sheet.chooseAction(action);
        sheet.valueField()->setText(typed);
        QCOMPARE(sheet.projectionText(), shown);
        QCOMPARE(sheet.projectionIsNegative(), negative);
    }

    // A change the back office made but whose answer was lost (a gateway's 504): the error shows,
    // and the list is read again, so the sheet opened next starts from the stock as it stands.
    void aLostAnswerLeavesNoStaleStock()
    {
        fx.signIn(QStringLiteral("manager"), 3);
        stock = QJsonArray{row(42, "Gula", "G1", 3)};
        // Changes the stock first and then answers with an error, as when the work was done but
        // the reply got lost on the way back: 3 + 2 = 5.
        fx.f->server->on("POST", "/api/inventory/update", [this](const RecordedRequest& request) {
            stock = QJsonArray{row(42, "Gula", "G1", 3 + request.jsonObject().value("value").toDouble())};
            return StandInAnswer::raw(504, "Gateway Timeout");
        });
        InventoryScreen* s = open();
        QSignalSpy shown(s, &InventoryScreen::listShown);
        QVERIFY(settled(s, shown, 1));
        clickRow(s, 0);
        UpdateStockDialog* sheet = openSheet();
        QVERIFY(sheet);
        sheet->valueField()->setText(QStringLiteral("2"));
        sheet->confirmButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return fx.snackText() == QStringLiteral("Failed to update stock"); }, 5000));
        // The second list comes although the change was reported as failed. After an error the
        // screen cannot know whether the stock moved, so it asks.
        QVERIFY(settled(s, shown, 2));
        QCOMPARE(shownLabels(s), QStringList{QStringLiteral("Sisa 5")});
        sheet->cancelButton()->click();
        // The sheet stayed open after the error. Waiting until it is gone makes sure that the next
        // one found is a new sheet built from the new row.
        QVERIFY(QTest::qWaitFor([&] { return fx.window->findChildren<UpdateStockDialog*>().isEmpty(); }, 5000));
        clickRow(s, 0);
        sheet = openSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("updateStockCurrent"))->text(), QStringLiteral("Saat ini: 5"));
        // One request in all: the failed change was not sent again without the user pressing
        // Confirm.
        QCOMPARE(fx.f->server->requestsTo("POST", "/api/inventory/update").size(), 1);
    }

    // 0.5 kg added to 3.2 kg, but the answer was lost: the list, in whole units, shows 3 before and
    // after, so the user cannot see that it went in. The sheet stays open and Confirm pressed again
    // sends the same change under the same key: 3.7 kg, not 4.2, and success is said only then.
    void aLostAnswerIsNotAppliedTwice()
    {
        fx.signIn(QStringLiteral("manager"), 3);
        // Shared pointers copied into the handler, because the server keeps the handler until
        // cleanup(), which runs after this function's locals are gone.
        auto quantity = std::make_shared<double>(3.2);
        auto keys = std::make_shared<QStringList>();
        stock = QJsonArray{row(42, "Gula Aren", "G1", *quantity)};
        fx.f->server->on("POST", "/api/inventory/update", [this, quantity, keys](const RecordedRequest& request) {
            const QString key = request.header("Idempotency-Key");
            // A key seen before is answered with success and adds nothing, as a back office that
            // knows the key would do. A request without a key counts as new each time, so a sheet
            // that sent none would add twice and fail below.
            if (!key.isEmpty() && keys->contains(key))
                return StandInAnswer{200, QJsonObject{{"message", "ok"}}};
            keys->append(key);
            *quantity += request.jsonObject().value("value").toDouble();
            stock = QJsonArray{row(42, "Gula Aren", "G1", *quantity)};
            return StandInAnswer::raw(504, "Gateway Timeout");
        });
        InventoryScreen* s = open();
        QSignalSpy shown(s, &InventoryScreen::listShown);
        QVERIFY(settled(s, shown, 1));
        clickRow(s, 0);
        UpdateStockDialog* sheet = openSheet();
        QVERIFY(sheet);
        // Becomes null if the sheet is deleted, so the later check can tell an open sheet from a
        // dangling pointer.
        QPointer<UpdateStockDialog> alive(sheet);
        sheet->valueField()->setText(QStringLiteral("0,5"));
        sheet->confirmButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return fx.snackText() == QStringLiteral("Failed to update stock"); }, 5000));
        QVERIFY(settled(s, shown, 2));
        // 3.7 in whole units is 3, the same as 3.2 before. The list gives the user no sign of
        // whether the change went in.
        QCOMPARE(shownLabels(s), QStringList{QStringLiteral("Sisa 3")});
        QVERIFY(alive && alive->isVisible());
        QVERIFY(sheet->confirmButton()->isEnabled());

        // Clears the error message before the second press, so the text awaited next belongs to
        // the new attempt.
        fx.messenger->hideCurrentSnackBar();
        sheet->confirmButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return fx.snackText() == QStringLiteral("Stok Diperbarui"); }, 5000));
        QVERIFY(settled(s, shown, 3));
        const QList<RecordedRequest> posts = fx.f->server->requestsTo("POST", "/api/inventory/update");
        QCOMPARE(posts.size(), 2);
        // The same key on both requests is what lets the handler recognise the repeat. With a new
        // key the second 0.5 would be added as well.
        QCOMPARE(posts[1].header("Idempotency-Key"), posts[0].header("Idempotency-Key"));
        QCOMPARE(posts[1].jsonObject().value("value").toDouble(), 0.5);
        // Added once, giving 3.7. The expectation is written as the same sum, so both sides carry
        // the same binary rounding.
        QCOMPARE(*quantity, 3.2 + 0.5);
        QVERIFY(QTest::qWaitFor([&] { return fx.window->findChildren<UpdateStockDialog*>().isEmpty(); }, 5000));
    }

    // The sheet sends its change under a key it keeps: pressed again after a lost answer, the same
    // change goes under the same key, so the back office applies it once; a changed value is a new
    // change with a new key.
    void aRepeatedChangeKeepsItsKey()
    {
        fx.signIn(QStringLiteral("owner"), 1);
        // Every press fails, so the sheet stays open and the same sheet can be pressed again.
        fx.f->server->on("POST", "/api/inventory/update", StandInAnswer::raw(504, "Gateway Timeout"));
        UpdateStockDialog sheet(*fx.f->container, InventoryItem(42, "Gula", "G1", 3, true, 0, "raw_material"), 1, {});
        sheet.valueField()->setText(QStringLiteral("2"));
        for (int press = 1; press <= 2; ++press) {
            sheet.confirmButton()->click();
            // Two waits, in this order: the request has to arrive, and then the sheet has to
            // finish with the answer. While it is busy Confirm is disabled, and a click made too
            // early would do nothing.
            QVERIFY(QTest::qWaitFor([&] { return fx.f->server->requestsTo("POST", "/api/inventory/update").size() == press; }));
            QVERIFY(QTest::qWaitFor([&] { return !sheet.isBusy(); }));
        }
        // Changing the value is what makes it a different change. The two presses above left the
        // text alone and share one key.
        sheet.valueField()->setText(QStringLiteral("3"));
        sheet.confirmButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return fx.f->server->requestsTo("POST", "/api/inventory/update").size() == 3; }));
        const QList<RecordedRequest> posts = fx.f->server->requestsTo("POST", "/api/inventory/update");
        QVERIFY(!posts[0].header("Idempotency-Key").isEmpty());
        QCOMPARE(posts[1].header("Idempotency-Key"), posts[0].header("Idempotency-Key"));
        QCOMPARE(posts[2].jsonObject().value("value").toDouble(), 3.0);
        QVERIFY(!posts[2].header("Idempotency-Key").isEmpty());
        // Under the old key the back office would take the 3 for a repeat of the 2 and not apply
        // it.
        QVERIFY(posts[2].header("Idempotency-Key") != posts[0].header("Idempotency-Key"));
    }

    // Closing the sheet while the change is sent: the change completes, no message, no re-fetch.
    void closingTheSheetLetsTheChangeFinishUnseen()
    {
        fx.signIn(QStringLiteral("owner"), 1);
        stock = QJsonArray{row(42, "Gula", "G1", 3)};
        // The server receives the request but keeps the answer back until releaseHeld(), which
        // gives the test a fixed moment at which the change is under way.
        fx.f->server->on("POST", "/api/inventory/update", StandInAnswer::held(StandInAnswer{200, QJsonObject{}}));
        InventoryScreen* s = open();
        QSignalSpy shown(s, &InventoryScreen::listShown);
        QVERIFY(settled(s, shown, 1));
        clickRow(s, 0);
        UpdateStockDialog* sheet = openSheet();
        QVERIFY(sheet);
        sheet->valueField()->setText(QStringLiteral("2"));
        sheet->confirmButton()->click();
        // Waits until the request is really at the server; cancelling before that would test a
        // change that was not sent yet.
        QVERIFY(QTest::qWaitFor([&] { return fx.f->server->heldCount() == 1; }, 5000));
        // Disabled while the change is under way, so a second click cannot send it again.
        QVERIFY(!sheet->confirmButton()->isEnabled());
        sheet->cancelButton()->click();
        // Counted after the sheet is closed and before the answer is let go, so a fetch caused by
        // the answer would raise the number.
        const int gets = int(stockGets().size());
        fx.messenger->hideCurrentSnackBar();
        fx.f->server->releaseHeld();
        // Time for the released answer to be handled. Both checks below are for something that
        // must not happen, and would pass at once without the wait.
        QTest::qWait(100);
        QCOMPARE(fx.snackText(), QString());
        QCOMPARE(int(stockGets().size()), gets);
    }

    // At a till's 800 x 600 and 1024 x 768 a long product name is cut with "…" in the list and in
    // the update sheet, and the whole name shows as the tooltip of both.
    void longNamesFitATill_data()
    {
        addTillSizeRows();
    }
    void longNamesFitATill()
    {
        QFETCH(QSize, size);
        const QString longName =
            QStringLiteral("Biji Kopi Arabika Gayo Wine Process Premium Grade Satu Kemasan Lima Kilogram Ekstra Wangi");
        stock = QJsonArray{row(42, longName, "BK-1", 0.1 + 0.2), row(43, "Gula", "G1", 12.5)};
        const QString longBranch =
            QStringLiteral("Cabang Utama Pusat Perbelanjaan Grand Indonesia Lantai Dasar Blok A Nomor 123 Jakarta Pusat");
        fx.f->server->on("GET", "/api/branches",
                         StandInAnswer{200, QJsonArray{QJsonObject{{"id", 1}, {"name", longBranch}},
                                                       QJsonObject{{"id", 3}, {"name", "Cabang Tiga"}}}});
        // Sized before the screen opens, so the first layout already has the till's width.
        fx.window->resize(size);
        fx.signIn(QStringLiteral("owner"), 1);
        InventoryScreen* s = open();
        QSignalSpy shown(s, &InventoryScreen::listShown);
        QVERIFY(settled(s, shown, 1));
        // The branch's long name is cut in its box; the page keeps its title.
        auto* picker = static_cast<ElidedComboBox*>(s->branchPicker());
        QVERIFY(picker->isVisible());
        // Character 0x2026 is the single "…", not three dots.
        QVERIFY(picker->shownText().endsWith(QChar(0x2026)));
        QCOMPARE(picker->toolTip(), longBranch);
        // Just the painted text is shortened. The item keeps the full name, so code that reads
        // currentText() still gets the whole branch.
        QCOMPARE(picker->currentText(), longBranch);
        QVERIFY(picker->width() < size.width() / 2);
        const QLabel* title = s->findChild<PageHeader*>()->titleLabel();
        // The text's width has to fit into the label, which shows that the long branch did not
        // squeeze the title out of the header.
        QVERIFY(title->fontMetrics().horizontalAdvance(title->text()) <= title->contentsRect().width());
        QListView* list = s->listView();
        const QPoint at = list->visualRect(s->model()->index(0)).center();
        // The tooltip event is built and sent by hand, so the test needs neither a resting mouse
        // pointer nor the delay before a tooltip.
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list->viewport(), &help);
        QCOMPARE(QToolTip::text(), longName);
        QToolTip::hideText();
        clickRow(s, 0);
        UpdateStockDialog* sheet = openSheet();
        QVERIFY(sheet);
        // Lets the sheet finish its layout, because the shortened name depends on the label's
        // final width.
        QCoreApplication::processEvents();
        fx.screenshot(QStringLiteral("stock_long_name_%1x%2").arg(size.width()).arg(size.height()));
        auto* name = sheet->findChild<QLabel*>(QStringLiteral("updateStockProduct"));
        // Both checks are needed: the text fits its label, and it ends in "…", so it was shortened
        // and not simply clipped at the edge.
        QVERIFY(name->fontMetrics().horizontalAdvance(name->text()) <= name->contentsRect().width());
        QVERIFY(name->text().endsWith(QStringLiteral("…")));
        QCOMPARE(name->toolTip(), longName);
    }

    // The export: every type the search finds, names as text and figures as numbers, read back by openpyxl.
    void exportReadBackByOpenpyxl()
    {
        if (!openpyxlAvailable())
            QSKIP("openpyxl is not installed");
        fx.signIn(QStringLiteral("owner"), 1);
        // Three adds of 0.1 kg leave 0.30000000000000004 on a back office that sums binary numbers.
        stock = QJsonArray{row(1, "Kopi", "K1", 12, true, "finished_good", 15000.5),
                           row(2, "Gula", "G1", 0.1, true, "raw_material", 0),
                           row(3, "Garam", "G3", 0.1 + 0.1 + 0.1, true, "raw_material", 0.7 * 3)};
        InventoryScreen* s = open();
        QSignalSpy shown(s, &InventoryScreen::listShown);
        QVERIFY(settled(s, shown, 1));
        // Set without Return; choosing the type next is what fetches the list with this search.
        s->searchField()->setText(QStringLiteral("o"));
        // Narrows the list to the raw materials. Kopi, a finished product, must still be in the
        // file, since the export follows the search and not the chip.
        s->selectType(QStringLiteral("raw_material"));
        QVERIFY(settled(s, shown, 2));
        QSignalSpy exported(s, &InventoryScreen::exportFinished);
        s->quickActions().at(6)->tap();
        QVERIFY(exported.count() == 1 || exported.wait(30000));
        const QString path = exported.first().first().toString();
        QVERIFY(QFileInfo(path).fileName().startsWith(QStringLiteral("stok_ekspor_")));
        // The finished file is also opened once, under the same path that the signal and the
        // message name.
        QCOMPARE(fx.opened, QStringList{path});
        QCOMPARE(fx.snackText(), QStringLiteral("Stok diekspor ke: ") + QDir::toNativeSeparators(path));
        QCOMPARE(stockGets().last().queryValue("search"), QStringLiteral("o"));
        // The script prints the sheet names and then each row as pairs of value and cell type,
        // where openpyxl uses 's' for text and 'n' for a number. The checks below look for pieces
        // of that printout, so its format and the order of the columns matter.
        const PythonRun run = runPython(QStringLiteral(R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print(wb.sheetnames)
for r in wb["Sheet1"].iter_rows():
    print([(c.value, c.data_type) for c in r])
)PY"),
                                        {path});
        QVERIFY2(run.ok, run.err.constData());
        const QString out = QString::fromUtf8(run.out);
        QVERIFY2(out.startsWith(QStringLiteral("['Sheet1']")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("[('sku', 's'), ('product_name', 's'), ('action', 's'), ('quantity', 's'), "
                                             "('cost_price', 's'), ('note', 's')]")),
                 qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("('K1', 's'), ('Kopi', 's')")), qPrintable(out));
        // Quantities and costs as numbers: a text "12.125" would be read back as twelve thousand.
        QVERIFY2(out.contains(QStringLiteral("(12, 'n'), (15000.5, 'n')")), qPrintable(out));
        // The cost of 0 is written as a number and not left blank.
        QVERIFY2(out.contains(QStringLiteral("(0.1, 'n'), (0, 'n')")), qPrintable(out));
        // The sums were 0.30000000000000004 and 2.0999999999999996; the file has to hold the
        // decimal figures without the binary remainder.
        QVERIFY2(out.contains(QStringLiteral("(0.3, 'n'), (2.1, 'n')")), qPrintable(out));

        // An empty list: the header row only.
        stock = QJsonArray();
        // Empties the spy, so that both the count of 1 and first() below refer to the second
        // export.
        exported.clear();
        s->quickActions().at(6)->tap();
        QVERIFY(exported.count() == 1 || exported.wait(30000));
        const PythonRun empty = runPython(
            QStringLiteral("import sys, openpyxl\nprint(openpyxl.load_workbook(sys.argv[1])['Sheet1'].max_row)"),
            {exported.first().first().toString()});
        QVERIFY2(empty.ok, empty.err.constData());
        QCOMPARE(empty.out.trimmed(), QByteArray("1"));
    }

    void requisitionBadge_data()
    {
        QTest::addColumn<int>("waiting");
        QTest::addColumn<int>("others");
        QTest::addColumn<QString>("badge");
        // The two approved requisitions do not count, and a count of 0 leaves the badge empty
        // instead of showing "0".
        QTest::newRow("none") << 0 << 2 << "";
        QTest::newRow("three") << 3 << 1 << "3";
        // Above nine the badge stops counting and shows "9+".
        QTest::newRow("twelve") << 12 << 0 << "9+";
    }
    void requisitionBadge()
    {
        QFETCH(int, waiting);
        QFETCH(int, others);
        QFETCH(QString, badge);
        // Even numbers get "requested" and odd ones "pending", and both count as waiting: three
        // rows are two requested and one pending, and the badge says 3.
        for (int i = 0; i < waiting; ++i)
            requisitions.append(QJsonObject{{"id", i}, {"status", i % 2 ? "pending" : "requested"}});
        for (int i = 0; i < others; ++i)
            requisitions.append(QJsonObject{{"id", 100 + i}, {"status", "approved"}});
        fx.signIn(QStringLiteral("manager"), 3);
        InventoryScreen* s = open();
        // No signal is awaited for the badge: first the request has to be seen, then the short
        // pause lets its answer be handled.
        QVERIFY(QTest::qWaitFor([&] { return !fx.f->server->requestsTo("GET", "/api/inventory/requisitions").isEmpty(); }, 5000));
        QTest::qWait(100);
        QCOMPARE(s->requisitionBadgeText(), badge);
        const RecordedRequest r = fx.f->server->requestsTo("GET", "/api/inventory/requisitions").first();
        QCOMPARE(r.queryValue("branch_id"), QStringLiteral("3"));
        QCOMPARE(r.queryValue("status"), QStringLiteral("pending"));
    }

    // Two searches in flight: the older answer, arriving last, is dropped.
    void newestSearchWins()
    {
        fx.signIn(QStringLiteral("owner"), 1);
        InventoryScreen* s = open();
        QSignalSpy shown(s, &InventoryScreen::listShown);
        QVERIFY(settled(s, shown, 1));
        // Each answer holds one row named after its own search, so the name in the list tells
        // which request it came from. The one for "lama" is held back.
        fx.f->server->on("GET", "/api/inventory", [](const RecordedRequest& r) {
            const QJsonArray rows{row(1, r.queryValue("search"), "S", 1)};
            return r.queryValue("search") == QStringLiteral("lama") ? StandInAnswer::held(StandInAnswer{200, rows})
                                                                   : StandInAnswer{200, rows};
        });
        s->searchField()->setText(QStringLiteral("lama"));
        s->refresh();
        // The older request must be at the server before the newer one is sent; otherwise the two
        // would not overlap.
        QVERIFY(QTest::qWaitFor([&] { return fx.f->server->heldCount() == 1; }, 5000));
        s->searchField()->setText(QStringLiteral("baru"));
        s->refresh();
        // The second list is the answer to "baru", since "lama" is still held and has shown
        // nothing.
        QVERIFY(settled(s, shown, 2));
        fx.f->server->releaseHeld();
        // Time for the late answer to arrive and, if it were not dropped, to replace the row.
        QTest::qWait(100);
        QCOMPARE(s->model()->rowCount(), 1);
        QCOMPARE(s->model()->items().first().productName(), QStringLiteral("baru"));
    }

    // 20,000 rows: shown through the model, scrolled end to end without laying out every row.
    void twentyThousandRows()
    {
        fx.signIn(QStringLiteral("owner"), 1);
        QJsonArray big;
        // The quantities run from 0 to 29 over and over, so all tracked badges occur throughout
        // the list.
        for (int i = 0; i < 20000; ++i)
            big.append(row(i + 1, QStringLiteral("Produk %1").arg(i), QStringLiteral("SKU-%1").arg(i), i % 30));
        stock = big;
        InventoryScreen* s = open();
        QSignalSpy shown(s, &InventoryScreen::listShown);
        QVERIFY(settled(s, shown, 1));
        QCOMPARE(s->model()->rowCount(), 20000);
        // Speed is bench_inventory_list's matter; here only where the scroll lands.
        QScrollBar* bar = s->listView()->verticalScrollBar();
        // Goes down in 41 stops, from the top at step 0 to the very end at step 40. The maximum is
        // read anew each time, in case the range changes while scrolling. The product is an int,
        // so it holds as long as the maximum stays below about 53 million.
        for (int step = 0; step <= 40; ++step) {
            bar->setValue(bar->maximum() * step / 40);
            // Paints at once. update() would merge the steps, and the rows on the way would not be
            // drawn.
            s->listView()->viewport()->repaint();
        }
        // The row at the top of the view must be among the last thousand. If no row were there,
        // the index would be invalid with row -1 and the check would fail.
        QVERIFY(s->listView()->indexAt(QPoint(10, 10)).row() > 19000);
    }
};

QTEST_MAIN(TestInventoryScreen)
#include "tst_inventory_screen.moc"
