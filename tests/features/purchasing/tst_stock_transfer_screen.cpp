// The stock transfer screen, its detail sheet and the new-transfer sheet, against the stand-in.

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QtTest>

#include "core/widgets/dialogs.h"
#include "features/inventory/presentation/inventory_ui_utils.h"
#include "features/purchasing/presentation/stock_transfer_screen.h"
#include "features/purchasing/purchasing_fixture.h"
#include "support/till_sizes.h"

namespace {

// The source branch is null and has just its id, while the destination has a very long name. Every
// card built from this therefore shows both the "Branch #3" fallback and a name that may need
// cutting.
QJsonObject transfer(int id, const QString& status, QJsonArray items = {}, QJsonValue note = QJsonValue::Null)
{
    return QJsonObject{{"id", id},
                       {"source_branch_id", 3},
                       {"source_branch", QJsonValue::Null},
                       {"destination_branch_id", 1},
                       {"destination_branch", QJsonObject{{"name", "Cabang Pusat dengan Nama yang Sangat Panjang Sekali"}}},
                       {"reference_number", QStringLiteral("TRF-%1").arg(id)},
                       {"status", status},
                       {"note", note},
                       {"items", items}};
}

// Reads the fullText property because the visible text of a label may be cut to fit. The caller
// expects the source before the destination.
QStringList branchNames(QWidget* card)
{
    QStringList out;
    for (QLabel* l : card->findChildren<QLabel*>("branchName"))
        out << l->property("fullText").toString();
    return out;
}

// Finds the content of an open bottom sheet by its type. Pending events run first, so a sheet that
// was just asked for can appear. A sheet that is closing may still exist as a widget, so finished
// ones are skipped; tests wait for nullptr to know that a sheet has gone.
template <class W>
W* openSheetContent()
{
    QCoreApplication::processEvents();
    for (auto* w : QApplication::allWidgets())
        if (auto* s = qobject_cast<ModalBottomSheet*>(w); s && s->isVisible() && !s->isFinished())
            if (auto* c = qobject_cast<W*>(s->content()))
                return c;
    return nullptr;
}

} // namespace

class TestStockTransferScreen : public QObject {
    Q_OBJECT
    PurchasingFixture f;
    // The handler for the list reads this at the time of each request, so a test can change it
    // between two fetches.
    QJsonArray transfers;

    // Signs in, shows the screen and waits until the first fetch has ended, in a list or in the
    // empty view. A test must fill transfers and script its special answers before calling this if
    // the first fetch is to see them.
    StockTransferScreen* open()
    {
        f.signIn(QStringLiteral("owner"), 1);
        auto* screen = f.push(new StockTransferScreen(*f.container));
        settle([screen] { return screen->currentList()->view() != TransferList::View::Loading; });
        return screen;
    }

    // Returns nullptr for a card without a button, which is how tests check that a transfer offers
    // no action.
    QPushButton* actionOf(QWidget* card) { return card->findChild<QPushButton*>("transferAction"); }

private Q_SLOTS:
    // The theme belongs to the application, so it is applied once and not before each test.
    void initTestCase() { applyAppTheme(); }
    void init()
    {
        f.setUp();
        // One test object runs all the tests, so the transfers of the previous one have to be
        // dropped here.
        transfers = {};
        f.server->on("GET", "/api/transfers", [this](const RecordedRequest&) { return StandInAnswer{200, transfers}; });
        // Acts as the back office for Ship: a pending transfer becomes shipped, and any other
        // state is refused with 409. Since the state really changes, a reload after shipping
        // brings back a card with a different button.
        f.server->on("PUT", "/api/transfers/{id}/ship", [this](const RecordedRequest& r) {
            for (qsizetype i = 0; i < transfers.size(); ++i) {
                QJsonObject t = transfers[i].toObject();
                // The id in the path arrives as text, so the stored number is turned into text for
                // the comparison.
                if (QString::number(t.value("id").toInt()) == r.param("id")) {
                    if (t.value("status") != QJsonValue("pending"))
                        return StandInAnswer::error(409, "Transfer is not pending");
                    t.insert("status", "shipped");
                    // toObject gives a copy, so the changed transfer has to be put back into the
                    // array.
                    transfers.replace(i, t);
                }
            }
            return StandInAnswer{200, QJsonObject{}};
        });
    }
    void cleanup() { f.tearDown(); }

    void activeAndHistorySplitByStatus()
    {
        // The server sends all four states in one answer and the screen sorts them. Just
        // "received" belongs to History; the unknown word "lost" stays under Active, so such a
        // transfer does not vanish.
        transfers = {transfer(1, "received"), transfer(2, "pending", QJsonArray{QJsonObject{{"id", 1}, {"product_id", 5}, {"quantity", 5}}}),
                     transfer(3, "lost"), transfer(4, "shipped", {}, "Kirim pagi")};
        auto* screen = open();
        TransferList* active = screen->currentList();
        QCOMPARE(active->tabKey(), QStringLiteral("active"));
        QCOMPARE(active->cards().size(), 3);
        QWidget* pending = active->cards().at(0);
        QCOMPARE(pending->findChild<StatusPill*>()->text(), QStringLiteral("PENDING"));
        // The source has no branch object, so its name is made from the id 3.
        QCOMPARE(branchNames(pending), (QStringList{"Branch #3", "Cabang Pusat dengan Nama yang Sangat Panjang Sekali"}));
        QCOMPARE(pending->findChild<QLabel*>("transferItemCount")->text(), QStringLiteral("1 item"));
        QCOMPARE(actionOf(pending)->text(), QStringLiteral("Kirim"));
        // A word outside the three: grey, no action.
        QWidget* lost = active->cards().at(1);
        QCOMPARE(lost->findChild<StatusPill*>()->color(), QColor(0x9E, 0x9E, 0x9E));
        QVERIFY(!actionOf(lost));
        QCOMPARE(actionOf(active->cards().at(2))->text(), QStringLiteral("Terima"));
        QCOMPARE(active->cards().at(2)->findChild<QLabel*>("transferNote")->text(), QStringLiteral("Kirim pagi"));
        saveScreenshot(f.host->window, "stock_transfers_active");
        // History: fetched again when shown.
        screen->tabBar()->setCurrentIndex(1);
        // currentList is asked again inside the lambda, because the current list is another one
        // after the tab change.
        QVERIFY(settle([&] { return screen->currentList()->view() == TransferList::View::List; }));
        QCOMPARE(screen->currentList()->cards().size(), 1);
        QVERIFY(!actionOf(screen->currentList()->cards().at(0)));
        // One fetch for each tab shown so far. Going back to Active below must fetch once more, or
        // the changed server list would not be seen.
        QCOMPARE(f.server->requestsTo("GET", "/api/transfers").size(), 2);
        transfers = {transfer(1, "received")};
        screen->tabBar()->setCurrentIndex(0);
        QVERIFY(settle([&] { return screen->currentList()->view() == TransferList::View::Empty; }));
        QCOMPARE(screen->currentList()->findChild<QLabel*>("transferListEmpty")->text(), QStringLiteral("Data tidak ditemukan"));
    }

    void shipAsksSendsReportsAndReloads()
    {
        transfers = {transfer(7, "pending", QJsonArray{QJsonObject{{"id", 1}, {"product_id", 5}, {"product", QJsonObject{{"name", "Kopi"}}}, {"quantity", 2.5}}})};
        auto* screen = open();
        TransferList* list = screen->currentList();
        QDialog* dialog = nullptr;
        // The dialog is caught through the signal. The pointer is set back to nullptr before the
        // next click, so that the wait below cannot be satisfied by the dialog already dismissed.
        connect(list, &TransferList::dialogOpened, this, [&dialog](QDialog* d) { dialog = d; });
        // Dismissed: nothing is sent.
        actionOf(list->cards().at(0))->click();
        QVERIFY(settle([&] { return dialog != nullptr; }));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Kirim"));
        // The quantity is the last label of the command lines, and it keeps its fraction.
        QVERIFY(dialog->findChild<QWidget*>("transferCommandLines")->findChildren<QLabel*>().last()->text()
                    == QStringLiteral("Qty: 2.5"));
        dialog->reject();
        // The first dialog must be gone before the button is clicked again.
        QVERIFY(settle([&] { return !modalDialog(); }));
        QVERIFY(f.server->requestsTo("PUT", "/api/transfers/{id}/ship").isEmpty());
        dialog = nullptr;
        actionOf(list->cards().at(0))->click();
        QVERIFY(settle([&] { return dialog != nullptr; }));
        dialog->findChild<QPushButton*>("confirmButton")->click();
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Stock Shipped"); }));
        // Requests are looked up by route pattern, so the real path is compared to show that id 7
        // was filled in.
        QCOMPARE(f.server->requestsTo("PUT", "/api/transfers/{id}/ship").first().path, QStringLiteral("/api/transfers/7/ship"));
        // The card shows its new state at once, so no second Ship can go from it.
        QVERIFY(settle([&] { return list->view() == TransferList::View::List && actionOf(list->cards().at(0))
                                        && actionOf(list->cards().at(0))->text() == QStringLiteral("Terima"); }));
        // One fetch on opening and one after the shipping. The dismissed dialog caused none.
        QCOMPARE(f.server->requestsTo("GET", "/api/transfers").size(), 2);
    }

    void aRefusedCommandShowsTheServerText()
    {
        transfers = {transfer(8, "shipped")};
        // Answers for transfer 8 alone. A 403 with a text of its own shows that the server's words
        // reach the user unchanged.
        f.server->on("PUT", "/api/transfers/8/receive", StandInAnswer::error(403, "Hanya cabang tujuan"));
        auto* screen = open();
        TransferList* list = screen->currentList();
        QDialog* dialog = nullptr;
        connect(list, &TransferList::dialogOpened, this, [&dialog](QDialog* d) { dialog = d; });
        actionOf(list->cards().at(0))->click();
        QVERIFY(settle([&] { return dialog != nullptr; }));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Terima"));
        dialog->findChild<QPushButton*>("confirmButton")->click();
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Hanya cabang tujuan"); }));
    }

    // The back office shipped, then the answer was lost (a gateway time-out): the card is read
    // again, so it offers Receive and not a second Ship; a plain refusal reads nothing again.
    void aShipWhoseAnswerWasLostShowsTheTransferAsItStands()
    {
        // The order matters: the handler below changes index 0, which must be transfer 7, and the
        // cards are clicked by the same positions.
        transfers = {transfer(7, "pending"), transfer(8, "shipped")};
        // Takes over from the general ship route for transfer 7. The state is changed first and
        // the gateway page sent after, so the command has succeeded although the screen sees a
        // failure.
        f.server->on("PUT", "/api/transfers/7/ship", [this](const RecordedRequest&) {
            QJsonObject t = transfers.at(0).toObject();
            t.insert("status", "shipped");
            transfers.replace(0, t);
            return StandInAnswer::raw(504, "<html>Gateway Time-out</html>", "text/html");
        });
        f.server->on("PUT", "/api/transfers/8/receive", StandInAnswer::error(409, "Transfer is not shipped"));
        auto* screen = open();
        TransferList* list = screen->currentList();
        QDialog* dialog = nullptr;
        connect(list, &TransferList::dialogOpened, this, [&dialog](QDialog* d) { dialog = d; });
        actionOf(list->cards().at(1))->click();
        QVERIFY(settle([&] { return dialog != nullptr; }));
        dialog->findChild<QPushButton*>("confirmButton")->click();
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Transfer is not shipped"); }));
        // Still the single fetch from opening: a refusal in the server's own words proves that
        // nothing changed, so the list is not read again.
        QCOMPARE(f.server->requestsTo("GET", "/api/transfers").size(), 1);
        dialog = nullptr;
        actionOf(list->cards().at(0))->click();
        QVERIFY(settle([&] { return dialog != nullptr; }));
        dialog->findChild<QPushButton*>("confirmButton")->click();
        // The gateway page holds no message to show, so the general text appears.
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Failed to ship transfer"); }));
        QVERIFY(settle([&] { return list->view() == TransferList::View::List && actionOf(list->cards().at(0))
                                        && actionOf(list->cards().at(0))->text() == QStringLiteral("Terima"); }));
        // The lost answer must not make the screen send the command again by itself.
        QCOMPARE(f.server->requestsTo("PUT", "/api/transfers/7/ship").size(), 1);
    }

    // At a till's size a long product or branch name takes one line cut with "…" (the whole name
    // in its tooltip), and every quantity and button stays in view.
    void longNamesFitATill_data()
    {
        addTillSizeRows();
    }
    void longNamesFitATill()
    {
        QFETCH(QSize, size);
        const QString longName = QStringLiteral("Minyak Goreng Kemasan Premium Refill Pouch Isi Ulang Dua Liter Edisi Khusus Lebaran");
        transfers = {transfer(7, "pending", QJsonArray{QJsonObject{{"id", 1}, {"product_id", 5},
                                                                   {"product", QJsonObject{{"name", longName}}}, {"quantity", 0.7}}})};
        // Resized before the screen is opened, so that its first layout is already made at the
        // till's size.
        f.host->window.resize(size);
        auto* screen = open();
        TransferList* list = screen->currentList();
        const QString tag = QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
        saveScreenshot(f.host->window, "stock_transfers_till" + tag);
        // Maps the widget's rectangle into its window and asks that it lie wholly inside. A button
        // pushed partly over the edge fails, even though Qt still calls it visible.
        auto inView = [](QWidget* w) {
            QWidget* top = w->window();
            const QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
            return top->rect().contains(r);
        };
        QVERIFY(inView(actionOf(list->cards().at(0))));
        // The detail sheet.
        qobject_cast<InventoryCard*>(list->cards().at(0))->tap();
        auto* sheet = openSheetContent<TransferDetailSheet>();
        QVERIFY(sheet);
        // Lets the pending layout and cutting of names finish before the picture is taken and the
        // positions are read.
        QCoreApplication::processEvents();
        saveScreenshot(f.host->window, "stock_transfer_detail_till" + tag);
        auto* name = sheet->findChild<QLabel*>("transferLineName");
        auto* qty = sheet->findChild<QLabel*>("transferLineQty");
        QCOMPARE(qty->text(), QStringLiteral("Qty: 0.7"));
        QVERIFY(inView(qty));
        // The ellipsis is part of the label's text itself, so the whole name has to be read from
        // the tooltip.
        QVERIFY2(name->text().endsWith(QChar(0x2026)), qPrintable(name->text()));
        QCOMPARE(name->toolTip(), longName);
        sheet->findChild<QToolButton*>("transferDetailClose")->click();
        QVERIFY(settle([] { return !openSheetContent<TransferDetailSheet>(); }));
        // The ship dialog.
        QDialog* dialog = nullptr;
        connect(list, &TransferList::dialogOpened, this, [&dialog](QDialog* d) { dialog = d; });
        actionOf(list->cards().at(0))->click();
        // Waits for the dialog to be visible as well, since the signal alone does not say that it
        // is on screen. Its width is measured below and needs a finished layout.
        QVERIFY(settle([&] { return dialog != nullptr && dialog->isVisible(); }));
        QCoreApplication::processEvents();
        const QString dir = qEnvironmentVariable("QUORVEL_TEST_OUTPUT");
        // The dialog is a window of its own, so it is grabbed directly. The picture is saved just
        // when an output folder is set, and the checks do not depend on it.
        if (!dir.isEmpty())
            dialog->grab().save(dir + "/stock_transfer_ship_dialog_till" + tag + ".png");
        QVERIFY2(dialog->width() <= size.width(), qPrintable(QString::number(dialog->width())));
        auto* lines = dialog->findChild<QWidget*>("transferCommandLines");
        // The first label is the product name; the quantity comes after it.
        QLabel* lineName = lines->findChildren<QLabel*>().first();
        QVERIFY2(lineName->text().endsWith(QChar(0x2026)), qPrintable(lineName->text()));
        QCOMPARE(lineName->toolTip(), longName);
        // Closes the dialog without sending anything, so none is left open when the fixture is
        // taken down.
        dialog->reject();
        QVERIFY(settle([&] { return !modalDialog(); }));
    }

    void tappingACardShowsItsLines()
    {
        transfers = {transfer(9, "received")};
        auto* screen = open();
        // A received transfer is listed under History, so its card can be reached after changing
        // the tab.
        screen->tabBar()->setCurrentIndex(1);
        QVERIFY(settle([&] { return screen->currentList()->view() == TransferList::View::List; }));
        qobject_cast<InventoryCard*>(screen->currentList()->cards().at(0))->tap();
        auto* sheet = openSheetContent<TransferDetailSheet>();
        QVERIFY(sheet);
        // A transfer without items still opens its sheet, with a count of 0.
        QCOMPARE(sheet->findChild<QLabel*>("transferDetailHeading")->text(), QStringLiteral("Items (0)"));
        sheet->findChild<QToolButton*>("transferDetailClose")->click();
        QVERIFY(settle([] { return !openSheetContent<TransferDetailSheet>(); }));
    }

    void newTransferPostsItsLinesAndShowsUnderActive()
    {
        auto* screen = open();
        QWidget* content = nullptr;
        connect(screen, &StockTransferScreen::sheetOpened, this, [&content](QWidget* w) { content = w; });
        // The content is used right after this call with no wait, so sheetOpened has to be emitted
        // before the call returns.
        screen->_createNewTransfer();
        auto* sheet = qobject_cast<CreateTransferSheet*>(content);
        QVERIFY(sheet);
        std::optional<product::Product> next;
        // Replaces the product picker with one that answers at once with whatever next holds. It
        // captures next by reference, so the test can change the choice between clicks: first
        // nothing, as when a picker is closed, then a product.
        sheet->setProductChooser([&next](QWidget*) -> QCoro::Task<std::optional<product::Product>> {
            const auto p = next;
            co_return p;
        });
        QVERIFY(sheet->addProductButton()->isVisible());
        QVERIFY(!sheet->addAnotherButton()->isVisible());
        // Closing the picker adds nothing.
        sheet->addProductButton()->click();
        QVERIFY(sheet->lines().isEmpty());
        product::ProductFields pf;
        pf.id = 5;
        pf.name = QStringLiteral("Kopi");
        next = product::Product(pf);
        sheet->addProductButton()->click();
        // No wait is needed: the chooser finishes without suspending, so the line is added during
        // the click itself.
        QVERIFY(sheet->addAnotherButton()->isVisible());
        // Letters give no branch id, so Confirm must stop with a message. The blanks around the 2
        // are harmless, as the destination is posted as the number 2.
        QTest::keyClicks(sheet->sourceField(), "satu");
        QTest::keyClicks(sheet->destinationField(), " 2 ");
        sheet->confirmButton()->click();
        // Compared without waiting, because this message comes from the sheet and not from the
        // server.
        QCOMPARE(f.snack(), QStringLiteral("Please fill all fields"));
        sheet->sourceField()->setText(QStringLiteral("1"));
        saveScreenshot(f.host->window, "stock_transfer_new");
        // Adds the new transfer to the server's list before answering, so that the fetch after
        // creation has something to show.
        f.server->on("POST", "/api/transfers", [this](const RecordedRequest&) {
            transfers.append(transfer(20, "pending"));
            return StandInAnswer{201, QJsonObject{{"id", 20}}};
        });
        sheet->confirmButton()->click();
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Transfer Created"); }));
        // A new line starts with quantity 1, and a note left empty is sent as an empty string. The
        // product name travels with its id.
        QCOMPARE(f.server->requestsTo("POST", "/api/transfers").first().jsonObject(),
                 (QJsonObject{{"source_branch_id", 1}, {"destination_branch_id", 2}, {"note", ""},
                              {"items", QJsonArray{QJsonObject{{"product_id", 5}, {"product_name", "Kopi"}, {"quantity", 1.0}}}}}));
        QVERIFY(settle([&] { return screen->currentList()->cards().size() == 1; }));
    }

    // The back office made the transfer, then the answer was lost: Confirm again makes no second
    // transfer (there is no command to take one back).
    void aTransferWhoseAnswerWasLostIsMadeOnce()
    {
        auto* screen = open();
        QWidget* content = nullptr;
        connect(screen, &StockTransferScreen::sheetOpened, this, [&content](QWidget* w) { content = w; });
        screen->_createNewTransfer();
        auto* sheet = qobject_cast<CreateTransferSheet*>(content);
        QVERIFY(sheet);
        alwaysChoose(sheet, 5, QStringLiteral("Kopi"));
        sheet->addProductButton()->click();
        sheet->sourceField()->setText(QStringLiteral("1"));
        sheet->destinationField()->setText(QStringLiteral("2"));
        LostFirstAnswer office;
        // The helper decides what is stored and what is answered. A transfer joins the list when
        // the stored count has grown beyond it, so the first POST adds one and a repeat that
        // stores nothing adds none. The handler refers to the local office, which must outlive
        // both requests.
        f.server->on("POST", "/api/transfers", [this, &office](const RecordedRequest& r) {
            const StandInAnswer answer = office.handler()(r);
            if (office.stored > transfers.size())
                transfers.append(transfer(office.stored, "pending"));
            return answer;
        });
        sheet->confirmButton()->click();
        // The transfer is already stored at this point, although the user is told that it failed.
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Failed to create transfer"); }));
        // The list behind the sheet shows the transfer the back office made, so closing the sheet
        // does not invite a second one.
        QVERIFY(settle([&] { return screen->currentList()->cards().size() == 1; }));
        sheet->confirmButton()->click();
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Transfer Created"); }));
        // Both presses of Confirm reached the server, yet one transfer was stored. The sheet does
        // send again and relies on the server recognising the repeat, so both requests must be
        // recognisable as the same transfer.
        QCOMPARE(f.server->requestsTo("POST", "/api/transfers").size(), 2);
        QCOMPARE(office.stored, 1);
    }

    void removingTheLastLineBringsBackAddProduct()
    {
        auto* screen = open();
        QWidget* content = nullptr;
        connect(screen, &StockTransferScreen::sheetOpened, this, [&content](QWidget* w) { content = w; });
        screen->_createNewTransfer();
        auto* sheet = qobject_cast<CreateTransferSheet*>(content);
        alwaysChoose(sheet, 5, QStringLiteral("Kopi"));
        sheet->addProductButton()->click();
        sheet->addAnotherButton()->click();
        QCOMPARE(sheet->lines().size(), 2);  // one product twice: two lines
        // The later row is removed first, so index 0 still means the other one. Each removal is
        // waited for before the buttons are read again.
        sheet->removeButtons().at(1)->click();
        QVERIFY(settle([&] { return sheet->removeButtons().size() == 1; }));
        sheet->removeButtons().at(0)->click();
        QVERIFY(settle([&] { return sheet->removeButtons().isEmpty(); }));
        // With no lines left the sheet is back in its first state, where just Add Product is
        // shown.
        QVERIFY(sheet->addProductButton()->isVisible());
        QVERIFY(!sheet->addAnotherButton()->isVisible());
        f.server->on("POST", "/api/transfers", StandInAnswer::error(422, "Branch not found"));
        sheet->addProductButton()->click();
        sheet->sourceField()->setText(QStringLiteral("1"));
        // Source and destination are both 1 and the request still goes out; the message checked
        // below is the server's.
        sheet->destinationField()->setText(QStringLiteral("1"));
        sheet->confirmButton()->click();
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Branch not found"); }));
        // After a refusal the sheet keeps its line and its Confirm button, so the user can correct
        // the branches and try again without choosing the product anew.
        QVERIFY(sheet->confirmButton()->isEnabled());
        QCOMPARE(sheet->lines().size(), 1);
    }
};

QTEST_MAIN(TestStockTransferScreen)
#include "tst_stock_transfer_screen.moc"
